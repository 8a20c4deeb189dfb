// The phone layouts of the list and the editor, driven through the window's
// route at a phone width: rows and chips, tabs by kind, the action row by
// origin, the two-press delete, and the pictures of every look.
#include "editor/phone_editor.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/drawn_test_fixture.h"
#include "app/grants.h"
#include "editor/visual_config.h"
#include "editor/visual_defaults.h"
#include "internal/ui/headless.h"
#include "look/tr.h"

namespace vf {
namespace {

// Narrow enough for the phone layout; the layout change test sets it against a width of 1280.
constexpr float phoneW = 390;

// meta is pasted in as a JavaScript object literal, and big goes between single quotes, so it must
// not contain one. A distinct big, such as "first-run", tells which version of a script the
// preview ran.
std::string script(const std::string& meta, const std::string& big = "1") {
  return "export function meta() { return " + meta + "; }\nexport function render() { return {title: 'T', big: '" +
         big + "'}; }\n";
}

struct Phone : testing::routePageTest {
  // Saves the whole record, for tests that need an origin, kind, home flag or table of their own.
  void put(store::Script s) { Must(a->store->SaveScript(s)); }
  // The texts laid out inside the keyed element, left to right.
  std::vector<std::string> textsIn(ui::Headless& h, std::string_view key) {
    std::vector<std::string> out;
    // A key that is not laid out gives an empty list and no failure.
    auto r = h.RectOf(key);
    if (!r) return out;
    std::vector<ui::LaidText> in;
    for (const ui::LaidText& t : h.Texts())
      if (r->Contains({t.rect.x + 1, t.rect.y + 1})) in.push_back(t);
    // A text belongs to the element when the point one unit inside its top left corner does, so
    // one that starts on the edge counts. The stable sort keeps the layout order of texts with the
    // same x, such as a name and the note under it.
    std::stable_sort(in.begin(), in.end(), [](const auto& x, const auto& y) { return x.rect.x < y.rect.x; });
    for (const ui::LaidText& t : in) out.push_back(t.text);
    return out;
  }
  // Clicks segment i of n of the phone editor's tab choice.
  void tabTo(ui::Headless& h, int i, int n) {
    auto r = h.RectOf("ped-tab");
    ASSERT_TRUE(r);
    // Aims at the middle of the segment, taking all as equally wide: with a width of 300, segment
    // 2 of 3 is pressed at 300 * 2.5 / 3 = 250. The frame drawn afterwards shows the new tab's
    // body.
    h.Click({r->x + r->w * (float(i) + 0.5f) / float(n), r->y + r->h / 2});
    show(h);
  }
  // One picture per phone look: both skins, light and dark, both languages.
  void phoneLooks(const std::string& prefix, float height, const std::function<void()>& prepare = nullptr) {
    struct look {
      const char *name, *skin, *mode, *lang;
    };
    // Four looks cover both values of skin, mode and language twice each, without drawing all
    // eight combinations.
    for (const look& l : {look{"default-light-zh", "", "light", "zh"}, look{"default-dark-en", "", "dark", "en"},
                          look{"classic-light-en", "mac9", "light", "en"}, look{"classic-dark-zh", "mac9", "dark", "zh"}}) {
      SCOPED_TRACE(l.name);
      setSkin(l.skin);
      setThemeMode(l.mode);
      setLang(l.lang);
      // Runs once per look, after the look is set and before the new window's first frame, so
      // state that an earlier frame changed can be set again.
      if (prepare) prepare();
      ui::Headless h({.size = {phoneW, height}});
      show(h);
      // Only the writing of the picture is checked; it is not compared with another one.
      ASSERT_TRUE(h.Picture().SavePNG(testing::artefactDir() + "/" + prefix + "-" + l.name + ".png"));
    }
    // The checks elsewhere look for Chinese texts, so the language has to be put back along with
    // the skin and the mode.
    setSkin("");
    setThemeMode("light");
    setLang("zh");
  }
};

TEST_F(Phone, TabsFollowTheDraftKind) {
  struct row {
    int64_t tab;
    bool table;
    int64_t want;
  };
  // The same 2 stays for a script and falls to 0 for a table; 3 is one past a script's last tab,
  // and -1 lies below the first.
  for (const row& r : {row{1, true, 1}, row{2, true, 0}, row{7, true, 0}, row{2, false, 2}, row{3, false, 0},
                       row{-1, false, 0}})
    EXPECT_EQ(phoneTab(r.tab, r.table), r.want) << r.tab << " " << r.table;
  EXPECT_THAT(phoneTabs(true), ::testing::ElementsAre("表格", "预览"));
  EXPECT_THAT(phoneTabs(false), ::testing::ElementsAre("可视化", "源码", "预览"));
}

TEST_F(Phone, ListRowsGroupChipsAndOpenTheEditor) {
  put({.ID = "both", .Name = "Both", .Source = script("{name: 'Both', icon: 'star', menubar: true}"), .Home = true,
       .Origin = "user"});
  // The text declares menubar: true, but render is cut off, so the module cannot compile and the
  // flag is never read.
  put({.ID = "broken", .Name = "Broken", .Source = "export function meta() { return {menubar: true}; }\n"
                                                   "export function render( {",
       .Origin = "user"});
  // The source is no script at all, so the chip can only come from the kind.
  put({.ID = "mb", .Name = "Bundle", .Source = "<bar></bar>", .Origin = "user", .Kind = "bar"});
  put({.ID = "tb", .Name = "Sheet", .Origin = "user", .Kind = "table", .Table = store::Table{}});
  openRoute("/edit");
  ui::Headless h({.size = {phoneW, 800}});
  show(h);
  EXPECT_TRUE(h.FindText("脚本与数据表"));
  // The 4 counts the records put above: all of them fall into one group, whatever their kind.
  EXPECT_TRUE(h.FindText("自定义与插件 · 4"));
  EXPECT_FALSE(h.RectOf("search"));  // no search or kind filter on the phone

  // Home first, then the menu bar; a script whose meta fails shows neither
  // (it is not on the board); a bundle shows the menu bar by its kind.
  const std::vector<std::string> both = textsIn(h, "prow:both");
  EXPECT_THAT(both, ::testing::IsSupersetOf({"首页", "菜单栏"}));
  // textsIn sorts by x, so a smaller index means further left on the screen.
  EXPECT_LT(std::find(both.begin(), both.end(), "首页"), std::find(both.begin(), both.end(), "菜单栏"));
  EXPECT_THAT(textsIn(h, "prow:broken"), ::testing::Not(::testing::Contains("菜单栏")));
  EXPECT_THAT(textsIn(h, "prow:mb"), ::testing::Contains("菜单栏"));

  click(h, "prow:both");
  EXPECT_EQ(a->mainWindow.router.Current(), "/edit/both");
  EXPECT_EQ(a->draft.ID, "both");
  EXPECT_TRUE(h.RectOf("ped-tab"));  // the phone editor, not the split view
  EXPECT_FALSE(h.RectOf("ed-split"));

  // The list has to be drawn again before its button can be pressed.
  a->mainWindow.router.Replace("/edit");
  show(h);
  click(h, "new-table");
  EXPECT_TRUE(a->draft.IsTable());
  EXPECT_EQ(a->mainWindow.router.Current(), "/edit/" + a->draft.ID);
  EXPECT_TRUE(h.FindText("表格"));

  a->mainWindow.router.Replace("/edit");
  phoneLooks("phone-list", 800);
}

// The preview must run the draft and not the stored script, and changing the tab must be enough to
// make it run again.
TEST_F(Phone, TheTabChoiceRerunsThePreviewWithTheEditedSource) {
  addScript("u", script("{name: 'U'}", "first-run"));
  openRoute("/edit/u");
  ui::Headless h({.size = {phoneW, 800}});
  show(h);
  EXPECT_EQ(a->tables.editTab, 0);
  EXPECT_TRUE(h.RectOf("vis-name"));  // the visual tab
  tabTo(h, 2, 3);
  EXPECT_TRUE(h.FindText("first-run"));
  tabTo(h, 1, 3);
  ASSERT_TRUE(h.RectOf("ed-source"));
  // Written past the text field, so no input event reports the edit; the change of tab that
  // follows has to rerun the preview.
  a->draft.Source = script("{name: 'U'}", "second-run");  // typed, not saved
  tabTo(h, 2, 3);
  EXPECT_TRUE(h.FindText("second-run"));
  EXPECT_FALSE(h.FindText("first-run"));
  // The store still holds the first source, so the second text in the preview came from the
  // unsaved draft.
  EXPECT_EQ(a->store->Script("u")->Source, script("{name: 'U'}", "first-run"));
}

// A window made narrow and wide again keeps what the user was at: the
// source or visual form and the mark of unsaved edits.
TEST_F(Phone, ALayoutChangeKeepsTheFormAndTheUnsavedMark) {
  addScript("u", script("{name: 'U'}"));
  openRoute("/edit/u");
  ui::Headless h({.size = {1280, 800}});
  show(h);
  ASSERT_TRUE(h.RectOf("ed-mode"));
  EXPECT_FALSE(h.RectOf("ped-tab"));
  auto mode = h.RectOf("ed-mode");
  // Three quarters of the width is the middle of the second of two segments.
  h.Click({mode->x + mode->w * 0.75f, mode->y + mode->h / 2});  // Source
  show(h);
  ASSERT_TRUE(h.RectOf("ed-source"));
  // A comment line makes the draft differ from the stored script and leaves it valid.
  a->draft.Source += "// typed\n";
  show(h);
  EXPECT_TRUE(h.FindText("未保存"));

  h.Resize({phoneW, 800});
  show(h);
  ASSERT_TRUE(h.RectOf("ped-tab"));
  EXPECT_TRUE(h.RectOf("ed-source"));
  EXPECT_TRUE(h.FindText("未保存"));
  // Chosen on the phone so that the wide layout below has to take over the visual form, although
  // it was last left on the source.
  tabTo(h, 0, 3);  // Visual
  EXPECT_FALSE(h.RectOf("ed-source"));

  h.Resize({1280, 800});
  show(h);
  EXPECT_EQ(a->editor.editMode, 0);
  EXPECT_FALSE(h.RectOf("ed-source"));
  EXPECT_TRUE(h.FindText("未保存"));
  // the preview tab leaves the split on the form it had
  mode = h.RectOf("ed-mode");
  // The source is chosen again, so the phone opens on tab 1. Moving on to the preview, which the
  // split has no form for, must then bring back the source and not the visual editor.
  h.Click({mode->x + mode->w * 0.75f, mode->y + mode->h / 2});
  show(h);
  h.Resize({phoneW, 800});
  show(h);
  EXPECT_EQ(a->tables.editTab, 1);
  tabTo(h, 2, 3);
  h.Resize({1280, 800});
  show(h);
  EXPECT_TRUE(h.RectOf("ed-source"));

  // The stored script now equals the draft, so the mark has to go without the component being
  // opened again.
  Must(a->store->SaveScript(a->draft));
  h.Resize({phoneW, 800});
  show(h);
  EXPECT_FALSE(h.FindText("未保存"));
}

// Takes one picture per look of every case below; a visual script and a handwritten one are both
// shown on tab 0, since the form differs between them.
TEST_F(Phone, EditorPictures) {
  // The fixture's clock supplies the time the default configuration is made from, not the
  // system's.
  visualConfig kv = defaultVisualConfig("kv", "zh", clock.Now());
  addScript("kv", renderVisualScript(kv));
  addScript("hand", script("{name: 'Hand', icon: 'star', description: '手写的脚本'}"));
  addScript("tray", script("{name: 'Tray', icon: 'star', menubar: true, sources: {a: 'https://a.test/x'}}"));
  put({.ID = "tb", .Name = "Sheet", .Origin = "user", .Kind = "table",
       .Table = store::Table{.Columns = {"日期", "值"}, .Rows = {{"2026-01-01", "1"}, {"2026-01-02", "2"}}}});
  struct shot {
    const char* id;
    int64_t tab;
    const char* name;
  };
  // Tab numbers depend on the kind: the preview is 2 for the script "kv" but 1 for the table "tb".
  for (const shot& s : {shot{"kv", 0, "visual"}, shot{"kv", 1, "source"}, shot{"kv", 2, "preview"},
                        shot{"hand", 0, "handwritten"}, shot{"tray", 0, "menubar-cookies"}, shot{"tb", 0, "table"},
                        shot{"tb", 1, "table-preview"}}) {
    SCOPED_TRACE(s.name);
    openRoute("/edit/" + std::string(s.id));
    {
      ui::Headless h({.size = {phoneW, 1000}});
      // This frame loads the component into the draft. Without it the first frame of phoneLooks
      // would do so and reset the tab that was just set.
      show(h);  // opening resets the tab
    }
    phoneLooks(std::string("phone-editor-") + s.name, 1000, [&] {
      // Set again before each look, since all four windows share the one app.
      a->tables.editTab = s.tab;
      a->visual.advOpen = true;
    });
  }
}

TEST_F(Phone, TheActionRowFollowsTheOriginAndThePlatform) {
  struct row {
    store::Script s;
    bool restore, del;
  };
  const std::string src = script("{name: 'S'}");
  // A builtin script can be restored but not deleted, user and community scripts can be deleted
  // but not restored, and a plugin's script offers neither.
  for (const row& r : std::vector<row>{
           {{.ID = "b", .Name = "B", .Source = src, .Origin = "builtin"}, true, false},
           {{.ID = "u", .Name = "U", .Source = src, .Origin = "user"}, false, true},
           {{.ID = "c", .Name = "C", .Source = src, .Origin = "community"}, false, true},
           {{.ID = "plugin-p", .Name = "P", .Source = src, .Origin = "plugin"}, false, false}}) {
    SCOPED_TRACE(r.s.ID);
    put(r.s);
    openRoute("/edit/" + r.s.ID);
    ui::Headless h({.size = {phoneW, 800}});
    show(h);
    // The first frame opens the component and resets the tab, so the source tab, which ends in the
    // action row, is chosen only afterwards.
    a->tables.editTab = 1;
    show(h);
    EXPECT_TRUE(h.RectOf("ed-copy") && h.RectOf("ed-export"));
    EXPECT_EQ(h.RectOf("ed-restore").has_value(), r.restore);
    EXPECT_EQ(h.RectOf("ed-del:" + r.s.ID).has_value(), r.del);
    EXPECT_FALSE(h.RectOf("ed-share"));  // this build runs as a computer
  }
  ::setenv("VELLUMFIELD_PLATFORM", "mobile", 1);
  {
    // No route is opened here: the plugin script of the last row is still the draft, and only the
    // platform differs from the loop.
    ui::Headless h({.size = {phoneW, 800}});
    show(h);
    EXPECT_TRUE(h.RectOf("ed-share"));
  }
  ::unsetenv("VELLUMFIELD_PLATFORM");

  // A copy continues on its own route.
  openRoute("/edit/u");
  ui::Headless h({.size = {phoneW, 800}});
  show(h);
  click(h, "ed-copy");
  EXPECT_EQ(a->status, "已复制，可以修改后保存");
  EXPECT_NE(a->draft.ID, "u");
  EXPECT_EQ(a->mainWindow.router.Current(), "/edit/" + a->draft.ID);
  // The copy is in the store at once, with no press on save.
  EXPECT_TRUE(a->store->Script(a->draft.ID));
}

// The script asks for one need and names a single system other than the one the build runs as, so
// both kinds of alert appear together.
TEST_F(Phone, SpecAlertsGrantANeedAndWarnWhereTheScriptCannotRun) {
  addScript("n", script("{name: 'N', needs: ['files'], platforms: ['macos']}"));
  openRoute("/edit/n");
  ui::Headless h({.size = {phoneW, 1000}});
  show(h);
  // Only the start is compared, because the names of the systems follow it.
  EXPECT_TRUE(hasTextStarting(h, "这个组件只能在这些系统上使用"));  // this build runs as Linux
  ASSERT_TRUE(h.RectOf("grant-btn:files"));
  EXPECT_TRUE(h.FindText("未授权"));
  click(h, "grant-btn:files");
  // Read from the store's settings, so the grant was saved and not merely drawn.
  EXPECT_TRUE(granted(a->store->Settings(), "files", *a->store->Script("n")));
  EXPECT_TRUE(h.FindText("已授权"));
  // The same button withdraws the grant on a second press.
  click(h, "grant-btn:files");
  EXPECT_FALSE(granted(a->set, "files", a->draft));
}

TEST_F(Phone, DeleteArmsOnTheFirstPressAndReturnsToTheListOnTheSecond) {
  struct row {
    store::Script s;
    std::string key;
  };
  // The script and the table have delete buttons with different keys, but both must follow the
  // same two steps.
  for (const row& r : std::vector<row>{
           {{.ID = "u", .Name = "U", .Source = script("{name: 'U'}"), .Origin = "user"}, "ed-del:u"},
           {{.ID = "t", .Name = "T", .Origin = "user", .Kind = "table", .Table = store::Table{}}, "tbl-delete"}}) {
    SCOPED_TRACE(r.s.ID);
    put(r.s);
    openRoute("/edit/" + r.s.ID);
    ui::Headless h({.size = {phoneW, 1400}, .clock = &clock});
    show(h);
    click(h, r.key);
    // The first press only arms the button: the component is still stored, and the status asks for
    // another press.
    EXPECT_TRUE(a->store->Script(r.s.ID));
    EXPECT_EQ(a->status, "再点一次「确认删除」才会删除");
    EXPECT_TRUE(h.FindText("确认删除"));
    // The second press comes after a pause and must still find the button armed.
    pause();
    click(h, r.key);
    EXPECT_FALSE(a->store->Script(r.s.ID));
    EXPECT_EQ(a->mainWindow.router.Current(), "/edit");
    // An empty draft shows that the deleted component is not kept open behind the list.
    EXPECT_TRUE(a->draft.ID.empty());
    EXPECT_TRUE(h.FindText("脚本与数据表"));  // the list again
  }
}

}  // namespace
}  // namespace vf
