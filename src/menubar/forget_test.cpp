// A deletion ends everything its id held: whichever path deletes a component,
// widget script or plugin, whatever is later stored under the same id starts
// with nothing of it (no credential, grant, cookie, storage or kept result),
// even when the deleted holder's instance or settings copy writes late.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_test_fixture.h"
#include "app/grants.h"
#include "editor/drafts.h"
#include "internal/bar/cookie_jar.h"
#include "internal/bar/kv_store.h"
#include "internal/cache/cache.h"
#include "internal/base/files.h"
#include "internal/cred/capture_scope.h"
#include "internal/cred/manager.h"
#include "internal/mcpsvc/mcpsvc.h"
#include "internal/ui/headless.h"
#include "menubar/instances.h"

namespace vf {
namespace {

using namespace std::chrono_literals;

class forgetTest : public testing::appTest {
 protected:
  void SetUp() override {
    ui::EnsureGuiApp();
    appTest::SetUp();
  }

  // The credential every holder of an id declares, on the loopback server.
  cred::Spec acct() const { return {.ID = "acct", .Type = "bearer", .Origin = server.url("")}; }
  std::string scopeKey() const {
    cred::Spec s = acct();
    s.Provider = "cdp";
    return cred::CaptureScope::Of(s).Key();
  }

  // A component that shows what credentials.get gives it and sends one
  // request to the server (its first action).
  std::string component(const std::string& id) const {
    const std::string base = server.url("");
    return R"(<bar id=")" + id + R"(" title="Acct"><permissions><network origin=")" + base +
           R"("/><command id="net-ping"/></permissions>
<credentials><credential id="acct" type="bearer" origin=")" + base + R"("/></credentials>
<script><![CDATA[
let out = "none";
export default {
  render() { return { tray: { title: out }, panel: { type: "Button", props: { onClick: async () => {
    const token = $vantle.credentials.get("acct").token ?? "";
    await fetch(")" + base + "/api/" + id + R"(");
    out = "token:" + token;
  } } } }; },
};
]]></script></bar>)";
  }
  // A widget script that declares the credential and fetches with it;
  // without a version it reads as an unchanged retired built-in.
  std::string widget(const std::string& id, bool versioned = true) const {
    return "export function meta() { return {name: 'W', " + std::string(versioned ? "version: '1', " : "") +
           "sources: {v: '" + server.url("/api/" + id) +
           "'}, credentials: [{id: 'acct', type: 'bearer', origin: '" + server.url("") +
           "'}]}; }\nexport function render(ctx) { return {big: ctx.credentials.acct.token || 'none'}; }\n";
  }
  void writePlugin(const std::string& name, const std::string& script) {
    const auto dir = dir_ / "plugins" / name;
    Must(files::MkdirAll(dir));
    Must(files::WriteFileAtomic(dir / "plugin.json", R"({"id": ")" + name + R"(", "name": "P"})"));
    Must(files::WriteFileAtomic(dir / "script.js", script));
  }
  mcpsvc::Server mcp() {
    mcpsvc::Server s;
    s.DataDir = dir_;
    s.Secrets = secrets_;
    // With the app down, each call opens its own.
    if (a) s.CredManager = [m = a->credMgr] { return m; };
    return s;
  }
  // What the app hears of a tool call the --mcp-stdio process makes: a
  // deletion must be whole without the app.
  enum class told {
    reload,    // the app reads everything again
    fileOnly,  // the app's store and settings read the file the tool wrote; nothing else happens
    nothing,   // the app keeps what it read before
  };
  void callMCP(const std::string& tool, const Json& args, told t) {
    auto r = mcp().callCtx(Context::Background(), tool, &args);
    ASSERT_TRUE(r) << tool << ": " << r.error().Message();
    if (!a) return;
    if (t == told::reload) {
      a->reloadFromMCP();
    } else if (t == told::fileOnly) {
      Must(a->store->Reload());
      a->set = a->store->Settings();
    }
  }

