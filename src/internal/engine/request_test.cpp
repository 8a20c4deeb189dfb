/*
 * Pins down how a JSON source description turns into a request, its fallbacks and its cache key.
 * Tests of a single source go through requestOf, which parses the text and expands placeholders
 * against one fixed clock, so dates and keys can be compared with constants. The BuildRequests
 * tests fill a Meta with named sources and look the requests, keys and headers up by those names.
 * Several tests guard one order: keys are taken before secrets go in. The last test checks the
 * list and query helpers by themselves.
 */
#include "internal/engine/request.h"

#include <gtest/gtest.h>

#include "internal/base/text.h"

namespace vf::engine {
namespace {

using namespace std::chrono;

// 15 March 2024, 10:00 at UTC+8.
const ZonedTime now{sys_days(year(2024) / 3 / 15) + hours(2), 8 * 3600};

Source parse(std::string_view text) { return Must(Source::fromJson(Must(json::Parse(text)))); }

// The clock is fixed at now, so {end} gives 2024-03-15 and {start} gives 2024-02-14, thirty days
// earlier.
Request requestOf(std::string_view text, const std::map<std::string, std::string>& vars = {}) {
  return parse(text).Request(now, vars);
}

TEST(RequestTest, DeclaredFormsGiveTheSameRequest) {
  // The object form has spaces around its URL; they must be trimmed, or both the URL and the key
  // would differ from the other two forms.
  for (const char* form : {R"("https://x/a")", R"(["https://x/a"])", R"({"url":" https://x/a "})"}) {
    Request r = requestOf(form);
    EXPECT_EQ(r.Method, "GET") << form;
    EXPECT_EQ(r.URL, "https://x/a") << form;
    EXPECT_TRUE(r.Fallbacks.empty()) << form;
    EXPECT_EQ(r.CacheKey(), "https://x/a") << form;
  }
}

TEST(RequestTest, FallbacksBorrowOnlyWhenGivenAsBareURL) {
  // The method is declared in lower case to check that it comes out as PUT.
  Request own = requestOf(R"(["https://x/a", {"url":"https://y/b","method":"put","body":"{}"}])");
  ASSERT_EQ(own.Fallbacks.size(), 1u);
  EXPECT_EQ(own.Fallbacks[0].Method, "PUT");
  EXPECT_EQ(own.Fallbacks[0].Body, "{}");

  Request bare = requestOf(
      R"([{"url":"https://x/a","method":"POST","body":"{\"d\":\"{end}\"}","query":{"q":"1"},
           "headers":{"X-A":"main","X-B":"main"}},
          "https://y/b", {"url":"https://z/c","headers":{"x-a":"own"}}])");
  ASSERT_EQ(bare.Fallbacks.size(), 2u);
  const Request& fb = bare.Fallbacks[0];
  EXPECT_EQ(fb.Method, "POST");
  EXPECT_EQ(fb.Body, R"({"d":"2024-03-15"})");
  EXPECT_EQ(fb.URL, "https://y/b?q=1");
  // A fallback's own header wins over the main one of the same name, in any case.
  EXPECT_EQ(bare.Fallbacks[1].Headers, (std::map<std::string, std::string>{{"X-B", "main"}, {"x-a", "own"}}));
  EXPECT_EQ(bare.Fallbacks[1].Method, "GET");

  // Requests() lays out the main request and its fallbacks as one flat list, main first. The main
  // entry there has no fallbacks left, so walking the list does not meet them twice.
  auto attempts = bare.Requests();
  ASSERT_EQ(attempts.size(), 3u);
  EXPECT_TRUE(attempts[0].Fallbacks.empty());
  EXPECT_EQ(attempts[2].URL, "https://z/c");
}

TEST(RequestTest, EmptyFallbacksAreDroppedButNotTheMainRequest) {
  Request r = requestOf(R"(["{main}", "{mirror}", " ", "https://y/{mirror}b"])", {{"main", ""}, {"mirror", ""}});
  EXPECT_EQ(r.URL, "");
  ASSERT_EQ(r.Fallbacks.size(), 1u);
  EXPECT_EQ(r.Fallbacks[0].URL, "https://y/b");
}

TEST(RequestTest, QueryIsEncodedInNameOrder) {
  struct Case {
    std::string source;
    std::string url;
  };
  // In the first case b is declared before a, yet a comes first in the URL. A space becomes + and
  // & becomes %26, so a value cannot split the query. The second case has a query already, so the
  // new pair joins with & instead of ?.
  const Case cases[] = {
      {R"({"url":"https://x/a","query":{"b":"x y&z","a":"{city}"}})", "https://x/a?a=%E5%8C%97%E4%BA%AC&b=x+y%26z"},
      {R"({"url":"https://x/a?k=1","query":{"from":"{start}"}})", "https://x/a?k=1&from=2024-02-14"},
  };
  for (const Case& c : cases) EXPECT_EQ(requestOf(c.source, {{"city", "北京"}}).URL, c.url) << c.source;
}

TEST(RequestTest, CacheKeys) {
  auto key = [](std::string_view src) { return requestOf(src).CacheKey(); };
  const std::string withHeader = key(R"({"url":"https://x/a","headers":{"X-Key":"v"}})");
  // A plain GET has its bare URL as key; a header makes the key spell out the method and adds a
  // #hdr part ending in a 16-digit hex digest.
  ASSERT_TRUE(withHeader.starts_with("GET https://x/a\n\n#hdr ")) << withHeader;
  const std::string digest = withHeader.substr(withHeader.size() - 16);
  EXPECT_EQ(digest.size(), 16u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Header names are compared without case, so this is the same request. A different value must
  // give a different key, or two requests would share one cache entry.
  EXPECT_EQ(key(R"({"url":"https://x/a","headers":{"x-KEY":"v"}})"), withHeader);
  EXPECT_NE(key(R"({"url":"https://x/a","headers":{"X-Key":"w"}})"), withHeader);

  EXPECT_EQ(key(R"({"url":"https://x/a","method":"post","body":"{}"})"), "POST https://x/a\n{}");
  // Paging goes into the key too, so a paged and an unpaged fetch of one URL are kept apart.
  EXPECT_EQ(key(R"({"url":"https://x/a","paging":{"param":"p","pages":3,"items":"data.list"}})"),
            "GET https://x/a\n\n#paged p 0 0 3 data.list");
  // Fallbacks take no part.
  EXPECT_EQ(key(R"(["https://x/a","https://y/b"])"), "https://x/a");
}

TEST(RequestTest, CredentialsGoInAfterTheKeyIsTaken) {
  Request r = requestOf(R"(["https://x/a?t={cred.acct.token}", "https://y/b?t={cred.acct.token}"])");
  // Taken before the expansion and compared again after it: the key must neither change nor
  // contain the secret.
  const std::string before = r.CacheKey();
  r.ExpandCredentials([](std::string_view s) { return text::ReplaceAll(s, "{cred.acct.token}", "SECRET"); });
  EXPECT_EQ(r.URL, "https://x/a?t=SECRET");
  EXPECT_EQ(r.Fallbacks[0].URL, "https://y/b?t=SECRET");
  EXPECT_EQ(r.ShownURL, "https://x/a?t={cred.acct.token}");
  EXPECT_EQ(r.CacheKey(), before);
  EXPECT_EQ(r.CacheKey().find("SECRET"), std::string::npos);
}

TEST(RequestTest, BuildRequestsSetsExpandedSourceHeaders) {
  Meta m;
  m.Sources["quote"] = parse(R"({"url":"https://x/q/{coin}","headers":{"x-token":"old","Accept":"*/*"}})");
  m.Sources["plain"] = parse(R"("https://x/p")");
  // X-Token replaces the x-token that the source declares, whatever the case, while Accept stays
  // because nothing overrides it.
  m.SourceHeaders["quote"] = {{"X-Token", "{cred.k.token}"}, {"X-Coin", "{coin}"}};
  auto cred = [](std::string_view s) { return text::ReplaceAll(s, "{cred.k.token}", "SECRET"); };

  // With no credential callback the {cred.k.token} placeholder passes through untouched; {coin} is
  // expanded either way.
  SourceRequests plain = BuildRequests(m, now, {{"coin", "btc"}});
  const Request& q = plain.Requests.at("quote");
  EXPECT_EQ(q.URL, "https://x/q/btc");
  EXPECT_EQ(q.Headers, (std::map<std::string, std::string>{
                           {"Accept", "*/*"}, {"X-Coin", "btc"}, {"X-Token", "{cred.k.token}"}}));
  EXPECT_EQ(plain.Keys.at("plain"), "https://x/p");
  EXPECT_EQ(plain.Headers.at("quote").at("X-Coin"), "btc");

  SourceRequests withCred = BuildRequests(m, now, {{"coin", "btc"}}, cred);
  EXPECT_EQ(withCred.Requests.at("quote").Headers.at("X-Token"), "SECRET");
  EXPECT_EQ(withCred.Headers.at("quote").at("X-Token"), "SECRET");
  // The keys are those of the requests before the secret went in.
  EXPECT_EQ(withCred.Keys, plain.Keys);
}

TEST(RequestTest, PasswordValuesStayOutOfKeys) {
  Meta m;
  // Only the variable of type password is kept out of keys and shown URLs. The ordinary city still
  // appears in the key as c=oslo.
  m.Vars = {Var{.Key = "apikey", .Type = "password"}, Var{.Key = "city"}};
  m.Sources["w"] = parse(R"(["https://x/w?key={apikey}&c={city}", "https://y/w?key={apikey}"])");
  m.Sources["p"] = parse(R"({"url":"https://x/p","method":"POST","body":"{\"k\":\"{apikey}\"}"})");
  SourceRequests out = BuildRequests(m, now, {{"apikey", "hunter2"}, {"city", "oslo"}});
  const Request& w = out.Requests.at("w");
  EXPECT_EQ(w.URL, "https://x/w?key=hunter2&c=oslo");
  EXPECT_EQ(w.Fallbacks.at(0).URL, "https://y/w?key=hunter2");
  EXPECT_EQ(out.Requests.at("p").Body, R"({"k":"hunter2"})");
  for (const auto& [name, key] : out.Keys) EXPECT_EQ(key.find("hunter2"), std::string::npos) << key;
  EXPECT_NE(out.Keys.at("w").find("c=oslo"), std::string::npos);
  EXPECT_EQ(w.ShownURL.find("hunter2"), std::string::npos);
  EXPECT_EQ(w.Fallbacks.at(0).ShownURL.find("hunter2"), std::string::npos);
  EXPECT_FALSE(w.Fallbacks.at(0).ShownURL.empty());
  // Another password gives another key.
  EXPECT_NE(BuildRequests(m, now, {{"apikey", "other"}, {"city", "oslo"}}).Keys.at("w"), out.Keys.at("w"));
}

TEST(RequestTest, ListAtKeepsElementsAsWritten) {
  struct Case {
    std::string body;
    std::string path;
    std::optional<std::vector<std::string>> want;
  };
  const Case cases[] = {
      {R"( [1.50, "\u00e9", {"a" : [1]}] )", "", std::vector<std::string>{"1.50", R"("\u00e9")", R"({"a" : [1]})"}},
      {R"({"data":{"list":[12345678901234567890123]}})", "data.list",
       std::vector<std::string>{"12345678901234567890123"}},
      {R"({"data":{"list":[]}})", "data.list", std::vector<std::string>{}},
      {R"({"data":{"list":{}}})", "data.list", std::nullopt},
      {R"({"data":[1]})", "data.list", std::nullopt},
      {R"({"data":[1]})", "", std::nullopt},
      {"not json", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(listAt(c.body, c.path), c.want) << c.body;
  // The name is encoded like a value, and an empty name is kept, not skipped.
  EXPECT_EQ(withQuery("https://x/a", "p g", "1"), "https://x/a?p+g=1");
  EXPECT_EQ(withQuery("https://x/a?b=2", "", "1"), "https://x/a?b=2&=1");
}

}  // namespace
}  // namespace vf::engine
