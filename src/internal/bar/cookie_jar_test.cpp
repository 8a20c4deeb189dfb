#include "internal/bar/cookie_jar.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include "internal/base/files.h"

namespace vf::bar {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string readFile(const fs::path& p) { return Must(files::ReadFile(p)); }
mode_t modeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

struct JarTest : ::testing::Test {
  files::TempDir dir;
  FakeClock clock;
  fs::path path() const { return dir.path() / "bars" / "demo" / "cookies.json"; }
  std::unique_ptr<CookieJar> open() { return Must(CookieJar::New(path().string(), clock)); }
  static std::unique_ptr<CookieJar> memory(const Clock& c) { return Must(CookieJar::New("", c)); }
};

TEST_F(JarTest, FileIsByteExact) {
  auto jar = open();
  StoredCookie sid{"sid", "a<b>&c", " .Example.COM ", "/api"};
  sid.Expires = clock.Now() + 86401500ms;
  sid.Secure = true;
  sid.SameSite = "Lax";
  ASSERT_TRUE(jar->Set(sid));
  StoredCookie plain{"plain", "1", "host.test", ""};
  plain.HttpOnly = true;
  ASSERT_TRUE(jar->Set(plain));
  EXPECT_EQ(readFile(path()), readFile("testdata/cookies.json"));
  EXPECT_EQ(modeOf(path()), 0600u);
  EXPECT_EQ(modeOf(path().parent_path()), 0755u);
  for (const auto& e : fs::directory_iterator(path().parent_path()))
    EXPECT_EQ(e.path().filename(), "cookies.json");  // no temporary file left behind

  // Emptied by removals: []; emptied by a full clear: null.
  ASSERT_EQ(*jar->Delete("", "", ""), 2u);
  EXPECT_EQ(readFile(path()), "{\n  \"cookies\": []\n}\n");
  ASSERT_TRUE(jar->Clear(""));
  EXPECT_EQ(readFile(path()), "{\n  \"cookies\": null\n}\n");

  // The fixture reads back as written.
  fs::copy_file("testdata/cookies.json", path(), fs::copy_options::overwrite_existing);
  ASSERT_TRUE(jar->Reload());
  auto list = jar->List();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Name, "sid");
  EXPECT_EQ(list[0].Expires, clock.Now() + 86401500ms);
  EXPECT_EQ(list[1].Expires, ZeroTime);
}

TEST_F(JarTest, LoadingForms) {
  fs::create_directories(path().parent_path());
  auto write = [&](std::string_view text) { ASSERT_TRUE(files::WriteFileAtomic(path(), text)); };
  EXPECT_EQ(open()->Count(), 0u);  // missing file
  write("  \n");
  EXPECT_EQ(open()->Count(), 0u);
  write(R"([{"name":"a","value":"1","domain":"h","expires":"0001-01-01T00:00:00Z"},
           {"name":"old","value":"1","domain":"h","expires":"2001-01-01T00:00:00+02:00"}])");
  EXPECT_EQ(open()->Count(), 1u);  // bare list; the expired one is dropped
  write(R"({"cookies": null, "other": 1})");
  EXPECT_EQ(open()->Count(), 0u);
  write("not json");
  EXPECT_FALSE(CookieJar::New(path().string(), clock));
}