  // The state files of whoever holds the id now.
  std::string holderOf(const std::string& id) {
    std::optional<store::Script> s = a->store->Script(id);
    return s ? s->Holder : "";
  }
  std::string cookiesOf(const std::string& id) { return bar::CookiesPath(dir_.string(), id, holderOf(id)); }
  std::string storageOf(const std::string& id) { return bar::StoragePath(dir_.string(), id, holderOf(id)); }

  // Everything an id can hold: its own credential with a token, "exec" and
  // "cookies" grants, a password input, cookies and storage.
  void plant(const std::string& id) {
    Must(a->credMgr->Delete("acct"));
    a->credMgr->RegisterSpecs(id, {acct()});
    Must(a->credMgr->SaveSecret("acct", {.Type = "bearer", .Token = "old-token"}));
    a->set.ScriptVars[id] = {{"pw", "old-pass"}, {"city", "Oslo"}};
    a->set.PasswordVars[id] = {"pw"};
    Must(a->store->SetSettings(a->set));
    setGrant(*a->store, a->set, id, "exec", true, {"net-ping"});
    setGrant(*a->store, a->set, id, "cookies", true, {scopeKey()});
    Must(Must(bar::CookieJar::New(cookiesOf(id)))->SetHeader(server.url("/"), "sid=old"));
    Must(Must(bar::KVStore::New(storageOf(id)))->Set("k", "old"));
    setBarPlacement(*a, id, {.Enabled = true, .Shortcut = true});
  }

  // Runs a widget script's card once, so that the app keeps its content and
  // the cache its result.
  void runOnce(const std::string& id) {
    server.answer("/api/" + id, R"({"value": 1})");
    const runState& st = ensureCard(*a->store->Script(id));
    ASSERT_TRUE(settle());
    ASSERT_FALSE(st.err) << st.err->Message();
    ASSERT_EQ(st.res.Big, "old-token");
  }

  // What the holder under id sees now: the token credentials.get gives, and
  // the Authorization its request carried.
  std::pair<std::string, std::string> componentSees(const std::string& id) {
    dropBarInstance(*a, id);
    barInstance bi = ensureBarInstance(*a, *a->store->Script(id));
    if (!bi) {
      ADD_FAILURE() << bi.err->Message();
      return {};
    }
    auto got = bi.inst->InvokeActionSync("act-1", 10s);
    EXPECT_TRUE(got.Ok);
    return {got.Snap.Tray ? got.Snap.Tray->Title : "", server.lastAuthorization("/api/" + id)};
  }

  void expectNothingInherited(const std::string& id) {
    const std::optional<store::Script> s = a->store->Script(id);
    ASSERT_TRUE(s);
    const store::Settings set = a->store->Settings();
    EXPECT_FALSE(granted(set, "exec", *s, {"net-ping"}));
    EXPECT_FALSE(granted(set, "cookies", *s, {scopeKey()}));
    EXPECT_FALSE(set.Grants.contains(id));
    EXPECT_FALSE(set.GrantScopes.contains(id));  // a scope alone would widen the next grant
    EXPECT_FALSE(credentialApproved(set, id, "acct"));
    EXPECT_FALSE(set.ScriptVars.contains(id) && set.ScriptVars.at(id).contains("pw"));  // a secret input
    EXPECT_FALSE(set.PasswordVars.contains(id));
    EXPECT_FALSE(set.BarPlacements.contains(id) && set.BarPlacements.at(id).Shortcut);  // bar_save gives its own
    EXPECT_EQ(Must(bar::CookieJar::New(cookiesOf(id)))->Count(), 0u);
    EXPECT_FALSE(Must(bar::KVStore::New(storageOf(id)))->Get("k"));
    EXPECT_EQ(a->credMgr->Get("acct")->Spec.SourcePlugin, "");
    EXPECT_TRUE(a->credMgr->GetSecret("acct"));  // the secret stays, for the user to hand on
  }
};

