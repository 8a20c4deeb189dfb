/*
 * Checks the path from pasted text to a Request, from the word splitter up to the entry point that
 * also takes plain addresses. Expected results compare whole header and cookie maps, so an entry
 * too many fails as well as a missing one. Error cases compare the full message, which ties them
 * to the wording in the parser. Each loop prints the input of the case that failed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/feed/feed.h"
#include "internal/feed/feed_internal.h"
#include "internal/feed/mux.h"

namespace vf::feed {
namespace {

using ::testing::ElementsAre;
using Map = std::map<std::string, std::string>;

TEST(SplitShell, Words) {
  struct Case {
    std::string in;
    std::vector<std::string> want;
  };
  // In the raw strings the backslashes are literal. The third case sets the quoting styles side by
  // side: single quotes keep a\"b whole, while double quotes unescape \" and leave \d alone.
  const std::vector<Case> cases = {
      {"a  b\tc", {"a", "b", "c"}},
      {"curl \\\n  -H x \\\r\n  url", {"curl", "-H", "x", "url"}},
      {R"('a\"b' "c\d" "e\"f\\g\$h\`i")", {R"(a\"b)", R"(c\d)", R"(e"f\g$h`i)"}},
      {R"(a\ b \x)", {"a b", "x"}},
      {"'' \"\"", {"", ""}},
      {"pre'mid'\"post\"", {"premidpost"}},
      {"end\\", {"end\\"}},
      {"全角　空格", {"全角", "空格"}},  // U+3000 separates words
  };
  for (const Case& c : cases) {
    auto r = splitShell(c.in);
    ASSERT_TRUE(r) << c.in << ": " << r.error().Message();
    EXPECT_EQ(*r, c.want) << c.in;
  }
  EXPECT_EQ(splitShell("a 'b").error().Message(), "单引号没有配对");
  // The last quote in this input is escaped, so it does not close the string.
  EXPECT_EQ(splitShell("a \"b\\\"").error().Message(), "双引号没有配对");
}

// A command as a browser's "Copy as cURL" writes it, over several lines.
TEST(ParseCurl, BrowserCopy) {
  // Cookies come from both -b and a lower-case cookie header here, and the user agent contains
  // escaped quotes.
  const std::string clean = R"(curl 'https://api.example.com/v1/quote?symbol=BTC&x=1' \
  -H 'accept: application/json, text/plain, */*' \
  -H 'accept-language: zh-CN,zh;q=0.9' \
  -b 'session=abc123; theme=dark' \
  -H 'cookie: lang=zh; session=fromheader' \
  -H "User-Agent: Mozilla/5.0 \"X\"" \
  --data-raw '{"q":"a b","n":1}' \
  --compressed)";
  auto r = ParseCurl(clean);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->URL, "https://api.example.com/v1/quote?symbol=BTC&x=1");
  EXPECT_EQ(r->Method, "POST");
  EXPECT_EQ(r->Body, R"({"q":"a b","n":1})");
  // The cookie header must be gone from the headers, since its content has moved to Cookies.
  EXPECT_EQ(r->Headers, (Map{{"accept", "application/json, text/plain, */*"},
                             {"accept-language", "zh-CN,zh;q=0.9"},
                             {"User-Agent", "Mozilla/5.0 \"X\""}}));
  // session is given twice and the header's value wins over the one from -b; theme, given only by
  // -b, survives.
  EXPECT_EQ(r->Cookies, (Map{{"lang", "zh"}, {"session", "fromheader"}, {"theme", "dark"}}));
}

TEST(ParseCurl, Options) {
  struct Case {
    std::string cmd;
    std::string method, url, body;
    Map headers, cookies;
  };
  // The cookie case with -H before -b shows that the header wins wherever it stands: b ends as 2,
  // not 3. An explicit -X PUT likewise holds against the POST that data would bring.
  const std::vector<Case> cases = {
      {"curl -X post http://a", "POST", "http://a", "", {}, {}},
      {"-XPUT http://a", "PUT", "http://a", "", {}, {}},
      {"curl -d a=1 --data b=2 http://a", "POST", "http://a", "a=1&b=2", {}, {}},
      {"curl -X PUT -d a http://a", "PUT", "http://a", "a", {}, {}},
      {"curl -d '' http://a", "POST", "http://a", "", {}, {}},
      {"curl --data-urlencode 'a b' http://a", "POST", "http://a", "a b", {}, {}},
      {"curl -H 'Cookie: a=1; b=2' -b b=3 http://a", "GET", "http://a", "", {}, {{"a", "1"}, {"b", "2"}}},
      {"curl -b 'x=1;;=2; y' http://a", "GET", "http://a", "", {}, {{"x", "1"}}},
      {"curl -sSL -k http://a", "GET", "http://a", "", {}, {}},
      {"curl -u user http://a", "GET", "http://a", "", {{"Authorization", "Basic dXNlcg=="}}, {}},
      {"curl -u 'u:p:w' -A ua -e ref http://a", "GET", "http://a", "",
       {{"Authorization", "Basic dTpwOnc="}, {"User-Agent", "ua"}, {"Referer", "ref"}}, {}},
      {"curl -A one -H 'User-Agent: two' http://a", "GET", "http://a", "", {{"User-Agent", "two"}}, {}},
      {"curl http://a --url http://b", "GET", "http://b", "", {}, {}},
      {"curl -H 'X-Empty:' http://a", "GET", "http://a", "", {{"X-Empty", ""}}, {}},
  };
  for (const Case& c : cases) {
    auto r = ParseCurl(c.cmd);
    ASSERT_TRUE(r) << c.cmd << ": " << r.error().Message();
    EXPECT_EQ(r->Method, c.method) << c.cmd;
    EXPECT_EQ(r->URL, c.url) << c.cmd;
    EXPECT_EQ(r->Body, c.body) << c.cmd;
    EXPECT_EQ(r->Headers, c.headers) << c.cmd;
    EXPECT_EQ(r->Cookies, c.cookies) << c.cmd;
  }
}

