#pragma once
// Helpers of the tables' tests: an app fixture, where pictures go, and small
// geometry.

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/drawn_test_fixture.h"
#include "internal/base/files.h"
#include "internal/base/json.h"
#include "internal/engine/result.h"
#include "internal/platform/clipboard.h"
#include "internal/platform/file_dialog.h"
#include "look/palette.h"
#include "look/pixel_font.h"
#include "look/skin.h"
#include "look/tr.h"
#include "internal/table/datatable.h"
#include "tables/data_table.h"
#include "tables/table_editor.h"
#include "internal/ui/headless.h"
#include "tables/table_widget.h"

namespace vf {

inline void writePNG(const ui::Headless& h, const std::string& name) {
  auto r = h.Picture().SavePNG(testing::artefactDir() + "/" + name + ".png");
  EXPECT_TRUE(r) << name;
}

// Runs shoot once per skin, theme and language with them set; tag names the
// look ("default_light_zh", "mac9_dark_en", ...). Chinese again afterwards.
inline void forEachLook(const std::function<void(const std::string& tag, bool dark)>& shoot) {
  for (std::string skin : {"", "mac9"})
    for (bool dark : {false, true})
      for (std::string lang : {"zh", "en"}) {
        setSkin(skin);
        setThemeMode(dark ? "dark" : "light");
        setLang(lang);
        shoot((skin.empty() ? std::string("default") : skin) + (dark ? "_dark_" : "_light_") + lang, dark);
      }
  setLang("zh");
}

inline ui::Point centre(const ui::Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

// An app on a temporary data folder with the clipboard and the file dialogs
// replaced, in the default skin, light, Chinese.
struct tablesTest : testing::drawnAppTest {
  void SetUp() override {
    drawnAppTest::SetUp();
    savedCopy = platform::copyToClipboard;
    savedSave = platform::saveFileDialog;
    savedOpen = platform::openFileDialog;
    platform::copyToClipboard = [this](std::string_view t) { clipboard = std::string(t); };
  }
  void TearDown() override {
    platform::copyToClipboard = savedCopy;
    platform::saveFileDialog = savedSave;
    platform::openFileDialog = savedOpen;
    setLang("zh");
    drawnAppTest::TearDown();
  }
  // data.json as the store wrote it.
  Json data() { return Must(json::Parse(Must(files::ReadFile(dir_ / "data.json")))); }
  Json storedScript(const std::string& id) {
    const Json d = data();
    for (const Json& s : d["scripts"])
      if (s["id"] == id) return s;
    return nullptr;
  }
  // The weight series in data.json as (minute text, value) pairs.
  std::vector<std::pair<std::string, double>> weights() {
    std::vector<std::pair<std::string, double>> out;
    const Json d = data();
    for (const Json& p : d["metrics"]["weight"])
      out.emplace_back(table::MinuteText(p["t"].get<int64_t>()), p["v"].get<double>());
    return out;
  }
  store::Script plain(std::vector<std::string> cols, std::vector<table::Row> rows) {
    store::Script s = newTable(*a);
    s.Table->Columns = std::move(cols);
    s.Table->Rows = std::move(rows);
    return s;
  }
  store::Script openWeight() {
    store::Script s = *a->store->Script("weight-data");
    loadBound(*a->store, s);
    afterOpenTable(*a, s);
    return s;
  }
  ui::View form(store::Script& draft, float width = 1256) {
    return [&draft, width, this](ui::Frame& f) {
      applySkin(f);
      ui::Scroll page(f, {.key = "page", .padding = 12, .background = pal(f).canvas});
      page.Fill();
      tableForm(f, *a, draft, width);
    };
  }
  std::string clipboard;
  std::function<void(std::string_view)> savedCopy;
  decltype(platform::saveFileDialog) savedSave;
  decltype(platform::openFileDialog) savedOpen;
};

inline std::string clipboardOf(const engine::TableSpec& t, const std::vector<table::Row>& rows) {
  return tableSpecToCSV(t, rows);
}

}  // namespace vf
