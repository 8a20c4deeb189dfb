/*
 * Checks the cred_* tools through call(): how a credential record is saved and normalised, how its
 * secret is imported, shown and cleared, and how logins behave without a desktop window. Each test
 * has its own Fixture and bends it where needed, by swapping the secret backend, turning on
 * read-only mode or supplying a manager. Those changes steer the calls that follow them, so the
 * order inside a test matters. Records and secrets have separate lives: a record can stand with
 * status "missing" until an import makes it "ready".
 */
#include <chrono>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/cred/counting_backend_test.h"
#include "internal/cred/manager.h"
#include "internal/cred/vault.h"
#include "internal/mcpsvc/testutil_test.h"
#include "internal/store/store.h"

namespace vf::mcpsvc {
namespace {

using ::testing::HasSubstr;

// Follows one credential from an empty list through save, import and reading to deletion. Each
// step depends on the state the step before it left.
TEST(CredTools, SaveImportGetDelete) {
  Fixture f;
  Json list = call(f.srv, "cred_list").json();
  EXPECT_EQ(list, Json({{"count", 0}, {"credentials", Json::array()}, {"storageBackend", "file-encrypted"}}));

  auto r = call(f.srv, "cred_save",
                {{"id", " api "},
                 {"type", "Bearer"},
                 {"origin", "https://API.example.com/"},
                 {"headerName", "  X-Auth  "},
                 {"headerPrefix", "Bearer "},
                 {"refreshOn", Json::array({99, "403", "x", 700, 401.9})}});
  ASSERT_TRUE(r.ok) << r.text;
  Json rec = r.json();
  EXPECT_EQ(rec["spec"]["id"], "api");
  EXPECT_EQ(rec["spec"]["type"], "bearer");
  EXPECT_EQ(rec["spec"]["provider"], "webview");
  // The host is put in lower case and the trailing slash removed.
  EXPECT_EQ(rec["spec"]["origin"], "https://api.example.com");
  EXPECT_EQ(rec["spec"]["headerName"], "X-Auth");
  // The space at the end of the prefix has to survive, since it separates the prefix from the
  // token; the header name, by contrast, is trimmed.
  EXPECT_EQ(rec["spec"]["headerPrefix"], "Bearer ");
  EXPECT_EQ(rec["spec"]["refreshOn"], Json::array({403, 401}));
  EXPECT_EQ(rec["status"], "missing");
  EXPECT_EQ(f.changes, 1);

  EXPECT_THAT(call(f.srv, "cred_save", {{"id", "x"}, {"type", "magic"}}).text, HasSubstr("unsupported credential type"));
  // Still 1: the refused type neither stored a record nor announced a change.
  EXPECT_EQ(f.changes, 1);

  r = call(f.srv, "cred_import", {{"id", "api"}, {"input", "Bearer abcdefghijklmnop"}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.json()["hasSecret"], true);
  EXPECT_EQ(call(f.srv, "cred_import", {{"id", "nope"}, {"input", "x"}}).text, "cred: unknown credential \"nope\"");

  // Secrets come only on an explicit JSON true.
  Json got = call(f.srv, "cred_get", {{"id", "api"}, {"includeSecrets", "true"}}).json();
  // The text "true" is not enough, so the secret part is left out entirely, not masked, while the
  // status still tells that a secret exists.
  EXPECT_FALSE(got.contains("runtime"));
  EXPECT_EQ(got["status"], "ready");
  got = call(f.srv, "cred_get", {{"id", "api"}, {"includeSecrets", true}}).json();
  // The import took the leading "Bearer " off and kept the bare token.
  EXPECT_EQ(got["runtime"]["token"], "abcdefghijklmnop");
  EXPECT_EQ(call(f.srv, "cred_get", {{"id", "nope"}}).text, "没有凭据 \"nope\"");

  EXPECT_EQ(call(f.srv, "cred_delete", {{"id", "api"}, {"secretOnly", true}}).text, "已清空凭据 api 的密钥内容");
  // Clearing only the secret leaves the record in place, so it is found again with the status it
  // had before the import.
  EXPECT_EQ(call(f.srv, "cred_get", {{"id", "api"}}).json()["status"], "missing");
  EXPECT_EQ(call(f.srv, "cred_delete", {{"id", "api"}}).text, "已删除凭据 api");
  EXPECT_EQ(call(f.srv, "cred_delete", {{"id", "api"}}).text, "没有凭据 \"api\"");
  EXPECT_EQ(call(f.srv, "cred_list").json()["count"], 0);
}

// A read-only view of the credentials reads their records, never the vault
// key: whether each has a secret shows all the same.
TEST(CredTools, AReadOnlyViewNeverReadsTheVaultKey) {
  Fixture f;
  auto counting = std::make_shared<cred::testing::CountingBackend>();
  // Swapped in before the first call, so that the vault key is created in and read from the
  // backend that counts.
  f.srv.Secrets = counting;
  const std::string key = "cred-vault-key";
  // Two records are saved but only "api" gets a secret below, so hasSecret must differ between
  // them.
  for (const char* id : {"api", "other"}) {
    ASSERT_TRUE(call(f.srv, "cred_save", {{"id", id}, {"type", "bearer"}, {"origin", "https://api.example.com"}}).ok);
  }
  ASSERT_TRUE(call(f.srv, "cred_import", {{"id", "api"}, {"input", "Bearer abcdefghijklmnop"}}).ok);
  // Writing allowed, a call opens the vault, key and all.
  const int before = counting->Gets(key);
  ASSERT_TRUE(call(f.srv, "cred_list").ok);
  // Shows that the counter does move when the vault is opened. Without this, the equality at the
  // end would prove nothing.
  ASSERT_GT(counting->Gets(key), before);

  f.readOnly = true;
  // A fresh baseline, because the calls above have already read the key. The two read-only calls
  // below must add nothing to it.
  const int readOnlyStart = counting->Gets(key);
  const Outcome list = call(f.srv, "cred_list");
  ASSERT_TRUE(list.ok) << list.text;
  const Json j = list.json();
  EXPECT_EQ(j["count"], 2);
  EXPECT_EQ(j["storageBackend"], "counted");
  ASSERT_EQ(j["credentials"].size(), 2u);
  EXPECT_EQ(j["credentials"][0]["spec"]["id"], "api");
  EXPECT_EQ(j["credentials"][0]["hasSecret"], true);
  EXPECT_EQ(j["credentials"][0]["status"], "ready");
  EXPECT_EQ(j["credentials"][1]["hasSecret"], false);
  const Outcome one = call(f.srv, "cred_get", {{"id", "api"}});
  ASSERT_TRUE(one.ok) << one.text;
  EXPECT_EQ(one.json()["hasSecret"], true);
  // Looks through the whole reply, so the token may not turn up under any field.
  EXPECT_EQ(one.text.find("abcdefghijklmnop"), std::string::npos);
  EXPECT_EQ(counting->Gets(key), readOnlyStart);
}

TEST(CredTools, DeclaredCredentialsAreRegistered) {
  Fixture f;
  {
    // The script is stored directly and no cred_save follows: the credential can only come from
    // what meta() declares.
    auto st = Must(store::Store::Open(f.dir.path(), nullptr));
    store::Script s;
    s.ID = "quota";
    s.Name = "Quota";
    s.Source = R"(export function meta() {
  return {name: "Quota", credentials: [{id: "console", type: "cookie", origin: "https://console.example.com"}]};
}
export function render() { return {big: "1"}; })";
    Must(st->SaveScript(s));
  }
  Json list = call(f.srv, "cred_list").json();
  ASSERT_EQ(list["count"], 1);
  EXPECT_EQ(list["credentials"][0]["spec"]["id"], "console");
  // The owner is recorded by the script's id "quota", not by its name "Quota".
  EXPECT_EQ(list["credentials"][0]["spec"]["sourcePlugin"], "quota");
  EXPECT_EQ(list["credentials"][0]["status"], "missing");
  // Deleted, it comes back from the declaration on the next call.
  ASSERT_TRUE(call(f.srv, "cred_delete", {{"id", "console"}}).ok);
  // Had the record not been registered again, this call would answer with the unknown-credential
  // error, which is not JSON with a status.
  EXPECT_EQ(call(f.srv, "cred_get", {{"id", "console"}}).json()["status"], "missing");
}

// Covers both ways to start a login, waiting or not, where no provider can show a page. Neither
// may hang, and both must report the reason.
TEST(CredTools, LoginsWithoutTheApp) {
  Fixture f;
  ASSERT_TRUE(call(f.srv, "cred_save", {{"id", "w"}, {"origin", "https://example.com"}}).ok);
  // Not waiting: started at once.
  auto r = call(f.srv, "cred_login", {{"id", "w"}, {"wait", "yes"}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.json(), Json({{"id", "w"}, {"origin", "https://example.com"}, {"provider", "webview"}, {"started", true}}));
  // The login fails on its own task and leaves its failure on the record
  // (and the test must not remove the folder under it).
  Json rec;
  // Polls every 5 ms for at most 10 seconds. When the time runs out, the last record read is kept,
  // and the check after the loop reports it.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       std::chrono::steady_clock::now() < until;) {
    rec = call(f.srv, "cred_get", {{"id", "w"}}).json();
    if (rec["status"] == "error") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(rec["status"], "error");
  EXPECT_EQ(rec["lastError"], "webview login is only available in desktop UI mode");
  // Waiting: the stdio server has no web view or browser.
  r = call(f.srv, "cred_login", {{"id", "w"}, {"wait", true}, {"timeoutSec", 5}});
  EXPECT_FALSE(r.ok);
  EXPECT_THAT(r.text, HasSubstr("webview login is only available in desktop UI mode"));
  EXPECT_EQ(call(f.srv, "cred_login", {{"id", "zz"}}).text, "没有凭据 \"zz\"");

  // With nothing to cancel the answer is still a success. Without an id it carries a count; with
  // one it repeats the id.
  EXPECT_EQ(call(f.srv, "cred_cancel").json(), Json({{"cancelled", false}, {"count", 0}}));
  EXPECT_EQ(call(f.srv, "cred_cancel", {{"id", "w"}}).json(), Json({{"cancelled", false}, {"id", "w"}}));
  // The provider is put in lower case before it is checked, as the "webview" in the message shows.
  EXPECT_EQ(call(f.srv, "cred_sync_cdp", {{"id", "w"}, {"provider", "WebView"}}).text,
            "cred: SyncCookies supports only ego or cdp, got \"webview\"");
}

TEST(CredTools, TheAppsManagerIsUsed) {
  Fixture f;
  auto m = std::shared_ptr<cred::Manager>(
      Must(cred::Manager::NewManager(f.dir.path(), std::make_shared<cred::MemoryBackend>(), {})));
  // The lambda holds its own share of the manager, so the tools and the test work on the same
  // object.
  f.srv.CredManager = [m] { return m; };
  ASSERT_TRUE(call(f.srv, "cred_save", {{"id", "shared"}, {"origin", "https://example.com"}}).ok);
  // Asks the manager itself, which proves that the tool saved into it and not into one opened from
  // the folder.
  EXPECT_TRUE(m->Get("shared"));
  EXPECT_EQ(call(f.srv, "cred_list").json()["storageBackend"], "memory");
}

}  // namespace
}  // namespace vf::mcpsvc
