// Script tray items against a fake tray: signatures, texts, click modes,
// menus and their actions, the refresh cadence and the glyph icons.
#include "menubar/script_tray.h"

#include <gtest/gtest.h>

#include "app/app_test_fixture.h"
#include "internal/base/format.h"
#include "internal/base/json.h"
#include "internal/platform/browser.h"
#include "internal/platform/clipboard.h"
#include "internal/platform/tray_fake.h"
#include "internal/ui/image.h"
#include "app/grants.h"
#include "commands/commands.h"
#include "menubar/instances.h"
#include "menubar/script_menu.h"
#include "menubar/tray_icons.h"

namespace vf {
namespace {

// A menubar widget whose render returns result (a JS object literal);
// metaExtra is spliced into meta's object.
std::string trayScript(const std::string& result, const std::string& metaExtra = "") {
  // metaExtra gets its comma here, so callers pass a bare property list such as dims: [...]. The
  // result text sits inside render, so it may read ctx.
  return "export function meta() { return {name: 'T', menubar: true" + (metaExtra.empty() ? "" : ", " + metaExtra) +
         "}; }\nexport function render(ctx) { return " + result + "; }\n";
}

// Each test drives the application through a fake tray that records the backend calls and keeps
// the items for inspection. Flyout closings, log lines and copied texts are collected in vectors
// instead of reaching windows or the clipboard.
class scriptTrayTest : public testing::appTest {
 protected:
  void SetUp() override {
    appTest::SetUp();
    auto t = std::make_unique<platform::fakeTray>();
    // The raw pointer is taken before the move below hands the fake to the application. The tests
    // only borrow it.
    tray = t.get();
    // The built-in component stays out of the tray: its instance would ping.
    a->set.BarPlacements[std::string(vfPingID)] = {};
    // Attaching runs a first sync, so the placement above has to be set by then. The null window
    // leaves the keep-running rule out. The hooks below are filled afterwards, so the vectors hold
    // only what the test itself causes.
    attachTray(*a, std::move(t), nullptr);
    a->menubar.tray.log = [this](const std::string& l) { logs.push_back(l); };
    a->menubar.surfaces.closeFlyout = [this](const std::string& id) { closedFlyouts.push_back(id); };
    // copyToClipboard is a replaceable function shared by the whole process, so the original is
    // kept for TearDown.
    savedCopy = platform::copyToClipboard;
    platform::copyToClipboard = [this](std::string_view t) { copied.push_back(std::string(t)); };
  }
  void TearDown() override {
    // The replacement captures this fixture and must not stay installed once the fixture is gone.
    platform::copyToClipboard = savedCopy;
    appTest::TearDown();
  }
  // Stores the script, lists it in the menu bar and syncs.
  void list(const std::string& id, const std::string& source) {
    // The script is stored before its id is listed, because a sync passes over ids that have no
    // script. Only the settings in memory get the new id; nothing here saves them.
    addScript(id, source);
    a->set.MenuBar.push_back(id);
    syncMenuBar(*a);
  }
  // Replaces the script's source and lets it run again.
  void change(const std::string& id, const std::string& source) {
    addScript(id, source);
    a->invalidate(id);
    syncMenuBar(*a);
  }
  // Flattens one menu level into comparable strings: "-" for a separator, "quit" for the item with
  // the quit role whatever its label, else the label. Submenus are left out and are checked
  // through their own vectors.
  std::vector<std::string> labels(const platform::TrayMenu& m) {
    std::vector<std::string> out;
    for (const auto& it : m) {
      out.push_back(it.type == platform::TrayMenuItem::Type::Separator ? "-"
                    : it.quitRole                                       ? "quit"
                                                                        : it.label);
    }
    return out;
  }

