#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_test_fixture.h"
#include "app/render_context.h"
#include "internal/engine/fetch.h"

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
  const std::string salt = "cred=" + std::to_string(a->credMgr->Revision(declaredCredentials(meta)));
  EXPECT_TRUE(a->cache->Get(engine::SaltedKey(url, salt)));
  EXPECT_THAT(cacheFiles(a->cache->Dir()), ::testing::Not(::testing::HasSubstr("s3cret")));
}

TEST_F(RenderContext, JarCookiesJoinRequestsThatHaveNoneOfTheirOwn) {
  a->envRef().jarCookies = [](const std::string& id, const std::string&) {
    return std::string(id == "w" ? "jar=1" : "");
  };
  server.answer("/v", "{}");
  const store::Script s = addScript(
      "w", "export function meta() { return {name: 'T', sources: {a: '" + server.url("/v") + "',\n"
           "  b: {url: '" + server.url("/v") + "?b=1', headers: {Cookie: 'own=1'}}}}; }\n"
           "export function render(ctx) { return {big: 'x'}; }\n");
  ensureCard(s);
  EXPECT_EQ(server.lastCookie("/v"), "jar=1");
  EXPECT_EQ(server.lastCookie("/v?"), "own=1");
  EXPECT_TRUE(a->cache->Get(server.url("/v")));  // the cookie stayed out of the key
}

}  // namespace
}  // namespace vf
