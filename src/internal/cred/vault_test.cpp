/*
 * Tests the vault through its public operations and checks the results in the raw files: names,
 * modes, lengths and byte offsets. Each test works in its own temporary folder, and the small
 * helpers take the files lock for one operation at a time. Many checks open a second vault on the
 * same folder, because the first has its key cached and would not show what is really stored.
 * FakeBackend supplies the store failures, and a Python script checks the sealed format from
 * outside.
 */
#include "internal/cred/vault.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "internal/base/crypto.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/base/json.h"
#include "internal/proc/proc.h"

namespace vf::cred {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the nonce and sealed bytes as they are. A file that cannot be opened reads as
// an empty string.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Overwrites in place, without the vault's temporary file and rename; this is how the tests plant
// damaged or foreign content.
void writeAll(const fs::path& p, std::string_view data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

mode_t modeOf(const fs::path& p) {
  struct stat st {};
  // The result is not checked: st starts zeroed, so a missing file yields mode 0, which matches no
  // mode the tests expect.
  stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // Directory iteration has no fixed order. Since the list is complete, comparing it also reveals
  // stray files, such as a temporary file left behind.
  std::sort(out.begin(), out.end());
  return out;
}

// A backend whose answers a test sets; it keeps values like MemoryBackend.
class FakeBackend : public SecretBackend {
 public:
  // While set, the error is returned in place of the inner store's answer; when empty, calls pass
  // through.
  std::optional<Error> getErr, setErr;
  int gets = 0, sets = 0;
  Result<void> Delete(std::string_view name) override { return inner.Delete(name); }
  Result<std::string> Get(std::string_view name) override {
    // Counted before the error check, so refused calls count too.
    ++gets;
    if (getErr) return *getErr;
    return inner.Get(name);
  }
  std::string Name() const override { return "fake"; }
  Result<void> Set(std::string_view name, std::string_view value) override {
    ++sets;
    if (setErr) return *setErr;
    return inner.Set(name, value);
  }
  // Public, so a test can look at the stored key without raising gets.
  MemoryBackend inner;
};

SecretPayload tokenPayload(std::string token) {
  SecretPayload p;
  p.Type = "token";
  p.Token = std::move(token);
  // A fixed time lets two payloads built from the same token compare equal.
  p.UpdatedAt = 1700000000000;
  return p;
}

std::unique_ptr<Vault> newVault(const fs::path& dir, std::shared_ptr<SecretBackend> b = nullptr) {
  return Must(Vault::NewVault(dir, std::move(b)));
}

// Each operation alone under the files lock, as a manager makes one change.
Result<std::map<std::string, SecretPayload>> loadAll(Vault& v) { return v.LoadAllSecrets(v.LockFiles()); }
// The temporary lock lives until the end of the full expression, so it covers the whole call and
// is gone before the next one asks for it. Holding one across two helpers would block.
Result<std::pair<SecretPayload, bool>> getSecret(Vault& v, std::string_view id) {
  return v.GetSecret(v.LockFiles(), id);
}
Result<void> setSecret(Vault& v, std::string_view id, const SecretPayload& p) {
  return v.SetSecret(v.LockFiles(), id, p);
}
Result<void> deleteSecret(Vault& v, std::string_view id) { return v.DeleteSecret(v.LockFiles(), id); }
Result<void> saveRecords(Vault& v, const std::vector<Record>& records) {
  return v.SaveRecords(v.LockFiles(), records);
}

TEST(VaultTest, FreshFolderAndFirstSecret) {
  EXPECT_EQ(Vault::NewVault("", nullptr).error().Message(), "cred: dataDir is required");

  files::TempDir tmp("vf-cred");
  const fs::path dir = tmp.path() / "data" / "nested";
  auto v = newVault(dir);
  EXPECT_EQ(modeOf(dir), 0700u);
  EXPECT_EQ(modeOf(tmp.path() / "data"), 0700u);
  EXPECT_TRUE(Must(v->LoadRecords()).empty());
  // With no vault file there is nothing to decrypt, so this load must not create a key; the folder
  // listing below proves it by showing only the lock file.
  EXPECT_TRUE(Must(loadAll(*v)).empty());
  EXPECT_EQ(namesIn(dir), std::vector<std::string>{"credentials.lock"});  // no key made
  EXPECT_EQ(v->BackendName(), "file-encrypted");

  ASSERT_TRUE(setSecret(*v, "gh", tokenPayload("secret-token")));
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{".cred-master.key", "credentials.lock", "credentials.vault"}));
  EXPECT_EQ(readAll(dir / ".cred-master.key").size(), 32u);
  EXPECT_EQ(modeOf(dir / ".cred-master.key"), 0600u);
  EXPECT_EQ(modeOf(dir / "credentials.vault"), 0600u);

