#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_test_fixture.h"
#include "app/grants.h"
#include "app/render_context.h"
#include "app/spec_view.h"
#include "internal/base/crypto.h"
#include "internal/base/text.h"
#include "internal/engine/fetch.h"
#include "internal/net/hop_server_test.h"

namespace vf {
namespace {

using namespace std::chrono_literals;
using testing::appTest;
using testing::sourceScript;

using RenderContext = appTest;

// Every file under the cache folder, read whole.
std::string cacheFiles(const std::filesystem::path& dir) {
  std::string all;
  if (!std::filesystem::exists(dir)) return all;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) all += Must(files::ReadFile(e.path()));
  }
  return all;
}

TEST_F(RenderContext, DataTimeAndStaleFlagFollowTheSources) {
  const std::string a1 = server.url("/a"), b1 = server.url("/b");
  const store::Script s = addScript(
      "w", "export function meta() { return {name: 'T', sources: {a: '" + a1 + "', b: '" + b1 + "'}}; }\n"
           "export function render(ctx) { return {big: 'x'}; }\n");
  const auto now = clock.Now();
  Must(a->cache->Put(a1, "{}", now - 10min));
  Must(a->cache->Put(b1, "{}", now - 20min));
  struct row {
    int statusA, statusB;
    int64_t wantAt;
    bool wantStale;
  };
  for (const row& r : {
           row{200, 500, UnixMs(now), false},  // the fresh answer sets the time
           row{500, 500, UnixMs(now - 20min), true},
       }) {
    server.answer("/a", "{}", r.statusA);
    server.answer("/b", "{}", r.statusB);
    a->forced["w"] = true;
    a->invalidate("w");
    a->shown.clear();
    const runState& st = ensureCard(s);
    EXPECT_EQ(st.res.DataAt, r.wantAt) << r.statusA;
    EXPECT_EQ(st.res.Stale, r.wantStale) << r.statusA;
  }
}

TEST_F(RenderContext, SettingsHoldExactlyTheUnitAndTheOfflineFlag) {
  const store::Script s = addScript("w", "export function meta() { return {name: 'T'}; }\n"
                                         "export function render(ctx) { return {big: JSON.stringify(ctx.settings)}; }\n");
  EXPECT_EQ(ensureCard(s).res.Big, R"({"offline":false,"weightUnit":"kg"})");
}

TEST_F(RenderContext, ScriptsThatMayNotRunHereFailBeforeTheyAreRun) {
  const store::Script phone = addScript(
      "phone", "export function meta() { return {name: 'P', platforms: ['mobile']}; }\n"
               "export function render() { log('ran'); return {big: '1'}; }\n");
  const runState& p = ensureCard(phone);
  ASSERT_TRUE(p.err);
  EXPECT_THAT(p.err->Message(), ::testing::StartsWith("这个组件只能在这些系统上使用："));
  EXPECT_TRUE(p.res.Logs.empty());

  const std::string script = "export function meta() { return {name: 'F', needs: ['files']}; }\n"
                             "export function render() { return {big: '1'}; }\n";
  const store::Script files = addScript("files", script);
  const runState& f = ensureCard(files);
  ASSERT_TRUE(f.err);
  EXPECT_THAT(f.err->Message(), ::testing::StartsWith("需要授权："));

  a->set.Grants["files"] = {"files"};  // granted, and run again
  a->invalidate("files");
  EXPECT_EQ(ensureCard(files).res.Big, "1");
}

// A declared credential goes into the request, never into the cache: its
// answers are stored under the key taken before expansion, salted with the
// credentials' revision.
TEST_F(RenderContext, CredentialsAreExpandedButKeptOutOfTheCache) {
  ASSERT_TRUE(a->credMgr);
  server.route("/v", [&](int) { return std::pair{200, std::string(R"({"value": 1})")}; });
  const std::string url = server.url("/v") + "?t={cred.tok.token}";
  const store::Script s = addScript(
      "w", sourceScript(url, "credentials: [{id: 'tok', name: 'T', type: 'token', origin: '" + server.url("") + "'}]"));
  auto [meta, err] = a->metaOf(s);
  ASSERT_FALSE(err);
  a->credMgr->RegisterSpecs("w", declaredCredentials(meta));
  Must(a->credMgr->SaveSecret("tok", cred::SecretPayload{.Type = "token", .Token = "s3cret"}));

  EXPECT_EQ(ensureCard(s).res.Big, "1");
  // The salt names the credentials used: another script's answers fetched
  // with other credentials are never shared.
  const std::string salt = "cred=" + std::to_string(a->credMgr->Revision(declaredCredentials(meta))) + ":tok";
  EXPECT_TRUE(a->cache->GetOf({"w", a->store->Script("w")->Holder}, engine::SaltedKey(url, salt)));
  EXPECT_THAT(cacheFiles(a->cache->Dir()), ::testing::Not(::testing::HasSubstr("s3cret")));
}

