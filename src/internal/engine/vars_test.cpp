/*
 * Checks variable resolution, template expansion and the listing of combinations, mostly through
 * tables of cases run in one loop. The expansion cases share one fixed instant, so the expected
 * dates do not depend on the clock or the machine's zone.
 */
#include "internal/engine/vars.h"

#include <gtest/gtest.h>

namespace vf::engine {
namespace {

using namespace std::chrono;

// Non-empty options are what make a Var a choice; a Var built without them is the free variable of
// these tests.
Var choice(std::string key, std::string def, std::vector<std::string> options) {
  Var v{.Key = std::move(key), .Default = std::move(def)};
  for (auto& o : options) v.Options.push_back({.Value = o});
  return v;
}

// The first three cases cover a choice: an override outside the options falls back to the default,
// a default outside them to the first option, and a valid override wins. The rest cover free
// variables, among them an empty override that still counts and a key declared twice.
TEST(ResolveVars, ChoicesAndFreeTexts) {
  struct Case {
    std::vector<Var> vars;
    std::map<std::string, std::string> overrides;
    std::string want;
  } cases[] = {
      {{choice("k", "b", {"a", "b"})}, {{"k", "c"}}, "b"},
      {{choice("k", "z", {"a", "b"})}, {{"k", "c"}}, "a"},
      {{choice("k", "b", {"a", "b"})}, {{"k", "a"}}, "a"},
      {{Var{.Key = "k", .Default = "d"}}, {{"k", ""}}, ""},
      {{Var{.Key = "k", .Default = "d"}}, {}, "d"},
      {{Var{.Key = "k", .Default = "first"}, Var{.Key = "k", .Default = "second"}}, {}, "second"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveVars(c.vars, c.overrides).at("k"), c.want);
}

TEST(ExpandVars, VariablesThenDates) {
  // 15 March 2024, 23:30 UTC: already 16 March at UTC+1.
  ZonedTime utc{sys_days(2024y / March / 15) + 23h + 30min, 0};
  // Same instant with an offset of 3600 seconds, which moves the local time to 00:30 of the next
  // day and so changes "{end}".
  ZonedTime plusOne{utc.At, 3600};
  struct Case {
    std::string text;
    std::map<std::string, std::string> values;
    ZonedTime now;
    std::string want;
  } cases[] = {
      {"https://x.test/?from={start}&to={end}", {}, utc, "https://x.test/?from=2024-02-14&to=2024-03-15"},
      {"{end}", {}, plusOne, "2024-03-16"},
      {"/w/{city}", {{"city", "Oslo {start}"}}, utc, "/w/Oslo 2024-02-14"},
      {"{a}{b}{a}", {{"a", "{b}"}, {"b", "2"}}, utc, "{b}2{b}"},
      {"{undeclared} {city", {{"city", "x"}}, utc, "{undeclared} {city"},
      {"{start}", {{"start", "mine"}}, utc, "mine"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandVars(c.text, c.now, c.values), c.want) << c.text;
  // Expand alone knows only the dates and leaves other placeholders as they are.
  EXPECT_EQ(Expand("{city} {start}", utc), "{city} 2024-02-14");
}

TEST(Combinations, CrossProductUpTo256) {
  EXPECT_EQ(Combinations({}), (std::vector<std::map<std::string, std::string>>{{}}));
  // The free variable between the two choices must leave no key in the results, and b, declared
  // last, must vary fastest.
  auto two = Combinations({choice("a", "", {"1", "2"}), Var{.Key = "free"}, choice("b", "", {"x", "y"})});
  EXPECT_EQ(two, (std::vector<std::map<std::string, std::string>>{
                     {{"a", "1"}, {"b", "x"}}, {{"a", "1"}, {"b", "y"}}, {{"a", "2"}, {"b", "x"}}, {{"a", "2"}, {"b", "y"}}}));
  std::vector<std::string> ten;
  for (int i = 0; i < 10; i++) ten.push_back(std::to_string(i));
  auto many = Combinations({choice("a", "", ten), choice("b", "", ten), choice("c", "", ten)});
  // Stops the test here on a wrong size, since back() on an empty list is undefined. The first two
  // variables give 100 combinations, below the limit, so the cut falls while c is being added;
  // index 255, counted from 0, has the digits 2, 5, 5.
  ASSERT_EQ(many.size(), 256u);
  // The last variable was cut mid-way: the list ends at a=2, b=5, c=5.
  EXPECT_EQ(many.back(), (std::map<std::string, std::string>{{"a", "2"}, {"b", "5"}, {"c", "5"}}));
}

}  // namespace
}  // namespace vf::engine
