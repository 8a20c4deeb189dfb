#include "internal/cred/cred.h"

#include <gtest/gtest.h>

#include "internal/cred/cred_internal.h"
#include "internal/cred/stored_cookie_test.h"

namespace vf::cred {
namespace {

using testing::cookie;

TEST(SpecTest, NormalizedCanonicalForm) {
  Spec s;
  s.ID = "  gh ";
  s.Type = " Bearer ";
  s.Origin = " HTTPS://API.Example.COM:8443/v1/path/?q=1 ";
  s.CDPURL = "http://127.0.0.1:9222///";
  s.HeaderPrefix = "Bearer ";
  s.RefreshOn = {99, 401, 600, 401, 500};
  s.Cookies = {" sid ", "", "sid", "csrf"};
  s.Domains = {" Example.com ", ".example.com"};
  s.AllowedDomains = {"EXAMPLE.COM", " other.org"};
  s.Ready = ReadyCondition{" /home ", {" a ", "", "a"}, " Dash "};

  Spec n = s.Normalized();
  EXPECT_EQ(n.ID, "gh");
  EXPECT_EQ(n.Type, "bearer");
  EXPECT_EQ(n.Provider, "webview");
  EXPECT_EQ(n.Origin, "https://api.example.com:8443");
  EXPECT_EQ(n.CDPURL, "http://127.0.0.1:9222");
  EXPECT_EQ(n.HeaderPrefix, "Bearer ");  // the trailing space is part of the prefix
  EXPECT_EQ(n.RefreshOn, (std::vector<int64_t>{401, 500}));
  EXPECT_EQ(n.Cookies, (std::vector<std::string>{"sid", "csrf"}));
  const std::vector<std::string> merged = {"example.com", ".example.com", "other.org"};
  EXPECT_EQ(n.Domains, merged);
  EXPECT_EQ(n.AllowedDomains, merged);
  ASSERT_TRUE(n.Ready);
  EXPECT_EQ(*n.Ready, (ReadyCondition{"/home", {"a"}, "Dash"}));
  EXPECT_EQ(n.Normalized(), n);
  EXPECT_EQ(s.Type, " Bearer ");  // the caller's value is untouched

  Spec empty;
  empty.ID = "x";
  empty.RefreshOn = {0, 700};
  Spec e = empty.Normalized();
  EXPECT_EQ(e.Type, "cookie");
  EXPECT_EQ(e.RefreshOn, (std::vector<int64_t>{401, 403}));
  EXPECT_TRUE(e.AllowedDomains.empty());

  Spec raw;  // ShouldRefreshStatus on a raw spec with no list
  EXPECT_TRUE(raw.ShouldRefreshStatus(401));
  EXPECT_TRUE(raw.ShouldRefreshStatus(403));
  EXPECT_FALSE(raw.ShouldRefreshStatus(500));
}

TEST(SpecTest, Validate) {
  struct Case {
    Spec spec;
    std::string err;  // empty: valid
  };
  auto spec = [](std::string id, std::string type = "", std::string origin = "",
                 std::string provider = "", std::string login = "") {
    Spec s;
    s.ID = std::move(id);
    s.Type = std::move(type);
    s.Origin = std::move(origin);
    s.Provider = std::move(provider);
    s.LoginURL = std::move(login);
    return s;
  };
  std::string multi;
  for (int i = 0; i < 64; ++i) multi += "é";
  const std::vector<Case> cases = {
      {spec(std::string(64, 'a')), ""},
      {spec(multi), ""},
      {spec(std::string(65, 'a')), "cred: invalid credential id \"" + std::string(65, 'a') + "\""},
      {spec("   "), "cred: invalid credential id \"\""},
      {spec("a..b"), "cred: invalid credential id \"a..b\""},
      {spec("a/b"), "cred: invalid credential id \"a/b\""},
      {spec("a\\b"), "cred: invalid credential id \"a\\\\b\""},
      {spec("x", " TOKEN "), ""},
      {spec("x", "oauth"), "cred: unsupported credential type \"oauth\""},
      {spec("x", "", "", "Chrome"), "cred: unsupported provider \"chrome\""},
      {spec("x", "", "example.com"), "cred: invalid origin \"example.com\" (must be http/https)"},
      {spec("x", "", "ftp://example.com"),
       "cred: invalid origin \"ftp://example.com\" (must be http/https)"},
      {spec("x", "", "https://example.com"), ""},
      {spec("x", "", "", "", "HTTPS://login.example.com/{state}"), ""},
      {spec("x", "", "", "", "/login"), "cred: invalid loginUrl \"/login\" (must be http/https)"},
  };
  for (const auto& c : cases) {
    auto r = c.spec.Validate();
    if (c.err.empty()) {
      EXPECT_TRUE(r) << c.spec.ID << ": " << r.error().Message();
    } else {
      ASSERT_FALSE(r) << c.spec.ID;
      EXPECT_EQ(r.error().Message(), c.err);
    }
  }
}

TEST(SpecTest, MatchesURL) {
  Spec origin;
  origin.ID = "o";
  origin.Origin = "https://example.com";
  Spec withDomain = origin;
  withDomain.Domains = {"plain.example.com"};
  Spec domainOnly;
  domainOnly.ID = "d";
  domainOnly.Domains = {".shop.test"};
  Spec single;
  single.ID = "s";
  single.Origin = "http://intranet";
  Spec none;
  none.ID = "n";

  struct Case {
    const Spec* spec;
    std::string url;
    bool want;
  };
  const std::vector<Case> cases = {
      {&origin, "https://example.com:443/a", true},
      {&origin, "https://EXAMPLE.com/", true},
      {&origin, "https://api.example.com/x", true},
      {&origin, "http://example.com/", false},  // another scheme
      {&origin, "https://example.com:8443/", false},
      {&origin, "https://badexample.com/", false},
      {&origin, "ftp://example.com/", false},
      {&origin, "not a url", false},
      {&withDomain, "http://plain.example.com:8080/", true},  // domains: any scheme and port
      {&domainOnly, "http://shop.test:81/", true},
      {&domainOnly, "https://a.shop.test/", true},
      {&domainOnly, "https://shop.test.evil/", false},
      {&single, "http://intranet/", true},
      {&single, "http://a.intranet/", false},  // a single label covers only itself
      {&none, "https://example.com/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.spec->Normalized().MatchesURL(c.url), c.want) << c.spec->ID << " " << c.url;
  }
}

TEST(SpecTest, CookieDomains) {
  EXPECT_TRUE(domainAppliesToHost("a.example.com", ".Example.com"));
  EXPECT_FALSE(domainAppliesToHost("a.localhost", "localhost"));
  EXPECT_TRUE(domainAppliesToHost(" LOCALHOST ", "localhost"));
  EXPECT_FALSE(domainAppliesToHost("", "example.com"));

  EXPECT_TRUE(isCookieDomainAuthorized(".example.com", "api.example.com", {}));  // parent
  EXPECT_TRUE(isCookieDomainAuthorized("x.api.example.com", "api.example.com", {}));  // child
  EXPECT_FALSE(isCookieDomainAuthorized("com", "example.com", {}));
  EXPECT_FALSE(isCookieDomainAuthorized("evil.com", "example.com", {}));
  EXPECT_TRUE(isCookieDomainAuthorized("cdn.other.org", "", {".other.org"}));
  EXPECT_FALSE(isCookieDomainAuthorized("", "example.com", {"example.com"}));

  // Public suffixes of more than one label cover no site either way.
  EXPECT_FALSE(domainAppliesToHost("me.github.io", "github.io"));
  EXPECT_TRUE(domainAppliesToHost("shop.example.co.uk", "example.co.uk"));
  EXPECT_FALSE(isCookieDomainAuthorized(".co.uk", "shop.example.co.uk", {}));
  EXPECT_TRUE(isCookieDomainAuthorized(".example.co.uk", "shop.example.co.uk", {}));
  EXPECT_FALSE(isCookieDomainAuthorized("evil.github.io", "github.io", {}));
  EXPECT_FALSE(isCookieDomainAuthorized("evil.trycloudflare.com", "", {"trycloudflare.com"}));
  EXPECT_FALSE(isCookieDomainAuthorized("gov.au", "", {"health.gov.au"}));
}

TEST(SpecTest, SelectCookies) {
  Spec s;
  s.ID = "x";
  s.Origin = "https://App.example.com";
  s.Cookies = {"sid", "csrf"};
  const std::vector<StoredCookie> in = {
      cookie(" sid ", "1", "", ""),         cookie("csrf", "2", ".EXAMPLE.com", "api"),
      cookie("other", "3"),                 cookie("sid", "4", "evil.com", "/x"),
      cookie("  ", "5", "app.example.com"),
  };
  auto all = s.SelectCookies(in, DomainCheck::Off);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], cookie("sid", "1", "app.example.com", "/"));
  EXPECT_EQ(all[1], cookie("csrf", "2", ".example.com", "/"));
  EXPECT_EQ(all[2].Domain, "evil.com");
  auto auth = s.FilterAuthorizedCookies(in);
  ASSERT_EQ(auth.size(), 2u);
  EXPECT_EQ(auth[1].Name, "csrf");

