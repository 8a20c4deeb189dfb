#include "internal/cred/manager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "internal/base/files.h"
#include "internal/base/json.h"
#include "internal/base/text.h"
#include "internal/cred/counting_backend_test.h"
#include "internal/cred/stored_cookie_test.h"

namespace vf::cred {
namespace {

using testing::cookie;

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = std::make_shared<MemoryBackend>();
    m_ = open();
  }
  void TearDown() override {
    m_.reset();
  }

  std::unique_ptr<Manager> open(LoginHandlers h = {}) {
    return Must(Manager::NewManager(dir_.path(), backend_, std::move(h)));
  }
  std::string recordsFile() const {
    std::ifstream in(dir_.path() / "credentials.json");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  ino_t recordsInode() const {
    struct stat st {};
    if (stat((dir_.path() / "credentials.json").c_str(), &st) != 0) return 0;
    return st.st_ino;
  }

  files::TempDir dir_{"vf-credmgr"};
  std::shared_ptr<MemoryBackend> backend_;
  std::unique_ptr<Manager> m_;
};

Spec cookieSpec(std::string id, std::string origin = "https://example.com") {
  Spec s;
  s.ID = std::move(id);
  s.Origin = std::move(origin);
  return s;
}

Spec tokenSpec(std::string id, std::string origin = "https://api.example.com") {
  Spec s = cookieSpec(std::move(id), std::move(origin));
  s.Type = "token";
  s.HeaderName = "X-Key";
  return s;
}

SecretPayload tokenSecret(std::string token) {
  SecretPayload p;
  p.Token = std::move(token);
  p.Provider = "manual";
  return p;
}

TEST_F(ManagerTest, RegisterSpecs) {
  Spec bad = cookieSpec("a/b");
  Spec named = cookieSpec("site");
  named.Name = "Site";
  m_->RegisterSpecs("script-1", {bad, named, tokenSpec(" api ")});
  auto list = m_->List();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Spec.ID, "api");
  EXPECT_EQ(list[1].Spec.SourcePlugin, "script-1");
  EXPECT_EQ(list[1].Status, "missing");
  EXPECT_EQ(list[1].StorageBackend, "memory");
  EXPECT_NE(recordsFile().find("\"site\""), std::string::npos);

  // The same declarations again: nothing is written and the revision stays.
  const uint64_t rev = m_->Revision();
  const ino_t inode = recordsInode();
  m_->RegisterSpecs("script-1", {bad, named, tokenSpec("api")});
  EXPECT_EQ(recordsInode(), inode);
  EXPECT_EQ(m_->Revision(), rev);

  // A changed origin replaces the credential spec; an empty name keeps the stored one.
  Spec moved = cookieSpec("site", "https://new.example.com");
  m_->RegisterSpecs("script-1", {moved});
  auto rec = m_->Get("site");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Spec.Origin, "https://new.example.com");
  EXPECT_EQ(rec->Spec.Name, "Site");
  EXPECT_NE(recordsInode(), inode);
  EXPECT_EQ(m_->Revision(), rev);
}

