/*
 * Tests the feed records, the scheme table, number extraction and number parsing without any
 * network traffic. The built-in protocols are registered during static initialisation, which the
 * validation tests need because a request is checked by the protocol of its scheme. Most tests
 * walk a table of cases and compare the exact messages users see, so a changed text fails here.
 * The validation tests start from one valid source and spoil a part of it.
 */
#include "internal/feed/feed.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "internal/feed/feed_internal.h"
#include "internal/feed/mux.h"

namespace vf::feed {
namespace {

using ::testing::ElementsAre;

// The package's one test binary (every *_test.cpp here) registers the
// built-in protocols once, here.
[[maybe_unused]] const bool registered = [] {
  // Runs before main and so before the first test. That works because the protocol table is itself
  // built on first use.
  RegisterBuiltinProtocols();
  return true;
}();

// A source that passes validation, with Every at its lowest accepted value. The JSON test also
// compares its exact output, so a change here shows there.
Source validSource() {
  Source s;
  s.ID = "btc";
  s.Name = "BTC";
  s.Request.URL = "https://example.com/price";
  s.Extract = {.Kind = "json", .Path = "data.price"};
  s.Every = 60;
  return s;
}

TEST(SourceValidate, Messages) {
  const std::string idMsg = "数据源 id 只能用小写字母、数字和连字符，2 到 40 个字符";
  const std::string timeoutMsg = "超时只能在 1 到 120 秒之间";
  const std::string aggMsg = "汇总方式只能是 last、avg、max 或 min";
  struct Case {
    std::string name;
    std::function<void(Source&)> edit;
    std::string want;  // "" passes
  };
  // Limits are tried on both sides: ids of 1, 2, 40 and 41 characters, timeouts of -1, 0, 120 and
  // 121. The blank name includes a full-width space, so trimming must know more than ASCII white
  // space.
  const std::vector<Case> cases = {
      {"valid", [](Source&) {}, ""},
      {"id one char", [](Source& s) { s.ID = "a"; }, idMsg},
      {"id two chars", [](Source& s) { s.ID = "ab"; }, ""},
      {"id 40 chars", [](Source& s) { s.ID = std::string(40, 'a'); }, ""},
      {"id 41 chars", [](Source& s) { s.ID = std::string(41, 'a'); }, idMsg},
      {"id leading dash", [](Source& s) { s.ID = "-ab"; }, idMsg},
      {"id upper case", [](Source& s) { s.ID = "aB"; }, idMsg},
      {"id underscore", [](Source& s) { s.ID = "a_b"; }, idMsg},
      {"blank name", [](Source& s) { s.Name = " \t　"; }, "数据源需要一个名称"},
      {"timeout -1", [](Source& s) { s.Timeout = -1; }, timeoutMsg},
      {"timeout 0", [](Source& s) { s.Timeout = 0; }, ""},
      {"timeout 120", [](Source& s) { s.Timeout = 120; }, ""},
      {"timeout 121", [](Source& s) { s.Timeout = 121; }, timeoutMsg},
      {"every 59", [](Source& s) { s.Every = 59; }, "轮询间隔至少 1 分钟"},
      {"agg sum", [](Source& s) { s.Agg = "sum"; }, aggMsg},
      {"agg AVG", [](Source& s) { s.Agg = "AVG"; }, aggMsg},
      {"agg avg", [](Source& s) { s.Agg = "avg"; }, ""},
      {"scheme without slashes", [](Source& s) { s.Request.URL = "localhost:8080"; },
       "不支持的协议 \"localhost\"，可用：exec、file、http、https、tcp"},
      {"no scheme", [](Source& s) { s.Request.URL = "example.com"; },
       "不支持的协议 \"\"，可用：exec、file、http、https、tcp"},
      {"second fallback bad",
       [](Source& s) {
         // The first fallback is good and the second lacks a port, so the message must carry the
         // number 2.
         s.Fallbacks = {{.URL = "http://a.example/"}, {.URL = "tcp://host"}};
       },
       "备用请求 2：TCP 地址应写成 tcp://主机:端口"},
      {"primary error unprefixed", [](Source& s) { s.Request.Method = "HEAD"; },
       "不支持的请求方法 HEAD"},
      {"extract blank path", [](Source& s) { s.Extract.Path = "  "; },
       "JSON 路径不能为空，例如 data.price"},
      {"extract kind JSON", [](Source& s) { s.Extract.Kind = "JSON"; }, "取数方式只能是 json 或 regex"},
      {"extract empty kind", [](Source& s) { s.Extract.Kind = ""; }, "取数方式只能是 json 或 regex"},
      // The id is checked before everything else.
      {"first failure wins", [](Source& s) { s.ID = "A"; s.Every = 1; }, idMsg},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh source, so edits do not add up.
    Source s = validSource();
    c.edit(s);
    auto r = s.Validate();
    if (c.want.empty()) {
      EXPECT_TRUE(r) << c.name << ": " << r.error().Message();
    } else {
      // Stops the test here, since a result that succeeded has no error to compare.
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().Message(), c.want) << c.name;
    }
  }
}

// The numbered prefix is added around the protocol's error, which must stay reachable through
// Cause with its own text unchanged.
TEST(SourceValidate, FallbackWrapsTheProtocolsError) {
  Source s = validSource();
  s.Fallbacks = {{.URL = "http://ok.example/"}, {.URL = "ftp://x"}};
  auto r = s.Validate();
  ASSERT_FALSE(r);
  ASSERT_NE(r.error().Cause(), nullptr);
  EXPECT_EQ(r.error().Cause()->Message(), "不支持的协议 \"ftp\"，可用：exec、file、http、https、tcp");
}

TEST(SourceValidate, BadRegexWrapsTheCompilersError) {
  Source s = validSource();
  // The group is never closed, so the pattern cannot compile. The test compares just the prefix,
  // because the rest is the regex library's wording.
  s.Extract = {.Kind = "regex", .Pattern = "(\\d+"};
  auto r = s.Validate();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Message().starts_with("正则表达式不对：")) << r.error().Message();
  EXPECT_NE(r.error().Cause(), nullptr);
}

