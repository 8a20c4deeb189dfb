// The visual editor and the draft in step: reading visual and hand-written
// drafts, regeneration, templates, type swaps, the patches behind the basic
// settings, the starting dates from the app clock and the draft's widget type.
#include "editor/visual_editor.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_test_fixture.h"
#include "editor/drafts.h"
#include "editor/source_patch.h"
#include "editor/visual_defaults.h"
#include "look/tr.h"

namespace vf {
namespace {

using ::testing::HasSubstr;

// Names the icon twice, once in each quote style, and lists a single platform, so the icon patch
// and the platform reading can both be checked on it.
constexpr const char* handWritten = R"(export function meta() {
  return { name: "H", icon: "star", menubar: true, platforms: ["mobile"] };
}
export function render() {
  return { title: "H", icon: 'star', layout: { summary: "hide", actions: 'always' }, chart: { type: "donut" } };
}
)";

struct VisualEditor : testing::appTest {
  // Stores the source as a script and opens it, then syncs by hand, because no frame runs here to
  // do it.
  void openDraft(const std::string& source) {
    addScript("s", source);
    openEditor(*a, "s");
    syncVisualFromDraft(*a);
  }
};

TEST_F(VisualEditor, ReadsVisualAndHandWrittenDrafts) {
  // The kv starting record hides its legend and keeps its summary on top, which explains the flag
  // values 1 and 0 expected below; platform and title are changed to differ from the defaults.
  visualConfig c = defaultVisualConfig("kv", "zh", clock.Now());
  c.Platform = "desktop";
  c.Layout.Title = "show";
  openDraft(renderVisualScript(c));
  visualEditor& v = a->visual;
  ASSERT_TRUE(v.cfg);
  EXPECT_EQ(v.cfg->Name, "服务状态");
  EXPECT_EQ(v.metaIcon, "file-spreadsheet");
  EXPECT_EQ(v.metaPlat, 1);
  EXPECT_EQ(v.layoutTitle, 1);
  EXPECT_EQ(v.layoutLegend, 1);
  EXPECT_EQ(v.layoutSummary, 0);
  // The record answers directly, so no preview run is needed, and hasStats is false whenever a
  // record exists.
  EXPECT_EQ(draftWidgetType(*a).type, "kv");
  EXPECT_FALSE(draftWidgetType(*a).hasStats);

  // Typed into the source: read again on the next frame, now hand-written.
  a->draft.Source = handWritten;
  syncVisualFromDraft(*a);
  EXPECT_FALSE(v.cfg);
  EXPECT_EQ(v.metaIcon, "star");
  EXPECT_TRUE(v.metaMenubar);
  // The list holds "mobile" alone, which maps to 2.
  EXPECT_EQ(v.metaPlat, 2);
  EXPECT_EQ(v.layoutSummary, 1);
  EXPECT_EQ(v.layoutActions, 1);
  // The flag was 1 for the previous draft. This source does not mention a title, so the flag falls
  // back to 0 instead of being inherited.
  EXPECT_EQ(v.layoutTitle, 0);

  // Metadata that does not compile keeps the mirrors; the layout is read anyway.
  a->draft.Source = "export function meta() { return { icon: 'x' ; }\nlayout: { stats: 'hide' }";
  syncVisualFromDraft(*a);
  // The icon is still the previous draft's "star", not the 'x' in the broken text.
  EXPECT_EQ(v.metaIcon, "star");
  EXPECT_EQ(v.metaPlat, 2);
  EXPECT_EQ(v.layoutStats, 1);
  // Unlike the meta fields, all five layout flags are set anew on each read, so the earlier hidden
  // summary is gone.
  EXPECT_EQ(v.layoutSummary, 0);
  EXPECT_EQ(draftWidgetType(*a).type, "");

  // An unchanged source is not read again.
  v.metaIcon = "kept";
  syncVisualFromDraft(*a);
  // The value set by hand is a marker: a second read would have overwritten it.
  EXPECT_EQ(v.metaIcon, "kept");
}