  const std::string plain = json::Dump(Json::object({{"gh", tokenPayload("secret-token").toJson()}}));
  const std::string file = readAll(dir / "credentials.vault");
  // 20 bytes of header (8 magic, 12 nonce), the JSON text, which GCM leaves at its own length, and
  // a 16-byte tag.
  EXPECT_EQ(file.size(), 20 + plain.size() + 16);
  EXPECT_EQ(file.substr(0, 8), "VFVAULT1");
  // The token must not appear in clear anywhere in the file.
  EXPECT_EQ(file.find("secret-token"), std::string::npos);

  auto got = Must(getSecret(*v, "gh"));
  EXPECT_TRUE(got.second);
  EXPECT_EQ(got.first, tokenPayload("secret-token"));
  EXPECT_FALSE(Must(getSecret(*v, "nope")).second);

  // A second vault on the same folder reads the same key from the key file.
  auto again = newVault(dir);
  EXPECT_EQ(Must(loadAll(*again)).at("gh").Token, "secret-token");
}

TEST(VaultTest, EveryWriteUsesAFreshNonce) {
  files::TempDir tmp("vf-cred");
  auto v = newVault(tmp.path());
  ASSERT_TRUE(setSecret(*v, "a", tokenPayload("t")));
  const std::string first = readAll(tmp.path() / "credentials.vault");
  ASSERT_TRUE(setSecret(*v, "a", tokenPayload("t")));
  const std::string second = readAll(tmp.path() / "credentials.vault");
  // Bytes 8 to 19 are the nonce; from byte 20 on comes the sealed text. Both must differ although
  // the same secret was saved twice.
  EXPECT_NE(first.substr(8, 12), second.substr(8, 12));
  EXPECT_NE(first.substr(20), second.substr(20));
  // The earlier file still opens, since the key is unchanged and each file carries its own nonce.
  writeAll(tmp.path() / "credentials.vault", first);
  EXPECT_EQ(Must(loadAll(*v)).at("a").Token, "t");
}

TEST(VaultTest, RecordsFile) {
  files::TempDir tmp("vf-cred");
  auto v = newVault(tmp.path());
  const fs::path meta = tmp.path() / "credentials.json";
  ASSERT_TRUE(saveRecords(*v, {}));
  // An empty list is written as an array, not as an empty file.
  EXPECT_EQ(readAll(meta), "[]\n");
  EXPECT_EQ(modeOf(meta), 0600u);

  Record r;
  r.Spec.ID = "a";
  r.Spec.Type = "cookie";
  r.Status = "ready";
  r.StorageBackend = "memory";
  r.TokenPreview = "a<b";
  ASSERT_TRUE(saveRecords(*v, {r}));
  // Pins the exact text: two-space indent, "<" written as an escape, and fields that were not set,
  // such as the spec's other members, left out.
  EXPECT_EQ(readAll(meta),
            "[\n  {\n    \"spec\": {\n      \"id\": \"a\",\n      \"type\": \"cookie\"\n    },\n"
            "    \"status\": \"ready\",\n    \"hasSecret\": false,\n    \"storageBackend\": \"memory\",\n"
            "    \"tokenPreview\": \"a\\u003cb\"\n  }\n]\n");
  EXPECT_EQ(Must(v->LoadRecords()), std::vector<Record>{r});

  // Zero bytes mean no records, but blanks are not JSON and an object is not an array, so the
  // other two contents must fail.
  writeAll(meta, "");
  EXPECT_TRUE(Must(v->LoadRecords()).empty());
  writeAll(meta, "  \n");
  EXPECT_FALSE(v->LoadRecords());
  writeAll(meta, "{}");
  EXPECT_FALSE(v->LoadRecords());
}

