#include "internal/store/store.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/base/files.h"
#include "internal/base/json.h"
#include "internal/base/text.h"

namespace vf::store {
namespace {

using ::testing::HasSubstr;

// A backend whose operations can be made to fail.
class flakyBackend : public cred::SecretBackend {
 public:
  Result<void> Delete(std::string_view name) override {
    if (failDelete) return Error("backend: delete refused");
    return mem.Delete(name);
  }
  Result<std::string> Get(std::string_view name) override {
    if (unsupported) return cred::ErrUnsupportedOperation;
    if (failGet) return Error("backend: locked");
    return mem.Get(name);
  }
  std::string Name() const override { return "flaky"; }
  Result<void> Set(std::string_view name, std::string_view value) override {
    if (unsupported) return cred::ErrUnsupportedOperation;
    if (failSet) return Error("backend: set refused");
    return mem.Set(name, value);
  }

  cred::MemoryBackend mem;
  bool failGet = false, failSet = false, failDelete = false, unsupported = false;
};

class StoreTest : public ::testing::Test {
 protected:
  // A test may leave the folder unwritable; give it back so it can be removed.
  ~StoreTest() override {
    std::error_code ec;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all, ec);
  }
  std::unique_ptr<Store> open() { return Must(Store::Open(dir.path(), backend)); }
  std::string fileText() { return Must(files::ReadFile(dir.path() / "data.json")); }
  Json fileJson() { return Must(json::Parse(fileText())); }
  void writeFile(std::string_view text) { Must(files::WriteFileAtomic(dir.path() / "data.json", text)); }

  files::TempDir dir{"store"};
  std::shared_ptr<flakyBackend> backend = std::make_shared<flakyBackend>();
};

Script script(std::string id, std::string name = "") {
  Script s;
  s.ID = std::move(id);
  s.Name = std::move(name);
  return s;
}

std::vector<std::string> ids(const std::vector<Script>& scripts) {
  std::vector<std::string> out;
  for (const Script& s : scripts) out.push_back(s.ID);
  return out;
}

TEST_F(StoreTest, MissingFileGivesDefaultsAndIsWrittenOnlyByTheFirstChange) {
  auto s = Must(Store::Open(dir.path() / "a" / "b", backend));
  EXPECT_EQ(s->Path(), dir.path() / "a" / "b" / "data.json");
  Settings got = s->Settings();
  Settings want = DefaultSettings();
  want.CardScale = 1;
  EXPECT_EQ(got, want);
  EXPECT_EQ(got.WeightUnit, "kg");
  EXPECT_EQ(got.RemindAt, "20:00");
  EXPECT_TRUE(s->Scripts().empty());
  EXPECT_FALSE(files::Exists(s->Path()));

  engine::Point p;
  p.T = 1700000000000;
  p.V = 61.5;
  ASSERT_TRUE(s->Seed({script("w", "Weight")}, {{"weight", {p}}}));
  const std::string holder = s->Script("w")->Holder;
  // The exact text: key order, null for empty lists, left-out keys, two-space
  // indent, no final line break.
  EXPECT_EQ(Must(files::ReadFile(s->Path())), text::ReplaceAll(R"({
  "seeded": true,
  "scripts": [
    {
      "id": "w",
      "name": "Weight",
      "source": "",
      "home": false,
      "table": null,
      "holder": "HOLDER"
    }
  ],
  "metrics": {
    "weight": [
      {
        "t": 1700000000000,
        "v": 61.5
      }
    ]
  },
  "settings": {
    "weightUnit": "kg",
    "lang": "",
    "skin": "",
    "themeMode": "",
    "contentWidth": "",
    "sidebarCollapsed": false,
    "grants": null,
    "updateSource": "",
    "allowExec": false,
    "offline": false,
    "remindAt": "20:00",
    "communityURL": "",
    "username": "",
    "token": "",
    "mcp": {
      "enabled": false,
      "key": "",
      "port": 0,
      "lan": false,
      "readOnly": false,
      "publicURL": ""
    },
    "usage": null,
    "cardSizes": null,
    "cardBoxes": null,
    "cardOrder": null,
    "legendHidden": null,
    "menuBar": null,
    "scriptVars": null,
    "cardScale": 1,
    "holders": {
      "w": "HOLDER"
    }
  },
  "feeds": null
})", "HOLDER", holder));
  struct stat st;
  ASSERT_EQ(::stat(s->Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "a" / "b")) {
    EXPECT_THAT(e.path().filename().string(), ::testing::AnyOf("data.json", "data.json.lock"));  // no temporary left
  }
}

TEST_F(StoreTest, BrokenFileFailsOpenAndIsNeverReplaced) {
  for (std::string_view broken : {"", "{", R"({"scripts": {"id": 1}})", R"({"settings": {"cardScale": "big"}})"}) {
    writeFile(broken);
    auto s = Store::Open(dir.path(), backend);
    ASSERT_FALSE(s) << broken;
    EXPECT_THAT(s.error().Message(), HasSubstr("data.json")) << broken;
    EXPECT_THAT(s.error().Message(), HasSubstr("json")) << broken;
    EXPECT_EQ(fileText(), broken);
  }

  // A file that breaks after the store read it: the change is refused and the
  // file keeps its bytes; the store keeps what it had.
  writeFile(R"({"scripts": [{"id": "a"}]})");
  auto s = open();
  writeFile("{\"scripts\": [");
  auto r = s->SaveScript(script("b"));
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().Message(), HasSubstr("json"));
  EXPECT_EQ(fileText(), "{\"scripts\": [");
  EXPECT_EQ(ids(s->Scripts()), std::vector<std::string>{"a"});
  EXPECT_FALSE(s->Reload());
  EXPECT_EQ(ids(s->Scripts()), std::vector<std::string>{"a"});
}