// Every delete path x every way back in: the next holder of the id sees the
// credential's status only, its requests carry no token, and it inherits no
// grant, scope, input, cookie, storage or kept result, whatever the deleted
// holder's instance or the app's settings copy wrote after the deletion.
// Approved by the user, the credential works again.
TEST_F(forgetTest, ADeletedIdLeavesNothingToTheNextHolder) {
  a->set.AllowExec = true;
  Must(a->store->SetSettings(a->set));

  struct deletePath {
    const char* name;
    std::function<std::string(int n)> make;  // stores a holder with everything planted; its id
    std::function<void(const std::string& id)> remove;
    bool lateWrite = false;  // the deleted holder writes its folder again afterwards
    bool appHears = true;    // the app forgets the id itself (not only at the next start)
  };
  auto storedComponent = [&](int n) {
    const std::string id = "acct-" + std::to_string(n);
    Must(a->store->SaveScript({.ID = id, .Name = id, .Source = component(id), .Origin = "user", .Kind = "bar"}));
    plant(id);
    EXPECT_TRUE(ensureBarInstance(*a, *a->store->Script(id)));  // a live one, writing its folder
    return id;
  };
  auto storedWidget = [&](int n) {
    const std::string id = "w-" + std::to_string(n);
    addScript(id, widget(id));
    plant(id);
    runOnce(id);
    return id;
  };
  auto storedPlugin = [&](int n) {
    const std::string name = "p" + std::to_string(n);
    writePlugin(name, widget("plugin-" + name));
    a->syncPlugins();
    plant("plugin-" + name);
    runOnce("plugin-" + name);
    return "plugin-" + name;
  };
  const std::vector<std::string> retired = {"fxcny", "gold", "aqi"};
  size_t retiredUsed = 0;
  auto storedRetired = [&](int) {
    const std::string id = retired.at(retiredUsed++);
    Must(a->store->SaveScript({.ID = id, .Name = id, .Source = widget(id, false), .Home = true, .Origin = "builtin"}));
    plant(id);
    return id;
  };
  auto deleteInEditor = [&](const std::string& id) {
    openEditor(*a, id);
    EXPECT_TRUE(deleteDraft(*a));
  };
  const std::vector<deletePath> deletes = {
      {"menu manager", storedComponent, [&](const std::string& id) { Must(deleteBarComponent(*a, id)); }},
      {"component page", storedComponent, deleteInEditor},
      {"MCP bar_delete", storedComponent,
       [&](const std::string& id) { callMCP("bar_delete", {{"id", id}}, told::fileOnly); }, false, false},
      {"deleted by another process while the app runs it, then the app exits", storedComponent,
       [&](const std::string& id) {
         bar::Instance* inst = liveBarInstance(*a, id);
         ASSERT_TRUE(inst);
         callMCP("bar_delete", {{"id", id}}, told::nothing);
         // The instance has not heard and would write its folder as it runs:
         // its holder is asked first.
         auto kept = inst->Storage()->Set("k", "late");
         EXPECT_TRUE(!kept && Is(kept.error(), bar::ErrHolderGone));
         auto jar = inst->Cookies()->SetHeader(server.url("/"), "sid=late");
         EXPECT_TRUE(!jar && Is(jar.error(), bar::ErrHolderGone));
         open();
       },
       true},
      {"removed at start as a retired built-in", storedRetired, [&](const std::string&) { open(); }},
      {"a settings save in the app after an outside delete", storedComponent,
       [&](const std::string& id) {
         callMCP("bar_delete", {{"id", id}}, told::nothing);
         a->saveSettings();  // the copy the app read before the deletion, written back whole
       },
       false, false},
      {"script delete", storedWidget, deleteInEditor},
      {"MCP plugin_delete", storedPlugin,
       [&](const std::string& id) { callMCP("plugin_delete", {{"id", id.substr(7)}}, told::fileOnly); }, false,
       false},
      {"plugin folder removed", storedPlugin,
       [&](const std::string& id) {
         std::filesystem::remove_all(dir_ / "plugins" / id.substr(7));
         a->syncPlugins();
       }},
  };

  struct readdPath {
    const char* name;
    std::function<void(const std::string& id)> add;
    bool component;  // the next holder is a component, else a widget script
  };
  const std::vector<readdPath> readds = {
      {"import",
       [&](const std::string& id) {
         ASSERT_EQ(Must(importBarSource(*a, component(id), barClash::replace)).ID, id);
       },
       true},
      {"bar_save",
       [&](const std::string& id) {
         callMCP("bar_save", {{"id", id}, {"source", component(id)}}, told::reload);
       },
       true},
      {"editor save",
       [&](const std::string& id) {
         a->draft = {.ID = id, .Name = "Acct", .Source = component(id), .Origin = "user", .Kind = "bar"};
         saveDraft(*a);
         ASSERT_EQ(a->status, tr("已保存"));
       },
       true},
      // A plugin's id comes back as a plugin: a component stored under it is
      // not the plugin folder's and goes with the next sync.
      {"plugin folder", [&](const std::string& id) {
         writePlugin(id.substr(7), widget(id));
         a->syncPlugins();
       },
       false},
  };

  int n = 0;
  for (const deletePath& d : deletes) {
    const bool plugin = std::string_view(d.name).find("plugin") != std::string_view::npos;
    for (const readdPath& r : readds) {
      if (plugin == r.component) continue;
      SCOPED_TRACE(std::string(d.name) + " then " + r.name);
      const std::string id = d.make(++n);
      const std::string holder = holderOf(id);
      d.remove(id);
      ASSERT_FALSE(a->store->Script(id));
      if (!d.lateWrite) {
        EXPECT_FALSE(std::filesystem::exists(bar::ComponentDataDir(dir_.string(), id, "")));
      }
      // The cache's kept answers, results and pictures of the id go with it
      // (at the latest at the next start, for a delete the app did not hear).
      if (d.appHears) {
        EXPECT_TRUE(a->cache->HoldersOf(id).empty());
      }
      const int hits = server.hits("/api/" + id);
      r.add(id);
      EXPECT_NE(holderOf(id), holder);
      expectNothingInherited(id);
      if (r.component) {
        const auto [title, auth] = componentSees(id);
        EXPECT_EQ(title, "token:");
        EXPECT_EQ(auth, "");
        EXPECT_EQ(server.hits("/api/" + id), hits + 1);
      } else {
        // The first state of the next holder loads: no content of the
        // deleted one is shown meanwhile or read from the cache.
        const store::Script s = *a->store->Script(id);
        const runState first = a->startState(keyOf(s), s, a->metaOf(s).first);
        EXPECT_TRUE(first.loading);
        EXPECT_FALSE(first.old);
        const runState& st = ensureCard(s);
        ASSERT_TRUE(settle());
        ASSERT_TRUE(st.err);
        EXPECT_EQ(st.err->Message(), errNeedsGrant({credNeed("acct")}).Message());
        EXPECT_NE(st.res.Big, "old-token");
        EXPECT_EQ(server.hits("/api/" + id), hits);  // nothing is fetched before the grant
      }
    }
  }

  // The control: the user approves the credential for the new code, and it
  // has the token again, in its hands and on its requests.
  const std::string id = storedComponent(++n);
  Must(deleteBarComponent(*a, id));
  ASSERT_TRUE(importBarSource(*a, component(id), barClash::replace));
  setGrant(*a->store, a->set, id, credNeed("acct"), true);
  const auto [title, auth] = componentSees(id);
  EXPECT_EQ(title, "token:old-token");
  EXPECT_EQ(auth, "Bearer old-token");
}

