/*
 * Checks the token report built from JSON-line logs. The LogTree tests write log files into a
 * temporary folder, run the public Fetch on it with a fixed Now and compare windows, models, daily
 * rows and note. Since the windows follow the local zone, those tests set TZ first through
 * ScopedEnv, which restores it afterwards. The remaining tests call activeBlock, parseRFC3339 and
 * claudeDirs directly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "internal/base/clock.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/usage/usage.h"
#include "internal/usage/usage_internal.h"

namespace vf::usage {

// Lets GoogleTest print an Item readably on failure. It is found by argument-dependent lookup, so
// it has to stay in the namespace of Item, outside the unnamed one below.
void PrintTo(const Item& i, std::ostream* os) { *os << "{" << i.Name << ", " << i.Value << "}"; }

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// A malformed string marks the test as failed but does not stop it; the epoch is returned then.
TimePoint at(std::string_view rfc3339) {
  TimePoint t;
  if (!parseRFC3339(rfc3339, t)) ADD_FAILURE() << "bad time " << rfc3339;
  return t;
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // A null value removes the variable. The old value is copied first, because setenv may
  // invalidate the pointer getenv returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
    // localtime_r need not look at TZ again by itself, so a changed zone is loaded here and once
    // more on restore.
    tzset();
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
    tzset();
  }

 private:
  // Not a copy: the name must outlive the guard, as the string literals used here do.
  const char* name_;
  std::optional<std::string> old_;
};

// One log line in the shape parseLine reads; its total is the sum of the four counts. An empty req
// leaves the requestId field out altogether.
std::string line(std::string_view ts, std::string_view id, std::string_view req, std::string_view model,
                 int in, int out = 0, int create = 0, int read = 0) {
  std::string reqPart = req.empty() ? "" : format(R"("requestId":"%s",)", req);
  return format(R"({"type":"assistant","timestamp":"%s",%s"message":{"id":"%s","model":"%s",)"
                R"("usage":{"input_tokens":%d,"output_tokens":%d,"cache_creation_input_tokens":%d,)"
                R"("cache_read_input_tokens":%d,"service_tier":"standard"}}})",
                ts, reqPart, id, model, in, out, create, read);
}

// Gives each test its own folder, named after the process and the test, so parallel runs do not
// mix their logs. SetUp clears leftovers of an interrupted run with the same name.
class LogTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) /
            format("usage-logs-%d-%s", ::getpid(), ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path write(const fs::path& rel, const std::vector<std::string>& lines) {
    fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    for (const auto& l : lines) f << l << "\n";
    return p;
  }

  // Goes through the provider registry as a caller would. The two budgets should come back as
  // Limit and BlockLimit. A failed fetch is recorded and yields an empty report, so the test runs
  // on.
  Report fetch(TimePoint now, const Context& ctx = Context::Background()) {
    Options o;
    o.Dir = root_.string();
    o.Now = now;
    o.Budget = 1000;
    o.BlockBudget = 300;
    auto r = Fetch(ctx, "claude-code", o);
    EXPECT_TRUE(r);
    return r ? *r : Report{};
  }

  fs::path root_;
};

// With now at 15 May the week starts on 9 May and the cutoff is 10 April. Today is 100; the week
// adds 50 and twice 4 for 158; the month adds 20 for 178. The April 25 line passes the cutoff but
// lies before the month and the daily rows, so it counts nowhere.
TEST_F(LogTree, WindowsDailyModelsAndRepeats) {
  ScopedEnv tz("TZ", "UTC0");
  const TimePoint now = at("2024-05-15T12:00:00Z");
  write("proj-a/s1.jsonl", {
                               line("2024-05-15T10:00:00Z", "msg_1", "req_1", "opus", 60, 30, 5, 5),   // 100
                               line("2024-05-10T08:00:00.250Z", "msg_2", "req_2", "sonnet", 50),       // week
                               line("2024-05-03T08:00:00+02:00", "msg_3", "req_3", "opus", 20),        // month
                               line("2024-04-25T08:00:00Z", "msg_4", "req_4", "haiku", 7),             // none
                               line("2024-04-09T12:00:00Z", "msg_5", "req_5", "opus", 1000),           // 36 days
                               "not json",
                               R"({"timestamp":"2024-05-15T09:00:00Z","message":{"id":"m","model":"opus"}})",
                               R"({"timestamp":"yesterday","message":{"usage":{"input_tokens":9}}})",
                               R"({"timestamp":"2024-05-15T09:00:00Z","message":{"usage":{"input_tokens":"9"}}})",
                               // Without a request id lines are never repeats.
                               line("2024-05-14T09:00:00Z", "msg_6", "", "", 4),
                               line("2024-05-14T09:00:00Z", "msg_6", "", "", 4),
                           });
  // The same message and request in another folder counts once.
  write("proj-b/deeper/s2.jsonl", {line("2024-05-15T10:00:00Z", "msg_1", "req_1", "opus", 60, 30, 5, 5)});
  // A valid line in a file that lacks the .jsonl suffix: its 500 must not show up.
  write("proj-b/notes.json", {line("2024-05-15T10:00:00Z", "msg_9", "req_9", "opus", 500)});
  // The entry itself is from today, so the file's age of 40 days is the one thing that keeps its
  // 800 out.
  fs::path old = write("proj-c/old.jsonl", {line("2024-05-15T11:00:00Z", "msg_7", "req_7", "opus", 800)});
  fs::last_write_time(old, file_clock::from_sys(now - days(40)));

  Report r = fetch(now);
  EXPECT_EQ(r.Windows, (std::map<std::string, double>{
                           {"today", 100}, {"week", 158}, {"month", 178}, {"block", 100}}));
  // Opus is 100 + 20. The two lines without a model name are gathered under the empty name, 4 + 4.
  EXPECT_EQ(r.Models, (std::vector<Item>{{"opus", 120}, {"sonnet", 50}, {"", 8}}));
  ASSERT_EQ(r.Daily.size(), 14u);
  EXPECT_EQ(r.Daily.front(), (Item{"05-02", 0}));
  EXPECT_EQ(r.Daily[1], (Item{"05-03", 20}));  // 06:00 UTC
  EXPECT_EQ(r.Daily[8], (Item{"05-10", 50}));
  EXPECT_EQ(r.Daily[12], (Item{"05-14", 8}));
  EXPECT_EQ(r.Daily.back(), (Item{"05-15", 100}));
  EXPECT_EQ(r.Unit, "tokens");
  EXPECT_EQ(r.Used, 178);
  EXPECT_EQ(r.Limit, 1000);
  EXPECT_EQ(r.BlockLimit, 300);
  EXPECT_FALSE(r.HasBalance);
  EXPECT_EQ(r.Note, "");

  // Once the context has ended no further file is read.
  auto [done, cancel] = WithCancel(Context::Background());
  // The fetch still succeeds after cancellation; it reports no entries instead of an error.
  cancel();
  EXPECT_EQ(fetch(now, done).Note, "没有找到 Claude Code 的使用记录");
}

// In POSIX zone strings the sign is reversed, so CST-8 lies east of UTC. Both entries fall on 31
// May in UTC; local midnight is at 16:00 UTC and parts them, leaving the 5 in the week but outside
// today and the month.
TEST_F(LogTree, CalendarWindowsFollowTheLocalZone) {
  ScopedEnv tz("TZ", "CST-8");  // UTC+8, no daylight saving
  const TimePoint now = at("2024-06-01T02:00:00Z");  // 10:00 on 1 June local
  write("p/s.jsonl", {
                         line("2024-05-31T16:30:00Z", "a", "1", "m", 10),  // 00:30 on 1 June local
                         line("2024-05-31T15:30:00Z", "b", "2", "m", 5),   // 23:30 on 31 May local
                     });
  Report r = fetch(now);
  EXPECT_EQ(r.Windows["today"], 10);
  EXPECT_EQ(r.Windows["month"], 10);
  EXPECT_EQ(r.Windows["week"], 15);
  EXPECT_EQ(r.Daily[12], (Item{"05-31", 5}));
  EXPECT_EQ(r.Daily[13], (Item{"06-01", 10}));
}

TEST_F(LogTree, NoLogsGiveTheNote) {
  ScopedEnv tz("TZ", "UTC0");
  Report r = fetch(at("2024-05-15T12:00:00Z"));
  // The other windows are missing, not 0, because no entry created them.
  EXPECT_EQ(r.Windows, (std::map<std::string, double>{{"block", 0}}));
  EXPECT_TRUE(r.Models.empty());
  ASSERT_EQ(r.Daily.size(), 14u);
  for (const auto& d : r.Daily) EXPECT_EQ(d.Value, 0);
  EXPECT_EQ(r.Note, "没有找到 Claude Code 的使用记录");
  const std::string j = json::Dump(r.toJson());
  // An empty model list is written as null, not as an empty array, so readers of this JSON must
  // accept both.
  EXPECT_NE(j.find(R"("windows":{"block":0},"models":null,"daily":[{"name":"05-02","value":0},)"),
            std::string::npos)
      << j;
  EXPECT_NE(j.find(R"(,"note":"没有找到 Claude Code 的使用记录"})"), std::string::npos) << j;
}

// The filler line is exactly as long as the limit, which already ends the file. The 4 after it is
// lost, while the 3 before it and the 5 in the next file make 8.
TEST_F(LogTree, OverlongLineEndsTheFile) {
  ScopedEnv tz("TZ", "UTC0");
  write("p/big.jsonl", {line("2024-05-15T10:00:00Z", "a", "1", "m", 3), std::string(16 << 20, 'x'),
                        line("2024-05-15T10:00:00Z", "b", "2", "m", 4)});
  write("p/next.jsonl", {line("2024-05-15T10:00:00Z", "c", "3", "m", 5)});
  EXPECT_EQ(fetch(at("2024-05-15T12:00:00Z")).Windows["today"], 8);
}

// The entries are out of order on purpose: activeBlock has to sort them itself.
TEST(ActiveBlock, FiveHourBlocksFromWholeHours) {
  const std::vector<claudeEntry> entries = {
      {at("2024-05-15T15:20:00Z"), "m", 4},
      {at("2024-05-15T09:10:00Z"), "m", 1},
      {at("2024-05-15T10:30:00Z"), "m", 2},
  };
  struct Case {
    std::string now;
    double want;
  } cases[] = {
      {"2024-05-15T16:00:00Z", 4},   // the third entry opened a block at 15:00
      {"2024-05-15T19:59:59Z", 4},
      {"2024-05-15T20:00:00Z", 0},   // that block has closed
      {"2024-05-15T20:30:00Z", 0},
      {"2024-05-15T12:00:00Z", 4},   // the last block counts even before its entries
  };
  for (const auto& c : cases) EXPECT_EQ(activeBlock(entries, at(c.now)), c.want) << c.now;
  // Both entries share the block from 09:00 to 14:00, so one minute before it closes the sum is 1
  // + 2.
  EXPECT_EQ(activeBlock({entries[1], entries[2]}, at("2024-05-15T13:59:00Z")), 3);
  EXPECT_EQ(activeBlock({}, at("2024-05-15T13:59:00Z")), 0);
}

TEST(ParseRFC3339, AcceptsTheFormOnly) {
  // 10:00 at +08:00 is 02:00 UTC, eight hours before the next case, and the nanoseconds are cut to
  // 123 ms.
  EXPECT_EQ(UnixMs(at("2024-05-15T10:00:00.123456789+08:00")), 1'715'738'400'123);
  EXPECT_EQ(UnixMs(at("2024-05-15T10:00:00Z")), 1'715'767'200'000);
  TimePoint t;
  // In turn: a space for the T, no zone, an impossible date, hour 24, a point without digits, an
  // offset without its colon, and an empty string.
  for (const char* bad : {"2024-05-15 10:00:00Z", "2024-05-15T10:00:00", "2024-02-30T10:00:00Z",
                          "2024-05-15T24:00:00Z", "2024-05-15T10:00:00.Z", "2024-05-15T10:00:00+0800", ""}) {
    EXPECT_FALSE(parseRFC3339(bad, t)) << bad;
  }
}

TEST(ClaudeDirs, EnvironmentListThenHome) {
  // Covers a trailing slash, an empty element, a repeated folder and a "." component, which must
  // normalise away.
  ScopedEnv cfg("CLAUDE_CONFIG_DIR", "/a:/b/::/a:/c/./d");
  ScopedEnv home("HOME", "/home/u");
  EXPECT_EQ(claudeDirs(), (std::vector<std::string>{"/a/projects", "/b/projects", "/c/d/projects",
                                                    "/home/u/.claude/projects",
                                                    "/home/u/.config/claude/projects"}));
  // Nested over cfg on the same variable. Guards are destroyed in reverse order, so the value from
  // before the test is what remains.
  ScopedEnv noCfg("CLAUDE_CONFIG_DIR", nullptr);
  EXPECT_EQ(claudeDirs(), (std::vector<std::string>{"/home/u/.claude/projects",
                                                    "/home/u/.config/claude/projects"}));
}

}  // namespace
}  // namespace vf::usage