  platform::fakeTray* tray = nullptr;
  std::vector<std::string> logs, closedFlyouts, copied;
  std::function<void(std::string_view)> savedCopy;
};

TEST_F(scriptTrayTest, UnchangedSyncTouchesNothingAndChangesUpdateInPlace) {
  list("s", trayScript("{big: '42', sub: 'up', menu: [{label: 'A', copy: 'a'}]}"));
  ASSERT_NE(tray->item("card-s"), nullptr);
  EXPECT_EQ(tray->item("card-s")->opts.title, "42");
  EXPECT_EQ(tray->item("card-s")->opts.tooltip, "s · up");

  // Counted after the item was created, so everything beyond this index comes from the later
  // syncs.
  const size_t calls = tray->calls.size();
  syncMenuBar(*a);
  syncMenuBar(*a);
  EXPECT_EQ(tray->calls.size(), calls) << "an unchanged sync makes no backend call";

  // A changed subtitle and menu label: title, tooltip and menu in place.
  change("s", trayScript("{big: '42', sub: 'down', menu: [{label: 'B', copy: 'a'}]}"));
  // The slice starts at the old count, which works because the unchanged syncs added no call. The
  // title is sent again although it is still "42": a change of either text sends both.
  EXPECT_EQ(std::vector<std::string>(tray->calls.begin() + long(calls), tray->calls.end()),
            (std::vector<std::string>{"title card-s", "tooltip card-s", "menu card-s"}));
  EXPECT_EQ(tray->item("card-s")->opts.tooltip, "s · down");

  // A changed glyph rebuilds the item.
  change("s", trayScript("{big: '42', menubar: {icon: 'up'}}"));
  // The glyph goes from the default bars to "up". The new item takes its title and tooltip from
  // its creation options, so only the menu call follows the creation.
  EXPECT_EQ(std::vector<std::string>(tray->calls.end() - 3, tray->calls.end()),
            (std::vector<std::string>{"destroy card-s", "create card-s", "menu card-s"}));
}

TEST_F(scriptTrayTest, ACommandRunBringsTheTitleOfItsScriptUpToDate) {
  // The command needs three things before the script can read it: execution allowed in the stored
  // settings, the name in the metadata's commands, and an exec grant naming the same command.
  a->set.AllowExec = true;
  Must(a->store->SetSettings(a->set));
  const cmdrun::Spec task{.ID = "tick", .Name = "Tick", .Shell = "sh", .Command = "echo 1", .Timeout = 15,
                          .MaxHistory = 200};
  Must(a->store->SaveCommand(task));
  addScript("s", trayScript("{big: 'runs ' + ctx.commands.tick.history.length}", "commands: ['tick']"));
  setGrant(*a->store, a->set, "s", "exec", true, {"tick"});
  // Listed by hand rather than through list(), which would sync, and so run the script, before the
  // grant exists.
  a->set.MenuBar.push_back("s");
  syncMenuBar(*a);
  ASSERT_NE(tray->item("card-s"), nullptr);
  EXPECT_EQ(tray->item("card-s")->opts.title, "runs 0");

  // No sync is called between the run and the check: the title has to follow from the command run
  // alone, its history going from 0 entries to 1.
  runCommandInBackground(*a, std::nullopt, "manual", task);
  EXPECT_EQ(tray->item("card-s")->opts.title, "runs 1");
}

TEST_F(scriptTrayTest, TrayTexts) {
  struct tc {
    const char* name;
    runState st;
    std::string title, tooltip;
  };
  // The result's title "Gold" differs from the script's name "s", so each tooltip shows which of
  // the two was used. Without a result it is the script's name.
  auto res = [](std::string big, std::string sub = "", std::optional<engine::MenuBar> mb = {}) {
    engine::Result r;
    r.Title = "Gold";
    r.Big = std::move(big);
    r.Sub = std::move(sub);
    r.MenuBar = std::move(mb);
    return r;
  };
  // The limit counts runes, not bytes: ten Chinese characters and "ab" are 12 runes in 32 bytes
  // and stay whole. With "abc" there are 13, so the first 11, up to "a", are kept and "…" follows.
  // An error reaches the tooltip only when there is no value to show, and a menubar tooltip
  // replaces the joined "Gold · up" entirely.
  const std::vector<tc> cases = {
      {"12 runes whole", {.res = res("一二三四五六七八九十ab")}, "一二三四五六七八九十ab", "Gold"},
      {"13 runes cut", {.res = res("一二三四五六七八九十abc")}, "一二三四五六七八九十a…", "Gold"},
      {"sub joins tooltip", {.res = res("1", "up")}, "1", "Gold · up"},
      {"loading without value", {.loading = true}, "…", "s · 加载中…"},
      {"loading keeps value", {.loading = true, .res = res("7")}, "7", "Gold"},
      {"error without value", {.res = res(""), .err = Errorf("boom")}, "--", "Gold · boom"},
      {"error keeps value", {.res = res("7"), .err = Errorf("boom")}, "7", "Gold"},
      {"menubar title and tooltip win",
       {.res = res("7", "up", engine::MenuBar{.Title = "T", .Tooltip = "tip"})},
       "T",
       "tip"},
      {"empty title", {.res = res("")}, "--", "Gold"},
  };
  const store::Script s{.ID = "s", .Name = "s"};
  for (const tc& c : cases) {
    auto [title, tooltip] = menuBarText(c.st, s);
    EXPECT_EQ(title, c.title) << c.name;
    EXPECT_EQ(tooltip, c.tooltip) << c.name;
  }
}

TEST_F(scriptTrayTest, PresentationAndFallbackMenu) {
  struct tc {
    const char* name;
    std::optional<runState> st;
    std::string title;
    bool degraded;
    std::vector<std::string> actions;
    int64_t refreshSec = 0;
  };
  auto res = [](std::string big, std::vector<engine::MenuEntry> menu = {}, int64_t refresh = 0) {
    engine::Result r;
    r.Big = std::move(big);
    r.Menu = std::move(menu);
    // A refresh of 0 leaves the whole menubar record out, so those cases also cover a result
    // without one.
    if (refresh) r.MenuBar = engine::MenuBar{.RefreshSec = refresh};
    return r;
  };
  // A reading of "--" counts as missing even with blanks around it, while the title keeps the
  // blanks. A failed run is degraded although its old value 7 is still shown, and copying is
  // offered for neither. Loading alone is not degraded. A menu of the result's own replaces the
  // fallback completely, with no refresh entry added.
  const std::vector<tc> cases = {
      {"not run yet", std::nullopt, "--", true, {"refresh"}},
      {"loading without a value", runState{.loading = true}, "…", false, {"refresh"}},
      {"a value of --", runState{.res = res(" -- ")}, " -- ", true, {"refresh"}},
      {"failed", runState{.res = res("7"), .err = Errorf("boom")}, "7", true, {"refresh"}},
      {"a value", runState{.res = res("7", {}, 45)}, "7", false, {"copy_headline", "refresh"}, 45},
      {"its own menu", runState{.res = res("7", {{.Label = "Open", .Action = "open"}})}, "7", false, {"open"}},
  };
  const store::Script s{.ID = "s", .Name = "s"};
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    // An absent state is passed as null, the mark of a script that has not run yet, which differs
    // from a runState with empty fields.
    const scriptMenuBarView v = resolveScriptMenuBar(s, c.st ? &*c.st : nullptr);
    EXPECT_EQ(v.title, c.title);
    EXPECT_EQ(v.degraded, c.degraded);
    EXPECT_EQ(v.refreshSec, c.refreshSec);
    std::vector<std::string> actions;
    for (const engine::MenuEntry& e : v.menu) actions.push_back(e.Action);
    EXPECT_EQ(actions, c.actions);
  }
}

TEST_F(scriptTrayTest, ClickModes) {
  // No placement: the result's wish; a placement mode overrides it unless
  // it is not exactly one of the three.
  list("o", trayScript("{big: '1', menubar: {click: 'open'}}"));
  list("m", trayScript("{big: '1'}"));
  // Both placements are written before their scripts are listed, so the items are created in the
  // final mode. "Menu" with a capital is not one of the accepted modes.
  a->set.BarPlacements["p"] = {.MenuBarMode = "panel"};
  a->set.BarPlacements["x"] = {.MenuBarMode = "Menu"};
  list("p", trayScript("{big: '1'}"));
  list("x", trayScript("{big: '1', menubar: {click: 'open'}}"));

  EXPECT_FALSE(tray->item("card-m")->menu.empty()) << "menu mode carries its menu";
  EXPECT_TRUE(tray->item("card-x")->menu.empty()) << "an unknown mode leaves the result's open";

  tray->click("card-o");
  EXPECT_EQ(a->mainWindow.router.Current(), "/full/o");

  // In open mode the item carries no menu of its own, so a right click has to supply one for the
  // length of the pop-up. The fake keeps a copy in lastPopUp.
  tray->rightClick("card-o");
  EXPECT_EQ(tray->item("card-o")->popUps, 1);
  EXPECT_EQ(labels(tray->item("card-o")->lastPopUp).front(), "o");
  EXPECT_TRUE(tray->item("card-o")->menu.empty()) << "the pop-up menu is taken away again";

  // A right click on a panel item closes its flyout first.
  tray->rightClick("card-p");
  EXPECT_EQ(closedFlyouts, std::vector<std::string>{"p"});
  EXPECT_EQ(tray->item("card-p")->popUps, 1);

  // Switching the mode recreates the item and closes its flyout.
  closedFlyouts.clear();
  a->set.BarPlacements["p"].MenuBarMode = "menu";
  syncMenuBar(*a);
  EXPECT_EQ(closedFlyouts, std::vector<std::string>{"p"});
  EXPECT_FALSE(tray->item("card-p")->menu.empty());
}

TEST_F(scriptTrayTest, ListChangesAndMissingScripts) {
  list("s", trayScript("{big: '1'}"));
  // Two listed ids that must give no item: "gone" has no script at all, and "plain" has one whose
  // metadata does not declare menubar use.
  a->set.MenuBar.push_back("gone");
  addScript("plain", "export function meta() { return {name: 'P'}; }\nexport function render() { return {big: '1'}; }");
  a->set.MenuBar.push_back("plain");
  syncMenuBar(*a);
  EXPECT_EQ(tray->liveIDs(), std::vector<std::string>{"card-s"});

  // Taking the id out removes the item and also closes its flyout, which would otherwise stay open
  // without an item to close it from.
  toggleMenuBar(*a, "s");
  EXPECT_TRUE(tray->liveIDs().empty());
  EXPECT_EQ(closedFlyouts, std::vector<std::string>{"s"});
  toggleMenuBar(*a, "s");
  // "s" was first in the list and comes back last, since toggling on appends. The ids without an
  // item keep their places. The list is read from the store, which shows that the toggles saved
  // it.
  EXPECT_EQ(a->store->Settings().MenuBar, (std::vector<std::string>{"gone", "plain", "s"}));
  EXPECT_EQ(tray->liveIDs(), std::vector<std::string>{"card-s"});
}

TEST_F(scriptTrayTest, NoTrayHostMakesNoItemsAndSaysSoOnce) {
  tray->available = false;
  list("s", trayScript("{big: '1'}"));
  syncMenuBar(*a);
  EXPECT_TRUE(tray->liveIDs().empty());
  // list() syncs once and the call after it a second time, yet the missing host is logged a single
  // time.
  EXPECT_EQ(logs.size(), 1u);

  tray->available = true;
  // The host is now there but refuses to create items, which is a different failure from having no
  // host and gets its own log line.
  tray->failCreate = true;
  syncMenuBar(*a);
  EXPECT_EQ(logs.back(), "menu bar: tray: no host");
  tray->failCreate = false;
  syncMenuBar(*a);
  EXPECT_EQ(tray->liveIDs(), std::vector<std::string>{"card-s"}) << "a failed creation is tried again";
}

TEST_F(scriptTrayTest, MenuStructure) {
  // The entries cover the precedence rules: items win over an action and a url, an unusable url
  // falls back to copy, a separator drops its label, and an entry with an empty label shows its
  // url.
  list("s", trayScript(R"({big: '1', title: 'Gold', sub: 'today', menu: [
      {label: 'Top', items: [{label: 'Inner', copy: 'x', items: [{label: 'deep'}]}], action: 'refresh', url: 'https://e.com'},
      {label: 'Bad scheme', url: 'ftp://e.com', copy: 'c'},
      {label: 'No host', url: 'https://'},
      {separator: true, label: 'ignored'},
      {label: '', url: 'https://e.com/a'},
      {label: 'Case', action: 'Refresh'},
      {label: 'Unknown', action: 'fly'}]})",
                       "vars: [{key: 'k', label: 'Key', options: [{value: 'a', label: 'A'}, {value: 'b', label: 'B'}]},"
                       " {key: 'free'}], dims: [{key: 'd', options: [{value: 1, label: 'one'}]}]"));
  const platform::TrayMenu m = tray->item("card-s")->menu;
  // The order is header, the result's entries, one submenu for each variable and dimension with
  // options, then the fixed tail. "free" has no options and gets no submenu; "d" has no label and
  // shows its key.
  EXPECT_EQ(labels(m), (std::vector<std::string>{"Gold", "Top", "Bad scheme", "No host", "-", "https://e.com/a", "Case",
                                                 "Unknown", "-", "Key", "d", "-", "刷新", "打开观澜台", "-", "quit"}));
  EXPECT_TRUE(m[0].disabled);
  EXPECT_EQ(m[0].subtitle, "today");
  ASSERT_EQ(m[1].submenu.size(), 1u);
  EXPECT_TRUE(m[1].submenu[0].submenu.empty()) << "one submenu level";
  // ftp is not an accepted scheme, but the entry stays enabled because it still has a text to
  // copy. "No host" has nothing else to do and is disabled.
  EXPECT_FALSE(m[2].disabled);
  EXPECT_TRUE(m[3].disabled);
  EXPECT_TRUE(m[6].disabled && m[7].disabled) << "actions that do not parse";
  // Nothing has been chosen for k or d yet, so the first option is the one in force.
  EXPECT_TRUE(m[9].submenu[0].checked) << "the resolved value is checked";
  EXPECT_TRUE(m[10].submenu[0].checked);

  ASSERT_TRUE(tray->choose("card-s", {"Top", "Inner"}));
  // With its url refused, choosing this entry copies "c".
  ASSERT_TRUE(tray->choose("card-s", {"Bad scheme"}));
  EXPECT_EQ(copied, (std::vector<std::string>{"x", "c"}));

  // Nothing but the tail for a plain result.
  list("p", trayScript("{big: '1'}"));
  // The header reads "p", not the "T" of the metadata. Groups without entries bring no separator
  // of their own.
  EXPECT_EQ(labels(tray->item("card-p")->menu),
            (std::vector<std::string>{"p", "-", "刷新", "打开观澜台", "-", "quit"}));
}