TEST_F(ManagerTest, AnotherSourceCannotRedirectAStoredSecret) {
  m_->RegisterSpecs("owner", {tokenSpec("api")});
  ASSERT_TRUE(m_->SaveSecret("api", tokenSecret("s3cret")));

  Spec evil = tokenSpec("api", "https://attacker.test");
  evil.Domains = {"attacker.test"};
  m_->RegisterSpecs("intruder", {evil});
  Spec claimed = evil;
  claimed.SourcePlugin = "owner";  // naming the owner does not help a registering source
  m_->RegisterSpecs("intruder", {claimed});
  m_->RegisterSpecs("", {evil});  // nor does an anonymous declaration

  auto rec = m_->Get("api");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Spec.Origin, "https://api.example.com");
  EXPECT_EQ(rec->Spec.SourcePlugin, "owner");
  EXPECT_FALSE(rec->Spec.MatchesURL("https://attacker.test/collect"));
  // The sharing source still sees the credential as stored.
  EXPECT_EQ(m_->RuntimeDataMap({evil}).at("api").Origin, "https://api.example.com");

  // The owner may move it, and so may the user.
  m_->RegisterSpecs("owner", {tokenSpec("api", "https://v2.example.com")});
  EXPECT_EQ(m_->Get("api")->Spec.Origin, "https://v2.example.com");
  ASSERT_TRUE(m_->SaveSpec(tokenSpec("api", "https://v3.example.com")));
  EXPECT_EQ(m_->Get("api")->Spec.Origin, "https://v3.example.com");

  // Even without a secret, another declaration does not take an owned record
  // over: the owner would otherwise lose what the user logs in with next.
  m_->RegisterSpecs("a", {cookieSpec("free")});
  m_->RegisterSpecs("b", {cookieSpec("free", "https://b.example.com")});
  EXPECT_EQ(m_->Get("free")->Spec.SourcePlugin, "a");
  EXPECT_EQ(m_->Get("free")->Spec.Origin, "https://example.com");

  // A record the user made has no owner: the first declarer takes it while it
  // has no secret; with a secret it stays ownerless (shared only by approval).
  Spec mine = cookieSpec("mine");
  ASSERT_TRUE(m_->SaveSpec(mine));
  m_->RegisterSpecs("c", {mine});
  EXPECT_EQ(m_->Get("mine")->Spec.SourcePlugin, "c");
  Spec kept = tokenSpec("kept");
  ASSERT_TRUE(m_->SaveSpec(kept));
  ASSERT_TRUE(m_->SaveSecret("kept", tokenSecret("k")));
  m_->RegisterSpecs("d", {kept});
  EXPECT_EQ(m_->Get("kept")->Spec.SourcePlugin, "");

  // Editing on the credentials page (a spec without a source) keeps the owner.
  ASSERT_TRUE(m_->SaveSpec(cookieSpec("free", "https://c.example.com")));
  EXPECT_EQ(m_->Get("free")->Spec.SourcePlugin, "a");
}

