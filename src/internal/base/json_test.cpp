/*
 * Pins the JSON layer by comparing output text and error messages exactly, so key order, escapes
 * and wording count as behaviour here. Data is checked in both directions: values go out through
 * Dump and DumpIndent, and text comes in through Parse. Item writes and reads itself step by step
 * with Writer and Reader, while Box hands one field list to Write and Read. Box also holds a map
 * of Items, so the two styles are tested nested in one another.
 */
#include "internal/base/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace vf::json {
namespace {

TEST(Json, DumpEscapesAsGo) {
  struct Case {
    std::string in;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"<a href=\"x\">&</a>", R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"\u2028|\u2029", R"("\u2028|\u2029")"},
      {"a\xff" "b\xc3", R"("a\ufffdb\ufffd")"},
      {std::string("\x00\x01\n\t\b\f\r\\\x7f", 9), "\"\\u0000\\u0001\\n\\t\\b\\f\\r\\\\\x7f\""},
      {"é😀 plain", "\"é😀 plain\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Dump(Json(c.in)), c.want) << c.want;
}

TEST(Json, UnescapeMarkupUndoesOnlyTheMarkupEscapes) {
  EXPECT_EQ(UnescapeMarkup(Dump(Json("IP & Network <b>"))), R"("IP & Network <b>")");
  // a literal backslash before u0026 is text, and other escapes stay
  EXPECT_EQ(UnescapeMarkup(Dump(Json("\\u0026 \n \u2028"))), R"("\\u0026 \n \u2028")");
  EXPECT_EQ(UnescapeMarkup(R"("a\u0026")"), R"("a&")");
}

TEST(Json, DumpNumbers) {
  struct Case {
    Json in;
    std::string want;
  };
  // The pairs around each limit fix where the exponent form starts: 0.000001 and 1e20 are written
  // out, 1e-7 and 1e21 are not. Exponents carry no padding zero. NaN has no JSON form and becomes
  // null. The uint64 maximum has more digits than a double can hold, so it must not pass through
  // one.
  const std::vector<Case> cases = {
      {3.0, "3"},
      {0.1, "0.1"},
      {-0.0, "-0"},
      {1e-7, "1e-7"},
      {1.5e-10, "1.5e-10"},
      {0.000001, "0.000001"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {123456789.0, "123456789"},
      {1e-300, "1e-300"},
      {std::nan(""), "null"},
      {int64_t{-5}, "-5"},
      {std::numeric_limits<uint64_t>::max(), "18446744073709551615"},
  };
  for (const Case& c : cases) EXPECT_EQ(Dump(c.in), c.want) << c.want;
}

TEST(Json, DumpKeepsOrderAndIndents) {
  // Keys go in as b, a, c, d, so a sorting object type would fail here. Empty containers stay on
  // one line even when indented.
  Json j = Json::object();
  j["b"] = 1;
  j["a"] = Json::array({1, 2.5, nullptr, true, "x"});
  j["c"] = Json::array();
  j["d"] = Json::object();
  EXPECT_EQ(Dump(j), R"({"b":1,"a":[1,2.5,null,true,"x"],"c":[],"d":{}})");
  EXPECT_EQ(DumpIndent(j),
            "{\n"
            "  \"b\": 1,\n"
            "  \"a\": [\n"
            "    1,\n"
            "    2.5,\n"
            "    null,\n"
            "    true,\n"
            "    \"x\"\n"
            "  ],\n"
            "  \"c\": [],\n"
            "  \"d\": {}\n"
            "}");
  auto back = Parse(DumpIndent(j, 4));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, j);
}

TEST(Json, ParseReportsErrorsWithoutThrowing) {
  auto bad = Parse("{\"a\": ");
  ASSERT_FALSE(bad);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(bad.error().Message().rfind("json: ", 0), 0u) << bad.error().Message();
  EXPECT_FALSE(Parse(""));
  EXPECT_FALSE(Parse("[1,]"));

  // Invalid UTF-8 inside a string reads as U+FFFD rather than failing.
  auto odd = Parse("[\"a\xff\"]");
  // The streamed text is evaluated only when the assertion fails, so error() is not called on a
  // good result.
  ASSERT_TRUE(odd) << odd.error().Message();
  EXPECT_EQ((*odd)[0].get<std::string>(), "a\uFFFD");
}

// Found by fuzzing: a value nested some 100,000 deep parsed, and writing it
// back (as a script's source body is) overflowed the stack.
TEST(Json, ParseRefusesNestingDeeperThanTenThousand) {
  constexpr int maxDepth = 10000;
  // Builds depth opening brackets, the inner text, then as many closing ones, so the result is
  // well formed and only its depth can be refused.
  auto nested = [](int depth, std::string_view inner = "") {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
  };
  // Exactly at the limit, parsing must still work, also with an invalid byte inside. That byte is
  // already U+FFFD in the parsed value, so dumping and parsing again gives an equal value.
  Json deepest = Must(Parse(nested(maxDepth, "\"a\xff\"")));
  EXPECT_EQ(Must(Parse(Dump(deepest))), deepest);

  // The first text is one level too deep. The last shows that objects count as levels too: one
  // object around 10,000 arrays makes 10,001.
  for (const std::string& text : {nested(maxDepth + 1), nested(300000), "{\"a\":" + nested(maxDepth) + "}"}) {
    auto r = Parse(text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "json: exceeded max depth");
  }
  // Brackets inside strings, escaped quotes included, are text.
  EXPECT_TRUE(Parse("[\"\\\"" + std::string(maxDepth + 1, '[') + "\"]"));
}

TEST(Json, FieldPrefersExactKeyThenFolds) {
  Json j = Must(Parse(R"({"Name":"first","name":"exact","ID":7,"\u212Aey":"kelvin"})"));
  // The exact key wins although "Name" comes earlier and would match by folding.
  EXPECT_EQ(Field(j, "name")->get<std::string>(), "exact");
  // No key is spelled NAME, so folding decides, and of the two candidates the first in the
  // document is taken.
  EXPECT_EQ(Field(j, "NAME")->get<std::string>(), "first");
  EXPECT_EQ(Field(j, "id")->get<int>(), 7);
  EXPECT_EQ(Field(j, "key")->get<std::string>(), "kelvin");  // K (Kelvin sign) folds to k
  EXPECT_EQ(Field(j, "missing"), nullptr);
  // A value that is not an object gives the same null pointer as a missing key, so callers need
  // one check for both.
  EXPECT_EQ(Field(Json::array(), "name"), nullptr);
}

struct Item {
  std::string id;
  int count = 0;
  std::vector<std::string> tags;
  std::optional<int64_t> limit;
  std::string note;

  // Put writes the key whatever the value, and an empty vector then appears as null. PutOmitEmpty
  // drops the key instead. The order of the calls is the order in the text.
  Json toJson() const {
    return Writer()
        .Put("id", id)
        .Put("count", count)
        .Put("tags", tags)
        .PutOmitEmpty("limit", limit)
        .PutOmitEmpty("note", note)
        .Done();
  }
  static Result<Item> fromJson(const Json& j) {
    Item it;
    Reader r(j, "item");
    // The chain runs on after a failed Get, so one Status check at the end covers the five fields.
    // A key that is absent leaves the default set in the struct.
    r.Get("id", it.id).Get("count", it.count).Get("tags", it.tags).Get("limit", it.limit).Get("note", it.note);
    VF_TRY(r.Status());
    return it;
  }
};

TEST(Json, WriterReaderRoundTrip) {
  Item a{.id = "x<1>", .count = 3, .tags = {}, .limit = std::nullopt, .note = ""};
  EXPECT_EQ(Dump(a.toJson()), R"({"id":"x\u003c1\u003e","count":3,"tags":null})");

  // A limit of 0 is a set optional, unlike the nullopt in the first record, so its key is written.
  Item b{.id = "y", .count = 0, .tags = {"p", "q"}, .limit = 0, .note = "n"};
  Json jb = b.toJson();
  EXPECT_EQ(Dump(jb), R"({"id":"y","count":0,"tags":["p","q"],"limit":0,"note":"n"})");
  auto back = Item::fromJson(jb);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->tags, b.tags);
  EXPECT_EQ(back->note, "n");
  EXPECT_EQ(back->limit, 0);  // a set zero survives "omit empty"

  // Other letter case, unknown keys, nulls and integral floats.
  Json j = Must(Parse(R"({"ID":"z","COUNT":2.0,"Tags":null,"extra":{"deep":[1]},"limit":9})"));
  auto c = Item::fromJson(j);
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_EQ(c->id, "z");
  EXPECT_EQ(c->count, 2);
  EXPECT_TRUE(c->tags.empty());
  EXPECT_EQ(c->limit, 9);

  // PutArray writes [] for an empty vector, where Put would write null.
  Json list = Writer().PutArray("all", std::vector<Item>{}).PutOmitEmpty("none", std::vector<int>{}).Done();
  EXPECT_EQ(Dump(list), R"({"all":[]})");
  Json nested = Writer().Put("items", std::vector<Item>{b}).Done();
  std::vector<Item> items;
  ASSERT_TRUE(Reader(nested).Get("items", items).Status());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, "y");
}

