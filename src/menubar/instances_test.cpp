// Component instances in the app: the built-in component, the parsed-bundle cache,
// refresh cadence, import, removal, cookies and the command permission.
#include "menubar/instances.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "app/drawn_test_fixture.h"
#include "app/grants.h"
#include "app/ticker.h"
#include "credentials/credentials.h"
#include "internal/bar/kv_store.h"
#include "internal/bar/render_check.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/cred/capture_scope.h"
#include "internal/ui/headless.h"
#include "look/skin.h"
#include "look/tr.h"
#include "mcp/mcp_server.h"
#include "menubar/bar_render.h"

namespace vf {
namespace {

using testing::appTest;
using testing::sourceScript;

// A small component: its tray title counts the scheduled runs.
std::string bundle(const std::string& id, const std::string& title = "Counter", const std::string& extra = "") {
  return R"(<bar protocol-version="0" version="1.0.0" id=")" + id + R"(" title=")" + title +
         R"(" icon="gauge" refresh="60s">)" + extra + R"(
  <script><![CDATA[
let runs = 0;
export default {
  scheduled() { runs++; },
  render(env) { return { tray: { title: "n" + runs }, panel: h("Text", {}, "runs " + runs) }; },
};
]]></script>
</bar>)";
}

store::Script component(const std::string& id, const std::string& source, const std::string& origin = "user") {
  return {.ID = id, .Name = id, .Source = source, .Origin = origin, .Kind = "bar"};
}

TEST(VfPing, PassesTheRenderCheckWithoutWarnings) {
  for (const char* lang : {"en", "zh"}) {
    const bar::CheckResult r = bar::CheckRender(vfPingBundle(), lang);
    ASSERT_FALSE(r.Err) << r.Err->Message();
    EXPECT_TRUE(r.Warnings.empty()) << r.Warnings.front();
    ASSERT_TRUE(r.Snapshot.Tray);
    EXPECT_EQ(r.Snapshot.Tray->Title, "--");
    EXPECT_EQ(r.Snapshot.Tray->Menu.size(), 2 + cmdrun::PresetPingHosts().size());
  }
  const std::string& text = vfPingBundle();
  EXPECT_NE(text.find(R"(const CMD_ID = "net-ping";)"), std::string::npos);
  EXPECT_NE(text.find("$vantle.command.resolve"), std::string::npos);
  EXPECT_EQ(text.find('@'), std::string::npos) << "a placeholder was left";
}

TEST(BarIconName, MapsAndFallsBack) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"lucide:cloud.rain", "cloud-rain"}, {" moon ", "cloud-sun"},   {"", "cloud-sun"},
      {"lucide:", "cloud-sun"},            {"Activity", "sparkles"},  {std::string(41, 'a'), "sparkles"},
      {"cloud-lightning", "zap"},          {"activity", "activity"},  {"no-such-icon-here", "sparkles"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(barIconName(in), want) << in;
}

TEST(BarPlacement, EffectiveAndActive) {
  store::Settings set;
  set.MenuBar = {"listed"};
  set.BarPlacements["placed"] = {.Enabled = true, .MenuBar = true};
  set.BarPlacements["off"] = {.Enabled = false, .MenuBar = true, .LeftSidebar = true};
  set.BarPlacements["script-placed"] = {.Enabled = true, .MenuBar = true};
  const store::Script bare = component("bare", ""), placed = component("placed", ""), off = component("off", "");
  const store::Script listed{.ID = "listed"}, scriptPlaced{.ID = "script-placed"}, other{.ID = "other"};

  const store::BarPlacement d = effectiveBarPlacement(set, bare);
  EXPECT_TRUE(d.Enabled && d.MenuBar);
  EXPECT_EQ(d.MenuBarMode, "panel");
  EXPECT_EQ(d.ShortcutKey, "Alt+W");
  EXPECT_EQ(effectiveBarPlacement(set, placed).MenuBarMode, "panel");
  EXPECT_EQ(effectiveBarPlacement(set, listed).MenuBarMode, "menu");
  EXPECT_TRUE(effectiveBarPlacement(set, listed).MenuBar);
  EXPECT_FALSE(effectiveBarPlacement(set, other).MenuBar);
  EXPECT_EQ(effectiveBarPlacement(set, scriptPlaced).MenuBarMode, "");  // a script's record as stored
}

class barAppTest : public appTest {
 protected:
  // Some of these draw a panel: the application object must be a GUI one
  // before the first test makes a plain one.
  void SetUp() override {
    ui::EnsureGuiApp();
    appTest::SetUp();
  }
  store::Script save(const store::Script& s) {
    Must(a->store->SaveScript(s));
    return s;
  }
};

TEST_F(barAppTest, PlacementActivity) {
  a->set.MenuBar = {"listed"};
  a->set.BarPlacements["listed"] = {.Enabled = false};
  a->set.BarPlacements["off"] = {.Enabled = false, .MenuBar = true};
  a->set.BarPlacements["short"] = {.Enabled = true, .Shortcut = true};
  a->set.BarPlacements["nothing"] = {.Enabled = true};
  a->set.BarPlacements["script-tray"] = {.Enabled = true, .MenuBar = true};
  struct Case {
    store::Script s;
    bool want;
  };
  for (const Case& c : std::vector<Case>{{component("bare", ""), true},
                                         {component("off", ""), false},
                                         {component("short", ""), true},
                                         {component("nothing", ""), false},
                                         {store::Script{.ID = "listed"}, true},
                                         {store::Script{.ID = "script-tray"}, false}}) {
    EXPECT_EQ(menuItemActive(*a, c.s), c.want) << c.s.ID;
  }
}

TEST_F(barAppTest, BuiltinSeedRepairAndUpgrade) {
  std::optional<store::Script> seeded = a->store->Script(vfPingID);
  ASSERT_TRUE(seeded);
  EXPECT_EQ(seeded->Origin, "builtin");
  EXPECT_TRUE(seeded->IsBar());
  EXPECT_TRUE(seeded->Home);
  EXPECT_TRUE(trustedBar(*seeded));

  const std::string old = std::string("<bar id=\"vf-ping\">\nconst CMD_ID = \"net-ping\";\n</bar>");
  const std::string shippedBefore = Must(files::ReadFile("menubar/testdata/vf-ping-shipped-before.bar"));
  ASSERT_NE(shippedBefore, vfPingBundle());
  struct Case {
    const char* name;
    store::Script stored;
    std::string wantSource, wantOrigin;
  };
  const std::vector<Case> cases = {
      {"old text, no origin", {.ID = "vf-ping", .Name = "x", .Source = old, .Home = false, .Position = 7, .Kind = "bar"},
       vfPingBundle(), "builtin"},
      {"no marker line", {.ID = "vf-ping", .Source = "mine", .Origin = "builtin"}, "mine", "builtin"},
      {"already resolves", {.ID = "vf-ping", .Source = old + "$vantle.command.resolve", .Origin = "builtin", .Kind = "bar"},
       old + "$vantle.command.resolve", "builtin"},
      {"user copy", {.ID = "vf-ping", .Source = old, .Origin = "user", .Kind = "bar"}, old, "user"},
      // the text an earlier version seeded, never edited: it takes the current one and is trusted again
      {"shipped before", {.ID = "vf-ping", .Source = shippedBefore, .Origin = "builtin", .Kind = "bar"},
       vfPingBundle(), "builtin"},
      {"shipped before, edited", {.ID = "vf-ping", .Source = shippedBefore + " ", .Origin = "builtin", .Kind = "bar"},
       shippedBefore + " ", "builtin"},
  };
  for (const Case& c : cases) {
    Must(a->store->SaveScript(c.stored));
    ASSERT_TRUE(ensureBuiltinBars(*a->store)) << c.name;
    const store::Script got = *a->store->Script(vfPingID);
    EXPECT_EQ(got.Source, c.wantSource) << c.name;
    EXPECT_EQ(got.Origin, c.wantOrigin) << c.name;
    EXPECT_TRUE(got.IsBar()) << c.name;
    EXPECT_EQ(got.Position, c.stored.Position) << c.name;  // other fields keep their stored values
    EXPECT_EQ(got.Home, c.stored.Home) << c.name;
    EXPECT_EQ(trustedBar(got), got.Source == vfPingBundle()) << c.name;
  }

  Must(a->store->ForgetScript(vfPingID));
  open();  // the next start seeds it again
  ASSERT_TRUE(a->store->Script(vfPingID));
}

