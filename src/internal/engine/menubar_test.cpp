/*
 * Pins down which action texts parse and which warnings a result draws. Expected warnings are
 * compared as whole lists, so a missing, extra or reordered one fails the test, and a change of
 * wording must be made here too.
 */
#include "internal/engine/menubar.h"

#include <gtest/gtest.h>

namespace vf::engine {
namespace {

TEST(ParseMenuAction, FixedNamesAndSetters) {
  struct Case {
    const char* action;
    bool valid;
    std::string kind, key, value;
  } cases[] = {
      {"refresh", true, "refresh", "", ""},
      {"copy_headline", true, "copy_headline", "", ""},
      {"Refresh", false, "", "", ""},
      {"set_var: city = Oslo", true, "set_var", "city", " Oslo"},
      {"set_dim:range=7=x", true, "set_dim", "range", "7=x"},
      {"set_var:=x", false, "", "", ""},
      {"set_var: \t=x", false, "", "", ""},
      {"set_var:city", false, "", "", ""},
      {"set_view:a=b", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const auto& c : cases) {
    auto a = ParseMenuAction(c.action);
    // Has to be an ASSERT: if an action expected to be valid did not parse, the checks below would
    // read an empty optional.
    ASSERT_EQ(a.has_value(), c.valid) << c.action;
    if (!a) continue;
    EXPECT_EQ(a->Kind, c.kind) << c.action;
    EXPECT_EQ(a->Key, c.key) << c.action;
    EXPECT_EQ(a->Value, c.value) << c.action;
  }
}

TEST(MenuBarProblems, ListsEveryProblemInOrder) {
  // Declares only the variable "city" and the dimension "range", so "lang" and "zoom" in the menu
  // below are undeclared.
  Meta meta{.Vars = {Var{.Key = "city"}}, .Menubar = true};
  meta.Dims = {Dim{.Key = "range"}};
  Result r;
  // Every field is just outside its rule: the title has 13 characters, one too many, and the
  // colour has five digits instead of six.
  r.MenuBar = MenuBar{.Title = "一二三四五六七八九十一二三", .Click = "hover", .Icon = "star", .Color = "#12345",
                      .RefreshSec = 10};
  // The "ok" entry must add nothing to the list. "x" has an invalid action but lies below "deep",
  // the level where checking stops, so only "deep" is reported.
  r.Menu = {
      MenuEntry{.Label = "ftp", .URL = "ftp://x.test/f"},
      MenuEntry{.Label = "nohost", .URL = "http:///path"},
      MenuEntry{.Label = "ok", .URL = "https://x.test", .Action = "set_var:city=Oslo"},
      MenuEntry{.Label = "bad", .Action = "Open"},
      MenuEntry{.Label = "var", .Action = "set_var:lang=en"},
      MenuEntry{.Label = "sub",
                .Items = {MenuEntry{.Label = "dim", .Action = "set_dim:zoom=2"},
                          MenuEntry{.Label = "deep", .Items = {MenuEntry{.Label = "x", .Action = "nope"}}}}},
  };
  EXPECT_EQ(MenuBarProblems(meta, r), (std::vector<std::string>{
      "menubar.title 超过 12 个字，会被截短",
      "menubar.click 是 \"hover\"，只有 menu 和 open",
      "menubar.icon 是 \"star\"，可选值：[bars dot ring up down pulse]",
      "menubar.color 是 \"#12345\"，请用 #RRGGBB 格式",
      "menubar.refreshSec 不能小于 15 秒（当前 10）",
      "菜单项 \"ftp\" 的链接只能是 http 或 https，别的不会打开",
      "菜单项 \"nohost\" 的链接只能是 http 或 https，别的不会打开",
      "菜单项 \"bad\" 的 action 是 \"Open\"，只有 [refresh refresh_all open window settings toggle_offline "
      "copy_headline]（或 set_var:k=v / set_dim:k=v）",
      "菜单项 \"var\" 的 set_var 引用的变量 \"lang\" 未在 meta().vars 中声明",
      "菜单项 \"dim\" 的 set_dim 引用的维度 \"zoom\" 未在 meta().dims 中声明",
      "菜单项 \"deep\" 的子菜单太深，只显示一层子菜单",
  }));

  // Twelve characters, a refresh of 15, 0 or below, and valid values pass.
  for (int64_t sec : {15, 0, -5}) {
    Result fine;
    fine.MenuBar = MenuBar{.Title = "一二三四五六七八九十一二", .Click = "open", .Icon = "pulse", .Color = "#a0B1c2",
                           .RefreshSec = sec};
    EXPECT_TRUE(MenuBarProblems(meta, fine).empty()) << sec;
  }
}

TEST(MenuBarProblems, MenuWithoutMenubarMetaIsReportedOnce) {
  Result r;
  // Two entries, yet one warning: this check looks at the result as a whole, not at each entry.
  r.Menu = {MenuEntry{.Label = "a"}, MenuEntry{.Label = "b"}};
  EXPECT_EQ(MenuBarProblems(Meta{}, r),
            std::vector<std::string>{"结果里有 menubar 或 menu，但 meta() 没有 menubar: true，卡片不能放进菜单栏"});
  // With neither a menubar block nor a menu, metadata without menubar is no problem.
  EXPECT_TRUE(MenuBarProblems(Meta{}, Result{}).empty());
}

}  // namespace
}  // namespace vf::engine