TEST_F(StoreTest, LoadDefaultsOfTheSettings) {
  struct Case {
    std::string settings;
    std::string lang;
    double scale;
  };
  const std::vector<Case> cases = {
      {R"({"lang": "en", "cardScale": 1.5})", "", 1},  // never initialised: the default record
      {R"({"weightUnit": "kg", "lang": "en", "cardScale": 0})", "en", 1},
      {R"({"weightUnit": "lb", "lang": "en", "cardScale": 1.25})", "en", 1.25},
      {"null", "", 1},
  };
  for (const Case& c : cases) {
    writeFile(R"({"settings": )" + c.settings + "}");
    Settings got = open()->Settings();
    EXPECT_EQ(got.Lang, c.lang) << c.settings;
    EXPECT_EQ(got.CardScale, c.scale) << c.settings;
    EXPECT_FALSE(got.WeightUnit.empty()) << c.settings;
    EXPECT_EQ(got.MCP.Port, 0);
    EXPECT_EQ(got.MCP.PortOrDefault(), 47831);
  }
  writeFile(R"({"settings": {"weightUnit": "lb", "mcp": {"port": 9000}}})");
  EXPECT_EQ(open()->Settings().MCP.PortOrDefault(), 9000);
}

TEST_F(StoreTest, ListsKeepTheirOrder) {
  auto s = open();
  ASSERT_TRUE(s->SaveScript(script("a", "A")));
  ASSERT_TRUE(s->SaveScript(script("b", "B")));
  ASSERT_TRUE(s->SaveScript(script("a", "A2")));  // in place
  ASSERT_TRUE(s->SaveScript(script("c", "C")));   // at the end
  EXPECT_EQ(ids(s->Scripts()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(s->Script("a")->Name, "A2");
  EXPECT_FALSE(s->Script("A"));

  // Seed installs its scripts once, then never again; scripts saved before it
  // (an agent's, before the app's first start) are kept, and one with a
  // seeded id stands in its place.
  ASSERT_TRUE(s->Seed({script("x"), script("b", "seeded B")}, {}));
  EXPECT_EQ(ids(s->Scripts()), (std::vector<std::string>{"x", "b", "a", "c"}));
  EXPECT_EQ(s->Script("b")->Name, "B");
  const std::string before = fileText();
  ASSERT_TRUE(s->Seed({script("y")}, {}));
  EXPECT_EQ(ids(s->Scripts()), (std::vector<std::string>{"x", "b", "a", "c"}));
  EXPECT_EQ(fileText(), before);

  for (const char* id : {"x", "b", "a", "c"}) ASSERT_TRUE(s->ForgetScript(id));
  EXPECT_TRUE(s->Scripts().empty());

  // Deleting an unknown feed still writes the file.
  std::filesystem::remove(s->Path());
  ASSERT_TRUE(s->DeleteFeed("nope"));
  EXPECT_TRUE(files::Exists(s->Path()));

  ASSERT_TRUE(s->Append("steps", {1, 10}));
  ASSERT_TRUE(s->Append("steps", {2, 20}));
  ASSERT_EQ(s->Series("steps").size(), 2u);
  EXPECT_EQ(s->Series("steps")[1].V, 20);
  EXPECT_TRUE(s->Series("none").empty());
  ASSERT_TRUE(s->SetSeries("steps", {}));
  EXPECT_TRUE(fileJson()["metrics"]["steps"].is_null());
}

TEST_F(StoreTest, RecordsSurviveAFreshStore) {
  auto s = open();
  feed::Source f;
  f.ID = "gold";
  f.Name = "Gold";
  f.Request.URL = "https://example.test/gold";
  f.Names = {"price"};
  f.Every = 300;
  ASSERT_TRUE(s->SaveFeed(f));
  cmdrun::Spec c;
  c.ID = "ping";
  c.Name = "Ping";
  c.Command = "true";
  c.Env = {{"A", "1"}};
  ASSERT_TRUE(s->SaveCommand(c));
  Script t = script("t");
  t.Kind = "table";
  t.Table = Table{{"date", "value"}, {{"2024-01-01", "1"}, {"2024-01-02", "2"}}, "weight"};
  ASSERT_TRUE(s->SaveScript(t));
  Settings set = s->Settings();
  set.Grants["w"] = {"files"};
  set.CardBoxes["w"] = {2, 0.1f};
  set.FloatingBar = false;
  set.HomeViews = {{"net", "Network", "globe", false, true, {"a"}, {}, 1, {{"small", {{"a", {1, 120}}}}}}};
  set.BarPlacements["bar-x"] = {true, true, "menu", "", false, false, false, true, "Alt+W"};
  ASSERT_TRUE(s->SetSettings(set));

  auto fresh = open();
  EXPECT_EQ(fresh->Feed("gold"), f);
  ASSERT_TRUE(fresh->Command("ping"));
  EXPECT_EQ(fresh->Command("ping")->Env, c.Env);
  t.Holder = s->Script("t")->Holder;
  EXPECT_EQ(fresh->Script("t"), t);
  EXPECT_TRUE(fresh->Script("t")->IsTable());
  EXPECT_EQ(fresh->Settings(), set);

  Json j = fileJson();
  EXPECT_EQ(json::Dump(j["settings"]["cardBoxes"]), R"({"w":{"span":2,"height":0.1}})");
  EXPECT_EQ(j["settings"]["floatingBar"], false);
  EXPECT_FALSE(j["settings"].contains("cardStyles"));
  ASSERT_TRUE(fresh->DeleteCommand("ping"));
  EXPECT_FALSE(fileJson().contains("commands"));
}

TEST_F(StoreTest, AChangeOnDiskIsNotOverwritten) {
  auto app = open();
  ASSERT_TRUE(app->SaveScript(script("a")));

  // Another process adds a script and a series.
  auto mcp = open();
  ASSERT_TRUE(mcp->SaveScript(script("b")));
  ASSERT_TRUE(mcp->Append("weight", {1, 60}));

  // The first store's next change keeps them.
  Settings s = app->Settings();
  s.Lang = "en";
  ASSERT_TRUE(app->SetSettings(s));
  auto fresh = open();
  EXPECT_EQ(ids(fresh->Scripts()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(fresh->Series("weight").size(), 1u);
  EXPECT_EQ(fresh->Settings().Lang, "en");

  // A file written by something else entirely, without any store.
  Json j = fileJson();
  j["scripts"].push_back(script("c").toJson());
  writeFile(json::DumpIndent(j));
  ASSERT_TRUE(app->SaveScript(script("d")));
  EXPECT_EQ(ids(open()->Scripts()), (std::vector<std::string>{"a", "b", "c", "d"}));
}

// Another version of data.json is re-read however little tells it apart: an
// edit in place that keeps the size (only the modification time moves), and a
// new file of the same size and modification time (only the inode differs).
TEST_F(StoreTest, AnEditOfTheSameSizeIsNotOverwritten) {
  const std::filesystem::path path = dir.path() / "data.json";
  for (bool inPlace : {true, false}) {
    SCOPED_TRACE(inPlace ? "edited in place" : "replaced");
    auto s = open();
    Settings set = s->Settings();
    set.Lang = "zh";
    ASSERT_TRUE(s->SetSettings(set));
    std::string edited = fileText();
    const size_t at = edited.find(R"("lang": "zh")");
    ASSERT_NE(at, std::string::npos);
    edited.replace(at, 12, R"("lang": "en")");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    if (inPlace) {
      files::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
      ASSERT_EQ(files::WriteAll(fd.get(), edited), 0);
      // Later than the store's write, whatever the clock's granularity.
      const struct timespec times[2] = {{0, UTIME_OMIT}, {before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec}};
      ASSERT_EQ(::futimens(fd.get(), times), 0);
    } else {
      const std::filesystem::path tmp = dir.path() / "other.json";
      Must(files::WriteFileAtomic(tmp, edited));
      const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, tmp.c_str(), times, 0), 0);
      std::filesystem::rename(tmp, path);
    }
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_ino == before.st_ino, inPlace);

    ASSERT_TRUE(s->SaveScript(script("x")));
    EXPECT_EQ(s->Settings().Lang, "en");
    EXPECT_EQ(open()->Settings().Lang, "en");
  }
}

TEST_F(StoreTest, ConcurrentStoresLoseNoChange) {
  constexpr int perStore = 40;
  auto run = [this](std::string series) {
    auto s = open();
    for (int i = 0; i < perStore; ++i) ASSERT_TRUE(s->Append(series, {i, 1}));
  };
  std::thread a(run, "a"), b(run, "b");
  a.join();
  b.join();
  auto s = open();
  EXPECT_EQ(s->Series("a").size(), static_cast<size_t>(perStore));
  EXPECT_EQ(s->Series("b").size(), static_cast<size_t>(perStore));
}

Settings withSecrets(Settings s) {
  s.Token = "tok-1";
  s.MCP.Key = "mcp-key";
  s.Usage["deepseek"] = {"sk-1", 50, 0};
  s.ScriptVars["w"] = {{"city", "Paris"}, {"apiKey", "pw-1"}};
  s.PasswordVars["w"] = {"apiKey"};
  return s;
}

TEST_F(StoreTest, SecretsAreBlankInTheFileAndComeBackFromTheBackend) {
  auto s = open();
  Settings set = withSecrets(s->Settings());
  ASSERT_TRUE(s->SetSettings(set));

  const std::string text = fileText();
  for (std::string_view secret : {"tok-1", "mcp-key", "sk-1", "pw-1"}) {
    EXPECT_THAT(text, ::testing::Not(HasSubstr(secret)));
  }
  Json j = fileJson()["settings"];
  EXPECT_EQ(j["token"], "");
  EXPECT_EQ(j["mcp"]["key"], "");
  EXPECT_EQ(j["usage"]["deepseek"]["key"], "");
  EXPECT_EQ(j["usage"]["deepseek"]["budget"], 50);
  EXPECT_EQ(json::Dump(j["scriptVars"]), R"({"w":{"city":"Paris"}})");
  EXPECT_EQ(Must(backend->mem.Get("settings.token")), "tok-1");

  EXPECT_EQ(open()->Settings(), set);

  // An emptied secret deletes its entry; a removed provider's key goes too.
  set.Token = "";
  set.Usage.clear();
  ASSERT_TRUE(s->SetSettings(set));
  EXPECT_TRUE(Is(backend->mem.Get("settings.token").error(), cred::ErrSecretNotFound));
  EXPECT_TRUE(Is(backend->mem.Get("settings.usage.deepseek").error(), cred::ErrSecretNotFound));
  EXPECT_EQ(open()->Settings(), set);
}

TEST_F(StoreTest, SecretsHeldInTheClearMoveToTheBackend) {
  writeFile(R"({"settings": {"weightUnit": "kg", "token": "old-tok", "usage": {"openrouter": {"key": "sk-clear"}}}})");
  auto s = open();
  EXPECT_EQ(s->Settings().Usage["openrouter"].Key, "sk-clear");
  EXPECT_EQ(Must(backend->mem.Get("settings.usage.openrouter")), "sk-clear");
  EXPECT_EQ(Must(backend->mem.Get("settings.token")), "old-tok");
  ASSERT_TRUE(s->Append("x", {1, 1}));
  EXPECT_EQ(fileJson()["settings"]["usage"]["openrouter"]["key"], "");
  EXPECT_EQ(fileJson()["settings"]["token"], "");
  EXPECT_EQ(s->Settings().Usage["openrouter"].Key, "sk-clear");
}

TEST_F(StoreTest, BackendFailuresNeverPutOrLoseSecrets) {
  auto s = open();
  ASSERT_TRUE(s->SetSettings(withSecrets(s->Settings())));
  const std::string before = fileText();

  // A secret that cannot be stored: the file is not written, the change stays.
  backend->failSet = true;
  Settings set = s->Settings();
  set.Token = "tok-2";
  auto r = s->SetSettings(set);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().Message(), HasSubstr("set refused"));
  EXPECT_EQ(fileText(), before);
  EXPECT_EQ(s->Settings().Token, "tok-2");
  backend->failSet = false;

  // A secret that cannot be read loads empty, and a later write keeps its entry.
  backend->failGet = true;
  auto locked = open();
  EXPECT_EQ(locked->Settings().Token, "");
  EXPECT_EQ(locked->Settings().MCP.Key, "");
  ASSERT_TRUE(locked->Append("x", {1, 1}));
  backend->failGet = false;
  EXPECT_EQ(Must(backend->mem.Get("settings.token")), "tok-1");
  EXPECT_EQ(open()->Settings().MCP.Key, "mcp-key");
}