// Who may use a credential, seen from widget scripts: "gh" is owned by the
// component stored as gh-stars, "hand" was made by the user and holds a
// secret. A script that owns a credential, or that the user approved for it,
// gets the value, the {cred.X} expansion and the injection; any other shows
// the needs-permission state and sends nothing, however its text names the
// owner, and a hand-made credential is no declarer's to take.
TEST_F(RenderContext, WhoMayUseACredential) {
  ASSERT_TRUE(a->credMgr);
  a->credMgr->RegisterSpecs("gh-stars", {{.ID = "gh", .Type = "cookie", .Origin = server.url(""), .Cookies = {"sid"}}});
  Must(a->credMgr->SaveSecret("gh", {.Type = "cookie", .Cookies = {{.Name = "sid", .Value = "vault", .Path = "/"}}}));
  a->credMgr->RegisterSpecs("mine", {{.ID = "own", .Type = "cookie", .Origin = server.url(""), .Cookies = {"sid"}}});
  Must(a->credMgr->SaveSecret("own", {.Type = "cookie", .Cookies = {{.Name = "sid", .Value = "mine", .Path = "/"}}}));
  Must(a->credMgr->SaveSpec({.ID = "hand", .Type = "cookie", .Origin = server.url(""), .Cookies = {"sid"}}));
  Must(a->credMgr->SaveSecret("hand", {.Type = "cookie", .Cookies = {{.Name = "sid", .Value = "typed", .Path = "/"}}}));
  struct Case {
    std::string id, cred, claim;
    bool approved, uses;
    std::string value;
  };
  for (const Case& c : {Case{"mine", "own", "", false, true, "mine"},
                        Case{"stranger", "gh", "", false, false, ""},
                        Case{"claims", "gh", "gh-stars", false, false, ""},  // its text names the owner
                        Case{"approved", "gh", "", true, true, "vault"},
                        Case{"borrower", "hand", "", false, false, ""},
                        Case{"lent", "hand", "", true, true, "typed"}}) {
    SCOPED_TRACE(c.id);
    const std::string url = server.url("/v/" + c.id + "/{cred." + c.cred + ".cookie.sid}");
    const store::Script s = addScript(
        c.id, "export function meta() { return {name: 'T', sources: {v: '" + url + "'}, credentials: [{id: '" +
                  c.cred + "', type: 'cookie', origin: '" + server.url("") + "', sourcePlugin: '" + c.claim +
                  "'}]}; }\n"
                  "export function render(ctx) { return {big: ctx.credentials." + c.cred + ".cookieHeader || 'none'}; }\n");
    if (c.approved) setGrant(*a->store, a->set, c.id, credNeed(c.cred), true);
    const runState& st = ensureCard(s);
    const std::string sent = "/v/" + c.id + "/" + c.value;
    if (c.uses) {
      ASSERT_FALSE(st.err) << st.err->Message();
      EXPECT_EQ(st.res.Big, "sid=" + c.value);                           // value
      EXPECT_EQ(server.hits(sent), 1);                                    // expansion
      EXPECT_EQ(server.lastCookie(sent), "sid=" + c.value);               // injection
    } else {
      ASSERT_TRUE(st.err);
      EXPECT_EQ(st.err->Message(), errNeedsGrant({credNeed(c.cred)}).Message());
      EXPECT_EQ(server.hits("/v/" + c.id + "/vault") + server.hits("/v/" + c.id + "/typed"), 0);
    }
  }
  EXPECT_EQ(a->credMgr->Get("gh")->Spec.SourcePlugin, "gh-stars");
  EXPECT_EQ(a->credMgr->Get("hand")->Spec.SourcePlugin, "");

  // Revoked: the approved script needs the approval again.
  setGrant(*a->store, a->set, "approved", credNeed("gh"), false);
  const store::Script approved = *a->store->Script("approved");
  auto [meta, err] = a->metaOf(approved);
  ASSERT_FALSE(err);
  EXPECT_EQ(missingGrants(a->set, approved, needsOf(*a->store, &meta, a->credMgr.get(), "approved")),
            std::vector<std::string>{credNeed("gh")});
}