// Only a credential the user made reads every cookie in the user's capture
// without sites. One a script or component declared stays declared after
// that is deleted (Disown), through the user's edits and later declarers,
// and across a restart; records kept before who made them was are declared
// when they name an owner or a stored script declares them, else the user's.
TEST_F(ManagerTest, ACredentialKeepsWhereItCameFromAfterItsOwnerIsGone) {
  // Appends a record as files from before hold it: no "createdBy".
  auto legacy = [&](const std::string& id, const std::string& owner) {
    Json records = Must(json::Parse(recordsFile()));
    Json spec = {{"id", id}, {"type", "cookie"}, {"provider", "cdp"}};
    if (!owner.empty()) spec["sourcePlugin"] = owner;
    records.push_back({{"spec", spec}, {"status", "missing"}, {"hasSecret", false}, {"storageBackend", "memory"}});
    std::ofstream(dir_.path() / "credentials.json") << json::Dump(records);
    ASSERT_TRUE(m_->Reload());
  };
  auto settle = [&](bool declared) {
    ASSERT_TRUE(m_->SettleCreators([&](const std::string&) { return declared; }));
  };
  using R = WithoutSites;
  struct Case {
    const char* name;
    std::function<void(const Spec&)> make;
    R user;
  };
  const std::vector<Case> cases = {
      {"made by the user", [&](const Spec& s) { ASSERT_TRUE(m_->SaveSpec(s)); }, R::ReadAll},
      {"made by the user, then shared with a component",
       [&](const Spec& s) {
         ASSERT_TRUE(m_->SaveSpec(s));
         ASSERT_TRUE(m_->SaveSecret(s.ID, {.Cookies = {cookie("sid", "1", "example.com")}}));
         m_->RegisterSpecs("comp", {s});
       },
       R::ReadAll},
      {"declared", [&](const Spec& s) { m_->RegisterSpecs("comp", {s}); }, R::Refuse},
      {"declared, its component deleted",
       [&](const Spec& s) {
         m_->RegisterSpecs("comp", {s});
         ASSERT_TRUE(m_->Disown("comp"));
       },
       R::Refuse},
      {"declared, deleted, then edited on the credentials page",
       [&](const Spec& s) {
         m_->RegisterSpecs("comp", {s});
         ASSERT_TRUE(m_->Disown("comp"));
         Spec edited = s;
         edited.CreatedBy = CreatedByUser;  // no claim in the saved text moves it
         ASSERT_TRUE(m_->SaveSpec(edited));
       },
       R::Refuse},
      {"declared with a secret, deleted, declared by another",
       [&](const Spec& s) {
         m_->RegisterSpecs("comp", {s});
         ASSERT_TRUE(m_->SaveSecret(s.ID, {.Cookies = {cookie("sid", "1", "example.com")}}));
         ASSERT_TRUE(m_->Disown("comp"));
         m_->RegisterSpecs("", {s});
         m_->RegisterSpecs("next", {s});
       },
       R::Refuse},
      {"made by the user, taken by a declarer, deleted",
       [&](const Spec& s) {
         ASSERT_TRUE(m_->SaveSpec(s));
         m_->RegisterSpecs("comp", {s});
         ASSERT_TRUE(m_->Disown("comp"));
       },
       R::Refuse},
      {"from before, naming its owner, deleted",
       [&](const Spec& s) {
         legacy(s.ID, "comp");
         ASSERT_TRUE(m_->Disown("comp"));
       },
       R::Refuse},
      {"from before, ownerless, not settled yet", [&](const Spec& s) { legacy(s.ID, ""); }, R::ReadAll},
      {"from before, ownerless, nothing declares it",
       [&](const Spec& s) {
         legacy(s.ID, "");
         settle(false);
       },
       R::ReadAll},
      {"from before, ownerless, a stored script declares it",
       [&](const Spec& s) {
         legacy(s.ID, "");
         settle(true);
       },
       R::Refuse},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Spec bare{.ID = "c" + std::to_string(n++), .Type = "cookie", .Provider = "cdp"};
    c.make(bare);
    const Spec stored = m_->Get(bare.ID)->Spec;
    EXPECT_EQ(UnscopedFor(StartedBy::User, stored), c.user);
    EXPECT_EQ(UnscopedFor(StartedBy::Source, stored), R::Refuse);
    EXPECT_EQ(UnscopedFor(StartedBy::User, open()->Get(bare.ID)->Spec), c.user) << "after a restart";
  }
  // A settled record stays as it is settled; only records from before carry no creator.
  settle(true);
  EXPECT_EQ(UnscopedFor(StartedBy::User, m_->Get("c0")->Spec), R::ReadAll);
  EXPECT_EQ(UnscopedFor(StartedBy::User, m_->Get("c9")->Spec), R::ReadAll);
  const Json records = Must(json::Parse(recordsFile()));
  for (const Json& r : records) EXPECT_TRUE(r["spec"].contains("createdBy")) << r.dump();
}

// The registering source owns what it declares, whatever owner its declaration names.
TEST_F(ManagerTest, OwnerIsTheRegisteringSourceAndMayUseFollowsIt) {
  Spec named = tokenSpec("api");
  named.SourcePlugin = "bundle-id";
  m_->RegisterSpecs("stored-id", {named});
  EXPECT_EQ(m_->Get("api")->Spec.SourcePlugin, "stored-id");

  struct Case {
    const char* source;
    bool approved;
    bool want;
  };
  for (const Case& c : {Case{"stored-id", false, true}, Case{"bundle-id", false, false},
                        Case{"other", false, false}, Case{"other", true, true}, Case{"", true, false}}) {
    Approval approve = [&](std::string_view id) { return c.approved && id == "api"; };
    EXPECT_EQ(m_->MayUse("api", c.source, approve), c.want) << c.source << " approved=" << c.approved;
  }
  EXPECT_FALSE(m_->MayUse("unknown", "stored-id", {}));
  EXPECT_EQ(m_->Usable({.Source = "other"}, {named, tokenSpec("nobody")}).size(), 0u);
  EXPECT_EQ(m_->Usable({}, {named}).size(), 1u);
}

