#pragma once
// Helpers of the barui tests: colours as text, fixture snapshots, headless
// views of one node.

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "internal/bar/snapshot.h"
#include "internal/barui/barui.h"

namespace vf::barui::testing {

inline std::string hex(ui::Color c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
  return buf;
}

// The template-like panels of testdata/panels.json by name.
inline std::map<std::string, bar::Snapshot> fixturePanels() {
  std::ifstream in(VF_BARUI_TESTDATA "/panels.json");
  std::stringstream text;
  text << in.rdbuf();
  std::map<std::string, bar::Snapshot> out;
  Json all = Json::parse(text.str(), nullptr, false);
  for (auto it = all.begin(); it != all.end(); ++it) out[it.key()] = bar::ExtractSnapshot(it.value()).Snap;
  return out;
}

// A node from its JSON render value (functions as marker objects).
inline bar::Node nodeOf(const Json& v) {
  bar::Snapshot s = bar::ExtractSnapshot(Json{{"panel", v}}).Snap;
  return s.Panel ? *s.Panel : bar::Node{};
}

inline Json fn(int i) { return Json{{std::string(bar::FunctionMarker), i}}; }

}  // namespace vf::barui::testing
