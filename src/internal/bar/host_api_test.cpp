#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>

#include "internal/bar/instance.h"
#include "internal/base/files.h"
#include "internal/base/text.h"
#include "internal/cred/manager.h"
#include "internal/cred/vault.h"
#include "internal/net/server.h"

namespace vf::bar {
namespace {

using namespace std::chrono_literals;

// Runs the panel's first action to its end and lists the lines of the tray
// title it leaves.
std::vector<std::string> actionLines(Instance& inst) {
  auto got = inst.InvokeActionSync("act-1", std::chrono::seconds(10));
  EXPECT_TRUE(got.Ok);
  std::vector<std::string> lines;
  if (got.Snap.Tray)
    for (std::string_view l : text::Split(got.Snap.Tray->Title, "\n")) lines.emplace_back(l);
  return lines;
}

// Runs each step in render and lists what it returned or threw.
std::vector<std::string> runSteps(const std::string& steps, InstanceOptions opt = {}) {
  opt.Spec.ID = "host";
  opt.Spec.Permissions = {"https://app.example.com", "https://*.example.org", "https://*.github.io",
                          "https://github.io"};
  opt.Spec.Script = R"JS(
    const steps = [)JS" + steps + R"JS(];
    let title;  // steps run once, on the first render
    export default { render() {
      if (title === undefined) {
        const out = [];
        for (const s of steps) {
          try { const v = s(); out.push(v === undefined ? "ok" : JSON.stringify(v)); }
          catch (e) { out.push("ERR:" + e.message); }
        }
        title = out.join("\n");
      }
      return { tray: { title } };
    } };)JS";
  auto inst = NewInstance(std::move(opt));
  if (!inst) {
    ADD_FAILURE() << inst.error().Message();
    return {};
  }
  const std::string title = (*inst)->Snapshot().Tray->Title;
  std::vector<std::string> lines;
  for (std::string_view l : text::Split(title, "\n")) lines.emplace_back(l);
  return lines;
}

TEST(HostAPITest, CookieMembers) {
  auto got = runSteps(R"JS(
    () => $vantle.cookies.set("https://app.example.com/x", " sid ", " v1 "),
    () => $vantle.cookies.set("https://app.example.com", "dom", "d", { domain: ".EXAMPLE.com", path: "/x", httpOnly: true }),
    () => $vantle.cookies.set("https://app.example.com", "bad", "b", { domain: "other.com" }),
    () => $vantle.cookies.set("https://me.github.io", "wide", "w", { domain: ".github.io" }),
    () => $vantle.cookies.set("https://github.io", "own", "o", { domain: ".GitHub.io" }),
    () => $vantle.cookies.header("https://me.github.io"),
    () => $vantle.cookies.header("https://github.io"),
    () => $vantle.cookies.set("https://evil.test", "a", "b"),
    () => $vantle.cookies.set("https://a.b.example.org", "deep", "1", { maxAge: 30.9 }),
    () => $vantle.cookies.get("https://app.example.com/x/y"),
    () => $vantle.cookies.header("https://app.example.com/"),
    () => $vantle.cookies.set("https://app.example.com", "sid", "", { maxAge: 0 }),
    () => $vantle.cookies.header("https://app.example.com/x"),
    () => $vantle.cookies.set("https://app.example.com", "  ", "v"),
    () => $vantle.cookies.delete("https://app.example.com", "dom"),
    () => $vantle.cookies.clear(),
    () => $vantle.cookies.header("https://a.b.example.org"),
    () => $vantle.cookies.get("ftp://app.example.com"),
  )JS");
  std::vector<std::string> want = {
      "ok",
      "ok",
      "ERR:cookie domain \"other.com\" does not match \"app.example.com\"",
      "ERR:cookie domain \".github.io\" does not match \"me.github.io\"",
      "ok",  // a public suffix as the host's own domain: host-only, no sibling gets it
      R"("")",
      R"("own=o")",
      "ERR:network origin https://evil.test not permitted",
      "ok",
      R"({"dom":"d","sid":" v1 "})",
      R"("sid= v1 ")",
      "ok",
      R"("dom=d")",
      "ERR:cookie name cannot be empty",
      "ok",
      "ok",
      R"("")",
      "ERR:scheme not allowed: ftp",
  };
  EXPECT_EQ(got, want);
}

TEST(HostAPITest, LengthsAndOpenURL) {
  std::vector<std::string> opened;
  InstanceOptions opt;
  opt.OnOpenURL = [&](const std::string& u) { opened.push_back(u); };
  auto got = runSteps(R"JS(
    () => [$vantle.invalidate.length, $vantle.openURL.length, $vantle.copy.length, $vantle.log.length,
           $vantle.storage.set.length, $vantle.cookies.set.length, $vantle.cookies.clear.length,
           localStorage.key.length, console.warn.length, log.length],
    () => $vantle.openURL("  HTTPS://example.com/a  "),
    () => $vantle.openURL("javascript:alert(1)"),
  )JS", std::move(opt));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "[0,1,1,0,2,3,0,1,0,0]");
  EXPECT_EQ(opened, std::vector<std::string>{});  // a render is no click
}

// A page opens only from the callback of an action (what a click starts),
// and one page per click: render, scheduled work and timers open nothing.
TEST(HostAPITest, OpenURLTakesAClickAndOpensOnePage) {
  std::mutex mu;
  std::vector<std::string> opened;
  InstanceOptions opt;
  opt.OnOpenURL = [&](const std::string& u) {
    std::lock_guard lock(mu);
    opened.push_back(u);
  };
  opt.Spec.ID = "opener";
  opt.Spec.Script = R"JS(
    let n = 0;
    export default {
      render() {
        $vantle.openURL("https://example.com/render");
        return { tray: { title: String(n) }, panel: { type: "Column", children: [
          { type: "Button", props: { onClick: () => {
            n++;
            $vantle.openURL("javascript:void(0)");  // not a page: the click stays unused
            $vantle.openURL("https://example.com/click" + n);
            $vantle.openURL("https://example.com/again");
          } } },
          { type: "Button", props: { onClick: () => { setTimeout(() => $vantle.openURL("https://example.com/timer"), 0); } } },
        ] } };
      },
      scheduled() { $vantle.openURL("https://example.com/scheduled"); },
    };)JS";
  auto inst = Must(NewInstance(std::move(opt)));
  ASSERT_TRUE(inst->WaitIdle(10s));
  ASSERT_TRUE(inst->InvokeActionSync("act-1", 10s).Ok);
  ASSERT_TRUE(inst->InvokeActionSync("act-2", 10s).Ok);
  ASSERT_TRUE(inst->WaitIdle(10s));  // the timer is due before the round trip
  inst->InvokeAction("act-1");       // the app's path for a click
  ASSERT_TRUE(inst->WaitIdle(10s));
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/click1", "https://example.com/click2"}));
  }
  const Snapshot snap = inst->Snapshot();
  ASSERT_TRUE(snap.Logs);
  EXPECT_NE(std::find(snap.Logs->begin(), snap.Logs->end(), "openURL ignored: only a click may open a page, once"),
            snap.Logs->end());
}

