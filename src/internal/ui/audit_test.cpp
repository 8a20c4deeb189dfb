// The layout audit on small layouts that show each fault, and on the same
// layouts mended.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "internal/ui/components.h"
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

// A single-line name cut to two letters or fewer and "…" no longer reads;
// with three or more left it still does. Every width up to the whole name,
// so each stub the font makes is met.
TEST(LayoutAudit, ANameCutToTwoLettersOrFewerIsCut) {
  std::set<std::string> stubs;
  for (float w = 4; w <= 70; w++) {
    View v = [w](Frame& f) {
      Row r(f, {.width = w});
      Text(f, "Neon bar", {.singleLine = true}).MinWidth(0);
    };
    Headless h({.size = {300, 200}});
    h.Frame(v);
    for (const LayoutFinding& f : h.AuditLayout()) stubs.insert(f.kind + " " + f.detail);
  }
  EXPECT_EQ(stubs, (std::set<std::string>{"cut shows \"\" of \"Neon bar\"", "cut shows \"…\" of \"Neon bar\"",
                                          "cut shows \"N…\" of \"Neon bar\"", "cut shows \"Ne…\" of \"Neon bar\""}));
}

// An open menu or popover lies over the page on a layer of its own: what it
// covers is no overlap, but two of its own entries over each other are.
TEST(LayoutAudit, AMenuIsComparedWithItselfNotThePageBeneath) {
  static const char* const rowKeys[] = {"r0", "r1", "r2", "r3", "r4", "r5"};
  const auto page = [](bool crowded) {
    return [crowded](Frame& f) {
      Column c(f, {.padding = 10, .gap = 4, .align = Align::Start});
      Box(f, {.key = "open", .width = 120, .height = 20, .sense = Sense::Click});
      for (const char* k : rowKeys) {
        Row r(f, {.gap = 6, .align = Align::Center});
        Text(f, "Exchange rates");
        Box(f, {.key = k, .width = 40, .height = 16, .sense = Sense::Click});
      }
      Overlay pop(f, {.key = "pop", .anchor = {10, 10, 120, 20}},
                  {.minWidth = 160, .padding = 6, .gap = 2, .background = Color::Hex(0xFFFFFF)});
      if (crowded) {
        Stack s(f);
        Box(f, {.key = "a", .width = 120, .height = 20, .sense = Sense::Click});
        Box(f, {.key = "b", .width = 120, .height = 20, .sense = Sense::Click});
      } else {
        for (const char* entry : {"Rename", "Duplicate", "Delete"}) {
          Row item(f, {.key = entry, .padding = {4, 8}, .sense = Sense::Click});
          Text(f, entry);
        }
      }
    };
  };
  EXPECT_EQ(audit(page(false)), Lines{});
  EXPECT_EQ(audit(page(true)), Lines{"overlap b & a"});

  // The toolkit's own drop-down menu, opened over the rows beneath it.
  std::string choice = "a";
  View v = [&](Frame& f) {
    Column c(f, {.padding = 10, .gap = 4, .align = Align::Start});
    Select(f, choice, {{"a", "Apple"}, {"b", "Banana"}, {"c", "Cherry"}}, {.key = "sel", .width = 150});
    for (const char* k : rowKeys) {
      Row r(f, {.gap = 6, .align = Align::Center});
      Text(f, "Exchange rates");
      Box(f, {.key = k, .width = 40, .height = 16, .sense = Sense::Click});
    }
  };
  Headless h({.size = {300, 200}});
  h.Frame(v);
  const Rect sel = *h.RectOf("sel");
  h.Click({sel.x + sel.w / 2, sel.y + sel.h / 2});
  h.Settle(v);
  ASSERT_TRUE(h.FindText("Cherry")) << "the menu is open";
  bool covers = false;
  for (const LaidText& entry : h.Texts())
    for (const LaidText& under : h.Texts())
      covers = covers || (entry.text.size() < 7 && under.text == "Exchange rates" &&
                          !entry.rect.Intersect(under.rect).Empty());
  ASSERT_TRUE(covers) << "the menu's entries lie over the page's texts";
  std::vector<std::string> found;
  for (const LayoutFinding& f : h.AuditLayout()) found.push_back(f.Describe());
  EXPECT_EQ(found, Lines{});
}

}  // namespace
}  // namespace vf::ui
