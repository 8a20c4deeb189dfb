/*
 * Checks the import parsers against tables of inputs with the expected payloads or exact error
 * texts, and against the real curl program. Most calls go through parse(), which spreads an Input
 * over the arguments of ParseManualImport. makeSpec leaves the spec unnormalised:
 * ParseManualImport does that step itself, whereas the tests that call ParseCurlAuth directly add
 * Normalized(). CurlProgramTest runs curl against a loopback server, whose /api handler passes the
 * headers it saw to the test through fields guarded by a mutex.
 */
#include "internal/cred/manual_import.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

#include "internal/base/clock.h"
#include "internal/base/files.h"
#include "internal/cred/cred_internal.h"
#include "internal/net/server.h"
#include "internal/proc/proc.h"

namespace vf::cred {
namespace {

// The defaults restrict nothing: with no cookie names each cookie may be chosen, and with no
// header name the input or the "Authorization" default supplies it.
Spec makeSpec(std::string type, std::string origin = "", std::vector<std::string> cookies = {},
              std::string headerName = "") {
  Spec s;
  s.ID = "x";
  s.Type = std::move(type);
  s.Origin = std::move(origin);
  s.Cookies = std::move(cookies);
  s.HeaderName = std::move(headerName);
  return s;
}

// Rows fill this by position, so the member order matters. Members left out are empty, and an
// empty format means "auto".
struct Input {
  std::string format, text, user, pass, headerName, headerPrefix;
};

Result<SecretPayload> parse(const Spec& spec, const Input& in) {
  return ParseManualImport(spec, in.format, in.text, in.user, in.pass, in.headerName,
                           in.headerPrefix);
}

TEST(ManualImportTest, Formats) {
  const Spec cookieSpec = makeSpec("cookie", "https://App.example.com");
  const Spec bearerSpec = makeSpec("bearer");
  const Spec basicSpec = makeSpec("basic");
  const Spec headerSpec = makeSpec("header");
  // tokenSpec brings its own header name and plainToken does not, so only with the latter can the
  // name come from the pasted line.
  const Spec tokenSpec = makeSpec("token", "", {}, "X-Api-Key");
  const Spec plainToken = makeSpec("token");
  // Has both signs of the format, the banner and an entry with six tabs. Used with a bearer spec,
  // it shows that the shape of the text goes before the spec's type.
  const std::string jar = "# Netscape HTTP Cookie File\n.example.com\tTRUE\t/\tFALSE\t0\tsid\tv\n";

  // spec points at one of the locals above. Fields left out at the end of a row are expected to be
  // empty, and a row with an empty err is expected to succeed.
  struct Case {
    std::string name;
    const Spec* spec;
    Input in;
    // Expected fields of the payload, or the error text.
    std::string type, token, user, pass, headerName, headerPrefix, err;
  };
  // Some rows sit close to a boundary. "key-id:s3cr:et" has no blank after the colon and names no
  // expected header, so it stays whole, while "x-api-key:k:2" matches the name in tokenSpec and is
  // split. "me:pw" with the basic spec reaches the cookie parser in auto mode, because only a
  // filled-in user or password field selects basic there.
  const std::vector<Case> cases = {
      {"bearer prefix", &bearerSpec, {"bearer", "Bearer abc"}, "bearer", "abc", "", "", "Authorization", "Bearer "},
      {"bearer lower prefix", &bearerSpec, {"", "bearer abc"}, "bearer", "abc", "", "", "Authorization", "Bearer "},
      {"bearer word alone", &bearerSpec, {"bearer", " Bearer "}, "bearer", "Bearer", "", "", "Authorization", "Bearer "},
      {"bearer keeps colons", &bearerSpec, {"bearer", "Bearer a:b:c"}, "bearer", "a:b:c", "", "", "Authorization", "Bearer "},
      {"bearer empty", &bearerSpec, {"bearer", "  "}, "", "", "", "", "", "", "cred: bearer token cannot be empty"},
      {"token header line", &plainToken, {"token", "X-Api-Key: k1"}, "token", "k1", "", "", "X-Api-Key", ""},
      {"token given name wins", &bearerSpec, {"token", "X-Api-Key: k1", "", "", "X-Other"}, "token", "k1", "", "", "X-Other", ""},
      {"token with blank before colon", &bearerSpec, {"token", "my key: v"}, "token", "my key: v", "", "", "Authorization", ""},
      {"token containing colons stays whole", &bearerSpec, {"token", "key-id:s3cr:et"}, "token", "key-id:s3cr:et", "", "", "Authorization", ""},
      {"token named header without blank", &tokenSpec, {"token", "x-api-key:k:2"}, "token", "k:2", "", "", "X-Api-Key", ""},
      {"token prefix kept untrimmed", &tokenSpec, {"", "abc", "", "", "", "Key "}, "token", "abc", "", "", "X-Api-Key", "Key "},
      {"token for header spec", &headerSpec, {"token", "v"}, "header", "v", "", "", "Authorization", ""},
      {"token empty value", &bearerSpec, {"header", "X-A: "}, "", "", "", "", "", "", "cred: token/header value cannot be empty"},
      {"basic from text", &basicSpec, {"basic", "me:pa:ss"}, "basic", "", "me", "pa:ss"},
      {"basic fields win", &basicSpec, {"", "ignored", " me ", "p:w"}, "basic", "", "me", "p:w"},
      {"basic without user", &basicSpec, {"basic", "nocolon"}, "", "", "", "", "", "", "cred: basic auth requires username"},
      {"auto basic falls to cookie", &basicSpec, {"", "me:pw"}, "", "", "", "", "", "", "cred: no name=value cookies found"},
      {"auto curl even for bearer", &bearerSpec, {"", "CURL https://x -H 'Authorization: Bearer t1'"}, "bearer", "t1", "", "", "Authorization", "Bearer "},
      {"auto netscape even for bearer", &bearerSpec, {"", jar}, "cookie"},
      {"format is trimmed and folded", &cookieSpec, {" Cookie ", "a=1"}, "cookie"},
      {"unknown format", &cookieSpec, {" JSON ", "a=1"}, "", "", "", "", "", "", "cred: unsupported import format \"json\""},
  };
  // The payload is stamped from the real clock, so the test can only ask that UpdatedAt is not
  // earlier than this moment.
  const int64_t before = SystemClock().NowMs();
  for (const auto& c : cases) {
    auto r = parse(*c.spec, c.in);
    if (!c.err.empty()) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().Message(), c.err) << c.name;
      // An error row has no payload, so the checks through r-> below must not run for it.
      continue;
    }
    ASSERT_TRUE(r) << c.name << ": " << r.error().Message();
    // Fields expected to be empty are compared as well, so a value that lands in the wrong field
    // shows up. For cookie rows this covers the type but not the cookies themselves.
    EXPECT_EQ(r->Type, c.type) << c.name;
    EXPECT_EQ(r->Token, c.token) << c.name;
    EXPECT_EQ(r->Username, c.user) << c.name;
    EXPECT_EQ(r->Password, c.pass) << c.name;
    EXPECT_EQ(r->HeaderName, c.headerName) << c.name;
    EXPECT_EQ(r->HeaderPrefix, c.headerPrefix) << c.name;
    EXPECT_EQ(r->Provider, "manual") << c.name;
    EXPECT_GE(r->UpdatedAt, before) << c.name;
  }
}