TEST_F(RenderContext, JarCookiesJoinRequestsThatHaveNoneOfTheirOwn) {
  a->envRef().jarCookies = [](const store::Script& s, const std::string&) {
    return std::string(s.ID == "w" ? "jar=1" : "");
  };
  server.answer("/v", "{}");
  const store::Script s = addScript(
      "w", "export function meta() { return {name: 'T', sources: {a: '" + server.url("/v") + "',\n"
           "  b: {url: '" + server.url("/v") + "?b=1', headers: {Cookie: 'own=1'}}}}; }\n"
           "export function render(ctx) { return {big: 'x'}; }\n");
  ensureCard(s);
  EXPECT_EQ(server.lastCookie("/v"), "jar=1");
  EXPECT_EQ(server.lastCookie("/v?"), "own=1");
  EXPECT_TRUE(a->cache->GetOf({"w", a->store->Script("w")->Holder}, server.url("/v")));  // the cookie stayed out of the key
}

// An answer fetched with what is a script's own (its jar's cookies, a
// credential it may use) stays its own: another script asking the same
// address within the cache's life, or reading the source's history, fetches
// for itself and never sees it. The server answers with the cookie it got.
TEST_F(RenderContext, AnswersFetchedWithAScriptsOwnCookiesAreItsOwn) {
  ASSERT_TRUE(a->credMgr);
  a->envRef().jarCookies = [](const store::Script& s, const std::string&) {
    return std::string(s.ID == "jar" ? "sid=jar" : "");
  };
  const std::string cred = "credentials: [{id: 'ck', name: 'C', type: 'cookie', origin: '" + server.url("") +
                           "', cookies: ['sid']}]";
  a->credMgr->RegisterSpecs("vault", {{.ID = "ck", .Type = "cookie", .Origin = server.url(""), .Cookies = {"sid"}}});
  Must(a->credMgr->SaveSecret("ck", {.Type = "cookie", .Cookies = {{.Name = "sid", .Value = "vault", .Path = "/"}}}));
  // The answer and every past one the script reads, joined.
  auto script = [&](const std::string& path, const std::string& extra) {
    return "export function meta() { return {name: 'T', history: ['v'], sources: {v: '" + server.url(path) + "'}" +
           extra + "}; }\n"
           "export function render(ctx) {\n"
           "  return {big: [ctx.sources.v.value].concat((ctx.history.v || []).map(h => h.v.value)).join('|')};\n"
           "}\n";
  };
  struct Case {
    const char* owner;
    std::string extra;
    const char* sent;
  };
  for (const Case& c : {Case{"jar", "", "sid=jar"}, Case{"vault", ", " + cred, "sid=vault"}}) {
    SCOPED_TRACE(c.owner);
    const std::string path = std::string("/who/") + c.owner;
    server.route(path, [&, path](int) {
      const std::string got = server.lastCookie(path);
      return std::pair{200, R"({"value": ")" + (got.empty() ? std::string("anon") : got) + R"("})"};
    });
    const store::Script owner = addScript(c.owner, script(path, c.extra));
    EXPECT_EQ(ensureCard(owner).res.Big, std::string(c.sent) + "|" + c.sent);

    const store::Script other = addScript(std::string("other-") + c.owner, script(path, ""));
    EXPECT_EQ(ensureCard(other).res.Big, "anon|anon");
    EXPECT_EQ(server.hits(path), 2);

    // The owner still reads its own answer while it is fresh.
    a->invalidate(owner.ID);
    a->shown.clear();
    EXPECT_EQ(ensureCard(owner).res.Big, std::string(c.sent) + "|" + c.sent);
    EXPECT_EQ(server.hits(path), 2);
  }
}

