#include "internal/net/url.h"

#include <gtest/gtest.h>

namespace vf::net {
namespace {

struct ParseCase {
  std::string raw;
  URL want;
  std::string str;  // String() of the result; empty: same as raw
};

TEST(ParseURL, Parts) {
  const std::vector<ParseCase> cases = {
      {"http://www.example.com", {.Scheme = "http", .Host = "www.example.com"}, ""},
      {"HTTP://www.example.com/", {.Scheme = "http", .Host = "www.example.com", .Path = "/"},
       "http://www.example.com/"},
      {"http://www.example.com/file%20one%26two",
       {.Scheme = "http", .Host = "www.example.com", .Path = "/file one&two",
        .RawPath = "/file%20one%26two"},
       ""},
      {"http://x/a%2Fb", {.Scheme = "http", .Host = "x", .Path = "/a/b", .RawPath = "/a%2Fb"}, ""},
      {"http://x/a b", {.Scheme = "http", .Host = "x", .Path = "/a b", .RawPath = "/a b"},
       "http://x/a%20b"},
      {"http://user:pa%20ss@example.com:8080/p?q=1",
       {.Scheme = "http", .User = "user", .Password = "pa ss", .HasPassword = true,
        .Host = "example.com:8080", .Path = "/p", .RawQuery = "q=1"},
       ""},
      {"http://j@ne:password@example.com",
       {.Scheme = "http", .User = "j@ne", .Password = "password", .HasPassword = true,
        .Host = "example.com"},
       "http://j%40ne:password@example.com"},
      {"ftp://webmaster@www.example.com/",
       {.Scheme = "ftp", .User = "webmaster", .Host = "www.example.com", .Path = "/"}, ""},
      {"mailto:webmaster@example.org", {.Scheme = "mailto", .Opaque = "webmaster@example.org"}, ""},
      {"http://www.example.com/?q=go+language#foo%26bar",
       {.Scheme = "http", .Host = "www.example.com", .Path = "/", .RawQuery = "q=go+language",
        .Fragment = "foo&bar"},
       "http://www.example.com/?q=go+language#foo&bar"},
      {"http://[fe80::1]:8080/", {.Scheme = "http", .Host = "[fe80::1]:8080", .Path = "/"}, ""},
      {"http://[fe80::1%25en0]:8080/", {.Scheme = "http", .Host = "[fe80::1%en0]:8080", .Path = "/"}, ""},
      {"file:///etc/hosts", {.Scheme = "file", .Path = "/etc/hosts"}, ""},
      {"//foo/bar", {.Host = "foo", .Path = "/bar"}, ""},
      {"/rel/path?x=1#top", {.Path = "/rel/path", .RawQuery = "x=1", .Fragment = "top"}, ""},
      {"a/b:c", {.Path = "a/b:c"}, ""},
      {"*", {.Path = "*"}, ""},
      {"", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    auto r = ParseURL(c.raw);
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(r->Scheme, c.want.Scheme);
    EXPECT_EQ(r->User, c.want.User);
    EXPECT_EQ(r->Password, c.want.Password);
    EXPECT_EQ(r->HasPassword, c.want.HasPassword);
    EXPECT_EQ(r->Host, c.want.Host);
    EXPECT_EQ(r->Path, c.want.Path);
    EXPECT_EQ(r->RawPath, c.want.RawPath);
    EXPECT_EQ(r->RawQuery, c.want.RawQuery);
    EXPECT_EQ(r->Fragment, c.want.Fragment);
    EXPECT_EQ(r->Opaque, c.want.Opaque);
    EXPECT_EQ(r->String(), c.str.empty() ? c.raw : c.str);
  }
}

TEST(ParseURL, HostPortAndRequestURI) {
  struct Case {
    std::string raw, hostname, port, escapedPath, requestURI;
  };
  const std::vector<Case> cases = {
      {"http://[::1]:8080/a?b=c", "::1", "8080", "/a", "/a?b=c"},
      {"http://[::1]/", "::1", "", "/", "/"},
      {"https://example.com:443", "example.com", "443", "/", "/"},
      {"http://example.com:/x", "example.com", "", "/x", "/x"},
      {"http://x/a%2Fb%20c", "x", "", "/a%2Fb%20c", "/a%2Fb%20c"},
      {"http://x/a b?q", "x", "", "/a%20b", "/a%20b?q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    URL u = Must(ParseURL(c.raw));
    EXPECT_EQ(u.Hostname(), c.hostname);
    EXPECT_EQ(u.Port(), c.port);
    EXPECT_EQ(u.EscapedPath(), c.escapedPath);
    EXPECT_EQ(u.RequestURI(), c.requestURI);
  }
}

TEST(ParseURL, Errors) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {":foo", R"(parse ":foo": missing protocol scheme)"},
      {"http://host:abc/", R"(parse "http://host:abc/": invalid port ":abc" after host)"},
      {"http://[::1]x/", R"(parse "http://[::1]x/": invalid port "x" after host)"},
      {"http://[::1/", R"(parse "http://[::1/": missing ']' in host)"},
      {"%zz", R"(parse "%zz": invalid URL escape "%zz")"},
      {"http://x/a%2", R"(parse "http://x/a%2": invalid URL escape "%2")"},
      {"http://%41/", R"(parse "http://%41/": invalid URL escape "%41")"},
      {"http://a b.com/", R"(parse "http://a b.com/": invalid character " " in host name)"},
      {"1http://x", R"(parse "1http://x": first path segment in URL cannot contain colon)"},
      {"http://us er@x/", R"(parse "http://us er@x/": net/url: invalid userinfo)"},
      {"http://x/\x7f", "parse \"http://x/\\x7f\": net/url: invalid control character in URL"},
      {"http://x/#%zz", R"(parse "http://x/#%zz": invalid URL escape "%zz")"},
  };
  for (const auto& [raw, want] : cases) {
    SCOPED_TRACE(raw);
    auto r = ParseURL(raw);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), want);
  }
}

TEST(URL, ResolveReference) {
  // RFC 3986 section 5.4, normal and abnormal examples.
  const URL base = Must(ParseURL("http://a/b/c/d;p?q"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g%2Fh/../i", "http://a/b/c/i"},
  };
  for (const auto& [ref, want] : cases) {
    SCOPED_TRACE(ref);
    EXPECT_EQ(base.ResolveReference(Must(ParseURL(ref))).String(), want);
  }
  // An opaque base keeps its opaque part for a fragment-only reference.
  EXPECT_EQ(Must(ParseURL("mailto:x@y")).ResolveReference(Must(ParseURL("#f"))).String(), "mailto:x@y#f");
}

TEST(Values, EncodeSortsAndEscapes) {
  Values v;
  v.Add("q", "go language");
  v.Add("a", "1&2");
  v.Add("a", "x=y");
  v.Set("\xc3\xa9", "\xc3\xbc");
  v.Add("empty", "");
  EXPECT_EQ(v.Encode(), "a=1%262&a=x%3Dy&empty=&q=go+language&%C3%A9=%C3%BC");
  v.Set("a", "only");
  v.Del("q");
  EXPECT_EQ(v.Get("a"), "only");
  EXPECT_FALSE(v.Has("q"));
  EXPECT_EQ(v.Get("missing"), "");
}

TEST(Values, ParseQuery) {
  Values v = Must(ParseQuery("a=1&b=x+y%21&a=2&c&&d="));
  EXPECT_EQ(v.All().at("a"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(v.Get("b"), "x y!");
  EXPECT_TRUE(v.Has("c"));
  EXPECT_TRUE(v.Has("d"));
  EXPECT_EQ(v.All().size(), 4u);

  auto bad = ParseQuery("a=%zz&b=1");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), R"(invalid URL escape "%zz")");
  auto semi = ParseQuery("a=1;b=2");
  ASSERT_FALSE(semi);
  EXPECT_EQ(semi.error().Message(), "invalid semicolon separator in query");
}

TEST(Escape, QueryAndPath) {
  EXPECT_EQ(QueryEscape("a b/c?d=e&f+g~"), "a+b%2Fc%3Fd%3De%26f%2Bg~");
  EXPECT_EQ(PathEscape("a b/c?d;e"), "a%20b%2Fc%3Fd%3Be");
  EXPECT_EQ(Must(QueryUnescape("a+b%2F%e4%B8%ad")), "a b/\xe4\xb8\xad");
  EXPECT_EQ(Must(PathUnescape("a+b%20c")), "a+b c");
  EXPECT_FALSE(QueryUnescape("100%"));
  EXPECT_FALSE(PathUnescape("%g0"));
}

TEST(IsLoopbackHost, Cases) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"localhost", true},      {"LocalHost", true},       {"app.localhost", true},
      {"127.0.0.1", true},      {"127.255.3.4", true},     {"::1", true},
      {"[::1]", true},          {"0:0:0:0:0:0:0:1", true}, {"::ffff:127.0.0.1", true},
      {"", false},              {"128.0.0.1", false},      {"10.0.0.1", false},
      {"localhost.com", false}, {"notlocalhost", false},   {"::2", false},
      {"127.1", false},         {"127.0.0.1:80", false},   {"[::1", false},
  };
  for (const auto& [host, want] : cases) {
    EXPECT_EQ(IsLoopbackHost(host), want) << host;
  }
}

}  // namespace
}  // namespace vf::net