TEST(ManualImportTest, CookieHeaderAndSelection) {
  // The "Cookie:" prefix is dropped, "b = 2" is trimmed on both sides of '=', "junk" has no '='
  // and "=x" has no name. Two cookies remain.
  auto r = parse(makeSpec("cookie", "https://App.example.com:8443"), {"", "Cookie: a=1; b = 2 ;junk; =x"});
  ASSERT_TRUE(r) << r.error().Message();
  ASSERT_EQ(r->Cookies.size(), 2u);
  for (const auto& c : r->Cookies) {
    // The origin's port is gone and its host is in lower case.
    EXPECT_EQ(c.Domain, "app.example.com");
    EXPECT_EQ(c.Path, "/");
    EXPECT_TRUE(c.Secure);
  }
  EXPECT_EQ(r->Cookies[1].Name, "b");
  EXPECT_EQ(r->Cookies[1].Value, "2");

  // "a=1" parses, but the spec asks for sid only. The message therefore comes from the selection,
  // not from the cookie parser.
  auto none = parse(makeSpec("cookie", "", {"sid"}), {"cookie", "a=1"});
  EXPECT_EQ(none.error().Message(), "cred: no matching cookies found in input");
}

TEST(ManualImportTest, NetscapeFile) {
  // Each line tries a different rule: an HTTP-only entry with a blank in its value and a CRLF
  // ending, a comment with enough tabs to pass for an entry, a path without a slash next to an
  // unreadable expiry, an entry separated by spaces whose expiry is too large, and a line with too
  // few fields. Three entries survive.
  const std::string file =
      "# Netscape HTTP Cookie File\r\n"
      "#HttpOnly_.Example.com\tTRUE\t/app\tTRUE\t1900000000\tsid\tv 1\r\n"
      "# a comment\tx\tx\tx\tx\tx\tx\n"
      "other.org\tFALSE\tnoslash\tFALSE\tsoon\tpref\tdark\n"
      "spaces.org FALSE / FALSE 99999999999999999999 w a b\n"
      "short\tline\n";
  auto cookies = ParseNetscapeCookies(file);
  ASSERT_TRUE(cookies) << cookies.error().Message();
  ASSERT_EQ(cookies->size(), 3u);
  const auto& sid = (*cookies)[0];
  // Only the case changes; the leading dot stays.
  EXPECT_EQ(sid.Domain, ".example.com");
  EXPECT_TRUE(sid.HTTPOnly);
  EXPECT_TRUE(sid.Secure);
  EXPECT_EQ(sid.Path, "/app");
  EXPECT_EQ(sid.Expires, 1900000000);
  EXPECT_EQ(sid.Value, "v 1");
  EXPECT_EQ((*cookies)[1].Path, "/");
  // "soon" is not a number, which gives 0 and does not drop the cookie.
  EXPECT_EQ((*cookies)[1].Expires, 0);
  // The twenty digits exceed even uint64_t, so this takes the path where from_chars itself reports
  // the overflow.
  EXPECT_EQ((*cookies)[2].Expires, std::numeric_limits<int64_t>::max());
  EXPECT_EQ((*cookies)[2].Value, "a\tb");  // words of a space-split line are joined by tabs
  EXPECT_EQ(ParseNetscapeCookies("# only\n\n").error().Message(),
            "cred: no valid entries found in Netscape cookies.txt");

  // Authorised cookies first; when none is, every cookie (the credential spec names none).
  auto outside = parse(makeSpec("cookie", "https://elsewhere.net"), {"netscape", file});
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->Cookies.size(), 3u);
  auto inside = parse(makeSpec("cookie", "https://www.example.com"), {"netscape", file});
  ASSERT_TRUE(inside);
  ASSERT_EQ(inside->Cookies.size(), 1u);
  EXPECT_EQ(inside->Cookies[0].Name, "sid");
  // A spec that names cookies gets no second pass, so a name that is not in the file is an error.
  EXPECT_EQ(parse(makeSpec("cookie", "", {"nope"}), {"netscape", file}).error().Message(),
            "cred: no matching cookies found in Netscape file");

  // Seven fields mean six tabs, the least that counts without a banner. The "#HttpOnly_" line is
  // an entry, while the "# " line with as many tabs is a comment.
  EXPECT_TRUE(looksLikeNetscape("a\tb\tc\td\te\tf\tg"));
  EXPECT_TRUE(looksLikeNetscape("#HttpOnly_a\tb\tc\td\te\tf\tg"));
  EXPECT_FALSE(looksLikeNetscape("# a\tb\tc\td\te\tf\tg"));
}

