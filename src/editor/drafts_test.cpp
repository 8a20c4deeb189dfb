// The draft's operations on a temporary data folder: opening keeps or drops
// edits, dirtiness, plugin ids, new scripts in both languages, saving (with
// broken bundles and broken scripts), copies, the two-press delete and the
// restore of a built-in.
#include "editor/drafts.h"
#include "internal/base/text.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_test_fixture.h"
#include "internal/base/format.h"
#include "internal/store/store.h"
#include "look/tr.h"
#include "tables/table_editor.h"
#include "scripts/builtins.h"

namespace vf {
namespace {

using ::testing::StartsWith;

struct Drafts : testing::appTest {
  std::optional<store::Script> stored(const std::string& id) { return a->store->Script(id); }
};

TEST_F(Drafts, OpeningTheSameIdKeepsEditsAnotherReplacesThem) {
  addScript("a", "export function render() { return {title: 'a'}; }");
  addScript("b", "export function render() { return {title: 'b'}; }");
  openEditor(*a, "a");
  EXPECT_FALSE(draftDirty(*a));
  a->draft.Source += "// edited\n";
  a->status = "kept";
  EXPECT_TRUE(draftDirty(*a));

  openEditor(*a, "a");  // the list and back again: same id
  EXPECT_THAT(a->draft.Source, ::testing::EndsWith("// edited\n"));
  EXPECT_EQ(a->status, "kept");

  openEditor(*a, "missing");  // not stored: nothing changes
  EXPECT_EQ(a->draft.ID, "a");
  openEditor(*a, "");
  EXPECT_EQ(a->draft.ID, "a");

  openEditor(*a, "b");  // edits of a dropped without a question
  EXPECT_EQ(a->draft.ID, "b");
  EXPECT_EQ(a->status, "");
  EXPECT_FALSE(draftDirty(*a));
  openEditor(*a, "a");
  EXPECT_FALSE(draftDirty(*a));

  // Only name, source and home count.
  struct change {
    const char* what;
    void (*apply)(store::Script&);
    bool dirty;
  };
  const change changes[] = {
      {"name", [](store::Script& s) { s.Name += "!"; }, true},
      {"home", [](store::Script& s) { s.Home = !s.Home; }, true},
      {"kind", [](store::Script& s) { s.Kind = "bar"; }, false},
      {"origin", [](store::Script& s) { s.Origin = "community"; }, false},
      {"table", [](store::Script& s) { s.Table = store::Table{.Columns = {"x"}, .Rows = {{"1"}}}; }, false},
  };
  for (const change& c : changes) {
    a->draft = *stored("a");
    c.apply(a->draft);
    EXPECT_EQ(draftDirty(*a), c.dirty) << c.what;
  }
}

TEST_F(Drafts, PluginIdsAreReadOnlyButTheirLookalikesAreNot) {
  struct row {
    std::string id;
    bool refused;
  };
  for (const row& r : {row{"plugin-x", true}, row{"plugin-", true}, row{"plugin", false}, row{"plugins", false},
                       row{"xplugin-", false}}) {
    a->draft = store::Script{.ID = r.id, .Name = "p", .Source = "export function render() { return {}; }"};
    EXPECT_EQ(draftDirty(*a), !r.refused) << r.id;
    saveDraft(*a);
    EXPECT_EQ(stored(r.id).has_value(), !r.refused) << r.id;
    EXPECT_EQ(a->status, r.refused ? "插件的脚本请在插件文件夹里修改，或用 MCP 工具修改" : "已保存") << r.id;
  }
}

TEST_F(Drafts, NewScriptStartsInTheLanguageAndIsDirtyUntilSaved) {
  struct row {
    std::string lang, name, sub;
    size_t bytes;
  };
  for (const row& r : {row{"zh", "新脚本", "条体重记录", 329}, row{"en", "New script", "weight records", 379}}) {
    setLang(r.lang);
    a->editor.editMode = 1;
    newScript(*a);
    const store::Script d = a->draft;
    EXPECT_THAT(d.ID, StartsWith("script-"));
    EXPECT_EQ(a->editor.editorID, d.ID);
    EXPECT_EQ(a->mainWindow.editorRouteID, d.ID);
    EXPECT_EQ(d.Name, r.name);
    EXPECT_EQ(d.Origin, "user");
    EXPECT_FALSE(d.Home);
    EXPECT_EQ(d.Source.size(), r.bytes) << r.lang;
    EXPECT_EQ(a->status, tr("未保存"));
    EXPECT_EQ(a->editor.editMode, 0);
    EXPECT_FALSE(stored(d.ID));
    EXPECT_TRUE(draftDirty(*a));
    openEditor(*a, d.ID);  // away and back: still the unsaved draft
    EXPECT_EQ(a->draft, d);

    // The starter runs: its meta and its card carry the name.
    auto [meta, err] = a->metaOf(d);
    ASSERT_FALSE(err) << err->Message();
    EXPECT_EQ(meta.Name, r.name);
    saveDraft(*a);
    EXPECT_EQ(a->status, tr("已保存"));
    EXPECT_FALSE(draftDirty(*a));
    const runState& run = ensureCard(d);
    ASSERT_FALSE(run.err) << run.err->Message();
    EXPECT_EQ(run.res.Title, r.name);
    EXPECT_THAT(run.res.Big, ::testing::MatchesRegex("[0-9]+"));  // the seeded weight records
    EXPECT_EQ(run.res.Sub, r.sub);
    // Renamed in its code, it takes that name on the next save, as its card does.
    a->draft.Source = text::ReplaceAll(a->draft.Source, r.name, "Weather");
    saveDraft(*a);
    EXPECT_EQ(a->draft.Name, "Weather");
    EXPECT_EQ(stored(d.ID)->Name, "Weather");
    EXPECT_FALSE(draftDirty(*a));
    clock.Advance(std::chrono::seconds(1));
  }
  setLang("zh");
}

// A script saved under the id the clock gives now, and the one after it,
// are never the id of a new draft: saving that draft leaves both alone.
TEST_F(Drafts, ANewDraftNeverTakesTheIdOfAStoredScript) {
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(clock.Now().time_since_epoch()).count();
  const std::vector<std::string> taken = {"script-" + std::to_string(ns), "script-" + std::to_string(ns + 1)};
  for (const std::string& id : taken) Must(a->store->SaveScript({.ID = id, .Name = "kept", .Source = "kept", .Origin = "user"}));
  a->draft = store::Script{};
  newScript(*a);
  const std::string id = a->draft.ID;
  EXPECT_EQ(id, "script-" + std::to_string(ns + 2));
  saveDraft(*a);
  EXPECT_EQ(a->status, tr("已保存"));
  for (const std::string& t : taken) {
    ASSERT_TRUE(stored(t)) << t;
    EXPECT_EQ(stored(t)->Source, "kept") << t;
  }
  EXPECT_EQ(stored(id)->Name, "新脚本");
}

// A new script saved twice from the editor while another process deletes it,
// or deletes it and stores its own under the id, between the saves: the
// second save writes nothing; the draft stays with what was typed and can be
// saved as a new component.
TEST_F(Drafts, ASecondSaveKeepsTheDraftOfWhatAnotherProcessDeletedOrReplaced) {
  struct row {
    const char* name;
    bool replaced;
    bool table;
  };
  for (const row& r : {row{"script deleted", false, false}, row{"script replaced", true, false},
                       row{"table deleted", false, true}, row{"table replaced", true, true}}) {
    SCOPED_TRACE(r.name);
    a->draft = store::Script{};
    if (r.table) a->draft = newTable(*a);
    else newScript(*a);
    const std::string id = a->draft.ID;
    auto save = [&] { r.table ? saveTable(*a, a->draft) : saveDraft(*a); };
    save();
    ASSERT_EQ(a->status, tr("已保存"));

    auto other = Must(store::Store::Open(dir_, secrets_));
    Must(other->ForgetScript(id));
    if (r.replaced) Must(other->SaveScript({.ID = id, .Name = "Theirs", .Source = "// theirs\n", .Origin = "user"}));

    a->draft.Source += "// mine\n";
    a->draft.Name = "Mine";
    save();
    EXPECT_EQ(a->status, draftGoneStatus(a->draft));
    const std::unique_ptr<store::Store> fresh = Must(store::Store::Open(dir_, secrets_));
    for (store::Store* st : {a->store.get(), fresh.get()}) {
      const std::optional<store::Script> now = st->Script(id);
      if (!r.replaced) {
        EXPECT_FALSE(now);
      } else {
        ASSERT_TRUE(now);
        EXPECT_EQ(now->Name, "Theirs");
        EXPECT_EQ(now->Source, "// theirs\n");
      }
    }
    // The draft stays with what was typed, and goes on as a new component.
    EXPECT_TRUE(draftGone(*a));
    EXPECT_EQ(a->draft.ID, id);
    EXPECT_EQ(a->draft.Name, "Mine");
    EXPECT_FALSE(deleteDraft(*a)) << "the delete would reach what the id holds now";
    saveDraftAsNew(*a);
    EXPECT_EQ(a->status, tr("已保存"));
    ASSERT_NE(a->draft.ID, id);
    EXPECT_FALSE(draftGone(*a));
    const std::optional<store::Script> mine = a->store->Script(a->draft.ID);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->Name, "Mine");
    EXPECT_EQ(mine->Origin, "user");
    EXPECT_EQ(a->store->Script(id).has_value(), r.replaced);
  }
}

TEST_F(Drafts, SavingChecksBundlesButNotScripts) {
  a->draft = store::Script{.ID = "bar-1", .Name = "b", .Source = "<bar><broken", .Origin = "user", .Kind = "bar"};
  saveDraft(*a);
  EXPECT_THAT(a->status, StartsWith("保存失败："));
  EXPECT_GT(a->status.size(), std::string("保存失败：").size());  // the parser's message follows
  EXPECT_FALSE(stored("bar-1"));

  // A script that does not compile is stored; only the preview complains.
  a->draft = store::Script{.ID = "s-1", .Name = "s", .Source = "export function render( {", .Origin = "user"};
  saveDraft(*a);
  EXPECT_EQ(a->status, "已保存");
  EXPECT_EQ(stored("s-1")->Source, "export function render( {");
}

TEST_F(Drafts, CopiesAreUserComponentsAndTheRouteFollowsOnlyFromADetailPage) {
  struct row {
    std::string lang, route, name, routeAfter;
  };
  const std::vector<row> rows = {
      {"zh", "/edit/orig", "原件 副本", "/edit/"},
      {"en", "/edit", "原件 copy", "/edit"},
  };
  store::Script orig{.ID = "orig", .Name = "原件", .Source = "s", .Home = false, .Origin = "builtin",
                     .CommunityID = "c1", .Position = 4, .Size = "large", .Kind = "table",
                     .Table = store::Table{.Columns = {"a"}, .Rows = {{"1"}, {"2"}}}};
  Must(a->store->SaveScript(orig));
  for (const row& r : rows) {
    setLang(r.lang);
    a->editor.editorID.clear();
    openEditor(*a, "orig");
    a->draft.Source = "unsaved edit";
    a->mainWindow.router.Push(r.route);
    const int depth = a->mainWindow.router.Index();
    duplicateDraft(*a);
    const store::Script& c = a->draft;
    EXPECT_NE(c.ID, "orig");
    EXPECT_EQ(a->editor.editorID, c.ID);
    EXPECT_EQ(c.Name, r.name);
    EXPECT_EQ(c.Source, "unsaved edit");
    EXPECT_TRUE(c.Home);
    EXPECT_EQ(c.Origin, "user");
    EXPECT_EQ(c.CommunityID, "");
    EXPECT_EQ(c.Position, 0);
    EXPECT_EQ(c.Size, "");
    EXPECT_EQ(c.Kind, "table");
    EXPECT_EQ(stored(c.ID), c);
    EXPECT_EQ(a->status, tr("已复制，可以修改后保存"));
    const std::string want = r.routeAfter == "/edit/" ? "/edit/" + c.ID : r.routeAfter;
    EXPECT_EQ(a->mainWindow.router.Current(), want) << r.lang;
    EXPECT_EQ(a->mainWindow.router.Index(), depth);  // replaced, not pushed
    a->draft.Table->Rows.push_back({"3"});            // the copy's table is its own
    EXPECT_EQ(stored(c.ID)->Table->Rows.size(), 2u);
    EXPECT_EQ(stored("orig")->Source, "s");
  }
  setLang("zh");

  // A copy of a new script made in the same clock instant gets its own id.
  newScript(*a);
  const std::string first = a->draft.ID;
  duplicateDraft(*a);
  EXPECT_NE(a->draft.ID, first);
  EXPECT_FALSE(stored(first));
}

TEST_F(Drafts, DeleteLeavesTheDetailPage) {
  addScript("u1", "export function render() { return {}; }");
  addScript("u2", "export function render() { return {}; }");
  ui::Router& router = a->mainWindow.router;

  // On the detail page: the draft is cleared and the list shown.
  router.Push("/edit/u1");
  openEditor(*a, "u1");
  EXPECT_TRUE(deleteDraft(*a));
  EXPECT_FALSE(stored("u1"));
  EXPECT_EQ(a->draft.ID, "");
  EXPECT_EQ(a->editor.editorID, "");
  EXPECT_EQ(router.Current(), "/edit");
  EXPECT_EQ(a->status, "");

  // From the list: the editor moves on to the first component left.
  openEditor(*a, "u2");
  EXPECT_TRUE(deleteDraft(*a));
  EXPECT_FALSE(stored("u2"));
  const std::vector<store::Script> left = a->store->Scripts();
  ASSERT_FALSE(left.empty());
  EXPECT_EQ(a->draft.ID, left.front().ID);
  EXPECT_EQ(a->status, "已删除");

  // Built-ins cannot be deleted.
  const std::string builtin = scripts::Builtins().front().ID;
  a->editor.editorID.clear();
  openEditor(*a, builtin);
  EXPECT_FALSE(deleteDraft(*a));
  EXPECT_TRUE(stored(builtin));
}

TEST_F(Drafts, RestoreBringsBackTheShippedSource) {
  const scripts::Builtin& b = scripts::Builtins().front();
  openEditor(*a, b.ID);
  a->draft.Source = "export function render() { return {title: 'mine'}; }";
  saveDraft(*a);
  EXPECT_NE(stored(b.ID)->Source, b.Source);
  restoreDraft(*a);
  EXPECT_EQ(a->status, "已还原为内置版本");
  EXPECT_EQ(stored(b.ID)->Source, b.Source);
  EXPECT_FALSE(draftDirty(*a));

  addScript("u", "x");  // not a built-in: nothing happens
  openEditor(*a, "u");
  restoreDraft(*a);
  EXPECT_EQ(a->status, "");
  EXPECT_EQ(stored("u")->Source, "x");
}

}  // namespace
}  // namespace vf
