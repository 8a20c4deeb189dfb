/*
 * Checks the template table and then the bundles themselves, in three growing steps. First each
 * bundle goes through CheckRender, which yields a spec and a sample snapshot to compare with the
 * table entry. Then the quota ring runs as an instance against a local HTTP server, and the other
 * five run as instances whose actions are invoked one after another. The instance tests wait for
 * idle before they read a snapshot, because scheduled runs and refreshes finish in the background.
 */
#include "internal/bar/templates.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>

#include "internal/bar/bar.h"
#include "internal/bar/instance.h"
#include "internal/bar/render_check.h"
#include "internal/net/server.h"

namespace vf::bar {
namespace {

// A new template has to be added to both lists below: the sorted one and the one in table order.
TEST(TemplatesTest, TableAndLookup) {
  EXPECT_EQ(TemplateIDs(), (std::vector<std::string>{"bento-glass", "matrix-minimal", "native-glass", "ops-feed",
                                                     "quota-ring", "utility-switchboard"}));
  std::vector<std::string> order;
  for (const Template& t : Templates()) order.push_back(t.ID);
  EXPECT_EQ(order, (std::vector<std::string>{"native-glass", "bento-glass", "quota-ring", "utility-switchboard",
                                             "ops-feed", "matrix-minimal"}));
  ASSERT_TRUE(TemplateByID("ops-feed"));
  EXPECT_EQ(TemplateByID("ops-feed")->Name, "Ops Status Feed");
  // A leading space, other letter case, a trailing space and an empty id must each find nothing,
  // since ids are compared exactly.
  for (const char* id : {" ops-feed", "Ops-Feed", "ops-feed ", ""}) EXPECT_FALSE(TemplateByID(id)) << id;

  Template t = *TemplateByID("matrix-minimal");
  Json j = t.toJson();
  EXPECT_EQ(j["features"], Json::parse(R"j(["material=\"hud\"","Ring(matrix)","Progress(matrix)","Chart(sparkline)",
                                          "font=\"mono\""])j"));
  // Works on the copy from TemplateByID, so the table keeps its source for the other tests.
  t.Source.clear();
  std::vector<std::string> keys;
  // Kept in a named object because begin and end must belong to the same Json; two calls of toJson
  // would give iterators into different ones.
  const Json withoutSource = t.toJson();
  for (auto it = withoutSource.begin(); it != withoutSource.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "style", "category", "icon", "description",
                                            "recommendedWidth", "tags", "features", "designNotes"}));
}

// Every bundle parses, passes the render check cleanly and is built as its
// table entry says.
TEST(TemplatesTest, BundlesPassTheRenderCheck) {
  // What the bundle text itself declares. Category and icon are missing here because they are
  // compared with the table entry instead.
  struct Want {
    const char* id;
    const char* title;
    const char* refresh;
    const char* material;
    const char* trayTitle;  // of the dry run's sample values
    int64_t gap;
  };
  const Want wants[] = {
      {"native-glass", "Edge Health", "1m", "glass", "24ms", 14},
      {"bento-glass", "Edge Pulse", "1m", "glass", "28ms", 12},
      {"quota-ring", "Account Quota", "5m", "glass", "69%", 12},
      {"utility-switchboard", "Quick Controls", "15m", "popover", "2 ON", 12},
      {"ops-feed", "Service Health", "1m", "glass", "2 WARN", 12},
      {"matrix-minimal", "Compute Matrix", "30s", "hud", "GPU 72%", 12},
  };
  // The trace names the template in each failure message, as all of them share the same checks.
  for (const Want& w : wants) {
    SCOPED_TRACE(w.id);
    auto t = TemplateByID(w.id);
    ASSERT_TRUE(t);
    CheckResult r = CheckRender(t->Source, "en");
    // The message after the check is evaluated only when the check fails, so Err is not read while
    // it is empty. The same holds for front() on the warnings below.
    ASSERT_FALSE(r.Err) << r.Err->Message();
    EXPECT_TRUE(r.Warnings.empty()) << r.Warnings.front();
    const Spec& s = r.Spec;
    EXPECT_EQ(s.ID, w.id);
    EXPECT_EQ(s.ProtocolVersion, "0");
    EXPECT_EQ(s.Version, "1.0.0");
    EXPECT_EQ(s.Title, w.title);
    EXPECT_EQ(s.Category, t->Category);
    EXPECT_EQ(s.Refresh, w.refresh);
    EXPECT_EQ(s.Material, w.material);
    ASSERT_TRUE(r.Snapshot.Tray);
    EXPECT_EQ(r.Snapshot.Tray->Title, w.trayTitle);
    // The table stores the bare icon name and the bundle the prefixed one: "gauge" in the table
    // must appear as "lucide:gauge" in the tray.
    EXPECT_EQ(r.Snapshot.Tray->Icon, "lucide:" + t->Icon);
    ASSERT_TRUE(r.Snapshot.Panel);
    const Node& root = *r.Snapshot.Panel;
    EXPECT_EQ(root.Type, "Column");
    // The same 300 that the table gives as the recommended width of each template. Changing one
    // means changing the other.
    EXPECT_EQ(root.Props["preferredWidth"], 300);
    EXPECT_EQ(root.Props["padding"], Json::parse("[10,16,16,16]"));
    EXPECT_EQ(root.Props["safeArea"], true);
    EXPECT_EQ(root.Props["gap"], w.gap);
    // ops-feed alone binds no shortcut; the other five bind at least this one.
    if (std::string(w.id) == "ops-feed") {
      EXPECT_TRUE(root.Shortcuts.empty());
    } else {
      EXPECT_EQ(root.Shortcuts.count("CmdOrCtrl+R"), 1u);
    }
  }
}