TEST_F(barAppTest, InstanceIsReusedUntilTheSourceChanges) {
  store::Script s = save(component("counter", bundle("counter")));
  barInstance first = ensureBarInstance(*a, s);
  ASSERT_TRUE(first) << first.err->Message();
  ASSERT_TRUE(first.spec);
  EXPECT_EQ(first.spec->Title, "Counter");
  barInstance again = ensureBarInstance(*a, s);
  EXPECT_EQ(again.inst, first.inst);
  EXPECT_EQ(again.spec, first.spec);

  s.Source = bundle("counter", "Renamed");
  barInstance rebuilt = ensureBarInstance(*a, save(s));
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt.spec->Title, "Renamed");
  EXPECT_EQ(a->menubar.barInsts.size(), 1u);

  s.Source = "<bar id=\"counter\">";
  barInstance broken = ensureBarInstance(*a, save(s));
  EXPECT_FALSE(broken);
  EXPECT_FALSE(broken.spec);
  ASSERT_TRUE(broken.err);
  EXPECT_TRUE(a->menubar.barInsts.empty());
  // the metadata falls back to the name, the cache keeps the last good parse
  EXPECT_EQ(barMeta(*a, s).Name, "counter");
  EXPECT_EQ(barMeta(*a, s).Icon, "sparkles");
  EXPECT_EQ(a->menubar.barSpecs.at("counter").Title, "Renamed");
}

// A component whose load does not finish: its build runs off the interface
// thread, once per source. Frames that ask meanwhile, and after it failed,
// build nothing more until the back-off has passed or the source changed.
TEST_F(barAppTest, AFailingBuildRunsOncePerSourceAndNeverOnTheInterfaceThread) {
  useLoop();
  std::atomic<int> builds = 0;
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  auto release = [&] {
    {
      std::lock_guard lock(mu);
      released = true;
    }
    cv.notify_all();
  };
  struct guard {
    std::function<void()> fn;
    ~guard() { fn(); }
  } releaseAtEnd{release};
  a->menubar.newBarInstance = [&](bar::InstanceOptions o) {
    ++builds;
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return released; });  // the load spins until released
    return bar::NewInstance(std::move(o));
  };
  // Every frame asks for the instance through every surface; the refresh
  // loop's pass asks too.
  std::map<std::string, Clock::time_point> last;
  auto frames = [&](const store::Script& s, int n) {
    barInstance bi;
    for (int i = 0; i < n; i++) {
      bi = ensureBarInstance(*a, s);
      refreshBarsDue(*a, clock.Now(), last);
    }
    return bi;
  };
  auto failing = [&](const std::string& word) {
    return component("spin", R"(<bar id="spin" title="Spin"><script><![CDATA[throw new Error(")" + word +
                                 R"(");
export default { render() { return {}; } };]]></script></bar>)");
  };
  a->set.BarPlacements[std::string(vfPingID)] = {.Enabled = false};  // it would be built and ping
  store::Script s = save(failing("never"));

  barInstance bi = frames(s, 50);
  EXPECT_TRUE(bi.building);
  EXPECT_FALSE(bi.inst);
  EXPECT_FALSE(bi.err);
  ASSERT_TRUE(testing::pumpUntil([&] { return builds == 1; }));
  // the interface thread answers while the load is held
  bool answered = false;
  a->post([&] { answered = true; });
  EXPECT_TRUE(testing::pumpUntil([&] { return answered; }));
  EXPECT_TRUE(frames(s, 50).building);
  EXPECT_EQ(builds, 1);

  release();
  ASSERT_TRUE(settle());
  bi = frames(s, 100);
  ASSERT_TRUE(bi.err);
  EXPECT_NE(bi.err->Message().find("never"), std::string::npos) << bi.err->Message();
  ASSERT_TRUE(bi.spec);
  EXPECT_EQ(bi.spec->Title, "Spin");
  EXPECT_EQ(builds, 1);

  // the back-off: the same source again after it, the wait doubling
  struct Step {
    std::chrono::seconds advance;
    int builds;
  };
  auto waits = [&](std::initializer_list<Step> steps) {
    for (const Step& st : steps) {
      clock.Advance(st.advance);
      frames(s, 20);
      ASSERT_TRUE(settle());
      frames(s, 20);
      EXPECT_EQ(builds, st.builds) << "after " << st.advance.count() << " s more";
    }
  };
  waits({Step{barBuildRetryFirst - std::chrono::seconds(1), 1}, Step{std::chrono::seconds(1), 2},
         Step{barBuildRetryFirst, 2}, Step{barBuildRetryFirst, 3}});

  // a changed source is built at once; failing again, it waits the first
  // delay, not the doubled one of the source before; a good one runs
  s = save(failing("still not"));
  frames(s, 20);
  ASSERT_TRUE(settle());
  EXPECT_EQ(builds, 4);
  EXPECT_NE(frames(s, 20).err->Message().find("still not"), std::string::npos);
  waits({Step{barBuildRetryFirst - std::chrono::seconds(1), 4}, Step{std::chrono::seconds(1), 5}});
  s = save(component("spin", bundle("spin", "Spin")));
  frames(s, 20);
  ASSERT_TRUE(settle());
  EXPECT_EQ(builds, 6);
  bi = frames(s, 20);
  ASSERT_TRUE(bi.inst) << (bi.err ? bi.err->Message() : "building");
  EXPECT_EQ(builds, 6);
  closeBarInstances(*a);
}

// A component stored as id whose button logs its cookie credential credID
// in (attrs: the credential's other attributes) and shows the outcome:
// "none", "captured" or the error's message.
std::string capturingBundle(const std::string& id, const std::string& credID, const std::string& attrs) {
  return R"(<bar id=")" + id + R"(" title="Cap"><credentials><credential id=")" + credID +
         R"(" type="cookie" )" + attrs + R"(/></credentials>
<script><![CDATA[
let note = "none";
export default {
  render() {
    return { panel: { type: "Column", children: [
      { type: "Text", children: note },
      { type: "Button", props: { onClick: () => { $vantle.credentials.login(")" +
         credID + R"(").then(
          () => { note = "captured"; $vantle.invalidate(); },
          (e) => { note = e.message; $vantle.invalidate(); }); } }, children: "login" },
    ] } };
  },
};
]]></script></bar>)";
}

// Clicks the login button of a capturingBundle component and waits for its outcome.
std::string loginNote(barInstance& bi) {
  if (!bi.inst->InvokeActionSync("act-1", std::chrono::seconds(5)).Ok) return "no click";
  std::string note;
  const bool shown = testing::pumpUntil([&] {
    const bar::Snapshot snap = bi.inst->Snapshot();
    note = snap.Panel && !snap.Panel->Children.empty() ? snap.Panel->Children[0].Text : "";
    return note != "none";
  });
  return shown ? note : "no outcome";
}

