/*
 * Runs the history store against real files in a temporary folder for each test. Records carry a
 * running number as their id, so a list of ids shows both which runs survived and in what order.
 * Several tests also read or damage the file behind the store's back, to pin the on-disk form and
 * the recovery from bad lines. They rely on the file being named after the task id with ".jsonl"
 * added.
 */
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "internal/base/files.h"
#include "internal/cmdrun/history.h"

namespace vf::cmdrun {
namespace {

namespace fs = std::filesystem;

// The number serves as both id and time; the other fields keep their defaults.
Record numbered(int i) { return Record{.ID = std::to_string(i), .CommandID = "job", .T = i, .Trigger = "manual"}; }

std::vector<std::string> ids(const std::vector<Record>& recs) {
  std::vector<std::string> out;
  for (const Record& r : recs) out.push_back(r.ID);
  return out;
}

std::string readAll(const fs::path& p) { return Must(files::ReadFile(p)); }

// 201 appends with a limit of 200 force one rewrite, which drops record 1.
TEST(HistoryStore, AppendTrimsToTheHistorySize) {
  files::TempDir dir("cmdrun");
  HistoryStore store(dir.path() / "commands");
  for (int i = 1; i <= 201; ++i) ASSERT_TRUE(store.Append("job", numbered(i), 200));
  EXPECT_EQ(store.Count("job"), 200);
  auto all = store.Recent("job", 0);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->front().ID, "201");  // newest first
  EXPECT_EQ(all->back().ID, "2");

  // On disk oldest first, one compact line each, mode 0600 in a 0755 folder.
  const fs::path file = dir.path() / "commands" / "job.jsonl";
  // The oldest survivor must open the file. The literal also fixes the order of the first members.
  EXPECT_TRUE(readAll(file).starts_with(R"({"id":"2","commandId":"job","t":2,"trigger":"manual","ok":false,)"));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask removes the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir.path() / "commands").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // The limit belongs to the call, not to the store: a smaller one cuts 201 records down to 1 at
  // once.
  ASSERT_TRUE(store.Append("job", numbered(202), 1));
  EXPECT_EQ(ids(Must(store.Recent("job", 0))), (std::vector<std::string>{"202"}));

  HistoryStore other(dir.path() / "o");
  // A limit of 0 means the default of 200, so two of the 202 records go.
  for (int i = 1; i <= 202; ++i) ASSERT_TRUE(other.Append("job", numbered(i), 0));
  EXPECT_EQ(other.Count("job"), 200);
}

TEST(HistoryStore, RecentLatestAndMissingFiles) {
  files::TempDir dir("cmdrun");
  HistoryStore store(dir.path());
  auto none = store.Recent("job", 5);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  auto latest = store.Latest("job");
  ASSERT_TRUE(latest);
  // Two layers: the Result succeeded, and the optional inside it is empty.
  EXPECT_FALSE(*latest);
  EXPECT_TRUE(store.Clear("job"));

  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(store.Append("job", numbered(i), 10));
  EXPECT_EQ(ids(Must(store.Recent("job", 5))), (std::vector<std::string>{"3", "2", "1"}));
  EXPECT_EQ(ids(Must(store.Recent("job", 2))), (std::vector<std::string>{"3", "2"}));
  EXPECT_EQ(Must(store.Latest("job"))->ID, "3");
  ASSERT_TRUE(store.Delete("job"));
  EXPECT_EQ(store.Count("job"), 0);
}

// Each method must refuse a bad id with the same message, except Count, which has no way to report
// an error and returns 0.
TEST(HistoryStore, InvalidIDs) {
  files::TempDir dir("cmdrun");
  HistoryStore store(dir.path());
  for (const char* id : {"Ab", "../x", "a"}) {
    const std::string want = std::string("命令 id 不合法：\"") + id + "\"";
    auto a = store.Append(id, numbered(1), 10);
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().Message(), want);
    auto r = store.Recent(id, 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), want);
    auto c = store.Clear(id);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().Message(), want);
    EXPECT_EQ(store.Count(id), 0);
  }
  // The refused appends must not have left any file behind.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(HistoryStore, DamagedFiles) {
  files::TempDir dir("cmdrun");
  HistoryStore store(dir.path());
  const fs::path file = dir.path() / "job.jsonl";
  ASSERT_TRUE(store.Append("job", numbered(1), 10));
  // Three kinds of bad line: text that is no JSON, an empty line, and JSON whose id is a number
  // instead of a string.
  ASSERT_TRUE(files::AppendFile(file, "garbage\n\n{\"id\": 5}\n", 0600));
  // Two records are below the limit of 10, so no rewrite happens here and the bad lines stay in
  // the file.
  ASSERT_TRUE(store.Append("job", numbered(2), 10));
  EXPECT_EQ(ids(Must(store.Recent("job", 0))), (std::vector<std::string>{"2", "1"}));

  // The next trimming rewrite drops the garbage.
  ASSERT_TRUE(store.Append("job", numbered(3), 2));
  EXPECT_EQ(readAll(file).find("garbage"), std::string::npos);

  // A line cut short by a crash does not swallow the next record.
  ASSERT_TRUE(files::AppendFile(file, R"({"id":"half","comm)", 0600));
  ASSERT_TRUE(store.Append("job", numbered(4), 10));
  // The half line sits between 3 and 4 on disk and is skipped.
  EXPECT_EQ(ids(Must(store.Recent("job", 0))), (std::vector<std::string>{"4", "3", "2"}));

  // A line over 4 MiB makes reads fail; the append itself still lands.
  ASSERT_TRUE(files::AppendFile(file, std::string(4 << 20, 'x') + "\n", 0600));
  EXPECT_FALSE(store.Recent("job", 1));
  EXPECT_FALSE(store.Latest("job"));
  EXPECT_EQ(store.Count("job"), 0);
  // Trimming needs a successful read, so despite the limit of 1 this append just adds its line and
  // reports success.
  EXPECT_TRUE(store.Append("job", numbered(5), 1));
}

TEST(HistoryStore, RecordThatCannotBeEncodedWritesNothing) {
  files::TempDir dir("cmdrun");
  HistoryStore store(dir.path());
  ASSERT_TRUE(store.Append("job", numbered(1), 10));
  const std::string before = readAll(dir.path() / "job.jsonl");
  Record bad = numbered(2);
  // The NaN sits inside a nested member, so the check has to descend to find it.
  bad.Extracted["x"] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(store.Append("job", bad, 10));
  // Comparing the whole file also catches a partly written line or a stray line end.
  EXPECT_EQ(readAll(dir.path() / "job.jsonl"), before);
}

// Fills the optional parts of a record as well and compares the dumps of both sides, so a member
// that is lost or changed on the way through the file shows up.
TEST(HistoryStore, RecordsRoundTrip) {
  files::TempDir dir("cmdrun");
  HistoryStore store(dir.path());
  Record r = numbered(1);
  r.Params = {{"pw", "***"}};
  r.OK = true;
  r.ExitCode = 0;
  r.DurationMs = 12;
  r.Stdout = "{\"a\":[1,2]}";
  r.JSON = Json::parse(r.Stdout);
  r.Extracted = {{"a", Json::array({1.0, 2.0})}, {"s", "<b>&"}};
  ASSERT_TRUE(store.Append("job", r, 10));
  Record back = *Must(store.Latest("job"));
  EXPECT_EQ(json::Dump(back.toJson()), json::Dump(r.toJson()));
  // Characters with a meaning in HTML must come back unchanged, however they are written on disk.
  EXPECT_EQ(back.Extracted.at("s"), Json("<b>&"));
}

}  // namespace
}  // namespace vf::cmdrun
