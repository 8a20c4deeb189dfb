/*
 * Exercises display styles from validation through presets and merging to JSON. Validation runs
 * from a table whose cases each change one default style and expect either an exact message or an
 * empty string. Because whole messages are compared, their wording, the field path, the printed
 * number and the choice of which violation is reported first are all pinned here. The merge and
 * JSON tests centre on one distinction: an optional that is present but zero or empty carries
 * meaning, while a plain zero or false counts as not set.
 */
#include <gtest/gtest.h>

#include "internal/base/json.h"
#include "internal/cmdrun/style.h"

namespace vf::cmdrun {
namespace {

// Takes the style by value because NormalizeAndValidate rewrites it in place, so the caller's
// style keeps its original text. An empty string stands for success.
std::string validate(DisplayStyle s) {
  auto r = s.NormalizeAndValidate();
  return r ? std::string() : r.error().Message();
}

// A case quotes the offending text as it was given: " Pill" keeps its leading space in the message
// although the check itself works on the trimmed form. The unset case passes with dotCount 0,
// outside 1 to 12, because zero means not set.
TEST(DisplayStyle, Validation) {
  struct Case {
    const char* what;
    std::function<void(DisplayStyle&)> change;
    std::string want;
  };
  const Case cases[] = {
      {"unset numbers", [](DisplayStyle&) {}, ""},
      {"bad variant", [](DisplayStyle& s) { s.Variant = " Pill"; },
       "display.variant 无效：\" Pill\"（可选 default/dot/dots/badge/matrix/bar）"},
      {"bad animation", [](DisplayStyle& s) { s.Animation = "spin"; },
       "display.animation 无效：\"spin\"（可选 none/pulse/ripple/dots/wave/orbit/blink/matrix）"},
      {"dot count 13", [](DisplayStyle& s) { s.DotCount = 13; }, "display.dotCount 需在 1 到 12 之间（当前 13）"},
      {"dot count -1", [](DisplayStyle& s) { s.DotCount = -1; }, "display.dotCount 需在 1 到 12 之间（当前 -1）"},
      {"dot size 3.9", [](DisplayStyle& s) { s.DotSize = 3.9; }, "display.dotSize 需在 4 到 16 之间（当前 3.9）"},
      {"speed 4.5", [](DisplayStyle& s) { s.Speed = 4.5; }, "display.speed 需在 0.25 到 4.0 之间（当前 4.5）"},
      {"decimals -1", [](DisplayStyle& s) { s.Decimals = -1; }, "display.decimals 需在 0 到 6 之间（当前 -1）"},
      {"decimals 0", [](DisplayStyle& s) { s.Decimals = 0; }, ""},
      {"decimals 6", [](DisplayStyle& s) { s.Decimals = 6; }, ""},
      {"min equals max",
       [](DisplayStyle& s) {
         // Equal bounds are refused for the display range, since 5 is not below 5. A threshold
         // accepts them, as the next case shows, and then matches a single value.
         s.Min = 5;
         s.Max = 5;
       },
       "display 的 min(5) 必须小于 max(5)"},
      {"threshold min equals max", [](DisplayStyle& s) { s.Thresholds = {{{.Min = 5, .Max = 5}}}; }, ""},
      {"threshold min above max", [](DisplayStyle& s) { s.Thresholds = {{{.Min = 6, .Max = 5}}}; },
       "display.thresholds[0] 的 min 大于 max"},
      {"third threshold animation",
       [](DisplayStyle& s) { s.Thresholds = {{{}, {.Animation = "PULSE"}, {.Animation = "zoom"}}}; },
       "display.thresholds[2].animation 无效：\"zoom\""},
      {"field name blank", [](DisplayStyle& s) { s.Fields = {{{"  ", FieldStyle{}}}}; },
       "display.fields 中的字段名不能为空"},
      {"field message uses trimmed name",
       [](DisplayStyle& s) {
         // The key " avg " must be trimmed before the path is built, or the message would read
         // "display.fields. avg .speed".
         FieldStyle f;
         f.Speed = 9;
         s.Fields = {{{" avg ", f}}};
       },
       "display.fields.avg.speed 需在 0.25 到 4.0 之间（当前 9）"},
      {"top level before fields",
       [](DisplayStyle& s) {
         // Both levels are wrong here, and only the top-level violation may be reported.
         s.Variant = "x";
         FieldStyle f;
         f.Variant = "y";
         s.Fields = {{{"a", f}}};
       },
       "display.variant 无效：\"x\"（可选 default/dot/dots/badge/matrix/bar）"},
  };
  for (const Case& c : cases) {
    DisplayStyle s;
    c.change(s);
    EXPECT_EQ(validate(s), c.want) << c.what;
  }
}

// Variants and animations are trimmed and lower-cased, colours and field names are trimmed, and
// labels and units keep their spaces.
TEST(DisplayStyle, NormalisesInPlace) {
  DisplayStyle s;
  s.PrimaryField = " avg ";
  s.Variant = " Dot ";
  s.Animation = "RIPPLE";
  s.Color = " red ";
  s.Unit = " ms ";  // texts shown to people are left alone
  s.Thresholds = {{{.Color = " ok ", .Label = " Fast ", .Animation = " PULSE "}}};
  FieldStyle f;
  f.Variant = "BADGE ";
  // Field names are map keys, so normalising one means re-keying the entry: " loss " has to be
  // found under "loss" afterwards, with its own variant normalised too.
  s.Fields = {{{" loss ", f}}};
  ASSERT_TRUE(s.NormalizeAndValidate());
  EXPECT_EQ(s.PrimaryField, "avg");
  EXPECT_EQ(s.Variant, "dot");
  EXPECT_EQ(s.Animation, "ripple");
  EXPECT_EQ(s.Color, "red");
  EXPECT_EQ(s.Unit, " ms ");
  EXPECT_EQ((*s.Thresholds)[0].Animation, "pulse");
  EXPECT_EQ((*s.Thresholds)[0].Color, "ok");
  EXPECT_EQ((*s.Thresholds)[0].Label, " Fast ");
  ASSERT_TRUE(s.Fields->contains("loss"));
  EXPECT_EQ(s.Fields->at("loss").Variant, "badge");
}

TEST(DisplayStyle, Presets) {
  auto p = PresetDisplayStyle("  Dot-PULSE ");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Variant, "dot");
  EXPECT_EQ(p->Animation, "pulse");
  EXPECT_EQ(p->DotSize, 8);
  EXPECT_EQ(p->Speed, 1);
  // Zero means the preset leaves the dot count unset, so a merge with it as overlay keeps the
  // base's count.
  EXPECT_EQ(p->DotCount, 0);

