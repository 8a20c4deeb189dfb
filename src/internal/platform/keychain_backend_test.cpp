#include "internal/platform/keychain_backend.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "internal/base/files.h"
#include "internal/base/text.h"
#include "internal/proc/proc.h"

// The keychain tests run in child processes of this binary, each on a private
// session bus with its own home folder, so they never touch the user's
// keyring: the parent tests set the scene and the child tests (which skip
// unless started that way) check the backend inside it.

namespace vf::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* childVar = "VF_KEYCHAIN_CHILD";

// qtkeychain needs an application object; one lives for the whole test binary.
QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "keychain_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* a = new QCoreApplication(argc, argv);
  return *a;
}

bool isChild() { return std::getenv(childVar) != nullptr; }

std::string self() { return fs::read_symlink("/proc/self/exe").string(); }

std::string shellQuote(const std::string& s) { return "'" + text::ReplaceAll(s, "'", "'\\''") + "'"; }

// Runs this binary's child test `filter` through `wrapper` (a shell line in
// which $TEST stands for the test command) in a clean environment.
proc::Output runChild(const files::TempDir& home, const std::string& wrapper, const std::string& filter,
                      std::vector<std::pair<std::string, std::string>> extraEnv = {}) {
  fs::create_directories(home.path() / "run");
  fs::permissions(home.path() / "run", fs::perms::owner_all);
  proc::Command cmd;
  cmd.Shell = wrapper;
  cmd.InheritEnv = false;
  cmd.Env = {
      {"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
      {"HOME", home.path().string()},
      {"XDG_RUNTIME_DIR", (home.path() / "run").string()},
      {"XDG_DATA_HOME", (home.path() / "data").string()},
      {"XDG_CONFIG_HOME", (home.path() / "config").string()},
      {"TEST", shellQuote(self()) + " --gtest_filter=" + filter},
      {childVar, "1"},
      {"VF_KEYCHAIN_DATA", (home.path() / "vault").string()},
  };
  for (auto& kv : extraEnv) cmd.Env.push_back(std::move(kv));
  cmd.Timeout = std::chrono::seconds(60);
  auto out = proc::Run(Context::Background(), cmd);
  EXPECT_TRUE(out) << (out ? "" : out.error().Message());
  return out ? *out : proc::Output{};
}

bool have(const char* program) { return static_cast<bool>(proc::LookPath(program)); }

TEST(KeychainBackendTest, KeepsTheVaultKeyInTheSecretService) {
  if (isChild()) GTEST_SKIP() << "parent test";
  for (const char* p : {"dbus-run-session", "gnome-keyring-daemon", "secret-tool"}) {
    if (!have(p)) GTEST_SKIP() << p << " is not installed";
  }
  files::TempDir home("vf-keychain");
  auto out = runChild(home,
                      "exec dbus-run-session -- sh -c 'printf pw | gnome-keyring-daemon --unlock "
                      "--components=secrets >/dev/null && eval \"$TEST\"'",
                      "KeychainChild.WithSecretService");
  EXPECT_EQ(out.ExitCode, 0) << out.Stdout << out.Stderr;
  EXPECT_NE(out.Stdout.find("[  PASSED  ] 1 test"), std::string::npos) << out.Stdout;
}

TEST(KeychainBackendTest, WithoutSecretServiceTheKeyFileTakesOver) {
  if (isChild()) GTEST_SKIP() << "parent test";
  files::TempDir home("vf-keychain");
  // No session bus at all.
  auto none = runChild(home, "eval \"$TEST\"", "KeychainChild.WithoutSecretService",
                       {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home.path() / "nobus").string()}});
  EXPECT_EQ(none.ExitCode, 0) << none.Stdout << none.Stderr;
  EXPECT_NE(none.Stdout.find("[  PASSED  ] 1 test"), std::string::npos) << none.Stdout;

  // A session bus on which no secret service is registered or activatable.
  if (!have("dbus-run-session")) GTEST_SKIP() << "dbus-run-session is not installed";
  files::TempDir home2("vf-keychain");
  const fs::path conf = home2.path() / "bus.conf";
  std::ofstream(conf) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                         "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                         "<auth>EXTERNAL</auth><policy context=\"default\">"
                         "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                         "<allow own=\"*\"/></policy></busconfig>\n";
  auto bare = runChild(home2,
                       "exec dbus-run-session --config-file=" + shellQuote(conf.string()) +
                           " -- sh -c 'eval \"$TEST\"'",
                       "KeychainChild.WithoutSecretService");
  EXPECT_EQ(bare.ExitCode, 0) << bare.Stdout << bare.Stderr;
  EXPECT_NE(bare.Stdout.find("[  PASSED  ] 1 test"), std::string::npos) << bare.Stdout;
}

