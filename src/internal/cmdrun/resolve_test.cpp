/*
 * Checks how styles and values turn into display-ready fields, through ResolveRecord for whole
 * records and ResolveField for single values. The record cases cover which fields appear, in what
 * order and which one is primary; the field cases cover number format, value maps, thresholds,
 * variants and fill. All inputs are built in memory, so nothing is run and the cases do not depend
 * on each other.
 */
#include <gtest/gtest.h>

#include "internal/base/json.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/cmdrun/style.h"

namespace vf::cmdrun {
namespace {

// A successful run without parameters unless told otherwise, so each case names only what it is
// about.
Record rec(std::map<std::string, Json> extracted, bool ok = true, StringMap params = {}) {
  return Record{.CommandID = "c", .Params = std::move(params), .OK = ok, .Extracted = std::move(extracted)};
}

TEST(ResolveRecord, WithoutStyle) {
  ResolvedCommand r = ResolveRecord(nullptr, rec({{"b", 1.5}, {"a", "x"}, {"n", nullptr}}));
  // Names come out sorted, and without a primary field the first of them takes that place.
  EXPECT_EQ(r.Order, (std::vector<std::string>{"a", "b", "n"}));
  EXPECT_EQ(r.PrimaryField, "a");
  ASSERT_TRUE(r.Primary);
  const ResolvedFieldStyle& b = r.Fields.at("b");
  // With no style at all, these are the defaults of the resolved field itself.
  EXPECT_EQ(b.Variant, "default");
  EXPECT_EQ(b.Animation, "none");
  EXPECT_EQ(b.DotCount, 4);
  EXPECT_EQ(b.DotSize, 7);
  EXPECT_EQ(b.Speed, 1);
  EXPECT_EQ(b.FormattedValue, "1.5");
  EXPECT_FALSE(b.HasFill);
  const ResolvedFieldStyle& n = r.Fields.at("n");  // null is missing
  EXPECT_EQ(n.Value, "--");
  EXPECT_FALSE(n.Raw);
  EXPECT_FALSE(r.toJson()["fields"]["n"].contains("raw"));
}

TEST(ResolveRecord, PrimaryFieldTakesTheStyleAlone) {
  DisplayStyle s;
  s.PrimaryField = "p";
  s.Unit = "ms";
  s.Fallback = "n/a";
  ResolvedCommand r = ResolveRecord(&s, rec({{"p", 12}}));
  EXPECT_EQ(r.Fields.at("p").FormattedValue, "12 ms");
  // x gets no unit, because the style's own look belongs to p once p is named as primary.
  r = ResolveRecord(&s, rec({{"p", 12}, {"x", 3}}));
  EXPECT_EQ(r.Fields.at("x").FormattedValue, "3");
  EXPECT_EQ(r.Order, (std::vector<std::string>{"p", "x"}));
  // Nothing was extracted, yet p is still resolved and shows the style's fallback. x does not
  // inherit that fallback and shows the general "--".
  r = ResolveRecord(&s, rec({}));
  EXPECT_EQ(r.Fields.at("p").FormattedValue, "n/a");
  EXPECT_EQ(ResolveField(&s, "x", nullptr, true).FormattedValue, "--");

  // A hidden primary field gives way to the first visible one.
  FieldStyle hide;
  hide.Hidden = true;
  s.Fields = {{{"p", hide}}};
  r = ResolveRecord(&s, rec({{"p", 1}, {"z", 2}, {"y", 3}}));
  EXPECT_EQ(r.Order, (std::vector<std::string>{"y", "z"}));
  EXPECT_EQ(r.PrimaryField, "y");
  EXPECT_TRUE(r.Fields.at("p").Hidden);
  // The only field is hidden, so no visible one can step in: the name remains but Primary is
  // unset.
  r = ResolveRecord(&s, rec({{"p", 1}}));
  EXPECT_FALSE(r.Primary);
  EXPECT_EQ(r.PrimaryField, "p");
  EXPECT_TRUE(r.Order.empty());
}

TEST(ResolveRecord, FieldWithFallbackStandsInWhenMissing) {
  DisplayStyle s;
  FieldStyle f;
  f.Fallback = "offline";
  s.Fields = {{{"state", f}}};
  // The field is absent from the record and appears only because its entry has a fallback.
  ResolvedCommand r = ResolveRecord(&s, rec({}));
  ASSERT_TRUE(r.Fields.contains("state"));
  EXPECT_EQ(r.Order, (std::vector<std::string>{"state"}));
  EXPECT_EQ(r.Fields.at("state").Value, "offline");
  EXPECT_EQ(r.Fields.at("state").FormattedValue, "offline");
}

TEST(ResolveField, NumbersAndText) {
  // PrimaryField stays empty here, so the style's decimals and unit apply to "f" directly.
  auto value = [](Json v, std::optional<int64_t> decimals = std::nullopt, std::string unit = "") {
    DisplayStyle s;
    s.Decimals = decimals;
    s.Unit = std::move(unit);
    return ResolveField(&s, "f", &v, true);
  };
  EXPECT_EQ(value(12).Value, "12");
  EXPECT_EQ(value(12.34).Value, "12.3");
  EXPECT_EQ(value(12, 2).Value, "12.00");
  // Ties round to the even digit: 2.5 goes down to 2, 3.5 goes up to 4.
  EXPECT_EQ(value(2.5, 0).Value, "2");
  EXPECT_EQ(value(3.5, 0).Value, "4");
  // The text is read as a number and printed again, which removes the blanks.
  EXPECT_EQ(value(" 42 ").Value, "42");
  EXPECT_EQ(value("abc").Value, "abc");
  EXPECT_EQ(value(true).Value, "true");
  EXPECT_EQ(value(50, std::nullopt, "%").FormattedValue, "50%");
  EXPECT_EQ(value(12, std::nullopt, "ms").FormattedValue, "12 ms");
  EXPECT_EQ(value(Json::array({1, "a"})).Value, "[1 a]");
}

TEST(ResolveField, ValueMapThresholdsAndColours) {
  DisplayStyle s;
  s.Unit = "ms";
  // The blanks and capitals in " OK " are deliberate: "ok" can match only through the tolerant
  // lookup.
  s.ValueMap = StringMap{{"0", "idle"}, {" OK ", "fine"}};
  Json zero = 0, ok = "ok";
  ResolvedFieldStyle f = ResolveField(&s, "f", &zero, true);
  EXPECT_EQ(f.Value, "idle");
  EXPECT_EQ(f.FormattedValue, "idle");  // a mapped value drops the unit
  EXPECT_EQ(ResolveField(&s, "f", &ok, true).Value, "fine");

  DisplayStyle t;
  // Order matters: the last entry has no condition and would hide the others if it came first.
  t.Thresholds = std::vector<StyleThreshold>{
      {.Equals = "up", .Color = "success", .Label = "Up"},
      {.Min = 80, .Color = "danger"},
      {.Color = "muted", .Label = "other", .Animation = "wave"},
  };
  Json up = "UP", abc = "abc", high = 95;
  EXPECT_EQ(ResolveField(&t, "f", &up, true).StatusLabel, "Up");
  // 95 fails the text test for "up" and then meets the minimum of 80.
  EXPECT_EQ(ResolveField(&t, "f", &high, true).Color, "danger");
  // "abc" has no numeric reading, so the bounded entry is passed over and the last one applies.
  ResolvedFieldStyle other = ResolveField(&t, "f", &abc, true);
  EXPECT_EQ(other.Color, "muted");
  EXPECT_EQ(other.Variant, "dots");  // default variant with a wave animation
  // A missing value also reaches the unconditional entry.
  EXPECT_EQ(ResolveField(&t, "f", nullptr, true).StatusLabel, "other");

  // Failed runs: the threshold's colour stays, else "danger".
  EXPECT_EQ(ResolveField(&t, "f", &up, false).Color, "success");
  EXPECT_EQ(ResolveField(nullptr, "f", &up, false).Color, "danger");

  DisplayStyle dot;
  dot.Variant = "dot";
  EXPECT_EQ(ResolveField(&dot, "f", &up, true).Animation, "pulse");
}

TEST(ResolveField, Fill) {
  auto fill = [](Json v, std::optional<double> min, std::optional<double> max, std::string variant) {
    DisplayStyle s;
    s.Min = min;
    s.Max = max;
    s.Variant = std::move(variant);
    ResolvedFieldStyle f = ResolveField(&s, "f", &v, true);
    // Returning nothing for an unset HasFill keeps "no fill" apart from a fill of 0.
    return f.HasFill ? std::optional<double>(f.FillFrac) : std::nullopt;
  };
  EXPECT_EQ(fill(50, 0, 200, ""), 0.25);
  // A Max of 0 cannot serve as a divisor, so the bar falls back to percent: 150 / 100 is 1.5,
  // clamped to 1.
  EXPECT_EQ(fill(150, std::nullopt, 0, "bar"), 1.0);
  // -5 / 10 is -0.5, clamped to 0.
  EXPECT_EQ(fill(-5, std::nullopt, 10, ""), 0.0);
  EXPECT_EQ(fill(" 42 ", std::nullopt, std::nullopt, "matrix"), 0.42);
  // Without a range, only "bar" and "matrix" assume a percentage.
  EXPECT_EQ(fill(50, std::nullopt, std::nullopt, "default"), std::nullopt);
  EXPECT_EQ(fill("abc", 0, 100, ""), std::nullopt);
}

TEST(ResolveRecord, FormatTemplate) {
  DisplayStyle s;
  s.PrimaryField = "lat";
  s.Unit = "ms";
  s.ValueMap = StringMap{{"0", "none"}};
  // Mixes spaced and unspaced placeholders, a parameter, another field, an unknown name and one
  // with an invalid space.
  s.Format = "{{ value }}{{unit}} to {{param.host}} ({{other}}/{{raw}}/{{nope}}/{{ label}}/{{field}}) {{bad name}}";
  ResolvedCommand r = ResolveRecord(&s, rec({{"lat", 12.34}, {"other", 7.0}}, true, {{"host", "h1"}}));
  // The template replaces the usual unit handling, so "12.3ms" has no space. {{raw}} keeps 12.34
  // unrounded, and the unknown name leaves nothing between the slashes.
  EXPECT_EQ(r.Primary->FormattedValue, "12.3ms to h1 (7/12.34//lat/lat) {{bad name}}");
  r = ResolveRecord(&s, rec({{"lat", 0}}, true));
  // {{value}} gives the mapped word, while {{unit}} still gives "ms", since a mapping drops the
  // unit only where no template is used.
  EXPECT_EQ(r.Primary->FormattedValue, "nonems to  (/0//lat/lat) {{bad name}}");
  r = ResolveRecord(&s, rec({}));
  // A missing value bypasses the template altogether.
  EXPECT_EQ(r.Primary->FormattedValue, "--");
}

}  // namespace
}  // namespace vf::cmdrun