struct FakeBridge : CommandBridge {
  std::vector<std::string> calls;
  Result<std::vector<cmdrun::Record>> History(std::string_view id, int limit) override {
    calls.push_back("history " + std::string(id) + " " + std::to_string(limit));
    return std::vector<cmdrun::Record>{{.ID = "r1", .CommandID = std::string(id), .OK = true}};
  }
  Result<std::optional<cmdrun::Record>> Latest(std::string_view id) override {
    if (id == "boom") return Error("no history file");
    return std::optional<cmdrun::Record>();
  }
  Result<cmdrun::Record> Run(const Context&, std::string_view id,
                             const std::map<std::string, std::string>& params) override {
    std::string p;
    for (const auto& [k, v] : params) p += k + "=" + v + ";";
    calls.push_back("run " + std::string(id) + " " + p);
    return cmdrun::Record{.ID = "run-1", .CommandID = std::string(id), .OK = true};
  }
  std::optional<cmdrun::DisplayStyle> Style(std::string_view) override { return std::nullopt; }
};

TEST(HostAPITest, CommandMembers) {
  FakeBridge bridge;
  InstanceOptions opt;
  opt.Commands = &bridge;
  opt.Spec.CommandPerms = {"net-ping", "boom"};
  opt.Spec.ID = "cmd";
  opt.Spec.Script = R"JS(
    let out = [];
    const step = (f) => { try { out.push(JSON.stringify(f())); } catch (e) { out.push("ERR:" + e.message); } };
    export default {
      render() { return { tray: { title: out.join("|") }, panel: { type: "Button", props: { onClick: async () => {
        out = [];
        step(() => $vantle.command.history(" net-ping ", 1e9).length);
        step(() => $vantle.command.history("net-ping", -1).length);
        step(() => $vantle.command.latest("net-ping"));
        step(() => $vantle.command.latest("boom"));
        step(() => $vantle.command.style("net-ping"));
        step(() => $vantle.command.run("Net-Ping"));
        step(() => $vantle.command.resolve("net-ping", { ok: false }).ok);
        step(() => $vantle.command.resolve("boom", { ok: true }).ok);  // the script's own record
        const rec = await $vantle.command.run("net-ping", { n: 3, f: 1234567.5, b: true, s: "x", z: null });
        out.push(rec.id);
      } } } }; },
    };)JS";
  auto inst = Must(NewInstance(std::move(opt)));
  auto out = inst->InvokeActionSync("act-1", std::chrono::seconds(10));
  ASSERT_TRUE(out.Ok);
  EXPECT_EQ(out.Snap.Tray->Title,
            "1|1|null|ERR:no history file|null|"
            "ERR:command \"Net-Ping\" is not permitted in <permissions>|false|true|run-1");
  inst->Close();
  EXPECT_EQ(bridge.calls, (std::vector<std::string>{"history net-ping 200", "history net-ping 30",
                                                    "run net-ping b=true;f=1.2345675e+06;n=3;s=x;"}));
}