TEST(KeychainChild, WithSecretService) {
  if (!isChild()) GTEST_SKIP() << "runs inside KeychainBackendTest";
  app();
  const fs::path dir = std::getenv("VF_KEYCHAIN_DATA");
  auto backend = std::make_shared<keychainBackend>();
  EXPECT_EQ(backend->Name(), "keychain");
  auto missing = backend->Get("cred-vault-key");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(Is(missing.error(), cred::ErrSecretNotFound)) << missing.error().Message();

  auto vault = Must(cred::Vault::NewVault(dir, backend));
  cred::SecretPayload p;
  p.Type = "token";
  p.Token = "t0k:en";
  ASSERT_TRUE(vault->SetSecret(vault->LockFiles(), "api", p));
  EXPECT_EQ(vault->BackendName(), "keychain");
  EXPECT_FALSE(files::Exists(dir / ".cred-master.key"));

  auto key = backend->Get("cred-vault-key");
  ASSERT_TRUE(key) << key.error().Message();
  ASSERT_EQ(key->size(), 32u);

  // The store's own client finds the entry under our service and key.
  auto found = proc::Run(Context::Background(),
                         {.Argv = {"secret-tool", "lookup", "server", "vellumfield", "user",
                                   "vellumfield.cred.cred-vault-key"}});
  ASSERT_TRUE(found);
  ASSERT_EQ(found->ExitCode, 0) << found->Stderr;
  std::string decoded;
  ASSERT_TRUE(text::Base64Decode(text::TrimSpace(found->Stdout), decoded)) << found->Stdout;
  EXPECT_EQ(decoded, *key);

  // A second process-lifetime (a new vault and backend) reads the same key.
  auto again = Must(cred::Vault::NewVault(dir, std::make_shared<keychainBackend>()));
  auto secrets = again->LoadAllSecrets(again->LockFiles());
  ASSERT_TRUE(secrets) << secrets.error().Message();
  EXPECT_EQ(secrets->at("api").Token, "t0k:en");

  ASSERT_TRUE(backend->Set("other", std::string("\0\x01\xff", 3)));
  EXPECT_EQ(Must(backend->Get("other")), std::string("\0\x01\xff", 3));
  ASSERT_TRUE(backend->Set("other", "v2"));
  EXPECT_EQ(Must(backend->Get("other")), "v2");
  ASSERT_TRUE(backend->Delete("other"));
  EXPECT_TRUE(Is(backend->Get("other").error(), cred::ErrSecretNotFound));
}

TEST(KeychainChild, WithoutSecretService) {
  if (!isChild()) GTEST_SKIP() << "runs inside KeychainBackendTest";
  app();
  const fs::path dir = std::getenv("VF_KEYCHAIN_DATA");
  auto backend = std::make_shared<keychainBackend>();
  auto got = backend->Get("cred-vault-key");
  ASSERT_FALSE(got);
  EXPECT_TRUE(Is(got.error(), cred::ErrUnsupportedOperation)) << got.error().Message();
  auto set = backend->Set("cred-vault-key", std::string(32, 'k'));
  ASSERT_FALSE(set);
  EXPECT_TRUE(Is(set.error(), cred::ErrUnsupportedOperation)) << set.error().Message();

  // The vault asks the store once on opening, so it names the key file
  // before anything is saved.
  auto vault = Must(cred::Vault::NewVault(dir, backend));
  EXPECT_EQ(vault->BackendName(), "file-encrypted");
  cred::SecretPayload p;
  p.Type = "token";
  p.Token = "t";
  ASSERT_TRUE(vault->SetSecret(vault->LockFiles(), "api", p));
  EXPECT_EQ(vault->BackendName(), "file-encrypted");
  struct stat st {};
  ASSERT_EQ(stat((dir / ".cred-master.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 32);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace vf::platform
