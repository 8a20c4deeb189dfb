#include "internal/base/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <optional>

namespace vf::files {
namespace {

namespace fs = std::filesystem;

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vf-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }

  static mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }
  // Everything in the folder, so stray temporary files show up.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(Files, ReadMissingFileIsNotExist) {
  fs::path p = dir_ / "nope.json";
  auto r = ReadFile(p);
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), ErrNotExist));
  EXPECT_EQ(r.error().Message(), "open " + p.string() + ": no such file or directory");
  EXPECT_FALSE(Exists(p));

  auto d = ReadFile(dir_);  // a folder opens but cannot be read
  ASSERT_FALSE(d);
  EXPECT_FALSE(Is(d.error(), ErrNotExist));
}

TEST_F(Files, AtomicWriteSetsModeAndLeavesNoTemp) {
  // A write that does not wait for the disk is the same write otherwise.
  for (Durability d : {Durability::Durable, Durability::Volatile}) {
    SCOPED_TRACE(d == Durability::Durable ? "durable" : "volatile");
    fs::path p = dir_ / "state.json";
    fs::remove(p);
    mode_t old = umask(077);  // the mode must not depend on the umask
    ASSERT_TRUE(WriteFileAtomic(p, "first", 0644, d));
    umask(old);
    EXPECT_EQ(modeOf(p), 0644u);
    ASSERT_TRUE(WriteFileAtomic(p, "second", 0600, d));  // an existing file takes the new mode
    EXPECT_EQ(modeOf(p), 0600u);
    EXPECT_EQ(Must(ReadFile(p)), "second");
    ASSERT_TRUE(WriteFileAtomic(p, "", 0644, d));
    EXPECT_EQ(Must(ReadFile(p)), "");
    EXPECT_EQ(listing(), std::vector<std::string>{"state.json"});

    auto missingDir = WriteFileAtomic(dir_ / "no" / "x", "data", 0644, d);
    ASSERT_FALSE(missingDir);
    EXPECT_TRUE(Is(missingDir.error(), ErrNotExist));
  }
}

TEST_F(Files, FailedWriteKeepsTheOldFileWhole) {
  fs::path p = dir_ / "config.json";
  const std::string original(4096, 'o');
  ASSERT_TRUE(WriteFileAtomic(p, original));

  // The write runs out of room part-way: a file size limit makes write()
  // fail with EFBIG after 100 bytes, as a full disk would.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto r = WriteFileAtomic(p, std::string(8192, 'n'));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Message().find("write "), std::string::npos) << r.error().Message();
  EXPECT_EQ(Must(ReadFile(p)), original);
  EXPECT_EQ(listing(), std::vector<std::string>{"config.json"});

  // A rename that cannot happen (a folder is in the way) also cleans up.
  fs::create_directory(dir_ / "taken");
  auto blocked = WriteFileAtomic(dir_ / "taken", "data");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(fs::is_directory(dir_ / "taken"));
  EXPECT_EQ(listing(), (std::vector<std::string>{"config.json", "taken"}));
}

TEST_F(Files, IdentityNamesTheVersionWrittenAndRead) {
  fs::path p = dir_ / "data.json";
  EXPECT_TRUE(Is(StatID(p).error(), ErrNotExist));
  const FileID first = Must(WriteFileAtomicID(p, "same", 0600));
  EXPECT_EQ(Must(StatID(p)), first);
  FileContent read = Must(ReadFileWithID(p));
  EXPECT_EQ(read.data, "same");
  EXPECT_EQ(read.id, first);
  // The same bytes written again are another version.
  const FileID second = Must(WriteFileAtomicID(p, "same", 0600));
  EXPECT_NE(second, first);
  EXPECT_EQ(Must(StatID(p)), second);
  EXPECT_TRUE(Is(ReadFileWithID(dir_ / "nope").error(), ErrNotExist));
}

TEST_F(Files, LockFileExcludesEveryOtherOpenFile) {
  const fs::path p = dir_ / "x.lock";
  // Another open file of the same process, as a second holder would use.
  auto othersCanLock = [&] {
    UniqueFd fd(::open(p.c_str(), O_RDWR | O_CLOEXEC));
    return fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
  };
  {
    FileLock held = Must(LockFile(p, 0600));
    EXPECT_EQ(modeOf(p), 0600u);
    EXPECT_FALSE(othersCanLock());
    FileLock moved = std::move(held);
    EXPECT_FALSE(othersCanLock());
  }
  EXPECT_TRUE(othersCanLock());
  EXPECT_FALSE(LockFile(dir_ / "no" / "x.lock", 0600));
}

TEST_F(Files, AppendCreatesWithModeThenAppends) {
  fs::path p = dir_ / "log.txt";
  ASSERT_TRUE(AppendFile(p, "a\n", 0600));
  ASSERT_TRUE(AppendFile(p, "b\n", 0644));
  EXPECT_EQ(Must(ReadFile(p)), "a\nb\n");
  EXPECT_EQ(modeOf(p), 0600u);  // the mode applies on creation only
  EXPECT_FALSE(AppendFile(dir_ / "no" / "log", "x"));
}

TEST_F(Files, MkdirAll) {
  fs::path deep = dir_ / "a" / "b" / "c";
  mode_t old = umask(077);
  ASSERT_TRUE(MkdirAll(deep, 0750));
  umask(old);
  for (const fs::path& p : {dir_ / "a", dir_ / "a" / "b", deep}) EXPECT_EQ(modeOf(p), 0750u) << p;
  ASSERT_TRUE(MkdirAll(deep / "", 0700));  // exists; trailing separator; last one takes the mode
  EXPECT_EQ(modeOf(deep), 0700u);
  EXPECT_EQ(modeOf(dir_ / "a"), 0750u);

  ASSERT_TRUE(WriteFileAtomic(dir_ / "file", "x"));
  auto r = MkdirAll(dir_ / "file" / "sub");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Message().find("not a directory"), std::string::npos) << r.error().Message();
  EXPECT_FALSE(MkdirAll(""));
}

// Sets or clears an environment variable for one scope.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserDirs, ConfigAndHome) {
  {
    EnvVar xdg("XDG_CONFIG_HOME", "/x/config");
    EnvVar home("HOME", "/home/u");
    EXPECT_EQ(Must(UserConfigDir()), fs::path("/x/config"));
    EXPECT_EQ(Must(UserHomeDir()), fs::path("/home/u"));
  }
  {
    EnvVar xdg("XDG_CONFIG_HOME", "");
    EnvVar home("HOME", "/home/u");
    EXPECT_EQ(Must(UserConfigDir()), fs::path("/home/u/.config"));
  }
  {
    EnvVar xdg("XDG_CONFIG_HOME", "relative/dir");
    EXPECT_FALSE(UserConfigDir());
  }
  {
    EnvVar xdg("XDG_CONFIG_HOME", nullptr);
    EnvVar home("HOME", nullptr);
    EXPECT_FALSE(UserConfigDir());
    EXPECT_FALSE(UserHomeDir());
  }
}

}  // namespace
}  // namespace vf::files