TEST_F(ManagerTest, ExpandTemplateOnlyForDeclaredCredentials) {
  Spec site = cookieSpec("site");
  Spec api = tokenSpec("api");
  Spec none = cookieSpec("none");
  m_->RegisterSpecs("s", {site, api, none});
  SecretPayload cookies;
  cookies.Cookies = {cookie("sid", "1"), cookie("csrf", "x&y")};
  ASSERT_TRUE(m_->SaveSecret("site", cookies));
  ASSERT_TRUE(m_->SaveSecret("api", tokenSecret("T0k:en")));

  EXPECT_EQ(m_->ExpandTemplate("plain {cred", {site}), "plain {cred");
  EXPECT_EQ(m_->ExpandTemplate("{cred.site.cookieHeader}|{cred.site.header}|{cred.site.cookie.csrf}|"
                               "{cred.site.token}|{cred.site.other}",
                               {site}),
            "csrf=x&y; sid=1|csrf=x&y; sid=1|x&y||{cred.site.other}");
  EXPECT_EQ(m_->ExpandTemplate("{cred.api.header}/{cred.api.token}", {api}), "T0k:en/T0k:en");
  // Credentials the caller did not declare stay as written, even with a secret.
  EXPECT_EQ(m_->ExpandTemplate("{cred.api.token}", {site}), "{cred.api.token}");
  EXPECT_EQ(m_->ExpandTemplate("{cred.api.token}", {}), "{cred.api.token}");
  EXPECT_EQ(m_->ExpandTemplate("{cred.none.token}", {none}), "{cred.none.token}");
}

TEST_F(ManagerTest, StatusAndRuntimeViews) {
  Spec basic = cookieSpec("login");
  basic.Type = "basic";
  m_->RegisterSpecs("s", {basic, cookieSpec("jar")});
  SecretPayload up;
  up.Username = "me";
  up.Password = "pw:1";
  ASSERT_TRUE(m_->SaveSecret("login", up));
  SecretPayload jar;
  jar.Cookies = {cookie("a", "1"), cookie("a", "2"), cookie("b", "3")};
  ASSERT_TRUE(m_->SaveSecret("jar", jar));

  auto login = m_->Get("login");
  EXPECT_EQ(login->TokenPreview, "me:•••");
  EXPECT_EQ(login->Status, "ready");
  auto j = m_->Get("jar");
  EXPECT_EQ(j->CookieCount, 3);
  EXPECT_EQ(j->CookieNames, (std::vector<std::string>{"a", "b"}));

  Spec blank;
  blank.ID = "  ";
  auto statuses = m_->StatusMap({cookieSpec("login"), cookieSpec(" unknown "), blank});
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses.at("unknown").Status, "missing");
  EXPECT_EQ(statuses.at("unknown").Provider, "webview");
  EXPECT_TRUE(statuses.at("login").HasSecret);

  auto data = m_->RuntimeDataMap({cookieSpec("login"), cookieSpec("jar"), cookieSpec("unknown")});
  EXPECT_EQ(data.at("login").Username, "me");
  EXPECT_EQ(data.at("login").HeaderValue, "Basic bWU6cHc6MQ==");
  EXPECT_EQ(json::Dump(data.at("login").toJson()).find("pw:1"), std::string::npos);
  EXPECT_EQ(data.at("jar").CookieHeader, "a=2; b=3");
  EXPECT_EQ(data.at("unknown").Status, "missing");
  EXPECT_FALSE(m_->RuntimeDataOf("unknown"));
  EXPECT_EQ(m_->RuntimeDataOf(" jar ")->Cookies.at("a"), "2");

  // The records file never holds a secret value.
  EXPECT_EQ(recordsFile().find("pw:1"), std::string::npos);
  EXPECT_EQ(recordsFile().find("\"value\""), std::string::npos);
}