// quota-ring live: with a cookie for its endpoint it fetches the quota, keeps
// it in the store, and on a failed refresh keeps showing it beside the error.
TEST(TemplatesTest, QuotaRingReadsLiveUsageAndKeepsItOnFailure) {
  // Atomic because the handler reads it on a server thread while the test changes it. It is
  // declared before the server, so it outlives the handler that refers to it.
  std::atomic<int> status = 200;
  auto srv = std::make_unique<httplib::Server>();
  srv->Get("/v1/quota", [&](const httplib::Request& req, httplib::Response& res) {
    res.status = status.load();
    // Only a request with the right cookie gets figures; otherwise the body is an empty object.
    // Seeing "90 / 100" later therefore proves that the cookie was sent.
    res.set_content(req.get_header_value("Cookie") == "sid=s1"
                        ? R"({"used":90,"limit":100,"fastUsed":10,"fastLimit":50,"resetsIn":"2 days"})"
                        : "{}",
                    "application/json");
  });
  auto server = Must(net::LoopbackServer::Start(std::move(srv)));

  InstanceOptions opt;
  opt.Spec = Must(Parse(TemplateByID("quota-ring")->Source));
  // The server's address is known only at run time, so it is added to the parsed spec here, before
  // the options are moved into the instance.
  opt.Spec.Permissions.push_back(server->BaseURL());
  const std::string endpoint = server->BaseURL() + "/v1/quota";
  opt.Inputs = {{"endpoint", endpoint}};
  opt.Cookies = Must(CookieJar::New(""));
  ASSERT_TRUE(opt.Cookies->SetHeader(endpoint, "sid=s1"));
  opt.Storage = Must(KVStore::New(""));
  // A second handle to the same store, taken because opt is moved away on the next line. Through
  // it the test sees what the component wrote.
  auto store = opt.Storage;
  auto inst = Must(NewInstance(std::move(opt)));
  // The strings are copied out while s still holds the panel, so the list stays valid after the
  // snapshot is gone.
  auto texts = [&] {
    Snapshot s = inst->Snapshot();
    return s.Panel ? CollectTexts(s.Panel.get()) : std::vector<std::string>{};
  };
  auto has = [](const std::vector<std::string>& all, const std::string& t) {
    return std::find(all.begin(), all.end(), t) != all.end();
  };

  ASSERT_TRUE(inst->WaitIdle(std::chrono::seconds(10)));
  // 90 used of a limit of 100 gives 90%. The dry run above shows 69% for the same template, so
  // this title comes from the live answer.
  EXPECT_EQ(inst->Snapshot().Tray->Title, "90%");
  EXPECT_TRUE(has(texts(), "90 / 100"));
  EXPECT_FALSE(has(texts(), "Preview"));
  // The stored text equals the served body exactly, key order included.
  EXPECT_EQ(store->Get("lastQuota").value_or(""),
            R"({"used":90,"limit":100,"fastUsed":10,"fastLimit":50,"resetsIn":"2 days"})");

  status = 500;
  // The status has to change before the refresh starts, and the wait below lets the failed run
  // finish before the snapshot is read.
  inst->Refresh();
  ASSERT_TRUE(inst->WaitIdle(std::chrono::seconds(10)));
  // The old figure stays in the tray while the panel reports the failure, so both must hold in the
  // same state.
  EXPECT_EQ(inst->Snapshot().Tray->Title, "90%");
  EXPECT_TRUE(has(texts(), "HTTP 500"));
  EXPECT_TRUE(has(texts(), "Error"));
  inst->Close();
}