// A component that reads one of its credentials from the user's browser:
// the capture waits for the user's "cookies" grant, asks only a browser on
// this machine, and only for the credential's own sites.
TEST_F(barAppTest, ABrowserCookieCaptureAComponentStartsNeedsGrantLoopbackAndSites) {
  ASSERT_TRUE(a->credMgr);
  auto capturing = [](const std::string& credID, const std::string& attrs) {
    return component("cap", capturingBundle("cap", credID, R"(provider="cdp" )" + attrs));
  };
  struct Case {
    const char* name;
    bool grant;
    std::string attrs, want;
  };
  const std::vector<Case> cases = {
      {"not granted", false, R"(origin="https://app.example" cdp-url="http://127.0.0.1:1")",
       errNeedsGrant({"cookies"}).Message()},
      {"a browser elsewhere", true, R"(origin="https://app.example" cdp-url="http://192.0.2.1:9222")",
       "cred: CDP endpoint \"http://192.0.2.1:9222\" is not on this machine"},
      {"no sites", true, R"(cdp-url="http://127.0.0.1:1")", "cred: credential \"c3\" names no origin or domains*"},
      {"granted for another", true, R"(origin="https://app.example" cdp-url="http://127.0.0.1:1")",
       errNeedsGrant({"cookies"}).Message()},
      {"asked", true, R"(origin="https://app.example" cdp-url="http://127.0.0.1:1")",
       "cred: CDP endpoint unreachable at http://127.0.0.1:1 *"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string credID = "c" + std::to_string(++n);
    // The grant covers what the declared capture reads when it was given.
    const bool other = std::string_view(c.name) == "granted for another";
    const store::Script s = save(capturing(credID, c.attrs));
    std::vector<std::string> scope;
    for (cred::Spec spec : Must(barSpecOf(*a, s))->Credentials) {
      if (other) spec.ID = "c0";
      scope.push_back(cred::CaptureScope::Of(spec).Key());
    }
    setGrant(*a->store, a->set, "cap", "cookies", c.grant, scope);
    barInstance bi = ensureBarInstance(*a, s);
    ASSERT_TRUE(bi) << bi.err->Message();
    ASSERT_TRUE(bi.inst->InvokeActionSync("act-1", std::chrono::seconds(5)).Ok);
    std::string note;
    ASSERT_TRUE(testing::pumpUntil([&] {
      const bar::Snapshot snap = bi.inst->Snapshot();
      note = snap.Panel && !snap.Panel->Children.empty() ? snap.Panel->Children[0].Text : "";
      return note != "none";
    }));
    const std::string want = c.want.ends_with('*') ? c.want.substr(0, c.want.size() - 1) : c.want;
    if (c.want.ends_with('*')) {
      EXPECT_TRUE(note.starts_with(want)) << note;
    }
    else EXPECT_EQ(note, want);
  }

  // The rule follows the credential's owner, whoever starts the capture.
  const cred::StartedBy source = cred::StartedBy::Source;
  cred::Spec mine{.ID = "mine", .Type = "cookie", .Origin = "https://app.example", .Provider = "cdp"};
  EXPECT_TRUE(browserCaptureAllowed(*a, mine, source));
  mine.SourcePlugin = "nobody";
  EXPECT_FALSE(browserCaptureAllowed(*a, mine, source));
  mine.SourcePlugin = std::string(vfPingID);
  EXPECT_TRUE(browserCaptureAllowed(*a, mine, source));
  setGrant(*a->store, a->set, "cap", "cookies", false);
  mine.SourcePlugin = "cap";
  EXPECT_EQ(browserCaptureAllowed(*a, mine, source).error().Message(), errNeedsGrant({"cookies"}).Message());
  // the user's own sync click is the consent of its capture
  EXPECT_TRUE(browserCaptureAllowed(*a, mine, cred::StartedBy::User));

  // It reads every cookie of the browser only for the user's own credential:
  // one a component declared without sites is refused before a browser is asked.
  const cred::Spec bare{.ID = "bare", .Type = "cookie", .Provider = "cdp", .CDPURL = "http://127.0.0.1:1"};
  a->credMgr->RegisterSpecs("cap", {bare});
  auto captured = a->credMgr->Acquire(Context::Background(), bare, 0, cred::Force::Yes, cred::StartedBy::User);
  ASSERT_FALSE(captured);
  EXPECT_EQ(captured.error().Message(), tr("这个凭据由脚本或组件声明，但没有写明 Origin 或域名：内置登录窗不会为它打开"));
}

// A "cookies" grant covers what the capture read when it was given: its
// owner may declare it again the same or narrower, while another site,
// provider or endpoint under the same id asks again. A widget script's
// capture is held to the same rule, and a grant kept as a bare credential id
// covers what that capture read at the next start, no more.
TEST_F(barAppTest, ACookieGrantCoversWhatTheCaptureReads) {
  ASSERT_TRUE(a->credMgr);
  const std::string asked = errNeedsGrant({"cookies"}).Message();
  const std::string given =
      R"(provider="cdp" origin="https://app.example" domains="a.example,b.example" cdp-url="http://127.0.0.1:1")";
  struct Case {
    const char* name;
    std::string attrs;
    bool asks;
  };
  const std::vector<Case> cases = {
      {"the same", given, false},
      {"written otherwise",
       R"(provider="CDP" origin="https://App.example/" domains="b.example, .a.example" cdp-url="http://127.0.0.1:1/")",
       false},
      {"narrower", R"(provider="cdp" domains="a.example" cdp-url="http://127.0.0.1:1")", false},
      {"a site added",
       R"(provider="cdp" origin="https://app.example" domains="a.example,b.example,mail.example" cdp-url="http://127.0.0.1:1")",
       true},
      {"another origin",
       R"(provider="cdp" origin="https://bank.example" domains="a.example,b.example" cdp-url="http://127.0.0.1:1")", true},
      {"another provider",
       R"(provider="ego" origin="https://app.example" domains="a.example,b.example" cdp-url="http://127.0.0.1:1")", true},
      {"another endpoint",
       R"(provider="cdp" origin="https://app.example" domains="a.example,b.example" cdp-url="http://127.0.0.1:2")", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "cap" + std::to_string(++n), credID = "c" + std::to_string(n);
    // Granted for what the first source reads, then the owner writes another.
    const store::Script first = save(component(id, capturingBundle(id, credID, given)));
    ASSERT_TRUE(ensureBarInstance(*a, first));
    std::vector<std::string> scope;
    for (const cred::CaptureScope& cs : barCaptureScopes(**barSpecOf(*a, first))) scope.push_back(cs.Key());
    setGrant(*a->store, a->set, id, "cookies", true, scope);
    barInstance bi = ensureBarInstance(*a, save(component(id, capturingBundle(id, credID, c.attrs))));
    ASSERT_TRUE(bi) << bi.err->Message();
    const std::string note = loginNote(bi);
    EXPECT_EQ(note == asked, c.asks) << note;
    EXPECT_NE(note, "captured");
  }

  // A widget script's capture: a grant recorded without what it reads covers nothing.
  const auto source = cred::StartedBy::Source;
  addScript("w", "export function meta() { return {name: 'W'}; }\nexport function render() { return {}; }");
  const cred::Spec widgets{.ID = "wc", .Type = "cookie", .Origin = "https://app.example", .Provider = "cdp",
                           .SourcePlugin = "w"};
  for (const std::vector<std::string>& scope :
       {std::vector<std::string>{}, std::vector<std::string>{"wc"}, {cred::CaptureScope::Of(widgets).Key()}}) {
    setGrant(*a->store, a->set, "w", "cookies", true, scope);
    EXPECT_EQ(bool(browserCaptureAllowed(*a, widgets, source)), !scope.empty() && scope[0] != "wc")
        << text::Join(scope, ",");
  }

  // A grant kept as credential ids covers, from the next start, what the
  // owner's capture read then; an id it does not own is dropped.
  const store::Script old = save(component("old", capturingBundle("old", "oc", given)));
  ASSERT_TRUE(ensureBarInstance(*a, old));
  a->set.Grants["old"] = {"cookies"};
  a->set.GrantScopes["old"]["cookies"] = {"oc", "c1"};
  Must(a->store->SetSettings(a->set));
  const cred::Spec read = a->credMgr->Get("oc")->Spec;
  open();
  EXPECT_EQ(a->set.GrantScopes["old"]["cookies"], std::vector<std::string>{cred::CaptureScope::Of(read).Key()});
  EXPECT_TRUE(browserCaptureAllowed(*a, read, source));
  cred::Spec wider = read;
  wider.Domains.push_back("mail.example");
  EXPECT_EQ(browserCaptureAllowed(*a, wider, source).error().Message(), asked);
}

// The user's click is the consent of the one capture it starts: a
// component's login, or a re-login after a refusal, that comes after that
// capture returned but before the interface took its answer needs the grant.
TEST_F(barAppTest, TheUsersClickConsentsToItsOwnCaptureOnly) {
  ASSERT_TRUE(a->credMgr);
  a->credMgr->SetCooldown(std::chrono::nanoseconds(0));
  useLoop();
  save(component("cap", capturingBundle("cap", "mine", "")));
  a->credMgr->RegisterSpecs("cap", {{.ID = "mine", .Type = "cookie", .Origin = "https://app.example",
                                     .Provider = "cdp", .CDPURL = "http://127.0.0.1:1"}});
  const cred::Spec spec = a->credMgr->Get("mine")->Spec;
  ASSERT_EQ(spec.SourcePlugin, "cap");

  acquireCredentialAsync(*a, "", spec);
  // The capture returned; its answer waits for the interface thread.
  while (a->tasksRunning() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  struct Case {
    const char* name;
    int64_t status;
    cred::Force force;
  };
  for (const Case& c : {Case{"a component's login", 0, cred::Force::Yes},
                        Case{"a re-login after a refusal", 401, cred::Force::No}}) {
    auto r = a->credMgr->Acquire(Context::Background(), spec, c.status, c.force);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().Message(), errNeedsGrant({"cookies"}).Message()) << c.name;
  }
  // The click's own capture was let through: it asked the browser.
  ASSERT_TRUE(settle());
  EXPECT_NE(a->credForm.note.find("127.0.0.1:1"), std::string::npos) << a->credForm.note;
}

// Credentials recorded under the bundle id of a component imported under a
// suffixed id go to that component at a start, once, when no other source
// could have written them.
TEST_F(barAppTest, CredentialsOfASuffixedImportFollowItsStoredID) {
  ASSERT_TRUE(a->credMgr);
  auto declaring = [](const std::string& bundleID, const std::vector<std::string>& credIDs) {
    std::string decl = "<credentials>";
    for (const std::string& id : credIDs)
      decl += R"(<credential id=")" + id + R"(" type="bearer" origin="https://x.example"/>)";
    return bundle(bundleID, "B", decl + "</credentials>");
  };
  const std::string widget = "export function render() { return {}; }\nexport function meta() { return {name: 'W'";
  addScript("w", widget + "}; }");
  save(component("w-1", declaring("w", {"moved", "late"})));
  save(component("dup-1", declaring("dup", {"twice"})));
  save(component("dup-2", declaring("dup", {"twice"})));
  save(component("same", declaring("same", {"own"})));
  addScript("x", widget + ", credentials: [{id: 'xs', type: 'bearer', origin: 'https://x.example'}]}; }");
  save(component("x-1", declaring("x", {"xs"})));
  save(component("y-1", declaring("y", {})));
  struct Case {
    std::string cred, owner, want;
  };
  const std::vector<Case> cases = {
      {"moved", "w", "w-1"},       // one component of that bundle id, stored under another
      {"twice", "dup", "dup"},     // two: undecided
      {"nobody", "gone", "gone"},  // none
      {"own", "same", "same"},     // stored under its bundle id: its own already
      {"xs", "x", "x"},            // the script stored under the old owner declares it
      {"undeclared", "y", "y"},    // the component does not declare it
      {"hand", "", ""},            // made by the user
  };
  for (const Case& c : cases) {
    a->credMgr->RegisterSpecs(c.owner, {{.ID = c.cred, .Type = "bearer", .Origin = "https://x.example"}});
    ASSERT_EQ(a->credMgr->Get(c.cred)->Spec.SourcePlugin, c.owner);
  }
  a->set.CredOwnersAdopted = false;
  Must(a->store->SetSettings(a->set));
  auto expectOwners = [&](const char* when) {
    for (const Case& c : cases) EXPECT_EQ(a->credMgr->Get(c.cred)->Spec.SourcePlugin, c.want) << when << ": " << c.cred;
  };
  open();
  expectOwners("at the start");
  EXPECT_TRUE(a->set.CredOwnersAdopted);
  EXPECT_TRUE(adoptSuffixedCredentialOwners(*a));
  expectOwners("run again");

  // Once: a record written under the bundle id later stays as written.
  a->credMgr->RegisterSpecs("w", {{.ID = "late", .Type = "bearer", .Origin = "https://x.example"}});
  open();
  EXPECT_EQ(a->credMgr->Get("late")->Spec.SourcePlugin, "w");
}

// Credentials recorded before who made them was kept are settled at a
// start: declared when a stored script declares them, so one whose component
// was deleted stays scoped; any other is the user's.
TEST_F(barAppTest, CredentialsFromBeforeTheirCreatorWasKeptAreSettledAtAStart) {
  ASSERT_TRUE(a->credMgr);
  addScript("x", "export function render() { return {}; }\n"
                 "export function meta() { return {name: 'X', credentials: [{id: 'shared', type: 'cookie'}]}; }");
  for (const char* id : {"shared", "hand"}) {
    Must(a->credMgr->SaveSpec({.ID = id, .Type = "cookie", .Provider = "cdp"}));
    Must(a->credMgr->SaveSecret(id, {.Cookies = {{.Name = "sid", .Value = "1", .Domain = "example.com"}}}));
  }
  const std::filesystem::path file = a->dataDir / "credentials.json";
  Json records = Must(json::Parse(Must(files::ReadFile(file))));
  for (Json& r : records) r["spec"].erase("createdBy");
  Must(files::WriteFileAtomic(file, json::Dump(records), 0600));
  open();
  EXPECT_TRUE(a->credMgr->Get("shared")->Spec.Declared());
  EXPECT_EQ(a->credMgr->Get("shared")->Spec.SourcePlugin, "");  // still shared only by approval
  EXPECT_FALSE(a->credMgr->Get("hand")->Spec.Declared());
}

// What an agent writes into the data folder reaches the running app: a
// deleted component leaves every surface, a changed one loses its instance,
// and a kept one rereads its storage and gets its new inputs.
TEST_F(barAppTest, AnAgentsWritesReachTheRunningInstances) {
  const std::string inputs = R"(<inputs><input name="city" type="string" label="City" default="Paris"/></inputs>)";
  ASSERT_TRUE(ensureBarInstance(*a, save(component("kept", bundle("kept", "Kept", inputs)))));
  ASSERT_TRUE(ensureBarInstance(*a, save(component("gone", bundle("gone")))));
  ASSERT_TRUE(ensureBarInstance(*a, save(component("edited", bundle("edited")))));
  std::vector<std::string> flyoutsClosed, traysRemoved;
  a->menubar.surfaces.closeFlyout = [&](const std::string& id) { flyoutsClosed.push_back(id); };
  a->menubar.surfaces.removeTrayItem = [&](const std::string& id) { traysRemoved.push_back(id); };
  a->mainWindow.barOverlayID = "gone";

  // the agent's side: another store on the same folder, and the kept
  // component's storage file
  {
    auto other = Must(store::Store::Open(a->dataDir, secrets_));
    Must(other->ForgetScript("gone"));
    Must(other->SaveScript(component("edited", bundle("edited", "Edited"))));
    store::Settings set = other->Settings();
    set.ScriptVars["kept"]["city"] = "Oslo";
    Must(other->SetSettings(set));
    auto kv = Must(bar::KVStore::New(bar::StoragePath(a->dataDir.string(), "kept", other->Script("kept")->Holder)));
    Must(kv->Set("written", "by agent"));
  }
  a->reloadFromMCP();

  EXPECT_FALSE(a->menubar.barInsts.contains("gone"));
  EXPECT_FALSE(a->menubar.barSpecs.contains("gone"));
  EXPECT_EQ(flyoutsClosed, std::vector<std::string>{"gone"});
  EXPECT_EQ(traysRemoved, std::vector<std::string>{"gone"});
  EXPECT_EQ(a->mainWindow.barOverlayID, "");
  // the edited one is closed although its new source was parsed during the
  // reload; the next surface that needs it starts it from that source
  EXPECT_FALSE(liveBarInstance(*a, "edited"));
  EXPECT_EQ(ensureBarInstance(*a, *a->store->Script("edited")).inst->Spec().Title, "Edited");
  ASSERT_TRUE(a->menubar.barInsts.contains("kept"));
  bar::Instance* kept = a->menubar.barInsts.at("kept").get();
  EXPECT_EQ(kept->Storage()->Keys(), std::vector<std::string>{"written"});
  EXPECT_EQ(a->set.ScriptVars["kept"]["city"], "Oslo");
}

TEST_F(barAppTest, LiveMenuBarPayload) {
  EXPECT_FALSE(a->mcpMenuBarSnapshot("nope").second);
  Must(a->store->SaveScript({.ID = "tbl", .Name = "tbl", .Kind = "table"}));
  EXPECT_FALSE(a->mcpMenuBarSnapshot("tbl").second);

  // a component that was not running starts, and stays running
  const std::string inputs = R"(<inputs><input name="token" type="password" label="Token"/>
    <input name="spare" type="password" label="Spare"/></inputs>)";
  save(component("pw", bundle("pw", "Secretive", inputs)));
  setBarInput(*a, "pw", "token", "hunter2");
  dropBarInstance(*a, "pw");
  auto [bar, live] = a->mcpMenuBarSnapshot("pw");
  ASSERT_TRUE(live);
  EXPECT_TRUE(a->menubar.barInsts.contains("pw"));
  EXPECT_EQ(bar.size(), 17u) << bar.dump();
  EXPECT_EQ(bar["name"], "Secretive");
  EXPECT_EQ(bar["kind"], "bar");
  EXPECT_EQ(bar["mode"], "panel");
  EXPECT_EQ(bar["display"], "cursor");
  EXPECT_EQ(bar["pinned"], true);
  EXPECT_EQ(bar["inputs"]["token"], "[REDACTED]");
  EXPECT_EQ(bar["inputs"]["spare"], "");
  EXPECT_EQ(bar["error"], "");

  // a bundle that does not read: still live, named by the script, with the error
  save(component("broken", "<bar id=\"broken\">"));
  auto [broken, brokenLive] = a->mcpMenuBarSnapshot("broken");
  ASSERT_TRUE(brokenLive);
  EXPECT_EQ(broken["name"], "broken");
  EXPECT_TRUE(broken["permissions"].is_null());
  EXPECT_NE(broken["error"].get<std::string>(), "");

  // a script card: a remembered view beyond the options falls back to the first
  const std::string src =
      "export function meta() { return {name: 'Card', menubar: true, dims: [{key: 'd', options: "
      "[{value: 7, label: 'seven'}]}]}; }\n"
      "export function render(ctx) { return {title: 'T', big: String(ctx.view.d), menu: [{label: 'm'}]}; }\n";
  addScript("card", src);
  a->dims["card"] = {3};
  a->mcpMenuBarSnapshot("card");
  ASSERT_TRUE(settle());
  auto [card, cardLive] = a->mcpMenuBarSnapshot("card");
  ASSERT_TRUE(cardLive);
  EXPECT_EQ(a->dims["card"], std::vector<int64_t>{0});
  EXPECT_EQ(card.size(), 14u) << card.dump();
  EXPECT_EQ(card["kind"], "script");
  EXPECT_EQ(card["pinned"], false);
  EXPECT_EQ(card["mode"], "menu");
  EXPECT_EQ(card["big"], "7");
  EXPECT_EQ(card["menu"].size(), 1u);
}

// A read-only agent on the app's own MCP service observes and starts
// nothing: a component switched off, one placed on no surface and a widget
// script whose source carries a credential are shown headless over the view
// without secrets, so the site they call hears nothing and no instance or
// run starts. A card that already runs is shown as it is.
TEST_F(barAppTest, ReadOnlyAgentStartsNothing) {
  const std::string token = "cnry-token-X9";
  server.answer("/sched", "{}");
  server.answer("/v", R"({"value": 1})");
  server.answer("/plain", R"({"value": 7})");
  auto caller = [&](const std::string& id) {
    return "<bar id=\"" + id + "\" title=\"" + id +
           "\"><inputs><input name=\"token\" type=\"password\" label=\"Token\"/></inputs><permissions><network "
           "origin=\"" + server.url("") + "\"/></permissions><script><![CDATA[let seen = '--';\nexport default {\n"
           "  async scheduled(env) { seen = await (await fetch('" + server.url("/sched") +
           "?k=' + env.inputs.token, { headers: { Authorization: 'Bearer ' + env.inputs.token } })).text(); },\n"
           "  render(env) { return { tray: { title: seen }, panel: h('Text', {}, env.inputs.token) }; },\n"
           "};]]></script></bar>";
  };
  save(component("off", caller("off")));
  save(component("nowhere", caller("nowhere")));
  const store::Script w = addScript(
      "w", sourceScript(server.url("/v") + "?t={cred.tok.token}",
                        "menubar: true, credentials: [{id: 'tok', name: 'T', type: 'token', origin: '" +
                            server.url("") + "'}]"));
  const store::Script plain = addScript("plain", sourceScript(server.url("/plain"), "menubar: true"));
  a->set.BarPlacements["off"] = {.Enabled = false, .MenuBar = true};
  a->set.BarPlacements["nowhere"] = {.Enabled = true};
  a->set.MenuBar = {"w", "plain"};
  Must(a->store->SetSettings(a->set));
  setBarInput(*a, "off", "token", token);
  setBarInput(*a, "nowhere", "token", token);
  a->credMgr->RegisterSpecs("w", {{.ID = "tok", .Name = "T", .Type = "token", .Origin = server.url("")}});
  Must(a->credMgr->SaveSecret("tok", cred::SecretPayload{.Type = "token", .Token = token}));
  EXPECT_EQ(ensureCard(plain).res.Big, "7");
  const size_t runsBefore = a->runs.size();

  a->set.MCP.ReadOnly = true;
  Must(a->store->SetSettings(a->set));
  const mcpsvc::Server srv = mcpServerFor(a->mcpHostOf(), Context::Background());
  std::map<std::string, Json> shown;
  for (const std::string id : {"", "off", "nowhere", "w", "plain"}) {
    const Json args = id.empty() ? Json::object() : Json{{"id", id}};
    auto r = srv.callCtx(Context::Background(), "menubar_show", &args);
    ASSERT_TRUE(r) << id << ": " << r.error().Message();
    EXPECT_EQ(r->find(token), std::string::npos) << id << ":\n" << *r;
    shown[id] = Must(json::Parse(*r));
  }
  EXPECT_EQ(server.hits("/sched"), 0);
  EXPECT_EQ(server.hits("/v"), 0);
  EXPECT_EQ(server.hits("/plain"), 1);
  EXPECT_FALSE(liveBarInstance(*a, "off"));
  EXPECT_FALSE(liveBarInstance(*a, "nowhere"));
  EXPECT_EQ(a->runs.size(), runsBefore);
  for (const auto& [key, st] : a->runs) EXPECT_FALSE(key.starts_with("w")) << key;
  EXPECT_EQ(shown["off"]["items"][0]["id"], "off");
  EXPECT_EQ(shown["w"]["items"][0]["id"], "w");
  EXPECT_EQ(shown["plain"]["items"][0]["big"], "7") << "the kept result, not a headless render";
}

TEST_F(barAppTest, RefreshCadenceFollowsTheComponentPeriod) {
  save(component("c60", bundle("c60")));  // refresh 60s, no placement: in the tray
  store::Script hidden = component("hidden", bundle("hidden"));
  save(hidden);
  a->set.BarPlacements["hidden"] = {.Enabled = true};  // placed nowhere, not on the board
  store::Script disabled = component("disabled", bundle("disabled"));
  save(disabled);
  a->set.BarPlacements["disabled"] = {.Enabled = false, .MenuBar = true};

  std::map<std::string, Clock::time_point> last;
  const Clock::time_point t0 = clock.Now();
  struct Step {
    int sec;
    bool refreshed;
  };
  for (const Step& st : std::vector<Step>{{0, true}, {15, false}, {45, false}, {60, true}, {75, false}, {120, true}}) {
    const Clock::time_point tick = t0 + std::chrono::seconds(st.sec);
    refreshBarsDue(*a, tick, last);
    ASSERT_TRUE(last.contains("c60"));
    EXPECT_EQ(last["c60"] == tick, st.refreshed) << st.sec;
  }
  EXPECT_FALSE(last.contains("hidden"));
  EXPECT_FALSE(last.contains("disabled"));
  EXPECT_FALSE(a->menubar.barInsts.contains("hidden"));

  a->set.Offline = true;
  const auto before = last;
  refreshBarsDue(*a, t0 + std::chrono::hours(1), last);
  EXPECT_EQ(last, before);
}

TEST_F(barAppTest, LoopPostsAPassPerTick) {
  useLoop();
  save(component("c60", bundle("c60")));
  const Clock::time_point t0 = clock.Now();
  int ticks = 0;
  // Two ticks on the fake clock, then the loop ends.
  ticker t(clock, barLoopPeriod, [&](const Context&, Clock::time_point until) {
    if (++ticks > 2) return false;
    clock.Set(until);
    return true;
  });
  barLoop(*a, Context::Background(), t);
  ASSERT_TRUE(testing::pumpUntil([&] { return a->menubar.barLastRefresh.contains("c60"); }));
  settle();
  // the first pass, one period after the start, refreshed it; the second was too soon
  EXPECT_EQ(a->menubar.barLastRefresh.at("c60"), t0 + barLoopPeriod);
}

TEST_F(barAppTest, ManualRefreshStates) {
  save(component("good", bundle("good")));
  save(component("broken", "<bar id=\"broken\">"));
  addScript("widget", "export function render() { return {}; }");
  struct Case {
    std::string id;
    refreshPhase want;
    std::string msg;
  };
  for (const Case& c : std::vector<Case>{{"good", refreshPhase::succeeded, ""},
                                         {"missing", refreshPhase::failed, "找不到组件"},
                                         {"widget", refreshPhase::failed, "找不到组件"},
                                         {"broken", refreshPhase::failed, ".bar"}}) {
    refreshBar(*a, c.id);
    const refreshState st = a->refreshStateOf(c.id);
    EXPECT_EQ(st.phase, c.want) << c.id;
    EXPECT_NE(st.errMsg.find(c.msg), std::string::npos) << c.id << ": " << st.errMsg;
    EXPECT_FALSE(a->refreshing.contains(c.id)) << c.id;
  }
}

TEST_F(barAppTest, ImportCollisions) {
  addScript("weather", "export function render() { return {}; }");
  clock.Set(Clock::time_point(std::chrono::nanoseconds(1700000000123456789)));
  struct Case {
    std::string id;
    std::string wantID;
  };
  for (const Case& c : std::vector<Case>{{"weather", "weather-1700000000123456789"},
                                         {"vf-ping", "vf-ping-1700000000123456789"},
                                         {"fresh", "fresh"}}) {
    auto s = importBarSource(*a, bundle(c.id), barClash::replace);
    ASSERT_TRUE(s) << s.error().Message();
    EXPECT_EQ(s->ID, c.wantID);
    EXPECT_EQ(s->Origin, "user");
    EXPECT_EQ(a->mainWindow.barSelectedID, c.wantID);
    EXPECT_EQ(a->menubar.barSpecs.at(c.wantID).ID, c.id);  // the parsed bundle keeps its own id
  }
  EXPECT_FALSE(a->store->Script("weather")->IsBar());
  EXPECT_TRUE(trustedBar(*a->store->Script(vfPingID)));

  auto bad = importBarSource(*a, "not a bundle", barClash::replace);
  EXPECT_FALSE(bad);
  EXPECT_EQ(barScripts(*a).size(), 4u);
}

TEST_F(barAppTest, ReimportReplacesAndKeepsState) {
  auto first = importBarSource(*a, bundle("mine"), barClash::replace);
  ASSERT_TRUE(first);
  store::Script s = *a->store->Script("mine");
  s.Home = true;
  save(s);
  barInstance bi = ensureBarInstance(*a, s);
  ASSERT_TRUE(bi);
  ASSERT_TRUE(bi.inst->Storage());
  Must(bi.inst->Cookies()->SetHeader("https://example.test/", "sid=1"));
  setBarPlacement(*a, "mine", {.Enabled = true, .BottomBar = true});
  setBarInput(*a, "mine", "city", "Oslo");

  auto second = importBarSource(*a, bundle("mine", "Second"), barClash::replace);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->ID, "mine");
  EXPECT_FALSE(a->store->Script("mine")->Home);
  EXPECT_FALSE(a->menubar.barInsts.contains("mine"));  // closed: the next use rebuilds it
  EXPECT_EQ(barCookieCount(*a, "mine"), 1);
  EXPECT_TRUE(a->set.BarPlacements.at("mine").BottomBar);
  EXPECT_EQ(a->set.ScriptVars.at("mine").at("city"), "Oslo");
  barInstance again = ensureBarInstance(*a, *a->store->Script("mine"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again.spec->Title, "Second");
}

// An import over a stored user component of the same id: nothing of the
// stored one changes hands without the user's word; a confirmed update keeps
// its state, a declined one goes beside it under a new id.
TEST_F(barAppTest, ImportOverAUserComponentAsksFirst) {
  ASSERT_TRUE(a->credMgr);
  clock.Set(Clock::time_point(std::chrono::nanoseconds(1700000000123456789)));
  // Code that shows what it reads of the credential acct.
  auto text = [](const std::string& id, const std::string& title) {
    return R"(<bar id=")" + id + R"(" title=")" + title + R"(">
  <credentials><credential id="acct" type="bearer" origin="https://acct.example.com"/></credentials>
  <script><![CDATA[
export default { render() { return { tray: { title: "token:" + ($vantle.credentials.get("acct").token ?? "") } }; } };
]]></script></bar>)";
  };
  const std::string oldText = text("mine", "Old");
  const std::string dir = a->dataDir.string();
  auto stored = [&](const std::string& id) {
    return Must(bar::KVStore::New(bar::StoragePath(dir, id, a->store->Script(id)->Holder)))->Get("k");
  };
  enum class reply { none, yes, no, cancel };
  struct Case {
    std::string what, importID;
    reply answer;
    bool wantAsked;
    std::string wantID;     // empty: nothing imported
    std::string wantToken;  // what the imported code reads of the stored component's credential
  };
  const std::vector<Case> cases = {
      {"a new id imports without asking", "other", reply::none, false, "other", ""},
      {"the same id asks; no imports beside it", "mine", reply::no, true, "mine-1700000000123456789", ""},
      {"the same id asks; cancel imports nothing", "mine", reply::cancel, true, "", ""},
      {"the same id asks; yes replaces it and keeps its state", "mine", reply::yes, true, "mine", "their-token"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The stored component owns a credential with a secret, a cookie and a stored value.
    save(component("mine", oldText));
    a->credMgr->RegisterSpecs("mine", {{.ID = "acct", .Type = "bearer", .Origin = "https://acct.example.com"}});
    Must(a->credMgr->SaveSecret("acct", {.Type = "bearer", .Token = "their-token"}));
    Must(importBarCookies(*a, "mine", "https://acct.example.com/", "sid=1"));
    Must(Must(bar::KVStore::New(bar::StoragePath(dir, "mine", a->store->Script("mine")->Holder)))->Set("k", "v"));
    const size_t before = a->store->Scripts().size();
    const std::string newText = text(c.importID, "New");

    std::optional<Result<store::Script>> got;
    importBarAsking(*a, newText, [&](const Result<store::Script>& r) { got = r; });
    EXPECT_EQ(a->menubar.replaceAsk.has_value(), c.wantAsked);
    if (c.wantAsked) {
      EXPECT_FALSE(got) << "nothing is imported before the answer";
      EXPECT_EQ(a->store->Script("mine")->Source, oldText);
      std::optional<barClash> answer;
      if (c.answer == reply::yes) answer = barClash::replace;
      if (c.answer == reply::no) answer = barClash::beside;
      answerBarReplace(*a, answer);
      EXPECT_FALSE(a->menubar.replaceAsk);
    }
    if (c.wantID.empty()) {
      EXPECT_FALSE(got);
      EXPECT_EQ(a->store->Scripts().size(), before);
    } else {
      ASSERT_TRUE(got && *got) << (got ? got->error().Message() : "no outcome");
      EXPECT_EQ((*got)->ID, c.wantID);
      EXPECT_EQ(a->mainWindow.barSelectedID, c.wantID);
      EXPECT_EQ(a->store->Script(c.wantID)->Source, newText);
      barInstance bi = ensureBarInstance(*a, *a->store->Script(c.wantID));
      ASSERT_TRUE(bi) << bi.err->Message();
      EXPECT_EQ(bi.inst->Snapshot().Tray->Title, "token:" + c.wantToken);
    }
    // The stored component keeps its cookies, storage and credential, and
    // its own code unless the user let it be replaced.
    EXPECT_EQ(a->store->Script("mine")->Source, c.answer == reply::yes ? newText : oldText);
    EXPECT_EQ(barCookieCount(*a, "mine"), 1);
    EXPECT_EQ(stored("mine"), "v");
    EXPECT_EQ(a->credMgr->Get("acct")->Spec.SourcePlugin, "mine");
    if (!c.wantID.empty() && c.wantID != "mine") {
      EXPECT_EQ(barCookieCount(*a, c.wantID), 0);
      EXPECT_FALSE(stored(c.wantID));
    }
  }
}

TEST_F(barAppTest, DeleteRemovesEverythingOfTheComponent) {
  ASSERT_TRUE(importBarSource(*a, bundle("one"), barClash::replace));
  ASSERT_TRUE(importBarSource(*a, bundle("two"), barClash::replace));
  std::vector<std::string> closed, removed;
  int syncs = 0;
  a->menubar.surfaces.closeFlyout = [&](const std::string& id) { closed.push_back(id); };
  a->menubar.surfaces.removeTrayItem = [&](const std::string& id) { removed.push_back(id); };
  a->menubar.surfaces.syncBarMenuBar = [&] { ++syncs; };
  ASSERT_TRUE(ensureBarInstance(*a, *a->store->Script("two")));
  setBarPlacement(*a, "two", {.Enabled = true, .Shortcut = true});
  setBarInput(*a, "two", "city", "Oslo");
  setGrant(*a->store, a->set, "two", credNeed("gh"), true);
  Must(importBarCookies(*a, "two", "https://example.test/", "sid=1"));
  const std::string dir = bar::ComponentDataDir(a->dataDir.string(), "two", "");
  ASSERT_TRUE(std::filesystem::exists(dir));
  a->mainWindow.barOverlayID = "two";
  ASSERT_EQ(a->mainWindow.barSelectedID, "two");

  ASSERT_TRUE(deleteBarComponent(*a, "two"));
  EXPECT_FALSE(a->store->Script("two"));
  EXPECT_FALSE(a->menubar.barInsts.contains("two"));
  EXPECT_FALSE(a->menubar.barSpecs.contains("two"));
  EXPECT_EQ(closed, std::vector<std::string>{"two"});
  EXPECT_EQ(removed, std::vector<std::string>{"two"});
  EXPECT_FALSE(std::filesystem::exists(dir));
  EXPECT_FALSE(a->store->Settings().BarPlacements.contains("two"));
  EXPECT_FALSE(a->store->Settings().Grants.contains("two"));  // a later import asks again
  EXPECT_FALSE(a->set.ScriptVars.contains("two"));  // no input value reaches a later component
  EXPECT_EQ(a->mainWindow.barOverlayID, "");
  EXPECT_EQ(a->mainWindow.barSelectedID, vfPingID);  // the first remaining component
  EXPECT_GE(syncs, 1);

  for (const store::Script& s : barScripts(*a)) ASSERT_TRUE(deleteBarComponent(*a, s.ID));
  EXPECT_EQ(a->mainWindow.barSelectedID, "");
}

TEST_F(barAppTest, CookieImportChoosesCurlOrHeader) {
  struct Case {
    std::string text;
    int want;         // cookies stored
    std::string err;  // or the start of the error
  };
  const std::vector<Case> cases = {
      {"curl https://example.test/ -H 'Cookie: a=1; b=2'", 2, ""},
      {"  sid=9  ", 1, ""},
      // taken as a command line: the curl reader's error, not the header's
      {"CURL https://example.test/ -H 'Cookie: c=3'", 0, "多余的内容"},
      // four letters alone are a header without a usable pair
      {"curl", 0, "没有解析到有效的 Cookie"},
      {"  \n", 0, "请输入 curl 命令或 Cookie 字符串"},
  };
  for (const Case& c : cases) {
    auto n = importBarCookies(*a, "w", "https://example.test/", c.text);
    if (c.err.empty()) {
      ASSERT_TRUE(n) << c.text << ": " << n.error().Message();
      EXPECT_EQ(*n, c.want) << c.text;
    } else {
      ASSERT_FALSE(n) << c.text;
      EXPECT_TRUE(n.error().Message().starts_with(c.err)) << c.text << ": " << n.error().Message();
    }
  }
  EXPECT_EQ(barCookieCount(*a, "w"), 3);
  ASSERT_TRUE(clearBarCookies(*a, "w"));
  EXPECT_EQ(barCookieCount(*a, "w"), 0);
}

TEST_F(barAppTest, PasswordInputsStayOutOfTheDataFile) {
  const std::string inputs = R"(<inputs><input name="token" type="password" label="Token"/>
    <input name="city" type="string" label="City" default="Paris"/></inputs>)";
  store::Script s = save(component("secret", bundle("secret", "S", inputs)));
  setBarInput(*a, "secret", "token", "hunter2");
  setBarInput(*a, "secret", "city", "Oslo");
  const std::string file = Must(files::ReadFile(a->store->Path()));
  EXPECT_EQ(file.find("hunter2"), std::string::npos);
  EXPECT_NE(file.find("Oslo"), std::string::npos);
  open();  // read back from the secret store
  const auto values = barInputValues(a->set, "secret", **barSpecOf(*a, s));
  EXPECT_EQ(values.at("token"), "hunter2");
  EXPECT_EQ(values.at("city"), "Oslo");
}

// Running a task and reading what it printed take the same grant; the
// display style, which holds no output, needs only the declaration.
TEST_F(barAppTest, CommandRunAndOutputNeedTheExecGrant) {
  const std::string perms = R"(<permissions><command id="net-ping"/></permissions>)";
  save(component("pinger", bundle("pinger", "P", perms)));
  barCommandBridge bridge(*a, "pinger");
  const std::string needs = errNeedsGrant({"exec"}).Message();
  auto denied = bridge.Run(Context::Background(), "net-ping", {{"host", "127.0.0.1"}, {"count", "1"}});
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().Message(), needs);
  auto history = bridge.History("net-ping", 5);
  ASSERT_FALSE(history);
  EXPECT_EQ(history.error().Message(), needs);
  auto latest = bridge.Latest("net-ping");
  ASSERT_FALSE(latest);
  EXPECT_EQ(latest.error().Message(), needs);
  (void)bridge.Style("net-ping");

  setGrant(*a->store, a->set, "pinger", "exec", true, {"net-ping"});
  auto ran = bridge.Run(Context::Background(), "net-ping", {{"host", "127.0.0.1"}, {"count", "1"}});
  ASSERT_TRUE(ran) << ran.error().Message();
  EXPECT_EQ(ran->CommandID, "net-ping");
  EXPECT_EQ(Must(bridge.History("net-ping", 5)).size(), 1u);
  EXPECT_TRUE(Must(bridge.Latest("net-ping")));

  // The component's own calls: refused with the grant's text until it is given.
  setGrant(*a->store, a->set, "pinger", "exec", false);
  const std::string reader = R"(<permissions><command id="net-ping"/></permissions>
    <script><![CDATA[
      let out = "";
      const step = (f) => { try { return f() ?? "ok"; } catch (e) { return e.message; } };
      export default { render() { return { tray: { title: out }, panel: { type: "Button", props: { onClick: () => {
        out = [step(() => { $vantle.command.latest("net-ping"); }), step(() => { $vantle.command.history("net-ping"); }),
               step(() => $vantle.command.resolve("net-ping").fields.resolvedIp?.value ?? "no output")].join("|");
      } } } }; } };
    ]]></script>)";
  store::Script s = save(component("reader", R"(<bar protocol-version="0" version="1.0.0" id="reader" title="R">)" + reader + "</bar>"));
  barInstance bi = ensureBarInstance(*a, s);
  ASSERT_TRUE(bi) << bi.err->Message();
  auto shown = [&] { return bi.inst->InvokeActionSync("act-1", std::chrono::seconds(10)).Snap.Tray->Title; };
  // Resolving without the grant shows the starting record, not the output.
  EXPECT_EQ(shown(), needs + "|" + needs + "|no output");
  setGrant(*a->store, a->set, "reader", "exec", true, {"net-ping"});
  EXPECT_EQ(shown(), "ok|ok|127.0.0.1");
}

// A refusal of the host reaches the component in the interface's words: a
// task already running says so in English on an English interface.
TEST_F(barAppTest, ARefusedRunSpeaksTheInterfaceLanguage) {
  a->set.AllowExec = true;
  Must(a->store->SetSettings(a->set));
  const std::filesystem::path started = dir_ / "started";
  Must(a->store->SaveCommand({.ID = "slow", .Name = "slow", .Command = "touch '" + started.string() + "'; sleep 100",
                              .Timeout = 120}));
  save(component("runner", bundle("runner", "R", R"(<permissions><command id="slow"/></permissions>)")));
  setGrant(*a->store, a->set, "runner", "exec", true, {"slow"});
  barCommandBridge bridge(*a, "runner");
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread first([&, ctx = ctx] { (void)bridge.Run(ctx, "slow", {}); });
  while (!std::filesystem::exists(started)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (const std::string lang : {"en", "zh"}) {
    setLang(lang);
    auto second = bridge.Run(Context::Background(), "slow", {});
    ASSERT_FALSE(second);
    EXPECT_TRUE(Is(second.error(), cmdrun::errCommandBusy));
    EXPECT_EQ(second.error().Message(), lang == "en" ? "This command is running already; wait for it to finish"
                                                     : "该命令正在运行中，请等待本次执行结束");
  }
  cancel();
  first.join();
}

// Imports and writes: everything a component is granted or owns follows its
// stored id, and a grant covers what was declared when it was given.
TEST_F(barAppTest, ImportsAndWritesKeepOnlyWhatWasGranted) {
  ASSERT_TRUE(a->credMgr);
  clock.Set(Clock::time_point(std::chrono::nanoseconds(1700000000123456789)));
  const std::string suffix = "-1700000000123456789";
  // A widget script owns the credential gh and its token.
  const std::string decl = R"(<credentials><credential id="gh" type="bearer" origin="https://gh.example.com"/></credentials>)";
  addScript("gh-stars", "export function meta() { return {name: 'S', credentials: "
                        "[{id: 'gh', type: 'bearer', origin: 'https://gh.example.com'}]}; }\n"
                        "export function render() { return {}; }");
  a->credMgr->RegisterSpecs("gh-stars", {{.ID = "gh", .Type = "bearer", .Origin = "https://gh.example.com"}});
  Must(a->credMgr->SaveSecret("gh", {.Type = "bearer", .Token = "their-token"}));
  // A user component granted "exec" for the one task it declared.
  const std::string ping = R"(<permissions><command id="net-ping"/></permissions>)";
  const std::string any = R"(<permissions><command id="*"/></permissions>)";
  save(component("pinger", bundle("pinger", "P", ping)));
  setGrant(*a->store, a->set, "pinger", "exec", true, {"net-ping"});
  ASSERT_TRUE(barExecGranted(a->set, *a->store->Script("pinger")));

  // A component that shows whether it received the token.
  auto tokenBundle = [&](const std::string& id) {
    return R"(<bar id=")" + id + R"(" title="T">)" + decl + R"(<script><![CDATA[
export default { render() { return { tray: { title: "token:" + ($vantle.credentials.get("gh").token ?? "") } }; } };
]]></script></bar>)";
  };
  struct Case {
    std::string what, text, wantID;
    bool wantExec, wantToken;
  };
  const std::vector<Case> cases = {
      {"no clash", bundle("fresh", "F", ping), "fresh", false, false},
      {"clash with a granted user component declaring more", bundle("pinger", "P2", any), "pinger", false, false},
      // The grant is kept: declaring what it covered again needs no new one.
      {"the same component declaring the same again", bundle("pinger", "P3", ping), "pinger", true, false},
      {"clash with a widget script", tokenBundle("gh-stars"), "gh-stars" + suffix, false, false},
      {"built-in", bundle("vf-ping", "V", ping), "vf-ping" + suffix, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = importBarSource(*a, c.text, barClash::replace);
    ASSERT_TRUE(s) << s.error().Message();
    EXPECT_EQ(s->ID, c.wantID);
    EXPECT_EQ(barExecGranted(a->store->Settings(), *s), c.wantExec);
    barCommandBridge bridge(*a, s->ID);
    EXPECT_EQ(bool(bridge.Run(Context::Background(), "net-ping", {{"host", "127.0.0.1"}, {"count", "1"}})),
              c.wantExec);
    barInstance bi = ensureBarInstance(*a, *s);
    ASSERT_TRUE(bi) << bi.err->Message();
    if (c.text.find("credentials.get") != std::string::npos) {
      EXPECT_EQ(bi.inst->Snapshot().Tray->Title, c.wantToken ? "token:their-token" : "token:");
    }
  }
  EXPECT_EQ(a->credMgr->Get("gh")->Spec.SourcePlugin, "gh-stars");
  EXPECT_TRUE(trustedBar(*a->store->Script(vfPingID)));

  // An editor save or an agent's write of more commands asks again too.
  store::Script pinger = *a->store->Script("pinger");
  ASSERT_TRUE(barExecGranted(a->set, pinger));
  pinger.Source = bundle("pinger", "P4", R"(<permissions><command id="net-ping"/><command id="rm-rf"/></permissions>)");
  save(pinger);
  EXPECT_FALSE(barExecGranted(a->store->Settings(), pinger));

  // The renamed import sees the token once the user approves it, and no longer after a revoke.
  const std::string renamed = "gh-stars" + suffix;
  for (bool approve : {true, false}) {
    setGrant(*a->store, a->set, renamed, credNeed("gh"), approve);
    barInstance bi = ensureBarInstance(*a, *a->store->Script(renamed));
    ASSERT_TRUE(bi);
    bi.inst->RefreshRender();
    ASSERT_TRUE(bi.inst->WaitIdle(std::chrono::seconds(5)));
    EXPECT_EQ(bi.inst->Snapshot().Tray->Title, approve ? "token:their-token" : "token:");
  }
}

// A failed ping is told in the interface language from what ping said and
// how it ended, not as the exit status of a process.
TEST_F(barAppTest, VfPingTellsWhyAPingFailed) {
  a->set.Offline = true;  // the component only reads the history then
  Must(a->store->SetSettings(a->set));
  struct Case {
    const char* name;
    cmdrun::Record rec;
    std::string en, zh;
  };
  const cmdrun::StringMap params = {{"host", "10.9.9.9"}};
  const std::vector<Case> cases = {
      {"no reply", {.Params = params, .ExitCode = 1, .Stdout = "3 packets transmitted, 0 received, 100% packet loss",
                    .Error = "exit status 1"},
       "No reply from 10.9.9.9", "10.9.9.9 没有回应"},
      {"unknown host", {.Params = params, .ExitCode = 2, .Stderr = "ping: 10.9.9.9: Name or service not known",
                        .Error = "ping: 10.9.9.9: Name or service not known"},
       "Cannot find the host 10.9.9.9", "找不到主机 10.9.9.9"},
      {"no route", {.Params = params, .ExitCode = 2, .Stderr = "ping: connect: Network is unreachable",
                    .Error = "ping: connect: Network is unreachable"},
       "No network route to 10.9.9.9", "网络到不了 10.9.9.9"},
      {"too long", {.Params = params, .ExitCode = -1, .Error = "执行超时（>10s）"}, "Ping took too long", "Ping 超时"},
      {"anything else", {.Params = params, .ExitCode = 3, .Error = "exit status 3"}, "Ping failed", "Ping 失败"},
  };
  int64_t t = 1'700'000'000'000;
  for (const Case& c : cases) {
    cmdrun::Record rec = c.rec;
    rec.ID = std::to_string(++t);
    rec.CommandID = "net-ping";
    rec.T = t;
    Must(a->cmdHistory->Append("net-ping", rec, 200));
    for (const char* lang : {"en", "zh"}) {
      setLang(lang);
      dropBarInstance(*a, std::string(vfPingID));
      barInstance bi = ensureBarInstance(*a, *a->store->Script(vfPingID));
      ASSERT_TRUE(bi) << bi.err->Message();
      ASSERT_TRUE(bi.inst->WaitIdle(std::chrono::seconds(10)));
      const bar::Snapshot snap = bi.inst->Snapshot();
      ASSERT_TRUE(snap.Tray) << c.name;
      EXPECT_EQ(snap.Tray->Error, std::string_view(lang) == "en" ? c.en : c.zh) << c.name << " " << lang;
      if (&c != &cases.front() || !snap.Panel) continue;
      // The panel's banner says the same; kept as a picture to look at.
      ui::EnsureGuiApp();
      ui::Headless h({.size = {300, 460}});
      h.Settle([&](ui::Frame& f) {
        applySkin(f);
        const barTheme th = barThemeFor(f, 0);
        ui::Column page(f, {.fillWidth = true, .fillHeight = true, .background = th.surface});
        renderBarPanelInteractive(f, "glass", {}, {}, 300, snap, th);
      });
      EXPECT_TRUE(h.FindText(snap.Tray->Error));
      ASSERT_TRUE(h.Picture().SavePNG(testing::artefactDir() + "/vf-ping-no-reply-" + lang + ".png"));
    }
  }
  setLang("zh");
}

TEST_F(barAppTest, VfPingRunsItsTask) {
  a->set.ScriptVars["vf-ping"]["host"] = "127.0.0.1";
  a->set.ScriptVars["vf-ping"]["count"] = "1";
  Must(a->store->SetSettings(a->set));
  barInstance bi = ensureBarInstance(*a, *a->store->Script(vfPingID));
  ASSERT_TRUE(bi) << bi.err->Message();
  ASSERT_TRUE(bi.inst->WaitIdle(std::chrono::seconds(15)));
  auto latest = Must(a->cmdHistory->Latest("net-ping"));
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->Params.at("host"), "127.0.0.1");
  const bar::Snapshot snap = bi.inst->Snapshot();
  ASSERT_TRUE(snap.Tray);
  EXPECT_TRUE(snap.Tray->Title.ends_with("ms") || snap.Tray->Title == "失败") << snap.Tray->Title;
  EXPECT_EQ(snap.Error, "");

  ui::EnsureGuiApp();
  for (const char* theme : {"light", "dark"}) {
    bi.inst->SetAppearance(theme, false);
    ASSERT_TRUE(bi.inst->WaitIdle(std::chrono::seconds(5)));
    const bar::Snapshot shown = bi.inst->Snapshot();
    ASSERT_TRUE(shown.Panel);
    ui::Headless h({.size = {300, 460}});
    h.SetDark(std::string(theme) == "dark");
    h.Settle([&](ui::Frame& f) {
      applySkin(f);
      const barTheme c = barThemeFor(f, 0);
      ui::Column page(f, {.fillWidth = true, .fillHeight = true, .background = c.surface});
      renderBarPanelInteractive(f, "glass", {}, {}, 300, shown, c);
    });
    ASSERT_TRUE(h.Picture().SavePNG(testing::artefactDir() + "/vf-ping-panel-" + theme + ".png"));
    EXPECT_TRUE(h.FindText("127.0.0.1"));
  }

  // A ping from the panel marks its button for a moment: the mark comes
  // beside the label, never in its place.
  std::function<const bar::Node*(const bar::Node&)> button = [&](const bar::Node& n) -> const bar::Node* {
    if (n.Type == "Button" && n.Props.is_object() && n.Props.value("variant", "") == "primary") return &n;
    for (const bar::Node& c : n.Children)
      if (const bar::Node* b = button(c)) return b;
    return nullptr;
  };
  const bar::Snapshot before = bi.inst->Snapshot();
  ASSERT_TRUE(before.Panel && button(*before.Panel));
  EXPECT_EQ(bar::CollectTexts(button(*before.Panel)), std::vector<std::string>{"Ping"});
  bi.inst->InvokeAction(button(*before.Panel)->OnClickID);
  bool marked = false;
  for (int i = 0; i < 2000 && !marked; i++) {
    const bar::Snapshot now = bi.inst->Snapshot();
    const bar::Node* b = now.Panel ? button(*now.Panel) : nullptr;
    if (b && b->Props.is_object() && b->Props.contains("icon")) {
      marked = true;
      EXPECT_EQ(bar::CollectTexts(b), std::vector<std::string>{"Ping"});
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  EXPECT_TRUE(marked);
}

// A run reads the jar of the holder it was started for: one that outlives
// its script (deleted, the id stored anew) gets none of the next holder's
// cookies; a copy without a holder runs as the id's holder of now.
TEST_F(barAppTest, ARunReadsOnlyItsOwnHoldersJar) {
  const std::string url = "https://site.example/me";
  auto jarOf = [&](const std::string& holder) {
    return Must(bar::CookieJar::New(bar::CookiesPath(a->dataDir.string(), "acct", holder)));
  };
  save(component("acct", bundle("acct")));
  const store::Script old = *a->store->Script("acct");
  Must(jarOf(old.Holder)->SetHeader(url, "sid=old"));
  EXPECT_EQ(a->envRef().jarCookies(old, url), "sid=old");

  Must(a->forgetScript("acct"));
  save(component("acct", bundle("acct")));
  const store::Script next = *a->store->Script("acct");
  ASSERT_NE(next.Holder, old.Holder);
  Must(jarOf(next.Holder)->SetHeader(url, "sid=next"));
  EXPECT_EQ(a->envRef().jarCookies(old, url), "");
  EXPECT_EQ(a->envRef().jarCookies(next, url), "sid=next");
  store::Script unheld = next;
  unheld.Holder.clear();
  EXPECT_EQ(a->envRef().jarCookies(unheld, url), "sid=next");
  unheld.ID = "nobody";
  EXPECT_EQ(a->envRef().jarCookies(unheld, url), "");
}

}  // namespace
}  // namespace vf