TEST(VaultTest, KeyOfWrongLengthIsReplaced) {
  // One byte to either side of the required 32.
  for (size_t len : {31u, 33u}) {
    files::TempDir tmp("vf-cred");
    auto v = newVault(tmp.path());
    ASSERT_TRUE(setSecret(*v, "a", tokenPayload("t")));
    const std::string key = readAll(tmp.path() / ".cred-master.key");
    // For 31 this is the first 31 key bytes and nothing more; for 33 it is those bytes and "xx".
    writeAll(tmp.path() / ".cred-master.key", key.substr(0, 31) + std::string(len - 31, 'x'));
    // A new vault is needed because v still holds the good key in memory.
    auto fresh = newVault(tmp.path());
    auto r = loadAll(*fresh);
    // The odd key reads as absent, so a new one is made and stored, and the file sealed with the
    // old key no longer opens.
    ASSERT_FALSE(r) << len;
    EXPECT_TRUE(r.error().Message().starts_with("cred vault decrypt: ")) << r.error().Message();
    const std::string replaced = readAll(tmp.path() / ".cred-master.key");
    EXPECT_EQ(replaced.size(), 32u);
    EXPECT_NE(replaced, key);
  }
}

TEST(VaultTest, BackendFallsBackToKeyFileWhenUnsupported) {
  // Wrapped on purpose: the vault has to recognise the error inside another, not just the bare
  // value.
  const Error unsupported = Errorf("keychain: %w", ErrUnsupportedOperation);
  for (bool onlySet : {false, true}) {
    files::TempDir tmp("vf-cred");
    auto b = std::make_shared<FakeBackend>();
    (onlySet ? b->setErr : b->getErr) = unsupported;
    // The read has to say "not found" for the vault to go on to make a key and meet the refusal in
    // Set.
    if (onlySet) b->getErr = ErrSecretNotFound;
    auto v = newVault(tmp.path(), b);
    // A store that refuses reads is known before anything is saved; one
    // that refuses only writes, at the first save.
    EXPECT_EQ(v->BackendName(), onlySet ? "fake" : "file-encrypted");
    ASSERT_TRUE(setSecret(*v, "a", tokenPayload("t")));
    EXPECT_EQ(v->BackendName(), "file-encrypted");
    EXPECT_EQ(readAll(tmp.path() / ".cred-master.key").size(), 32u);
    // A vault with no backend reads only the key file, so opening the secret proves that the key
    // was stored there.
    EXPECT_EQ(Must(loadAll(*newVault(tmp.path()))).at("a").Token, "t");
  }

  // The key stays with a working backend; no key file appears.
  files::TempDir tmp("vf-cred");
  auto b = std::make_shared<FakeBackend>();
  auto v = newVault(tmp.path(), b);
  ASSERT_TRUE(setSecret(*v, "a", tokenPayload("t")));
  ASSERT_TRUE(setSecret(*v, "b", tokenPayload("u")));
  // The first save finds no vault file and asks for the key only to seal; the second load and save
  // use the cached key.
  EXPECT_EQ(b->gets, 1);  // the key is asked for once per vault
  EXPECT_EQ(Must(b->inner.Get("cred-vault-key")).size(), 32u);
  EXPECT_FALSE(files::Exists(tmp.path() / ".cred-master.key"));
  // Sharing b gives the second vault the same key, so it can read both secrets.
  EXPECT_EQ(Must(loadAll(*newVault(tmp.path(), b))).size(), 2u);
}

TEST(VaultTest, BackendFailureIsNotAFallback) {
  files::TempDir tmp("vf-cred");
  ASSERT_TRUE(setSecret(*newVault(tmp.path()), "a", tokenPayload("t")));
  const std::string before = readAll(tmp.path() / "credentials.vault");
  // With the old key file gone, one that appears later could only have been made by the failing
  // vault.
  fs::remove(tmp.path() / ".cred-master.key");

  auto b = std::make_shared<FakeBackend>();
  b->getErr = Error("keychain: locked");
  auto v = newVault(tmp.path(), b);
  auto r = loadAll(*v);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "cred vault key get: keychain: locked");
  // No Set call means that no new key was offered to the store while its read was failing.
  EXPECT_EQ(b->sets, 0);
  EXPECT_FALSE(files::Exists(tmp.path() / ".cred-master.key"));
  // SetSecret loads before it saves, so the same key error stops it and the file keeps its bytes.
  EXPECT_FALSE(setSecret(*v, "b", tokenPayload("u")));
  EXPECT_EQ(readAll(tmp.path() / "credentials.vault"), before);

  // Now the read allows a new key but storing it is denied. That is not "unsupported", so the
  // vault must report it and not turn to the key file.
  b->getErr = ErrSecretNotFound;
  b->setErr = Error("keychain: denied");
  auto w = newVault(tmp.path(), b);
  EXPECT_EQ(loadAll(*w).error().Message(), "cred vault key save: keychain: denied");
}

