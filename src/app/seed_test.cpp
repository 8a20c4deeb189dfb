/*
 * Checks how the built-in scripts get into a store and are kept up across starts. start() opens
 * the store on a temporary folder, runs seed and then ensureBuiltins on it, and closes it again; a
 * test then calls open() to read back what reached data.json. The clock is the fixed now and the
 * script set is a parameter, so the expected records can be written out exactly. The last test
 * calls refreshBuiltin and legacyColors directly, without a store.
 */
#include "app/seed.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "internal/base/crypto.h"
#include "internal/base/files.h"

namespace vf {
namespace {

using ::testing::ElementsAre;

// Shared by every seed and ensureBuiltins call here; nothing in these tests cancels it.
const Context bg = Context::Background();
// Friday 2024-03-15 12:00 UTC, read at UTC+8.
const engine::ZonedTime now{std::chrono::system_clock::time_point(std::chrono::seconds(1710504000)), 28800};
// The same instant as now, in milliseconds as the series store it; the two must be changed
// together.
const int64_t nowMs = 1710504000000;
const int64_t dayMs = 86400000;

// Gives each test its own empty folder, so no data.json is carried from one test to the next.
class SeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/seed_test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Opens the folder afresh on each call, so a test sees what an earlier store wrote to disk and
  // not what it held in memory.
  std::unique_ptr<store::Store> open() { return Must(store::Store::Open(dir, nullptr)); }
  // What a start does with the built-ins.
  void start(const builtinSet& set = defaultBuiltins()) {
    // The store lives only until start() returns, so the open() that follows in a test reads a
    // finished start.
    auto st = open();
    Must(seed(bg, *st, now, set));
    Must(ensureBuiltins(bg, *st, [&](const std::string& id) { return st->ForgetScript(id); }, set));
  }
  // Nanoseconds, so that a rewrite within the same second as the first write still shows as a
  // change.
  int64_t mtimeNs() {
    struct stat s {};
    EXPECT_EQ(::stat((dir / "data.json").c_str(), &s), 0);
    return int64_t(s.st_mtim.tv_sec) * 1'000'000'000 + s.st_mtim.tv_nsec;
  }