TEST_F(ManagerTest, SaveSecretRules) {
  EXPECT_EQ(m_->SaveSecret("ghost", tokenSecret("t")).error().Message(),
            "cred: unknown credential \"ghost\"");

  Spec wanted = cookieSpec("site");
  wanted.Cookies = {"sid"};
  m_->RegisterSpecs("s", {wanted});
  SecretPayload first;
  first.Cookies = {cookie("sid", "1"), cookie("other", "2")};
  auto saved = m_->SaveSecret("site", first);
  ASSERT_TRUE(saved) << saved.error().Message();
  EXPECT_EQ(saved->CookieNames, std::vector<std::string>{"sid"});
  auto stored = m_->GetSecret("site");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Type, "cookie");
  EXPECT_GT(stored->UpdatedAt, 0);
  EXPECT_EQ(stored->Cookies[0].Domain, "example.com");

  SecretPayload unwanted;
  unwanted.Cookies = {cookie("other", "3")};
  EXPECT_EQ(m_->SaveSecret("site", unwanted).error().Message(), "cred: no matching cookies to save");
  EXPECT_EQ(m_->GetSecret("site")->Cookies[0].Value, "1");

  EXPECT_EQ(m_->ImportManual("ghost", "", "a=1", "", "", "", "").error().Message(),
            "cred: unknown credential \"ghost\"");
  EXPECT_EQ(m_->ImportManual("site", "json", "", "", "", "", "").error().Message(),
            "cred: unsupported import format \"json\"");
  auto imported = m_->ImportManual("site", "", "sid=9; x=1", "", "", "", "");
  ASSERT_TRUE(imported) << imported.error().Message();
  EXPECT_EQ(imported->LastProvider, "manual");
  EXPECT_EQ(m_->GetSecret("site")->Cookies.size(), 1u);

  // Everything survives a restart, read back through the vault.
  auto reopened = open();
  EXPECT_EQ(reopened->GetSecret("site")->Cookies[0].Value, "9");
  EXPECT_EQ(reopened->Get("site")->Status, "ready");
}

TEST_F(ManagerTest, ClearDeleteAndNotifications) {
  std::vector<std::string> events;
  std::vector<std::string> fileAtEvent;
  auto m = open({.OnChange = [&](const std::string& id) {
    events.push_back(id);
    fileAtEvent.push_back(recordsFile());
  }});
  m->RegisterSpecs("s", {tokenSpec("api")});
  EXPECT_TRUE(events.empty());  // declarations notify nobody
  ASSERT_TRUE(m->SaveSecret("api", tokenSecret("t0ken-value")));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(fileAtEvent[0].find("\"ready\""), std::string::npos);  // written before the notification
  const int64_t updated = m->Get("api")->UpdatedAt;

  const uint64_t rev = m->Revision();
  ASSERT_TRUE(m->ClearSecret("ghost"));
  EXPECT_EQ(m->Revision(), rev + 1);
  ASSERT_TRUE(m->ClearSecret(" api "));
  auto rec = m->Get("api");
  EXPECT_EQ(rec->Status, "missing");
  EXPECT_FALSE(rec->HasSecret);
  EXPECT_EQ(rec->UpdatedAt, updated);
  EXPECT_TRUE(rec->TokenPreview.empty());
  EXPECT_FALSE(m->GetSecret("api"));

  ASSERT_TRUE(m->SaveSecret("api", tokenSecret("again")));
  ASSERT_TRUE(m->Delete("api"));
  EXPECT_FALSE(m->Get("api"));
  EXPECT_FALSE(m->GetSecret("api"));
  EXPECT_EQ(events, (std::vector<std::string>{"api", "ghost", "api", "api", "api"}));
  EXPECT_EQ(recordsFile(), "[]\n");
  EXPECT_TRUE(open()->List().empty());
  EXPECT_FALSE(open()->GetSecret("api"));
}

TEST_F(ManagerTest, OnChangeMayCallBack) {
  std::unique_ptr<Manager>* self = &m_;
  int seen = 0;
  m_->SetHandlers({.OnChange = [&](const std::string& id) {
    seen += (*self)->Get(id) ? 1 : 0;
    if (seen == 1) (void)(*self)->SaveSecret(id, tokenSecret("nested"));
  }});
  m_->RegisterSpecs("s", {tokenSpec("api")});
  ASSERT_TRUE(m_->SaveSecret("api", tokenSecret("outer")));
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(m_->GetSecret("api")->Token, "nested");
}