TEST(Json, ReaderTypeErrors) {
  Json j = Must(Parse(R"({"id":"abc","half":1.5,"big":3e9,"neg":-1,"ids":[1,"x"],"n":"s","ok":5})"));
  struct Case {
    std::function<void(Reader&)> get;
    std::string want;
  };
  int i = 42;
  uint64_t u = 42;
  std::vector<int64_t> ids{7};
  std::optional<int> opt;
  // Messages use the name the caller asked for, hence HALF and not half. 3e9 is a whole number but
  // exceeds the int maximum of 2147483647. In ids the 1 is fine and "x" fails, so the message
  // names the element type int64 and not the vector.
  const std::vector<Case> cases = {
      {[&](Reader& r) { r.Get("id", i); }, "json: cannot unmarshal string into field id of type int"},
      {[&](Reader& r) { r.Get("HALF", i); }, "json: cannot unmarshal number 1.5 into field HALF of type int"},
      {[&](Reader& r) { r.Get("big", i); }, "json: cannot unmarshal number 3000000000 into field big of type int"},
      {[&](Reader& r) { r.Get("neg", u); }, "json: cannot unmarshal number -1 into field neg of type uint64"},
      {[&](Reader& r) { r.Get("ids", ids); }, "json: cannot unmarshal string into field ids of type int64"},
      {[&](Reader& r) { r.Get("n", opt); }, "json: cannot unmarshal string into field n of type int"},
  };
  for (const Case& c : cases) {
    // Each case needs its own Reader, since a Reader keeps its first error and would report that
    // one again.
    Reader r(j);
    c.get(r);
    ASSERT_TRUE(r.Err().has_value()) << c.want;
    EXPECT_EQ(r.Err()->Message(), c.want);
  }
  EXPECT_EQ(i, 42);  // targets keep their values
  EXPECT_EQ(u, 42u);
  EXPECT_EQ(ids, std::vector<int64_t>{7});
  EXPECT_FALSE(opt.has_value());

  // The first error is kept; later good fields still read; `what` names the record.
  Reader r(j, "feed");
  int ok = 0;
  // Both id and half fail, yet only the message for id is kept.
  r.Get("id", i).Get("half", i).Get("ok", ok);
  EXPECT_EQ(ok, 5);
  EXPECT_EQ(r.Err()->Message(), "json: cannot unmarshal string into feed field id of type int");
  EXPECT_FALSE(r.Status());
}

