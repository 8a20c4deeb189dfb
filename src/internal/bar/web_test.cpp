/*
 * Tests component networking end to end: real component scripts and FetchThrough talk to HTTP
 * servers on loopback addresses. Most tests build an instance whose button handlers fetch, invoke
 * a handler by its action id and read the outcome from the tray title, the one channel the scripts
 * use to report back. The last test calls FetchThrough directly, without a script, and inspects
 * what the servers received. Together they cover the origin gate, the cookie jar, redirects,
 * cancelling, vault credentials, the URL and stream classes, and thread use.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <future>

#include "internal/bar/bar_internal.h"
#include "internal/bar/instance.h"
#include "internal/base/files.h"
#include "internal/base/text.h"
#include "internal/cred/manager.h"
#include "internal/cred/transport.h"
#include "internal/cred/vault.h"
#include "internal/net/hop_server_test.h"
#include "internal/net/server.h"

namespace vf::bar {
namespace {

using namespace std::chrono_literals;

// Each button fetches one address and shows "status:body" or "ERR:message".
constexpr const char* fetcher = R"JS(
let out = "";
export default {
  render(env) {
    const i = env.inputs;
    const run = (u, init) => async () => {
      try {
        const r = await fetch(u, init);
        out = r.status + ":" + (await r.text());
      } catch (e) {
        out = "ERR:" + e.message;
      }
    };
    return {
      tray: { title: out },
      panel: { type: "Column", children: [
        { type: "Button", props: { onClick: run(i.a + "/set") } },
        { type: "Button", props: { onClick: run(i.a + "/echo", { headers: { "X-Seen": "yes" } }) } },
        { type: "Button", props: { onClick: run(i.b + "/echo") } },
        { type: "Button", props: { onClick: run(i.a + "/redir") } },
        { type: "Button", props: { onClick: run(i.a + "/local") } },
        { type: "Button", props: { onClick: run("ftp://x/") } },
      ]},
    };
  },
};
)JS";

// Two servers on different ports, and so two origins, a and b. Tests grant a component access to a
// alone, which makes b the origin it must not reach. Tests add further routes to a after it has
// started.
struct WebTest : ::testing::Test {
  std::unique_ptr<net::LoopbackServer> a, b;
  files::TempDir dir;

  void SetUp() override {
    auto sa = std::make_unique<httplib::Server>();
    sa->Get("/set", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "sid=abc; Path=/; HttpOnly");
      res.set_content("ok", "text/plain");
    });
    sa->Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
      // Echoes the two headers as "cookie|X-Seen", so an empty side shows which of them was not
      // sent.
      res.set_content(req.get_header_value("Cookie") + "|" + req.get_header_value("X-Seen"), "text/plain");
    });
    sa->Get("/local", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo"); });
    a = Must(net::LoopbackServer::Start(std::move(sa)));
    auto sb = std::make_unique<httplib::Server>();
    sb->Get("/echo", [](const httplib::Request&, httplib::Response& res) { res.set_content("b", "text/plain"); });
    b = Must(net::LoopbackServer::Start(std::move(sb)));
    // Added after b has started, because the redirect target needs the port b was given. The
    // handler captures the fixture and reads b when a request comes in.
    a->Server().Get("/redir", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(b->BaseURL() + "/echo");
    });
  }
};

// The steps build on each other: act-1 makes the server set the sid cookie, and act-2 and act-5
// then expect the jar to send it. Running them in another order would change the expected titles.
TEST_F(WebTest, GateJarAndRedirects) {
  InstanceOptions opt;
  opt.Spec.ID = "web";
  opt.Spec.Script = fetcher;
  // Only a is permitted, although the script is given both addresses as inputs.
  opt.Spec.Permissions = {a->BaseURL()};
  opt.Inputs = {{"a", a->BaseURL()}, {"b", b->BaseURL()}};
  opt.DataDir = (dir.path() / "bars" / "web").string();
  auto inst = Must(NewInstance(std::move(opt)));

  // Runs one button's handler to its end and returns the title rendered afterwards. The ids follow
  // the order of the buttons in the panel, starting at 1, so act-4 is the "/redir" button.
  auto title = [&](const char* id) {
    auto out = inst->InvokeActionSync(id, 10s);
    EXPECT_TRUE(out.Ok) << id;
    return out.Snap.Tray ? out.Snap.Tray->Title : "";
  };
  const std::string refusedB = "ERR:network origin http://127.0.0.1:" + std::to_string(b->Port()) +
                               " not permitted";
  EXPECT_EQ(title("act-1"), "200:ok");
  EXPECT_EQ(title("act-2"), "200:sid=abc|yes");
  EXPECT_EQ(title("act-3"), refusedB);
  EXPECT_EQ(title("act-4"), refusedB);  // the redirect hop passes the gate too
  // The redirect stays on the same origin, so it is followed and the second hop carries the jar's
  // cookie. This button sets no X-Seen header, hence nothing after the bar.
  EXPECT_EQ(title("act-5"), "200:sid=abc|");
  EXPECT_EQ(title("act-6"), "ERR:scheme not allowed: ftp");

  // Read while the instance is still open: the cookie has to be on disk by then, not just after
  // Close.
  const auto file = dir.path() / "bars" / "web" / "cookies.json";
  std::string saved = Must(files::ReadFile(file));
  EXPECT_NE(saved.find("\"name\": \"sid\""), std::string::npos);
  EXPECT_NE(saved.find("\"httpOnly\": true"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits. The jar holds session cookies, so the file must be readable
  // and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  inst->SetOffline(true);
  // The same button succeeded above, so the error can come only from the offline switch.
  EXPECT_EQ(title("act-2"), "ERR:offline mode is enabled");
}

TEST_F(WebTest, AbortAndCloseCancelRequestsInFlight) {
  std::promise<void> release;
  // A shared future, because the handler is stored as a copyable function and may be run more than
  // once.
  std::shared_future<void> released = release.get_future().share();
  a->Server().Get("/slow", [released](const httplib::Request&, httplib::Response& res) {
    // The limit of 5 seconds lets the handler end even if the release does not come.
    released.wait_for(5s);  // held until the test lets it go
    res.set_content("late", "text/plain");
  });
  InstanceOptions opt;
  opt.Spec.ID = "web";
  opt.Spec.Permissions = {a->BaseURL()};
  // Abort is called in the same turn as fetch, before the script awaits anything, so the response
  // cannot have been delivered yet. The handler reports the error's name as well as its message,
  // since scripts tell an abort from a network failure by the name AbortError.
  opt.Spec.Script = "let out = '';"
                    "export default { render(env) { return { tray: { title: out }, panel: {"
                    "  type: 'Button', props: { onClick: async () => {"
                    "    const c = new AbortController();"
                    "    const p = fetch(env.inputs.a + '/slow', { signal: c.signal });"
                    "    c.abort();"
                    "    try { await p; out = 'done'; } catch (e) { out = e.name + ':' + e.message; } } } } }; } };";
  opt.Inputs = {{"a", a->BaseURL()}};
  auto inst = Must(NewInstance(std::move(opt)));
  auto out = inst->InvokeActionSync("act-1", 10s);
  ASSERT_TRUE(out.Ok);
  EXPECT_EQ(out.Snap.Tray->Title, "AbortError:This operation was aborted");
  inst->Close();  // joins the cancelled request rather than waiting for the server
  // Comes after Close, so the server has not been released while the instance shuts down.
  release.set_value();
}

// Another source's credential is sent only once the user approved it for
// this component, and never lands in the component's jar.
TEST_F(WebTest, CredentialOfAnotherSourceIsSentOnlyWhenApprovedAndNeverStored) {
  // Returns the Authorization header it received as the body, so the title shows what was sent,
  // and sets a cookie, so the jar has something to write.
  a->Server().Get("/auth", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Set-Cookie", "srv=1");
    res.set_content(req.get_header_value("Authorization"), "text/plain");
  });
  auto mgr = Must(cred::Manager::NewManager(dir.path() / "vault", std::make_shared<cred::MemoryBackend>(), {}));
  cred::Spec shared{.ID = "acct", .Type = "bearer", .Origin = a->BaseURL()};
  // The credential is registered under another source's name. The component below declares the
  // same id, type and origin, which is what makes an approval necessary.
  mgr->RegisterSpecs("other-source", {shared});
  ASSERT_TRUE(mgr->SaveSecret("acct", {.Type = "bearer", .Token = "tok-123"}));

  // Both runs share the manager and its saved secret, so the approval callback is what differs
  // between them. The run without approval goes first.
  for (bool approved : {false, true}) {
    InstanceOptions opt;
    // The markup lists no permission, only the credential with its origin. The refused run still
    // expects "sent:" with nothing after it: the request itself goes through, just without the
    // credential.
    opt.Spec = Must(Parse("<bar id='web'><credentials><credential id='acct' type='bearer' origin='" +
                          a->BaseURL() + "'/></credentials><script>" +
                          "let out = ''; export default { render(env) { return { tray: { title: out }, panel: {"
                          " type: 'Button', props: { onClick: async () => {"
                          "  out = 'sent:' + await (await fetch(env.inputs.a + '/auth')).text(); } } } }; } };"
                          "</script></bar>"));
    opt.Inputs = {{"a", a->BaseURL()}};
    opt.DataDir = (dir.path() / "bars" / "web").string();
    opt.Creds = mgr.get();
    opt.CredentialApproved = [approved](std::string_view id) { return approved && id == "acct"; };
    auto inst = Must(NewInstance(std::move(opt)));
    auto out = inst->InvokeActionSync("act-1", 10s);
    ASSERT_TRUE(out.Ok);
    EXPECT_EQ(out.Snap.Tray->Title, approved ? "sent:Bearer tok-123" : "sent:");
    std::string saved = Must(files::ReadFile(dir.path() / "bars" / "web" / "cookies.json"));
    // Finding srv shows that the jar did save this response's cookies, which gives the next check
    // its meaning: the token is missing from a file that was really written.
    EXPECT_NE(saved.find("srv"), std::string::npos);
    EXPECT_EQ(saved.find("tok-123"), std::string::npos);
    inst->Close();
  }
}

// URL, URLSearchParams and ReadableStream, and a response body read as a
// stream of UTF-8 bytes.
TEST_F(WebTest, URLParamsAndStreams) {
  a->Server().Get("/utf8", [](const httplib::Request&, httplib::Response& res) {
    // Eight characters but 13 bytes in UTF-8: é takes two and the two Chinese characters take
    // three each. The stream step below expects 13, which shows that the body is handed out as
    // bytes and not as characters.
    res.set_content("h\xC3\xA9llo \xE4\xB8\x96\xE7\x95\x8C", "text/plain");
  });
  a->Server().Post("/form", [](const httplib::Request& req, httplib::Response& res) {
    // Returns the content type together with the body, to show that a URLSearchParams body sets
    // its own type.
    res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
  });
  InstanceOptions opt;
  opt.Spec.ID = "web";
  opt.Spec.Permissions = {a->BaseURL()};
  opt.Inputs = {{"a", a->BaseURL()}};
  // One click runs the steps in order. Each has its own try, so an expected error becomes one
  // "ERR:" line and the next step still runs. A new step needs a new line at the same place in the
  // expected list below.
  opt.Spec.Script = R"JS(
    let out = [];
    const steps = (base) => [
      () => new URL("../c/./d?x=1#f", "https://Example.COM:443/a/b/").href,
      () => { const u = new URL("http://h.example:8080/p?a=1&b=2");
              return [u.origin, u.host, u.port, u.pathname, u.search, u.searchParams.get("b")]; },
      () => { const u = new URL("http://h.example/p?a=1"); u.searchParams.append("c", "x y&z"); return u.href; },
      () => { const u = new URL("http://h.example/p?a=1"); u.search = "?q=%41"; return [...u.searchParams]; },
      () => new URL("/relative"),
      () => [URL.canParse("nope"), URL.canParse("/x", "https://h.example"), String(new URL("https://h.example"))],
      () => { const p = new URLSearchParams("?a=1&a=2&b=%E4%B8%96+x&c");
              return [p.toString(), p.getAll("a"), p.get("b"), p.get("c"), p.get("d"), p.size]; },
      () => new URLSearchParams({ "k!": "v'~*" }).toString(),
      () => { const p = new URLSearchParams("z=1&a=2&z=0"); p.sort(); p.set("z", "9"); return p.toString(); },
      async () => {
        let n = 0;
        const s = new ReadableStream({ pull(c) { if (n < 3) c.enqueue("abc"[n++]); else c.close(); } });
        const got = [];
        for await (const x of s) got.push(x);
        return [got, s.locked];
      },
      async () => new ReadableStream({ start(c) { c.error(new Error("bad")); } }).getReader().read(),
      async () => {
        const r = await fetch(base + "/utf8");
        const reader = r.body.getReader();
        const first = await reader.read();
        const end = await reader.read();
        let again;
        try { await r.text(); } catch (e) { again = e.message; }
        return [first.value instanceof Uint8Array, first.value.length, end.done, r.bodyUsed, again];
      },
      async () => new Response((await fetch(base + "/utf8")).body).text(),
      async () => (await fetch(new URL("/form", base), { method: "POST", body: new URLSearchParams({ q: "a b" }) })).text(),
    ];
    export default {
      render(env) { return { tray: { title: out.join("\n") }, panel: { type: "Button", props: { onClick: async () => {
        out = [];
        for (const step of steps(env.inputs.a)) {
          try { out.push(JSON.stringify(await step())); } catch (e) { out.push("ERR:" + e.message); }
        }
      } } } }; },
    };)JS";
  auto inst = Must(NewInstance(std::move(opt)));
  auto got = inst->InvokeActionSync("act-1", 10s);
  ASSERT_TRUE(got.Ok);
  std::vector<std::string> lines;
  // Splitting on line breaks works because JSON.stringify escapes those inside a value, so a
  // successful step gives exactly one line.
  for (std::string_view l : text::Split(got.Snap.Tray->Title, "\n")) lines.emplace_back(l);
  // Some lines need working out. "z=1&a=2&z=0" sorts to a=2, z=1, z=0, and set("z", "9") replaces
  // the first z and removes the other, giving "a=2&z=9". In the query, "x y&z" is written as
  // "x+y%26z", because a space becomes "+" and a bare "&" would start a new pair. A name without a
  // value, like c, reads as "" while the absent d reads as null.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       R"("https://example.com/a/c/d?x=1#f")",
                       R"(["http://h.example:8080","h.example:8080","8080","/p","?a=1&b=2","2"])",
                       R"("http://h.example/p?a=1&c=x+y%26z")",
                       R"([["q","A"]])",
                       "ERR:Invalid URL: /relative",
                       R"([false,true,"https://h.example/"])",
                       R"(["a=1&a=2&b=%E4%B8%96+x&c=",["1","2"],"世 x","",null,4])",
                       R"("k%21=v%27%7E*")",
                       R"("a=2&z=9")",
                       R"([["a","b","c"],false])",
                       "ERR:bad",
                       R"([true,13,true,true,"body stream already read"])",
                       R"("héllo 世界")",
                       R"("application/x-www-form-urlencoded;charset=UTF-8|q=a+b")",
                   }));
  inst->Close();
}


// A component that fetches all day keeps threads only for requests in flight.
TEST_F(WebTest, FinishedRequestsLeaveNoThreads) {
  InstanceOptions opt;
  opt.Spec.ID = "web";
  opt.Spec.Permissions = {a->BaseURL()};
  opt.Inputs = {{"a", a->BaseURL()}};
  opt.Spec.Script = R"JS(
    let out = "";
    export default {
      render(env) { return { tray: { title: out }, panel: { type: "Button", props: { onClick: async () => {
        let n = 0;
        for (let i = 0; i < 40; i++) if ((await fetch(env.inputs.a + "/set")).ok) n++;
        out = String(n);
      } } } }; },
    };)JS";
  // A thread that ended keeps its stack (and guard page) mapped until it is
  // joined: 40 unjoined threads leave 80 more mappings. The request pool's
  // idle workers keep theirs, and the heap may grow by a few pages.
  auto mappings = [] {
    // Linux lists one mapping per line in this file, so counting line breaks counts mappings.
    std::string maps = Must(files::ReadFile("/proc/self/maps"));
    return static_cast<long>(std::count(maps.begin(), maps.end(), '\n'));
  };
  auto inst = Must(NewInstance(std::move(opt)));
  // Taken after the instance exists, so that what it maps while starting is not counted against
  // the fetches.
  const long before = mappings();
  auto got = inst->InvokeActionSync("act-1", 20s);
  ASSERT_TRUE(got.Ok);
  // Also shows that the 40 requests really ran; with failed fetches the mapping check would prove
  // little.
  EXPECT_EQ(got.Snap.Tray->Title, "40");
  // The margin lies between the two outcomes. Six pool workers at two mappings each add at most
  // 12, which leaves room for heap growth, while 40 unjoined threads would add 80 and fail.
  EXPECT_LT(mappings(), before + 50);
  inst->Close();
}

// A component's request that a server redirects: the vault credential the
// transport injects goes on each hop to its own origin and on none to
// another host, and neither does the script's own Authorization.
TEST(ComponentRedirects, ACredentialGoesOnlyToItsOrigin) {
  // Declared before site, which keeps a pointer to it, so it is also destroyed after site.
  net::HopServer other("127.0.0.2");
  net::HopServer site("127.0.0.1", &other);
  files::TempDir dir;
  auto mgr = Must(cred::Manager::NewManager(dir.path() / "vault", std::make_shared<cred::MemoryBackend>(), {}));
  struct Case {
    std::string name;
    cred::Spec spec;  // none: the script's own header
    cred::SecretPayload secret;
    // The header line expected on requests to the credential's own origin, as the server recorded
    // it.
    std::string sent;
  };
  const std::string origin = site.URL("");
  // Each secret value contains the word "secret" and none of the paths do, so one search for that
  // word covers the four kinds of header. The last row has no spec and tests the Authorization
  // header a script sets itself.
  const Case cases[] = {
      {"custom", {.ID = "c1", .Type = "token", .Origin = origin, .HeaderName = "X-Api-Key"},
       {.Type = "token", .Token = "custom-secret"}, "X-Api-Key: custom-secret"},
      {"bearer", {.ID = "c2", .Type = "bearer", .Origin = origin}, {.Type = "bearer", .Token = "bearer-secret"},
       "Authorization: Bearer bearer-secret"},
      {"cookie", {.ID = "c3", .Type = "cookie", .Origin = origin, .Cookies = {"sid"}},
       {.Type = "cookie", .Cookies = {{.Name = "sid", .Value = "cookie-secret", .Path = "/"}}},
       "Cookie: sid=cookie-secret"},
      {"own", {}, {}, "Authorization: Basic own-secret"},
  };
  for (const Case& c : cases) {
    // The word is the first part of the request path and picks the redirect: "same" lands on site
    // again, "away" on the other host.
    for (const std::string hop : {"same", "away"}) {
      SCOPED_TRACE(c.name + " " + hop);
      // Gate and jar stay empty, so FetchThrough adds no cookies of its own, and a Cookie header
      // seen by a server comes from the credential transport.
      WebDeps d;
      d.client = std::make_shared<net::Client>();
      net::Request req{.URL = site.URL("/" + hop + "/" + c.name + "-" + hop)};
      if (c.spec.ID.empty()) {
        req.Header.Set("Authorization", "Basic own-secret");
      } else {
        mgr->RegisterSpecs("comp", {c.spec});
        Must(mgr->SaveSecret(c.spec.ID, c.secret));
        // The wrapped client injects the credential for each hop, so req itself holds no secret in
        // these cases.
        d.client = mgr->WrapClient(d.client, {c.spec});
      }
      auto got = FetchThrough(Context::Background(), d, req);
      ASSERT_TRUE(got) << got.error().Message();
      EXPECT_TRUE(got->Redirected);
      // The path carries the case name and the hop, so that a lookup cannot match a request
      // recorded for an earlier case.
      const std::string landing = "/landing/" + c.name + "-" + hop;
      // The first hop must carry the credential in both variants; otherwise the check for a
      // missing secret would also pass when nothing was sent at all.
      EXPECT_THAT(site.Seen("/" + hop + "/" + c.name + "-" + hop), ::testing::HasSubstr(c.sent));
      if (hop == "same") {
        EXPECT_THAT(site.Seen(landing), ::testing::HasSubstr(c.sent));
      } else {
        // Shows first that the redirected request did reach the other host. Without this, an empty
        // record would satisfy the next check as well.
        EXPECT_THAT(other.Seen(landing), ::testing::HasSubstr("GET"));
        EXPECT_THAT(other.Seen(landing), ::testing::Not(::testing::HasSubstr("secret")));
      }
    }
  }
}

}  // namespace
}  // namespace vf::bar