  Spec domainOnly;
  domainOnly.ID = "d";
  domainOnly.Domains = {"shop.test"};
  auto d = domainOnly.SelectCookies({cookie("a", "1", ".shop.test"), cookie("b", "2", "evil.test")},
                                    DomainCheck::On);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].Name, "a");

  Spec bare;  // neither origin nor domains: nothing to authorise against
  bare.ID = "b";
  EXPECT_EQ(bare.SelectCookies({cookie("a", "1", "evil.test")}, DomainCheck::On).size(), 1u);
}

TEST(SpecTest, CookieMapRedactAndReady) {
  auto m = CookieMap({cookie("b", "2"), cookie("a", "1"), cookie("a", "3"), cookie("", "x")});
  EXPECT_EQ(m.Map, (std::map<std::string, std::string>{{"a", "3"}, {"b", "2"}}));
  EXPECT_EQ(m.Header, "a=3; b=2");
  EXPECT_EQ(CookieMap({}).Header, "");

  EXPECT_EQ(RedactToken("abcdefghij"), "ab•••ghij");
  EXPECT_EQ(RedactToken("abcdefgh"), "•••");
  EXPECT_EQ(RedactToken(" \t "), "");

  const std::vector<StoredCookie> one = {cookie("sid", "1")};
  EXPECT_FALSE(Satisfied(std::nullopt, "https://x", "", {}));
  EXPECT_TRUE(Satisfied(std::nullopt, "https://x", "", one));
  ReadyCondition c{"/home", {"sid"}, "dashboard"};
  EXPECT_TRUE(Satisfied(c, "https://x/home", "My DASHBOARD", one));
  EXPECT_FALSE(Satisfied(c, "https://x/HOME", "My DASHBOARD", one));  // URL is case-sensitive
  EXPECT_FALSE(Satisfied(c, "https://x/home", "My DASHBOARD", {cookie("sid", "")}));
}

