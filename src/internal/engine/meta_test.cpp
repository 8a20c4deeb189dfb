/*
 * Decodes short JSON texts into Meta and Source and compares fields, derived intervals, error
 * texts and the JSON written back. Successful cases unwrap the result at once, while cases that
 * expect a refusal keep it and read its error message. Several checks dump to text instead of
 * comparing fields, so key order and omitted keys are part of what they pin down.
 */
#include "internal/engine/meta.h"

#include <gtest/gtest.h>

namespace vf::engine {
namespace {

using namespace std::chrono_literals;

// Only for texts that must decode: both the parse and the strict read are unwrapped here. A case
// that expects an error calls Meta::fromJson itself.
Meta decodeMeta(std::string_view text) { return Must(Meta::fromJson(Must(json::Parse(text)))); }

TEST(Meta, LiveIntervalAndFreshness) {
  // The declared 2 s lies under the 5 s floor, so the interval is 5 s and the freshness limit 5 -
  // 1 = 4 s. "b" is not a declared source and gets no limit.
  Meta m = decodeMeta(R"({"sources": {"a": "https://a.test"}, "live": {"sources": ["a", "b"], "every": 2}})");
  EXPECT_EQ(LiveEvery(m), 5s);
  EXPECT_EQ(LiveTTL(m), (std::map<std::string, std::chrono::seconds>{{"a", 4s}}));

  // An empty source list leaves the interval in force; only the limits disappear.
  m = decodeMeta(R"({"sources": {"a": "https://a.test"}, "live": {"sources": [], "every": 30}})");
  EXPECT_EQ(LiveEvery(m), 30s);
  EXPECT_TRUE(LiveTTL(m).empty());

  m = decodeMeta(R"({"sources": {"a": "https://a.test"}})");
  EXPECT_EQ(LiveEvery(m), 0s);
  EXPECT_TRUE(LiveTTL(m).empty());
}

TEST(Meta, NetProbeSetting) {
  struct Case {
    const char* json;
    bool present;
    int64_t rounds;
    bool risk, split;
  } cases[] = {
      {R"({"netprobe": true})", true, 12, true, true},
      {R"({"netprobe": {"rounds": 3, "includeSplit": false}})", true, 3, true, false},
      {R"({"netprobe": false})", false, 0, false, false},
      {R"({"netprobe": null})", false, 0, false, false},
      {R"({})", false, 0, false, false},
  };
  for (const auto& c : cases) {
    Meta m = decodeMeta(c.json);
    // Must be an ASSERT, since the checks below dereference NetProbe.
    ASSERT_EQ(m.NetProbe.has_value(), c.present) << c.json;
    if (!c.present) continue;
    EXPECT_EQ(m.NetProbe->Rounds, c.rounds) << c.json;
    EXPECT_EQ(m.NetProbe->WantRisk(), c.risk) << c.json;
    EXPECT_EQ(m.NetProbe->WantSplit(), c.split) << c.json;
  }
  // includeRisk was not given, so it stays out of the output although WantRisk answers true: the
  // default is applied on reading the flag and is not stored.
  EXPECT_EQ(json::Dump(decodeMeta(R"({"netprobe": {"rounds": 3, "includeSplit": false}})").toJson()["netprobe"]),
            R"({"rounds":3,"includeSplit":false})");
  EXPECT_FALSE(decodeMeta(R"({"netprobe": false})").toJson().contains("netprobe"));
  // A number is neither a switch nor an object, and it fails the whole Meta, not just this
  // setting.
  auto bad = Meta::fromJson(Json::parse(R"({"netprobe": 3})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "json: cannot unmarshal number 3 into NetProbeConfig");
}

TEST(Source, ReadsEveryDeclaredForm) {
  auto src = [](std::string_view text) { return Must(Source::fromJson(Must(json::Parse(text)))); };
  // A URL text, a one-element list and an object with only the URL are one source.
  for (const char* text : {R"("https://a.test/x")", R"(["https://a.test/x"])", R"({"url": "https://a.test/x"})"}) {
    Source s = src(text);
    EXPECT_EQ(s.URL, "https://a.test/x") << text;
    EXPECT_TRUE(s.Fallbacks.empty()) << text;
  }
  // The written form is remembered because Source::Request lets a bare fallback take over the main
  // source's method, body, query and paging.
  EXPECT_TRUE(src(R"("https://a.test")").BareURL);
  EXPECT_FALSE(src(R"({"url": "https://a.test"})").BareURL);
  // An empty list is no error; it decodes to a source without a URL.
  EXPECT_EQ(src("[]").URL, "");

  // Later elements become fallbacks, each followed by its own (one level flattened).
  Source s = src(R"([{"url": "m", "method": "POST", "body": "{}", "fallbacks": ["m2"]},
                     "f1", [{"url": "f2", "fallbacks": ["f3"]}, "f4"]])");
  std::vector<std::string> urls;
  for (const Source& f : s.Fallbacks) urls.push_back(f.URL);
  EXPECT_EQ(urls, (std::vector<std::string>{"m2", "f1", "f2", "f3", "f4"}));
  EXPECT_EQ(s.Method, "POST");
  // "f1" sits at index 1, after the main element's own "m2". Being bare text, it would be
  // requested with POST and the body "{}".
  EXPECT_TRUE(s.Fallbacks[1].BareURL);
  // Source::Request does not look at fallbacks of fallbacks, so any left nested here would be
  // lost.
  for (const Source& f : s.Fallbacks) EXPECT_TRUE(f.Fallbacks.empty());

  Source paged = src(R"({"url": "u", "query": {"q": "a b"}, "headers": {"X": "1"},
                         "paging": {"param": "page", "pages": 80, "items": "data.list"}})");
  ASSERT_TRUE(paged.Paging);
  // The declared 80 is kept as it is; the cap of 50 pages applies only when fetchPaged runs.
  EXPECT_EQ(paged.Paging->Pages, 80);
  EXPECT_EQ(json::Dump(paged.toJson()),
            R"({"url":"u","headers":{"X":"1"},"query":{"q":"a b"},"paging":{"param":"page","pages":80,"items":"data.list"}})");
  // Query values must be strings: the number 1 is refused, not turned into "1".
  auto bad = Source::fromJson(Json::parse(R"({"url": "u", "query": {"n": 1}})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "json: cannot unmarshal number 1 into Source field query of type string");
}

TEST(Meta, WritesAndReadsItsKeys) {
  Meta m = decodeMeta(R"({"name": "n", "category": "", "commands": ["c1"], "credentials": [{"id": "gh", "type": "bearer"}],
    "sourceHeaders": {"a": {"X-Key": "{key}"}}, "vars": [{"key": "city", "default": "Oslo", "type": "password"}],
    "inputs": [{"metric": "weight", "unit": "kg", "step": 0.1}], "menubar": true, "historyLimit": 900})");
  ASSERT_EQ(m.Credentials.size(), 1u);
  EXPECT_EQ(m.Credentials[0]["id"], "gh");
  EXPECT_EQ(m.SourceHeaders.at("a").at("X-Key"), "{key}");
  Json out = m.toJson();
  EXPECT_FALSE(out.contains("category"));
  EXPECT_FALSE(out.contains("netprobe"));
  EXPECT_EQ(out["live"], nullptr);
  // Empty label is written, empty placeholder and help are left out, and a variable without
  // options writes null instead of an empty list.
  EXPECT_EQ(json::Dump(out["vars"]), R"([{"key":"city","label":"","type":"password","default":"Oslo","options":null}])");
  // Writing, reading and writing again must give the same text, so the null forms above have to be
  // readable too.
  EXPECT_EQ(json::Dump(Must(Meta::fromJson(out)).toJson()), json::Dump(out));
  auto bad = Meta::fromJson(Json::parse(R"({"sourceHeaders": {"a": {"X": 1}}})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "json: cannot unmarshal number 1 into Meta field sourceHeaders of type string");
}

TEST(Meta, CredentialsMustBeSpecObjects) {
  struct Case {
    const char* json;
    const char* want;  // empty: decodes
  } cases[] = {
      {R"({"credentials": [{"id": "gh"}, "gh"]})",
       "json: cannot unmarshal string into Meta field credentials of type credential spec"},
      {R"({"credentials": [[{"id": "gh"}]]})",
       "json: cannot unmarshal array into Meta field credentials of type credential spec"},
      {R"({"credentials": [7]})", "json: cannot unmarshal number 7 into Meta field credentials of type credential spec"},
      {R"({"credentials": {"id": "gh"}})", "json: cannot unmarshal object into Meta field credentials of type array"},
      {R"({"credentials": [{"id": "gh"}, null]})", ""},
  };
  for (const auto& c : cases) {
    auto m = Meta::fromJson(Json::parse(c.json));
    // An empty want marks the case that must decode.
    if (*c.want) {
      ASSERT_FALSE(m) << c.json;
      EXPECT_EQ(m.error().Message(), c.want) << c.json;
    } else {
      ASSERT_TRUE(m) << c.json << ": " << m.error().Message();
      // null reads as an empty spec, as it does for every record.
      EXPECT_EQ(m->Credentials, (std::vector<Json>{Json{{"id", "gh"}}, Json::object()}));
    }
  }
}

}  // namespace
}  // namespace vf::engine
