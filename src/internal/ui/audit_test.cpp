// The layout audit on small layouts that show each fault, and on the same
// layouts mended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/ui/headless.h"

namespace vf::ui {
namespace {

// The findings of one frame of v, as "kind element" lines.
std::vector<std::string> audit(const View& v, Size size = {300, 200}) {
  Headless h({.size = size});
  h.Frame(v);
  h.Frame(v);  // scroll areas know their content from the frame before
  std::vector<std::string> out;
  for (const LayoutFinding& f : h.AuditLayout()) out.push_back(f.kind + " " + f.element);
  return out;
}

using Lines = std::vector<std::string>;

TEST(LayoutAudit, FindsEachFaultAndPassesItsMend) {
  struct Case {
    const char* name;
    View faulty, mended;
    Lines found;
  };
  const std::vector<Case> cases{
      {"a fixed box wider than its column",
       [](Frame& f) {
         Column c(f, {.key = "card", .width = 100});
         Box(f, {.key = "input", .width = 150, .height = 20, .background = Color::Hex(0xEEEEEE)});
       },
       [](Frame& f) {
         Column c(f, {.key = "card", .width = 100});
         Box(f, {.key = "input", .height = 20, .maxWidth = 150, .background = Color::Hex(0xEEEEEE)});
       },
       {"spill input"}},
      {"past the window",
       [](Frame& f) {
         Row r(f, {.width = 400});
         Box(f, {.key = "wide", .width = 400, .height = 10, .background = Color::Hex(0x333333)});
       },
       [](Frame& f) {
         Row r(f, {.minWidth = 0});
         Box(f, {.key = "wide", .height = 10, .minWidth = 0, .grow = 1, .basis = 400, .background = Color::Hex(0x333333)});
       },
       {"spill wide"}},
      {"two buttons over each other",
       [](Frame& f) {
         Stack s(f);
         Box(f, {.key = "a", .width = 50, .height = 20, .sense = Sense::Click});
         Box(f, {.key = "b", .width = 50, .height = 20, .sense = Sense::Click});
       },
       [](Frame& f) {
         Row s(f);
         Box(f, {.key = "a", .width = 50, .height = 20, .sense = Sense::Click});
         Box(f, {.key = "b", .width = 50, .height = 20, .sense = Sense::Click});
       },
       {"overlap b & a"}},
      {"a word broken across lines",
       [](Frame& f) {
         Column c(f, {.width = 50});
         Text(f, "component template");
       },
       [](Frame& f) {
         Column c(f, {.width = 120});
         Text(f, "component template");
       },
       {"broken word \"component template\""}},
      {"a name cut to a stub",
       [](Frame& f) {
         Row r(f, {.width = 24});
         Text(f, "Neon bar", {.singleLine = true}).MinWidth(0);
       },
       [](Frame& f) {
         Row r(f, {.width = 60});
         Text(f, "Neon bar", {.singleLine = true}).MinWidth(0);
       },
       {"cut \"Neon bar\""}},
      {"a placeholder cut",
       [](Frame& f) {
         static std::string s;
         Column c(f, {.width = 60});
         TextField(f, s, {.key = "q", .placeholder = "Filter by widget name or ID"});
       },
       [](Frame& f) {
         static std::string s;
         Column c(f, {.width = 220});
         TextField(f, s, {.key = "q", .placeholder = "Filter by widget name or ID"});
       },
       {"cut q \"Filter by widget name or ID\""}},
      {"tabs past the edge of a sideways scroll",
       [](Frame& f) {
         Row box(f, {.width = 100});
         Scroll s(f, {.key = "tabs", .minWidth = 0, .grow = 1}, ScrollAxis::Horizontal);
         for (const char* k : {"t1", "t2", "t3"}) Box(f, {.key = k, .width = 60, .height = 20, .shrink = 0});
       },
       [](Frame& f) {
         Row s(f, {.key = "tabs", .width = 130, .wrap = true});
         for (const char* k : {"t1", "t2", "t3"}) Box(f, {.key = k, .width = 60, .height = 20, .shrink = 0});
       },
       {"hidden tabs"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(audit(c.faulty), c.found);
    EXPECT_EQ(audit(c.mended), Lines{});
  }
}

// What the user does not see as a fault: content below the fold of a scroll
// area, a label's wide slot that paints nothing, a long address broken
// anywhere, and a text cut with enough of it left to read.
TEST(LayoutAudit, LeavesWhatIsNoFault) {
  EXPECT_EQ(audit([](Frame& f) {
              Scroll s(f, {.key = "page", .height = 100});
              for (int i = 0; i < 10; i++) Box(f, {.height = 40, .shrink = 0, .background = Color::Hex(0xDDDDDD)});
              {
                Stack axis(f, {.width = 80, .height = 16});
                Row slot(f);
                slot.Absolute(0, Auto, Auto, -80).Width(240);
                Text(f, "11-14 Tue", {.align = TextAlign::Center}).FillWidth();
              }
              {
                Column c(f, {.width = 60});
                Text(f, "https://community.example.workers.dev/api/v1");
              }
              Row r(f, {.width = 50});
              Text(f, "Neon bar", {.singleLine = true}).MinWidth(0);
            }),
            Lines{});
}

}  // namespace
}  // namespace vf::ui