TEST_F(VisualEditor, RegenerationOwnsLayoutAndName) {
  visualConfig c = defaultVisualConfig("donut", "zh", clock.Now());
  c.Layout.Summary = "bottom";
  c.Layout.Image = "contain";
  c.Name = "  ";
  openDraft(renderVisualScript(c));
  // A placeholder run under the key "draft"; its absence after the call shows that the preview was
  // invalidated.
  a->runs["draft"] = runState{};
  applyVisualConfig(*a);
  visualEditor& v = a->visual;
  // The summary flag knows only "hide" or not. "bottom" is read as not hidden, and regeneration
  // then writes the default "top".
  EXPECT_EQ(v.cfg->Layout.Summary, "top");  // hand edits lost
  EXPECT_EQ(v.cfg->Layout.Image, "");
  EXPECT_EQ(v.cfg->Layout.Legend, "hide");  // the flags read from the script stay
  EXPECT_EQ(v.cfg->Name, "s");                                         // blank name takes the draft's
  // Equal texts mean that the next sync returns at once and does not parse what was just
  // generated.
  EXPECT_EQ(v.sourceSig, a->draft.Source);
  EXPECT_FALSE(a->runs.contains("draft"));

  // The name is edited in the record and the stats setting in a flag; one apply call has to carry
  // both into the draft.
  v.cfg->Name = "Spend";
  v.layoutStats = 1;
  applyVisualConfig(*a);
  EXPECT_EQ(a->draft.Name, "Spend");
  EXPECT_EQ(parseVisualConfig(a->draft.Source)->Layout.Stats, "hide");
}

TEST_F(VisualEditor, TemplatesReplaceTheDraft) {
  openDraft(handWritten);
  // The open grid and the mobile platform are leftovers that applyTemplate must reset.
  a->visual.tplOpen = true;
  a->visual.metaPlat = 2;
  applyTemplate(*a, "countdown");
  visualEditor& v = a->visual;
  ASSERT_TRUE(v.cfg);
  EXPECT_FALSE(v.tplOpen);
  EXPECT_EQ(v.metaPlat, 0);
  EXPECT_EQ(v.metaIcon, "bell");
  EXPECT_EQ(v.layoutSummary, 1);  // countdown starts with its summary hidden
  EXPECT_EQ(a->draft.Name, "新年倒计时");
  EXPECT_EQ(a->status, "已应用模板，修改后点「保存」生效");
  EXPECT_THAT(a->draft.Source, ::testing::StartsWith("// @visual-config\n"));

  // The current type again discards the user's items.
  v.cfg->Countdown.clear();
  // applyTemplate has no check for an equal type, in contrast to swapVisualType, so the cleared
  // list is filled again.
  applyTemplate(*a, "countdown");
  EXPECT_EQ(v.cfg->Countdown.size(), 1u);
}

TEST_F(VisualEditor, StartingDatesFollowTheAppClock) {
  // In any time zone in use this instant falls on 30 or 31 December 2023, close to the change of
  // year.
  clock.Set(FromUnixMs(1'704'000'000'000));  // 2023-12-31 05:20 UTC
  visualConfig cd = defaultVisualConfig(*a, "countdown");
  ASSERT_EQ(cd.Countdown.size(), 1u);
  visualConfig grid = defaultVisualConfig(*a, "contrib");
  ASSERT_EQ(grid.Contrib.Cells.size(), 84u);
  // The test process runs in its own time zone; the dates are local ones.
  const std::string today = grid.Contrib.Cells.back().Date;
  // The year is taken from the grid's last cell, so the assertions below check that countdown and
  // grid read the same local date.
  const int year = std::stoi(today.substr(0, 4));
  EXPECT_EQ(cd.Countdown[0].Start, std::to_string(year) + "-01-01");
  EXPECT_EQ(cd.Countdown[0].Target, std::to_string(year + 1) + "-01-01");
  // The zero-padded year-month-day form lets a plain string comparison order the dates.
  EXPECT_EQ(grid.Contrib.Cells.front().Date < today, true);
  // n = 83 (oldest) and n = 0 (today): (7·83+3) mod 5 = 4; 0 is a multiple of 6.
  EXPECT_EQ(grid.Contrib.Cells.front().Value, 4);
  EXPECT_EQ(grid.Contrib.Cells.back().Value, 0);
  // Index i holds the day n = 83 - i, so index 77 is n = 6, another multiple of six.
  EXPECT_EQ(grid.Contrib.Cells[83 - 6].Value, 0);
  // Unknown types start as a line.
  EXPECT_EQ(defaultVisualConfig(*a, "gauge").Type, "line");
  setLang("en");
  // This overload takes no language argument; it reads the interface language just set.
  EXPECT_EQ(defaultVisualConfig(*a, "kv").Name, "Service status");
}

