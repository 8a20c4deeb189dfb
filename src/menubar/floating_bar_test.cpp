// The floating bar: its width, its place and its flyout's place.
#include "menubar/floating_bar.h"
#include "menubar/script_tray.h"

#include <gtest/gtest.h>

namespace vf {
namespace {

// The list is taken by value so that each title can be moved into its item; the other fields keep
// their defaults, which leaves the title as the one thing that differs between items.
std::vector<floatingBarItem> titled(std::vector<std::string> titles) {
  std::vector<floatingBarItem> out;
  for (std::string& t : titles) out.push_back({.Title = std::move(t)});
  return out;
}

// The id comes from the left edge, so displays in one case need different left edges to get
// different ids: -1000 gives -999 and 0 gives 1.
displayInfo disp(bool primary, screenRect work) {
  return {.ID = work.x + 1, .Primary = primary, .Bounds = work, .WorkArea = work};
}

TEST(FloatingBar, Width) {
  const std::string ten = "abcdefghij";
  struct Case {
    const char* name;
    std::vector<floatingBarItem> items;
    int limit, want;
  };
  // The expected chip widths fit 42 px plus 8 per character, capped at 152: ten characters give
  // 122, seven give 98, and twenty would give 202 but count 152. The bar adds 68 px, and 7 between
  // neighbouring chips. Four CJK characters make 68 + 74 = 142, raised to 176; counted as 12 bytes
  // they would make 206 and fail.
  const std::vector<Case> cases{
      {"no items", {}, 860, 176},
      {"no items, small limit", {}, 100, 176},
      {"two characters, raised", titled({"ab"}), 860, 176},
      {"three of ten", titled({ten, ten, ten}), 860, 68 + 3 * 122 + 2 * 7},
      {"twenty characters count 152", titled({std::string(20, 'x')}), 860, 68 + 152},
      {"characters, not bytes", titled({"网络延迟"}), 860, 176},
      {"seven CJK", titled({"一二三四五六七", "一二三四五六七"}), 860, 68 + 98 * 2 + 7},
      {"the limit wins", titled({ten, ten, ten}), 300, 300},
      {"a limit below 176 wins", titled({"ab"}), 100, 100},
      {"no limit: 860", titled(std::vector<std::string>(8, std::string(20, 'x'))), 0, 860},
      {"above 860: 860", titled(std::vector<std::string>(8, std::string(20, 'x'))), 5000, 860},
  };
  for (const Case& c : cases) EXPECT_EQ(floatingBarDesiredWidth(c.items, c.limit), c.want) << c.name;

  // A usable limit is the work area's width less 40. A width of 80 would leave 40, yet 860 is
  // expected: a very narrow display sets no limit of its own.
  EXPECT_EQ(floatingBarWidthLimit({disp(true, {0, 0, 600, 400})}), 560);
  EXPECT_EQ(floatingBarWidthLimit({disp(true, {0, 0, 80, 400})}), 860);
  EXPECT_EQ(floatingBarWidthLimit({}), 860);
  EXPECT_EQ(floatingBarWidthLimit({disp(true, {0, 0, 2560, 1400})}), 860);
}

TEST(FloatingBar, Position) {
  const displayInfo left = disp(false, {-1000, 0, 1000, 800});
  const displayInfo main = disp(true, {0, 25, 1440, 875});
  using pos = std::pair<int, int>;
  struct Case {
    const char* name;
    std::vector<displayInfo> displays;
    int width;
    std::optional<pos> saved;
    pos want;
  };
  // With a 300 px bar on the 1440 px display, a saved x holds from -150 (half the bar hidden) to
  // 1408, and a saved y down to 880, 20 above the bottom edge at 900. The pairs one pixel apart
  // pin these bounds.
  const std::vector<Case> cases{
      {"no displays, nothing saved", {}, 300, std::nullopt, {400, 12}},
      {"no displays, saved", {}, 300, pos{-5000, 9}, {-5000, 9}},
      {"default: centred on the primary", {left, main}, 300, std::nullopt, {570, 35}},
      {"saved on no display", {left, main}, 300, pos{5000, 300}, {570, 35}},
      {"saved half off the left edge", {main}, 300, pos{-150, 300}, {-150, 300}},
      {"a bit further off", {main}, 300, pos{-151, 300}, {570, 35}},
      {"saved on the other display", {left, main}, 300, pos{-900, 780}, {-900, 780}},
      {"loose bottom edge", {main}, 300, pos{100, 880}, {100, 880}},
      {"past the bottom edge", {main}, 300, pos{100, 881}, {570, 35}},
      {"right edge less 32", {main}, 300, pos{1408, 100}, {1408, 100}},
      {"wider than the work area: 8 in", {main}, 1500, std::nullopt, {8, 35}},
      {"no primary: the first", {disp(false, {100, 0, 500, 500})}, 200, std::nullopt, {250, 10}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resolveFloatingBarPos(c.displays, c.width, floatingBarHeight, c.saved), c.want) << c.name;
}

TEST(FloatingBar, FlyoutPosition) {
  const displayInfo main = disp(true, {0, 25, 1440, 875});
  using pos = std::pair<int, int>;
  struct Case {
    const char* name;
    std::vector<displayInfo> displays;
    screenRect bar;
    pos want;
  };
  // Centring gives 500 + 200 - 150 = 550, and a 6 px gap gives y = 35 + 38 + 6 = 79. From y = 516
  // the panel ends at exactly 900 and still opens below. In the 200 px work area the left rule
  // gives 8, then the right rule gives 200 - 308 = -108.
  const std::vector<Case> cases{
      {"under the bar, centred", {main}, {500, 35, 400, 38}, {550, 79}},
      {"near the bottom: 346 above", {main}, {500, 800, 400, 38}, {550, 800 - 346}},
      {"just room below", {main}, {500, 900 - 384, 400, 38}, {550, 900 - 340}},
      {"near the left edge", {main}, {-100, 35, 176, 38}, {8, 79}},
      {"near the right edge: 8 inside", {main}, {1300, 35, 176, 38}, {1440 - 308, 79}},
      {"no displays", {}, {-100, 35, 176, 38}, {-162, 79}},
      {"narrow work area: the right rule wins", {disp(true, {0, 0, 200, 900})}, {10, 10, 176, 38}, {-108, 54}},
      {"off every work area", {main}, {5000, 35, 176, 38}, {4938, 79}},
  };
  for (const Case& c : cases) EXPECT_EQ(floatingBarFlyoutPos(c.displays, c.bar), c.want) << c.name;
}

TEST(FloatingBar, TitleCut) {
  // Twelve characters fit whole; a thirteenth leaves eleven plus the ellipsis, so the result stays
  // at twelve.
  EXPECT_EQ(cutTrayTitle("一二三四五六七八九十一二"), "一二三四五六七八九十一二");
  EXPECT_EQ(cutTrayTitle("一二三四五六七八九十一二三"), "一二三四五六七八九十一…");
  EXPECT_EQ(cutTrayTitle("abcdefghijklm"), "abcdefghijk…");
  EXPECT_EQ(cutTrayTitle(""), "");
}

}  // namespace
}  // namespace vf
