/*
 * Checks the store against real files in a temporary directory: the exact bytes written, the
 * limits on keys and bytes, the forms of a file that load, and two stores on one path. The fixture
 * opens each file-backed store on the same path, so what one store writes is what the next one
 * reads.
 */
#include "internal/bar/kv_store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "internal/base/files.h"

namespace vf::bar {
namespace {

namespace fs = std::filesystem;

struct KVTest : ::testing::Test {
  files::TempDir dir;
  fs::path path() const { return dir.path() / "bars" / "demo" / "storage.json"; }
  std::unique_ptr<KVStore> open() { return Must(KVStore::New(path().string())); }
  std::string file() const { return Must(files::ReadFile(path())); }
};

// Keys go in as b, a, B and come out as B, a, b, because uppercase letters have lower byte values
// than lowercase ones.
TEST_F(KVTest, FileIsByteExact) {
  auto s = open();
  ASSERT_TRUE(s->Set("b", "two\u2028lines"));
  ASSERT_TRUE(s->Set("a", ""));
  ASSERT_TRUE(s->Set("B", "<x>"));
  EXPECT_EQ(file(), Must(files::ReadFile("testdata/storage.json")));
  EXPECT_EQ(s->Keys(), (std::vector<std::string>{"B", "a", "b"}));

  // An equal file id before and after shows that deleting an absent key did not replace the file.
  auto before = Must(files::StatID(path()));
  ASSERT_TRUE(s->Delete("missing"));
  EXPECT_EQ(Must(files::StatID(path())), before);  // nothing written
  ASSERT_TRUE(s->Clear());
  EXPECT_EQ(file(), "{\n  \"items\": {}\n}\n");
}

TEST_F(KVTest, Limits) {
  auto s = Must(KVStore::New(""));
  EXPECT_EQ(s->Set("", "v").error().Message(), "storage key cannot be empty");
  ASSERT_TRUE(s->Set("   ", "spaces"));
  EXPECT_EQ(s->Get("   "), "spaces");

  // Starts at 1 because the key of three spaces already takes one of the 256 places.
  for (size_t i = 1; i < KVMaxKeys; ++i) ASSERT_TRUE(s->Set("k" + std::to_string(i), "v"));
  ASSERT_EQ(s->Count(), KVMaxKeys);
  EXPECT_EQ(s->Set("new", "v").error().Message(), "storage key limit (256) reached");
  EXPECT_TRUE(s->Set("k1", "replaced"));
  EXPECT_FALSE(s->Get("new"));

  auto b = Must(KVStore::New(path().string()));
  // The key takes 3 bytes and the value 1048569, which leaves 4 of the 1048576 for k and 123. The
  // value 1234 would make 1048577.
  ASSERT_TRUE(b->Set("big", std::string(KVMaxBytes - 3 - 4, 'x')));
  ASSERT_TRUE(b->Set("k", "123"));  // exactly the limit
  const std::string onDisk = file();
  auto refused = b->Set("k", "1234");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "storage byte limit (1048576) exceeded");
  EXPECT_EQ(b->Get("k"), "123");
  EXPECT_EQ(file(), onDisk);
  EXPECT_TRUE(b->Set("big", "small"));  // the old value does not count
  EXPECT_FALSE(fs::exists(dir.path() / "nothing"));
}

// Absent or null items and a blank file load as an empty store, while a value that is not a string
// makes New fail.
TEST_F(KVTest, LoadingForms) {
  fs::create_directories(path().parent_path());
  auto write = [&](std::string_view text) { ASSERT_TRUE(files::WriteFileAtomic(path(), text)); };
  write(R"({"other": 1})");
  EXPECT_EQ(open()->Count(), 0u);
  write(R"({"items": null})");
  EXPECT_EQ(open()->Count(), 0u);
  write(" ");
  EXPECT_EQ(open()->Count(), 0u);
  write(R"({"items": {"a": 1}})");
  EXPECT_FALSE(KVStore::New(path().string()));
}

// Both stores open before the file exists, so b can see x only by syncing inside Get. The clone's
// own Set must not change the count in a.
TEST_F(KVTest, ReReadsAFileChangedByAnotherWriter) {
  auto a = open();
  auto b = open();
  ASSERT_TRUE(a->Set("x", "1"));
  EXPECT_EQ(b->Get("x"), "1");
  ASSERT_TRUE(b->Set("y", "2"));
  EXPECT_EQ(a->All(), (std::map<std::string, std::string>{{"x", "1"}, {"y", "2"}}));
  auto mem = a->CloneInMemory();
  ASSERT_TRUE(mem->Set("z", "3"));
  EXPECT_EQ(a->Count(), 2u);
}

}  // namespace
}  // namespace vf::bar
