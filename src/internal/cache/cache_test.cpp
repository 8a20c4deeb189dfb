#include "internal/cache/cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "internal/base/files.h"

namespace vf::cache {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    store_ = NewStore(root_.path() / "cache");
  }
  Store& s() { return *store_; }
  std::vector<std::string> historyBodies(std::string_view key, int64_t n = 0) {
    std::vector<std::string> out;
    for (const Entry& e : s().History(key, n)) out.push_back(e.Body);
    return out;
  }
  std::vector<fs::path> allFiles() {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(s().Dir(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_regular_file()) out.push_back(it->path());
    }
    return out;
  }

  files::TempDir root_{"cache"};
  std::unique_ptr<Store> store_;
  const Time t0 = Time(std::chrono::seconds(1'700'000'000)) + 123456789ns;
};

TEST_F(CacheTest, PutThenGetKeepsBodyBytesAndTime) {
  // Numbers beyond double precision and escapes must come back as written.
  const std::string body = R"({"big":123456789012345678901234567890,"s":"\u00e9<&>","f":1.50})";
  ASSERT_TRUE(s().Put("GET https://x/a", body, t0));
  auto e = s().Get("GET https://x/a");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Body, body);
  EXPECT_EQ(e->At, t0);
  EXPECT_FALSE(s().Get("GET https://x/b"));

  // The file is named by the key's digest, private, and no temporary is left.
  const fs::path file = s().Dir() / "src" / (Name("GET https://x/a") + ".json");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Name("x").size(), 20u);
  for (const fs::path& p : allFiles()) EXPECT_EQ(p.filename().string().find(".tmp-"), std::string::npos) << p;
}