TEST(Json, IsEmpty) {
  for (const Json& v : {Json(""), Json(0), Json(0u), Json(0.0), Json(false), Json(nullptr), Json::array(),
                        Json::object()}) {
    EXPECT_TRUE(Writer::IsEmpty(v)) << Dump(v);
  }
  // A container is judged by its size, not its contents: an array holding just 0 is not empty.
  for (const Json& v : {Json(" "), Json(-1), Json(0.5), Json(true), Json::array({0}), Json::object({{"a", 0}})}) {
    EXPECT_FALSE(Writer::IsEmpty(v)) << Dump(v);
  }
}

// A record whose fields are listed once for both directions.
struct Box {
  std::string name;
  float scale = 0;
  std::map<std::string, Item> items;
  std::vector<std::vector<std::string>> rows;
  std::optional<std::vector<std::string>> tags;  // absent and empty differ
  std::vector<int64_t> always;
  Json extra;

  // One generic lambda serves both directions: c is the writing or the reading side, and x binds
  // to a const Box as well as to one being filled. Reordering these calls changes the order of
  // keys in the output.
  static constexpr auto fields = [](auto& c, auto& x) {
    c.Field("name", x.name)
        .Field("scale", x.scale, OmitEmpty)
        .Field("items", x.items)
        .Field("rows", x.rows, OmitEmpty)
        .Field("tags", x.tags)
        .Field("always", x.always, EmptyArray)
        .Field("extra", x.extra, OmitEmpty);
  };
  Json toJson() const { return Write(*this, fields); }
  static Result<Box> fromJson(const Json& j) { return Read<Box>(j, "Box", fields); }
};