  std::filesystem::path dir;
};

TEST_F(SeedTest, FirstStartSeedsSecondWritesNothing) {
  start();
  auto st = open();
  std::vector<std::string> ids;
  for (const store::Script& s : st->Scripts()) {
    ids.push_back(s.ID);
    EXPECT_TRUE(s.Home) << s.ID;
    EXPECT_EQ(s.Origin, "builtin") << s.ID;
  }
  // ElementsAre also fixes the order: a built-in that is added, dropped or moved has to be changed
  // here too.
  EXPECT_THAT(ids, ElementsAre("weight", "cal", "world-clock", "year-countdown", "fx", "bing", "weather", "aqi-neon",
                               "gold-kv", "goldk", "hs300", "btc", "ip-dashboard"));
  EXPECT_EQ(st->Script("ip-dashboard")->Size, "wide");
  EXPECT_EQ(st->Script("fx")->Name, "实时汇率");

  // 21 points across 40 days, two days apart on average. The last has index 20, so its value is
  // 66.4 - 1.4 + 0.3 * sin(20), about 65.27, with the sine in radians.
  const store::Series weight = st->Series("weight");
  ASSERT_EQ(weight.size(), 21u);
  EXPECT_EQ(weight.front().T, nowMs - 40 * dayMs);
  EXPECT_DOUBLE_EQ(weight.front().V, 66.4);
  EXPECT_EQ(weight.back().T, nowMs);
  EXPECT_DOUBLE_EQ(weight.back().V, 66.4 - 0.07 * 20 + 0.3 * std::sin(20));
  // 150 points over 30 local days, which is 5 a day on average. First and last are 29 days and 11
  // hours apart, from 09:00 on the first day to 20:00 today.
  const store::Series gold = st->Series("gold");
  ASSERT_EQ(gold.size(), 150u);
  // 09:00 at UTC+8 on 2024-02-15, 29 days before the local date of now.
  EXPECT_EQ(gold.front().T, 1707958800000);
  // The expression checked for the last point would give 628 + 0 + 0 + 3 = 631 for day 0, so this
  // first point lies 5 below it.
  EXPECT_DOUBLE_EQ(gold.front().V, 626);
  EXPECT_EQ(gold.back().T, 1710504000000);  // 20:00 local today
  EXPECT_DOUBLE_EQ(gold.back().V, 628 + 0.5 * 29 + 5 * std::sin(29 / 3.0) + 3 * std::cos(1.7 * 29));

  // The bytes alone would not reveal a rewrite with equal content, so the modification time is
  // compared as well.
  const std::string before = Must(files::ReadFile(dir / "data.json"));
  const int64_t written = mtimeNs();
  start();
  EXPECT_EQ(Must(files::ReadFile(dir / "data.json")), before);
  EXPECT_EQ(mtimeNs(), written);
}

// A small set: two carried built-ins and one retired id.
builtinSet smallSet() {
  // Both tables hold SHA-256 hashes of whole script texts by id, so a single changed byte makes a
  // stored script count as edited.
  builtinSet set;
  set.carried = {
      {"alpha", R"(export function meta() { return {name: "Alpha", version: "2", defaultSize: "small"}; }
export function render() { return {chart: {type: "line", series: [{color: "#3B82F6"}]}}; })"},
      {"beta", R"(export function meta() { return {name: "Beta", version: "1"}; }
export function render() { return {}; })"},
  };
  set.earlier["alpha"] = {
      crypto::SHA256Hex("// alpha v1\nexport function meta() { return {name: 'A', version: '1'}; }")};
  set.retired["old"] = {crypto::SHA256Hex("// old, as shipped")};
  return set;
}

TEST_F(SeedTest, Upkeep) {
  const builtinSet set = smallSet();
  // Has to match the text hashed under set.earlier in smallSet() byte for byte, or the first case
  // stops being a known earlier version.
  const std::string earlier = "// alpha v1\nexport function meta() { return {name: 'A', version: '1'}; }";
  // Its hash is in neither table and it names a version, which is what sets it apart from
  // noVersion below.
  const std::string edited = "export function meta() { return {name: 'Mine', version: '9'}; }";
  const std::string noVersion = "export function meta() { return {name: 'A'}; }";
  struct Case {
    const char* what;
    store::Script stored;               // under the id "alpha" unless it says otherwise
    std::optional<store::Script> want;  // the stored record afterwards; nothing when removed
  };
  // The record a full replacement leaves: name and size come from the metadata of the carried
  // source, and fields not named here must be back at their defaults.
  store::Script fresh{.ID = "alpha",
                      .Name = "Alpha",
                      .Source = set.carried[0].Source,
                      .Home = true,
                      .Origin = "builtin",
                      .Size = "small"};
  // Takes the record by value, so a case can vary fresh without changing it for the cases after
  // it.
  auto with = [](store::Script s, auto f) {
    f(s);
    return s;
  };
  // Home survives in each case. A stored size survives only where there was one: "large" stays in
  // the first case, while the replaced records stored without a size end up with "small" from the
  // metadata.
  std::vector<Case> cases = {
      {"earlier version: replaced, home and size kept, the rest cleared",
       {.ID = "alpha",
        .Name = "A",
        .Source = earlier,
        .Home = false,
        .Origin = "builtin",
        .CommunityID = "c1",
        .Position = 3,
        .Size = "large",
        .Kind = "table",
        .Table = store::Table{}},
       with(fresh,
            [](store::Script& s) {
              s.Home = false;
              s.Size = "large";
            })},
      {"edited by the user: kept, only marked built-in",
       {.ID = "alpha", .Name = "Mine", .Source = edited, .Home = true},
       store::Script{.ID = "alpha", .Name = "Mine", .Source = edited, .Home = true, .Origin = "builtin"}},
      {"the carried source in legacy colours: replaced",
       {.ID = "alpha", .Name = "A", .Source = legacyColors(set.carried[0].Source), .Home = true, .Origin = "builtin"},
       fresh},
      {"no version in its metadata: replaced",
       {.ID = "alpha", .Name = "A", .Source = noVersion, .Home = true, .Origin = "builtin"},
       fresh},
      {"a source that does not compile is not replaced for that",
       {.ID = "alpha", .Name = "A", .Source = "export function (", .Home = true, .Origin = "builtin"},
       store::Script{.ID = "alpha", .Name = "A", .Source = "export function (", .Home = true, .Origin = "builtin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a case would start from the records the previous one left behind.
    std::filesystem::remove(dir / "data.json");
    {
      // The inner scope closes this store before start() opens the folder again.
      auto st = open();
      Must(st->Seed({}, {}));  // seeded long ago, without these scripts
      Must(st->SaveScript(c.stored));
    }
    start(set);
    auto st = open();
    std::optional<store::Script> got = st->Script("alpha");
    if (got) {
      // The holder is not predictable, so it is only checked to exist and then cleared; the
      // comparison below covers the whole record and would fail on it.
      EXPECT_FALSE(got->Holder.empty());
      got->Holder.clear();  // the store's to make
    }
    EXPECT_EQ(got, c.want);
    EXPECT_TRUE(st->Script("beta"));  // missing built-ins come (back)
  }
}

// Removal needs both a text whose hash is listed for the retired id and an origin that is
// "builtin" or empty. The last two cases each break one of these conditions and must stay.
TEST_F(SeedTest, RetiredBuiltins) {
  const builtinSet set = smallSet();
  struct Case {
    const char* what;
    store::Script stored;
    bool removed;
  } cases[] = {
      {"shipped as it is", {.ID = "old", .Source = "// old, as shipped", .Origin = "builtin"}, true},
      {"shipped, stored before origins existed", {.ID = "old", .Source = "// old, as shipped"}, true},
      {"edited",
       {.ID = "old", .Source = "export function meta() { return {version: '1'}; }", .Origin = "builtin"},
       false},
      {"the user's own", {.ID = "old", .Source = "// old, as shipped", .Origin = "user"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir / "data.json");
    {
      auto st = open();
      // Seeding with the old record puts it in place and also marks the store as seeded before
      // start() runs.
      Must(st->Seed({c.stored}, {}));
    }
    start(set);
    EXPECT_EQ(!open()->Script("old").has_value(), c.removed);
  }
}

TEST(RefreshBuiltin, Rules) {
  const Context ctx = Context::Background();
  // The first carried script has to be "weight", since the next check pairs this source with that
  // id.
  const std::string& carried = scripts::Builtins()[0].Source;
  EXPECT_FALSE(refreshBuiltin(ctx, "weight", carried));
  EXPECT_TRUE(
      refreshBuiltin(ctx, "goldk", "// 示例数据：还没有金价录入\nexport function meta() { return {version: '1'}; }"));
  // The same metadata as in the "goldk" check, yet not refreshed: the id has to be that of a
  // built-in.
  EXPECT_FALSE(refreshBuiltin(ctx, "user-thing", "export function meta() { return {version: '1'}; }"));
  // The shipped scripts use none of the legacy colours, so no stored edit can
  // pass for an old colouring of them.
  for (const scripts::Builtin& b : scripts::Builtins()) EXPECT_EQ(legacyColors(b.Source), b.Source) << b.ID;
  // Matching is case-sensitive: the two upper-case codes are swapped and the lower-case one stays.
  EXPECT_EQ(legacyColors("#3B82F6 #F59E0B #3b82f6"), "#4FC3F7 #FFB74D #3b82f6");
}

}  // namespace
}  // namespace vf