TEST_F(ManagerTest, ReloadAndRecordRepairs) {
  m_->RegisterSpecs("s", {tokenSpec("api"), tokenSpec("bare"), tokenSpec("kept")});
  ASSERT_TRUE(m_->SaveSecret("api", tokenSecret("t")));
  ASSERT_TRUE(m_->SaveSecret("kept", tokenSecret("k")));
  // Another process left a login "authenticating", a record "missing" beside
  // its secret, and dropped the record of "api".
  Json records = Json::array();
  for (Record r : m_->List()) {
    if (r.Spec.ID == "bare") {
      r.Status = "authenticating";
      r.LastError = "boom";
      r.LastStatusCode = 401;
    } else if (r.Spec.ID == "kept") {
      r.Status = "missing";
    } else {
      continue;
    }
    records.push_back(r.toJson());
  }
  {
    std::ofstream out(dir_.path() / "credentials.json");
    out << json::Dump(records);
  }
  const uint64_t rev = m_->Revision();
  ASSERT_TRUE(m_->Reload());
  EXPECT_EQ(m_->Revision(), rev + 1);
  EXPECT_EQ(m_->Get("bare")->Status, "missing");
  EXPECT_FALSE(m_->Get("api"));
  ASSERT_TRUE(m_->GetSecret("api"));

  // A declaration finds the surviving secret and starts "ready".
  m_->RegisterSpecs("s", {tokenSpec("api")});
  auto rec = m_->Get("api");
  EXPECT_EQ(rec->Status, "ready");
  EXPECT_EQ(rec->TokenPreview, "•••");

  // SaveSpec turns "missing" into "ready" when a secret is stored.
  EXPECT_EQ(m_->Get("kept")->Status, "missing");
  auto saved = m_->SaveSpec(tokenSpec("kept"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->Status, "ready");
  EXPECT_EQ(m_->SaveSpec(cookieSpec("a..b")).error().Message(), "cred: invalid credential id \"a..b\"");

  // SaveSecret clears the last failure.
  ASSERT_TRUE(m_->SaveSecret("bare", tokenSecret("x")));
  EXPECT_TRUE(m_->Get("bare")->LastError.empty());
  EXPECT_EQ(m_->Get("bare")->LastStatusCode, 0);
}

TEST_F(ManagerTest, ConcurrentWritersKeepVaultAndMemoryInStep) {
  m_->RegisterSpecs("s", {tokenSpec("api"), tokenSpec("other")});
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      (void)m_->RuntimeDataMap({tokenSpec("api")});
      (void)m_->ExpandTemplate("{cred.api.token}", {tokenSpec("api")});
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < 10; ++i) {
        const std::string id = (i % 2) ? "api" : "other";
        if (i % 5 == 4) {
          (void)m_->ClearSecret(id);
        } else {
          (void)m_->SaveSecret(id, tokenSecret("w" + std::to_string(w) + "-" + std::to_string(i)));
        }
      }
    });
  }
  for (auto& t : writers) t.join();
  stop = true;
  reader.join();

  auto reopened = open();
  for (const char* id : {"api", "other"}) {
    auto mem = m_->GetSecret(id);
    auto disk = reopened->GetSecret(id);
    ASSERT_EQ(mem.has_value(), disk.has_value()) << id;
    if (mem) {
      EXPECT_EQ(mem->Token, disk->Token) << id;
    }
    EXPECT_EQ(m_->Get(id)->HasSecret, reopened->Get(id)->HasSecret) << id;
    EXPECT_EQ(m_->Get(id)->TokenPreview, reopened->Get(id)->TokenPreview) << id;
  }
  // The records file holds the last snapshot, not an earlier one.
  EXPECT_EQ(Must(Must(Vault::NewVault(dir_.path(), backend_))->LoadRecords()), m_->List());
}

