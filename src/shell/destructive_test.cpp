// Every click that deletes, replaces or resets a stored object, pressed as a
// user would through the real window view: the program survives the frame
// that offered it (the sanitizer build stops at a read of what it freed), the
// next frame shows nothing of the object, and Save or a later frame does not
// bring it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/drawn_test_fixture.h"
#include "editor/drafts.h"
#include "editor/visual_defaults.h"
#include "home/card_menu.h"
#include "home/view_editor.h"
#include "home/views.h"
#include "menubar/bar_page.h"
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
         pause();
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
         pause();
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
         pause();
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
         pause();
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
         pause();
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
         pause();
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
         pause();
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
         pause();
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
         pause();
         click(h, "cred-del:doomed-cform");
       },
       [&] { return !a->credMgr->Get("doomed-cform"); }, "Doomed cform", {"cred-f-save"}, "cred-form"},
  };

  for (const destructiveRow& row : rows) {
    SCOPED_TRACE(row.name);
    row.prepare();
    ui::Headless h({.size = {1280, 860}, .clock = &clock});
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

// A form or editor open on a record, with something typed in it, when the
// record is deleted by this page, by another process (the stdio server, an
// agent), or deleted and stored anew by another process. This page's delete
// closes the form; otherwise the form stays with what was typed and a note,
// whether the app had read the change or Save found it. Save never brings the
// record back nor writes over the one stored anew; "Save as new" keeps what
// was typed as a record of its own.
TEST_F(DestructiveActions, AFormKeepsWhatWasTypedWhenItsRecordGoes) {
  a->set.Offline = true;
  Must(a->store->SetSettings(a->set));
  constexpr std::string_view typed = "TYPED";
  struct formRow {
    const char* name;
    std::function<void(ui::Headless&, const std::string& id)> open;  // stores the record "Mine" and opens its form
    std::string input;                                                // the field typed into
    std::function<std::string()> typedText;                          // what that field holds
    std::function<void(ui::Headless&, const std::string& id)> deleteHere;
    // Another process deletes the record and, with anew, stores its own ("Theirs") under the id.
    std::function<void(const std::string& id, bool anew)> elsewhere;
    // The stored record's name; none when nothing is stored under the id.
    std::function<std::optional<std::string>(const std::string& id)> stored;
    // Every stored record's name, to find the one saved as new.
    std::function<std::vector<std::string>()> names;
    std::string form, save;
    bool hearsFirst = false;  // written whole with the settings: only what the app has read is kept
  };
  auto other = [&] { return Must(store::Store::Open(dir_, secrets_)); };
  auto otherCreds = [&] { return Must(cred::Manager::NewManager(dir_, secrets_, {})); };
  auto scriptNames = [&] {
    std::vector<std::string> out;
    for (const store::Script& sc : a->store->Scripts()) out.push_back(sc.Name + "\n" + sc.Source);
    return out;
  };
  auto scriptName = [&](const std::string& id) -> std::optional<std::string> {
    auto sc = a->store->Script(id);
    return sc ? std::optional(sc->Name) : std::nullopt;
  };
  auto forgetElsewhere = [&](const std::string& id, bool anew, store::Script theirs) {
    auto st = other();
    Must(st->ForgetScript(id));
    theirs.ID = id;
    theirs.Name = "Theirs";
    theirs.Holder.clear();
    if (anew) Must(st->SaveScript(theirs));
  };
  auto views = [&] { return a->store->Settings().HomeViews; };
  const std::vector<formRow> rows = {
      {"command",
       [&](ui::Headless& h, const std::string& id) {
         Must(a->store->SaveCommand(cmdrun::Spec{.ID = id, .Name = "Mine", .Command = "true"}));
         openRoute("/commands");
         show(h);
         clickWithin(h, "cmd-card:" + id, "edit");
       },
       "name", [&] { return a->cmdForm.name; },
       [&](ui::Headless& h, const std::string& id) {
         clickWithin(h, "cmd-card:" + id, "delete");
         pause();
         clickWithin(h, "cmd-card:" + id, "delete");
       },
       [&](const std::string& id, bool anew) {
         auto st = other();
         Must(st->DeleteCommand(id));
         if (anew) Must(st->SaveCommand(cmdrun::Spec{.ID = id, .Name = "Theirs", .Command = "false"}));
       },
       [&](const std::string& id) -> std::optional<std::string> {
         auto c = a->store->Command(id);
         return c ? std::optional(c->Name) : std::nullopt;
       },
       [&] {
         std::vector<std::string> out;
         for (const cmdrun::Spec& c : a->store->Commands()) out.push_back(c.Name);
         return out;
       },
       "cmd-form", "save"},
      {"feed",
       [&](ui::Headless& h, const std::string& id) {
         Must(a->store->SaveFeed(feed::Source{.ID = id, .Name = "Mine", .Request = {.URL = server.url("/f")},
                                              .Extract = {.Kind = "json", .Path = "v"}, .Every = 3600}));
         openRoute("/feeds");
         show(h);
         clickWithin(h, id, "edit");
       },
       "name", [&] { return a->feedForm.name; },
       [&](ui::Headless& h, const std::string& id) {
         clickWithin(h, id, "delete");
         pause();
         clickWithin(h, id, "delete");
       },
       [&](const std::string& id, bool anew) {
         auto st = other();
         Must(st->DeleteFeed(id));
         if (anew) {
           Must(st->SaveFeed(feed::Source{.ID = id, .Name = "Theirs", .Request = {.URL = server.url("/g")},
                                          .Extract = {.Kind = "json", .Path = "w"}, .Every = 3600}));
         }
       },
       [&](const std::string& id) -> std::optional<std::string> {
         auto fd = a->store->Feed(id);
         return fd ? std::optional(fd->Name) : std::nullopt;
       },
       [&] {
         std::vector<std::string> out;
         for (const feed::Source& fd : a->store->Feeds()) out.push_back(fd.Name);
         return out;
       },
       "feed-form", "save"},
      {"credential",
       [&](ui::Headless& h, const std::string& id) {
         Must(a->credMgr->SaveSpec({.ID = id, .Name = "Mine", .Type = "bearer"}));
         openRoute("/credentials");
         show(h);
         click(h, "cred-edit:" + id);
       },
       "cred-f-name", [&] { return a->credForm.name; },
       [&](ui::Headless& h, const std::string& id) {
         click(h, "cred-del:" + id);
         pause();
         click(h, "cred-del:" + id);
       },
       [&](const std::string& id, bool anew) {
         auto m = otherCreds();
         Must(m->Delete(id));
         if (anew) Must(m->SaveSpec({.ID = id, .Name = "Theirs", .Type = "bearer", .Origin = "https://a.example"}));
       },
       [&](const std::string& id) -> std::optional<std::string> {
         (void)a->credMgr->Reload();
         auto r = a->credMgr->Get(id);
         return r ? std::optional(r->Spec.Name) : std::nullopt;
       },
       [&] {
         std::vector<std::string> out;
         for (const cred::Record& r : a->credMgr->List()) out.push_back(r.Spec.Name);
         return out;
       },
       "cred-form", "cred-f-save"},
      {"widget script",
       [&](ui::Headless& h, const std::string& id) {
         userScript(id, "Mine");
         openRoute("/edit/" + id);
         a->editor.editMode = 1;
         show(h);
       },
       "ed-source", [&] { return a->draft.Source; },
       [&](ui::Headless& h, const std::string& id) {
         click(h, "ed-del:" + id);
         pause();
         click(h, "ed-del:" + id);
       },
       [&](const std::string& id, bool anew) {
         forgetElsewhere(id, anew, {.Source = "export function render() { return {big: 'x'}; }\n", .Origin = "user"});
       },
       scriptName, scriptNames, "ed-toolbar", "ed-save"},
      {"data table",
       [&](ui::Headless& h, const std::string& id) {
         userTable(id, "Mine");
         openRoute("/edit/" + id);
         show(h);
       },
       "tbl-name", [&] { return a->draft.Name; },
       [&](ui::Headless& h, const std::string&) {
         click(h, "tbl-delete");
         pause();
         click(h, "tbl-delete");
       },
       [&](const std::string& id, bool anew) {
         forgetElsewhere(id, anew,
                         {.Origin = "user", .Kind = "table", .Table = store::Table{.Columns = {"Theirs"}, .Rows = {}}});
       },
       scriptName, scriptNames, "tbl-save", "tbl-save"},
      {"component",
       [&](ui::Headless& h, const std::string& id) {
         const store::Script c = cookieComponent();
         Must(a->forgetScript(c.ID));
         Must(a->store->SaveScript({.ID = id, .Name = "Mine", .Source = c.Source, .Origin = "user", .Kind = "bar"}));
         openRoute("/edit/" + id);
         show(h);
       },
       "bar-name", [&] { return a->draft.Name; },
       [&](ui::Headless& h, const std::string& id) {
         click(h, "ed-del:" + id);
         pause();
         click(h, "ed-del:" + id);
       },
       [&](const std::string& id, bool anew) {
         forgetElsewhere(id, anew, {.Source = a->draft.Source, .Origin = "user", .Kind = "bar"});
       },
       scriptName, scriptNames, "bar-form-toolbar", "ed-save"},
      {"home view",
       [&](ui::Headless& h, const std::string& id) {
         a->set.HomeViews.push_back({.ID = id, .Name = "Mine", .Icon = "star"});
         a->set.ActiveHomeView = id;
         Must(a->store->SetSettings(a->set));
         openRoute("/");
         openEditHomeViewEditor(*a, id);
         show(h);
       },
       "hv-name-in", [&] { return a->home.viewEdit.name; },
       [&](ui::Headless& h, const std::string&) {
         click(h, "hv-delete");
         pause();
         click(h, "hv-delete");
       },
       [&](const std::string& id, bool anew) {
         auto st = other();
         store::Settings set = st->Settings();
         std::erase_if(set.HomeViews, [&](const store::HomeView& v) { return v.ID == id; });
         if (anew) set.HomeViews.push_back({.ID = id, .Name = "Theirs", .Icon = "cpu"});
         Must(st->SetSettings(set));
       },
       [&](const std::string& id) -> std::optional<std::string> {
         for (const store::HomeView& v : views()) {
           if (v.ID == id) return v.Name;
         }
         return std::nullopt;
       },
       [&] {
         std::vector<std::string> out;
         for (const store::HomeView& v : views()) out.push_back(v.Name);
         return out;
       },
       "home-view-editor", "hv-save", true},
  };

  enum class how { here, elsewhere, anew };
  int n = 0;
  for (const formRow& row : rows) {
    for (const how by : {how::here, how::elsewhere, how::anew}) {
      for (const bool heard : {true, false}) {
        if (by == how::here && !heard) continue;
        if (!heard && row.hearsFirst) continue;
        const std::string id = "rec-" + std::to_string(++n);
        const char* what = by == how::here        ? ", deleted here"
                           : by == how::elsewhere ? ", deleted elsewhere"
                                                  : ", deleted and stored anew elsewhere";
        SCOPED_TRACE(std::string(row.name) + what +
                     (by == how::here ? "" : heard ? ", the change read" : ", Save before the change is read"));
        // (the forms' buttons in sight; the test's clock, so a confirmation
        // takes a second press after a pause)
        ui::Headless h({.size = {1280, 2400}, .clock = &clock});
        row.open(h, id);
        ASSERT_TRUE(h.RectOf(row.form)) << row.form;
        type(h, row.input, typed);
        show(h);
        ASSERT_NE(row.typedText().find(typed), std::string::npos) << row.typedText();
        if (by == how::here) {
          row.deleteHere(h, id);
          EXPECT_FALSE(row.stored(id));
          EXPECT_FALSE(h.RectOf(row.form)) << "this page's own delete closes the form";
          clickIfShown(h, row.save);
          EXPECT_FALSE(row.stored(id));
        } else {
          row.elsewhere(id, by == how::anew);
          if (heard) {
            a->reloadFromMCP();  // what the app does when it hears of the change
            show(h);
          }
          click(h, row.save);
          pause();
          click(h, row.save);
          show(h);
          if (by == how::elsewhere) EXPECT_FALSE(row.stored(id)) << "Save brought it back";
          else EXPECT_EQ(row.stored(id), "Theirs") << "Save wrote over the record stored anew";
          EXPECT_TRUE(h.RectOf(row.form)) << "the form closed";
          EXPECT_NE(row.typedText().find(typed), std::string::npos) << "what was typed is gone";
          EXPECT_TRUE(shows(h, "已在别处删除或替换")) << "no note says why Save does nothing";
          if (by == how::anew && heard) {
            std::string file = row.name;
            std::ranges::replace(file, ' ', '-');
            ASSERT_TRUE(h.Picture().SavePNG(testing::artefactDir() + "/form-record-gone-" + file + ".png"));
          }
          // Kept as a record of its own, beside whatever the id holds now.
          click(h, "save-as-new");
          show(h);
          const std::vector<std::string> names = row.names();
          const auto hasTyped = [&](const std::string& s) { return s.find(typed) != std::string::npos; };
          EXPECT_TRUE(std::ranges::any_of(names, hasTyped)) << "nothing was saved as new";
          if (by == how::elsewhere) EXPECT_FALSE(row.stored(id));
          else EXPECT_EQ(row.stored(id), "Theirs");
        }
        a->mainWindow.router.Replace("/");
        show(h);
      }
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
  ui::Headless timed({.size = {1280, 860}, .clock = &clock});
  show(timed);
  ASSERT_TRUE(timed.RectOf("reset:reset-me"));
  click(timed, "reset:reset-me");
  pause();
  click(timed, "reset:reset-me");
  EXPECT_TRUE(a->confirmReset.empty());
  EXPECT_EQ(a->status, tr("已重置，下次打开会重新取数"));
  EXPECT_TRUE(a->store->Script("reset-me"));
}

// Assistive technology acts like a user, a frame late: a press on a list's
// Delete and on the card it deletes arrive in one frame, then more actions on
// the card that is gone. The program survives (the sanitizer build stops at a
// read of what it freed), the card is gone, and the late actions do nothing.
TEST_F(DestructiveActions, ActionsOnAnElementDeletedInTheSameFrame) {
  userScript("doomed-act", "Doomed act");
  openRoute("/edit");
  ui::Headless h({.size = {1280, 860}});
  h.host().SetDescribing(true);
  show(h);
  auto idOf = [&](std::string_view key) -> uint64_t {
    const ui::AccessNode* n = describedAs(h, key);
    return n ? n->id : 0;
  };
  const uint64_t card = idOf("ecard:doomed-act");
  ASSERT_NE(card, 0u);
  rightClick(h, "ecard:doomed-act");
  const uint64_t del = idOf("m-delete");
  ASSERT_NE(del, 0u);
  h.host().Act(del, ui::AccessAction::Press);
  h.host().Act(card, ui::AccessAction::Press);
  h.host().Act(card, ui::AccessAction::ScrollIntoView);
  show(h);
  for (ui::AccessAction act : {ui::AccessAction::Press, ui::AccessAction::Focus, ui::AccessAction::SetText,
                               ui::AccessAction::SetValue, ui::AccessAction::ScrollIntoView}) {
    h.host().Act(card, act, "x", 1);
    h.host().Act(del, act, "x", 1);
  }
  show(h);
  EXPECT_FALSE(a->store->Script("doomed-act"));
  // the card's press opened its editor: the delete closes it or leaves its
  // draft marked gone, and nothing stores the record again
  EXPECT_FALSE(h.RectOf("ecard:doomed-act"));
  EXPECT_TRUE(a->draft.ID != "doomed-act" || draftGone(*a));
}

// A preview's own input replaces the run the page is drawing in the very
// frame that draws it: the select of a city, then the view sizes, the skin
// and the language switched while the previews run. The page goes on with the
// new run and reads nothing of the one it dropped (the sanitizer build stops
// at such a read; the plain build read a freed stat text and died).
// A component with a select input, its value in the tray title and the panel.
std::string unitBundle(const std::string& extra) {
  return R"(<bar protocol-version="0" version="1.0.0" id="unit-bar" title="Units" icon="gauge">
  <inputs>
    <input name="unit" type="select" label="Unit" default="c">
      <option value="c" label="Celsius"/>
      <option value="f" label="Fahrenheit"/>
    </input>
  </inputs>
  <script><![CDATA[
)" + extra + R"(export default {
  render(env) { return { tray: { title: "unit " + env.inputs.unit }, panel: h("Text", {}, "unit " + env.inputs.unit) }; },
};
]]></script>
</bar>)";
}

TEST_F(DestructiveActions, PreviewInputsReplaceTheirRunWhileItDraws) {
  a->set.Offline = true;  // the built-ins answer with their samples, stats included
  Must(a->store->SetSettings(a->set));
  // Clicks the last text that reads exactly text: a list is drawn last, over the page.
  auto clickText = [&](ui::Headless& h, std::string_view text) {
    std::optional<ui::Rect> at;
    for (const ui::LaidText& t : h.Texts()) {
      if (t.text == text) at = t.rect;
    }
    ASSERT_TRUE(at) << text;
    h.Click(centre(*at));
    h.Frame(page);
  };
  struct replaceRow {
    const char* name;
    std::string route;
    std::string id, var;
    const char* from;  // the select as it opens, and a text only its run shows
    const char* to;    // the choice picked, and a text only the new run shows
    const char* shownFrom;
    const char* shownTo;
    const char* stored;  // in the value stored for the choice
    const char* file;    // the picture of the page after the pick
    std::function<void()> prepare = {};
    std::function<void()> beforePress = {};  // while the page shows the first choice
  };
  const std::vector<replaceRow> rows = {
      {"editor preview: the weather city", "/edit/weather", "weather", "city", "北京", "上海", "北京 ·", "上海 ·",
       "31.2304", "editor-weather"},
      {"editor preview: the air quality city", "/edit/aqi-neon", "aqi-neon", "city", "北京", "上海", "北京",
       "上海 ·", "31.2304", "editor-aqi"},
      {"full page: the weather city", "/full/weather", "weather", "city", "北京", "上海", "北京 ·", "上海 ·",
       "31.2304", "full-weather"},
      {"menu bar inspector: the rates' base", "/bar", "fx", "base", "美元 USD", "欧元 EUR", "USD/CNY", "EUR/CNY",
       "EUR", "bar-fx"},
      {"home board: a large card's city", "/", "weather", "city", "北京", "上海", "北京 ·", "上海 ·", "31.2304",
       "card-weather",
       [&] {
         // large: its choices show on the card
         a->set.HomeViews.push_back({.ID = "solo", .Name = "Solo", .Scripts = {"weather"},
                                     .SizeBoxes = {{"medium", {{"weather", {8, 420}}}}}});
         a->set.ActiveHomeView = "solo";
       }},
      // The press's save reads the version an agent stored meanwhile, and the
      // rest of the frame parses it anew under the bundle the page is drawing.
      {"menu bar page: a component's select, the component stored anew by an agent", "/bar", "unit-bar", "unit",
       "Celsius", "Fahrenheit", "unit c", "unit f", "f", "bar-reparsed",
       [&] { Must(importBarSource(*a, unitBundle(""), barClash::replace)); },
       [&] {
         std::unique_ptr<store::Store> agent = Must(store::Store::Open(dir_, secrets_));
         store::Script s = *agent->Script("unit-bar");
         s.Source = unitBundle("// stored by an agent\n");
         Must(agent->SaveScript(s));
       }},
  };
  for (const replaceRow& row : rows) {
    SCOPED_TRACE(row.name);
    a->set.ScriptVars.erase(row.id);
    if (row.prepare) row.prepare();
    Must(a->store->SetSettings(a->set));
    openRoute(row.route);
    selectBarEntry(*a, row.id);
    ui::Headless h({.size = {1280, 860}});
    show(h);
    ASSERT_TRUE(shows(h, row.shownFrom)) << "the first choice's run is shown";
    if (row.beforePress) row.beforePress();
    // The press's own frame draws on with the runs still going.
    clickText(h, row.from);
    clickText(h, row.to);
    show(h);
    ASSERT_TRUE(h.Picture().SavePNG(artefact(std::string("replace-") + row.file)));
    EXPECT_NE(a->store->Settings().ScriptVars[row.id][row.var].find(row.stored), std::string::npos);
    EXPECT_TRUE(shows(h, row.shownTo));
  }

  // The view sizes, the skin and the language change under previews that run.
  openRoute("/edit/weather");
  ui::Headless h({.size = {1280, 860}});
  show(h);
  a->dropAllRuns();
  h.Frame(page);  // a run of the preview under way
  ASSERT_TRUE(h.RectOf("preview-size"));
  clickText(h, "大卡");
  EXPECT_EQ(a->visual.previewSize, 1);
  setSkin("mac9");
  a->dropAllRuns();
  h.Frame(page);
  switchLang("en");
  h.Frame(page);
  show(h);
  EXPECT_TRUE(shows(h, "Shanghai ·"));
  ASSERT_TRUE(h.Picture().SavePNG(artefact("replace-preview-classic-en")));
  setSkin("");
  switchLang("zh");
}

// One overlay of a page: open presses what opens it; inside is the key of a
// row it shows (a destructive one where it has one); kept says the objects
// its rows act on are all still there and unchanged.
struct overlayRow {
  const char* name;
  const char* picture;  // the artefact that shows it open
  std::function<void()> prepare;  // stores what the page shows and opens it
  std::function<void(ui::Headless&)> open;
  std::string inside;
  std::function<bool()> kept;
  bool ofPage = true;  // closes when its page leaves (a window-wide dialog does not)
};

// Every menu, pop-over, sheet and dialog closes on Esc, which then leaves the
// route alone, and on a press outside it, which reaches nothing under it; one
// open when its page leaves is gone when the page comes back, and a press
// where its rows stood deletes nothing. With none open, Esc goes back.
TEST_F(DestructiveActions, OverlaysCloseAndTakeNoPressMeantForAnother) {
  a->set.Offline = true;
  Must(a->store->SetSettings(a->set));
  userScript("kept-list", "Kept list");
  userScript("kept-card", "Kept card");
  a->set.HomeViews.push_back({.ID = "kept-view", .Name = "Kept view", .Icon = "star", .Scripts = {"kept-card"}});
  a->set.ActiveHomeView = "kept-view";
  Must(a->store->SetSettings(a->set));
  Must(a->credMgr->SaveSpec({.ID = "kept-cred", .Name = "Kept credential", .Type = "bearer"}));
  const store::Script bar = cookieComponent();
  const double scale = a->set.CardScale;
  auto homeKept = [&] {
    for (const store::HomeView& v : a->store->Settings().HomeViews) {
      if (v.ID == "kept-view") return v.Scripts == std::vector<std::string>{"kept-card"};
    }
    return false;
  };
  int scriptsBefore = 0;
  auto homeRoute = [&] {
    openRoute("/feeds");  // an entry to go back to
    a->mainWindow.router.Push("/");
  };
  const std::vector<overlayRow> rows = {
      {"component list: a card's menu", "overlay-list-menu",
       [&] {
         openRoute("/feeds");
         a->mainWindow.router.Push("/edit");
       },
       [&](ui::Headless& h) { rightClick(h, "ecard:kept-list"); }, "m-delete",
       [&] { return a->store->Script("kept-list").has_value(); }},
      {"home board: a card's menu", "overlay-card-menu", homeRoute, [&](ui::Headless& h) { rightClick(h, "card-el"); }, "entry:0",
       [&] { return a->store->Script("kept-card") && homeKept(); }},
      {"home board: a view tab's menu", "overlay-tab-menu", homeRoute, [&](ui::Headless& h) { rightClick(h, "hview:kept-view"); },
       "delete", homeKept},
      {"home board: the scale pop-over", "overlay-scale", homeRoute, [&](ui::Headless& h) { click(h, "scale-btn"); },
       "scale-slider", [&] { return a->store->Settings().CardScale == scale; }},
      {"home board: a card's action sheet", "overlay-sheet", homeRoute,
       [&](ui::Headless& h) {
         openCardSheet(*a, "kept-card");
         show(h);
       },
       "cancel", [&] { return a->store->Script("kept-card") && homeKept(); }},
      {"credentials page: a select's list", "overlay-select",
       [&] {
         openRoute("/feeds");
         a->mainWindow.router.Push("/credentials");
         a->credForm.importID = "kept-cred";
       },
       [&](ui::Headless& h) { click(h, "cred-imp-fmt"); }, "select-menu",
       [&] { return a->credMgr->Get("kept-cred").has_value(); }},
      {"menu bar page: the replace dialog", "overlay-replace-dialog",
       [&] {
         openRoute("/feeds");
         a->mainWindow.router.Push("/bar/" + bar.ID);
       },
       [&](ui::Headless& h) {
         importBarAsking(*a, "<!-- v2 -->\n" + bar.Source, [](const Result<store::Script>&) {});
         show(h);
       },
       "bar-replace-yes",
       [&] {
         auto s = a->store->Script(bar.ID);
         return s && s->Source == bar.Source && a->store->Scripts().size() == size_t(scriptsBefore);
       },
       false},
  };
  scriptsBefore = int(a->store->Scripts().size());

  for (const overlayRow& row : rows) {
    SCOPED_TRACE(row.name);
    row.prepare();
    ui::Headless h({.size = {1280, 860}});
    show(h);
    const std::string path = a->mainWindow.router.Current();
    const int index = a->mainWindow.router.Index();
    auto openIt = [&] {
      row.open(h);
      ASSERT_TRUE(h.RectOf(row.inside)) << "it did not open";
    };
    auto closedInPlace = [&](const char* how) {
      EXPECT_FALSE(h.RectOf(row.inside)) << how;
      EXPECT_EQ(a->mainWindow.router.Current(), path) << how;
      EXPECT_EQ(a->mainWindow.router.Index(), index) << how;
      EXPECT_TRUE(row.kept()) << how;
    };
    // Esc closes it alone.
    openIt();
    ASSERT_TRUE(h.Picture().SavePNG(artefact(row.picture)));
    h.KeyPress(ui::Key::Escape);
    show(h);
    closedInPlace("Esc");
    // A press outside, on the sidebar's entry of another page, closes it and goes nowhere.
    openIt();
    click(h, "nav:/community");
    closedInPlace("a press outside");
    if (row.ofPage) {
      // Its page leaves while it is open and comes back: it is gone, and a
      // press where its row stood, then on the sidebar, deletes nothing.
      openIt();
      const ui::Rect at = *h.RectOf(row.inside);
      a->mainWindow.router.Push("/commands");
      show(h);
      EXPECT_FALSE(h.RectOf(row.inside));
      a->mainWindow.router.Back(1);
      show(h);
      EXPECT_FALSE(h.RectOf(row.inside)) << "it came back with its page";
      h.Click(centre(at));
      show(h);
      EXPECT_FALSE(h.RectOf(row.inside));
      EXPECT_TRUE(row.kept());
      a->mainWindow.router.Back(a->mainWindow.router.Index() - index);
      show(h);
    }
    // With none open, Esc goes back.
    ASSERT_EQ(a->mainWindow.router.Current(), path);
    h.KeyPress(ui::Key::Escape);
    show(h);
    EXPECT_EQ(a->mainWindow.router.Index(), index - 1);
    EXPECT_TRUE(row.kept());
  }
}

}  // namespace
}  // namespace vf::testing