// An answer that arrives after its script was deleted and its id stored anew
// is the old holder's: the new one neither reads it nor finds it in its history.
TEST_F(RenderContext, ALateAnswerOfAReplacedScriptIsNotKept) {
  a->envRef().jarCookies = [](const store::Script& s, const std::string&) {
    return std::string(s.ID == "jar" ? "sid=old" : "");
  };
  const std::string path = "/late";
  const std::string src =
      "export function meta() { return {name: 'T', history: ['v'], sources: {v: '" + server.url(path) + "'}}; }\n"
      "export function render(ctx) {\n"
      "  const now = (ctx.sources.v && ctx.sources.v.value) || 'none';\n"
      "  return {big: [now].concat((ctx.history.v || []).map(h => h.v.value)).join('|')};\n"
      "}\n";
  addScript("jar", src);
  const store::Script old = *a->store->Script("jar");
  ASSERT_FALSE(old.Holder.empty());
  bool replaced = false;
  server.route(path, [&](int) {
    if (replaced) return std::pair{500, std::string("{}")};
    // while the answer is on its way
    replaced = true;
    Must(a->store->ForgetScript("jar"));
    Must(a->store->SaveScript({.ID = "jar", .Name = "jar", .Source = src, .Home = true, .Origin = "user"}));
    return std::pair{200, std::string(R"({"value": "old"})")};
  });
  EXPECT_EQ(ensureCard(old).res.Big, "old");
  const store::Script next = *a->store->Script("jar");
  ASSERT_NE(next.Holder, old.Holder);
  a->dataChanged();  // as when the watcher sees data.json change
  a->forced["jar"] = true;
  a->invalidate("jar");
  a->shown.clear();
  const runState& st = ensureCard(next);
  EXPECT_EQ(st.res.Big, "none") << (st.err ? st.err->Message() : "");
}

// Only an answer to a request that carried the script's own (its jar's
// cookies, a credential it may use, a "{cred...}" expansion) is kept to its
// holder; its other sources stay in the shared cache, where another script
// asking the same address finds them and their history.
TEST_F(RenderContext, OnlyAnswersToRequestsThatCarriedTheScriptsOwnAreOwned) {
  ASSERT_TRUE(a->credMgr);
  // The jar has a cookie for one path only, the credential is for another origin.
  a->envRef().jarCookies = [&](const store::Script& s, const std::string& url) {
    return std::string(s.ID == "mixed" && url.find("/jar") != std::string::npos ? "sid=jar" : "");
  };
  a->credMgr->RegisterSpecs("mixed", {{.ID = "tok", .Type = "token", .Origin = "https://elsewhere.example"}});
  Must(a->credMgr->SaveSecret("tok", {.Type = "token", .Token = "t0k"}));
  for (const char* p : {"/jar", "/expanded", "/public"}) server.answer(p, R"({"value": 1})");
  const std::string cred = "credentials: [{id: 'tok', type: 'token', origin: 'https://elsewhere.example'}]";
  auto script = [&](const std::string& extra) {
    return "export function meta() { return {name: 'T', history: ['jar', 'expanded', 'public'], sources: {jar: '" +
           server.url("/jar") + "', expanded: '" + server.url("/expanded") + "?t={cred.tok.token}', public: '" +
           server.url("/public") + "'}" + extra + "}; }\n"
           "export function render(ctx) { return {big: Object.keys(ctx.history).filter(k => ctx.history[k].length).sort().join(',')}; }\n";
  };
  const store::Script mixed = addScript("mixed", script(", " + cred));
  const runState& st = ensureCard(mixed);
  ASSERT_FALSE(st.err) << st.err->Message();
  EXPECT_EQ(st.res.Big, "expanded,jar,public");
  const std::string holder = a->store->Script("mixed")->Holder;
  auto [meta, err] = a->metaOf(mixed);
  ASSERT_FALSE(err);
  const std::string salt = "cred=" + std::to_string(a->credMgr->Revision(declaredCredentials(meta))) + ":tok";
  struct Case {
    const char* path;
    bool owned;
  };
  for (const Case& c : {Case{"/jar", true}, Case{"/expanded", true}, Case{"/public", false}}) {
    SCOPED_TRACE(c.path);
    const std::string url = server.url(c.path) + (std::string_view(c.path) == "/expanded" ? "?t={cred.tok.token}" : "");
    const std::string key = engine::SaltedKey(url, salt);
    EXPECT_EQ(a->cache->GetOf({"mixed", holder}, key).has_value(), c.owned);
    EXPECT_EQ(a->cache->GetOf({}, key).has_value(), !c.owned);
  }
  EXPECT_EQ(server.lastCookie("/jar"), "sid=jar");
  EXPECT_EQ(server.hits("/expanded?"), 0);  // counted by path
  EXPECT_EQ(server.hits("/expanded"), 1);
}