TEST(Protocols, SchemesAndLookUp) {
  // The order is that of the map's keys, not of registration, which starts with http.
  EXPECT_THAT(Schemes(), ElementsAre("exec", "file", "http", "https", "tcp"));
  EXPECT_EQ(schemeOf("HTTP://Example"), "http");
  EXPECT_EQ(schemeOf(":x"), "");
  EXPECT_EQ(schemeOf("nothing"), "");
  EXPECT_NE(protocolFor("HTTPS"), nullptr);
  // An upper-case scheme must pass twice: in the table lookup and in the protocol's comparison
  // with the parsed address.
  Request upper{.URL = "HTTP://Example"};
  EXPECT_TRUE(upper.Validate());
}

// An empty want marks a case that must fail with err. This cannot hide a success, because a
// successful extraction is never an empty list.
TEST(Extract, Numbers) {
  struct Case {
    std::string name;
    Extract ex;
    std::string body;
    std::vector<double> want;
    std::string err;  // when want is empty
  };
  // Three kinds of price: text with a thousands comma, a plain number and a boolean. The boolean
  // is skipped rather than failing the whole extraction, so the walk gives 1234.5 and 2.
  const std::string items =
      R"({"data":{"items":[{"price":"1,234.5"},{"price":2},{"price":true}]}})";
  // The three strings of an extract are Kind, Path and Pattern. List members are reached through
  // "#" and not through an index: on {"data":[5]} the path data.# gives 5 while data.0 finds
  // nothing.
  const std::vector<Case> cases = {
      {"walks lists with #", {"json", "data.items.#.price", ""}, items, {1234.5, 2}, ""},
      {"texts that are numbers", {"json", "#", ""}, R"([1,"2",null])", {1, 2}, ""},
      {"no numeric index", {"json", "data.0", ""}, R"({"data":[5]})", {}, "路径 data.0 里没有数字"},
      {"a list is no number", {"json", "data", ""}, R"({"data":[5]})", {}, "路径 data 里没有数字"},
      {"list members", {"json", "data.#", ""}, R"({"data":[5]})", {5}, ""},
      {"spaces around segments", {"json", " data . price ", ""}, R"({"data":{"price":7}})", {7}, ""},
      {"dotted member unreachable", {"json", "a.b", ""}, R"({"a.b":1})", {}, "路径 a.b 里没有数字"},
      {"empty member name", {"json", ".x", ""}, R"({"":{"x":3}})", {3}, ""},
      {"names are case sensitive", {"json", "Price", ""}, R"({"price":1})", {}, "路径 Price 里没有数字"},
      {"white space around JSON", {"json", "a", ""}, " \n{\"a\":1e3}\n ", {1000}, ""},
      {"group 1", {"regex", "", R"(price: (\d+))"}, "price: 10, price: 20", {10, 20}, ""},
      {"whole match", {"regex", "", R"(\d+)"}, "a1b22", {1, 22}, ""},
      {"empty group adds nothing", {"regex", "", R"(x(\d*))"}, "x xx5", {5}, ""},
      {"group outside the match", {"regex", "", R"(a|(\d))"}, "a", {}, "正则没有匹配到数字"},
      {"no number", {"regex", "", R"([a-z]+)"}, "abc", {}, "正则没有匹配到数字"},
      {"thousands", {"regex", "", R"([\d,.]+)"}, "1,234,567.25", {1234567.25}, ""},
      {"empty kind", {"", "a", ""}, "{}", {}, "未知的取数方式"},
  };
  for (const Case& c : cases) {
    auto r = c.ex.Numbers(c.body);
    if (c.want.empty()) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().Message(), c.err) << c.name;
    } else {
      ASSERT_TRUE(r) << c.name << ": " << r.error().Message();
      EXPECT_EQ(*r, c.want) << c.name;
    }
  }
}