TEST(RecordTest, JSONRoundTripAndOmitEmpty) {
  Record r;
  r.Spec.ID = "gh";
  r.Spec.Type = "bearer";
  r.Spec.HeaderPrefix = "Bearer ";
  r.Spec.Ready = ReadyCondition{};
  r.Status = "ready";
  r.HasSecret = true;
  r.StorageBackend = "memory";
  r.CookieNames = {"a"};
  r.TokenPreview = "<b>&";

  Json j = r.toJson();
  EXPECT_EQ(json::Dump(j),
            R"({"spec":{"id":"gh","type":"bearer","ready":{},"headerPrefix":"Bearer "},)"
            R"("status":"ready","hasSecret":true,"storageBackend":"memory","cookieNames":["a"],)"
            R"("tokenPreview":"\u003cb\u003e\u0026"})");
  auto back = Record::fromJson(j);
  ASSERT_TRUE(back) << back.error().Message();
  EXPECT_EQ(*back, r);

  // Keys match regardless of case; unknown keys are ignored.
  auto p = SecretPayload::fromJson(Json::parse(R"({"TYPE":"token","Token":"t","x":1})"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Type, "token");
  EXPECT_EQ(p->Token, "t");
  EXPECT_FALSE(Record::fromJson(Json::parse(R"({"spec":{"id":5}})")));

  cred::Status s = r.ToStatus();
  EXPECT_EQ(json::Dump(s.toJson()),
            R"({"id":"gh","type":"bearer","origin":"","provider":"","status":"ready",)"
            R"("hasSecret":true,"cookieNames":["a"]})");
}

TEST(RecordTest, ResolvedHeaderPair) {
  Spec spec;
  spec.ID = "x";
  spec.HeaderName = "X-Token";
  spec.HeaderPrefix = "Tok ";
  struct Case {
    std::string specType, cookieKey;
    SecretPayload secret;
    HeaderPair want;
  };
  SecretPayload basic{.Type = "basic", .Username = "u", .Password = "p:w"};
  SecretPayload bearer{.Type = "bearer", .Token = " t "};
  SecretPayload cookies{.Type = "cookie", .Cookies = {cookie("b", "2"), cookie("k", "kv")}};
  SecretPayload token{.Type = "", .Token = " t ", .HeaderName = " ", .HeaderPrefix = ""};
  const std::vector<Case> cases = {
      {"basic", "", basic, {"Authorization", "Basic dTpwOnc=", true}},
      {"basic", "", SecretPayload{.Type = "basic", .Password = "p"}, {}},
      {"cookie", "", bearer, {"Authorization", "Bearer t", true}},
      {"cookie", "", cookies, {"Cookie", "b=2; k=kv", true}},
      {"cookie", "k", cookies, {"X-Token", "Tok kv", true}},
      {"token", "", token, {"X-Token", "Tok  t ", true}},
      {"header", "", SecretPayload{.Token = "  "}, {}},
      {"weird", "", SecretPayload{.Token = "t"}, {}},
  };
  for (const auto& c : cases) {
    Spec s = spec;
    s.Type = c.specType;
    s.CookieKey = c.cookieKey;
    HeaderPair got = resolvedHeaderPair(s, c.secret);
    EXPECT_EQ(got.ok, c.want.ok) << c.specType << "/" << c.secret.Type;
    EXPECT_EQ(got.Name, c.want.Name) << c.specType << "/" << c.secret.Type;
    EXPECT_EQ(got.Value, c.want.Value) << c.specType << "/" << c.secret.Type;
  }
}

}  // namespace
}  // namespace vf::cred