TEST_F(JarTest, SetCookiesFromResponses) {
  auto jar = memory(clock);
  auto set = [&](std::string_view url, ResponseCookie c) { jar->SetCookies(url, {std::move(c)}); };
  set("https://a.example.com/x/y", {.Name = "parent", .Value = "1", .Domain = ".EXAMPLE.com"});
  set("https://a.example.com/x/y", {.Name = "unrelated", .Value = "1", .Domain = "other.com"});
  set("https://a.example.com/x/y", {.Name = "nodot", .Value = "1", .Domain = "com"});
  // A public suffix is no domain of a site, however many labels it has.
  set("https://shop.example.co.uk/", {.Name = "suffix", .Value = "1", .Domain = "co.uk"});
  set("https://me.github.io/", {.Name = "hosted", .Value = "1", .Domain = "github.io"});
  set("https://shop.example.co.uk/", {.Name = "site", .Value = "1", .Domain = "example.co.uk"});
  // A host that only ends with the domain's text is not inside it.
  set("https://badexample.com/", {.Name = "lookalike", .Value = "1", .Domain = "example.com"});
  set("https://a.badexample.com/", {.Name = "lookalike2", .Value = "1", .Domain = ".example.com"});
  set("https://a.example.com/a/b/c", {.Name = "deep", .Value = "1"});
  set("https://a.example.com/a", {.Name = "top", .Value = "1"});
  set("https://a.example.com", {.Name = "empty", .Value = "1"});
  set("https://a.example.com/", {.Name = "  ", .Value = "1"});
  set("https://a.example.com/", {.Name = "same", .Value = "1", .SameSite = "strict"});

  auto list = jar->List();
  std::vector<std::tuple<std::string, std::string, std::string, std::string>> got;
  for (const auto& c : list) got.emplace_back(c.Domain, c.Path, c.Name, c.SameSite);
  EXPECT_EQ(got, (decltype(got){{".example.co.uk", "/", "site", ""},
                                {".example.com", "/x", "parent", ""},
                                {"a.example.com", "/", "empty", ""},
                                {"a.example.com", "/", "same", "Strict"},
                                {"a.example.com", "/", "top", ""},
                                {"a.example.com", "/a/b", "deep", ""}}));

  // Max-Age 0 and a past Expires remove and store nothing.
  set("https://a.example.com/x/y", {.Name = "parent", .Domain = "example.com", .MaxAge = 0});
  set("https://a.example.com/a", {.Name = "top", .Expires = clock.Now() - 1s});
  set("https://a.example.com/a", {.Name = "gone", .Expires = clock.Now() - 1s});
  set("https://a.example.com/a", {.Name = "brief", .Value = "v", .MaxAge = 10});
  EXPECT_EQ(jar->Count(), 5u);
  EXPECT_EQ(jar->HeaderFor("https://a.example.com/"), "brief=v; empty=1; same=1");
  clock.Advance(10s);
  EXPECT_EQ(jar->HeaderFor("https://a.example.com/"), "empty=1; same=1");

  // A Domain naming the host itself while the host is a public suffix keeps
  // the cookie host-only: no sibling site under the suffix is sent it.
  for (const std::string host : {"s3.amazonaws.com", "github.io"}) {
    auto own = memory(clock);
    own->SetCookies("https://" + host + "/", {{.Name = "sid", .Value = "1", .Domain = "." + host}});
    ASSERT_EQ(own->List().size(), 1u) << host;
    EXPECT_EQ(own->List()[0].Domain, host);
    EXPECT_EQ(own->HeaderFor("https://" + host + "/"), "sid=1");
    EXPECT_EQ(own->HeaderFor("https://bucket." + host + "/"), "") << host;
  }
}

TEST_F(JarTest, CookiesMatchPathHostAndScheme) {
  auto jar = memory(clock);
  auto put = [&](std::string name, std::string domain, std::string path, bool secure = false) {
    StoredCookie c{std::move(name), "v", std::move(domain), std::move(path)};
    c.Secure = secure;
    ASSERT_TRUE(jar->Set(std::move(c)));
  };
  put("api", "h.test", "/api");
  put("slash", "h.test", "/api/");
  put("root", "h.test", "/");
  put("sec", "h.test", "/", true);
  put("dom", ".h.test", "/");
  struct Case {
    const char* url;
    const char* want;
  };
  const Case cases[] = {
      {"http://h.test/api", "api=v; dom=v; root=v"},
      {"http://h.test/api/x", "slash=v; api=v; dom=v; root=v"},
      {"http://h.test/apix", "dom=v; root=v"},
      {"https://h.test/", "dom=v; root=v; sec=v"},
      {"http://sub.h.test/", "dom=v"},
      {"http://xh.test/", ""},
      {"::bad", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(jar->HeaderFor(c.url), c.want) << c.url;
}

TEST_F(JarTest, KeepsTheLast512) {
  auto jar = memory(clock);
  for (int i = 0; i < 512; ++i)
    ASSERT_TRUE(jar->Set({"c" + std::to_string(i), "v", "h.test", "/"}));
  ASSERT_TRUE(jar->Set({"c0", "updated", "h.test", "/"}));  // keeps its place at the front
  EXPECT_EQ(jar->Count(), 512u);
  ASSERT_TRUE(jar->Set({"c512", "v", "h.test", "/"}));
  auto list = jar->List();
  EXPECT_EQ(list.size(), 512u);
  EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](auto& c) { return c.Name == "c0"; }));
}