// command.resolve reads the task's latest run only when the script gives no
// record; a bridge that refuses that read (no grant) leaves the starting
// record, and a record the script gives needs no read at all.
TEST(HostAPITest, ResolveReadsTheLatestRunOnlyWithoutARecord) {
  struct LatestBridge : FakeBridge {
    std::vector<std::string> reads;
    Result<std::optional<cmdrun::Record>> Latest(std::string_view id) override {
      reads.emplace_back(id);
      if (id == "locked") return Error("needs the \"exec\" grant");
      return std::optional<cmdrun::Record>(cmdrun::Record{.ID = "r9", .CommandID = std::string(id), .OK = false});
    }
  } bridge;
  InstanceOptions opt;
  opt.Commands = &bridge;
  opt.Spec.CommandPerms = {"locked", "ran"};
  const auto got = runSteps(R"JS(
    () => $vantle.command.resolve("locked"),
    () => $vantle.command.resolve("locked", { ok: false }),
    () => ((r) => [r.commandId, Object.keys(r.fields)])($vantle.command.resolve("locked", { commandId: "", extracted: { n: 3 } })),
    () => $vantle.command.resolve("ran"),
    () => $vantle.command.resolve("ran", { ok: true }),
  )JS",
                            std::move(opt));
  EXPECT_EQ(got, (std::vector<std::string>{
                     R"({"commandId":"locked","ok":true})",
                     R"({"commandId":"locked","ok":false})",
                     R"(["locked",["n"]])",
                     R"({"commandId":"ran","ok":false})",
                     R"({"commandId":"ran","ok":true})",
                 }));
  EXPECT_EQ(bridge.reads, (std::vector<std::string>{"locked", "ran"}));
}