// Source answers kept in the shared part of the cache (the files at the top
// of its "src" folder).
size_t sharedAnswers(const std::filesystem::path& cacheDir) {
  size_t n = 0;
  if (!std::filesystem::exists(cacheDir / "src")) return 0;
  for (const auto& e : std::filesystem::directory_iterator(cacheDir / "src")) n += e.is_regular_file() ? 1 : 0;
  return n;
}

// Whether an answer is its holder's follows from how its request was built,
// whatever secret went in and wherever: a password input in the query, a
// header or the body, a "{cred...}" value, the jar's cookies, a credential
// the transport injects into the main request or only into a fallback, and
// one whose stored record names the site while the script declares another.
// A key never shows a password's bare digest.
TEST_F(RenderContext, AnAnswerIsOwnedWhenASecretWentIntoItsRequest) {
  ASSERT_TRUE(a->credMgr);
  net::HopServer site("127.0.0.1");
  const std::string origin = site.URL("");
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing::freePort());
  a->envRef().jarCookies = [](const store::Script& s, const std::string&) {
    return std::string(s.ID == "jar" ? "sid=jar" : "");
  };
  Must(a->credMgr->SaveSpec({.ID = "hand", .Type = "token", .Origin = origin}));
  Must(a->credMgr->SaveSecret("hand", {.Type = "token", .Token = "hand-token"}));
  const std::string pw = "vars: [{key: 'pw', type: 'password'}]";
  auto tokenCred = [](const std::string& id, const std::string& at) {
    return "credentials: [{id: '" + id + "', type: 'token', origin: '" + at + "'}]";
  };
  struct Case {
    std::string id, source, extra;
    bool owned;
  };
  const Case cases[] = {
      {"public", "'" + site.URL("/public") + "'", "", false},
      {"pw-query", "'" + site.URL("/pw-query") + "?p={pw}'", pw, true},
      {"pw-header", "{url: '" + site.URL("/pw-header") + "', headers: {'X-Pass': '{pw}'}}", pw, true},
      {"pw-body", "{url: '" + site.URL("/pw-body") + "', method: 'POST', body: '{pw}'}", pw, true},
      {"template", "'" + site.URL("/template") + "?t={cred.tpl.token}'", tokenCred("tpl", "https://elsewhere.example"),
       true},
      {"jar", "'" + site.URL("/jar") + "'", "", true},
      {"injected", "'" + site.URL("/injected") + "'", tokenCred("inj", origin), true},
      {"fallback", "{url: '" + refused + "/x', fallbacks: ['" + site.URL("/fallback") + "']}", tokenCred("fb", origin),
       true},
      {"record", "'" + site.URL("/record") + "'", tokenCred("hand", "https://elsewhere.example"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const size_t before = sharedAnswers(a->cache->Dir());
    const store::Script s = addScript(
        c.id, "export function meta() { return {name: 'T', sources: {v: " + c.source + "}" +
                  (c.extra.empty() ? "" : ", " + c.extra) +
                  "}; }\nexport function render(ctx) { return {big: ctx.sources.v.value || "
                  "JSON.stringify(ctx.sources.v)}; }\n");
    auto [meta, err] = a->metaOf(s);
    ASSERT_FALSE(err);
    const auto specs = declaredCredentials(meta);
    if (!specs.empty() && specs.front().ID != "hand") {
      a->credMgr->RegisterSpecs(c.id, specs);
      Must(a->credMgr->SaveSecret(specs.front().ID, {.Type = "token", .Token = c.id + "-token"}));
    }
    if (c.id == "record") setGrant(*a->store, a->set, c.id, credNeed("hand"), true);
    if (c.extra == pw) a->setVar("pw", "hunter2", s);
    const runState& st = ensureCard(*a->store->Script(c.id));
    ASSERT_FALSE(st.err) << st.err->Message();
    EXPECT_EQ(st.res.Big, "landed");
    EXPECT_EQ(sharedAnswers(a->cache->Dir()), before + (c.owned ? 0 : 1));
  }
  const std::string all = cacheFiles(a->cache->Dir());
  EXPECT_THAT(all, ::testing::Not(::testing::HasSubstr("hunter2")));
  EXPECT_THAT(all, ::testing::Not(::testing::HasSubstr(text::HexEncode(crypto::SHA256("hunter2").substr(0, 8)))));
  EXPECT_THAT(site.Seen("/record"), ::testing::HasSubstr("hand-token"));
}

// A run asks whether its holder still holds the id before every request it
// sends with the holder's cookies: a script deleted before its run starts,
// or while its first page or its main request is being answered, sends
// nothing more (no later page, no fallback) and keeps no answer.
TEST_F(RenderContext, ARunAsksForItsHolderAtEverySend) {
  a->envRef().jarCookies = [](const store::Script& s, const std::string&) { return "sid=" + s.ID; };
  struct Case {
    std::string id, source, gone;  // gone: the path whose answer comes after the delete
    std::map<std::string, int> hits;
  };
  const Case cases[] = {
      {"start", "'" + server.url("/start") + "'", "", {{"/start", 0}}},
      {"pages", "{url: '" + server.url("/pages") + "', paging: {param: 'page', pages: 3}}", "/pages", {{"/pages", 1}}},
      {"fallback", "{url: '" + server.url("/main") + "', fallbacks: ['" + server.url("/fb") + "']}", "/main",
       {{"/main", 1}, {"/fb", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    addScript(c.id, sourceScript("x").replace(sourceScript("x").find("'x'"), 3, c.source));
    const store::Script held = *a->store->Script(c.id);
    for (const auto& [path, n] : c.hits) {
      server.route(path, [&, path](int) {
        if (path == c.gone) Must(a->store->ForgetScript(c.id));
        return std::pair{path == "/main" ? 500 : 200, std::string(path == "/pages" ? "[1]" : R"({"value": 1})")};
      });
    }
    if (c.gone.empty()) Must(a->store->ForgetScript(c.id));
    ensureCard(held);
    for (const auto& [path, n] : c.hits) EXPECT_EQ(server.hits(path), n) << path;
    EXPECT_EQ(cacheFiles(a->cache->Dir()).find("[1]"), std::string::npos);
  }
}

// Another process deletes an id or stores it anew: when the app hears of it,
// what the gone holder kept goes, and the holder of now keeps what it has.
TEST_F(RenderContext, TheAppForgetsOnlyTheHolderThatWent) {
  struct Case {
    std::string id;
    bool storedAnew;
  };
  for (const Case& c : {Case{"anew", true}, Case{"deleted", false}}) {
    SCOPED_TRACE(c.id);
    addScript(c.id, sourceScript(server.url("/v")));
    const std::string old = a->store->Script(c.id)->Holder;
    a->dataChanged();  // the app knows the holder
    Must(a->cache->PutOf({c.id, old}, "k", "1", clock.Now()));
    // Another process writes data.json.
    auto other = Must(store::Store::Open(dir_, secrets_));
    Must(other->ForgetScript(c.id));
    if (c.storedAnew) Must(other->SaveScript({.ID = c.id, .Name = c.id, .Source = "x", .Origin = "user"}));
    const std::string next = Must(store::ReadHolder(dir_, c.id));
    if (c.storedAnew) Must(a->cache->PutOf({c.id, next}, "k", "2", clock.Now()));
    a->dataChanged();
    EXPECT_FALSE(a->cache->GetOf({c.id, old}, "k"));
    if (c.storedAnew) {
      EXPECT_EQ(a->cache->GetOf({c.id, next}, "k")->Body, "2");
    }
  }
}

// A declared password input whose value data.json holds in the clear (a
// hand edit, an older build) is a secret once the script is read: the value
// leaves data.json for the secret store and still reaches the request.
TEST_F(RenderContext, ADeclaredPasswordFoundInTheClearBecomesASecret) {
  server.answer("/v", R"({"value": 1})");
  addScript("w", sourceScript(server.url("/v") + "?p={pw}", "vars: [{key: 'pw', type: 'password'}]"));
  a->set.ScriptVars["w"]["pw"] = "clear-pass";
  Must(a->store->SetSettings(a->set));
  ASSERT_NE(Must(files::ReadFile(dir_ / "data.json")).find("clear-pass"), std::string::npos);
  open();
  EXPECT_EQ(ensureCard(*a->store->Script("w")).res.Big, "1");
  EXPECT_EQ(Must(files::ReadFile(dir_ / "data.json")).find("clear-pass"), std::string::npos);
  EXPECT_EQ(a->store->Settings().ScriptVars["w"]["pw"], "clear-pass");
  EXPECT_TRUE(a->store->Settings().PasswordVars["w"].contains("pw"));
}

}  // namespace
}  // namespace vf