TEST_F(VisualEditor, SwapsKeepTheUsersItems) {
  openDraft(handWritten);
  applyTemplate(*a, "progressBar");
  visualEditor& v = a->visual;
  // The three items cover a maximum of zero, a negative value and a fraction with a unit.
  v.cfg->Progress = {{.Name = "a", .Value = 5, .Max = 0},
                     {.Name = "b", .Value = -3, .Max = 10},
                     {.Name = "c", .Value = 4.5, .Max = 6, .Unit = "h"}};
  v.cfg->Name = "Mine";
  // Cleared so that an untouched status proves the next call returned early.
  a->status.clear();
  swapVisualType(*a, "progressBar");  // same type: nothing
  EXPECT_EQ(a->status, "");
  swapVisualType(*a, "table");
  EXPECT_EQ(a->status, "已切换组件并保留已有数据");
  EXPECT_EQ(v.cfg->Type, "table");
  EXPECT_EQ(v.cfg->Icon, "zap");  // carried over
  EXPECT_EQ(v.cfg->Name, "Mine");
  EXPECT_EQ(a->draft.Name, "Mine");
  ASSERT_EQ(v.cfg->Table.Columns.size(), 4u);
  EXPECT_EQ(v.cfg->Table.Columns[3].Format, "badge");
  // Whole numbers print without decimals and 4.5 prints as "4.50"; the unit is added to both the
  // current and the target cell.
  EXPECT_EQ(v.cfg->Table.Rows, (std::vector<std::vector<std::string>>{
                                   {"a", "5", "0", "5%"}, {"b", "-3", "10", "0%"}, {"c", "4.50h", "6h", "75%"}}));
  EXPECT_TRUE(v.cfg->Table.Searchable && v.cfg->Table.Striped);
  // The sample table sets Compact to 4; a value of 0 shows that the converted table was built from
  // scratch.
  EXPECT_EQ(v.cfg->Table.Compact, 0);
  EXPECT_EQ(parseVisualConfig(a->draft.Source)->Type, "table");

  // check is a plain function pointer, so the lambdas in the table cannot capture anything; what
  // they need must come through the record.
  struct swapCase {
    const char* what;
    visualConfig from;
    const char* to;
    void (*check)(const visualConfig&);
  };
  const visualConfig donutEmpty{.Type = "donut", .Name = "D", .Icon = "coins", .Menubar = true, .Platform = "mobile"};
  const swapCase cases[] = {
      {"donut without slices keeps the sample rows", donutEmpty, "kv",
       [](const visualConfig& c) {
         // These are the four sample rows, since an empty slice list skips the conversion.
         EXPECT_EQ(c.KV.size(), 4u);
         EXPECT_EQ(c.Name, "D");
         EXPECT_EQ(c.Icon, "coins");
         EXPECT_TRUE(c.Menubar);
         EXPECT_EQ(c.Platform, "mobile");
         // The empty headline of the old record replaces the sample "99.98%".
         EXPECT_EQ(c.Big, "");
       }},
      {"table rows to kv", visualConfig{.Type = "table", .Table = {.Rows = {{"x"}, {"a", "b", "c", "d"}}}}, "kv",
       [](const visualConfig& c) {
         ASSERT_EQ(c.KV.size(), 2u);
         EXPECT_EQ(c.KV[0].Label, "x");
         // A short row still produces an item; the fields without a cell just stay empty.
         EXPECT_EQ(c.KV[0].Value, "");
         EXPECT_EQ(c.KV[1].Value, "b");
         EXPECT_EQ(c.KV[1].Sub, "c · d");
       }},
      {"kv to checklist: only exact ok is done",
       visualConfig{.Type = "kv", .KV = {{.Label = "l", .Value = "v", .Sub = "s", .Status = "OK"},
                                         {.Label = "m", .Value = "w", .Badge = "b", .Status = "ok"}}},
       "checklist",
       [](const visualConfig& c) {
         ASSERT_EQ(c.Checklist.size(), 2u);
         EXPECT_FALSE(c.Checklist[0].Done);
         // The note comes from the old value "v", not from the old Sub "s", which the checklist
         // does not receive.
         EXPECT_EQ(c.Checklist[0].Note, "v");
         EXPECT_TRUE(c.Checklist[1].Done);
         EXPECT_EQ(c.Checklist[1].Badge, "b");
       }},
      {"checklist to kv", visualConfig{.Type = "checklist", .Checklist = {{.Label = "t", .Done = true, .Note = "n"}}},
       "kv",
       [](const visualConfig& c) {
         ASSERT_EQ(c.KV.size(), 1u);
         // The Chinese text serves as the catalogue key and is returned as it is while the
         // language is Chinese.
         EXPECT_EQ(c.KV[0].Value, "已完成");
         EXPECT_EQ(c.KV[0].Status, "ok");
         EXPECT_EQ(c.KV[0].Sub, "n");
       }},
      {"donut to table", visualConfig{.Type = "donut", .Slices = {{.Name = "f", .Value = 2.5, .Unit = "元"}}}, "table",
       [](const visualConfig& c) {
         ASSERT_EQ(c.Table.Columns.size(), 3u);
         EXPECT_EQ(c.Table.Columns[2].Align, "center");
         // The unit stays out of the number cell and fills the third column.
         EXPECT_EQ(c.Table.Rows, (std::vector<std::vector<std::string>>{{"f", "2.50", "元"}}));
       }},
      {"kv to table", visualConfig{.Type = "kv", .KV = {{.Label = "l", .Value = "v", .Sub = "s", .Badge = "b",
                                                          .Status = "warn"}}},
       "table",
       [](const visualConfig& c) {
         ASSERT_EQ(c.Table.Columns.size(), 5u);
         // The cells follow the table's columns, with status before badge and Sub last, not the
         // order of the fields in the record.
         EXPECT_EQ(c.Table.Rows, (std::vector<std::vector<std::string>>{{"l", "v", "warn", "b", "s"}}));
       }},
      {"ring to bar copies the items",
       visualConfig{.Type = "progressRing", .Progress = {{.Name = "r", .Value = 1, .Max = 2}}}, "progressBar",
       [](const visualConfig& c) {
         ASSERT_EQ(c.Progress.size(), 1u);
         EXPECT_EQ(c.Progress[0].Name, "r");
         // The ring record has no bar settings, so the style is the fresh record's.
         EXPECT_EQ(c.Bar.Style, "neon");
       }},
      {"another pair carries only the basics", visualConfig{.Type = "kv", .Name = "K", .KV = {{.Label = "l"}}},
       "donut",
       [](const visualConfig& c) {
         EXPECT_EQ(c.Name, "K");
         EXPECT_EQ(c.Slices.size(), 4u);
         // The old rows are not kept on the side: swapping from kv to donut leaves them out of the
         // new record.
         EXPECT_TRUE(c.KV.empty());
       }},
  };
  for (const swapCase& tc : cases) {
    SCOPED_TRACE(tc.what);
    // Calls the conversion directly, without a draft, so what is checked is the record alone.
    tc.check(swappedVisualConfig(tc.from, defaultVisualConfig(tc.to, "zh", clock.Now())));
  }

  // Column titles pass through the catalogue: in English a title with an
  // entry reads in English, one without stays Chinese.
  const visualConfig swaps[] = {
      {.Type = "progressBar", .Progress = {{.Name = "p"}}},
      {.Type = "donut", .Slices = {{.Name = "s"}}},
      {.Type = "checklist", .Checklist = {{.Label = "c"}}},
      {.Type = "kv", .KV = {{.Label = "k"}}},
  };
  // Each record holds one item, because an empty list would skip the conversion and leave the
  // titles of the sample table to be compared.
  for (const visualConfig& from : swaps) {
    SCOPED_TRACE(from.Type);
    // The titles are translated by the interface language in force during the swap, not by the
    // lang argument, so it has to be set before each call.
    setLang("zh");
    const visualConfig zh = swappedVisualConfig(from, defaultVisualConfig("table", "zh", clock.Now()));
    setLang("en");
    const visualConfig en = swappedVisualConfig(from, defaultVisualConfig("table", "en", clock.Now()));
    ASSERT_EQ(en.Table.Columns.size(), zh.Table.Columns.size());
    ASSERT_FALSE(zh.Table.Columns.empty());
    // The language is still English here, so tr turns the Chinese title into the one the English
    // swap should show, or returns it unchanged without an entry.
    for (size_t i = 0; i < zh.Table.Columns.size(); i++) EXPECT_EQ(en.Table.Columns[i].Title, tr(zh.Table.Columns[i].Title));
  }
  const visualConfig en = swappedVisualConfig(swaps[0], defaultVisualConfig("table", "en", clock.Now()));
  // The first title has no English entry and stays Chinese; the fourth, "完成度", has one.
  EXPECT_EQ(en.Table.Columns[0].Title, "项目");
  EXPECT_EQ(en.Table.Columns[3].Title, "Progress");
  setLang("zh");
}

