// The detail page through the window's route: the source area's rows, the
// unsaved chip and save, the status line beside it, the two-press delete and
// restore, and the not-found state.
#include "editor/component_detail.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/drawn_test_fixture.h"
#include "editor/drafts.h"
#include "internal/ui/headless.h"
#include "look/tr.h"
#include "scripts/builtins.h"

namespace vf {
namespace {

struct ComponentDetail : testing::routePageTest {};

TEST_F(ComponentDetail, SourceRowsFollowTheWindowHeight) {
  struct row {
    float height;
    bool compact;
    int rows;
  };
  for (const row& r : {row{800, false, 33}, row{700, false, 27}, row{500, false, 24}, row{900, true, 16}})
    EXPECT_EQ(sourceRows(r.height, r.compact), r.rows) << r.height;
}

TEST_F(ComponentDetail, UnknownIdShowsTheEmptyState) {
  openRoute("/edit/nothing-here");
  drawLooks("editor-detail-empty", 600, nullptr);
  ui::Headless h({.size = {1280, 700}});
  show(h);
  EXPECT_TRUE(h.FindText("找不到组件"));
  click(h, "ed-back");
  EXPECT_EQ(a->mainWindow.router.Current(), "/edit");
}

TEST_F(ComponentDetail, EditSaveAndDeleteFromThePage) {
  addScript("u1", "export function render() { return {title: 'a'}; }");
  a->editor.editMode = 1;
  openRoute("/edit");
  a->mainWindow.router.Push("/edit/u1");
  ui::Headless h({.size = {1280, 800}, .clock = &clock});
  show(h);
  EXPECT_EQ(a->draft.ID, "u1");
  ASSERT_TRUE(h.RectOf("ed-source"));
  EXPECT_FALSE(h.FindText("未保存"));
  a->draft.Source += "\n// more";
  show(h);
  EXPECT_TRUE(h.FindText("未保存"));
  ASSERT_TRUE(h.Picture().SavePNG(testing::artefactDir() + "/editor-detail-source.png"));
  click(h, "ed-save");
  EXPECT_EQ(a->status, "已保存");
  EXPECT_EQ(a->store->Script("u1")->Source, a->draft.Source);

  click(h, "ed-del:u1");
  EXPECT_TRUE(a->store->Script("u1"));
  EXPECT_TRUE(h.FindText("确认删除"));
  pause();
  click(h, "ed-del:u1");
  EXPECT_FALSE(a->store->Script("u1"));
  EXPECT_EQ(a->mainWindow.router.Current(), "/edit");
}

// The status line speaks of the draft as it was: once the draft is edited, a
// message that it was saved, restored or unsaved goes, so "Saved" never
// stands beside the "Unsaved" chip and "Unsaved" never shows twice; other
// messages stay. In both languages.
TEST_F(ComponentDetail, TheStatusLineDropsWhatAnEditOutdates) {
  addScript("u1", "export function render() { return {title: 'a'}; }");
  a->editor.editMode = 1;
  openRoute("/edit/u1");
  const auto count = [](ui::Headless& h, const std::string& text) {
    return std::count_if(h.Texts().begin(), h.Texts().end(), [&](const ui::LaidText& t) { return t.text == text; });
  };
  struct Case {
    const char* status;
    bool edited, shown;
  };
  const std::vector<Case> cases = {
      {"已保存", false, true},
      {"已保存", true, false},
      {"已还原为内置版本", false, true},
      {"已还原为内置版本", true, false},
      {"未保存", true, false},
      {"已复制，可以修改后保存", true, true},
      {"再点一次「确认删除」才会删除", true, true},
  };
  for (const char* lang : {"zh", "en"}) {
    setLang(lang);
    ui::Headless h({.size = {1280, 800}});
    show(h);  // opens the draft, which clears the status
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << lang << " " << c.status << (c.edited ? " edited" : ""));
      a->draft = *a->store->Script("u1");
      if (c.edited) a->draft.Source += "\n// more";
      const std::string status = tr(c.status), unsaved = tr("未保存");
      a->status = status;
      show(h);
      EXPECT_EQ(count(h, unsaved), c.edited ? 1 : 0) << "the chip alone";
      if (status != unsaved) {
        EXPECT_EQ(count(h, status), c.shown ? 1 : 0);
      }
    }
  }
  setLang("zh");
}