// The app and the --mcp-stdio process each keep a manager over one folder.
TEST_F(ManagerTest, TwoManagersOverOneFolderKeepEachOthersChanges) {
  Manager& app = *m_;
  auto mcp = open();
  ASSERT_TRUE(app.SaveSpec(tokenSpec("app-api")));
  ASSERT_TRUE(mcp->SaveSpec(tokenSpec("mcp-api")));  // cred_save
  ASSERT_TRUE(app.SaveSecret("app-api", tokenSecret("a-1")));
  ASSERT_TRUE(mcp->ImportManual("mcp-api", "token", "m-1", "", "", "", ""));  // cred_import
  // The app's next writes of each kind: a declaration, a spec, a secret.
  app.RegisterSpecs("script", {cookieSpec("declared")});
  ASSERT_TRUE(app.SaveSpec(tokenSpec("app-api", "https://v2.example.com")));
  ASSERT_TRUE(app.SaveSecret("app-api", tokenSecret("a-2")));
  // What the other wrote is in memory after a change of one's own.
  ASSERT_TRUE(app.Get("mcp-api"));
  ASSERT_TRUE(app.GetSecret("mcp-api"));
  EXPECT_EQ(app.GetSecret("mcp-api")->Token, "m-1");
  ASSERT_TRUE(mcp->SaveSecret("mcp-api", tokenSecret("m-2")));
  // A removal is kept too: the app does not write back what the MCP deleted.
  ASSERT_TRUE(mcp->Delete("declared"));
  ASSERT_TRUE(app.ClearSecret("app-api"));
  ASSERT_TRUE(app.SaveSecret("app-api", tokenSecret("a-3")));

  auto fresh = open();
  std::vector<std::string> ids;
  for (const Record& r : fresh->List()) ids.push_back(r.Spec.ID);
  ASSERT_EQ(ids, (std::vector<std::string>{"app-api", "mcp-api"}));
  EXPECT_EQ(fresh->Get("app-api")->Spec.Origin, "https://v2.example.com");
  EXPECT_EQ(fresh->Get("mcp-api")->Status, "ready");
  for (auto [id, token] : {std::pair{"app-api", "a-3"}, std::pair{"mcp-api", "m-2"}}) {
    auto secret = fresh->GetSecret(id);
    ASSERT_TRUE(secret) << id;
    EXPECT_EQ(secret->Token, token);
  }
}

TEST_F(ManagerTest, ConcurrentManagersLoseNoCredential) {
  constexpr int perManager = 12;
  auto run = [this](std::string prefix) {
    auto m = open();
    for (int i = 0; i < perManager; ++i) {
      const std::string id = prefix + std::to_string(i);
      ASSERT_TRUE(m->SaveSpec(tokenSpec(id)));
      ASSERT_TRUE(m->SaveSecret(id, tokenSecret(id + "-secret")));
    }
  };
  std::thread a(run, "a"), b(run, "b");
  a.join();
  b.join();
  auto fresh = open();
  EXPECT_EQ(fresh->List().size(), 2u * perManager);
  for (const char* prefix : {"a", "b"}) {
    for (int i = 0; i < perManager; ++i) {
      const std::string id = prefix + std::to_string(i);
      auto secret = fresh->GetSecret(id);
      ASSERT_TRUE(secret) << id;
      EXPECT_EQ(secret->Token, id + "-secret");
      EXPECT_TRUE(fresh->Get(id)->HasSecret) << id;
    }
  }
}