TEST_F(VisualEditor, BasicSettingsPatchHandWrittenDrafts) {
  openDraft(handWritten);
  a->runs["draft"] = runState{};
  applyIconChange(*a, "bell");
  // Checking the key that follows tells the two places apart: the first match is in meta, the
  // second in render, where the single quotes have become double.
  EXPECT_THAT(a->draft.Source, HasSubstr("icon: \"bell\", menubar"));
  EXPECT_THAT(a->draft.Source, HasSubstr("icon: \"bell\", layout"));
  // The patched text counts as already read, so the next sync leaves the editor's fields alone.
  EXPECT_EQ(a->visual.sourceSig, a->draft.Source);
  EXPECT_FALSE(a->runs.contains("draft"));

  // The apply functions take no value; they read the editor field, which must be set first.
  a->visual.metaMenubar = false;
  applyMenubarChange(*a);
  a->visual.metaPlat = 0;
  applyPlatformChange(*a);
  // Platform 0 stands for both, and both names are written out in place of the old single entry.
  EXPECT_THAT(a->draft.Source, HasSubstr(R"(menubar: false, platforms: ["desktop", "mobile"] })"));

  a->visual.layoutSummary = 0;
  a->visual.layoutLegend = 1;
  applyLayoutChange(*a);
  // The whole layout object is rewritten with all five keys. Actions stays "always" from the flag
  // read at opening, and title and stats, which the draft did not name, appear with their
  // defaults.
  EXPECT_THAT(a->draft.Source, HasSubstr(R"(layout: { title: "hide", summary: "top", actions: "always", )"
                                         R"(legend: "hide", stats: "bottom" })"));
  // Patching must not turn a hand-written draft into one with a record.
  EXPECT_FALSE(a->visual.cfg);

  // A visual draft changes its record instead.
  applyTemplate(*a, "kv");
  a->visual.metaPlat = 2;
  applyPlatformChange(*a);
  applyIconChange(*a, "gem");
  a->visual.metaMenubar = true;
  applyMenubarChange(*a);
  // Parsed back from the source, so the three changes are shown to have reached the text and not
  // only the record in memory.
  const visualConfig back = *parseVisualConfig(a->draft.Source);
  EXPECT_EQ(back.Platform, "mobile");
  EXPECT_EQ(back.Icon, "gem");
  EXPECT_TRUE(back.Menubar);
}