TEST_F(scriptTrayTest, MenuActions) {
  // The big value stays empty until k is set, which gives the copy step its fallback case. That
  // step therefore has to run before the set step.
  list("s", trayScript(R"({big: ctx.vars.k ? 'v' + ctx.vars.k + '|' + ctx.view.d : '',
      menubar: {title: 'MB'}, menu: [
      {label: 'set', action: 'set_var: k = a '},
      {label: 'dim', action: 'set_dim:d=7'},
      {label: 'copy', action: 'copy_headline'},
      {label: 'offline', action: 'toggle_offline'},
      {label: 'open', action: 'open'}]})",
                       "vars: [{key: 'k'}], dims: [{key: 'd', options: [{value: 1, label: 'one'}, "
                       "{value: 7.0000000001, label: 'seven'}, {value: 7, label: 'x'}]}]"));
  ASSERT_TRUE(tray->choose("card-s", {"copy"}));
  EXPECT_EQ(copied, std::vector<std::string>{"MB"}) << "an empty big value copies the menubar title";

  ASSERT_TRUE(tray->choose("card-s", {"set"}));
  // The action text is "set_var: k = a ": blanks around the key are trimmed, while those around
  // the value are kept.
  EXPECT_EQ(a->store->Settings().ScriptVars["s"]["k"], " a ");
  ASSERT_TRUE(tray->choose("card-s", {"dim"}));
  // dims holds option indexes, not values. The option 7.0000000001 is 1e-10 away from 7 and comes
  // first, so index 1 wins over the exact 7 at index 2.
  EXPECT_EQ(a->dims["s"], std::vector<int64_t>{1}) << "within 1e-9 of 7";

  const bool before = a->set.Offline;
  ASSERT_TRUE(tray->choose("card-s", {"offline"}));
  ASSERT_TRUE(tray->choose("card-s", {"offline"}));
  EXPECT_EQ(a->store->Settings().Offline, before);

  ASSERT_TRUE(tray->choose("card-s", {"open"}));
  EXPECT_EQ(a->mainWindow.router.Current(), "/full/s");
}

