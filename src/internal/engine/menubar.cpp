/*
 * Parses the action texts of menu entries and collects warnings about a result's menu-bar parts.
 * MenuBarProblems first checks the result against the metadata, then the menubar block, then hands
 * the menu to checkEntries, which uses webURL for links and ParseMenuAction for actions. Warnings
 * are appended to one shared list as they are found, so the order of the checks is the order of
 * the output.
 */
#include "internal/engine/menubar.h"

#include <algorithm>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/net/url.h"

namespace vf::engine {

namespace {

constexpr size_t maxTitleRunes = 12;
constexpr int64_t minRefreshSec = 15;

// "^#[0-9a-fA-F]{6}$"
bool isColour(std::string_view s) {
  return s.size() == 7 && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

bool contains(const std::vector<std::string>& list, std::string_view s) {
  return std::ranges::find(list, s) != list.end();
}

// Reports an entry's link, then its action, then its sub-entries. Depth is 0 for the menu itself
// and 1 for a submenu. An empty link or action counts as not set and gives no warning.
void checkEntries(const Meta& m, const std::vector<MenuEntry>& entries, int depth, std::vector<std::string>& out) {
  for (const MenuEntry& e : entries) {
    if (!e.URL.empty() && !webURL(e.URL))
      out.push_back(format("菜单项 %q 的链接只能是 http 或 https，别的不会打开", e.Label));
    if (!e.Action.empty()) {
      auto a = ParseMenuAction(e.Action);
      if (!a) {
        out.push_back(format("菜单项 %q 的 action 是 %q，只有 %v（或 set_var:k=v / set_dim:k=v）", e.Label, e.Action,
                             MenuActions));
      } else if (a->Kind == "set_var" &&
                 std::ranges::none_of(m.Vars, [&](const Var& v) { return v.Key == a->Key; })) {
        out.push_back(format("菜单项 %q 的 set_var 引用的变量 %q 未在 meta().vars 中声明", e.Label, a->Key));
      } else if (a->Kind == "set_dim" &&
                 std::ranges::none_of(m.Dims, [&](const Dim& d) { return d.Key == a->Key; })) {
        out.push_back(format("菜单项 %q 的 set_dim 引用的维度 %q 未在 meta().dims 中声明", e.Label, a->Key));
      }
    }
    if (!e.Items.empty()) {
      if (depth == 0) {
        // The only recursive call, and it passes 1, so the walk ends after one submenu. Entries
        // below that are not checked themselves; their parent gets a single warning instead.
        checkEntries(m, e.Items, 1, out);
      } else {
        out.push_back(format("菜单项 %q 的子菜单太深，只显示一层子菜单", e.Label));
      }
    }
  }
}

}  // namespace

std::optional<MenuAction> ParseMenuAction(std::string_view action) {
  // Fixed names must match exactly, case included: "Refresh" is not an action.
  if (contains(MenuActions, action)) return MenuAction{std::string(action), "", ""};
  for (std::string_view prefix : {"set_var:", "set_dim:"}) {
    if (!action.starts_with(prefix)) continue;
    std::string_view rest = action.substr(prefix.size());
    // Only the first '=' separates, so the value may contain more of them: "set_dim:range=7=x" has
    // the key "range" and the value "7=x".
    size_t eq = rest.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view key = text::TrimSpace(rest.substr(0, eq));
    if (key.empty()) return std::nullopt;
    // Dropping the last character of the prefix removes its colon, which leaves "set_var" or
    // "set_dim" as the kind.
    return MenuAction{std::string(prefix.substr(0, prefix.size() - 1)), std::string(key),
                      std::string(rest.substr(eq + 1))};
  }
  return std::nullopt;
}

std::vector<std::string> MenuBarProblems(const Meta& m, const Result& r) {
  std::vector<std::string> out;
  if ((r.MenuBar || !r.Menu.empty()) && !m.Menubar)
    out.push_back("结果里有 menubar 或 menu，但 meta() 没有 menubar: true，卡片不能放进菜单栏");
  if (r.MenuBar) {
    const MenuBar& b = *r.MenuBar;
    // Counts characters and not bytes, since a Chinese character takes three bytes in UTF-8.
    if (text::RuneCount(b.Title) > maxTitleRunes)
      out.push_back(format("menubar.title 超过 %d 个字，会被截短", maxTitleRunes));
    if (!b.Click.empty() && b.Click != "menu" && b.Click != "open")
      out.push_back(format("menubar.click 是 %q，只有 menu 和 open", b.Click));
    if (!b.Icon.empty() && !contains(MenuBarIcons, b.Icon))
      out.push_back(format("menubar.icon 是 %q，可选值：%v", b.Icon, MenuBarIcons));
    if (!b.Color.empty() && !isColour(b.Color))
      out.push_back(format("menubar.color 是 %q，请用 #RRGGBB 格式", b.Color));
    // Zero and negative values pass without a warning; only 1 to 14 are reported.
    if (b.RefreshSec >= 1 && b.RefreshSec < minRefreshSec)
      out.push_back(format("menubar.refreshSec 不能小于 %d 秒（当前 %d）", minRefreshSec, b.RefreshSec));
  }
  checkEntries(m, r.Menu, 0, out);
  return out;
}

bool webURL(std::string_view text) {
  auto u = net::ParseURL(text);
  return u && (u->Scheme == "http" || u->Scheme == "https") && !u->Host.empty();
}

}  // namespace vf::engine
