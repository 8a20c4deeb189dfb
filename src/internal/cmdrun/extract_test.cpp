/*
 * Checks the word splitter and the extraction rules on small literal inputs. Most tests are
 * tables: a loop feeds each row to the code and compares the result, with nullopt standing for a
 * value that must be absent. The ExtractAll tests go through the public entry point, so path
 * lookup, line picking or matching is checked together with the type conversion that follows.
 * CoerceValue calls the conversion directly to cover input types that are awkward to produce from
 * output text.
 */
#include <gtest/gtest.h>

#include "internal/base/json.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/cmdrun/cmdrun_internal.h"

namespace vf::cmdrun {
namespace {

using Words = std::vector<std::string>;

// Quotes group characters without ending a word, so pre"fix"'ed' is one word. A backslash is
// literal inside single quotes but escapes a quote inside double quotes. Empty quotes make an
// empty word, while blank input makes none.
TEST(SplitArgs, Words) {
  const std::pair<const char*, Words> cases[] = {
      {R"(a "b c" d)", {"a", "b c", "d"}},
      {R"(a\ b)", {"a b"}},
      {R"('a\b')", {R"(a\b)"}},
      {R"("a\"b")", {R"(a"b)"}},
      {R"(pre"fix"'ed' x)", {"prefixed", "x"}},
      {R"("" '')", {"", ""}},
      {"  \t ", {}},
      {"a\u3000b", {"a", "b"}},  // Unicode white space separates too
      {"\"it's\"", {"it's"}},
      {"$HOME *", {"$HOME", "*"}},  // no expansion
  };
  for (const auto& [line, want] : cases) {
    auto got = splitArgs(line);
    ASSERT_TRUE(got) << line;
    EXPECT_EQ(*got, want) << line;
  }
  // An open double quote, an open single quote and a final backslash share one error message.
  for (const char* bad : {"\"open", "'open", "trailing\\"}) {
    auto got = splitArgs(bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error().Message(), "引号或转义符未闭合");
  }
}

// Two of the three elements of b have "c", which lets "#" show that it drops the third; n and s
// cover null and a scalar in the middle of a path.
const char* nested = R"({"a":{"b":[{"c":1},{"c":2},{"d":3}]},"n":null,"s":"x"})";

TEST(ExtractAll, JsonPaths) {
  struct Case {
    const char* path;
    const char* type;
    std::optional<Json> want;
  };
  // The index rows show that "+1" works, blanks around a segment are trimmed, and both 5 and -1
  // are out of range for three elements. "..." has nothing but empty segments and returns the
  // whole document.
  const Case cases[] = {
      {"a.b.#.c", "number", Json::array({1.0, 2.0})},
      {"a.b.1.c", "", Json(2.0)},
      {"a.b.+1.c", "", Json(2.0)},
      {"a..b. 0 .c", "", Json(1.0)},
      {"a.b.5.c", "", std::nullopt},
      {"a.b.-1.c", "", std::nullopt},
      {"a.x", "", std::nullopt},
      {"n", "", std::nullopt},  // null counts as not found
      {"s.t", "", std::nullopt},
      {"a.b.#.zz", "", std::nullopt},
      {"...", "", Json::parse(nested)},
  };
  for (const Case& c : cases) {
    Extraction ex = ExtractAll(nested, {{.Name = "f", .Kind = "json", .Path = c.path, .Type = c.type}});
    ASSERT_TRUE(ex.JSON);
    EXPECT_FALSE(ex.Err);
    if (!c.want) {
      EXPECT_FALSE(ex.Values.contains("f")) << c.path;
    } else {
      ASSERT_TRUE(ex.Values.contains("f")) << c.path;
      // Both sides are dumped, so a mismatch prints as readable JSON next to the path.
      EXPECT_EQ(json::Dump(ex.Values["f"]), json::Dump(*c.want)) << c.path;
    }
  }
}

TEST(ExtractAll, JsonOutput) {
  // Not JSON after all: no value and no error; json rules store nothing.
  Extraction bad = ExtractAll("[1, 2", {{.Name = "f", .Kind = "json", .Path = "0"}});
  EXPECT_FALSE(bad.JSON);
  EXPECT_FALSE(bad.Err);
  EXPECT_TRUE(bad.Values.empty());

  // Scalars are not kept as the record's JSON; numbers become floats;
  // duplicate members: the last wins.
  EXPECT_FALSE(ExtractAll("42", {}).JSON);
  Extraction ok = ExtractAll("  {\"x\": 1, \"x\": 7}\n", {{.Name = "x", .Kind = "json", .Path = "x"}});
  ASSERT_TRUE(ok.JSON);
  EXPECT_TRUE(ok.Values["x"].is_number_float());
  EXPECT_EQ(ok.Values["x"].get<double>(), 7);
  // An empty object is still structured and therefore kept, unlike the scalar above.
  EXPECT_TRUE(ExtractAll("{}", {}).JSON);

  // Absurd nesting is not taken as JSON.
  std::string deep = std::string(20000, '[') + std::string(20000, ']');
  EXPECT_FALSE(ExtractAll(deep, {}).JSON);
}

// The sample normalises to five lines: "a", "", "b", "" and "". Negative numbers see just "a" and
// "b".
TEST(ExtractAll, LinesRegexRaw) {
  const std::string out = "a\r\n\nb\r\n\n";
  // Runs a single rule and returns its value by copy, since ex ends with the call. nullopt means
  // that no value was stored.
  auto one = [&](ExtractRule r, std::string_view output) {
    r.Name = "f";
    Extraction ex = ExtractAll(output, {r});
    EXPECT_FALSE(ex.Err);
    auto it = ex.Values.find("f");
    return it == ex.Values.end() ? std::optional<Json>() : std::optional<Json>(it->second);
  };
  // A blank line that exists gives an empty string; the same line read as a number gives no value.
  EXPECT_EQ(one({.Kind = "line", .Line = 2}, out), Json(""));
  EXPECT_EQ(one({.Kind = "line", .Line = 2, .Type = "number"}, out), std::nullopt);
  EXPECT_EQ(one({.Kind = "line", .Line = -1}, out), Json("b"));
  EXPECT_EQ(one({.Kind = "line", .Line = -2}, out), Json("a"));
  EXPECT_EQ(one({.Kind = "line", .Line = -3}, out), std::nullopt);
  EXPECT_EQ(one({.Kind = "line", .Line = 9}, out), std::nullopt);
  // A lone '\r' ends a line too, and the blanks around x are trimmed.
  EXPECT_EQ(one({.Kind = "line", .Line = 1}, " x \ry"), Json("x"));

  EXPECT_EQ(one({.Kind = "regex", .Pattern = "b+"}, "abbbc"), Json("bbb"));
  EXPECT_EQ(one({.Kind = "regex", .Pattern = "a(x)?"}, "abc"), Json(""));
  // The group captures " 12" with its blank; toFloat trims it before parsing.
  EXPECT_EQ(one({.Kind = "regex", .Pattern = "t=( ?\\d+)", .Type = "number"}, "t= 12"), Json(12.0));
  EXPECT_EQ(one({.Kind = "regex", .Pattern = "zz"}, "abc"), std::nullopt);

  EXPECT_EQ(one({.Kind = "raw"}, "  hi \n"), Json("hi"));
  EXPECT_EQ(one({.Kind = "raw", .Type = "bool"}, " Yes\n"), Json(true));
}

TEST(ExtractAll, BadRegexStopsAtThatRule) {
  Extraction ex = ExtractAll("x", {
                                      {.Name = "a", .Kind = "raw"},
                                      {.Name = "b", .Kind = "regex", .Pattern = "("},
                                      {.Name = "c", .Kind = "raw"},
                                  });
  ASSERT_TRUE(ex.Err);
  // Just the prefix is compared, because the rest is the regex library's own message.
  EXPECT_TRUE(ex.Err->Message().starts_with("提取规则 \"b\" 正则错误："));
  EXPECT_TRUE(ex.Values.contains("a"));
  // Rule c would succeed on its own; its absence shows that the loop ended at b.
  EXPECT_FALSE(ex.Values.contains("c"));
}

TEST(CoerceValue, Types) {
  struct Case {
    Json in;
    const char* type;
    std::optional<Json> want;
  };
  // "12 ms" fails on the trailing text and "inf" on the missing digits. 0.000001 must come out as
  // a string without an exponent. The unknown type "weird" leaves the value as it is, but null
  // gives nothing whatever the type.
  const Case cases[] = {
      {"Yes", "bool", Json(true)},
      {"ON", " BOOL ", Json(true)},
      {1.0, "bool", Json(true)},
      {"off", "bool", Json(false)},
      {"0", "bool", Json(false)},
      {"maybe", "bool", std::nullopt},
      {Json::array({1}), "bool", std::nullopt},
      {"1,234.5", "number", Json(1234.5)},
      {"12 ms", "number", std::nullopt},
      {"", "number", std::nullopt},
      {"-1e3", "number", Json(-1000.0)},
      {"+.5", "number", Json(0.5)},
      {"inf", "number", std::nullopt},
      {true, "number", Json(1.0)},
      {Json::array({"1", "x", 2}), "number", Json::array({1.0, 2.0})},
      {Json::array({"x"}), "number", std::nullopt},
      {3.0, "string", Json("3")},
      {0.5, "string", Json("0.5")},
      {0.000001, "string", Json("0.000001")},
      {true, "string", Json("true")},
      {Json::array({1.0, "a"}), "string", Json("[1 a]")},
      {"keep", "weird", Json("keep")},
      {nullptr, "", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = coerceValue(c.in, c.type);
    if (!c.want) {
      EXPECT_FALSE(got) << c.in.dump() << " " << c.type;
    } else {
      ASSERT_TRUE(got) << c.in.dump() << " " << c.type;
      EXPECT_EQ(json::Dump(*got), json::Dump(*c.want)) << c.in.dump() << " " << c.type;
      // The type is pinned as well, so a result of the right text but another JSON type fails.
      EXPECT_EQ(got->type(), c.want->type()) << c.in.dump() << " " << c.type;
    }
  }
}

}  // namespace
}  // namespace vf::cmdrun