TEST(ManualImportTest, ShellWords) {
  // want is read only when err is empty.
  struct Case {
    std::string in;
    std::vector<std::string> want;
    std::string err;
  };
  // The first two rows differ in the blanks around the line break: with them the words stay apart,
  // without them the halves join into "ab". In $'...' a backslash just adds the next character, so
  // \n gives the letter n. In the last row the final quote is escaped and closes nothing, so the
  // text runs out.
  const std::vector<Case> cases = {
      {"curl  a\\\n  b", {"curl", "a", "b"}},
      {"a\\\r\nb", {"ab"}},
      {"'x y'\"z\\\" w\"", {"x yz\" w"}},
      {"$'it\\'s\\n'", {"it'sn"}},
      {"a$b ''", {"a$b", ""}},
      {"end\\", {"end\\"}},
      {"\\é\u3000x", {"é", "x"}},  // U+3000 is white space
      {"'open", {}, "cred: unclosed quote in curl command"},
      {"\"open\\\"", {}, "cred: unclosed quote in curl command"},
  };
  for (const auto& c : cases) {
    auto r = splitShellTokens(c.in);
    if (!c.err.empty()) {
      ASSERT_FALSE(r) << c.in;
      EXPECT_EQ(r.error().Message(), c.err);
    } else {
      ASSERT_TRUE(r) << c.in;
      EXPECT_EQ(*r, c.want) << c.in;
    }
  }
  // Leading blanks and later lines do not matter, only the first word, which must be exactly
  // "curl" in any case.
  EXPECT_TRUE(isCurlInput("  Curl https://x\nmore"));
  EXPECT_FALSE(isCurlInput("curlie x"));
  EXPECT_FALSE(isCurlInput(""));
}

