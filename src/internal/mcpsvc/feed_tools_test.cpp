/*
 * Tests the feed_* tools: saving and masking a feed, refusing bad input, trying requests in order,
 * and what read-only mode blocks. Requests go to a loopback HTTP server or a file in the fixture's
 * folder where a test needs real data. Each test has its own Fixture; f.changes counts the changes
 * announced, and f.readOnly can be switched between calls, so a feed is saved while writing is
 * allowed and tested after. Results are compared by their exact text where the wording is fixed,
 * and by a part of it where details follow.
 */
#include <filesystem>
#include <memory>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "internal/base/files.h"
#include "internal/base/text.h"
#include "internal/mcpsvc/saved.h"
#include "internal/mcpsvc/testutil_test.h"
#include "internal/net/server.h"
#include "internal/store/store.h"

namespace vf::mcpsvc {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(FeedTools, SaveListAndGetMaskSecrets) {
  Fixture f;
  // With no feeds the list is the text "null", whereas cmd_list gives "[]". Callers have to accept
  // both.
  EXPECT_EQ(call(f.srv, "feed_list").text, "null");

  // The request is a whole curl command, from which the URL, headers and cookies are taken. The
  // blank fallback is there to be dropped, and the id to be trimmed.
  auto r = call(f.srv, "feed_save",
                {{"id", " btc "},
                 {"name", "BTC"},
                 {"request",
                  "curl 'https://api.example.com/p' -H 'X-Api-Key: abcdefghij' -H 'Accept: json' "
                  "-b 'sid=abc; long=0123456789'"},
                 {"fallbacks", Json::array({"  ", "https://backup.example.com/p"})},
                 {"extractKind", "json"},
                 {"extractRule", "data.price"},
                 {"names", Json::array({"价格"})}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text, "已保存数据源 btc（BTC，every=60s，cookies=2）");
  EXPECT_EQ(f.changes, 1);

  Json list = call(f.srv, "feed_list").json();
  ASSERT_EQ(list.size(), 1u);
  const Json& s = list[0];
  EXPECT_EQ(s["method"], "GET");
  EXPECT_EQ(s["agg"], "last");
  EXPECT_EQ(s["every"], 60);
  // The names are sorted, so "long" comes before "sid" although the command gave them the other
  // way round.
  EXPECT_EQ(s["cookieNames"], Json::array({"long", "sid"}));
  // Two headers, X-Api-Key and Accept: the cookies are kept apart and not counted as a header.
  EXPECT_EQ(s["headerKeys"].size(), 2u);
  EXPECT_EQ(s["fallbacksCount"], 1);
  EXPECT_EQ(s["extract"], Json({{"kind", "json"}, {"path", "data.price"}}));
  EXPECT_FALSE(s.contains("cookies"));
  // Keys are sorted.
  EXPECT_EQ(s.begin().key(), "agg");

  Json secret = call(f.srv, "feed_list", {{"includeSecrets", true}}).json()[0];
  EXPECT_EQ(secret["cookies"]["long"], "0123456789");

  Json got = call(f.srv, "feed_get", {{"id", "btc"}}).json();
  // maskValue hides values of up to six characters whole, so "abc" becomes "***". The ten
  // characters of "0123456789" keep two at each end and their length.
  EXPECT_EQ(got["request"]["cookies"]["sid"], "***");
  EXPECT_EQ(got["request"]["cookies"]["long"], "01…89 (10 chars)");
  EXPECT_EQ(got["request"]["url"], "https://api.example.com/p");
  for (auto it = got["request"]["headers"].begin(); it != got["request"]["headers"].end(); ++it) {
    // Header names are compared without regard to case, so the check does not depend on how the
    // parser spells them. The key is masked, but Accept stays readable.
    if (text::EqualFold(it.key(), "x-api-key")) {
      EXPECT_EQ(it.value(), "ab…ij (10 chars)");
    } else if (text::EqualFold(it.key(), "accept")) {
      EXPECT_EQ(it.value(), "json");
    }
  }
  ASSERT_EQ(got["fallbacks"].size(), 1u);

  Json raw = call(f.srv, "feed_get", {{"id", "btc"}, {"includeSecrets", true}}).json();
  EXPECT_EQ(raw["request"]["cookies"]["sid"], "abc");

  r = call(f.srv, "feed_get", {{"id", "nope"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, "没有数据源 \"nope\"");
}

TEST(FeedTools, SaveRefusals) {
  Fixture f;
  // Valid as it stands; each case below spoils a single field of it, so a refusal can only come
  // from that field.
  const Json base = {{"id", "x1"}, {"name", "X"}, {"request", "https://example.com/a"},
                     {"extractKind", "json"}, {"extractRule", "a"}};
  struct Case {
    const char* name;
    Json patch;
    // Only the start of the message, since the fallback refusal goes on with a detail.
    std::string want;
  };
  const std::vector<Case> cases = {
      {"interval under a minute", {{"every", 30}}, "轮询间隔至少 1 分钟"},
      {"timeout too long", {{"timeout", 200}}, "超时只能在 1 到 120 秒之间"},
      {"kind in capitals", {{"extractKind", "JSON"}}, "取数方式只能是 json 或 regex"},
      {"empty request", {{"request", ""}}, "没有请求"},
      {"bad fallback", {{"fallbacks", Json::array({"ftp://x"})}}, "备用请求格式不对："},
  };
  for (const auto& c : cases) {
    Json args = base;
    // update() replaces whole top-level keys, so a patched list of fallbacks is not mixed with
    // another.
    args.update(c.patch);
    auto r = call(f.srv, "feed_save", args);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_THAT(r.text, StartsWith(c.want)) << c.name;
  }
  EXPECT_EQ(f.changes, 0);
  // A missing or non-positive interval is stored as 60.
  Json args = base;
  // A negative interval falls back to the default, unlike the 30 above, which is positive but too
  // short and is refused.
  args["every"] = -5;
  ASSERT_TRUE(call(f.srv, "feed_save", args).ok);
  EXPECT_EQ(call(f.srv, "feed_get", {{"id", "x1"}}).json()["every"], 60);
}

// Shows the order in which requests are tried and which source of arguments wins. The loopback
// server offers one path that fails with 503 and one that answers with a price.
TEST(FeedTools, TestTriesFallbacksAndDelete) {
  Fixture f;
  auto http = std::make_unique<httplib::Server>();
  http->Get("/down", [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
  http->Get("/ok", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"data":{"price":"1,234.5"}})", "application/json");
  });
  // The server takes ownership of http, so the routes have to be set up before this move. It must
  // stay alive until the last request below.
  auto srv = Must(net::LoopbackServer::Start(std::move(http)));
  const std::string base = srv->BaseURL();

  auto r = call(f.srv, "feed_test",
                {{"request", base + "/down"},
                 {"fallbacks", Json::array({base + "/ok"})},
                 {"extractKind", "json"},
                 {"extractRule", "data.price"}});
  ASSERT_TRUE(r.ok) << r.text;
  // usedRequest counts from 0 for the main request, so 1 is the first fallback. The comma in
  // "1,234.5" is taken as a thousands separator, giving 1234.5.
  EXPECT_EQ(r.json(), Json({{"numbers", Json::array({1234.5})}, {"ok", true}, {"usedRequest", 1}}));

  // With no fallback left, the failure of the main request becomes the tool's error.
  r = call(f.srv, "feed_test", {{"request", base + "/down"}, {"extractKind", "json"}, {"extractRule", "a"}});
  EXPECT_FALSE(r.ok);
  EXPECT_THAT(r.text, HasSubstr("HTTP 503"));

  // An exec feed without the exec permission.
  r = call(f.srv, "feed_test", {{"request", "exec:echo 1"}, {"extractKind", "regex"}, {"extractRule", "(\\d+)"}});
  EXPECT_FALSE(r.ok);
  EXPECT_THAT(r.text, HasSubstr("exec 会运行本机程序"));
  // In read-only mode no local program is started, even with the permission.
  f.readOnly = true;
  EXPECT_THAT(call(f.srv, "feed_test",
                   {{"request", "exec:echo 1"}, {"extractKind", "regex"}, {"extractRule", "(\\d+)"}})
                  .text,
              HasSubstr("只读"));
  // Writing has to be allowed again for the feed_save below.
  f.readOnly = false;

  // A saved feed wins over inline arguments; a missing one fails.
  EXPECT_EQ(call(f.srv, "feed_test", {{"id", "gone"}, {"request", base + "/ok"}}).text, "没有数据源 \"gone\"");
  ASSERT_TRUE(call(f.srv, "feed_save",
                   {{"id", "px"}, {"name", "P"}, {"request", base + "/ok"}, {"extractKind", "json"},
                    {"extractRule", "data.price"}})
                  .ok);
  // The inline request points at the failing path, so success with usedRequest 0 shows that the
  // saved one was used.
  r = call(f.srv, "feed_test", {{"id", "px"}, {"request", base + "/down"}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.json()["usedRequest"], 0);
  // Only the save has announced a change; the tests, failed or not, add none.
  EXPECT_EQ(f.changes, 1);

  EXPECT_EQ(call(f.srv, "feed_delete", {{"id", "px"}}).text, "已删除数据源 px");
  EXPECT_EQ(call(f.srv, "feed_delete", {{"id", "px"}}).text, "没有数据源 \"px\"");
  EXPECT_EQ(call(f.srv, "feed_delete", {{"id", 5}}).text, "id 不能为空");
  // One save and one successful delete. The deletes that failed are not counted.
  EXPECT_EQ(f.changes, 2);
}

// A regex over a local file answers questions about it one guess at a time,
// so read-only mode refuses every test that would read one or run a program.
TEST(FeedTools, ReadOnlyRefusesTestsThatReadLocally) {
  Fixture f;
  auto http = std::make_unique<httplib::Server>();
  http->Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("price 7", "text/plain"); });
  auto srv = Must(net::LoopbackServer::Start(std::move(http)));
  const std::string web = srv->BaseURL() + "/ok";
  const std::filesystem::path secret = f.dir.path() / "vault.key";
  // The regex picks 1234 out of this text, which makes a real read of the file visible in the
  // result.
  Must(files::WriteFileAtomic(secret, "pin 1234"));
  const std::string file = "file://" + secret.string();
  const std::string exec = "exec:cat " + secret.string();

  const Json rx = {{"extractKind", "regex"}, {"extractRule", "(\\d+)"}};
  // Takes the extra fields by value and lays them over a copy of rx, so the cases do not affect
  // each other.
  auto with = [&](Json extra) {
    Json a = rx;
    a.update(extra);
    return a;
  };
  // Saved while writing is allowed. They place the local file nowhere, in a fallback, and in the
  // main request, so the guard has to look at all the requests of a saved feed.
  for (auto [id, req, fb] : {std::tuple{"web", web, Json::array()}, {"webfile", web, Json::array({file})},
                             {"filemain", file, Json::array({web})}}) {
    auto r = call(f.srv, "feed_save", with({{"id", id}, {"name", id}, {"request", req}, {"fallbacks", fb}}));
    ASSERT_TRUE(r.ok) << r.text;
  }

  struct Case {
    const char* tool;
    Json args;
    // True means refused for reading locally. A feed_test marked false still fails, but with the
    // network error.
    bool refused;
  } cases[] = {
      {"feed_test", with({{"request", web}}), false},
      {"feed_test", with({{"request", file}}), true},
      {"feed_test", with({{"request", "curl " + file}}), true},
      {"feed_test", with({{"request", web}, {"fallbacks", {file}}}), true},
      {"feed_test", with({{"request", exec}}), true},
      {"feed_test", with({{"request", web}, {"fallbacks", {web, exec}}}), true},
      {"feed_test", {{"id", "web"}}, false},
      {"feed_test", {{"id", "webfile"}}, true},
      {"feed_test", {{"id", "filemain"}}, true},
      {"feed_get", {{"id", "filemain"}}, false},
      {"feed_list", Json::object(), false},
  };
  f.readOnly = true;
  for (const auto& c : cases) {
    auto r = call(f.srv, c.tool, c.args);
    // Three outcomes are told apart: the local-read refusal, the refusal to send a web request,
    // and plain success for the tools that only read saved feeds.
    if (c.refused) {
      EXPECT_EQ(r.text, "MCP 服务器现在是只读的，不能执行 feed_test") << c.args.dump();
    } else if (c.tool == std::string("feed_test")) {
      // A web request is not refused for reading locally; it is not sent.
      EXPECT_EQ(r.text, readOnlyNetworkError().Message()) << c.args.dump();
    } else {
      EXPECT_TRUE(r.ok) << c.args.dump() << ": " << r.text;
    }
  }
  // Writable, the same file tests read the file: the guard is what stops them.
  f.readOnly = false;
  EXPECT_EQ(call(f.srv, "feed_test", with({{"request", file}})).json()["numbers"], Json::array({1234}));
  EXPECT_EQ(call(f.srv, "feed_test", {{"id", "filemain"}}).json()["numbers"], Json::array({1234}));
}

}  // namespace
}  // namespace vf::mcpsvc