// Bytes are bounded as well as the count, whichever way a cookie comes in:
// past the jar's bound the cookies stored first are evicted, as past the
// count bound; a cookie past its own bound is refused (Set) or dropped (a
// response), changing nothing; a replaced value and an expired cookie do not
// count.
TEST_F(JarTest, BoundedInBytes) {
  auto jar = memory(clock);
  auto names = [](CookieJar& j) {
    std::set<std::string> out;
    for (const StoredCookie& c : j.List()) out.insert(c.Name);
    return out;
  };
  auto weight = [](CookieJar& j) {
    size_t n = 0;
    for (const StoredCookie& c : j.List()) n += c.Name.size() + c.Value.size() + c.Domain.size() + c.Path.size();
    return n;
  };
  const std::string big(4000, 'v');  // weighs 4000 + name + "h.test" + "/"
  ASSERT_TRUE(jar->Set({"keep", "1", "h.test", "/"}));
  auto tooLarge = jar->Set({"k", std::string(4096, 'x'), "h.test", "/"});  // name + value: 4097
  ASSERT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.error().Message(), "cookie size limit (4096) exceeded");
  StoredCookie soon{"soon", big, "h.test", "/"};
  soon.Expires = clock.Now() + 1s;
  ASSERT_TRUE(jar->Set(soon));
  for (int i = 0; i < 260; ++i) ASSERT_TRUE(jar->Set({"c" + std::to_string(i), big, "h.test", "/"}));
  const std::set<std::string> full = names(*jar);
  ASSERT_EQ(full.size(), 262u);
  ASSERT_EQ(weight(*jar), 1046773u);  // less than one more cookie is free

  // At the bound a value of the same size takes the old one's place and
  // evicts nothing.
  ASSERT_TRUE(jar->Set({"c100", std::string(4000, 'w'), "h.test", "/"}));
  EXPECT_EQ(names(*jar), full);
  clock.Advance(2s);  // "soon" expires and frees its bytes
  ASSERT_TRUE(jar->Set({"c260", big, "h.test", "/"}));
  EXPECT_TRUE(names(*jar).contains("keep"));
  // Past it, the oldest make room: "keep" alone is not enough, "c0" goes too.
  ASSERT_TRUE(jar->Set({"c261", big, "h.test", "/"}));
  std::set<std::string> after = names(*jar);
  EXPECT_EQ(after.size(), 261u);
  EXPECT_FALSE(after.contains("keep"));
  EXPECT_FALSE(after.contains("c0"));
  EXPECT_TRUE(after.contains("c1"));
  EXPECT_TRUE(after.contains("c261"));
  EXPECT_LE(weight(*jar), CookieJarMaxBytes);

  ResponseCookie huge{.Name = "r", .Value = std::string(5000, 'x')};
  ResponseCookie fine{.Name = "s", .Value = big};
  jar->SetCookies("http://h.test/", {huge, fine});
  after = names(*jar);
  EXPECT_FALSE(after.contains("r"));
  EXPECT_TRUE(after.contains("s"));
  EXPECT_FALSE(after.contains("c1"));
  EXPECT_LE(weight(*jar), CookieJarMaxBytes);

  // A file an older version wrote above the bound: the next cookie stored
  // brings the jar back under it, oldest first (o0-o8 weigh 4009 each).
  Json list = Json::array();
  for (int i = 0; i < 270; ++i) list.push_back(StoredCookie{"o" + std::to_string(i), big, "h.test", "/"}.toJson());
  fs::create_directories(path().parent_path());
  ASSERT_TRUE(files::WriteFileAtomic(path(), json::Dump(Json{{"cookies", list}})));
  auto loaded = open();
  ASSERT_EQ(weight(*loaded), 1082860u);
  ASSERT_TRUE(loaded->Set({"n", "1", "h.test", "/"}));
  after = names(*loaded);
  EXPECT_EQ(after.size(), 262u);
  EXPECT_FALSE(after.contains("o8"));
  EXPECT_TRUE(after.contains("o9"));
  EXPECT_TRUE(after.contains("n"));
  EXPECT_LE(weight(*loaded), CookieJarMaxBytes);
}