TEST(ManualImportTest, CurlAuth) {
  const Spec cookieSpec = makeSpec("cookie", "https://example.com").Normalized();
  const Spec namedCookies = makeSpec("cookie", "https://example.com", {"sid"}).Normalized();
  const Spec bearerSpec = makeSpec("bearer").Normalized();
  const Spec customSpec = makeSpec("header", "", {}, "x-api-key").Normalized();
  struct Case {
    std::string name;
    const Spec* spec;
    std::string cmd;
    std::string type, token, user, pass, headerName, err;
  };
  // The rows fix the order of choice. With both kinds present, cookies win for a cookie spec and
  // Authorization for a bearer spec. An undecodable Basic header is passed over in favour of -u or
  // cookies. In "options consume values", -d takes -H as its data, so 'X-Api-Key: k' is left as a
  // plain word and no header is found.
  const std::vector<Case> cases = {
      {"bearer for cookie spec", &cookieSpec, "curl https://x -H 'Authorization: Bearer a:b'", "bearer", "a:b", "", "", "Authorization"},
      {"cookies win for cookie spec", &cookieSpec, "curl -H 'Authorization: Bearer t' -b 'sid=1' x", "cookie"},
      {"attached -H and -b", &cookieSpec, "curl -H'Cookie: a=1' -bb=2 x", "cookie"},
      {"cookie names filter", &namedCookies, "curl -b 'a=1' x", "", "", "", "", "", "cred: no matching cookies found in curl command"},
      {"bearer spec skips cookies", &bearerSpec, "curl -b 'a=1' -H 'authorization: Bearer t'", "bearer", "t", "", "", "Authorization"},
      {"basic header", &bearerSpec, "curl -H 'Authorization: Basic dTpwOnc='", "basic", "", "u", "p:w"},
      {"bad basic falls to -u", &bearerSpec, "curl -H 'Authorization: Basic !!!' -u me:pa:ss", "basic", "", "me", "pa:ss"},
      {"bad basic falls to cookies", &bearerSpec, "curl -H 'Authorization: Basic !!!' --cookie a=1", "cookie"},
      {"other authorization", &bearerSpec, "curl -H 'Authorization: Token abc'", "token", "Token abc", "", "", "Authorization"},
      {"custom header", &customSpec, "curl -X POST -d '{}' -H 'X-Api-Key:  k ' https://x", "header", "k", "", "", "X-Api-Key"},
      {"options consume values", &customSpec, "curl -d -H 'X-Api-Key: k'", "", "", "", "", "", "cred: no Cookie, Authorization, or custom auth header found in curl command"},
      {"missing value", &cookieSpec, "curl x -H", "", "", "", "", "", "cred: missing argument after -H"},
      {"empty", &cookieSpec, "CURL", "", "", "", "", "", "cred: empty curl command"},
  };
  for (const auto& c : cases) {
    auto r = ParseCurlAuth(c.cmd, *c.spec);
    if (!c.err.empty()) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().Message(), c.err) << c.name;
      continue;
    }
    ASSERT_TRUE(r) << c.name << ": " << r.error().Message();
    EXPECT_EQ(r->Type, c.type) << c.name;
    EXPECT_EQ(r->Token, c.token) << c.name;
    EXPECT_EQ(r->Username, c.user) << c.name;
    EXPECT_EQ(r->Password, c.pass) << c.name;
    EXPECT_EQ(r->HeaderName, c.headerName) << c.name;
    // Called directly, the parser leaves Provider empty; ParseManualImport fills it in afterwards.
    EXPECT_TRUE(r->Provider.empty()) << c.name;
  }
}

