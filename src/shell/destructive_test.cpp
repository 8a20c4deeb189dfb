// Every click that deletes, replaces or resets a stored object, pressed as a
// user would through the real window view: the program survives the frame
// that offered it (the sanitizer build stops at a read of what it freed), the
// next frame shows nothing of the object, and Save or a later frame does not
// bring it back.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/drawn_test_fixture.h"
#include "editor/visual_defaults.h"
#include "home/view_editor.h"
#include "home/views.h"
#include "internal/bar/templates.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/cred/manager.h"
#include "internal/feed/feed.h"
#include "internal/store/store.h"
#include "menubar/instances.h"

namespace vf::testing {
namespace {

class DestructiveActions : public routePageTest {
 protected:
  // Whether any text of the frame contains s.
  bool shows(ui::Headless& h, std::string_view s) {
    for (const ui::LaidText& t : h.Texts()) {
      if (t.text.find(s) != std::string::npos) return true;
    }
    return false;
  }
  void clickIfShown(ui::Headless& h, std::string_view key) {
    if (h.RectOf(key)) click(h, key);
  }
  // Clicks the element keyed key that lies inside the one keyed within.
  void clickWithin(ui::Headless& h, std::string_view within, std::string_view key) {
    auto box = h.RectOf(within);
    ASSERT_TRUE(box) << within;
    for (const ui::Rect& r : h.RectsOf(key)) {
      const ui::Point c = centre(r);
      if (c.x >= box->x && c.x <= box->x + box->w && c.y >= box->y && c.y <= box->y + box->h) {
        h.Click(c);
        show(h);
        return;
      }
    }
    ADD_FAILURE() << key << " in " << within;
  }
  void rightClick(ui::Headless& h, std::string_view key) {
    auto r = h.RectOf(key);
    ASSERT_TRUE(r) << key;
    h.Click(centre(*r), 2);
    show(h);
  }
  store::Script userScript(const std::string& id, const std::string& name) {
    store::Script s = addScript(id, "export function meta() { return {name: '" + name +
                                        "'}; }\nexport function render() { return {big: '" + name + "'}; }\n");
    s.Name = name;
    s.Origin = "user";
    s.Home = true;
    Must(a->store->SaveScript(s));
    return s;
  }
  store::Script userTable(const std::string& id, const std::string& name) {
    store::Script s{.ID = id, .Name = name, .Home = true, .Origin = "user", .Kind = "table",
                    .Table = store::Table{.Columns = {"Item", "Qty"}, .Rows = {{"apples", "3"}}}};
    Must(a->store->SaveScript(s));
    return s;
  }
  // The reference template that reads a cookie session, imported by the user.
  store::Script cookieComponent() {
    for (const bar::Template& t : bar::Templates()) {
      if (t.ID != "quota-ring") continue;
      store::Script s = Must(importBarSource(*a, t.Source, barClash::replace));
      EXPECT_EQ(s.Origin, "user");
      return s;
    }
    ADD_FAILURE() << "no quota-ring template";
    return {};
  }
};

// One row per destructive click. act presses it on the page it opened (both
// presses where the button asks again); gone says the object left the store.
struct destructiveRow {
  const char* name;
  std::function<void()> prepare;  // stores the object and opens its page
  std::function<void(ui::Headless&)> act;
  std::function<bool()> gone;
  std::string mark;  // a text only the object shows, absent from the next frame
  std::vector<std::string> saves = {};  // buttons pressed afterwards that must not bring it back
  std::string form = "";  // the key of a form open on the object, gone from the next frame
};

TEST_F(DestructiveActions, EachLeavesNothingAndSurvivesItsFrame) {
  a->set.AllowExec = true;
  a->set.Offline = true;  // the built-in cards the home rows show answer at once
  Must(a->store->SetSettings(a->set));
  std::string barID;
  const std::vector<destructiveRow> rows = {
      {"menu bar page: delete a component with a cookie section",
       [&] {
         barID = cookieComponent().ID;
         ASSERT_TRUE(ensureBarInstance(*a, *a->store->Script(barID)));
         openRoute("/bar/" + barID);
       },
       [&](ui::Headless& h) {
         click(h, "bar-ws-more");
         click(h, "bar-act-delete");
       },
       [&] { return !a->store->Script(barID) && !liveBarInstance(*a, barID); }, "bar-ws:"},
      {"component list: delete from the card's menu",
       [&] {
         userScript("doomed-list", "Doomed list");
         openRoute("/edit");
       },
       [&](ui::Headless& h) {
         rightClick(h, "ecard:doomed-list");
         click(h, "m-delete");
       },
       [&] { return !a->store->Script("doomed-list"); }, "Doomed list"},
      {"editor page: delete a widget script",
       [&] {
         userScript("doomed-ed", "Doomed editor");
         openRoute("/edit/doomed-ed");
       },
       [&](ui::Headless& h) {
         click(h, "ed-del:doomed-ed");
         click(h, "ed-del:doomed-ed");
       },
       [&] { return !a->store->Script("doomed-ed") && a->draft.ID != "doomed-ed"; }, "Doomed editor",
       {"ed-save"}},
      {"table editor: delete a data table",
       [&] {
         userTable("doomed-tbl", "Doomed table");
         openRoute("/edit/doomed-tbl");
       },
       [&](ui::Headless& h) {
         click(h, "tbl-delete");
         click(h, "tbl-delete");
       },
       [&] { return !a->store->Script("doomed-tbl") && a->draft.ID != "doomed-tbl"; }, "apples",
       {"tbl-save", "ed-save"}},
      {"component page: delete a component in the editor",
       [&] {
         barID = cookieComponent().ID;
         openRoute("/edit/" + barID);
       },
       [&](ui::Headless& h) {
         click(h, "ed-del:" + barID);
         click(h, "ed-del:" + barID);
       },
       [&] { return !a->store->Script(barID) && a->draft.ID != barID; }, "bar-form-toolbar", {"ed-save"}},
      {"home board: take a card off its view in layout editing",
       [&] {
         userScript("doomed-card", "Doomed card");
         a->set.HomeViews.push_back({.ID = "solo", .Name = "Solo", .Scripts = {"doomed-card"}});
         a->set.ActiveHomeView = "solo";
         Must(a->store->SetSettings(a->set));
         openRoute("/");
         a->home.editing = true;
       },
       [&](ui::Headless& h) {
         auto r = h.RectOf("remove:doomed-card");
         ASSERT_TRUE(r);
         h.Click(centre(*r));
         show(h);
       },
       [&] {
         for (const store::HomeView& v : a->store->Settings().HomeViews) {
           if (v.ID == "solo") return v.Scripts.empty();
         }
         return false;
       },
       "Doomed card"},
      {"view editor: delete a view",
       [&] {
         a->set.HomeViews.push_back({.ID = "doomed-view", .Name = "Doomed view", .Icon = "star"});
         a->set.ActiveHomeView = "doomed-view";
         Must(a->store->SetSettings(a->set));
         openRoute("/");
         openEditHomeViewEditor(*a, "doomed-view");
       },
       [&](ui::Headless& h) {
         click(h, "hv-delete");
         click(h, "hv-delete");
       },
       [&] {
         for (const store::HomeView& v : a->store->Settings().HomeViews) {
           if (v.ID == "doomed-view") return false;
         }
         return true;
       },
       "Doomed view"},
      {"feeds page: delete a feed",
       [&] {
         Must(a->store->SaveFeed(feed::Source{.ID = "doomed-feed", .Name = "Doomed feed",
                                              .Request = {.URL = server.url("/f")}, .Every = 3600}));
         openRoute("/feeds");
       },
       [&](ui::Headless& h) {
         click(h, "delete");
         click(h, "delete");
       },
       [&] { return !a->store->Feed("doomed-feed"); }, "Doomed feed"},
      {"commands page: delete a command",
       [&] {
         Must(a->store->SaveCommand(cmdrun::Spec{.ID = "doomed-cmd", .Name = "Doomed command", .Command = "true"}));
         openRoute("/commands");
       },
       [&](ui::Headless& h) {
         click(h, "delete");
         click(h, "delete");
       },
       [&] { return !a->store->Command("doomed-cmd"); }, "Doomed command"},
      {"credentials page: delete a credential",
       [&] {
         Must(a->credMgr->SaveSpec({.ID = "doomed-cred", .Name = "Doomed credential", .Type = "bearer"}));
         Must(a->credMgr->SaveSecret("doomed-cred", {.Type = "bearer", .Token = "t"}));
         openRoute("/credentials");
       },
       [&](ui::Headless& h) {
         click(h, "cred-del:doomed-cred");
         click(h, "cred-del:doomed-cred");
       },
       [&] { return !a->credMgr->Get("doomed-cred"); }, "Doomed credential"},
      {"commands page: delete the command the form edits, then Save",
       [&] {
         Must(a->store->SaveCommand(cmdrun::Spec{.ID = "doomed-form", .Name = "Doomed form", .Command = "true"}));
         openRoute("/commands");
       },
       [&](ui::Headless& h) {
         clickWithin(h, "cmd-card:doomed-form", "edit");
         ASSERT_TRUE(h.RectOf("cmd-form"));
         clickWithin(h, "cmd-card:doomed-form", "delete");
         clickWithin(h, "cmd-card:doomed-form", "delete");
       },
       [&] { return !a->store->Command("doomed-form"); }, "Doomed form", {"save"}, "cmd-form"},
      {"credentials page: delete the credential the form edits, then Save",
       [&] {
         Must(a->credMgr->SaveSpec({.ID = "doomed-cform", .Name = "Doomed cform", .Type = "bearer"}));
         openRoute("/credentials");
       },
       [&](ui::Headless& h) {
         click(h, "cred-edit:doomed-cform");
         ASSERT_TRUE(h.RectOf("cred-form"));
         click(h, "cred-del:doomed-cform");
         click(h, "cred-del:doomed-cform");
       },
       [&] { return !a->credMgr->Get("doomed-cform"); }, "Doomed cform", {"cred-f-save"}, "cred-form"},
  };

  for (const destructiveRow& row : rows) {
    SCOPED_TRACE(row.name);
    row.prepare();
    ui::Headless h({.size = {1280, 860}});
    show(h);
    ASSERT_FALSE(row.gone()) << "the object is not there to begin with";
    row.act(h);
    EXPECT_TRUE(row.gone());
    // The next frame shows nothing of it.
    if (row.mark.ends_with(":")) EXPECT_FALSE(h.RectOf(row.mark + barID));
    else if (row.mark == "bar-form-toolbar") EXPECT_FALSE(h.RectOf(row.mark));
    else EXPECT_FALSE(shows(h, row.mark)) << row.mark;
    if (!row.form.empty()) {
      EXPECT_FALSE(h.RectOf(row.form)) << row.form;
    }
    // Nothing pressed afterwards brings it back.
    for (const std::string& save : row.saves) clickIfShown(h, save);
    show(h);
    EXPECT_TRUE(row.gone());
  }
}

// Another process (the stdio server, an agent) deletes the record a form or
// editor is open on. Once the app has read the change the form is gone from
// the next frame; a Save pressed before it has is refused. Either way the
// record stays deleted and the page says what happened.
TEST_F(DestructiveActions, AFormLeavesWhatAnotherProcessDeleted) {
  a->set.Offline = true;
  Must(a->store->SetSettings(a->set));
  struct formRow {
    const char* name;
    std::function<void(ui::Headless&)> open;  // stores the record and opens its form
    std::function<void()> deleteElsewhere;
    std::function<bool()> gone;
    std::string form, save;  // the keys of the form and its Save button
    bool refusesSave = true;  // a Save before the app read the change is refused
  };
  std::unique_ptr<store::Store> other;  // the other process's store
  auto otherStore = [&]() -> store::Store& {
    other = Must(store::Store::Open(dir_, secrets_));
    return *other;
  };
  std::string barID;
  auto viewStored = [&] {
    for (const store::HomeView& v : a->store->Settings().HomeViews) {
      if (v.ID == "gone-view") return true;
    }
    return false;
  };
  const std::vector<formRow> rows = {
      {"command",
       [&](ui::Headless& h) {
         Must(a->store->SaveCommand(cmdrun::Spec{.ID = "gone-cmd", .Name = "Gone command", .Command = "true"}));
         openRoute("/commands");
         show(h);
         clickWithin(h, "cmd-card:gone-cmd", "edit");
       },
       [&] { Must(otherStore().DeleteCommand("gone-cmd")); }, [&] { return !a->store->Command("gone-cmd"); },
       "cmd-form", "save"},
      {"feed",
       [&](ui::Headless& h) {
         Must(a->store->SaveFeed(feed::Source{.ID = "gone-feed", .Name = "Gone feed",
                                              .Request = {.URL = server.url("/f")},
                                              .Extract = {.Kind = "json", .Path = "v"}, .Every = 3600}));
         openRoute("/feeds");
         show(h);
         clickWithin(h, "gone-feed", "edit");
       },
       [&] { Must(otherStore().DeleteFeed("gone-feed")); }, [&] { return !a->store->Feed("gone-feed"); },
       "feed-form", "save"},
      {"credential",
       [&](ui::Headless& h) {
         Must(a->credMgr->SaveSpec({.ID = "gone-cred", .Name = "Gone credential", .Type = "bearer"}));
         openRoute("/credentials");
         show(h);
         click(h, "cred-edit:gone-cred");
       },
       [&] { Must(Must(cred::Manager::NewManager(dir_, secrets_, {}))->Delete("gone-cred")); },
       [&] { return !a->credMgr->Get("gone-cred"); }, "cred-form", "cred-f-save"},
      {"widget script",
       [&](ui::Headless& h) {
         userScript("gone-ed", "Gone editor");
         openRoute("/edit/gone-ed");
         show(h);
       },
       [&] { Must(otherStore().ForgetScript("gone-ed")); }, [&] { return !a->store->Script("gone-ed"); },
       "ed-toolbar", "ed-save"},
      {"data table",
       [&](ui::Headless& h) {
         userTable("gone-tbl", "Gone table");
         openRoute("/edit/gone-tbl");
         show(h);
       },
       [&] { Must(otherStore().ForgetScript("gone-tbl")); }, [&] { return !a->store->Script("gone-tbl"); },
       "tbl-save", "tbl-save"},
      {"component",
       [&](ui::Headless& h) {
         barID = cookieComponent().ID;
         openRoute("/edit/" + barID);
         show(h);
       },
       [&] { Must(otherStore().ForgetScript(barID)); }, [&] { return !a->store->Script(barID); },
       "bar-form-toolbar", "ed-save"},
      // The settings are written whole: a view is left once the change is read.
      {"home view",
       [&](ui::Headless& h) {
         a->set.HomeViews.push_back({.ID = "gone-view", .Name = "Gone view", .Icon = "star"});
         a->set.ActiveHomeView = "gone-view";
         Must(a->store->SetSettings(a->set));
         openRoute("/");
         openEditHomeViewEditor(*a, "gone-view");
         show(h);
       },
       [&] {
         store::Store& st = otherStore();
         store::Settings set = st.Settings();
         std::erase_if(set.HomeViews, [](const store::HomeView& v) { return v.ID == "gone-view"; });
         Must(st.SetSettings(set));
       },
       [&] { return !viewStored(); }, "home-view-editor", "hv-save", false},
  };

  for (const formRow& row : rows) {
    for (const bool heard : {true, false}) {
      if (!heard && !row.refusesSave) continue;
      SCOPED_TRACE(std::string(row.name) + (heard ? ", the change read" : ", Save before the change is read"));
      ui::Headless h({.size = {1280, 2400}});  // the forms' buttons in sight
      row.open(h);
      ASSERT_TRUE(h.RectOf(row.form)) << row.form;
      ASSERT_FALSE(row.gone());
      row.deleteElsewhere();
      if (heard) {
        a->reloadFromMCP();  // what the app does when it hears of the change
        show(h);
      } else {
        ASSERT_FALSE(row.gone()) << "the app has not read the change yet";
        click(h, row.save);
      }
      EXPECT_TRUE(row.gone());
      EXPECT_FALSE(h.RectOf(row.form)) << row.form;
      EXPECT_TRUE(shows(h, heard ? "已被删除，编辑已关闭" : "已被删除，没有保存")) << "no note says what became of the form";
      clickIfShown(h, row.save);
      EXPECT_TRUE(row.gone());
      a->mainWindow.router.Replace("/");
      show(h);
    }
  }
}

// A replace or a reset keeps the object but changes what the frame drew:
// the page goes on with the new state, and nothing of the old one is read.
TEST_F(DestructiveActions, ReplaceAndResetRunAfterTheFrame) {
  // An import over a stored component, confirmed in the dialog.
  const store::Script old = cookieComponent();
  ASSERT_TRUE(ensureBarInstance(*a, old));
  openRoute("/bar/" + old.ID);
  ui::Headless h({.size = {1280, 860}});
  show(h);
  std::string changed = old.Source;
  ASSERT_NE(changed.find("export default"), std::string::npos);
  changed.replace(changed.find("export default"), 14, "// v2\nexport default");
  std::optional<Result<store::Script>> answered;
  importBarAsking(*a, changed, [&](const Result<store::Script>& r) { answered = r; });
  show(h);
  click(h, "bar-replace-yes");
  ASSERT_TRUE(answered && *answered);
  EXPECT_EQ(a->store->Script(old.ID)->Source, changed);
  EXPECT_FALSE(h.RectOf("bar-replace-yes"));

  // A template applied over the draft of the visual editor.
  userScript("tpl-draft", "Template draft");
  openRoute("/edit/tpl-draft");
  a->editor.editMode = 0;
  show(h);
  const std::string before = a->draft.Source;
  a->visual.tplOpen = true;
  show(h);
  const std::string current = a->visual.cfg ? a->visual.cfg->Type : "";
  std::optional<ui::Rect> other;
  for (const visualTemplate& t : visualTemplates()) {
    if (t.type != current && !other) other = h.RectOf(t.type);
  }
  ASSERT_TRUE(other);
  h.Click(centre(*other));
  show(h);
  EXPECT_NE(a->draft.Source, before);

  // The full page's reset of a script's data, confirmed.
  userScript("reset-me", "Reset me");
  openRoute("/full/reset-me");
  show(h);
  ASSERT_TRUE(h.RectOf("reset:reset-me"));
  click(h, "reset:reset-me");
  click(h, "reset:reset-me");
  EXPECT_TRUE(a->confirmReset.empty());
  EXPECT_TRUE(a->store->Script("reset-me"));
}

}  // namespace
}  // namespace vf::testing