// The app's watcher calls dataChanged when data.json changes: what another
// process deleted, or deleted and stored anew, under an id the app runs is
// forgotten here (the instance closed, the old holder's folder gone), also
// when the app's own write read the change first.
TEST_F(forgetTest, TheAppForgetsWhatAnotherProcessDeletedOrStoredAnew) {
  struct Case {
    const char* name;
    bool anew;            // the other process stores the id again
    bool appWritesFirst;  // the app saves its settings before it hears
  };
  const std::vector<Case> cases = {
      {"deleted", false, false},
      {"deleted, then the app saves its settings", false, true},
      {"stored anew", true, false},
      {"stored anew, then the app saves its settings", true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "gh-" + std::to_string(++n);
    Must(a->store->SaveScript({.ID = id, .Name = id, .Source = component(id), .Origin = "user", .Kind = "bar"}));
    a->dataChanged();  // the app's own write, heard
    plant(id);
    ASSERT_TRUE(ensureBarInstance(*a, *a->store->Script(id)));
    const std::string old = holderOf(id);
    callMCP("bar_delete", {{"id", id}}, told::nothing);
    if (c.anew) callMCP("bar_save", {{"id", id}, {"source", component(id)}}, told::nothing);
    if (c.appWritesFirst) a->saveSettings();
    a->dataChanged();
    EXPECT_FALSE(liveBarInstance(*a, id));
    EXPECT_FALSE(std::filesystem::exists(bar::ComponentDataDir(dir_.string(), id, old)));
    EXPECT_FALSE(a->set.Grants.contains(id));
    if (c.anew) {
      EXPECT_NE(holderOf(id), old);
      expectNothingInherited(id);
      const auto [title, auth] = componentSees(id);
      EXPECT_EQ(title, "token:");
      EXPECT_EQ(auth, "");
    }
  }
}

// Deleted and stored anew by another process while the app is down: at the
// next start the new holder reads nothing the old one kept (its answer
// fetched with the old jar's cookie, that source's history, its pictures and
// kept result), and fetches for itself.
TEST_F(forgetTest, AStartAfterAnOutsideDeleteAndSaveShowsNothingOfTheOldHolder) {
  auto widget = [&](const std::string& id, const std::string& tag) {
    return "export function meta() { return {name: 'W', version: '1', history: ['v'], sources: {v: '" +
           server.url("/own/" + id) + "'}}; }\n"
           "export function render(ctx) {\n"
           "  const now = (ctx.sources.v && ctx.sources.v.value) || 'none';\n"
           "  return {big: [now].concat((ctx.history.v || []).map(h => h.v.value)).join('|'),\n"
           "          images: [{url: '" + server.url("/pic/" + tag + ".png") + "'}]};\n"
           "}\n";
  };
  const std::string id = "plugin-again";
  server.route("/own/" + id, [&, path = "/own/" + id](int) {
    const std::string got = server.lastCookie(path);
    return std::pair{200, R"({"value": ")" + (got.empty() ? std::string("anon") : got) + R"("})"};
  });
  server.answer("/pic/old.png", "OLD");
  server.answer("/pic/new.png", "NEW");
  writePlugin("again", widget(id, "old"));
  a->syncPlugins();
  Must(Must(bar::CookieJar::New(cookiesOf(id)))->SetHeader(server.url("/"), "sid=OLDJAR"));
  const std::string old = holderOf(id);
  {
    const runState& st = ensureCard(*a->store->Script(id));
    ASSERT_TRUE(settle());
    ASSERT_FALSE(st.err) << st.err->Message();
    ASSERT_EQ(st.res.Big, "sid=OLDJAR|sid=OLDJAR");
    ASSERT_EQ(st.res.Images.size(), 1u);
  }

  a.reset();
  callMCP("plugin_delete", {{"id", "again"}}, told::nothing);
  callMCP("plugin_save", {{"id", "again"}, {"name", "W"}, {"home", true}, {"source", widget(id, "new")}}, told::nothing);
  open();

  const store::Script next = *a->store->Script(id);
  ASSERT_NE(next.Holder, old);
  const runState first = a->startState(keyOf(next), next, a->metaOf(next).first);
  EXPECT_TRUE(first.loading);
  EXPECT_FALSE(first.old);
  const runState& st = ensureCard(next);
  ASSERT_TRUE(settle());
  ASSERT_FALSE(st.err) << st.err->Message();
  EXPECT_EQ(st.res.Big, "anon|anon");
  ASSERT_EQ(st.res.Images.size(), 1u);
  EXPECT_EQ(st.res.Images[0].URL, server.url("/pic/new.png"));
  EXPECT_EQ(server.hits("/own/" + id), 2);
  EXPECT_EQ(a->cache->HoldersOf(id), std::vector<std::string>{next.Holder});  // the old one's went at the start
}

// Another process deletes a component the app runs while a second writer
// keeps data.json changing: before the app has heard, the instance asks
// the file itself, and sends no request with its holder's credential or
// inputs and writes neither its storage nor its jar.
TEST_F(forgetTest, AnInstanceStopsActingOnceItsHolderIsGoneOnDisk) {
  a->set.AllowExec = true;
  Must(a->store->SetSettings(a->set));
  const std::string id = "busy";
  Must(a->store->SaveScript({.ID = id, .Name = id, .Source = component(id), .Origin = "user", .Kind = "bar"}));
  plant(id);
  bar::Instance* inst = ensureBarInstance(*a, *a->store->Script(id)).inst;
  ASSERT_TRUE(inst);
  ASSERT_TRUE(inst->InvokeActionSync("act-1", 10s).Ok);
  ASSERT_EQ(server.hits("/api/" + id), 1);

  std::atomic<bool> done{false};
  std::jthread writer([&] {
    auto other = Must(store::Store::Open(dir_, secrets_));
    for (int i = 0; !done; ++i) (void)other->Append("busy-series", {.T = i, .V = 1});
  });
  callMCP("bar_delete", {{"id", id}}, told::nothing);
  EXPECT_TRUE(a->store->Script(id));  // the app has not heard
  (void)inst->InvokeActionSync("act-1", 10s);
  auto kept = inst->Storage()->Set("k", "late");
  done = true;
  writer.join();
  EXPECT_EQ(server.hits("/api/" + id), 1);
  EXPECT_TRUE(!kept && Is(kept.error(), bar::ErrHolderGone));
}

// data.json put back from a copy without holders (a backup from before
// them, or an older build's write), while the app runs or while it is
// stopped, or a data folder from before holders: every component keeps its
// holder's state (stored value, cookies, password input, grants).
TEST_F(forgetTest, ACopyWithoutHoldersKeepsTheComponentsState) {
  struct Case {
    const char* name;
    bool running;       // the app runs while the copy is put back
    bool folderBefore;  // the state files sit in the id's folder, as before holders
  };
  const std::vector<Case> cases = {
      {"put back while the app runs", true, false},
      {"put back while the app is stopped", false, false},
      {"a data folder from before holders", false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "kept-" + std::to_string(++n);
    Must(a->store->SaveScript({.ID = id, .Name = id, .Source = component(id), .Origin = "user", .Kind = "bar"}));
    a->dataChanged();
    plant(id);
    const std::string holder = holderOf(id);
    ASSERT_TRUE(ensureBarInstance(*a, *a->store->Script(id)));
    Json copy = Must(json::Parse(Must(files::ReadFile(dir_ / "data.json"))));
    for (Json& s : copy["scripts"]) s.erase("holder");
    copy["settings"].erase("holders");
    if (c.folderBefore) {
      a.reset();
      const std::filesystem::path bars = dir_ / "bars" / bar::FolderName(id);
      for (const char* f : {"cookies.json", "storage.json"}) {
        std::filesystem::rename(bars / bar::FolderName(holder) / f, bars / f);
      }
      std::filesystem::remove_all(bars / bar::FolderName(holder));
    } else if (!c.running) {
      a.reset();
    }
    Must(files::WriteFileAtomic(dir_ / "data.json", json::Dump(copy)));
    if (c.running) {
      a->dataChanged();  // what the watcher calls
    } else {
      open();
    }
    if (!c.folderBefore) {
      EXPECT_EQ(holderOf(id), holder);
    }
    EXPECT_EQ(Must(bar::KVStore::New(storageOf(id)))->Get("k"), "old");
    EXPECT_EQ(Must(bar::CookieJar::New(cookiesOf(id)))->Count(), 1u);
    const store::Settings set = a->store->Settings();
    EXPECT_TRUE(set.PasswordVars.contains(id));
    EXPECT_TRUE(granted(set, "exec", *a->store->Script(id), {"net-ping"}));
    barInstance bi = ensureBarInstance(*a, *a->store->Script(id));
    ASSERT_TRUE(bi);
    EXPECT_EQ(bi.inst->Storage()->Get("k"), "old");
  }
}

// An older data.json put back while the app is stopped, then the right one:
// the start in between keeps the state of the id it does not hold, so the
// component comes back with its cookies and storage. And the first start on
// a data folder from before holders keeps each card's kept result and
// picture history for the holder it adopts (answers it kept then excepted).
TEST_F(forgetTest, AStartKeepsWhatALaterDataFileHolds) {
  const std::string id = "back-again";
  Must(a->store->SaveScript({.ID = id, .Name = id, .Source = component(id), .Origin = "user", .Kind = "bar"}));
  a->dataChanged();
  plant(id);
  const std::string right = Must(files::ReadFile(dir_ / "data.json"));
  Json older = Must(json::Parse(right));
  Json scripts = Json::array();
  for (const Json& sc : older["scripts"]) {
    if (sc.value("id", "") != id) scripts.push_back(sc);
  }
  older["scripts"] = scripts;
  a.reset();
  Must(files::WriteFileAtomic(dir_ / "data.json", json::Dump(older)));
  open();
  ASSERT_FALSE(a->store->Script(id));
  a.reset();
  Must(files::WriteFileAtomic(dir_ / "data.json", right));
  open();
  ASSERT_TRUE(a->store->Script(id));
  EXPECT_EQ(Must(bar::KVStore::New(storageOf(id)))->Get("k"), "old");
  EXPECT_EQ(Must(bar::CookieJar::New(cookiesOf(id)))->Count(), 1u);

  const std::string card = "before-holders";
  Must(a->store->SaveScript({.ID = card, .Name = card, .Source = widget(card), .Origin = "user"}));
  Json copy = Must(json::Parse(Must(files::ReadFile(dir_ / "data.json"))));
  for (Json& sc : copy["scripts"]) sc.erase("holder");
  copy["settings"].erase("holders");
  a.reset();
  Must(files::WriteFileAtomic(dir_ / "data.json", json::Dump(copy)));
  {
    // What a build before holders kept under the id alone.
    std::unique_ptr<cache::Store> c = cache::NewStore(dir_ / "cache");
    const auto now = std::chrono::system_clock::now();
    Must(c->PutResultOf(card, "result-key", R"({"big": "kept"})", now));
    Must(c->PutResultOf(card, "images-history", "[]", now));
    ASSERT_TRUE(c->PutBlob(card, "https://pics.example/a.png", "png"));
    Must(c->PutOf(card, "https://api.example/own", "{}", now));
  }
  open();
  const cache::Owner owner{card, holderOf(card)};
  ASSERT_FALSE(owner.Holder.empty());
  EXPECT_TRUE(a->cache->GetResultOf(owner, "result-key"));
  EXPECT_TRUE(a->cache->GetResultOf(owner, "images-history"));
  EXPECT_TRUE(a->cache->BlobPath(owner, "https://pics.example/a.png"));
  EXPECT_FALSE(a->cache->GetOf(owner, "https://api.example/own"));
  EXPECT_FALSE(a->cache->GetOf(card, "https://api.example/own"));
}

}  // namespace
}  // namespace vf