TEST(Extract, NotJSON) {
  auto r = Extract{.Kind = "json", .Path = "a"}.Numbers("{nope");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Message().starts_with("响应不是 JSON：")) << r.error().Message();
  const Extract ex{.Kind = "json", .Path = "a"};
  // Each {} is valid JSON, but a second value after the first makes the response invalid.
  EXPECT_FALSE(ex.Numbers("{} {}"));
}

TEST(Extract, EmptyMatchesAfterAMatchAreSkipped) {
  // Every position matches; empty matches abutting the previous match add nothing.
  auto r = Extract{.Kind = "regex", .Pattern = R"(\d*)"}.Numbers("12ab3");
  ASSERT_TRUE(r);
  // "12" matches first. The empty match right behind it is skipped, the one before "b" holds no
  // number, and then "3" matches.
  EXPECT_EQ(*r, (std::vector<double>{12, 3}));
  // Multi-byte characters are stepped over whole.
  r = Extract{.Kind = "regex", .Pattern = R"(\d*)"}.Numbers("温度7度");
  ASSERT_TRUE(r);
  // Each of these characters takes three bytes in UTF-8, so stepping by single bytes would land
  // inside one.
  EXPECT_EQ(*r, (std::vector<double>{7}));
}

TEST(ParseNumber, Table) {
  struct Case {
    std::string in;
    std::optional<double> want;
  };
  // Commas are dropped wherever they stand, so "1,2" reads as 12, and " , " leaves nothing to
  // read. 1e400 overflows and is no number, while 1e-400 underflows to 0.
  const std::vector<Case> cases = {
      {"1,234.5", 1234.5}, {"1,2", 12},      {" -3.5e2 ", -350}, {"+7", 7},     {"", std::nullopt},
      {" , ", std::nullopt}, {"12px", std::nullopt}, {"1e400", std::nullopt}, {"1e-400", 0.0},
      {"0x10", std::nullopt}, {"--1", std::nullopt}, {"1 2", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseNumber(c.in), c.want) << c.in;
  // Checked apart from the table because NaN does not equal itself. The fallback 0 makes a missing
  // value fail both checks.
  EXPECT_TRUE(std::isinf(parseNumber("Inf").value_or(0)));
  EXPECT_TRUE(std::isnan(parseNumber("NaN").value_or(0)));
}

TEST(Source, NumberNameRequestsIntervalAndJSON) {
  Source s = validSource();
  // The first name is trimmed and the second is blank, so it gives way to the numbered default.
  // Index 5 lies past the list and gets a default too, counted from 1.
  s.Names = {" 温度 ", "  "};
  EXPECT_EQ(s.NumberName(0), "温度");
  EXPECT_EQ(s.NumberName(1), "值2");
  EXPECT_EQ(s.NumberName(5), "值6");

  // Validate would refuse 30, but Interval is called without it and must still hold the minimum.
  s.Every = 30;
  EXPECT_EQ(s.Interval(), 60);
  s.Every = 90;
  EXPECT_EQ(s.Interval(), 90);

  s.Fallbacks = {{.URL = "http://b.example/"}};
  auto reqs = s.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].URL, s.Request.URL);
  EXPECT_EQ(reqs[1].URL, "http://b.example/");

  // Pins the field order and what is left out: "method" is written though empty, while empty
  // headers, names and agg and a zero timeout do not appear.
  EXPECT_EQ(json::Dump(validSource().toJson()),
            R"({"id":"btc","name":"BTC","request":{"method":"","url":"https://example.com/price"},)"
            R"("extract":{"kind":"json","path":"data.price"},"every":60})");
  s.Request.Headers = {{"Accept", "application/json"}};
  s.Timeout = 5;
  // A negative count means something other than 0, so it must survive the round trip and not be
  // dropped as empty.
  s.Retries = -1;
  auto back = Source::fromJson(s.toJson());
  ASSERT_TRUE(back) << back.error().Message();
  // The defaulted comparison covers all fields, so one that gets lost on the way shows up,
  // provided it was set above.
  EXPECT_EQ(*back, s);
}

}  // namespace
}  // namespace vf::feed