// A site that refreshes its oldest cookie (the session, set first) with a
// longer value at the bound keeps it: the eviction passes over the cookie just
// stored, and the next-oldest goes.
TEST_F(JarTest, BoundedInBytesKeepsTheCookieJustStored) {
  auto jar = memory(clock);
  const std::string big(4000, 'v');
  ASSERT_TRUE(jar->Set({"session", std::string(100, 's'), "h.test", "/"}));
  for (int i = 0; i <= 260; ++i) ASSERT_TRUE(jar->Set({"c" + std::to_string(i), big, "h.test", "/"}));
  size_t weight = 0;
  for (const StoredCookie& c : jar->List()) weight += c.Name.size() + c.Value.size() + c.Domain.size() + c.Path.size();
  ASSERT_LE(weight, CookieJarMaxBytes);
  ASSERT_GT(weight + 3900, CookieJarMaxBytes);  // the longer session passes the bound

  ASSERT_TRUE(jar->Set({"session", big, "h.test", "/"}));
  std::map<std::string, std::string> kept;
  for (const StoredCookie& c : jar->List()) kept[c.Name] = c.Value;
  EXPECT_EQ(kept.size(), 261u);
  ASSERT_TRUE(kept.contains("session"));
  EXPECT_EQ(kept.at("session"), big);
  EXPECT_FALSE(kept.contains("c0"));
  EXPECT_TRUE(kept.contains("c1"));
}

TEST_F(JarTest, WritingAndDeleting) {
  auto jar = memory(clock);
  EXPECT_EQ(jar->Set({" ", "v", "h"}).error().Message(), "cookie name cannot be empty");
  EXPECT_EQ(jar->Set({"n", "v", " "}).error().Message(), "cookie domain cannot be empty");

  ASSERT_TRUE(jar->Set({"a", "1", "h.test", "/"}));
  StoredCookie stale{"a", "2", "h.test", "/"};
  stale.Expires = clock.Now();
  ASSERT_TRUE(jar->Set(stale));  // an expired Set deletes
  EXPECT_EQ(jar->Count(), 0u);

  ASSERT_TRUE(jar->Set({"a", "1", "h.test", "/"}));
  ASSERT_TRUE(jar->Set({"b", "1", ".h.test", "/"}));
  ASSERT_TRUE(jar->Set({"c", "1", "other.test", "/"}));
  EXPECT_EQ(*jar->Delete(".H.test", "", ""), 2u);
  EXPECT_EQ(*jar->DeleteForHost("other.test", "x"), 0u);
  EXPECT_EQ(*jar->DeleteForHost(" OTHER.test ", ""), 1u);

  EXPECT_EQ(*jar->SetHeader("https://H.test/p", "Cookie: a=1; =x; bare; b = 2 "), 2u);
  EXPECT_EQ(jar->HeaderFor("https://h.test/"), "a=1; b=2");
  EXPECT_TRUE(jar->List()[0].Secure);
  EXPECT_EQ(jar->SetHeader("https://h.test", "cookie:").error().Message(),
            "没有解析到有效的 Cookie（格式：name=value; name2=value2）");
  EXPECT_EQ(jar->SetHeader("ftp://h.test", "a=1").error().Message(), "需要有效的 http/https 目标地址");

  auto imp = jar->ImportCurl("curl 'http://c.test/x' -b 'b=2; a=1'");
  ASSERT_TRUE(imp) << imp.error().Message();
  EXPECT_EQ(imp->URL, "http://c.test/x");
  EXPECT_EQ(imp->Count, 2u);
  EXPECT_EQ(jar->HeaderFor("http://c.test/"), "a=1; b=2");
  std::string url;
  EXPECT_EQ(jar->ImportCurl("curl http://c.test/y", &url).error().Message(),
            "curl 命令中没有找到 Cookie（请确认包含 -b 或 -H 'Cookie: ...'）");
  EXPECT_EQ(url, "http://c.test/y");
}

TEST_F(JarTest, ClearWithDomainStillWrites) {
  auto jar = open();
  ASSERT_TRUE(jar->Clear("nothing.test"));
  EXPECT_EQ(readFile(path()), "{\n  \"cookies\": null\n}\n");
}