TEST(VaultTest, DamagedVaultFileIsNeverReplaced) {
  files::TempDir tmp("vf-cred");
  const fs::path vaultFile = tmp.path() / "credentials.vault";
  ASSERT_TRUE(setSecret(*newVault(tmp.path()), "a", tokenPayload("t")));
  const std::string good = readAll(vaultFile);

  struct Case {
    std::string content;
    std::string errPrefix;
  };
  // The cuts sit on the format's edges: 19 bytes is one short of the header, 20 is a header with
  // nothing sealed, and 35 leaves 15 sealed bytes, one fewer than the tag needs.
  std::vector<Case> cases = {
      {good.substr(0, 19), "cred vault corrupt: file too short"},
      {"XXXXXXXX" + good.substr(8), "cred vault corrupt: bad header"},
      {good.substr(0, 20), "cred vault decrypt: "},
      {good.substr(0, 35), "cred vault decrypt: "},
  };
  // Starts at 8 because a change in the magic would give the header error instead. Steps of 7 hit
  // the nonce at 8 and 15 and the sealed text from 22 on, including the tag in the last 16 bytes.
  for (size_t i = 8; i < good.size(); i += 7) {
    std::string flipped = good;
    flipped[i] ^= 0x01;
    cases.push_back({flipped, "cred vault decrypt: "});
  }
  for (const auto& c : cases) {
    writeAll(vaultFile, c.content);
    auto v = newVault(tmp.path());
    auto r = loadAll(*v);
    ASSERT_FALSE(r) << c.errPrefix;
    EXPECT_TRUE(r.error().Message().starts_with(c.errPrefix)) << r.error().Message();
    // Both changes have to read the file first, so they must fail and leave the damaged content as
    // it was.
    EXPECT_FALSE(setSecret(*v, "b", tokenPayload("u")));
    EXPECT_FALSE(deleteSecret(*v, "a"));
    EXPECT_EQ(readAll(vaultFile), c.content);
  }

  // A bad header is found only after the key is known: a fresh folder gets one.
  files::TempDir fresh("vf-cred");
  // 40 bytes are enough to pass the length check, so the magic is what fails.
  writeAll(fresh.path() / "credentials.vault", std::string(40, 'x'));
  EXPECT_EQ(loadAll(*newVault(fresh.path())).error().Message(),
            "cred vault corrupt: bad header");
  EXPECT_TRUE(files::Exists(fresh.path() / ".cred-master.key"));

  // A file of zero length holds no secrets; sealed text that is not a map of
  // payloads does not decode.
  files::TempDir other("vf-cred");
  writeAll(other.path() / "credentials.vault", "");
  EXPECT_TRUE(Must(loadAll(*newVault(other.path()))).empty());
  const std::string key = Must(crypto::RandomBytes(32));
  // Planting the key lets the test seal texts of its own that the vault will decrypt, which gets
  // it past decryption to the decoding step.
  writeAll(other.path() / ".cred-master.key", key);
  const std::string nonce(12, '\0');
  // The second text makes the parser quote what it read: "s3cret" and a control character.
  for (std::string plain : {std::string(R"({"a":[1]})"), std::string("{\"a\":{\"token\":\"s3cret\x01\"}}")}) {
    writeAll(other.path() / "credentials.vault",
             "VFVAULT1" + nonce + Must(crypto::SealAESGCM(key, nonce, plain)));
    const std::string msg = loadAll(*newVault(other.path())).error().Message();
    EXPECT_TRUE(msg.starts_with("cred vault decode: ")) << msg;
    EXPECT_EQ(msg.find("s3cret"), std::string::npos) << msg;  // errors never quote secrets
  }
}

TEST(VaultTest, DeleteAndWriteFailures) {
  files::TempDir tmp("vf-cred");
  auto v = newVault(tmp.path());
  ASSERT_TRUE(setSecret(*v, "a", tokenPayload("t")));
  const fs::path vaultFile = tmp.path() / "credentials.vault";
  const auto before = fs::last_write_time(vaultFile);
  const std::string content = readAll(vaultFile);
  // Nothing to remove means no save. A save would show in the content, as it draws a new nonce,
  // and in the file time.
  ASSERT_TRUE(deleteSecret(*v, "missing"));
  EXPECT_EQ(readAll(vaultFile), content);
  EXPECT_EQ(fs::last_write_time(vaultFile), before);
  ASSERT_TRUE(deleteSecret(*v, "a"));
  EXPECT_TRUE(Must(loadAll(*v)).empty());
  // Deleting the last secret keeps the file and seals an empty object: 38 bytes in all.
  EXPECT_EQ(readAll(vaultFile).size(), 20u + 2 + 16);  // "{}"

  // The records file cannot replace a folder: the write fails cleanly.
  fs::create_directory(tmp.path() / "credentials.json");
  // The folder is given content so that it cannot be taken for an empty one and replaced.
  writeAll(tmp.path() / "credentials.json" / "keep", "x");
  EXPECT_FALSE(saveRecords(*v, {}));
  // The listing also shows that the failed write left no temporary file.
  EXPECT_EQ(namesIn(tmp.path()),
            (std::vector<std::string>{".cred-master.key", "credentials.json", "credentials.lock",
                                      "credentials.vault"}));
}