TEST(ParseCurl, Errors) {
  struct Case {
    std::string cmd, want;
  };
  const std::vector<Case> cases = {
      {"", "没有 curl 命令"},
      {"curl", "没有 curl 命令"},
      {"CURL http://a", "多余的内容：http://a"},
      {"curl http://a -H", "参数 -H 后面缺少内容"},
      {"curl http://a --data", "参数 --data 后面缺少内容"},
      {"curl -H nocolon http://a", "请求头格式不对：nocolon"},
      {"curl -b cookies.txt http://a",
       "不支持从文件读取 cookie，请把 cookie 直接写在命令里，例如 -b 'name=value'"},
      {"curl -d @body.json http://a", "不支持从文件读取请求体，请把内容直接写在命令里"},
      {"curl -sX http://a", "不认识的参数 -sX，这个 curl 命令暂时不能用"},
      {"curl -G http://a", "不认识的参数 -G，这个 curl 命令暂时不能用"},
      {"curl --url http://b http://a", "多余的内容：http://a"},
      {"curl -H 'a: b'", "命令里没有地址"},
      {"curl 'http://a", "单引号没有配对"},
  };
  for (const Case& c : cases) {
    auto r = ParseCurl(c.cmd);
    ASSERT_FALSE(r) << c.cmd;
    EXPECT_EQ(r.error().Message(), c.want) << c.cmd;
  }
}

TEST(ParseRequest, Texts) {
  // The first line is only "curl", which is enough to choose the command parser. The line break
  // then counts as a space, even without a backslash.
  auto r = ParseRequest("  curl\n  -H 'cookie: a=1' http://a  ");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->URL, "http://a");
  EXPECT_EQ(r->Cookies, (Map{{"a", "1"}}));
  EXPECT_TRUE(r->Headers.empty());

  r = ParseRequest("https://example.com/x");
  ASSERT_TRUE(r) << r.error().Message();
  // The method is left empty here, unlike in ParseCurl, which fills in GET.
  EXPECT_EQ(r->Method, "");
  EXPECT_EQ(r->Body, "");

  // The two blank lines go, the two leading spaces stay, and the final CRLF is trimmed with the
  // rest of the text.
  r = ParseRequest("https://example.com/x\n\n\n  {\"a\":1}\r\n");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Method, "POST");
  EXPECT_EQ(r->Body, "  {\"a\":1}");

  r = ParseRequest("tcp://127.0.0.1:7000\nPING");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Body, "PING\n");
  EXPECT_EQ(r->Method, "");

  // An exec address needs no slashes, and its body gets no newline added, unlike the tcp body
  // above.
  r = ParseRequest("exec:cat\nhello");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Body, "hello");

  // The parser builds this list from Schemes(), so a change to the schemes it returns changes the
  // text expected here.
  const std::string schemeMsg =
      "需要 curl 命令，或以 exec://、file://、http://、https://、tcp:// 开头的地址";
  EXPECT_EQ(ParseRequest(" \n ").error().Message(), "没有请求");
  EXPECT_EQ(ParseRequest("curl\thttp://a").error().Message(), schemeMsg);
  EXPECT_EQ(ParseRequest("ftp://a").error().Message(), schemeMsg);
  EXPECT_EQ(ParseRequest("example.com").error().Message(), schemeMsg);
  // The address form is validated.
  EXPECT_EQ(ParseRequest("http:///path").error().Message(), "地址必须是完整的 http 或 https 地址");
}

TEST(OnlyIgnoredFlags, Words) {
  EXPECT_TRUE(onlyIgnoredFlags("-sSL"));
  EXPECT_TRUE(onlyIgnoredFlags("-sv"));
  EXPECT_FALSE(onlyIgnoredFlags("-sG"));
  // A second dash marks a long option, whose letters must not be read as a bundle.
  EXPECT_FALSE(onlyIgnoredFlags("--s"));
  EXPECT_FALSE(onlyIgnoredFlags("-"));
}

}  // namespace
}  // namespace vf::feed