// Restoring a built-in throws every edit away, saved or not, so the first
// press only asks; the second restores. Opening another component forgets
// the question.
TEST_F(ComponentDetail, RestoreAsksBeforeItThrowsEditsAway) {
  addScript("u1", "export function render() { return {title: 'a'}; }");
  const scripts::Builtin& b = scripts::Builtins().front();
  const std::string saved = "export function render() { return {title: 'mine'}; }", unsaved = saved + "\n// more";
  a->editor.editMode = 1;
  openRoute("/edit/" + b.ID);
  ui::Headless h({.size = {1280, 800}, .clock = &clock});
  show(h);
  a->draft.Source = saved;
  saveDraft(*a);
  a->draft.Source = unsaved;
  a->editor.editorMoreOpen = true;
  show(h);
  ASSERT_TRUE(h.FindText("还原"));

  click(h, "ed-restore");
  EXPECT_EQ(a->draft.Source, unsaved);
  EXPECT_EQ(a->store->Script(b.ID)->Source, saved);
  EXPECT_TRUE(h.FindText("确认还原"));
  EXPECT_TRUE(h.FindText("再点一次「确认还原」：换回内置版本，你的修改会丢失"));

  // away and back: the question is forgotten, and a press asks again
  a->mainWindow.router.Push("/edit/u1");
  show(h);
  a->mainWindow.router.Push("/edit/" + b.ID);
  show(h);
  a->editor.editorMoreOpen = true;
  show(h);
  EXPECT_TRUE(h.FindText("还原"));
  EXPECT_FALSE(h.FindText("确认还原"));
  click(h, "ed-restore");
  EXPECT_EQ(a->store->Script(b.ID)->Source, saved);
  EXPECT_EQ(a->draft.Source, saved);

  pause();
  click(h, "ed-restore");
  EXPECT_EQ(a->store->Script(b.ID)->Source, b.Source);
  EXPECT_EQ(a->draft.Source, b.Source);
  EXPECT_EQ(a->status, "已还原为内置版本");
  EXPECT_TRUE(h.FindText("还原"));
}

// A script of n lines whose render logs a line and draws a line chart.
std::string longScript(int lines) {
  std::string s =
      "export function meta() { return {name: 'L', dims: [{key: 'd', label: 'D', options: "
      "[{value: 3, label: 'three'}, {value: 7, label: 'seven'}]}]}; }\n"
      "export function render(ctx) { log('hello'); return {title: 'T', big: '42', sub: 'sub text', "
      "lines: ['a line'], chart: {type: 'line', series: [{name: 's', points: [1, 3, 2, 5]}]}}; }\n";
  for (int i = 3; i <= lines; i++) s += "// 第 " + std::to_string(i) + " 行 line\n";
  return s;
}

std::vector<std::string> gutterNumbers(ui::Headless& h, const ui::Rect& editor) {
  std::vector<std::string> out;
  for (const ui::LaidText& t : h.Texts())
    if (editor.Contains({t.rect.x + 1, t.rect.y + 1}) && t.rect.x < editor.x + 40 && !t.text.empty() &&
        std::isdigit(uint8_t(t.text[0])))
      out.push_back(t.text);
  return out;
}

TEST_F(ComponentDetail, SourceModeFillsTheWindowWithRowsAndRunsOnlyOnRun) {
  addScript("u1", longScript(60));
  a->editor.editMode = 1;
  openRoute("/edit/u1");
  ui::Headless h({.size = {1280, 800}});
  show(h);
  // the split starts at its default share, the preview beside the form
  EXPECT_FLOAT_EQ(a->editor.editorFormPercent, 64);
  const auto editor = h.RectOf("code");
  ASSERT_TRUE(editor);
  std::vector<std::string> want;
  for (int i = 1; i <= 33; i++) want.push_back(std::to_string(i));
  EXPECT_EQ(gutterNumbers(h, *editor), want);
  EXPECT_TRUE(h.FindText("log: hello"));
  EXPECT_TRUE(a->runs.contains("draft|d=3"));
  ASSERT_TRUE(h.Picture().SavePNG(testing::artefactDir() + "/editor-detail-source-1280x800.png"));
  drawLooks("editor-detail-source", 800, nullptr);

  // typing changes the draft only; the preview runs it when Run is pressed
  const std::string stored = a->draft.Source;
  h.Click({editor->x + 300, editor->y + 6 + 17 * 2 + 8});  // the end of line 3
  h.Frame(page);
  h.Type(" x");
  h.Frame(page);
  EXPECT_EQ(a->draft.Source, stored.substr(0, stored.find("\n// 第 4")) + " x" + stored.substr(stored.find("\n// 第 4")));
  EXPECT_EQ(a->store->Script("u1")->Source, stored);
  h.Frame(page);  // the toolbar above the editor shows the change in the next frame
  EXPECT_TRUE(h.FindText("未保存"));
  EXPECT_TRUE(a->runs.contains("draft|d=3"));
  h.KeyPress(ui::KeyOf('z'), ui::ModCtrl);
  h.Frame(page);
  EXPECT_EQ(a->draft.Source, stored);
  h.KeyPress(ui::KeyOf('z'), ui::ModCtrl | ui::ModShift);
  h.Frame(page);
  EXPECT_NE(a->draft.Source, stored);
  click(h, "ed-run");
  EXPECT_TRUE(h.FindText("log: hello"));
}