  auto wave = PresetDisplayStyle("wave");
  ASSERT_TRUE(wave);
  EXPECT_EQ(wave->Variant, "dots");
  EXPECT_EQ(wave->DotCount, 5);
  auto matrix = PresetDisplayStyle("dot-matrix");
  ASSERT_TRUE(matrix);
  EXPECT_EQ(matrix->DotSize, 5);
  EXPECT_EQ(PresetDisplayStyle("default")->Animation, "none");

  // A preset name has to match as a whole: "dot" is a valid variant but no preset, and a known
  // beginning as in "dot-spin" is not enough.
  for (const char* none : {"dot", "dot-spin", "", "bars"}) EXPECT_FALSE(PresetDisplayStyle(none)) << none;
}

TEST(DisplayStyle, Merge) {
  DisplayStyle base;
  base.Unit = "ms";
  base.Decimals = 2;
  base.DotCount = 4;
  base.ValueMap = StringMap{{"0", "zero"}};
  base.Thresholds = {{{.Max = 10, .Color = "success"}}};
  FieldStyle hidden;
  // Hidden is a plain bool, so the overlay's false can't be told from not set; the base's true
  // therefore survives the merge below.
  hidden.Hidden = true;
  hidden.Label = "L";
  base.Fields = {{{"a", hidden}}};

  DisplayStyle over;
  over.Unit = "s";
  over.Decimals = 0;  // present zero wins
  over.DotCount = 0;  // not set: keeps the base's
  over.Thresholds = std::vector<StyleThreshold>{};
  FieldStyle shown;
  shown.Label = "M";
  // Fields merge by name: "a" exists on both sides and is combined, while "b" comes from the
  // overlay alone.
  over.Fields = {{{"a", shown}, {"b", shown}}};

  auto m = MergeDisplayStyle(&base, &over);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Unit, "s");
  EXPECT_EQ(m->Decimals, 0);
  EXPECT_EQ(m->DotCount, 4);
  EXPECT_EQ(m->ValueMap, base.ValueMap);  // no value map in the overlay: kept
  ASSERT_TRUE(m->Thresholds);
  EXPECT_TRUE(m->Thresholds->empty());  // present and empty: removed
  EXPECT_TRUE(m->Fields->at("a").Hidden);
  EXPECT_EQ(m->Fields->at("a").Label, "M");
  EXPECT_EQ(m->Fields->at("b").Label, "M");
  EXPECT_EQ(base.Unit, "ms");

  // The reverse of the first merge: absent thresholds keep the base's single rule, while a
  // present, empty value map replaces the base's entry.
  DisplayStyle noThresholds;
  noThresholds.ValueMap = StringMap{};
  m = MergeDisplayStyle(&base, &noThresholds);
  EXPECT_EQ(m->Thresholds->size(), 1u);
  EXPECT_TRUE(m->ValueMap->empty());

  EXPECT_FALSE(MergeDisplayStyle(nullptr, nullptr));
  // With one side absent the result is still a deep copy, so changing a label in it must not reach
  // the base.
  auto copy = MergeDisplayStyle(nullptr, &base);
  ASSERT_TRUE(copy);
  copy->Fields->at("a").Label = "changed";
  EXPECT_EQ(base.Fields->at("a").Label, "L");
}

// Writing leaves out unset members but keeps an optional that holds zero. Reading keeps an empty
// list or map as present, which a later merge needs in order to clear the base's.
TEST(DisplayStyle, JsonKeepsPresentZeroAndReadsEmptyListsAsPresent) {
  DisplayStyle s;
  s.Decimals = 0;
  s.Min = 0;
  EXPECT_EQ(json::Dump(s.toJson()), R"({"decimals":0,"min":0})");

  auto back = DisplayStyle::fromJson(Json::parse(R"({"thresholds":[],"valueMap":{},"fields":{"a":{"hidden":true}}})"));
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->Thresholds);
  EXPECT_TRUE(back->Thresholds->empty());
  ASSERT_TRUE(back->ValueMap);
  EXPECT_TRUE(back->Fields->at("a").Hidden);
  EXPECT_FALSE(back->Decimals);
}

}  // namespace
}  // namespace vf::cmdrun
