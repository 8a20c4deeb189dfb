// Credentials in the app over a real app: the vault's backend at start-up,
// the ready check and the one outcome of a web-view login, what a change of
// a credential re-runs, the browser login with a stand-in launcher, and the
// credentials page (import, form, delete) drawn in both skins and widths.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/drawn_test_fixture.h"
#include "app/grants.h"
#include "credentials/credentials.h"
#include "credentials/credentials_page.h"
#include "internal/base/format.h"
#include "internal/cred/manager.h"
#include "internal/platform/browser.h"
#include "internal/platform/webview.h"
#include "look/palette.h"
#include "look/tr.h"
#include "shell/routes.h"

namespace vf {
namespace {

using testing::artefactDir;

// A secret store that answers with the errors a test sets.
class fakeStore : public cred::SecretBackend {
 public:
  // With no error given, the store is a working in-memory map. With one, Get fails from the first
  // call, while Set and Delete go on succeeding.
  explicit fakeStore(std::optional<Error> getErr = std::nullopt) : getErr_(std::move(getErr)) {}
  Result<void> Delete(std::string_view name) override {
    std::lock_guard lock(mu_);
    data_.erase(std::string(name));
    return Ok();
  }
  Result<std::string> Get(std::string_view name) override {
    std::lock_guard lock(mu_);
    // The error is looked at before the map, so a store can hold a key and still refuse to hand it
    // out. That is the state the locked-store test needs.
    if (getErr_) return *getErr_;
    auto it = data_.find(std::string(name));
    // A missing name gets its own error, apart from the one a test sets. An empty store is a
    // normal start and leaves a working manager, as the first reopenWith of the locked-store test
    // shows.
    if (it == data_.end()) return cred::ErrSecretNotFound;
    return it->second;
  }
  // The name is that of a system store, so a vault that has moved to its key file is told apart by
  // BackendName().
  std::string Name() const override { return "keychain"; }
  Result<void> Set(std::string_view name, std::string_view value) override {
    std::lock_guard lock(mu_);
    // Counts calls, not distinct names, so a zero proves that nothing was ever written here.
    sets_++;
    data_[std::string(name)] = std::string(value);
    return Ok();
  }
  int sets() {
    std::lock_guard lock(mu_);
    return sets_;
  }
  // Changes only what later Gets answer. The stored data stays, and std::nullopt makes the store
  // readable again.
  void failGets(std::optional<Error> err) {
    std::lock_guard lock(mu_);
    getErr_ = std::move(err);
  }