// Real input: a cookie jar written by the curl program and a curl command line
// that curl itself runs against a loopback server.
class CurlProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so server_ is not used while it is
    // null.
    if (!proc::LookPath("curl")) GTEST_SKIP() << "curl is not installed";
    auto srv = std::make_unique<httplib::Server>();
    srv->Get("/login", [](const httplib::Request&, httplib::Response& res) {
      // set_header adds a header and does not replace one of the same name, so both cookies are
      // sent. Only sid is HttpOnly, which lets the jar test tell the flags apart, and its value
      // holds a colon.
      res.set_header("Set-Cookie", "sid=s3cr:et; Path=/; HttpOnly");
      res.set_header("Set-Cookie", "theme=dark; Path=/");
      res.set_content("ok", "text/plain");
    });
    srv->Get("/api", [this](const httplib::Request& req, httplib::Response& res) {
      // The handler runs on a thread of the server, while the test body reads these fields on its
      // own.
      std::lock_guard lock(mu_);
      seenCookie_ = req.get_header_value("Cookie");
      seenAuth_ = req.get_header_value("Authorization");
      res.set_content("ok", "text/plain");
    });
    // The routes are set before this point, because the server object is handed over here.
    server_ = Must(net::LoopbackServer::Start(std::move(srv)));
  }

  // Uses EXPECT because ASSERT needs a function that returns void. A run that fails is recorded
  // and yields a default Output; checking the exit code is left to the caller.
  proc::Output sh(const std::string& line) {
    auto out = proc::Run(Context::Background(),
                         {.Shell = line, .Timeout = std::chrono::seconds(20)});
    EXPECT_TRUE(out) << line;
    return out ? *out : proc::Output{};
  }

  std::unique_ptr<net::LoopbackServer> server_;
  files::TempDir dir_{"vf-curl"};
  std::mutex mu_;
  std::string seenCookie_, seenAuth_;
};

TEST_F(CurlProgramTest, ImportsCurlCookieJar) {
  const std::string jar = (dir_.path() / "jar.txt").string();
  // The single quotes keep the path one shell word even if it contains blanks.
  auto out = sh("curl -sS -c '" + jar + "' " + server_->BaseURL() + "/login");
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  std::ifstream in(jar);
  std::stringstream text;
  text << in.rdbuf();

  // The origin is the server's own and no cookie names are given, so selection goes by domain
  // first. The empty format passed below makes recognising a jar written by curl part of the test.
  Spec spec = makeSpec("cookie", server_->BaseURL());
  auto r = parse(spec, {"", text.str()});
  ASSERT_TRUE(r) << r.error().Message() << "\n" << text.str();
  ASSERT_EQ(r->Cookies.size(), 2u) << text.str();
  // Looked up by name, so the checks do not depend on the order in which curl writes its entries.
  std::map<std::string, StoredCookie> byName;
  for (const auto& c : r->Cookies) byName[c.Name] = c;
  EXPECT_EQ(byName["sid"].Value, "s3cr:et");
  EXPECT_TRUE(byName["sid"].HTTPOnly);
  EXPECT_EQ(byName["sid"].Domain, "127.0.0.1");
  EXPECT_FALSE(byName["theme"].HTTPOnly);
  EXPECT_EQ(r->Provider, "manual");
}

TEST_F(CurlProgramTest, ImportsCurlCommandLine) {
  // The same string is run by the shell and read by the parser, so the two readings can be
  // compared. It has line breaks after backslashes, both kinds of quotes, and headers and options
  // that carry no credential.
  const std::string cmd = "curl -sS --compressed " + server_->BaseURL() +
                          "/api \\\n  -H 'Authorization: Bearer tok:en==' \\\n"
                          "  -H \"Accept: application/json\" -b 'sid=s3cr:et; theme=dark'";
  auto out = sh(cmd);
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  std::string seenCookie, seenAuth;
  {
    // Copied under the lock, so the checks below can run without holding it.
    std::lock_guard lock(mu_);
    seenCookie = seenCookie_;
    seenAuth = seenAuth_;
  }
  // Makes sure curl really sent this header before the parser's result is compared with it.
  ASSERT_EQ(seenAuth, "Bearer tok:en==");

  // Both credentials are in the command, and the spec's type decides: the cookie spec takes the -b
  // text, the bearer spec below takes the Authorization header.
  auto cookies = parse(makeSpec("cookie", server_->BaseURL()), {"", cmd});
  ASSERT_TRUE(cookies) << cookies.error().Message();
  EXPECT_EQ(CookieMap(cookies->Cookies).Header, "sid=s3cr:et; theme=dark");
  EXPECT_EQ(seenCookie, "sid=s3cr:et; theme=dark");

  auto bearer = parse(makeSpec("bearer"), {"", cmd});
  ASSERT_TRUE(bearer) << bearer.error().Message();
  // Token holds no scheme, so "Bearer " is put back to match the header the server received.
  EXPECT_EQ("Bearer " + bearer->Token, seenAuth);
}

}  // namespace
}  // namespace vf::cred