TEST(HostAPITest, SecretsOnlyForOwnedCredentials) {
  files::TempDir dir;
  auto mgr = Must(cred::Manager::NewManager(dir.path(), std::make_shared<cred::MemoryBackend>(), {}));
  mgr->RegisterSpecs("other-source", {{.ID = "theirs", .Type = "bearer", .Origin = "https://a.example.com"}});
  ASSERT_TRUE(mgr->SaveSecret("theirs", {.Type = "bearer", .Token = "their-token"}));

  InstanceOptions opt;
  opt.Creds = mgr.get();
  opt.Spec = Must(Parse(R"(<bar id="host">
    <credentials>
      <credential id="theirs" type="bearer" origin="https://a.example.com"/>
      <credential id="mine" type="bearer" origin="https://b.example.com"/>
    </credentials>
    <script><![CDATA[
      let title;
      const step = (f) => { try { return JSON.stringify(f()); } catch (e) { return "ERR:" + e.message; } };
      export default { render() {
        title ??= [
          step(() => { const d = $vantle.credentials.get("theirs"); return [d.status, d.hasSecret, d.token]; }),
          step(() => $vantle.credentials.header("theirs")),
          step(() => $vantle.credentials.set("theirs", "Bearer stolen")),
          step(() => $vantle.credentials.set("mine", { type: "bearer", token: "my-token" }).token),
          step(() => $vantle.credentials.header("mine")),
          step(() => $vantle.credentials.get("nope")),
          step(() => Object.keys($vantle.credentials.status())),
        ].join("\n");
        return { tray: { title } };
      } };
    ]]></script></bar>)"));
  auto inst = Must(NewInstance(std::move(opt)));
  const std::string title = inst->Snapshot().Tray->Title;
  std::vector<std::string> got;
  for (std::string_view l : text::Split(title, "\n")) got.emplace_back(l);
  EXPECT_EQ(got, (std::vector<std::string>{
                     R"(["ready",true,null])",
                     "{}",
                     "ERR:credential \"theirs\" belongs to another source",
                     R"("my-token")",
                     R"({"Authorization":"Bearer my-token"})",
                     "ERR:credential \"nope\" is not declared in <credentials>",
                     R"(["mine","theirs"])",
                 }));
  EXPECT_EQ(mgr->GetSecret("theirs")->Token, "their-token");
  inst->Close();
}


// A login runs on a task and settles on the loop; the acquired cookies stay
// in the vault (the component's jar never holds them).
TEST(HostAPITest, LoginSettlesOnTheLoop) {
  files::TempDir dir;
  std::atomic<int> logins = 0;
  cred::LoginHandlers handlers;
  handlers.WebView = [&](const Context&, const cred::Spec& spec, cred::StartedBy) -> Result<cred::SecretPayload> {
    ++logins;
    if (spec.ID == "broken") return Error("login window closed");
    return cred::SecretPayload{.Type = "cookie",
                               .Cookies = {{.Name = "sid", .Value = "vault-secret", .Domain = "app.example.com", .Path = "/"}}};
  };
  auto mgr = Must(cred::Manager::NewManager(dir.path(), std::make_shared<cred::MemoryBackend>(), handlers));
  mgr->RegisterSpecs("other-source", {{.ID = "theirs", .Type = "bearer", .Origin = "https://c.example.com"}});
  ASSERT_TRUE(mgr->SaveSecret("theirs", {.Type = "bearer", .Token = "their-token"}));

  InstanceOptions opt;
  opt.Creds = mgr.get();
  opt.DataDir = (dir.path() / "bars" / "host").string();
  opt.Spec = Must(Parse(R"(<bar id="host">
    <credentials>
      <credential id="acct" type="cookie" provider="webview" origin="https://app.example.com" cookies="sid"/>
      <credential id="broken" type="cookie" provider="webview" origin="https://b.example.com"/>
      <credential id="theirs" type="bearer" origin="https://c.example.com"/>
    </credentials>
    <script><![CDATA[
      let out = [];
      const settle = (p) => p.then((d) => JSON.stringify([d.status, d.cookies]), (e) => "REJECT:" + e.message);
      export default {
        render() { return { tray: { title: out.join("\n") }, panel: { type: "Button", props: { onClick: async () => {
          const sync = [];
          for (const id of ["theirs", "nope"]) {
            try { $vantle.credentials.login(id); sync.push("ok"); } catch (e) { sync.push("ERR:" + e.message); }
          }
          const len = $vantle.credentials.login.length;
          const got = await Promise.all([settle($vantle.credentials.login("acct")), settle($vantle.credentials.login("broken"))]);
          out = [len, ...sync, ...got, $vantle.cookies.header("https://app.example.com/")];
        } } } }; },
      };
    ]]></script></bar>)"));
  auto inst = Must(NewInstance(std::move(opt)));
  EXPECT_EQ(actionLines(*inst), (std::vector<std::string>{
                       "1",
                       "ERR:credential \"theirs\" belongs to another source",
                       "ERR:credential \"nope\" is not declared in <credentials>",
                       R"(["ready",{"sid":"vault-secret"}])",
                       "REJECT:login window closed",
                       "",
                   }));
  EXPECT_EQ(logins.load(), 2);
  inst->SyncCredentials();
  inst->Close();
  auto jarFile = files::ReadFile(dir.path() / "bars" / "host" / "cookies.json");
  EXPECT_EQ(jarFile ? jarFile->find("vault-secret") : std::string::npos, std::string::npos);
}

// Logins wait on the user in a lane of their own: pending ones never hold up
// a command run, and past the lane's bound a login's promise is rejected.
TEST(HostAPITest, PendingLoginsLeaveCommandsRunning) {
  files::TempDir dir;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  cred::LoginHandlers handlers;
  handlers.WebView = [released](const Context&, const cred::Spec&, cred::StartedBy) -> Result<cred::SecretPayload> {
    released.wait();
    return Error("login window closed");
  };
  auto mgr = Must(cred::Manager::NewManager(dir.path(), std::make_shared<cred::MemoryBackend>(), handlers));
  FakeBridge bridge;
  InstanceOptions opt;
  opt.Creds = mgr.get();
  opt.Commands = &bridge;
  opt.Spec = Must(Parse(R"(<bar id="host">
    <permissions><command id="net-ping"/></permissions>
    <credentials>
      <credential id="a" type="cookie" provider="webview" origin="https://a.example.com"/>
      <credential id="b" type="cookie" provider="webview" origin="https://b.example.com"/>
    </credentials>
    <script><![CDATA[
      let out = [];
      export default {
        render() { return { tray: { title: out.join("\n") }, panel: { type: "Button", props: { onClick: async () => {
          const logins = ["a", "b", "a", "b", "a"].map((id) => $vantle.credentials.login(id).then(() => "ok", (e) => "REJECT:" + e.message));
          const rec = await $vantle.command.run("net-ping");
          out = [rec.id, await logins[4]];
        } } } }; },
      };
    ]]></script></bar>)"));
  auto inst = Must(NewInstance(std::move(opt)));
  EXPECT_EQ(actionLines(*inst), (std::vector<std::string>{
                                    "run-1",
                                    "REJECT:credentials.login: too many tasks in flight (limit 4)",
                                }));
  release.set_value();
  inst->Close();
}

// Who may use a credential, seen from a component: the credential "gh" is
// owned by the stored script "gh-stars" and holds the session sid=vault. The
// component's identity is its stored id, never the id its bundle writes; the
// owner and a component the user approved get the value, the injection, the
// kept Set-Cookie and the re-login, any other component the status alone.
TEST(HostAPITest, WhoMayUseACredential) {
  auto srv = std::make_unique<httplib::Server>();
  srv->Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Set-Cookie", "sid=rotated; Path=/");
    res.set_content(req.get_header_value("Cookie"), "text/plain");
  });
  srv->Get("/private", [](const httplib::Request&, httplib::Response& res) { res.status = 401; });
  auto server = Must(net::LoopbackServer::Start(std::move(srv)));
  const std::string base = server->BaseURL();

  struct Case {
    std::string stored;    // the id the component is stored under
    std::string bundleID;  // the id its bundle text writes
    bool approved;
    bool uses;
  };
  const std::vector<Case> cases = {
      {"gh-stars", "gh-stars", false, true},     // the owner
      {"gh-stars-17", "gh-stars", false, false},  // renamed on an id clash: the bundle id gives nothing
      {"gh-stars-17", "gh-stars", true, true},    // ... unless the user approved it
      {"other", "other", false, false},           // another component
      {"other", "other", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored + " as " + c.bundleID + (c.approved ? " approved" : ""));
    files::TempDir dir;
    std::atomic<int> logins = 0;
    cred::LoginHandlers handlers;
    handlers.WebView = [&](const Context&, const cred::Spec&, cred::StartedBy) -> Result<cred::SecretPayload> {
      ++logins;
      return cred::SecretPayload{.Type = "cookie", .Cookies = {{.Name = "sid", .Value = "relogged", .Path = "/"}}};
    };
    auto mgr = Must(cred::Manager::NewManager(dir.path(), std::make_shared<cred::MemoryBackend>(), handlers));
    const cred::Spec gh{.ID = "gh", .Type = "cookie", .Origin = base, .Provider = "webview", .Cookies = {"sid"}};
    mgr->RegisterSpecs("gh-stars", {gh});
    ASSERT_TRUE(mgr->SaveSecret("gh", {.Type = "cookie", .Cookies = {{.Name = "sid", .Value = "vault", .Path = "/"}}}));

    InstanceOptions opt;
    opt.Creds = mgr.get();
    opt.ID = c.stored;
    opt.CredentialApproved = [&](std::string_view id) { return c.approved && id == "gh"; };
    opt.DataDir = (dir.path() / "bars" / c.stored).string();
    opt.Spec = Must(Parse(R"(<bar id=")" + c.bundleID + R"(">
      <credentials><credential id="gh" type="cookie" provider="webview" origin=")" + base + R"(" cookies="sid"/></credentials>
      <script><![CDATA[
        let out = [];
        export default {
          render() { return { tray: { title: out.join("\n") }, panel: { type: "Button", props: { onClick: async () => {
            const value = () => $vantle.credentials.get("gh").cookieHeader ?? "";
            const before = value();
            await fetch(")" + base + R"(/private");
            const sent = await (await fetch(")" + base + R"(/echo")).text();
            const after = value();
            let login = "ok";
            try { await $vantle.credentials.login("gh"); } catch (e) { login = "ERR"; }
            out = [before, sent, after, $vantle.cookies.header(")" + base + R"(/"), login];
          } } } }; },
        };
      ]]></script></bar>)"));
    auto inst = Must(NewInstance(std::move(opt)));
    const std::vector<std::string> lines = actionLines(*inst);
    inst->Close();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(mgr->Get("gh")->Spec.SourcePlugin, "gh-stars");
    const std::vector<std::string> want =
        c.uses ? std::vector<std::string>{"sid=vault",     // value
                                          "sid=relogged",  // re-login on the 401, then injection
                                          "sid=rotated",   // the kept Set-Cookie went to the vault ...
                                          "",              // ... not to the jar
                                          "ok"}
               : std::vector<std::string>{"", "", "", "sid=rotated" /* its own session */, "ERR"};
    EXPECT_EQ(lines, want);
    EXPECT_EQ(logins.load(), c.uses ? 2 : 0);  // a stranger's 401 opens no login window
    if (!c.uses) {
      EXPECT_EQ(mgr->GetSecret("gh")->Cookies.at(0).Value, "vault");
    }
  }
}

}  // namespace
}  // namespace vf::bar