TEST(VaultTest, MemoryBackendKeyDiesWithTheProcess) {
  files::TempDir tmp("vf-cred");
  // Vault and backend are both temporaries here, so the key is gone when the statement ends.
  ASSERT_TRUE(setSecret(*newVault(tmp.path(), std::make_shared<MemoryBackend>()), "a", tokenPayload("t")));
  EXPECT_FALSE(files::Exists(tmp.path() / ".cred-master.key"));
  auto restarted = newVault(tmp.path(), std::make_shared<MemoryBackend>());
  EXPECT_EQ(restarted->BackendName(), "memory");
  // The new backend holds nothing, so the vault makes another key, and the old file does not open
  // with it.
  auto r = loadAll(*restarted);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Message().starts_with("cred vault decrypt: "));
}

// The byte layout is checked by an independent implementation: Python's
// cryptography package decrypts the vault, and seals one that we read.
TEST(VaultTest, IndependentAESGCMImplementationAgrees) {
  std::string python;
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    auto out = proc::Run(Context::Background(),
                         {.Argv = {candidate, "-c",
                                   "from cryptography.hazmat.primitives.ciphers.aead import AESGCM"}});
    // Either the program cannot be run or the import fails; in both cases the next candidate is
    // tried.
    if (out && out->ExitCode == 0) {
      python = candidate;
      break;
    }
  }
  if (python.empty()) GTEST_SKIP() << "python3 with the cryptography package is not installed";

  files::TempDir tmp("vf-cred");
  // Without a backend the key goes to the key file, where the script can read it.
  auto v = newVault(tmp.path());
  SecretPayload cookie;
  cookie.Type = "cookie";
  cookie.Cookies = {StoredCookie{.Name = "sid", .Value = "v<1>", .Domain = "example.com", .Path = "/"}};
  ASSERT_TRUE(setSecret(*v, "web", cookie));
  ASSERT_TRUE(setSecret(*v, "api", tokenPayload("tok:with:colons")));

  // The script cuts the file at 8 and 20 as loadAllLocked does, and passes None because no
  // associated data is used. It prints the decrypted JSON, changes one token and seals everything
  // again under a new nonce, so both directions are tested.
  const std::string script = R"(
import json, os, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
d = sys.argv[1]
key = open(os.path.join(d, '.cred-master.key'), 'rb').read()
blob = open(os.path.join(d, 'credentials.vault'), 'rb').read()
assert blob[:8] == b'VFVAULT1', blob[:8]
data = json.loads(AESGCM(key).decrypt(blob[8:20], blob[20:], None))
print(json.dumps(data))
data['api']['token'] = 'from-python'
nonce = os.urandom(12)
sealed = AESGCM(key).encrypt(nonce, json.dumps(data).encode(), None)
open(os.path.join(d, 'credentials.vault'), 'wb').write(b'VFVAULT1' + nonce + sealed)
)";
  auto out = proc::Run(Context::Background(), {.Argv = {python, "-c", script, tmp.path().string()}});
  ASSERT_TRUE(out) << out.error().Message();
  // A failed assert or decryption in the script ends it with a non-zero code; its error text is
  // shown.
  ASSERT_EQ(out->ExitCode, 0) << out->Stderr;
  Json want = Json::object({{"api", tokenPayload("tok:with:colons").toJson()}, {"web", cookie.toJson()}});
  // Both sides are parsed again, so spacing, escapes and key order do not matter.
  EXPECT_EQ(nlohmann::json::parse(out->Stdout), nlohmann::json::parse(json::Dump(want)));

  auto back = Must(loadAll(*newVault(tmp.path())));
  EXPECT_EQ(back.at("api").Token, "from-python");
  // The cookie went through Python's JSON writer and back and must come out unchanged.
  EXPECT_EQ(back.at("web"), cookie);
}

}  // namespace
}  // namespace vf::cred