TEST_F(CacheTest, GetReadsFilesOfOtherWritersAndRejectsForeignOnes) {
  const fs::path file = s().Dir() / "src" / (Name("k") + ".json");
  ASSERT_TRUE(files::MkdirAll(file.parent_path()));
  struct Case {
    std::string text;
    bool found;
    Time at;
  };
  const Time at = Time(std::chrono::seconds(1'710'468'000)) + 500ms;  // 2024-03-15T02:00:00.5Z
  const Case cases[] = {
      {R"({"url":"k","at":"2024-03-15T10:00:00.5+08:00","body":{"a":1}})", true, at},
      {R"({ "url" : "k", "at" : "2024-03-15T02:00:00.500000000Z", "body" : {"a":1} })", true, at},
      {R"({"url":"other","at":"2024-03-15T02:00:00Z","body":{"a":1}})", false, {}},
      {R"({"url":"k","at":"yesterday","body":{"a":1}})", false, {}},
      {R"({"url":"k","at":"2024-03-15T02:00:00Z","body":{"a":1})", false, {}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(files::WriteFileAtomic(file, c.text));
    auto e = s().Get("k");
    ASSERT_EQ(e.has_value(), c.found) << c.text;
    if (c.found) {
      EXPECT_EQ(e->At, c.at) << c.text;
      EXPECT_EQ(e->Body, R"({"a":1})");
    }
  }
}

TEST_F(CacheTest, PutRefusesBodiesItDoesNotKeep) {
  std::string exact = "\"" + std::string(MaxBody - 2, 'x') + "\"";
  ASSERT_EQ(exact.size(), 2'097'152u);
  struct Case {
    std::string name;
    std::string body;
    bool kept;
  };
  const Case cases[] = {
      {"exactly 2 MiB", exact, true},
      {"one byte more", exact + " ", false},
      {"empty", "", false},
      {"not JSON", "var x = {}", false},
  };
  for (const Case& c : cases) {
    auto r = s().Put(c.name, c.body, t0);
    EXPECT_EQ(r.has_value(), c.kept) << c.name;
    if (!c.kept) {
      EXPECT_TRUE(Is(r.error(), ErrResponseNotKept)) << c.name;
      EXPECT_EQ(r.error().Message(), "cache: the response is not kept");
      EXPECT_FALSE(s().Get(c.name)) << c.name;
    }
  }
}

TEST_F(CacheTest, HistoryDropsRepeatsWithinFifteenMinutes) {
  struct Case {
    std::string name;
    std::string second;
    std::chrono::seconds gap;
    size_t lines;
  };
  const Case cases[] = {
      {"same body 10 min", R"({"v":1})", 10min, 1},
      {"same body 16 min", R"({"v":1})", 16min, 2},
      {"same body, clock went back", R"({"v":1})", -5min, 1},
      {"same body, other spacing", "{ \"v\" : 1 }", 1min, 1},
      {"other body 1 min", R"({"v":2})", 1min, 2},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(s().Put(c.name, R"({"v":1})", t0));
    ASSERT_TRUE(s().Put(c.name, c.second, t0 + c.gap));
    EXPECT_EQ(s().History(c.name, 0).size(), c.lines) << c.name;
    // The source entry always takes the newest answer.
    EXPECT_EQ(s().Get(c.name)->At, t0 + c.gap) << c.name;
  }
}

TEST_F(CacheTest, HistoryKeepsItsEntryAndByteLimits) {
  for (int i = 0; i <= 500; i++) ASSERT_TRUE(s().Put("many", "[" + std::to_string(i) + "]", t0 + i * 1s));
  auto many = historyBodies("many");
  ASSERT_EQ(many.size(), 500u);
  EXPECT_EQ(many.front(), "[1]");
  EXPECT_EQ(many.back(), "[500]");

  // 6 bodies of 100,000 bytes count 600,192 bytes, over 512 KiB: 5 remain.
  for (int i = 0; i < 8; i++) {
    ASSERT_TRUE(s().Put("big", "\"" + std::string(99'998, char('a' + i)) + "\"", t0 + i * 1s));
  }
  auto big = historyBodies("big");
  ASSERT_EQ(big.size(), 5u);
  EXPECT_EQ(big.front()[1], 'd');
  EXPECT_EQ(big.back()[1], 'h');

  // A single entry over the limit is kept alone.
  const std::string huge = "\"" + std::string(600'000, 'z') + "\"";
  ASSERT_TRUE(s().Put("big", huge, t0 + 10s));
  EXPECT_EQ(historyBodies("big"), std::vector<std::string>{huge});
  EXPECT_LE(fs::file_size(s().Dir() / "hist" / (Name("big") + ".jsonl")), huge.size() + 64);
}

TEST_F(CacheTest, HistoryGrowsByLinesAndIsWrittenAgainPastItsMargin) {
  const fs::path file = s().Dir() / "hist" / (Name("k") + ".jsonl");
  auto inode = [&] {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  auto lines = [&] {
    std::ifstream in(file);
    return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
  };
  ASSERT_TRUE(s().Put("k", "[0]", t0));
  const auto first = inode();
  for (int i = 1; i < 600; i++) ASSERT_TRUE(s().Put("k", "[" + std::to_string(i) + "]", t0 + i * 1s));
  EXPECT_EQ(inode(), first) << "a new entry wrote the history file whole";
  EXPECT_EQ(lines(), 600);
  auto kept = historyBodies("k");
  ASSERT_EQ(kept.size(), 500u);  // readers keep to the limit meanwhile
  EXPECT_EQ(kept.front(), "[100]");
  ASSERT_TRUE(s().Put("k", "[600]", t0 + 600s));
  EXPECT_EQ(lines(), 500);
  EXPECT_EQ(historyBodies("k", 2), (std::vector<std::string>{"[599]", "[600]"}));

  // A line cut short by a crash is dropped, not glued to the next entry.
  std::ofstream(file, std::ios::trunc) << "{\"at\":\"2024-03-15T02:00:00Z\",\"body\":1}\n{\"at\":\"2024-03-15T02:0";
  auto fresh = NewStore(s().Dir());
  ASSERT_TRUE(fresh->Put("k", "2", t0));
  ASSERT_TRUE(fresh->Put("k", "3", t0 + 1s));
  std::vector<std::string> bodies;
  for (const Entry& e : fresh->History("k", 0)) bodies.push_back(e.Body);
  EXPECT_EQ(bodies, (std::vector<std::string>{"1", "2", "3"}));

  // Forgetting a key forgets what the store knew of its history.
  ASSERT_TRUE(fresh->Forget("k"));
  ASSERT_TRUE(fresh->Put("k", "3", t0 + 2s));
  EXPECT_EQ(fresh->History("k", 0).size(), 1u);
}

TEST_F(CacheTest, HistoryReturnsTheNewestNOldestFirst) {
  for (int i = 0; i < 5; i++) ASSERT_TRUE(s().Put("k", std::to_string(i), t0 + i * 1s));
  struct Case {
    int64_t n;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {0, {"0", "1", "2", "3", "4"}},
      {9, {"0", "1", "2", "3", "4"}},
      {3, {"2", "3", "4"}},
      {-1, {"0", "1", "2", "3", "4"}},
  };
  for (const Case& c : cases) EXPECT_EQ(historyBodies("k", c.n), c.want) << c.n;
  EXPECT_EQ(s().History("k", 3).back().At, t0 + 4s);

  // Broken lines are skipped, good ones around them kept.
  const fs::path file = s().Dir() / "hist" / (Name("k") + ".jsonl");
  std::ofstream(file, std::ios::app) << "garbage\n{\"at\":\"2024-03-15T02:00:00Z\"}\n"
                                     << "{\"at\":\"2024-03-15T02:00:00Z\",\"body\":7}\n";
  EXPECT_EQ(historyBodies("k", 2), (std::vector<std::string>{"4", "7"}));
}

TEST_F(CacheTest, ResultsByOwnerAndKey) {
  ASSERT_TRUE(s().PutResultOf("fx", "run1", R"({"big":"7.1"})", t0));
  ASSERT_TRUE(s().PutResult("loose", "[1, 2]", t0));
  auto r = s().GetResultOf("fx", "run1");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Data, R"({"big":"7.1"})");
  EXPECT_EQ(r->At, t0);
  EXPECT_FALSE(s().GetResult("run1"));         // another owner
  EXPECT_FALSE(s().GetResultOf("fx", "run2"));  // another key
  EXPECT_TRUE(fs::exists(s().Dir() / "res" / (Name("loose") + ".json")));
  EXPECT_TRUE(fs::exists(s().Dir() / "res" / Name("fx") / (Name("run1") + ".json")));

  auto bad = s().PutResultOf("fx", "run1", "{", t0);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(Is(bad.error(), ErrResultNotJSON));
  EXPECT_EQ(s().GetResultOf("fx", "run1")->Data, R"({"big":"7.1"})");  // the old file stays
}

// Answers an owner keeps to itself sit beside the shared ones of the same
// key, are found only by that owner and go with ForgetOwner; the shared
// files stay where they always were.
TEST_F(CacheTest, SourceAnswersKeptByAnOwner) {
  auto bodies = [&](std::string_view owner) {
    std::vector<std::string> out;
    for (const Entry& e : s().HistoryOf(owner, "k", 0)) out.push_back(e.Body);
    return out;
  };
  ASSERT_TRUE(s().Put("k", "1", t0));
  ASSERT_TRUE(s().PutOf("o", "k", "2", t0 + 1s));
  ASSERT_TRUE(s().PutOf("o", "k", "3", t0 + 2s));
  EXPECT_EQ(s().Get("k")->Body, "1");
  EXPECT_EQ(s().GetOf("o", "k")->Body, "3");
  EXPECT_FALSE(s().GetOf("p", "k"));
  EXPECT_EQ(bodies(""), std::vector<std::string>{"1"});
  EXPECT_EQ(bodies("o"), (std::vector<std::string>{"2", "3"}));
  EXPECT_TRUE(bodies("p").empty());
  EXPECT_TRUE(fs::exists(s().Dir() / "src" / (Name("k") + ".json")));

  ASSERT_TRUE(s().Forget("k"));  // the shared answer only
  EXPECT_FALSE(s().Get("k"));
  EXPECT_TRUE(s().GetOf("o", "k"));
  ASSERT_TRUE(s().Put("k", "1", t0));
  ASSERT_TRUE(s().ForgetOwner("o"));
  EXPECT_FALSE(s().GetOf("o", "k"));
  EXPECT_TRUE(bodies("o").empty());
  EXPECT_EQ(s().Get("k")->Body, "1");
  // The owner's history starts afresh: the same answer again is its first entry.
  ASSERT_TRUE(s().PutOf("o", "k", "3", t0 + 3s));
  EXPECT_EQ(bodies("o"), std::vector<std::string>{"3"});
}

// A holder's answers, results and pictures are its own: a later holder of
// the same id reads none of them without any sweep. Forgetting a holder
// leaves the id's next one; forgetting the id (no holder) takes every
// holder's. The sweep frees what no stored holder reads, legacy entries kept
// under the id before holders included, and nothing a stored holder reads.
TEST_F(CacheTest, EachHolderOfAnIdKeepsItsOwn) {
  const Owner old{"w", "0a0a"}, next{"w", "0b0b"};
  ASSERT_TRUE(s().PutOf(old, "k", "1", t0));
  ASSERT_TRUE(s().PutResultOf(old, "r", "1", t0));
  ASSERT_TRUE(s().PutBlob(old, "pic", "png"));
  EXPECT_FALSE(s().GetOf(next, "k"));
  EXPECT_TRUE(s().HistoryOf(next, "k", 0).empty());
  EXPECT_FALSE(s().GetResultOf(next, "r"));
  EXPECT_FALSE(s().BlobPath(next, "pic"));
  EXPECT_FALSE(s().GetOf("w", "k"));  // nor the id's own folder
  ASSERT_TRUE(s().PutOf(next, "k", "2", t0));
  EXPECT_EQ(s().HoldersOf("w").size(), 2u);

  ASSERT_TRUE(s().ForgetOwner(old));
  EXPECT_FALSE(s().GetOf(old, "k"));
  EXPECT_EQ(s().GetOf(next, "k")->Body, "2");
  ASSERT_TRUE(s().ForgetOwner("w"));
  EXPECT_FALSE(s().GetOf(next, "k"));
  EXPECT_TRUE(s().HoldersOf("w").empty());

  // A crafted holder stays inside its id's folder.
  ASSERT_TRUE(s().PutOf({"w", "../../x"}, "k", "3", t0));
  EXPECT_TRUE(fs::exists(s().Dir() / "src" / Name("w")));
  EXPECT_FALSE(s().GetOf({"w", "x"}, "k"));

  ASSERT_TRUE(s().PutOf(old, "k", "1", t0));
  ASSERT_TRUE(s().PutOf(next, "k", "2", t0));
  ASSERT_TRUE(s().PutOf("w", "k", "0", t0));  // kept before holders
  ASSERT_TRUE(s().PutBlob({"gone", "0c0c"}, "pic", "png"));
  ASSERT_TRUE(s().PutResultOf({"adopting", ""}, "r", "1", t0));
  ASSERT_TRUE(s().Put("k", "9", t0));
  s().SweepOwners({{"w", "0b0b"}, {"adopting", ""}});
  EXPECT_FALSE(s().GetOf(old, "k"));
  EXPECT_EQ(s().GetOf(next, "k")->Body, "2");
  EXPECT_EQ(s().HistoryOf(next, "k", 0).size(), 1u);
  EXPECT_FALSE(s().GetOf("w", "k"));
  EXPECT_TRUE(s().BlobPath({"gone", "0c0c"}, "pic"));  // an id not held keeps its own
  EXPECT_TRUE(s().GetResultOf({"adopting", ""}, "r"));
  EXPECT_EQ(s().Get("k")->Body, "9");
  // The history memo went with the files: a new entry starts a new history.
  ASSERT_TRUE(s().PutOf(old, "k", "1", t0 + 1h));
  EXPECT_EQ(s().HistoryOf(old, "k", 0).size(), 1u);
}

// What the sweep removes it removes whole: every kind an owner keeps (the
// answer, its history, results, pictures), on disk and for a later read,
// while the owners still held keep all of theirs, and an id no stored
// record holds keeps all it had (a data file put back later may hold it).
TEST_F(CacheTest, TheSweepLeavesNothingOfWhatItRemoves) {
  const Owner gone{"gone", "0a0a"}, old{"w", "0a0a"}, kept{"w", "0b0b"}, before{"w", ""};
  for (const Owner& o : {gone, old, kept, before}) {
    ASSERT_TRUE(s().PutOf(o, "k", "1", t0));
    ASSERT_TRUE(s().PutOf(o, "k", "2", t0 + 1h));  // a history of two
    ASSERT_TRUE(s().PutResultOf(o, "r", "1", t0));
    if (!o.Holder.empty()) {
      ASSERT_TRUE(s().PutBlob(o, "pic", "png"));
    }
  }
  s().SweepOwners({{"w", "0b0b"}});
  for (const Owner& o : {old, before}) {
    SCOPED_TRACE(o.ID + "/" + o.Holder);
    EXPECT_FALSE(s().GetOf(o, "k"));
    EXPECT_TRUE(s().HistoryOf(o, "k", 0).empty());
    EXPECT_FALSE(s().GetResultOf(o, "r"));
    EXPECT_FALSE(s().BlobPath(o, "pic"));
  }
  EXPECT_EQ(s().HistoryOf(kept, "k", 0).size(), 2u);
  EXPECT_EQ(s().HistoryOf(gone, "k", 0).size(), 2u);
  EXPECT_TRUE(s().BlobPath(gone, "pic"));
  EXPECT_TRUE(s().GetResultOf(kept, "r"));
  EXPECT_TRUE(s().BlobPath(kept, "pic"));
  // On disk only the kept holder's and the unheld id's files are left: each
  // a source, its history, a result and a picture.
  const auto left = allFiles();
  EXPECT_EQ(left.size(), 8u);
  for (const fs::path& f : left)
    EXPECT_TRUE(f.string().find("/" + Name("w") + "/0b0b/") != std::string::npos ||
                f.string().find("/" + Name("gone") + "/") != std::string::npos)
        << f;
}

// A holder adopted for an id kept from before holders takes its results and
// pictures (its own of the same key win); answers kept then are left to the
// sweep, since nothing tells whether they carried the owner's secrets.
TEST_F(CacheTest, AnAdoptedHolderTakesResultsAndPicturesFromBeforeHolders) {
  const Owner adopted{"w", "0d0d"};
  ASSERT_TRUE(s().PutResultOf("w", "r", "1", t0));
  ASSERT_TRUE(s().PutResultOf("w", "mine", "\"old\"", t0));
  ASSERT_TRUE(s().PutResultOf(adopted, "mine", "\"new\"", t0));
  ASSERT_TRUE(s().PutBlob("w", "pic", "png"));
  ASSERT_TRUE(s().PutOf("w", "k", "0", t0));
  ASSERT_TRUE(s().AdoptHolder("w", "0d0d"));
  ASSERT_TRUE(s().AdoptHolder("w", "0d0d"));  // once is all it takes
  s().SweepOwners({{"w", "0d0d"}});
  EXPECT_EQ(s().GetResultOf(adopted, "r")->Data, "1");
  EXPECT_EQ(s().GetResultOf(adopted, "mine")->Data, "\"new\"");
  EXPECT_EQ(Must(files::ReadFile(*s().BlobPath(adopted, "pic"))), "png");
  EXPECT_FALSE(s().GetOf(adopted, "k"));
  EXPECT_FALSE(s().GetOf("w", "k"));
  EXPECT_FALSE(s().GetResultOf("w", "mine"));
}

TEST_F(CacheTest, ResultWritePrunesOldestFilesOfAnyKind) {
  ASSERT_TRUE(s().Put("src", "1", t0));
  ASSERT_TRUE(s().PutResultOf("a", "old", "1", t0));
  ASSERT_TRUE(s().PutBlob("a", "pic", "x"));
  // Sparse files give the cache its size without writing 64 MiB; their times
  // make the order explicit.
  const auto base = fs::file_time_type::clock::now() - 10h;
  const fs::path filler1 = s().Dir() / "img" / Name("a") / "filler1.img";
  const fs::path filler2 = s().Dir() / "img" / Name("a") / "filler2.img";
  struct Aged {
    fs::path path;
    std::chrono::hours age;
  };
  const Aged aged[] = {
      {s().Dir() / "src" / (Name("src") + ".json"), 9h},
      {filler1, 8h},
      {s().Dir() / "hist" / (Name("src") + ".jsonl"), 7h},
      {filler2, 6h},
      {s().Dir() / "res" / Name("a") / (Name("old") + ".json"), 5h},
      {s().Dir() / "img" / Name("a") / (Name("pic") + ".img"), 4h},
  };
  { std::ofstream(filler1).flush(); }
  { std::ofstream(filler2).flush(); }
  fs::resize_file(filler1, 40 << 20);
  fs::resize_file(filler2, 30 << 20);
  for (const Aged& a : aged) fs::last_write_time(a.path, base - a.age + 10h);

  // A store opened over the filled folder walks it on its first result write.
  store_ = NewStore(s().Dir());
  // 70 MiB and a bit: the source entry and the first filler go, nothing newer.
  ASSERT_TRUE(s().PutResultOf("a", "new", "2", t0));
  EXPECT_FALSE(fs::exists(aged[0].path));
  EXPECT_FALSE(fs::exists(filler1));
  for (size_t i = 2; i < std::size(aged); i++) EXPECT_TRUE(fs::exists(aged[i].path)) << aged[i].path;
  EXPECT_TRUE(s().GetResultOf("a", "new"));
  EXPECT_LE(s().Size(), PruneLimit);
}

// A small limit and real files: the running total decides when to walk, the
// walk decides what goes (oldest first), and a file written behind the
// store's back (another process on the same folder) counts at the next walk.
TEST_F(CacheTest, PruneWalksOnlyWhenTheRunningTotalPassesTheLimit) {
  constexpr int64_t limit = 4096;
  store_ = NewStore(root_.path() / "cache", limit);
  const auto base = fs::file_time_type::clock::now() - 10h;
  int64_t age = 0;  // each file written is a minute newer than the one before
  auto aged = [&](const fs::path& p) { fs::last_write_time(p, base + std::chrono::minutes(++age)); };
  auto result = [&](std::string_view key, size_t n) {
    ASSERT_TRUE(s().PutResultOf("o", key, "\"" + std::string(n, 'x') + "\"", t0));
    aged(s().Dir() / "res" / Name("o") / (Name(key) + ".json"));
  };
  const fs::path behind = s().Dir() / "img" / Name("other") / "behind.img";

  struct Step {
    const char* what;
    std::function<void()> act;
    int64_t walks;                  // PruneWalks after the step
    std::vector<std::string> gone;  // result keys pruned by then
  };
  const Step steps[] = {
      {"the first result write walks once", [&] { result("r1", 1000); }, 1, {}},
      {"writes under the limit do not walk", [&] {
         result("r2", 1000);
         result("r3", 1000);
       }, 1, {}},
      {"a replaced file counts its new size only", [&] { result("r3", 900); }, 1, {}},
      {"a deleted picture leaves the total",
       [&] {
         ASSERT_TRUE(s().PutBlob("o", "pic", std::string(900, 'p')));
         ASSERT_TRUE(s().ForgetBlob("o", "pic"));
         result("r4", 500);
       },
       1, {}},
      {"a file behind the store's back is not seen yet",
       [&] {
         fs::create_directories(behind.parent_path());
         { std::ofstream(behind) << std::string(3000, 'b'); }
         fs::last_write_time(behind, base);  // older than everything
         result("r5", 10);
       },
       1, {}},
      {"passing the limit walks; the walk counts the other file and prunes oldest first",
       [&] { result("r6", 1000); }, 2, {"r1"}},
      {"back under the limit: no walk", [&] { result("r7", 10); }, 2, {"r1"}},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    st.act();
    EXPECT_EQ(s().PruneWalks(), st.walks);
    for (const char* k : {"r1", "r2", "r3", "r4", "r5", "r6", "r7"}) {
      const bool wantGone = std::find(st.gone.begin(), st.gone.end(), k) != st.gone.end();
      if (wantGone) {
        EXPECT_FALSE(fs::exists(s().Dir() / "res" / Name("o") / (Name(k) + ".json"))) << k;
      }
    }
  }
  EXPECT_FALSE(fs::exists(behind)) << "the oldest file goes first, whoever wrote it";
  for (const char* k : {"r2", "r3", "r4", "r5", "r6", "r7"}) EXPECT_TRUE(s().GetResultOf("o", k)) << k;
  EXPECT_LE(s().Size(), limit);
}

TEST_F(CacheTest, PicturesForgettingAndClearing) {
  auto none = s().PutBlob("", "k", "");
  ASSERT_FALSE(none);
  EXPECT_TRUE(Is(none.error(), ErrPictureNeedsOwner));
  auto tooBig = s().PutBlob("o", "k", std::string(MaxPicture + 1, 'x'));
  ASSERT_FALSE(tooBig);
  EXPECT_TRUE(Is(tooBig.error(), ErrPictureTooBig));
  auto p = s().PutBlob("o", "k", std::string(MaxPicture, '\0'));
  ASSERT_TRUE(p);
  EXPECT_EQ(fs::file_size(*p), MaxPicture);
  EXPECT_EQ(s().BlobPath("o", "k"), *p);
  EXPECT_FALSE(s().BlobPath("o", "other"));

  ASSERT_TRUE(s().PutResultOf("o", "r", "1", t0));
  ASSERT_TRUE(s().PutResultOf("keep", "r", "1", t0));
  ASSERT_TRUE(s().PutBlob("keep", "k", "png"));
  ASSERT_TRUE(s().Put("src", "1", t0));
  ASSERT_TRUE(s().ForgetOwner("o"));
  EXPECT_FALSE(s().BlobPath("o", "k"));
  EXPECT_FALSE(s().GetResultOf("o", "r"));
  EXPECT_TRUE(s().BlobPath("keep", "k"));
  EXPECT_TRUE(s().GetResultOf("keep", "r"));
  EXPECT_TRUE(s().Get("src"));
  EXPECT_TRUE(s().ForgetOwner(""));

  EXPECT_TRUE(s().Forget("never cached"));
  ASSERT_TRUE(s().Forget("src"));
  EXPECT_FALSE(s().Get("src"));
  EXPECT_TRUE(s().History("src", 0).empty());
  ASSERT_TRUE(s().ForgetBlob("keep", "k"));
  EXPECT_TRUE(s().ForgetBlob("keep", "k"));

  EXPECT_GT(s().Size(), 0);
  ASSERT_TRUE(s().Clear());
  EXPECT_EQ(s().Size(), 0);
  EXPECT_TRUE(s().Clear());
  ASSERT_TRUE(s().Put("again", "1", t0));  // folders come back on the next write
  EXPECT_TRUE(s().Get("again"));
}

TEST_F(CacheTest, ConcurrentPutsOfOneKeyKeepAWholeHistory) {
  std::vector<std::jthread> workers;
  for (int w = 0; w < 4; w++) {
    workers.emplace_back([this, w] {
      for (int i = 0; i < 20; i++) (void)s().Put("shared", std::to_string(w * 100 + i), t0 + (w * 100 + i) * 1s);
    });
  }
  workers.clear();
  EXPECT_EQ(s().History("shared", 0).size(), 80u);
}

}  // namespace
}  // namespace vf::cache