TEST_F(JarTest, ReReadsAFileChangedByAnotherWriter) {
  auto a = open();
  auto b = open();
  ASSERT_TRUE(a->Set({"fromA", "1", "h.test", "/"}));
  ASSERT_TRUE(b->Set({"fromB", "1", "h.test", "/"}));  // must not drop fromA
  EXPECT_EQ(a->HeaderFor("http://h.test/"), "fromA=1; fromB=1");
  auto c = open();
  EXPECT_EQ(c->Count(), 2u);
}

TEST(MaskValueTest, Forms) {
  EXPECT_EQ(MaskValue(""), "");
  EXPECT_EQ(MaskValue("abcdef"), "***");
  EXPECT_EQ(MaskValue("abcdefg"), "ab\u2026fg (7 chars)");
  EXPECT_EQ(MaskValue("abcdefghij"), "ab\u2026ij (10 chars)");
}

TEST(SetCookieTest, ParsesAttributes) {
  auto c = ParseSetCookie(
      "sid=\"x=1\"; Domain=.a.test; Path=/p; Max-Age=60; Secure; HttpOnly; SameSite=None; "
      "Expires=Wed, 21 Oct 2015 07:28:00 GMT");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Name, "sid");
  EXPECT_EQ(c->Value, "x=1");
  EXPECT_EQ(c->Domain, ".a.test");
  EXPECT_EQ(c->Path, "/p");
  EXPECT_EQ(c->MaxAge, 60);
  EXPECT_TRUE(c->Secure && c->HttpOnly);
  EXPECT_EQ(c->SameSite, "None");
  EXPECT_EQ(FormatTime(*c->Expires), "2015-10-21T07:28:00Z");
  // Two-digit years are 1970-2069. Dates past what the clock holds clamp
  // instead of wrapping: year 9999 is "never" and keeps the cookie, a date
  // before September 1677 is past and removes it.
  for (auto [attr, want] : std::vector<std::pair<std::string, std::string>>{
           {"expires=Thu, 01-Jan-30 00:00:00 GMT", "2030-01-01T00:00:00Z"},
           {"expires=Sat, 31-Dec-99 23:59:59 GMT", "1999-12-31T23:59:59Z"},
           {"Expires=Fri, 31 Dec 9999 23:59:59 GMT", FormatTime(Time::max())},
           {"expires=Mon, 01-Jan-2262 00:00:00 GMT", "2262-01-01T00:00:00Z"},
           {"expires=Wed, 12-Apr-2262 00:00:00 GMT", FormatTime(Time::max())},
           {"Expires=Sat, 01 Jan 1000 00:00:00 GMT", FormatTime(Time::min())},
       }) {
    auto far = ParseSetCookie("a=1; " + attr);
    ASSERT_TRUE(far && far->Expires) << attr;
    EXPECT_EQ(FormatTime(*far->Expires), want) << attr;
  }
  EXPECT_FALSE(ParseSetCookie("novalue"));
  EXPECT_FALSE(ParseSetCookie("=v"));
}

// cookies.json times near the ends of what the clock holds: what reads must
// write back to a text that reads to the same time, whatever its offset.
TEST(TimeTest, FileTimesReadBackAsWritten) {
  for (auto [text, written] : std::vector<std::pair<std::string, std::string>>{
           {"2261-12-31T23:59:59.999999999-05:30", "2262-01-01T05:29:59.999999999Z"},
           {"2262-04-11T23:47:15.5Z", "2262-04-11T23:47:15.5Z"},
           {"2262-04-12T00:00:00+01:00", "2262-04-11T23:00:00Z"},
           {"2262-04-12T00:00:00Z", FormatTime(Time::max())},
           {"9999-99-99T99:99:99Z", FormatTime(Time::max())},
           {"1677-09-21T00:12:45-01:00", "1677-09-21T01:12:45Z"},
           {"1677-09-21T00:12:44Z", "0001-01-01T00:00:00Z"},
           {"0000-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
       }) {
    auto t = ParseTime(text);
    ASSERT_TRUE(t) << text;
    EXPECT_EQ(FormatTime(*t), written) << text;
    auto back = ParseTime(FormatTime(*t));
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, *t) << text;
  }
}

}  // namespace
}  // namespace vf::bar
