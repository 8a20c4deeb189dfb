/*
 * Checks the store against real files and Aggregate against hand-made samples. Each store test
 * gets its own temporary folder and a store over a subfolder that does not exist yet; it fills the
 * files through Append, or plants raw bytes with write, and then checks what Read and Latest
 * return or compares the file's text. The Aggregate tests touch no disk and pass their zone
 * explicitly, so the machine's own zone cannot change a result.
 */
#include "internal/feed/store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

#include "internal/base/files.h"
#include "internal/feed/feed_internal.h"

namespace vf::feed {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A failed read becomes a text that matches no expected content, so the comparison fails and shows
// why.
std::string readAll(const fs::path& p) { return files::ReadFile(p).value_or("<missing>"); }

Clock::time_point ms(int64_t t) { return FromUnixMs(t); }

class StoreTest : public ::testing::Test {
 protected:
  // Two levels below the temporary folder, so the first Append has to create nested folders.
  fs::path dir() const { return tmp_.path() / "data" / "feeds"; }
  fs::path file(const std::string& id) const { return dir() / (id + ".jsonl"); }
  // Plants bytes that Append would not produce. A failing ASSERT in here returns from this helper
  // only; the test itself runs on.
  void write(const std::string& id, const std::string& content) {
    ASSERT_TRUE(files::MkdirAll(dir()));
    ASSERT_TRUE(files::WriteFileAtomic(file(id), content));
  }
  // Declared before store_, whose initialiser uses its path; members are built in this order and
  // destroyed in reverse.
  files::TempDir tmp_{"feed"};
  std::unique_ptr<Store> store_ = NewStore(tmp_.path() / "data" / "feeds");
};

TEST_F(StoreTest, AppendWritesCompactLinesAndReadsThemBack) {
  EXPECT_FALSE(fs::exists(dir()));  // nothing on disk before the first append
  ASSERT_TRUE(store_->Append("btc", {1000, {1.5, 100}}));
  // One value per number form: 1e21 gains a plus sign in its exponent, -0.0 keeps its sign and
  // 123456789 stays free of exponent and fraction.
  ASSERT_TRUE(store_->Append("btc", {2000, {0.1, 1e21, 1e-7, -0.0, 123456789}}));
  ASSERT_TRUE(store_->Append("btc", {3000, {}}));
  EXPECT_EQ(readAll(file("btc")),
            "{\"t\":1000,\"v\":[1.5,100]}\n"
            "{\"t\":2000,\"v\":[0.1,1e+21,1e-7,-0,123456789]}\n"
            "{\"t\":3000,\"v\":[]}\n");
  struct stat st{};
  ASSERT_EQ(::stat(file("btc").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(::stat(dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  auto since = store_->Read("btc", ms(2000));  // inclusive
  ASSERT_TRUE(since);
  ASSERT_EQ(since->size(), 2u);
  EXPECT_EQ((*since)[0], (Sample{2000, {0.1, 1e21, 1e-7, -0.0, 123456789}}));
  auto latest = store_->Latest("btc");
  ASSERT_TRUE(latest && latest->has_value());
  EXPECT_EQ((*latest)->T, 3000);

  auto none = store_->Read("other", ms(0));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  auto noLatest = store_->Latest("other");
  ASSERT_TRUE(noLatest);
  EXPECT_FALSE(noLatest->has_value());
}

TEST_F(StoreTest, RefusesBadIdsAndUnencodableValues) {
  // Ids that would step into another folder, and ones with a dot, an upper-case letter or a single
  // character; "f1" below passes.
  for (std::string id : {"../x", "a.b", "A1", "a/b", "x"}) {
    auto r = store_->Append(id, {1, {1}});
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(r.error().Message(), "数据源 id 不对：\"" + id + "\"");
    EXPECT_FALSE(store_->Read(id, ms(0)));
    EXPECT_FALSE(store_->Reset(id));
  }
  // The refused appends must not leave even the folder behind.
  EXPECT_FALSE(fs::exists(dir()));

  ASSERT_TRUE(store_->Append("f1", {1, {1}}));
  const std::string before = readAll(file("f1"));
  EXPECT_FALSE(store_->Append("f1", {2, {std::nan("")}}));
  // The infinity follows a good value, so the whole sample has to be checked before a byte is
  // written.
  EXPECT_FALSE(store_->Append("f1", {2, {1, INFINITY}}));
  EXPECT_EQ(readAll(file("f1")), before);
}

TEST_F(StoreTest, ReadSkipsBadLinesAndKeepsEveryGoodOne) {
  // Kept are the line ending in CRLF (1), the one with upper-case keys and an extra member (2),
  // the one with spaces (3) and the unterminated last one (7). Dropped are the empty line, the
  // plain text, the fractional time, the string in place of the list, the string inside it, the
  // number with a leading zero and the time too large for int64.
  write("f1",
        "\n"
        "plain text\n"
        "{\"t\":1,\"v\":[1]}\r\n"
        "{\"T\":2,\"V\":[2,3],\"extra\":true}\n"
        "{ \"t\" : 3 , \"v\" : [ 3 ] }\n"
        "{\"t\":1.5,\"v\":[9]}\n"
        "{\"t\":4,\"v\":\"9\"}\n"
        "{\"t\":5,\"v\":[1,\"x\"]}\n"
        "{\"t\":6,\"v\":[01]}\n"
        "{\"t\":99999999999999999999,\"v\":[1]}\n"
        "{\"t\":7,\"v\":[7]}");  // no line feed at the end
  auto r = store_->Read("f1", ms(0));
  ASSERT_TRUE(r) << r.error().Message();
  std::vector<int64_t> times;
  for (const Sample& s : *r) times.push_back(s.T);
  EXPECT_THAT(times, ::testing::ElementsAre(1, 2, 3, 7));
  EXPECT_EQ((*r)[1].Values, (std::vector<double>{2, 3}));
}

TEST_F(StoreTest, AppendAfterABrokenLastLineLosesNothing) {
  // A complete last line without its line feed, then a write that broke off.
  write("a1", "{\"t\":1,\"v\":[1]}");
  // Written straight behind the unterminated line, the new text would merge with it and neither
  // sample would decode.
  ASSERT_TRUE(store_->Append("a1", {2, {2}}));
  write("b1", "{\"t\":1,\"v\":[1]}\n{\"t\":2,\"v\":[");
  ASSERT_TRUE(store_->Append("b1", {3, {3}}));
  // A second append shows that the file is back to normal: the broken piece stays behind as one
  // bad line, which Read skips.
  ASSERT_TRUE(store_->Append("b1", {4, {4}}));

  auto a = store_->Read("a1", ms(0));
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, (std::vector<Sample>{{1, {1}}, {2, {2}}}));
  auto b = store_->Read("b1", ms(0));
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, (std::vector<Sample>{{1, {1}}, {3, {3}}, {4, {4}}}));
}

TEST_F(StoreTest, AnOverlongLineIsSkipped) {
  // The long line is valid JSON of about 3 MiB, so only its length can be the reason for skipping
  // it. Sample 3 behind it proves that reading resumes at the next line.
  std::string content = "{\"t\":1,\"v\":[1]}\n{\"t\":2,\"v\":[";
  while (content.size() < (3u << 20)) content += "1,";
  content += "1]}\n{\"t\":3,\"v\":[3]}\n";
  write("long", content);
  auto r = store_->Read("long", ms(0));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(*r, (std::vector<Sample>{{1, {1}}, {3, {3}}}));
}

TEST_F(StoreTest, LatestIsTheLastLineResetAndPrune) {
  // Times out of order tell position from time: Latest gives 3, the last line, not 5, the greatest
  // time. Prune at 3 drops only 1 and leaves 5 ahead of 3.
  write("f1", "{\"t\":5,\"v\":[5]}\n{\"t\":1,\"v\":[1]}\n{\"t\":3,\"v\":[3]}\n");
  auto latest = store_->Latest("f1");
  ASSERT_TRUE(latest && latest->has_value());
  EXPECT_EQ((*latest)->T, 3);

  ASSERT_TRUE(store_->Prune("f1", ms(3)));
  EXPECT_EQ(readAll(file("f1")), "{\"t\":5,\"v\":[5]}\n{\"t\":3,\"v\":[3]}\n");

  ASSERT_TRUE(store_->Reset("f1"));
  EXPECT_FALSE(fs::exists(file("f1")));
  EXPECT_TRUE(store_->Reset("f1"));  // no file: still fine
  ASSERT_TRUE(store_->Append("f1", {9, {9}}));
  EXPECT_EQ(readAll(file("f1")), "{\"t\":9,\"v\":[9]}\n");
}

TEST_F(StoreTest, ConcurrentAppendsKeepWholeLines) {
  {
    // The jthreads join when this block ends, so every append is over before the counts are read.
    std::vector<std::jthread> writers;
    for (int w = 0; w < 4; w++) {
      writers.emplace_back([this, w] {
        // Writers 1 and 3 share one file, 0 and 2 the other: 2 × 50 = 100 lines each. A torn line
        // would not decode and would lower the count.
        for (int i = 0; i < 50; i++) ASSERT_TRUE(store_->Append(w % 2 ? "odd" : "even", {i, {1.0 * w, 2.5}}));
      });
    }
  }
  EXPECT_EQ(store_->Read("odd", ms(0))->size(), 100u);
  EXPECT_EQ(store_->Read("even", ms(0))->size(), 100u);
}

// ---- buckets ----

constexpr int64_t hourMs = 3600'000;
// 2023-06-09 00:00 UTC.
constexpr int64_t june9 = 1686268800'000;

TEST(Aggregate, HourAndDayBuckets) {
  const TimeZone cst = FixedZone(8 * 3600);
  // 9 June 14:20 at +08:00 is 06:20 UTC.
  const int64_t t = june9 + 6 * hourMs + 20 * 60'000;
  std::vector<Sample> in = {{t, {1}}};
  auto h = Aggregate(in, "hour", "", &cst, ms(0), ms(t));
  EXPECT_THAT(h.Labels, ::testing::ElementsAre("06-09 14:00"));
  EXPECT_THAT(h.Starts, ::testing::ElementsAre(june9 + 6 * hourMs));
  // With from and to both equal to t, the sample is kept only because both bounds are inclusive.
  auto d = Aggregate(in, "day", "", &cst, ms(t), ms(t));
  EXPECT_THAT(d.Labels, ::testing::ElementsAre("06-09"));
  // Local midnight at +08:00 is 16:00 UTC on 8 June, eight hours before june9.
  EXPECT_THAT(d.Starts, ::testing::ElementsAre(june9 - 8 * hourMs));
}

TEST(Aggregate, Modes) {
  const TimeZone utc = UTCZone();
  const int64_t h0 = june9, h1 = june9 + hourMs;
  // Out of order on purpose; the two samples at h1+5 keep their input order.
  const std::vector<Sample> in = {
      {h0 + 20, {3}}, {h0 + 10, {1, 2}}, {h1 + 5, {10, 20}}, {h1 + 5, {30, std::nan("")}},
      {h0 - 1, {100}},  // before from
  };
  struct Case {
    std::string mode;
    std::vector<double> p0, p1;  // per bucket
  };
  // In the first bucket, "last" goes by time: 3 at +20 beats 1 at +10, though 1 comes later in the
  // list. At +5 both times are equal and input order decides, giving 30. Position 1 of the first
  // bucket exists in one sample only, so even "avg" gives 2; in the second, a NaN sample makes
  // every mode NaN. An unknown mode acts as "last".
  const std::vector<Case> cases = {
      {"", {3, 30}, {2, NAN}},
      {"last", {3, 30}, {2, NAN}},
      {"avg", {2, 20}, {2, NAN}},
      {"max", {3, 30}, {2, NAN}},
      {"min", {1, 10}, {2, NAN}},
      {"unknown", {3, 30}, {2, NAN}},
  };
  for (const Case& c : cases) {
    auto b = Aggregate(in, "hour", c.mode, &utc, ms(h0), ms(h1 + 5));
    ASSERT_EQ(b.Values.size(), 2u) << c.mode;
    EXPECT_THAT(b.Counts, ::testing::ElementsAre(2, 2)) << c.mode;
    EXPECT_THAT(b.Starts, ::testing::ElementsAre(h0, h1)) << c.mode;
    for (size_t i = 0; i < 2; i++) {
      EXPECT_EQ(b.Values[0][i], c.p0[i]) << c.mode << " bucket " << i;
      // NaN is unequal to itself, so EXPECT_EQ could not check it.
      if (std::isnan(c.p1[i])) {
        EXPECT_TRUE(std::isnan(b.Values[1][i])) << c.mode << " bucket " << i;
      } else {
        EXPECT_EQ(b.Values[1][i], c.p1[i]) << c.mode << " bucket " << i;
      }
    }
  }
  EXPECT_EQ(in[0].T, h0 + 20);  // the caller's list is not reordered
}

TEST(Aggregate, MissingPositionIsNaNAndEmptyInputsGiveNothing) {
  const TimeZone utc = UTCZone();
  // The empty hour between the two samples gets no bucket. Values is indexed by position first,
  // then by bucket.
  auto b = Aggregate({{june9, {1, 2}}, {june9 + 2 * hourMs, {5}}}, "hour", "last", &utc, ms(0), ms(june9 * 2));
  ASSERT_EQ(b.Values.size(), 2u);
  EXPECT_EQ(b.Values[1][0], 2);
  EXPECT_TRUE(std::isnan(b.Values[1][1]));

  // No samples at all, and one sample 1 ms after to.
  for (const auto& empty : {Aggregate({}, "hour", "", &utc, ms(0), ms(june9)),
                            Aggregate({{june9, {1}}}, "day", "", &utc, ms(0), ms(june9 - 1))}) {
    EXPECT_TRUE(empty.Labels.empty());
    EXPECT_TRUE(empty.Starts.empty());
    EXPECT_TRUE(empty.Values.empty());
    EXPECT_TRUE(empty.Counts.empty());
  }
}

TEST(Aggregate, RepeatedHourWhenClocksGoBackIsOneBucket) {
  // -04:00 until 2023-11-05 06:00 UTC, -05:00 after: 01:00-02:00 local happens twice.
  const int64_t change = 1699164000;
  const TimeZone zone{[change](int64_t sec) -> int64_t { return sec < change ? -4 * 3600 : -5 * 3600; }};
  const int64_t first = (change - 1800) * 1000;   // 01:30 the first time
  const int64_t second = (change + 1800) * 1000;  // 01:30 again
  const int64_t later = (change + 5400) * 1000;   // 02:30
  // 05:30 UTC at -04:00 and 06:30 UTC at -05:00 both read 01:30, so they share a bucket with
  // average (1 + 2) / 2 = 1.5.
  auto b = Aggregate({{first, {1}}, {second, {2}}, {later, {3}}}, "hour", "avg", &zone, ms(0), ms(later));
  EXPECT_THAT(b.Labels, ::testing::ElementsAre("11-05 01:00", "11-05 02:00"));
  EXPECT_THAT(b.Counts, ::testing::ElementsAre(2, 1));
  EXPECT_EQ(b.Values[0][0], 1.5);
}

}  // namespace
}  // namespace vf::feed