TEST(Json, FieldListWritesAndReadsOneShape) {
  // A default Box shows the three policies: scale, rows and extra are left out, items and the
  // unset tags become null, and always becomes [].
  EXPECT_EQ(Dump(Box{}.toJson()), R"({"name":"","items":null,"tags":null,"always":[]})");

  Box b{.name = "b",
        .scale = 0.1f,  // float32: shortest text that reads back, not 0.10000000149011612
        .items = {{"k", Item{.id = "i", .count = 1, .tags = {}, .limit = std::nullopt, .note = ""}}},
        .rows = {{"a"}, {}},
        .tags = std::vector<std::string>{},
        .always = {2},
        .extra = 0};  // a raw value is left out only when null
  const std::string text = Dump(b.toJson());
  EXPECT_EQ(text, R"({"name":"b","scale":0.1,"items":{"k":{"id":"i","count":1,"tags":null}},)"
                  R"("rows":[["a"],null],"tags":[],"always":[2],"extra":0})");
  Box back = Must(Box::fromJson(Must(Parse(text))));
  EXPECT_EQ(back.scale, 0.1f);
  EXPECT_EQ(back.items.at("k").id, "i");
  // The empty second row was written as null, and null reads back as an empty vector, so the rows
  // still match.
  EXPECT_EQ(back.rows, b.rows);
  EXPECT_EQ(back.tags, b.tags);
  EXPECT_EQ(back.extra, Json(0));

  // Null reads as an empty record; anything else but an object fails.
  EXPECT_TRUE(Box::fromJson(Json()));
  EXPECT_EQ(Box::fromJson(Json(5)).error().Message(), "json: cannot unmarshal number 5 into Box");
  EXPECT_EQ(WantObject(Json::array(), "Box").error().Message(), "json: cannot unmarshal array into Box");
}

TEST(Json, DecodingIsStrictAtEveryDepth) {
  struct Case {
    std::string text;
    std::string want;
  };
  // An error names the innermost record, so a bad count inside items speaks of item and not Box. A
  // wrong container reports the whole type, such as [][]string, while a wrong element reports only
  // the element type.
  const std::vector<Case> cases = {
      {R"({"name":1})", "json: cannot unmarshal number 1 into Box field name of type string"},
      {R"({"scale":"x"})", "json: cannot unmarshal string into Box field scale of type float32"},
      {R"({"items":[]})", "json: cannot unmarshal array into Box field items of type map"},
      {R"({"items":{"k":{"count":"x"}}})", "json: cannot unmarshal string into item field count of type int"},
      {R"({"rows":{}})", "json: cannot unmarshal object into Box field rows of type [][]string"},
      {R"({"rows":[["a", true]]})", "json: cannot unmarshal bool into Box field rows of type string"},
      {R"({"always":[1.5]})", "json: cannot unmarshal number 1.5 into Box field always of type int64"},
  };
  for (const Case& c : cases) {
    auto r = Box::fromJson(Must(Parse(c.text)));
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().Message(), c.want) << c.text;
  }

  // Null elements and values read as zero; a failed decode leaves the target.
  std::map<std::string, std::vector<double>> m{{"old", {1}}};
  // Decoding replaces the map and does not merge into it: the key "old" is gone afterwards.
  ASSERT_TRUE(Decode(Must(Parse(R"({"a":null,"b":[null,2]})")), m, "series"));
  EXPECT_EQ(m, (std::map<std::string, std::vector<double>>{{"a", {}}, {"b", {0, 2}}}));
  auto bad = Decode(Must(Parse(R"({"a":["x"]})")), m, "series");
  EXPECT_EQ(bad.error().Message(), "json: cannot unmarshal string into series of type float64");
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(Decode(Json(3), m, "series").error().Message(),
            "json: cannot unmarshal number 3 into series of type map[string][]float64");
}

TEST(Json, EmptyValuesAndOmitEmpty) {
  EXPECT_EQ(Encode(std::vector<int>{}), Json());
  EXPECT_EQ(Encode(std::map<std::string, int>{}), Json());
  // An optional that holds an empty list becomes [], so it stays distinct from an unset one, which
  // becomes null.
  EXPECT_EQ(Encode(std::optional<std::vector<int>>(std::vector<int>{})), Json::array());
  EXPECT_EQ(Encode(std::optional<int>()), Json());

  // What counts as empty depends on the C++ type. A raw Json is dropped only when null, so false
  // stays here although IsEmpty holds for it; a set optional stays even when it contains 0 or an
  // empty list.
  const Json j = Writer()
                     .PutOmitEmpty("absent", std::optional<int>())
                     .PutOmitEmpty("zero", std::optional<int>(0))
                     .PutOmitEmpty("emptyList", std::optional<std::vector<int>>(std::vector<int>{}))
                     .PutOmitEmpty("emptyMap", std::map<std::string, int>{})
                     .PutOmitEmpty("null", Json())
                     .PutOmitEmpty("false", Json(false))
                     .Done();
  EXPECT_EQ(Dump(j), R"({"zero":0,"false":false})");
}

}  // namespace
}  // namespace vf::json