 private:
  std::mutex mu_;
  std::optional<Error> getErr_;
  std::map<std::string, std::string> data_;
  int sets_ = 0;
};

// Builds a script that declares one credential and renders a constant, so running it needs no
// server. The id is pasted between single quotes as it is, so it must hold no quote or backslash.
std::string declaring(const std::string& credID) {
  return "export function meta() { return {name: 'T', credentials: [{id: '" + credID +
         "', origin: 'https://example.com'}]}; }\n"
         "export function render() { return {big: '1'}; }\n";
}

// Reads the whole file as raw bytes, so a search finds text inside binary files too. A file that
// cannot be opened reads as an empty string.
std::string fileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Fixture for tests that swap the process-wide hooks for the secret store, the browser launcher
// and the login window. Each test starts on the credentials page of a fresh app.
struct Credentials : testing::drawnAppTest {
  void SetUp() override {
    saved_ = newSecretBackend;
    savedOpen_ = platform::openURL;
    savedWindow_ = platform::newWebLoginWindow;
    drawnAppTest::SetUp();
    a->mainWindow.router.Push("/credentials");
  }
  void TearDown() override {
    drawnAppTest::TearDown();
    newSecretBackend = saved_;
    platform::openURL = savedOpen_;
    platform::newWebLoginWindow = savedWindow_;
  }
  // Opens the app again with the vault key kept by store.
  void reopenWith(std::shared_ptr<cred::SecretBackend> store) {
    // The hook must be set before open(), which asks it for the backend. The lambda shares
    // ownership of the store, so passing the same store twice lets the second app find the key the
    // first one saved.
    newSecretBackend = [store](const app&) { return store; };
    open();
    a->mainWindow.router.Push("/credentials");
  }
  void show(ui::Headless& h) { showPage(h, page); }
  void click(ui::Headless& h, std::string_view key) { clickKey(h, page, key); }
  // Looks for text inside each laid text of the last drawn frame, so show or Settle must come
  // first. A phrase split over two laid texts is not found.
  bool shows(ui::Headless& h, std::string_view text) {
    for (const ui::LaidText& t : h.Texts()) {
      if (t.text.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Stores a cookie credential named "Site <id>", the name the notes repeat. It returns its own
  // copy, so a test that changes the copy has to call SaveSpec again for the manager to see it.
  cred::Spec spec(const std::string& id, const std::string& provider = "webview") {
    cred::Spec s{.ID = id, .Name = "Site " + id, .Type = "cookie", .Origin = "https://example.com", .Provider = provider};
    Must(a->credMgr->SaveSpec(s));
    return s;
  }

  std::function<std::shared_ptr<cred::SecretBackend>(const app&)> saved_;
  std::function<Result<void>(std::string_view)> savedOpen_;
  decltype(platform::newWebLoginWindow) savedWindow_;
  // Reads a at each draw and not once at construction, so the same view goes on working after
  // reopenWith has opened another app.
  ui::View page = [this](ui::Frame& f) { view(f, *a); };
};

// The fixed path leaves name and domain to tell cookies apart: two "sid" on example.com are
// duplicates, one on b.test is not.
cred::StoredCookie cookie(std::string name, std::string value, std::string domain = "example.com") {
  return {.Name = std::move(name), .Value = std::move(value), .Domain = std::move(domain), .Path = "/"};
}

// Each case takes two steps: loginCookies picks what the credential keeps, then loginReady judges
// only that. A cookie that was filtered out can therefore not make a login ready. The kept list is
// compared for cases that are not ready too.
TEST(ReadyCheck, DecidesFromURLTitleCookiesAndSpec) {
  const cred::ReadyCondition bridge{.URLIncludes = "/bridge/"};
  const cred::ReadyCondition needsSid{.HasCookies = {"sid"}};
  struct Case {
    const char* name;
    cred::Spec spec;
    std::string url;
    std::vector<cred::StoredCookie> listed;
    bool ready;
    // Order counts, since whole vectors are compared. The domain is not part of the string, so the
    // cases give same-named cookies different values.
    std::vector<std::string> kept;  // name=value
  };
  // With no condition, one kept cookie is enough, but a spec with an origin also needs the page to
  // be on it: t=1 at sso.test is not ready for example.com. A URL condition replaces the cookie
  // rule: /bridge/ is ready with an empty jar, and /login is not ready even with t=1. A required
  // cookie with an empty value is kept yet does not count.
  const std::vector<Case> cases = {
      {"no condition, no origin: any cookie", {.ID = "a"}, "https://x.test/", {cookie("t", "1")}, true, {"t=1"}},
      {"no condition, no cookie", {.ID = "a"}, "https://x.test/", {}, false, {}},
      {"urlIncludes only: done without cookies", {.ID = "a", .Ready = bridge}, "http://h/bridge/", {}, true, {}},
      {"urlIncludes only: elsewhere", {.ID = "a", .Ready = bridge}, "http://h/login", {cookie("t", "1")}, false,
       {"t=1"}},
      {"origin: the page is on it", {.ID = "a", .Origin = "https://example.com"}, "https://example.com/home",
       {cookie("t", "1")}, true, {"t=1"}},
      {"origin: the page is elsewhere", {.ID = "a", .Origin = "https://example.com"}, "https://sso.test/",
       {cookie("t", "1")}, false, {"t=1"}},
      {"duplicate cookie: the first listed stays", {.ID = "a"}, "https://x.test/",
       {cookie("sid", "old"), cookie("sid", "new"), cookie("sid", "other", "b.test")}, true,
       {"sid=old", "sid=other"}},
      {"wanted names only", {.ID = "a", .Cookies = {"sid"}}, "https://x.test/", {cookie("x", "1"), cookie("sid", "2")},
       true, {"sid=2"}},
      {"required cookie without value", {.ID = "a", .Ready = needsSid}, "https://x.test/", {cookie("sid", "")},
       false, {"sid="}},
      {"required cookie present", {.ID = "a", .Ready = needsSid}, "https://x.test/",
       {cookie("x", "1"), cookie("sid", "2")}, true, {"x=1", "sid=2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cred::Spec s = c.spec.Normalized();
    const auto kept = loginCookies(s, c.listed);
    std::vector<std::string> got;
    for (const auto& k : kept) got.push_back(k.Name + "=" + k.Value);
    EXPECT_EQ(got, c.kept);
    EXPECT_EQ(loginReady(s, c.url, "", kept), c.ready);
  }
}

// Eight threads race to finish one outcome. finish returns true to the first caller and false to
// the others, and none of them may block, even though nobody is waiting for the result.
TEST(LoginOutcome, TheFirstFinishWinsAndNoSenderWaits) {
  loginOutcome o;
  // A zero timeout makes wait a poll: with no outcome yet, it returns empty at once.
  EXPECT_FALSE(o.wait(std::chrono::milliseconds(0)));
  std::atomic<int> won{0};
  std::vector<std::jthread> senders;
  for (int i = 0; i < 8; i++) {
    senders.emplace_back([&, i] {
      cred::SecretPayload p;
      // The index marks the payload, so the checks below can tell that the winner's token stays in
      // place.
      p.Token = std::to_string(i);
      if (o.finish(p)) won++;
    });
  }
  senders.clear();  // joins: none blocked
  EXPECT_EQ(won.load(), 1);
  auto first = o.wait(std::chrono::milliseconds(0));
  // Two layers are tested: the outer one says that an outcome exists, the inner one that it is a
  // payload and not an error.
  ASSERT_TRUE(first && *first);
  // A failure that comes after a success must not replace it, as when a window reports being
  // closed once its login is complete.
  EXPECT_FALSE(o.finish(Error("late")));
  // wait does not use the outcome up: a second call returns the same token.
  EXPECT_EQ((*o.wait(std::chrono::milliseconds(0)))->Token, (*first)->Token);
}

// The store's error wraps ErrUnsupportedOperation inside a longer message, so it has to be
// recognised through the wrapping. Unlike a locked store, this one leaves a working manager, whose
// key is kept in a file.
TEST_F(Credentials, AnUnsupportedStoreMovesTheVaultToItsKeyFile) {
  reopenWith(std::make_shared<fakeStore>(Errorf("keychain: no bus: %w", cred::ErrUnsupportedOperation)));
  ASSERT_TRUE(a->credMgr);
  // The page names the key file from the start, not only after a first save.
  EXPECT_EQ(credBackendLabel(*a), "密钥存于数据文件夹的密钥文件（AES-256-GCM）");
  spec("gh");
  ASSERT_TRUE(a->credMgr->ImportManual("gh", "cookie", "sid=abc", "", "", "", ""));
  EXPECT_EQ(a->credMgr->BackendName(), "file-encrypted");
  EXPECT_EQ(credBackendLabel(*a), "密钥存于数据文件夹的密钥文件（AES-256-GCM）");
  // Nothing on the page claims the system store the vault does not use.
  setLang("en");
  ui::Headless h({.size = {1100, 800}});
  show(h);
  EXPECT_TRUE(h.FindText("Key in a key file in the data folder (AES-256-GCM)"));
  EXPECT_FALSE(shows(h, "Keychain"));
  EXPECT_FALSE(shows(h, "secret store"));
  setLang("zh");
  struct stat st {};
  // The mask drops the file type bits and leaves the permissions: only the owner may read or write
  // the key file.
  ASSERT_EQ(::stat((dir_ / ".cred-master.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A secret is first saved with a working store, then the same store refuses to be read. Falling
// back to a key file here would create a second key, which cannot decrypt what the first one
// sealed. So there must be no manager, no key file, and the store's reason in credInitErr.
TEST_F(Credentials, ALockedStoreLeavesNoManagerAndNoStrayKey) {
  auto store = std::make_shared<fakeStore>();
  reopenWith(store);
  spec("gh");
  ASSERT_TRUE(a->credMgr->ImportManual("gh", "cookie", "sid=abc", "", "", "", ""));
  store->failGets(Error("keychain: the collection is locked"));
  reopenWith(store);
  EXPECT_FALSE(a->credMgr);
  EXPECT_NE(a->credInitErr.find("locked"), std::string::npos) << a->credInitErr;
  EXPECT_FALSE(std::filesystem::exists(dir_ / ".cred-master.key"));

  ui::Headless h({.size = {1100, 800}});
  // Draws the page while credMgr is null: it has to show the store's error and the empty list
  // without touching a manager.
  show(h);
  EXPECT_TRUE(h.FindText("凭据库不可用"));
  EXPECT_FALSE(h.FindText("密钥存于系统密钥库（AES-256-GCM）"));
  EXPECT_TRUE(shows(h, "locked"));
  EXPECT_TRUE(h.FindText("还没有凭据"));
}

// The first argument of secretBackendFor decides: "0" and "" hand the given store back, "1" puts
// another backend in its place. With "1" an import still works, yet the store sees no write.
TEST_F(Credentials, MemoryBuildKeepsTheKeyOutOfTheStore) {
  auto store = std::make_shared<fakeStore>();
  EXPECT_EQ(secretBackendFor("0", store), store);
  EXPECT_EQ(secretBackendFor("", store), store);
  newSecretBackend = [store](const app&) { return secretBackendFor("1", store); };
  open();
  spec("gh");
  ASSERT_TRUE(a->credMgr->ImportManual("gh", "cookie", "sid=abc", "", "", "", ""));
  EXPECT_EQ(credBackendLabel(*a), "内存加密会话");
  EXPECT_EQ(store->sets(), 0);
}

// The scripts cover each way to match or miss: s1 and s2 declare "gh", s3 another id, s4 the same
// letters in upper case, and plain declares nothing. Only s1 and s2 may be forced to run, so ids
// are compared by exact case.
TEST_F(Credentials, AChangeReRunsOnlyTheScriptsThatDeclareAReadyCredential) {
  addScript("s1", declaring("gh"));
  addScript("s2", declaring("gh"));
  addScript("s3", declaring("other"));
  addScript("s4", declaring("GH"));
  addScript("plain", testing::sourceScript(server.url("/v")));
  // Turns the scripts' declarations into stored records, which is why Get("gh") succeeds although
  // no test code has saved that spec.
  a->syncDeclaredCredentials();
  ASSERT_TRUE(a->credMgr->Get("gh"));
  // Drops any marks left by the set-up, so what is found later comes from the credential changes
  // alone.
  a->forced.clear();

  // Not ready yet (a spec change): nothing runs again.
  Must(a->credMgr->SaveSpec({.ID = "gh", .Origin = "https://example.com"}));
  EXPECT_TRUE(a->forced.empty());

  ASSERT_TRUE(a->credMgr->ImportManual("gh", "cookie", "sid=abc", "", "", "", ""));
  std::set<std::string> forced;
  // An entry can be present with the value false, so the ids are collected by value and not by
  // key.
  for (const auto& [id, on] : a->forced) {
    if (on) forced.insert(id);
  }
  EXPECT_EQ(forced, (std::set<std::string>{"s1", "s2"}));

  a->forced.clear();
  // Losing the secret is a change as well, but the credential is no longer ready afterwards, so no
  // script is marked.
  ASSERT_TRUE(a->credMgr->ClearSecret("gh"));
  EXPECT_TRUE(a->forced.empty());
}

TEST_F(Credentials, ManualImportShowsCookieNamesAndNeverTheValue) {
  spec("gh");
  ui::Headless h({.size = {1100, 900}});
  show(h);
  click(h, "cred-import:gh");
  ASSERT_TRUE(h.RectOf("cred-imp-ta:gh"));
  // The text is put straight into the form state instead of being typed. The value is a string
  // that occurs nowhere else, so finding it on the page or on disk can only mean that the import
  // leaked it.
  a->credForm.importText = "curl https://example.com/api -b 'sid=q7secretvalue'";
  click(h, "cred-imp-save");
  EXPECT_EQ(a->credForm.note, "凭据 Site gh 已导入并加密保存");
  EXPECT_TRUE(a->credForm.importText.empty());
  EXPECT_TRUE(a->credForm.importID.empty());
  h.Settle(page);
  EXPECT_TRUE(shows(h, "已保存 1 条授权 Cookie（sid）"));
  // The cookie's name may be drawn but its value may not, so every laid text is searched, and
  // after that every regular file below the data folder.
  for (const ui::LaidText& t : h.Texts()) EXPECT_EQ(t.text.find("q7secretvalue"), std::string::npos) << t.text;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir_)) {
    if (e.is_regular_file()) {
      EXPECT_EQ(fileText(e.path()).find("q7secretvalue"), std::string::npos) << e.path();
    }
  }
  // A wrong import keeps the panel and says why.
  click(h, "cred-import:gh");
  // Index 4 of credImportFormats is "bearer". The successful import emptied the text, so this one
  // fails on an empty token, and the panel stays open for the same credential.
  a->credForm.importFmtIdx = 4;  // bearer
  click(h, "cred-imp-save");
  EXPECT_EQ(a->credForm.importID, "gh");
  EXPECT_EQ(a->credForm.note, "cred: bearer token cannot be empty");
}

TEST_F(Credentials, TheFormSavesWhatItCanShow) {
  // A reference into the app's own state: what saveCredForm changes, such as open and note, is
  // read back through it.
  credForm& c = a->credForm;
  c.open = true;
  c.name = "内部系统";
  // Only 401 and 403 survive: "abc" is not a number, and 99 and 600 are refused as status codes.
  // The bad parts are dropped without failing the save.
  c.refreshOn = "401, abc, 99, 600, 403";
  c.headerPrefix = "Bearer ";
  c.typeIdx = 1;
  c.providerIdx = 9;  // out of the table: webview
  // Names are trimmed and empty parts dropped, so this gives "sid" and "tok".
  c.readyCookies = " sid , ,tok";
  saveCredForm(*a);
  ASSERT_FALSE(c.open) << c.note;
  auto recs = a->credMgr->List();
  ASSERT_EQ(recs.size(), 1u);
  const cred::Spec& s = recs[0].Spec;
  // The id was left empty, so saving makes one up with this prefix.
  EXPECT_TRUE(s.ID.starts_with("cred-")) << s.ID;
  EXPECT_EQ(s.RefreshOn, (std::vector<int64_t>{401, 403}));
  // The trailing space must survive: it separates the prefix from the value in the header.
  EXPECT_EQ(s.HeaderPrefix, "Bearer ");
  EXPECT_EQ(s.Type, "bearer");
  EXPECT_EQ(s.Provider, "webview");
  ASSERT_TRUE(s.Ready);
  EXPECT_EQ(s.Ready->HasCookies, (std::vector<std::string>{"sid", "tok"}));
  EXPECT_EQ(c.note, "已保存凭据 " + s.ID);

  // A declared credential with only allowed domains and a provider not in
  // the table: the form shows them as domains and the first provider.
  cred::Spec declared{.ID = "d", .Origin = "https://example.com", .Provider = "weird",
                      .AllowedDomains = {"api.example.com"}};
  cred::Record r{.Spec = declared};
  Must(a->credMgr->SaveSpec({.ID = "d", .Origin = "https://example.com"}));  // the form edits stored records
  // The form is filled from r, which differs from the stored record of the same id. Its "weird"
  // provider and its allowed domains therefore come from r alone.
  editCredRecord(*a, r);
  EXPECT_EQ(c.domains, "api.example.com");
  EXPECT_EQ(c.providerIdx, 0);
  EXPECT_EQ(c.refreshOn, "");
  saveCredForm(*a);
  auto saved = a->credMgr->Get("d");
  ASSERT_TRUE(saved) << c.note;
  EXPECT_EQ(saved->Spec.Domains, (std::vector<std::string>{"api.example.com"}));
  EXPECT_EQ(saved->Spec.Provider, "webview");
  // The box was empty when the form was saved, so these two codes are the defaults filled in on
  // the way to the store.
  EXPECT_EQ(saved->Spec.RefreshOn, (std::vector<int64_t>{401, 403}));

  // An invalid origin keeps the form open with the manager's words.
  c.open = true;
  // Without an id in editing, the form creates a new credential. Otherwise this would still be an
  // edit of "d".
  c.editing.clear();
  c.id = "bad";
  c.origin = "ftp://x";
  saveCredForm(*a);
  EXPECT_TRUE(c.open);
  EXPECT_EQ(c.note, "cred: invalid origin \"ftp://x\" (must be http/https)");
  EXPECT_EQ(c.noteAt, "form");  // beside the form's buttons
}

// A credential saved without a name reads as what it is: titled by its site
// (else its id, which says credential), with no empty part in its id line.
TEST_F(Credentials, AnUnnamedCredentialIsTitledByWhatItHas) {
  struct Case {
    const char* origin;
    const char* title;  // empty: the id
  };
  for (const Case& c : std::vector<Case>{{"", ""}, {"https://api.example.com", "api.example.com"}}) {
    SCOPED_TRACE(c.origin);
    // The form keeps its fields between saves, so it is reset to stop one case's values from
    // reaching the next.
    a->credForm = {};
    a->credForm.open = true;
    a->credForm.origin = c.origin;
    a->credForm.refreshOn = "401";
    saveCredForm(*a);
    ASSERT_FALSE(a->credForm.open) << a->credForm.note;
    std::string id;
    for (const cred::Record& r : a->credMgr->List()) {
      // The generated id is not known here, so the record is found by its origin. This is
      // unambiguous because each case deletes its credential at the end.
      if (r.Spec.Origin == c.origin) id = r.Spec.ID;
    }
    EXPECT_TRUE(id.starts_with("cred-")) << id;
    ui::Headless h({.size = {1100, 900}});
    show(h);
    EXPECT_TRUE(h.FindText(*c.title ? std::string(c.title) : id));
    for (const ui::LaidText& t : h.Texts()) {
      // A separator at the end of a text, or two with only blanks between them, is what an empty
      // name or origin would leave in the joined line.
      EXPECT_FALSE(t.text.ends_with("· ") || t.text.find("·  ·") != std::string::npos) << t.text;
    }
    Must(a->credMgr->Delete(id));
  }
}

// A type other than cookie takes its value in the form itself.
TEST_F(Credentials, ATokenTypedIntoTheFormIsStoredWithIt) {
  credForm& c = a->credForm;
  c.open = true;
  c.name = "API";
  c.id = "api";
  c.origin = "https://api.example.com";
  c.typeIdx = 2;  // token
  c.headerName = "X-Key";
  // The blanks around the token are trimmed before it is stored. The preview of the 12 characters
  // shows the first two and the last four: "ab", three dots, "ijkl". Untrimmed, it would begin and
  // end with blanks.
  c.secret = "  abcdefghijkl  ";
  saveCredForm(*a);
  ASSERT_FALSE(c.open) << c.note;
  EXPECT_EQ(c.noteAt, "");
  auto r = a->credMgr->Get("api");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->HasSecret);
  EXPECT_EQ(r->TokenPreview, "ab•••ijkl");
  // The form must not go on holding the typed secret once the vault has it.
  EXPECT_TRUE(c.secret.empty());
}

// The header fields of a token: their placeholders fit their boxes (looked
// at in the pictures) and the hint says what an empty name and the prefix do.
TEST_F(Credentials, TheHeaderFieldsSayTheirDefaults) {
  for (const char* lang : {"en", "zh"}) {
    for (float w : {1280.f, 390.f}) {
      setLang(lang);
      a->credForm = {};
      a->credForm.open = true;
      a->credForm.typeIdx = 2;  // token
      // The height leaves room for the whole form, so the picture shows it without scrolling. The
      // two widths stand for the wide and the phone layout.
      ui::Headless h({.size = {w, 1800}});
      show(h);
      EXPECT_TRUE(h.FindText(tr("名称留空时为 Authorization；前缀原样写在值前，末尾的空格也算")));
      ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + format("/credentials-token-form-%s-%d.png", lang, int(w))));
    }
  }
  setLang("zh");
}

TEST_F(Credentials, DeleteTakesTwoPressesOnTheSameCard) {
  spec("a1");
  spec("b2");
  ui::Headless h({.size = {1100, 1000}, .clock = &clock});
  // Gives the height of each button that currently asks for confirmation. Their number shows that
  // at most one card is armed, and the height shows which one it is.
  auto armed = [&] {
    std::vector<float> at;
    for (const ui::LaidText& t : h.Texts()) {
      if (t.text == "确认删除") at.push_back(t.rect.y);
    }
    return at;
  };
  show(h);
  click(h, "cred-del:a1");
  ASSERT_EQ(armed().size(), 1u);
  const float first = armed()[0];
  pause();
  // A first press on b2 while a1 is armed must delete neither: it disarms a1 and arms b2. Only the
  // next press on b2 deletes, and a1 stays stored.
  click(h, "cred-del:b2");  // moves the confirmation
  ASSERT_EQ(armed().size(), 1u);
  EXPECT_NE(armed()[0], first);
  EXPECT_TRUE(a->credMgr->Get("a1"));
  pause();
  click(h, "cred-del:b2");
  EXPECT_FALSE(a->credMgr->Get("b2"));
  EXPECT_TRUE(a->credMgr->Get("a1"));
  EXPECT_EQ(a->credForm.note, "已删除凭据 b2");
  EXPECT_TRUE(armed().empty());
}

// An agent (the stdio server) adds and deletes credentials in the shared
// files: once the app hears of the change, the page shows what is stored,
// on screen and after leaving and coming back. A deletion's note goes once
// the credential is stored again.
TEST_F(Credentials, ThePageFollowsAnAgentsChanges) {
  spec("mine");
  ui::Headless h({.size = {1100, 1000}, .clock = &clock});
  show(h);
  click(h, "cred-del:mine");
  pause();
  click(h, "cred-del:mine");
  ASSERT_TRUE(shows(h, "已删除凭据 mine"));

  // A second manager over the same folder and the same secrets writes past the app's own one, so
  // the app learns of it only through credentialsChanged.
  auto agent = Must(cred::Manager::NewManager(dir_, secrets_, {}));
  Must(agent->SaveSpec({.ID = "theirs", .Name = "Agent added", .Type = "bearer"}));
  Must(agent->SaveSpec({.ID = "mine", .Name = "Mine again", .Type = "bearer"}));
  a->credentialsChanged();  // what the watcher calls
  show(h);
  EXPECT_TRUE(h.RectOf("cred-del:theirs"));
  EXPECT_TRUE(shows(h, "Agent added"));
  EXPECT_FALSE(shows(h, "已删除凭据 mine")) << "the note is not true any more";

  // The page is left before the deletion, so the change arrives while it is not drawn and must
  // still show on the way back.
  a->mainWindow.router.Push("/");
  show(h);
  Must(agent->Delete("theirs"));
  a->credentialsChanged();
  a->mainWindow.router.Push("/credentials");
  show(h);
  EXPECT_FALSE(h.RectOf("cred-del:theirs"));
  EXPECT_TRUE(h.RectOf("cred-del:mine"));
}

// Guards a fake window's jar where a test changes it while a login runs.
std::mutex& jarMu() {
  static std::mutex mu;
  return mu;
}

// A stand-in for the platform's web view: the test drives its events.
struct fakeWindow : platform::webLoginWindow {
  explicit fakeWindow(std::shared_ptr<std::vector<cred::StoredCookie>> jar, std::atomic<int>* closes)
      : jar_(std::move(jar)), closes_(closes) {}
  std::function<std::vector<cred::StoredCookie>()> CookieSource() const override {
    // The returned function holds the jar itself and not the window, so it can still be called
    // after the window is destroyed. It copies under the lock because setJar may run on another
    // thread at that moment.
    return [jar = jar_] {
      std::lock_guard lock(jarMu());
      return *jar;
    };
  }
  // The count lives in the fixture, so it can be read after the login has destroyed the window.
  void Close() override { (*closes_)++; }
  std::shared_ptr<std::vector<cred::StoredCookie>> jar_;
  std::atomic<int>* closes_;
};

// Runs logins against fakeWindow. The factory hook keeps the options the app passes, and a test
// plays the window by calling their callbacks: navigated, done, cancelled, closed, lost.
struct WebViewLogin : Credentials {
  void SetUp() override {
    Credentials::SetUp();
    useLoop();
    platform::newWebLoginWindow = [this](platform::webLoginOptions o) -> Result<std::unique_ptr<platform::webLoginWindow>> {
      opts = std::move(o);
      // Counted after opts is stored, so a test that sees made above zero can use the callbacks.
      // Swapping the two lines would let it call empty ones.
      made++;
      return std::unique_ptr<platform::webLoginWindow>(std::make_unique<fakeWindow>(jar, &closes));
    };
  }
  // Keeps the interface loop running until a window has been made. A test that logs in more than
  // once must set made back to 0 first, or the previous window satisfies this at once.
  bool windowUp() {
    return testing::pumpUntil([&] { return made.load() > 0; });
  }
  // The session's cookies, changed while a login may be reading them.
  void setJar(std::vector<cred::StoredCookie> cookies) {
    std::lock_guard lock(jarMu());
    *jar = std::move(cookies);
  }
  // Shared with each fakeWindow, so a test can set the cookies before a login starts as well as
  // during it.
  std::shared_ptr<std::vector<cred::StoredCookie>> jar = std::make_shared<std::vector<cred::StoredCookie>>();
  platform::webLoginOptions opts;
  std::atomic<int> made{0}, closes{0};
};

TEST_F(WebViewLogin, TheReadyPageCompletesTheLoginAndClosesTheWindow) {
  cred::Spec s = spec("gh");
  s.Ready = cred::ReadyCondition{.URLIncludes = "/bridge/"};
  Must(a->credMgr->SaveSpec(s));
  // With an empty provider, the login goes to the one named in the spec, here the web view.
  acquireCredentialAsync(*a, "", s);
  ASSERT_TRUE(windowUp());
  EXPECT_EQ(opts.session, "cred-gh");
  EXPECT_EQ(opts.title, "登录凭据 · Site gh");
  EXPECT_EQ(opts.userAgentSuffix, "Version/17.0 Safari/605.1.15");
  EXPECT_EQ(opts.storage, dir_ / "webview" / "cred-gh");
  EXPECT_EQ(opts.doneLabel, "完成");
  EXPECT_EQ(opts.cancelLabel, "取消");
  *jar = {cookie("sid", "s3cr3t")};
  opts.navigating("https://example.com/login");
  opts.navigated("https://example.com/login");
  // The login page's address lacks "/bridge/", so the login must still be running although the jar
  // already holds a cookie. The next address has it and completes the login.
  EXPECT_TRUE(a->isRefreshing("cred:gh"));
  opts.navigated("https://example.com/bridge/");
  ASSERT_TRUE(settle());
  EXPECT_EQ(closes.load(), 1);
  auto r = a->credMgr->Get("gh");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, "ready");
  EXPECT_EQ(r->CookieNames, std::vector<std::string>{"sid"});
  EXPECT_EQ(a->credForm.note, "凭据 Site gh 已更新并加密保存");
  // Closing after success changes nothing.
  opts.closed();
  // The window reports being closed after its login has succeeded. That must not turn the ready
  // credential into a cancelled one.
  ASSERT_TRUE(settle());
  EXPECT_EQ(a->credMgr->Get("gh")->Status, "ready");
}

TEST_F(WebViewLogin, ClosingTheWindowCancelsTheLogin) {
  cred::Spec s = spec("gh");
  acquireCredentialAsync(*a, "webview", s);
  ASSERT_TRUE(windowUp());
  opts.closed();
  ASSERT_TRUE(settle());
  // The note puts the credential's name in front because it stands alone on the page. LastError
  // belongs to one record, so it keeps only the reason.
  EXPECT_EQ(a->credForm.note, "Site gh：用户取消了登录窗口");
  EXPECT_EQ(a->credMgr->Get("gh")->LastError, "用户取消了登录窗口");
}

// How a login ends from the window's side, from a credential holding a
// secret: only Done with something captured replaces it, only a failure
// marks it, and Cancel leaves even its status as it was.
TEST_F(WebViewLogin, EachEndOfTheWindowLeavesTheCredentialAsItSays) {
  // One row per way a window can end. Each starts from a ready credential with sid=old, so the row
  // says whether the secret, the status and the mark changed.
  struct Case {
    const char* name;
    std::vector<cred::StoredCookie> captured;
    std::function<void(platform::webLoginOptions&)> end;
    const char* note;
    const char* status;
    const char* secret;  // the sid kept afterwards
    refreshPhase mark;   // beside the card's status
  };
  const std::vector<Case> cases = {
      {"done with a cookie", {cookie("sid", "new"), cookie("other", "x")},
       [](platform::webLoginOptions& o) { o.done(); }, "凭据 Site gh 已更新并加密保存", "ready", "new",
       refreshPhase::succeeded},
      {"done with nothing kept", {cookie("other", "x")}, [](platform::webLoginOptions& o) { o.done(); },
       "Site gh：登录窗口里还没有这个凭据站点的 Cookie，凭据保持原样", "ready", "old", refreshPhase::none},
      {"cancel", {cookie("sid", "new")}, [](platform::webLoginOptions& o) { o.cancelled(); },
       "已终止获取凭据 Site gh", "ready", "old", refreshPhase::none},
      {"closed", {cookie("sid", "new")}, [](platform::webLoginOptions& o) { o.closed(); },
       "Site gh：用户取消了登录窗口", "expired", "old", refreshPhase::failed},
      {"process lost", {cookie("sid", "new")}, [](platform::webLoginOptions& o) { o.lost("crashed"); },
       "Site gh：登录窗口意外退出", "expired", "old", refreshPhase::failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    made = 0;
    closes = 0;
    cred::Spec s = spec("gh");
    // Only "sid" is wanted, so a jar holding just "other" counts as nothing captured, and Done
    // then leaves the old secret alone.
    s.Cookies = {"sid"};
    // No address in this test contains this text, so the login cannot complete by itself and the
    // row's own event is what ends it.
    s.Ready = cred::ReadyCondition{.URLIncludes = "/never/"};
    Must(a->credMgr->SaveSpec(s));
    // Brings back the old secret and the ready status, which the previous row may have replaced or
    // marked expired.
    ASSERT_TRUE(a->credMgr->ImportManual("gh", "cookie", "sid=old", "", "", "", ""));
    *jar = c.captured;
    acquireCredentialAsync(*a, "", s);
    ASSERT_TRUE(windowUp());
    opts.navigated("https://example.com/bridge/");
    c.end(opts);
    ASSERT_TRUE(settle());
    EXPECT_EQ(a->credForm.note, c.note);
    // The window is closed exactly once whichever way the login ends, even when it reported itself
    // closed or lost.
    EXPECT_EQ(closes.load(), 1);
    const auto r = a->credMgr->Get("gh");
    EXPECT_EQ(r->Status, c.status);
    EXPECT_EQ(a->refreshStateOf("cred:gh").phase, c.mark);
    const auto secret = a->credMgr->GetSecret("gh");
    ASSERT_TRUE(secret);
    ASSERT_EQ(secret->Cookies.size(), 1u);
    EXPECT_EQ(secret->Cookies[0].Name, "sid");
    EXPECT_EQ(secret->Cookies[0].Value, c.secret);
  }
}

// The window's session holds the cookies of every site a sign-in passed
// through; a credential keeps those of its own sites, which the window names,
// and one that a script or component declared must name its sites to have a
// window at all.
TEST_F(WebViewLogin, TheWindowKeepsOnlyTheCredentialsSites) {
  struct Case {
    const char* name;
    cred::Spec spec;
    std::vector<std::string> kept;  // empty: refused before any window
    const char* note;
    const char* window;  // the window's line of the sites
    bool gone = false;   // its declarer is deleted before the login
  };
  const std::vector<Case> cases = {
      {"an origin", {.ID = "o", .Name = "O", .Origin = "https://example.com"}, {"sid@example.com", "pref@.example.com"}, "",
       "这次登录保留这些网站的 Cookie：example.com"},
      {"domains", {.ID = "d", .Name = "D", .Domains = {"app.test"}}, {"api@app.test"}, "",
       "这次登录保留这些网站的 Cookie：app.test"},
      {"an origin and domains", {.ID = "od", .Name = "OD", .Origin = "https://example.com", .Domains = {"app.test"}},
       {"sid@example.com", "pref@.example.com", "api@app.test"}, "", "这次登录保留这些网站的 Cookie：example.com、app.test"},
      {"made by the user without sites", {.ID = "u", .Name = "U"},
       {"sid@example.com", "pref@.example.com", "idp@login.idp.test", "api@app.test"}, "", ""},
      {"declared without sites", {.ID = "c", .Name = "C", .SourcePlugin = "comp"}, {},
       "C：这个凭据由脚本或组件声明，但没有写明 Origin 或域名：内置登录窗不会为它打开", ""},
      {"declared without sites, its component gone", {.ID = "g", .Name = "G", .SourcePlugin = "comp"}, {},
       "G：这个凭据由脚本或组件声明，但没有写明 Origin 或域名：内置登录窗不会为它打开", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    made = 0;
    cred::Spec s = c.spec;
    s.Provider = "webview";
    s.LoginURL = "https://login.idp.test/start";
    // Specs with a SourcePlugin are registered the way a component declares them, the others saved
    // as the user's own. This difference decides whether missing sites are refused.
    if (s.SourcePlugin.empty()) Must(a->credMgr->SaveSpec(s));
    else a->credMgr->RegisterSpecs(s.SourcePlugin, {s});
    if (c.gone) {
      // Once its component is gone the record has no owner, yet it must not pass for one the user
      // made: that would open a window that keeps every site's cookies.
      Must(a->credMgr->Disown(s.SourcePlugin));
      s = a->credMgr->Get(s.ID)->Spec;  // as the credentials page lists it now
    }
    *jar = {cookie("sid", "1"), cookie("pref", "2", ".example.com"), cookie("idp", "3", "login.idp.test"),
            cookie("api", "4", "app.test")};
    acquireCredentialAsync(*a, "", s);
    // A refusal is settled before any window exists, so there is nothing to drive, and no secret
    // may have been stored.
    if (c.kept.empty()) {
      ASSERT_TRUE(settle());
      EXPECT_EQ(made.load(), 0);
      EXPECT_EQ(a->credForm.note, c.note);
      EXPECT_FALSE(a->credMgr->GetSecret(s.ID));
      continue;
    }
    ASSERT_TRUE(windowUp());
    EXPECT_EQ(opts.sitesNote, c.window);
    opts.navigated("https://login.idp.test/done");
    opts.done();
    ASSERT_TRUE(settle());
    std::vector<std::string> kept;
    const auto secret = a->credMgr->GetSecret(s.ID);
    ASSERT_TRUE(secret);
    for (const cred::StoredCookie& k : secret->Cookies) kept.push_back(k.Name + "@" + k.Domain);
    EXPECT_EQ(kept, c.kept);
  }
  setLang("en");
  // The third case has both an origin and a domain, so it also checks the separator, which differs
  // between the two languages.
  EXPECT_EQ(loginSitesNote(cases[2].spec), "This sign-in keeps cookies of: example.com, app.test");
  setLang("zh");
}

// A login ends by itself at its ready page, never before its window has
// shown a page (the session may hold cookies from before). One the user asked
// for, of a credential without a ready condition, ends only with Done: the
// sign-in page's own cookies would otherwise end it before the user signs in.
TEST_F(WebViewLogin, ALoginEndsAtItsReadyPageOnlyOnceItsWindowShowsIt) {
  // The value of sid changes at each stage, so the value kept tells when the login ended:
  // "from-before" means too early, "at-page" on the ready page, "at-done" only with the button.
  struct Case {
    const char* name;
    bool user;
    bool readyPage;
    const char* kept;  // the value of sid afterwards
  };
  const std::vector<Case> cases = {
      {"a re-login", false, false, "at-page"},
      {"the user's, with a ready page", true, true, "at-page"},
      {"the user's, without one", true, false, "at-done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    made = 0;
    cred::Spec s = spec("gh");
    if (c.readyPage) s.Ready = cred::ReadyCondition{.URLIncludes = "/home"};
    Must(a->credMgr->SaveSpec(s));
    *jar = {cookie("sid", "from-before")};
    std::atomic<bool> ended = false;
    // Declared after ended and s, which its lambda uses by reference, so it is joined before they
    // are destroyed.
    std::jthread program;
    if (c.user) {
      acquireCredentialAsync(*a, "", s);
    } else {
      // Acquire blocks until the login ends, and that needs the interface loop, which this thread
      // pumps. Calling it here directly would wait for itself.
      program = std::jthread([&] {
        (void)a->credMgr->Acquire(Context::Background(), s, 401, cred::Force::Yes);
        ended = true;
      });
    }
    ASSERT_TRUE(windowUp());
    opts.titleChanged("Sign in");  // a ready check before the window reported a page
    setJar({cookie("sid", "at-page")});
    // For a login that ends by itself, the cookies have to be read for this page before the next
    // line changes the jar. Otherwise the kept value would be "at-done".
    opts.navigated("https://example.com/home");
    setJar({cookie("sid", "at-done")});
    opts.done();
    if (!c.user) {
      // The loop is pumped until Acquire has returned. Leaving the scope earlier would join the
      // thread while nothing serves the loop it may depend on.
      ASSERT_TRUE(testing::pumpUntil([&] { return ended.load(); }));
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(a->credMgr->Get("gh")->Status, "ready");
    EXPECT_EQ(a->credMgr->GetSecret("gh")->Cookies.at(0).Value, c.kept);
  }
}

// A login replaces a typed token only after the user says so, and the
// question names what goes.
TEST_F(WebViewLogin, ReplacingATypedTokenIsAskedFirst) {
  Must(a->credMgr->SaveSpec({.ID = "api", .Name = "API", .Type = "token", .Origin = "https://example.com",
                             .Provider = "webview"}));
  ASSERT_TRUE(a->credMgr->ImportManual("api", "token", "abcdefghijkl", "", "", "X-Key", ""));
  ui::Headless h({.size = {1100, 900}});
  for (const char* lang : {"en", "zh"}) {
    setLang(lang);
    show(h);
    // The first press only opens the question. The preview in it tells the user which token would
    // be lost, and answering no must leave the token stored and open no window.
    click(h, "cred-login:api");
    h.Settle(page);
    ASSERT_TRUE(h.RectOf("cred-replace-yes:api")) << lang;
    EXPECT_TRUE(shows(h, "ab•••ijkl"));
    ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/credentials-replace-token-" + lang + ".png"));
    click(h, "cred-replace-no:api");
    h.Settle(page);
    EXPECT_FALSE(h.RectOf("cred-replace-yes:api"));
  }
  ASSERT_TRUE(settle());
  EXPECT_EQ(made.load(), 0);
  EXPECT_EQ(a->credMgr->GetSecret("api")->Token, "abcdefghijkl");

  click(h, "cred-login:api");
  h.Settle(page);
  click(h, "cred-replace-yes:api");
  ASSERT_TRUE(windowUp());
  setJar({cookie("sid", "new")});
  opts.navigated("https://example.com/home");
  opts.done();
  ASSERT_TRUE(settle());
  EXPECT_EQ(a->credMgr->Get("api")->CookieNames, std::vector<std::string>{"sid"});
  // The stored secret is replaced as a whole: the new cookies do not sit beside the old token.
  EXPECT_TRUE(a->credMgr->GetSecret("api")->Token.empty());
  // With cookies stored, the next login replaces them without asking.
  made = 0;
  h.Settle(page);
  click(h, "cred-login:api");
  // A window that comes up with no press on the confirmation proves that nothing was asked.
  ASSERT_TRUE(windowUp());
  opts.cancelled();
  ASSERT_TRUE(settle());
}

TEST_F(WebViewLogin, WithoutAWebViewTheNoteSaysSo) {
  platform::newWebLoginWindow = [](platform::webLoginOptions) -> Result<std::unique_ptr<platform::webLoginWindow>> {
    return platform::ErrNoWebView;
  };
  spec("gh");
  ui::Headless h({.size = {1100, 800}});
  show(h);
  click(h, "cred-login:gh");
  ASSERT_TRUE(settle());
  h.Settle(page);
  EXPECT_EQ(a->credForm.note, "Site gh：这个版本没有内置 WebView，请改用手动导入、浏览器授权或 CDP 同步");
  EXPECT_TRUE(shows(h, "这个版本没有内置 WebView"));
}

TEST_F(WebViewLogin, ABadLoginAddressNeverOpensAWindow) {
  cred::Spec s{.ID = "x", .Origin = "https://example.com", .Provider = "webview", .LoginURL = "ftp://example.com/"};
  // Handlers run on the task that asked; on the interface thread it refuses.
  EXPECT_FALSE(openWebViewLogin(*a, Context::Background(), s));
  std::optional<Result<cred::SecretPayload>> got;
  // Joined at once and without pumping the loop, so the address must be refused before anything is
  // asked of the interface thread.
  std::jthread([&] { got = openWebViewLogin(*a, Context::Background(), s); }).join();
  ASSERT_TRUE(got);
  const auto& r = *got;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "无效的登录地址（仅支持 http/https）");
  EXPECT_EQ(made.load(), 0);
}

TEST_F(Credentials, BrowserLoginShowsTheHandoffAndStops) {
  useLoop();
  std::mutex mu;
  std::vector<std::string> launched;
  // The launcher may be called from a task's thread, hence the lock around the list. It reports
  // success without starting anything.
  platform::openURL = [&](std::string_view url) -> Result<void> {
    std::lock_guard lock(mu);
    launched.emplace_back(url);
    return Ok();
  };
  cred::Spec s = spec("gh", "browser");
  ui::Headless h({.size = {1100, 800}});
  h.Settle(page);
  click(h, "cred-browser:gh");
  ASSERT_TRUE(testing::pumpUntil([&] { return a->credBrowserURL.contains("gh"); }));
  h.Settle(page);
  EXPECT_TRUE(a->credBrowserURL["gh"].starts_with("http://127.0.0.1:"));
  EXPECT_TRUE(h.FindText("等待系统浏览器完成授权或粘贴凭据回传"));
  {
    std::lock_guard lock(mu);
    // The browser is sent to the credential's own site exactly once. The local handoff address is
    // only shown on the page, not launched.
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_TRUE(launched[0].starts_with("https://example.com")) << launched[0];
  }
  ASSERT_TRUE(h.RectOf("cred-banner-stop:gh"));
  click(h, "cred-banner-stop:gh");
  ASSERT_TRUE(settle());
  h.Settle(page);
  EXPECT_EQ(a->credForm.note, "已终止获取凭据 Site gh");
  EXPECT_FALSE(a->credBrowserURL.contains("gh"));
  EXPECT_FALSE(h.FindText("等待系统浏览器完成授权或粘贴凭据回传"));
  // Stopping must also take the record out of its waiting status, or the card would go on claiming
  // a login is running.
  EXPECT_NE(a->credMgr->Get("gh")->Status, "authenticating");
}

// Sharing a credential is the user's to give: the card lists every other
// script that declares it with the approval's state, and its button gives
// and revokes the approval as "exec" is given and revoked.
TEST_F(Credentials, SharingIsApprovedAndRevokedOnTheCard) {
  spec("github");  // made on this page: nobody owns it
  ASSERT_TRUE(a->credMgr->ImportManual("github", "cookie", "sid=abc", "", "", "", ""));
  // The script declares the id of a credential that already exists and is not its own, so the card
  // lists it as asking to share. Its render falls back to 'none' when it is given no cookie
  // header.
  addScript("stars", "export function meta() { return {name: 'Stars', credentials: "
                     "[{id: 'github', type: 'cookie', origin: 'https://example.com'}]}; }\n"
                     "export function render(ctx) { return {big: ctx.credentials.github.cookieHeader || 'none'}; }\n");
  ui::Headless h({.size = {1100, 900}});
  for (const char* lang : {"zh", "en"}) {
    setLang(lang);
    show(h);
    ASSERT_TRUE(h.RectOf("cred-share:github:stars"));
    EXPECT_TRUE(shows(h, std::string(lang) == "zh" ? "stars 使用这个凭据" : "stars uses this credential"));
    ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/credentials-sharing-" + lang + ".png"));
  }
  setLang("zh");
  click(h, "toggle");
  // The approval must reach both the settings in use and the stored ones. With only the first, it
  // would be gone after a restart.
  EXPECT_TRUE(credentialApproved(a->set, "stars", "github"));
  EXPECT_TRUE(credentialApproved(a->store->Settings(), "stars", "github"));
  h.Settle(page);
  EXPECT_TRUE(shows(h, "已授权"));
  ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/credentials-sharing-approved-zh.png"));
  click(h, "toggle");
  EXPECT_FALSE(credentialApproved(a->store->Settings(), "stars", "github"));
}

TEST_F(Credentials, PagePictures) {
  reopenWith(std::make_shared<fakeStore>());
  spec("github");
  Must(a->credMgr->SaveSpec({.ID = "intranet", .Name = "内部系统", .Type = "bearer",
                             .Origin = "https://intranet.example.com", .Provider = "manual",
                             .SourcePlugin = "plugin-intranet"}));
  Must(a->credMgr->SaveSpec({.ID = "wiki", .Name = "Team wiki", .Origin = "https://wiki.example.com",
                             .Provider = "browser"}));
  ASSERT_TRUE(a->credMgr->ImportManual("github", "cookie", "sid=abc; csrf=def", "", "", "", ""));
  ASSERT_TRUE(a->credMgr->ImportManual("intranet", "bearer", "eyJhbGciOiJIUzI1NiJ9.payload", "", "", "", ""));
  // Filled in by hand, so the handoff banner is drawn although no browser login is running.
  a->credBrowserURL["wiki"] = "http://127.0.0.1:1/handoff?state=x";
  struct Case {
    const char* name;
    const char* skin;
    const char* mode;
    const char* lang;
    float w;
    bool form;
  };
  for (const Case& c : std::vector<Case>{{"default-light-zh", "", "light", "zh", 1280, false},
                                         {"default-dark-en", "", "dark", "en", 1280, true},
                                         {"classic-zh", "mac9", "light", "zh", 1280, false},
                                         {"classic-en-phone", "mac9", "light", "en", 390, true},
                                         {"classic-zh-phone", "mac9", "light", "zh", 390, false},
                                         {"default-dark-zh-phone", "", "dark", "zh", 390, false},
                                         {"default-light-en-phone", "", "light", "en", 390, false}}) {
    SCOPED_TRACE(c.name);
    setSkin(c.skin);
    setThemeMode(c.mode);
    setLang(c.lang);
    a->credForm = {};
    a->credForm.note = tr("已保存凭据 ") + "github";
    // The import panel and the edit form are pictured in turn: a case without the form opens the
    // panel on the github card.
    a->credForm.importID = c.form ? "" : "github";
    if (c.form) editCredRecord(*a, *a->credMgr->Get("github"));
    ui::Headless h({.size = {c.w, c.form ? 2000.f : 1300.f}});
    show(h);
    ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/credentials-" + c.name + ".png"));
  }
  setLang("zh");
}

}  // namespace
}  // namespace vf