TEST_F(VisualEditor, HandWrittenTypeComesFromTheSettledPreview) {
  openDraft(handWritten);
  auto [meta, err] = a->metaOf(a->draft);
  ASSERT_FALSE(err);
  // Built the same way as in draftWidgetType, from the view values and the metadata; a run stored
  // under another key would not be found.
  const std::string key = a->runKeyOf("draft", a->viewOf("draft", meta.Dims).second, a->draft, meta);
  EXPECT_EQ(draftWidgetType(*a).type, "");  // nothing run yet
  a->runs[key] = runState{.loading = true};
  EXPECT_EQ(draftWidgetType(*a).type, "");
  struct typeCase {
    engine::Result res;
    const char* type;
    bool stats;
  };
  // An empty chart type means a line and "progress" means a bar. A ProgressBar outranks the
  // chart's own "kv", and a result with a headline alone has no known type.
  const typeCase cases[] = {
      {{.Chart = engine::Chart{.Type = ""}}, "line", false},
      {{.Chart = engine::Chart{.Type = "progress"}, .Stats = {{.Label = "s"}}}, "progressBar", true},
      {{.Chart = engine::Chart{.Type = "kv"}, .ProgressBar = engine::ProgressBar{}}, "progressBar", false},
      {{.Big = "1"}, "", false},
  };
  for (const typeCase& tc : cases) {
    a->runs[key] = runState{.res = tc.res};
    EXPECT_EQ(draftWidgetType(*a).type, tc.type);
    EXPECT_EQ(draftWidgetType(*a).hasStats, tc.stats);
  }
  // The result inside would give "line", but the error takes precedence.
  a->runs[key] = runState{.res = cases[0].res, .err = Error("boom")};
  EXPECT_EQ(draftWidgetType(*a).type, "");
}

}  // namespace
}  // namespace vf