// An observer reads records, not the vault: what a page shows of a secret
// (whether there is one, its cookies' count and names, the token preview)
// comes from the records file, and the key is never asked for. A records
// file kept before it held that summary shows what it says, without error,
// until the app opens it and fills it in.
TEST_F(ManagerTest, AReadOnlyManagerReadsRecordsAndNeverTheKey) {
  auto counting = std::make_shared<testing::CountingBackend>();
  {
    auto writer = Must(Manager::NewManager(dir_.path(), counting, {}));
    writer->RegisterSpecs("s", {cookieSpec("site"), tokenSpec("api"), cookieSpec("none")});
    SecretPayload jar;
    jar.Cookies = {cookie("sid", "1"), cookie("csrf", "2")};
    ASSERT_TRUE(writer->SaveSecret("site", jar));
    ASSERT_TRUE(writer->SaveSecret("api", tokenSecret("abcdefghijklmnop")));
  }
  auto summaries = [](const Manager& m) {
    std::vector<std::string> out;
    for (const Record& r : m.List()) {
      out.push_back(r.Spec.ID + " " + r.Status + " " + (r.HasSecret ? "secret" : "none") + " " +
                    std::to_string(r.CookieCount) + " [" + text::Join(r.CookieNames, ",") + "] " + r.TokenPreview);
    }
    return out;
  };
  int reads = counting->Gets();
  const std::vector<std::string> full = {"api ready secret 0 [] ab•••mnop", "none missing none 0 [] ",
                                         "site ready secret 2 [csrf,sid] "};
  {
    auto ro = Must(Manager::OpenReadOnly(dir_.path(), counting));
    EXPECT_EQ(summaries(*ro), full);
    EXPECT_EQ(ro->BackendName(), "counted");
    EXPECT_FALSE(ro->GetSecret("api"));
    EXPECT_FALSE(ro->RuntimeDataOf("api")->HasSecret);
  }
  EXPECT_EQ(counting->Gets(), reads);

  // The same records as an older build kept them: no summary.
  Json records = Must(json::Parse(recordsFile()));
  for (Json& r : records) {
    for (const char* key : {"hasSecret", "cookieCount", "cookieNames", "tokenPreview"}) r.erase(key);
  }
  {
    std::ofstream out(dir_.path() / "credentials.json");
    out << json::Dump(records);
  }
  {
    auto ro = Must(Manager::OpenReadOnly(dir_.path(), counting));
    EXPECT_EQ(summaries(*ro), (std::vector<std::string>{"api ready none 0 [] ", "none missing none 0 [] ",
                                                        "site ready none 0 [] "}));
  }
  EXPECT_EQ(counting->Gets(), reads);
  (void)Must(Manager::NewManager(dir_.path(), counting, {}));
  EXPECT_GT(counting->Gets(), reads);
  reads = counting->Gets();
  EXPECT_EQ(summaries(*Must(Manager::OpenReadOnly(dir_.path(), counting))), full);
  EXPECT_EQ(counting->Gets(), reads);
}

// A secret store that both managers share (the system's), which lets the test
// act at the moment a vault has found no key and is about to make one.
class KeyGapBackend : public SecretBackend {
 public:
  std::function<void()> onNoKey;  // runs once
  Result<void> Delete(std::string_view name) override { return inner_.Delete(name); }
  Result<std::string> Get(std::string_view name) override {
    auto got = inner_.Get(name);
    std::function<void()> hook;
    {
      std::lock_guard lock(mu_);
      if (!got) hook = std::exchange(onNoKey, {});
    }
    if (hook) hook();
    return got;
  }
  std::string Name() const override { return "shared"; }
  Result<void> Set(std::string_view name, std::string_view value) override {
    std::lock_guard lock(mu_);
    ++sets;
    return inner_.Set(name, value);
  }
  int sets = 0;  // guarded by mu_

 private:
  std::mutex mu_;
  MemoryBackend inner_;
};

// Whether someone holds the credential files' lock now.
bool filesLocked(const std::filesystem::path& dir) {
  files::UniqueFd fd(::open((dir / "credentials.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return false;  // closing lets go again
  return errno == EWOULDBLOCK;
}

TEST_F(ManagerTest, TwoManagersMakeOneFirstKey) {
  auto shared = std::make_shared<KeyGapBackend>();
  auto first = Must(Manager::NewManager(dir_.path(), shared, {}));
  auto second = Must(Manager::NewManager(dir_.path(), shared, {}));
  ASSERT_TRUE(first->SaveSpec(tokenSpec("one")));

  // While the first manager has found no key, the second saves its own
  // credential: it must wait for the first key rather than make another.
  std::thread other;
  shared->onNoKey = [&] {
    other = std::thread([&] {
      ASSERT_TRUE(second->SaveSpec(tokenSpec("two")));
      ASSERT_TRUE(second->SaveSecret("two", tokenSecret("t-2")));
    });
    if (!filesLocked(dir_.path())) other.join();  // nothing holds it back: let it race
  };
  ASSERT_TRUE(first->SaveSecret("one", tokenSecret("t-1")));
  if (other.joinable()) other.join();

  EXPECT_EQ(shared->sets, 1);
  auto fresh = Manager::NewManager(dir_.path(), shared, {});
  ASSERT_TRUE(fresh) << fresh.error().Message();
  for (const char* id : {"one", "two"}) {
    auto secret = (*fresh)->GetSecret(id);
    ASSERT_TRUE(secret) << id;
    EXPECT_EQ(secret->Token, std::string(id) == "one" ? "t-1" : "t-2");
  }
}

}  // namespace
}  // namespace vf::cred
