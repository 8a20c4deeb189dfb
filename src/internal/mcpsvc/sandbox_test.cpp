// The component sandbox (mocks, time limit, saved state left alone) and the
// bar_run and bar_preview tools over it.

#include "internal/mcpsvc/sandbox.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/bar/bar.h"
#include "internal/mcpsvc/testutil_test.h"
#include "internal/store/store.h"
#include "internal/ui/headless.h"

namespace vf::mcpsvc {
namespace {

using ::testing::HasSubstr;

// Binary mode keeps the bytes as stored, so two reads can be compared exactly. A file that cannot
// be opened reads as an empty string.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Sandbox, MockMatching) {
  // A bare string is the short form of a mock and becomes its body. The empty key is a prefix of
  // every URL, so it shows that matching leaves it out.
  const Json spec = {
      {"https://a.example/x", "whole"}, {"https://a.example/", "short"}, {"https://a.example/x/y", "long"},
      {"", "never"},                    {"*", "star"},
  };
  const mockMap mocks = *parseMockFetch(&spec);
  struct Case {
    std::string url;
    std::optional<std::string> key;
  };
  // Prefixes are compared as plain text, not by path segment, so "/xz" is answered by the "/x"
  // key. "/x/y/z" starts with three of the keys ("/", "/x" and "/x/y") and the longest wins. Only
  // the other host falls through to "*".
  for (const Case& c : std::vector<Case>{{"https://a.example/x", "https://a.example/x"},
                                         {"https://a.example/x/y/z", "https://a.example/x/y"},
                                         {"https://a.example/xz", "https://a.example/x"},
                                         {"https://a.example/q", "https://a.example/"},
                                         {"https://b.example/", "*"}}) {
    EXPECT_EQ(matchMock(mocks, c.url), c.key) << c.url;
  }
  // With "*" gone only the empty key could still fit the other host, and it must not answer.
  mockMap noStar = mocks;
  noStar.erase("*");
  EXPECT_EQ(matchMock(noStar, "https://b.example/"), std::nullopt);
  EXPECT_EQ(matchMock({}, "https://a.example/x"), std::nullopt);
}

TEST(Sandbox, MockAnswers) {
  // Each key doubles as the URL requested below, so every lookup is a whole match. The values
  // cover the accepted shapes: an object, a bare string, and a value that is neither.
  const Json spec = {
      {"404", {{"status", 404}}},
      {"str500", {{"status", "500"}, {"body", {{"b", 1}, {"a", "<"}}}}},
      {"bare", "hello"},
      {"flag", true},
      {"cookies", {{"headers", {{"set-cookie", "a=1"}, {"X-N", 2}}}, {"setCookie", Json::array({"b=2", ""})}}},
  };
  auto mocks = *parseMockFetch(&spec);
  barSandboxTransport t(mocks, false, std::chrono::milliseconds(500));
  // Every call goes through RoundTrip and leaves one record, which the count at the end of the
  // test relies on.
  auto answer = [&](const std::string& url) { return Must(t.RoundTrip(Context::Background(), {.URL = url})); };
  auto r404 = answer("404");
  EXPECT_EQ(r404.Status, "404 Not Found");
  // The mock gave no headers, so this content type is the default one.
  EXPECT_EQ(r404.Header.Get("Content-Type"), "application/json");
  EXPECT_EQ(r404.Body, "");
  auto r500 = answer("str500");
  // A status given as text is not converted: "500" leaves the default 200 in place.
  EXPECT_EQ(r500.StatusCode, 200);
  // An object body is serialized with sorted keys and with "<" escaped, whatever order the mock
  // listed them in.
  EXPECT_EQ(r500.Body, R"({"a":"\u003c","b":1})");
  EXPECT_EQ(answer("bare").Body, "hello");
  // true still counts as a match, but supplies no body and causes no error.
  EXPECT_EQ(answer("flag").Body, "");
  auto rc = answer("cookies");
  // Cookies from the headers come first, then those from setCookie, whose empty entry is dropped.
  // The header name matches in any case, and the number 2 turns into text.
  EXPECT_EQ(rc.Header.Values("Set-Cookie"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(rc.Header.Get("X-N"), "2");

  net::Request unmocked{.URL = "https://other/"};
  unmocked.Header.Set("Cookie", "sid=1; t=2");
  auto refused = t.RoundTrip(Context::Background(), unmocked);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(),
            "network disabled in bar_run sandbox (provide mockFetch or set allowNetwork: true)");
  // Five mocked answers and one refusal make six records: a refused request is recorded too. Only
  // the cookie names are kept, not their values.
  const auto recs = t.snapshot();
  ASSERT_EQ(recs.size(), 6u);
  EXPECT_EQ(recs.back().CookieNames, (std::vector<std::string>{"sid", "t"}));
  EXPECT_FALSE(recs.back().Mocked);
}

TEST(Sandbox, TimeLimit) {
  struct Case {
    Json value;
    int64_t ms;
  };
  // Zero, negative and non-number values take the default of 5000 rather than the lower bound. 0.5
  // is positive, so it passes that check; its integer part 0 is then raised to 500. 1234.9 loses
  // its fraction.
  for (const Case& c : std::vector<Case>{{100, 500}, {20000, 15000}, {1234.9, 1234}, {0, 5000}, {-5, 5000},
                                         {"900", 5000}, {nullptr, 5000}, {0.5, 500}}) {
    EXPECT_EQ(sandboxTimeout(Args(Json{{"timeoutMs", c.value}})).count(), c.ms) << c.value;
  }
  EXPECT_EQ(sandboxTimeout(Args()).count(), 5000);
}

// The two fetches run one after the other, so a cookie set by the login response can ride on the
// second. A failure in either replaces got with the error text, which render then shows; that is
// how the tests read fetch errors from the panel.
const char* fetcher = R"(<bar id="cpu.load" title="Fetcher">
<permissions><network origin="https://api.example.com"/></permissions>
<inputs><input name="count" type="string" default="1"/></inputs>
<script><![CDATA[
let got = "--";
export default {
  async scheduled(env) {
    try {
      const r = await fetch("https://api.example.com/login");
      got = String((await r.json()).v);
      await fetch("https://api.example.com/next");
    } catch (e) { got = "err: " + e.message; }
    $vantle.storage.set("k", got);
    $vantle.invalidate();
  },
  render(env) {
    return { tray: { title: got }, panel: h("Column", { gap: 6 }, h("Text", {}, "v=" + got),
      h("Text", {}, "n=" + env.inputs.count),
      h("Button", { onClick: () => $vantle.openURL("https://api.example.com/") }, "Open")) };
  },
};]]></script></bar>)";

// A run with a mocked login that sets a cookie: the cookie rides on the next
// request, everything is reported, and the saved files stay byte for byte.
TEST(BarRun, MocksCookiesAndSavedState) {
  Fixture f;
  // State is kept only for a stored component.
  Must(Must(store::Store::Open(f.dir.path(), nullptr))
           ->SaveScript({.ID = "cpu.load", .Name = "C", .Source = fetcher, .Origin = "user", .Kind = "bar"}));
  ASSERT_TRUE(call(f.srv, "bar_cookies_set", {{"id", "cpu.load"}, {"cookieHeader", "old=1"},
                                              {"url", "https://api.example.com/"}})
                  .ok);
  ASSERT_TRUE(call(f.srv, "bar_storage_set", {{"id", "cpu.load"}, {"key", "k"}, {"value", "saved"}}).ok);
  // The folder depends on the holder read back from the store, so the component has to be saved
  // before this line.
  const std::filesystem::path dir =
      bar::ComponentDataDir(f.dir.path().string(), "cpu.load", Must(store::ReadHolder(f.dir.path(), "cpu.load")));
  const std::string cookiesBefore = readFile(dir / "cookies.json");
  const std::string storageBefore = readFile(dir / "storage.json");

  // The source is passed along with the id: the source is what runs, and the id ties the run to
  // the state seeded above. The login URL has its own mock, and "*" answers the second request
  // with 204.
  const Json args = {
      {"source", fetcher},
      {"id", "cpu.load"},
      {"useSavedState", true},
      {"inputs", {{"count", 1000000}}},
      {"mockFetch", {{"https://api.example.com/login", {{"body", {{"v", 7}}}, {"setCookie", "sid=abcdefgh; Path=/"}}},
                     {"*", {{"status", 204}}}}},
      {"timeoutMs", 3000},
  };
  const Outcome out = call(f.srv, "bar_run", args);
  ASSERT_TRUE(out.ok) << out.text;
  const Json r = out.json();
  EXPECT_EQ(r["id"], "cpu.load");
  EXPECT_EQ(r["settled"], true);
  // The count is passed as a number to a string input, and 1000000 is rendered as "1e+06". The
  // button label is listed among the texts.
  EXPECT_EQ(r["panelTexts"], Json::array({"v=7", "n=1e+06", "Open"}));
  // The run starts with k = "saved" and overwrites it with "7" in its own copy only.
  EXPECT_EQ(r["storage"], (Json{{"k", "7"}}));
  ASSERT_EQ(r["requests"].size(), 2u);
  // The first request carries just the saved cookie; sid arrives with its response and so appears
  // from the second request on.
  EXPECT_EQ(r["requests"][0]["cookieNames"], Json::array({"old"}));
  EXPECT_EQ(r["requests"][1]["cookieNames"], Json::array({"old", "sid"}));
  EXPECT_EQ(r["requests"][1]["status"], 204);
  ASSERT_EQ(r["cookies"].size(), 2u);
  EXPECT_EQ(r["cookies"][1]["name"], "sid");
  EXPECT_EQ(r["cookies"][1]["maskedValue"], "ab…gh (8 chars)");
  EXPECT_EQ(r["actionInvoked"], false);
  ASSERT_EQ(r["actions"].size(), 1u);

  // The button's action, invoked: the URL is recorded, not opened.
  Json click = args;
  // This is a fresh run with the same arguments. The id taken from the first run still finds the
  // button, because the same source and inputs give the same action ids.
  click["actionID"] = r["actions"][0]["id"];
  const Json clicked = call(f.srv, "bar_run", click).json();
  EXPECT_EQ(clicked["actionInvoked"], true);
  EXPECT_EQ(clicked["openedURLs"], Json::array({"https://api.example.com/"}));
  EXPECT_EQ(readFile(dir / "cookies.json"), cookiesBefore);
  EXPECT_EQ(readFile(dir / "storage.json"), storageBefore);
  EXPECT_EQ(f.changes, 2) << "only the two seeding writes were reported";
}

TEST(BarRun, OfflineAndRefusedRequests) {
  Fixture f;
  // No mocks and nothing allowed: the instance is offline and records nothing.
  Json offline = call(f.srv, "bar_run", {{"source", fetcher}, {"timeoutMs", 2000}}).json();
  // The component catches the error itself, so the run still succeeds and the message shows up in
  // the panel. The request never reaches the recording transport, and an empty record list is
  // reported as null, not as an empty array.
  EXPECT_EQ(offline["panelTexts"][0], "v=err: offline mode is enabled");
  EXPECT_TRUE(offline["requests"].is_null());
  // Command mocks make it online; the unmocked fetch is refused and recorded.
  Json refused =
      call(f.srv, "bar_run", {{"source", fetcher}, {"mockCommands", {{"x", {{"ok", true}}}}}, {"timeoutMs", 2000}})
          .json();
  ASSERT_EQ(refused["requests"].size(), 1u);
  EXPECT_EQ(refused["requests"][0]["mocked"], false);
  EXPECT_THAT(refused["panelTexts"][0].get<std::string>(), HasSubstr("network disabled in bar_run sandbox"));

  // A source of blanks only counts as absent, and with no id either there is nothing to run.
  EXPECT_EQ(call(f.srv, "bar_run", {{"source", "  "}}).text, "请提供 source 或 id");
  EXPECT_EQ(call(f.srv, "bar_run", {{"id", "none"}}).text, "没有 .bar 组件 \"none\"");
}

TEST(BarPreview, WritesBothThemes) {
  ui::EnsureGuiApp();
  Fixture f;
  files::TempDir out("preview");
  // A theme that is not a string is turned into text and rejected by name.
  EXPECT_EQ(call(f.srv, "bar_preview", {{"source", fetcher}, {"theme", true}}).text,
            "未知 theme \"true\"（可选 both / light / dark）");
  // The theme is trimmed and matched in any case. Scale 4 is held to 2 and width 100 is raised to
  // 220, as checked below.
  const Outcome r = call(f.srv, "bar_preview", {{"source", fetcher},
                                                {"theme", "Both "},
                                                {"outputDir", out.path().string()},
                                                {"scale", 4},
                                                {"width", 100},
                                                {"height", 100},
                                                {"timeoutMs", 1000}});
  ASSERT_TRUE(r.ok) << r.text;
  const Json j = r.json();
  // The file names come from the component id, not its title, with the dot turned into a dash.
  EXPECT_EQ(j["darkPath"], (out.path() / "cpu-load-dark.png").string());
  EXPECT_EQ(j["lightPath"], (out.path() / "cpu-load-light.png").string());
  EXPECT_EQ(j["scale"], 2);
  EXPECT_EQ(j["width"], 220);
  // The content measures 120 against the requested 100, which is what fails the audit and adds the
  // warning. The reported height is not cut to the request.
  EXPECT_EQ(j["measuredHeight"], 120);
  EXPECT_EQ(j["height"], 152);
  EXPECT_EQ(j["audit"]["ok"], false);
  EXPECT_EQ(j["audit"]["warnings"].back(), "panel content height 120px exceeds fixed height 100px");
  for (const char* name : {"cpu-load-dark.png", "cpu-load-light.png"}) {
    const auto path = out.path() / name;
    const std::string png = readFile(path);
    ASSERT_GT(png.size(), 24u) << name;
    // A PNG stores its width at bytes 16 to 19 and its height at 20 to 23, high byte first, hence
    // the size check above. The cast to uint8_t keeps bytes of 0x80 and up from being
    // sign-extended.
    auto be32 = [&](size_t at) {
      return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
             (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), j["pixelWidth"].get<uint32_t>()) << name;
    EXPECT_EQ(be32(20), j["pixelHeight"].get<uint32_t>()) << name;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits, leaving only the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0644u) << name;
  }
}

}  // namespace
}  // namespace vf::mcpsvc
