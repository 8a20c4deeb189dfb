#pragma once
// The blocks that close and inspect a component's full page: the
// information block (one expanded flag for every page), the raw result
// inspector, and the reset and variable controls they share with the page.
// Views: interface thread, every frame.

#include <string>
#include <vector>

#include "internal/engine/meta.h"
#include "internal/engine/result.h"
#include "internal/store/store.h"
#include "internal/ui/ui.h"
#include "look/kit.h"

namespace vf {

class app;

std::string onOff(bool v);
// The origin label, " · " and the id of a plugin, " · v" and the version.
std::string originText(const store::Script& s, const engine::Meta& m);
// The platform label, or "电脑与手机" when the script runs everywhere.
std::string platformText(const engine::Meta& m);
// The rows the expanded block shows: each fact as the row's note, the last
// row ("数据") with its note; the block draws the facts as value texts.
std::vector<row> infoRows(app& a, const store::Script& s, const engine::Meta& m);
void infoBlock(ui::Frame& f, app& a, bool compact, const store::Script& s, const engine::Meta& m);

// The widget type a result resolves to ("" without one) and its type text.
std::string rawType(const engine::Result& r);
std::string rawTypeText(const engine::Result& r);
// The result's JSON form indented by two spaces; empty when it cannot be encoded.
std::string rawJSON(const engine::Result& r);
// "name: url" per declared source, names in byte order, with the fallbacks' count.
std::vector<std::string> rawSourceLines(const engine::Meta& m);
void rawInspectorCard(ui::Frame& f, app& a, bool compact, const store::Script& s, const engine::Meta& m,
                      const engine::Result& r);

// The reset of a script's data with a confirming second click: the text
// button and the icon form.
void resetButton(ui::Frame& f, app& a, const store::Script& s);
void resetIcon(ui::Frame& f, app& a, const store::Script& s);
// A choice or a text field per declared variable, bound to the saved values.
void varRow(ui::Frame& f, app& a, const store::Script& s, const engine::Meta& m);

}  // namespace vf