// The actions of the sample templates do what their menus and controls say.
TEST(TemplatesTest, SampleTemplatesAct) {
  struct Step {
    const char* action;  // the type or type and text of the action: "MenuItem:Refresh", "Segmented.onChange"
    // Empty for an action called without an argument, which is different from Json(false), a real
    // argument that turns the switch off.
    std::optional<Json> arg;
    const char* trayTitle;
    const char* shownText;  // a text the panel shows afterwards ("" for no check)
  };
  struct Case {
    const char* id;
    // Can differ from the dry run's title: native-glass shows 24ms there and 22ms here, so values
    // can't be carried over from the other table.
    const char* titleAfterStart;  // after the first scheduled run
    std::vector<Step> steps;
    std::vector<std::pair<const char*, const char*>> stored;  // storage after the steps
  };
  // Steps build on each other within a case. The switchboard starts with 2 on, Enable Stay Awake
  // makes it 3 and the switch set to false makes it 2 again. The stored values at the end agree
  // with that: stayAwake is "0" and the other two are "1".
  const Case cases[] = {
      {"native-glass", "22ms", {{"MenuItem:Refresh", {}, "27ms", "P50 24 · P99 44 ms"}}, {}},
      {"bento-glass", "28ms", {{"Segmented.onChange", Json("24H"), "34ms", "99.98%"}}, {{"range", "24H"}}},
      {"utility-switchboard", "2 ON",
       {{"MenuItem:Enable Stay Awake", {}, "3 ON", "Staying awake"},
        {"Switch.onChange", Json(false), "2 ON", "Normal sleep"},
        {"Segmented.onChange", Json("actions"), "2 ON", "Copy Diagnostic Env"},
        {"MenuItem:Reset Toggles", {}, "2 ON", ""}},
       {{"stayAwake", "0"}, {"focusDND", "1"}, {"autoProxy", "1"}}},
      {"ops-feed", "2 WARN",
       {{"MenuItem:Show Warnings", {}, "2 WARN", "2 of 5 shown"}, {"Button:Show All", {}, "2 WARN", "5 of 5 shown"}},
       {}},
      {"matrix-minimal", "GPU 72%", {{"MenuItem:Sample Now", {}, "GPU 88%", "GPU 88%"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    InstanceOptions opt;
    opt.Spec = Must(Parse(TemplateByID(c.id)->Source));
    auto inst = Must(NewInstance(std::move(opt)));
    ASSERT_TRUE(inst->WaitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(inst->Snapshot().Tray->Title, c.titleAfterStart);
    for (const Step& st : c.steps) {
      SCOPED_TRACE(st.action);
      std::string id;
      // The id is looked up in the current snapshot before each step, because ids are numbered per
      // extraction and a step may change the tree. The first match wins, so a step that names only
      // a type takes the first control of that type.
      for (const ActionInfo& a : CollectActions(inst->Snapshot()))
        if (a.Type == st.action || a.Type + ":" + a.Text == st.action) {
          id = a.ID;
          break;
        }
      // A renamed menu item or button stops the test here, before an empty id is invoked.
      ASSERT_FALSE(id.empty());
      auto out = inst->InvokeActionSyncWithArg(id, st.arg, std::chrono::seconds(10));
      ASSERT_TRUE(out.Ok);
      EXPECT_TRUE(out.Snap.Error.empty()) << out.Snap.Error;
      EXPECT_EQ(out.Snap.Tray->Title, st.trayTitle);
      if (*st.shownText) {
        auto texts = CollectTexts(out.Snap.Panel.get());
        auto menu = out.Snap.Tray->Menu;
        // The text may appear in the panel, as a menu label or as the tray title, and any one of
        // them is enough.
        bool shown = std::find(texts.begin(), texts.end(), st.shownText) != texts.end() ||
                     std::any_of(menu.begin(), menu.end(), [&](const MenuItemSpec& m) { return m.Label == st.shownText; });
        EXPECT_TRUE(shown || out.Snap.Tray->Title == st.shownText) << st.shownText;
      }
    }
    // The fallback "(none)" makes a missing key look different from a key stored with an empty
    // value.
    for (const auto& [key, value] : c.stored) EXPECT_EQ(inst->Storage()->Get(key).value_or("(none)"), value) << key;
    inst->Close();
  }
}

}  // namespace
}  // namespace vf::bar