TEST_F(StoreTest, UnsupportedBackendKeepsSecretsInAPrivateFile) {
  backend->unsupported = true;
  auto s = open();
  Settings set = withSecrets(s->Settings());
  ASSERT_TRUE(s->SetSettings(set));
  EXPECT_THAT(fileText(), ::testing::Not(HasSubstr("tok-1")));
  struct stat st;
  ASSERT_EQ(::stat((dir.path() / ".settings-secrets.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(open()->Settings(), set);
  EXPECT_EQ(Must(Store::Open(dir.path(), nullptr))->Settings(), set);
}

TEST_F(StoreTest, AFailedWriteKeepsTheChangeInMemory) {
  auto s = open();
  ASSERT_TRUE(s->SaveScript(script("a")));
  // A folder that is gone makes every write fail, even for root. (That a
  // failed write leaves the old file whole is the atomic writer's promise.)
  std::filesystem::remove_all(dir.path());
  Settings set = s->Settings();
  set.Lang = "en";
  auto r = s->SetSettings(set);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().Message(), HasSubstr("data.json"));
  EXPECT_EQ(s->Settings().Lang, "en");
  EXPECT_EQ(open()->Settings().Lang, "");  // makes the folder again, without data.json
  ASSERT_TRUE(s->Append("x", {1, 1}));
  EXPECT_EQ(open()->Settings().Lang, "en");
}

// A detached copy shows the content as the fix left it and never touches
// the folder: not when it is changed, not when it is reloaded.
TEST_F(StoreTest, ADetachedCopyWritesNothing) {
  auto s = open();
  Settings set = s->Settings();
  set.Token = "t0ken";
  ASSERT_TRUE(s->SetSettings(set));
  ASSERT_TRUE(s->SaveScript(script("a")));
  const std::string before = fileText();

  auto copy = s->DetachedCopy([](fileData& f) { f.Settings.Token.clear(); });
  EXPECT_EQ(copy->Settings().Token, "");
  EXPECT_EQ(ids(copy->Scripts()), std::vector<std::string>{"a"});
  EXPECT_FALSE(copy->SaveScript(script("b")));
  EXPECT_FALSE(copy->SetSettings(copy->Settings()));
  EXPECT_FALSE(copy->Reload());
  EXPECT_EQ(ids(copy->Scripts()), std::vector<std::string>{"a"});
  EXPECT_EQ(fileText(), before);
  EXPECT_EQ(open()->Settings().Token, "t0ken");
  EXPECT_EQ(s->Settings().Token, "t0ken");
}

// Opened read-only, a store reads the secrets, whether the backend or
// data.json holds them, and writes nothing: no secret moves, no folder is
// made, every change fails.
TEST_F(StoreTest, OpenedReadOnlyItWritesNothing) {
  Must(backend->mem.Set("settings.mcp.key", "mcp-key"));
  writeFile(R"({"settings": {"weightUnit": "kg", "token": "old-tok", "usage": {"openrouter": {"key": "sk-clear"}}}})");
  const std::string before = fileText();
  auto s = Must(Store::OpenReadOnly(dir.path(), backend));
  EXPECT_EQ(s->Settings().Token, "old-tok");
  EXPECT_EQ(s->Settings().Usage["openrouter"].Key, "sk-clear");
  EXPECT_EQ(s->Settings().MCP.Key, "mcp-key");
  EXPECT_FALSE(s->SetSettings(s->Settings()));
  EXPECT_FALSE(s->SaveScript(script("a")));
  EXPECT_EQ(fileText(), before);
  EXPECT_FALSE(backend->mem.Get("settings.token"));
  EXPECT_FALSE(backend->mem.Get("settings.usage.openrouter"));

  // Nor with the secrets in a file of the folder.
  Must(Store::OpenReadOnly(dir.path(), nullptr));
  EXPECT_FALSE(files::Exists(dir.path() / ".settings-secrets.json"));
  const std::filesystem::path missing = dir.path() / "none";
  EXPECT_EQ(Must(Store::OpenReadOnly(missing, backend))->Scripts().size(), 0u);
  EXPECT_FALSE(files::Exists(missing));
}

// Everything the id holds for one holder of it: grants and their scopes, a
// password input, a placement and a menu bar entry, a plain input, and a
// value nothing marks as a password (a hand edit of data.json).
void hold(Settings& set, const std::string& id) {
  set.Grants[id] = {"exec", "cred:acct"};
  set.GrantScopes[id]["exec"] = {"net-ping"};
  set.ScriptVars[id] = {{"pw", "old-pass"}, {"city", "Oslo"}, {"token", "typed-in-clear"}};
  set.PasswordVars[id] = {"pw"};
  set.BarPlacements[id] = {.Enabled = true, .Shortcut = true};
  set.MenuBar.push_back(id);
}

void expectHeldNothing(const Settings& set, const std::string& id) {
  EXPECT_FALSE(set.Grants.contains(id));
  EXPECT_FALSE(set.GrantScopes.contains(id));
  EXPECT_FALSE(set.PasswordVars.contains(id));
  EXPECT_FALSE(set.ScriptVars.contains(id));  // no value is known to be plain
  EXPECT_FALSE(set.BarPlacements.contains(id));
  EXPECT_THAT(set.MenuBar, ::testing::Not(::testing::Contains(id)));
}

// A holder is made when a script is first stored under its id and again
// after the id was forgotten; every other save keeps it. A copy of a holder
// that is gone is refused, so it cannot bring its script back.
TEST_F(StoreTest, AnIdIsHeldAnewOnlyAfterItWasForgotten) {
  auto s = open();
  ASSERT_TRUE(s->SaveScript(script("w", "One")));
  const Script first = *s->Script("w");
  EXPECT_THAT(first.Holder, ::testing::MatchesRegex("[0-9a-f]{16}"));
  EXPECT_EQ(fileJson()["scripts"][0]["holder"], first.Holder);

  Script renamed = first;
  renamed.Name = "Two";
  ASSERT_TRUE(s->SaveScript(renamed));
  ASSERT_TRUE(s->SaveScript(script("w", "Three")));  // a save that names no holder
  EXPECT_EQ(s->Script("w")->Holder, first.Holder);
  EXPECT_EQ(open()->Script("w")->Holder, first.Holder);

  ASSERT_TRUE(s->ForgetScript("w"));
  const std::string gone = fileText();
  Result<void> stale = s->SaveScript(renamed);  // an editor's copy, saved after the delete
  ASSERT_FALSE(stale);
  EXPECT_TRUE(Is(stale.error(), ErrStaleHolder));
  EXPECT_FALSE(s->Script("w"));
  EXPECT_EQ(fileText(), gone);

  ASSERT_TRUE(s->SaveScript(script("w", "New")));
  const std::string next = s->Script("w")->Holder;
  EXPECT_NE(next, first.Holder);
  EXPECT_TRUE(Is(s->SaveScript(renamed).error(), ErrStaleHolder));  // nor over the next holder
  EXPECT_EQ(s->Script("w")->Name, "New");

  Script made = script("x");
  made.Holder = "0123456789abcdef";  // a holder is the store's to make
  EXPECT_TRUE(Is(s->SaveScript(made).error(), ErrStaleHolder));
}

// Per-id settings belong to the holder they were given to: a whole copy read
// before the id was forgotten, written back by this or another store, or a
// file that still holds them, hands none of them to the next holder.
TEST_F(StoreTest, PerIDSettingsStayWithTheirHolder) {
  auto app = open();
  ASSERT_TRUE(app->SaveScript(script("gh")));
  Settings copy = app->Settings();
  hold(copy, "gh");
  ASSERT_TRUE(app->SetSettings(copy));
  EXPECT_EQ(copy.Holders.at("gh"), app->Script("gh")->Holder);  // the copy carries its stamp
  EXPECT_EQ(fileJson()["settings"]["holders"]["gh"], app->Script("gh")->Holder);

  struct Case {
    const char* name;
    std::function<void()> between;  // what the other process does to "gh"
  };
  const std::vector<Case> cases = {
      {"forgotten", [&] { ASSERT_TRUE(open()->ForgetScript("gh")); }},
      {"forgotten and stored anew", [&] {
         auto mcp = open();
         ASSERT_TRUE(mcp->ForgetScript("gh"));
         ASSERT_TRUE(mcp->SaveScript(script("gh")));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(app->SaveScript(script("gh")));
    copy = app->Settings();
    hold(copy, "gh");
    ASSERT_TRUE(app->SetSettings(copy));
    c.between();
    copy.Lang = "en";
    ASSERT_TRUE(app->SetSettings(copy));  // the stale copy, written back whole
    expectHeldNothing(copy, "gh");
    expectHeldNothing(app->Settings(), "gh");
    expectHeldNothing(open()->Settings(), "gh");
    EXPECT_EQ(open()->Settings().Lang, "en");
    ASSERT_TRUE(app->ForgetScript("gh"));
  }

  // A file another process wrote with a stale stamp loads without them.
  ASSERT_TRUE(app->SaveScript(script("gh")));
  Json j = fileJson();
  j["settings"]["grants"]["gh"] = {"exec"};
  j["settings"]["holders"]["gh"] = "ffffffffffffffff";
  writeFile(json::Dump(j));
  EXPECT_FALSE(open()->Settings().Grants.contains("gh"));

  // A script not stored yet (an unsaved draft) has its settings of no
  // holder, which its first holder takes.
  copy = app->Settings();
  copy.Grants["draft-1"] = {"exec"};
  ASSERT_TRUE(app->SetSettings(copy));
  EXPECT_TRUE(app->Settings().Grants.contains("draft-1"));
  ASSERT_TRUE(app->SaveScript(script("draft-1")));
  EXPECT_EQ(app->Settings().Holders.at("draft-1"), app->Script("draft-1")->Holder);
  EXPECT_TRUE(open()->Settings().Grants.contains("draft-1"));
}

// A file written before holders loads as it is and is not written; the
// adoption gives each script a holder once, and the settings the id held
// stay with it.
TEST_F(StoreTest, ScriptsStoredBeforeHoldersAreAdoptedOnce) {
  writeFile(R"({"seeded": true, "scripts": [{"id": "a", "name": "A", "source": "", "home": false},
               {"id": "b", "name": "B", "source": "", "home": false}],
             "settings": {"weightUnit": "kg", "grants": {"a": ["exec"]}}})");
  const std::string before = fileText();
  auto s = open();
  EXPECT_EQ(s->Script("a")->Holder, "");
  EXPECT_TRUE(s->Settings().Grants.contains("a"));
  EXPECT_EQ(fileText(), before);

  const std::map<std::string, std::string> adopted = Must(s->AdoptHolders());
  ASSERT_EQ(adopted.size(), 2u);
  EXPECT_EQ(adopted.at("a"), s->Script("a")->Holder);
  EXPECT_NE(adopted.at("a"), adopted.at("b"));
  auto fresh = open();
  EXPECT_EQ(fresh->Script("b")->Holder, adopted.at("b"));
  EXPECT_EQ(fresh->Settings().Grants.at("a"), std::vector<std::string>{"exec"});
  EXPECT_EQ(fresh->Settings().Holders.at("a"), adopted.at("a"));

  const std::string once = fileText();
  EXPECT_TRUE(Must(fresh->AdoptHolders()).empty());
  EXPECT_EQ(fileText(), once);
}


// A copy of data.json without holders (a backup from before them, a file an
// older build wrote) ends nothing: the ids it holds keep their settings,
// also when the app writes back its copy stamped for the holders it runs,
// and each id takes back its holder: the stamp its settings kept, else the
// one its state on disk names.
TEST_F(StoreTest, ACopyWithoutHoldersKeepsWhatTheIdsHeld) {
  auto app = open();
  ASSERT_TRUE(app->SaveScript(script("gh")));
  ASSERT_TRUE(app->SaveScript(script("kv")));
  const std::string gh = app->Script("gh")->Holder, kv = app->Script("kv")->Holder;
  Settings copy = app->Settings();
  hold(copy, "gh");
  ASSERT_TRUE(app->SetSettings(copy));
  Json backup = fileJson();
  for (Json& sc : backup["scripts"]) sc.erase("holder");
  backup["settings"].erase("holders");
  const std::string restored = json::Dump(backup);

  // Put back while the app runs; its copy is written back before it adopts.
  writeFile(restored);
  EXPECT_FALSE(app->Holds("gh", gh));  // the file says no holder yet
  copy.Lang = "en";
  ASSERT_TRUE(app->SetSettings(copy));
  EXPECT_TRUE(app->Settings().Grants.contains("gh"));
  EXPECT_TRUE(app->Settings().PasswordVars.contains("gh"));
  const std::map<std::string, std::string> adopted =
      Must(app->AdoptHolders([&](const std::string& id) { return id == "kv" ? kv : std::string(); }));
  EXPECT_EQ(adopted, (std::map<std::string, std::string>{{"gh", gh}, {"kv", kv}}));
  EXPECT_TRUE(app->Holds("gh", gh));
  EXPECT_EQ(open()->Settings().Grants.at("gh"), (std::vector<std::string>{"exec", "cred:acct"}));

  // Put back while the app is stopped: the next start finds the holders on disk.
  writeFile(restored);
  auto next = open();
  EXPECT_TRUE(next->Settings().Grants.contains("gh"));
  const std::map<std::string, std::string> again =
      Must(next->AdoptHolders([&](const std::string& id) { return id == "gh" ? gh : kv; }));
  EXPECT_EQ(again, (std::map<std::string, std::string>{{"gh", gh}, {"kv", kv}}));
  EXPECT_TRUE(open()->Settings().PasswordVars.contains("gh"));
}

// Holds answers from memory while data.json is the file the store last read
// or wrote, and from the file itself once another process changed it, before
// anything is reloaded.
TEST_F(StoreTest, HoldsLooksAtTheFileOnceItChanged) {
  auto app = open();
  ASSERT_TRUE(app->SaveScript(script("gh")));
  const std::string holder = app->Script("gh")->Holder;
  EXPECT_TRUE(app->Holds("gh", holder));
  EXPECT_FALSE(app->Holds("gh", ""));
  EXPECT_FALSE(app->Holds("gh", "ffffffffffffffff"));
  EXPECT_FALSE(app->Holds("none", holder));

  auto mcp = open();
  ASSERT_TRUE(mcp->ForgetScript("gh"));
  EXPECT_TRUE(app->Script("gh"));  // not reloaded
  EXPECT_FALSE(app->Holds("gh", holder));
  ASSERT_TRUE(mcp->SaveScript(script("gh")));
  EXPECT_FALSE(app->Holds("gh", holder));
  EXPECT_TRUE(app->Holds("gh", mcp->Script("gh")->Holder));
  ASSERT_TRUE(app->Reload());
  EXPECT_TRUE(app->Holds("gh", mcp->Script("gh")->Holder));
}

}  // namespace
}  // namespace vf::store
