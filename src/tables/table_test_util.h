#pragma once
// Helpers of the tables' headless tests: where pictures go, and small
// geometry.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "internal/engine/result.h"
#include "internal/ui/headless.h"
#include "tables/table_widget.h"

namespace vf {

inline std::filesystem::path artefactDir() {
#ifdef VF_TEST_ARTIFACTS
  std::filesystem::path dir = VF_TEST_ARTIFACTS;
#else
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "vellumfield-artifacts";
#endif
  std::filesystem::create_directories(dir);
  return dir;
}

inline void writePNG(const ui::Headless& h, const std::string& name) {
  auto r = h.Picture().SavePNG((artefactDir() / (name + ".png")).string());
  EXPECT_TRUE(r) << name;
}

inline ui::Point centre(const ui::Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

inline std::string clipboardOf(const engine::TableSpec& t, const std::vector<table::Row>& rows) {
  return tableSpecToCSV(t, rows);
}

}  // namespace vf