TEST_F(ComponentDetail, TheDividerMovesTheSplitAndADoubleClickResetsIt) {
  addScript("u1", "export function meta() { return {name: 'S'}; }\nexport function render() { return {big: '1'}; }");
  openRoute("/edit/u1");
  ui::Headless h({.size = {1280, 800}});
  show(h);
  const auto split = h.RectOf("ed-split");
  const auto bar = h.RectOf("divider");
  ASSERT_TRUE(split && bar);
  EXPECT_NEAR(bar->x - split->x, (split->w - bar->w) * 0.64f, 1);
  const ui::Point from{bar->x + bar->w / 2, bar->y + 100};
  h.Press(from);
  h.Move({from.x - 100, from.y});
  h.Frame(page);
  h.Release({from.x - 100, from.y});
  show(h);
  EXPECT_NEAR(a->editor.editorFormPercent, 64 - 100 / (split->w - bar->w) * 100, 0.5);
  EXPECT_NEAR(h.RectOf("divider")->x, bar->x - 100, 1);
  // neither pane gets narrower than the least width
  h.Press({from.x - 100, from.y});
  h.Move({split->x + 10, from.y});
  h.Release({split->x + 10, from.y});
  show(h);
  EXPECT_NEAR(a->editor.editorFormPercent, 240 / (split->w - bar->w) * 100, 0.5);
  const auto moved = h.RectOf("divider");
  h.Press({moved->x + 3, from.y}, 1, 0, 2);
  h.Release({moved->x + 3, from.y});
  show(h);
  EXPECT_FLOAT_EQ(a->editor.editorFormPercent, 64);
  EXPECT_FLOAT_EQ(tableFormWidth(1440, false, 64, false), 680.64f);
}

TEST_F(ComponentDetail, PreviewShowsErrorsAndTheCardWithItsLogLines) {
  struct row {
    const char* name;
    std::string source;
    std::vector<std::string> shown;
  };
  const std::string meta = "export function meta() { return {name: 'P'}; }\n";
  for (const row& r : std::vector<row>{
           {"compile error", "export function render( {", {}},
           {"run error", meta + "export function render() { throw new Error('boom'); }", {}},
           {"card and logs",
            meta + "export function render() { log('hello'); return {title: 'Title', big: '12.5', sub: 'under', "
            "lines: ['line one'], stats: [{label: 'max', value: '9'}]}; }",
            {"Title", "12.5", "under", "line one", "log: hello"}},
       }) {
    SCOPED_TRACE(r.name);
    const std::string id = std::string("p-") + std::to_string(r.shown.size()) + "-" + std::to_string(r.name[0]);
    addScript(id, r.source);
    a->editor.editMode = 1;
    openRoute("/edit/" + id);
    ui::Headless h({.size = {1280, 800}});
    show(h);
    const auto err = h.RectOf("preview-error");
    EXPECT_EQ(bool(err), r.shown.empty());
    for (const std::string& t : r.shown) EXPECT_TRUE(h.FindText(t)) << t;
    if (!r.shown.empty()) {
      // the log line stands under the card's lines
      EXPECT_GT(h.FindText("log: hello")->rect.y, h.FindText("line one")->rect.y);
      ASSERT_TRUE(h.Picture().SavePNG(testing::artefactDir() + "/editor-preview-log.png"));
    }
  }
}

}  // namespace
}  // namespace vf