TEST_F(scriptTrayTest, RefreshCadence) {
  list("fast", trayScript("{big: '1', menubar: {refreshSec: 15}}"));
  // 14 is just below the smallest accepted period of 15, so this script falls back to 60 s.
  list("slow", trayScript("{big: '1', menubar: {refreshSec: 14}}"));
  std::map<std::string, Clock::time_point> last;
  // The clock gives only the starting point. The ticks are passed in as arguments, so no time has
  // to go by.
  const Clock::time_point t0 = clock.Now();
  struct step {
    int at;
    std::vector<std::string> due;
  };
  // An empty map makes both scripts due at 0. A period that has passed exactly counts, so "fast"
  // runs at every 15 s step, while "slow" waits from 0 until 60.
  const std::vector<step> steps = {{0, {"fast", "slow"}}, {15, {"fast"}}, {30, {"fast"}}, {45, {"fast"}},
                                   {60, {"fast", "slow"}}};
  for (const step& s : steps) {
    const auto before = last;
    refreshMenuBarDue(*a, t0 + std::chrono::seconds(s.at), last);
    std::vector<std::string> due;
    for (const auto& [id, at] : last) {
      // A script ran in this pass when its time is new or has changed. The map is sorted by id, so
      // due comes out in the order the steps list.
      if (!before.contains(id) || before.at(id) != at) due.push_back(id);
    }
    EXPECT_EQ(due, s.due) << "tick at " << s.at << " s";
  }
}

}  // namespace
}  // namespace vf
