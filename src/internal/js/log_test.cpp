#include "internal/js/log.h"

#include <numeric>

#include <gtest/gtest.h>

namespace vf::js {
namespace {

struct Logged {
  std::vector<std::string> lines;
  Json result;
};

// Runs body as the function f of a module in a fresh runtime whose global
// log appends to a fresh Log.
Logged run(std::string_view body) {
  auto rt = Must(NewRuntime());
  Log log;
  Must(rt->SetGlobal("log", rt->NewFunction("log", 0, [&log](Args& a) -> Result<Value> {
    VF_TRY(log.Append(a));
    return Value();
  })));
  const Context bg = Context::Background();
  const std::string src = "export function f() {\n" + std::string(body) + "\n}";
  Module m = Must(rt->Compile(bg, "t.js", src));
  Must(rt->Load(bg, m));
  Json result = Must(rt->CallExport(bg, m, "f", "null"));
  return {log.Take(), std::move(result)};
}

size_t total(const std::vector<std::string>& lines) {
  return std::accumulate(lines.begin(), lines.end(), size_t{0}, [](size_t n, const std::string& l) { return n + l.size(); });
}

TEST(Log, KeepsLinesUnderTheCapAsTheyAre) {
  Logged l = run(R"(log("a", 1, null, undefined, {}, [1, 2]); log(); log("\ud800x", "é");
                    try { log("never", Symbol("s")); } catch (e) { log(e.name); })");
  EXPECT_EQ(l.lines, (std::vector<std::string>{"a 1 null undefined [object Object] 1,2", "", "\xEF\xBF\xBDx é",
                                               "TypeError"}));
}

TEST(Log, CutsAtTheByteCapOnCharacterBoundaries) {
  const size_t cap = Log::MaxBytes;
  struct Case {
    const char* body;
    size_t firstLine;  // bytes of the cut line
    size_t charBytes;  // bytes of the repeated character
    size_t prefix;     // bytes before the repeated characters
  } cases[] = {
      {"log('x'.repeat(1 << 22)); log('more');", cap, 1, 0},
      {"log('é'.repeat(1 << 20));", cap, 2, 0},
      {"log('ab', '😀'.repeat(1 << 20));", 3 + (cap - 3) / 4 * 4, 4, 3},
      {"log('\\ud800'.repeat(1 << 20));", cap / 3 * 3, 3, 0},
  };
  for (const auto& c : cases) {
    Logged l = run(c.body);
    ASSERT_EQ(l.lines.size(), 2u) << c.body;
    EXPECT_EQ(l.lines[0].size(), c.firstLine) << c.body;
    EXPECT_EQ((l.lines[0].size() - c.prefix) % c.charBytes, 0u) << c.body;
    EXPECT_EQ(l.lines[1], Log::Truncated) << c.body;
  }

  // Earlier lines count: the line that reaches the cap is cut there.
  Logged l = run("for (let i = 0; i < 5; i++) log('y'.repeat(100000));");
  ASSERT_EQ(l.lines.size(), 4u);
  EXPECT_EQ(l.lines[1].size(), 100000u);
  EXPECT_EQ(l.lines[2].size(), cap - 200000);
  EXPECT_EQ(total(l.lines), cap + Log::Truncated.size());
}

TEST(Log, StopsConvertingOnceFull) {
  // A line that fills the cap exactly is kept whole; the next call ends the
  // log, and no call converts anything after that, so a throwing toString no
  // longer throws.
  Logged l = run(R"(
    let conversions = 0;
    const counted = {toString() { conversions++; return "c"; }};
    const bad = {toString() { throw new Error("no"); }};
    log("z".repeat()" + std::to_string(Log::MaxBytes) + R"());
    log(counted);
    for (let i = 0; i < 10; i++) log(counted, bad);
    return conversions;)");
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(l.lines[0].size(), Log::MaxBytes);
  EXPECT_EQ(l.lines[1], Log::Truncated);
  EXPECT_EQ(l.result, 0);

  l = run(R"(
    let conversions = 0;
    const counted = {toString() { conversions++; return "c"; }};
    for (let i = 0; i < 1000; i++) log(counted, counted);
    return conversions;)");
  ASSERT_EQ(l.lines.size(), Log::MaxLines + 1);
  EXPECT_EQ(l.lines[Log::MaxLines - 1], "c c");
  EXPECT_EQ(l.lines.back(), Log::Truncated);
  EXPECT_EQ(l.result, 2 * Log::MaxLines);
}

}  // namespace
}  // namespace vf::js
