// The small widgets: donut model and legend, checklist toggles, key-value
// copy, countdown and clock texts, contribution shades, tiles and clicks.
#include "render/small_widgets.h"

#include <gtest/gtest.h>

#include "internal/base/format.h"
#include "internal/base/numeric.h"
#include "internal/ui/headless.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/theme_adapt.h"
#include "look/tr.h"
#include "render/led_bar.h"
#include "render/render_test_util.h"

namespace vf::render {
namespace {

using ui::Color;

// 2024-03-01 20:30:00 UTC.
const Clock::time_point March1 = FromUnixMs(1'709'325'000'000);

// Without a style the record's Donut stays unset, which is how a test reaches the default look.
engine::Chart donutOf(std::vector<engine::Slice> slices, std::optional<engine::DonutStyle> style = {}) {
  engine::Chart c;
  c.Type = "donut";
  c.Slices = std::move(slices);
  c.Donut = std::move(style);
  return c;
}

// Each test owns its window and passes it to every draw, so layout, pending clicks and repaint
// state carry over from one draw to the next. A click is aimed at the rectangles of the draw
// before it and takes effect in the draw after it.
struct SmallWidgets : ViewTest {
  // Draws the widget twice (input lands in the second frame) at a fixed time in UTC.
  widgetOutcome draw(ui::Headless& h, const engine::Chart& c, widgetArgs a) {
    // Assigned from inside the view, so the outcome of the view's last run is the one returned.
    widgetOutcome out;
    a.loc = location::UTC;
    // A zero time would stand for the frame's own time; the fixed one keeps the texts independent
    // of when the tests run. The zone above is overwritten whatever the test passed.
    if (a.now == Clock::time_point{}) a.now = March1;
    h.Frame([&](ui::Frame& f) {
      applySkin(f);
      // The column spans the window while a.width is merely told to the widget: a case with width
      // 180 tests the narrow layout inside a window of 500.
      ui::Column root(f, {.width = f.WindowSize().w, .padding = 10});
      out = widgetViewWith(f, c, a);
    });
    return out;
  }
  bool shows(ui::Headless& h, std::string_view text) { return h.FindText(text).has_value(); }
  // The key must have been laid out by an earlier draw, as the optional rectangle is dereferenced
  // directly.
  ui::Point centreOf(ui::Headless& h, std::string_view key) {
    const ui::Rect r = *h.RectOf(key);
    return {r.x + r.w / 2, r.y + r.h / 2};
  }
};

TEST(DonutModel, KeptSlicesColoursSizesAndLegend) {
  palette light;
  // Slices a and d survive, so the sum is 3 + 1 = 4 and the centre reads "4.00". d is fourth in
  // the record but second among the kept, and takes the second palette colour.
  const auto kept = donutModelOf(donutOf({{"a", 3}, {"b", 0}, {"c", -2}, {"d", 1}}), nullptr, false, 320, 150, light);
  ASSERT_EQ(kept.kept.size(), 2u);
  EXPECT_EQ(kept.kept[1]->Name, "d");
  EXPECT_EQ(kept.colors[0], adaptAccentColor(false, Color::Hex(0x23537A)));  // positions among the kept
  EXPECT_EQ(kept.colors[1], adaptAccentColor(false, Color::Hex(0x2A7B62)));
  EXPECT_EQ(kept.center, "4.00");

  struct Case {
    float thickness;
    float want;
  };
  // Zero and negative thickness fall back to 0.26; other values are held between 0.12 and 0.45, so
  // 0.9 comes down to 0.45, 0.05 goes up to 0.12 and 0.3 passes unchanged.
  for (const Case& c : std::vector<Case>{{0, 0.26f}, {-1, 0.26f}, {0.9f, 0.45f}, {0.05f, 0.12f}, {0.3f, 0.3f}})
    EXPECT_FLOAT_EQ(donutModelOf(donutOf({{"a", 1}}, engine::DonutStyle{.Thickness = c.thickness}), nullptr, false,
                                 0, 100, light)
                        .thickness,
                    c.want)
        << c.thickness;

  // Eight slices are more than either card legend takes, so the legend length shows the bound of
  // each layout: 4 on a wide card, 3 on a narrow one, all 8 on the full page.
  std::vector<engine::Slice> eight;
  for (int i = 0; i < 8; i++) eight.push_back({"s" + std::to_string(i), double(i + 1)});
  struct Size {
    bool full;
    float width, height, diameter;
    int legend;
  };
  // On the narrow card the ring is the smallest of 0.56 of the height, 0.54 of the width and 86.
  // Height 120 gives 67.2, below both 97.2 and 86, so there the height decides.
  for (const Size& s : std::vector<Size>{{false, 320, 150, 142.5f, 4},
                                         {true, 0, 300, 210, 8},
                                         {false, 180, 200, 86, 3},    // narrow: min(112, 97.2) capped at 86
                                         {false, 180, 120, 67.2f, 3}}) {
    const donutModel m = donutModelOf(donutOf(eight), nullptr, s.full, s.width, s.height, light);
    EXPECT_FLOAT_EQ(m.diameter, s.diameter) << s.width << "x" << s.height;
    EXPECT_EQ(m.legend, s.legend) << s.width << "x" << s.height;
  }

  // matrix style: the LED palette, adapted for a dark panel
  const donutModel led =
      donutModelOf(donutOf({{"a", 1}, {"b", 2}}, engine::DonutStyle{.Style = "matrix"}), nullptr, false, 0, 0, light);
  EXPECT_EQ(led.colors[1], adaptAccentColor(true, matrixPalette[1]));

  // the centre text's size range follows its code points
  int sel = 0;
  // With a slice selected on the full page the centre shows its share, 1 of 4 or 25%, and its name
  // moves underneath.
  const donutModel picked = donutModelOf(donutOf({{"甲", 1}, {"b", 3}}), &sel, true, 0, 200, light);
  EXPECT_EQ(picked.center, "25%");
  EXPECT_EQ(picked.sub, "甲");
  // 0.17 x 172 is 29.24, so the clamp gives 22 for this three-character text. The six-character
  // text below has a smaller factor and a lower cap.
  EXPECT_FLOAT_EQ(picked.centerSize, clampF(0.17 * 172, 11, 22));
  const donutModel six = donutModelOf(donutOf({{"a", 1}}, engine::DonutStyle{.Center = "六个汉字文本"}), nullptr,
                                      true, 0, 200, light);
  EXPECT_FLOAT_EQ(six.centerSize, 18);  // 0.13 x 172 = 22.4, capped
  EXPECT_EQ(donutModelOf(donutOf({{"a", 1}}), &sel, false, 0, 0, light).selected, -1);  // never on cards
}

TEST(PieLayout, PadsClockwiseFromTwelve) {
  // One pad is set aside and handed back to the single slice, so its span is the whole turn and
  // not 0.016 less.
  const auto one = pieLayout({5}, 0.016);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_DOUBLE_EQ(one[0].start, 0);
  EXPECT_NEAR(one[0].end, 2 * std::numbers::pi, 1e-12);
  // Each span is its share of the room left after both pads, plus one pad of its own. The two
  // spans, room / 4 + 0.016 and 3 x room / 4 + 0.016, therefore add up to exactly one turn.
  const auto two = pieLayout({1, 3}, 0.016);
  const double room = 2 * std::numbers::pi - 0.032;
  EXPECT_NEAR(two[0].end, room / 4 + 0.016, 1e-12);
  EXPECT_NEAR(two[1].end - two[1].start, room * 3 / 4 + 0.016, 1e-12);
  EXPECT_TRUE(pieLayout({}, 0.016).empty());
}

TEST_F(SmallWidgets, DonutLegendTextAndSelection) {
  ui::Headless h({.size = {600, 320}});
  // The sum is 37.5, so the shares are 33.3% and 66.7%, shown rounded. A whole value prints
  // without decimals (25kg), a fractional one with two (12.50kg).
  const engine::Chart c = donutOf({{"Rice", 12.5, "", "kg"}, {"Beans", 25, "", "kg"}});
  int sel = -1;
  draw(h, c, {.sel = &sel, .full = true, .height = 240});
  EXPECT_TRUE(shows(h, "12.50kg · 33%"));
  EXPECT_TRUE(shows(h, "25kg · 67%"));
  EXPECT_TRUE(shows(h, "37.50"));
  // Nothing changes at this call; the view writes sel while it is drawn next, which is why each
  // check of sel follows a draw.
  h.Click(centreOf(h, "slice-1"));
  draw(h, c, {.sel = &sel, .full = true, .height = 240});
  EXPECT_EQ(sel, 1);
  // One more draw with sel already at 1 lets the centre show the selected share, 25 of 37.5.
  draw(h, c, {.sel = &sel, .full = true, .height = 240});
  EXPECT_TRUE(shows(h, "67%"));
  h.Click(centreOf(h, "slice-1"));
  draw(h, c, {.sel = &sel, .full = true, .height = 240});
  EXPECT_EQ(sel, -1);  // a second click clears
  // a card takes no clicks
  h.Click(centreOf(h, "slice-0"));
  draw(h, c, {.sel = &sel, .width = 400, .height = 150});
  draw(h, c, {.sel = &sel, .width = 400, .height = 150});
  EXPECT_EQ(sel, -1);
  // the card style "classic" draws the plain ring over a matrix record
  EXPECT_TRUE(shows(h, "37.50"));
}

TEST_F(SmallWidgets, ChecklistCountsTogglesAndKeepsThem) {
  ui::Headless h({.size = {500, 600}});
  engine::Chart c;
  c.Type = "checklist";
  // Items 0 to 3 are done, 4 of 10.
  for (int i = 0; i < 10; i++) c.Checklist.push_back({.Label = "item " + std::to_string(i), .Done = i < 4});
  // The limit cuts the rows but not the count: items 0 to 4 are listed, the other five go into the
  // count line, and the chip still counts all ten.
  draw(h, c, {.width = 300, .limit = 5});
  EXPECT_TRUE(shows(h, "已完成 4 / 10 · 40%"));
  EXPECT_TRUE(shows(h, "item 4"));
  EXPECT_FALSE(shows(h, "item 5"));
  EXPECT_TRUE(shows(h, "另外 5 项"));

  // An empty map leaves the script's flags in force. The click stores the opposite of the state
  // shown, so item 0, done in the record, becomes an explicit false; the record itself is not
  // written.
  checkToggles toggles;
  draw(h, c, {.toggles = &toggles, .full = true});
  h.Click(centreOf(h, "check-0"));
  draw(h, c, {.toggles = &toggles, .full = true});
  EXPECT_EQ(toggles, (checkToggles{{0, false}}));
  // The chip is checked one draw after the click, when the override is in place from the start:
  // items 1 to 3 remain, 3 of 10.
  draw(h, c, {.toggles = &toggles, .full = true});
  EXPECT_TRUE(shows(h, "已完成 3 / 10 · 30%"));
  // a new result of the script marks item 0 done again: the toggle still wins
  c.Checklist[0].Done = true;
  // Item 9 has no toggle, so the script's new flag counts at once. Items 1, 2, 3 and 9 are done
  // and item 0 stays overridden, which makes 4 of 10.
  c.Checklist[9].Done = true;
  draw(h, c, {.toggles = &toggles, .width = 300, .limit = 3});
  EXPECT_TRUE(shows(h, "已完成 4 / 10 · 40%"));
  // a card ignores clicks
  h.Click(centreOf(h, "check-1"));
  draw(h, c, {.toggles = &toggles, .width = 300, .limit = 3});
  // A click taken by the card would have added an entry for item 1; the single entry is still the
  // one for item 0.
  EXPECT_EQ(toggles.size(), 1u);
}

TEST_F(SmallWidgets, KeyValueClickAsksForACopy) {
  ui::Headless h({.size = {500, 300}});
  engine::Chart c;
  c.Type = "kv";
  c.KV = {{.Label = "CPU", .Value = "42%", .Sub = "8 cores", .Status = "ok"},
          {.Label = "Disk", .Value = "91%", .Sub = "sda", .Status = "warn"},
          {.Label = "Net", .Value = "up", .Sub = "eth0", .Status = "OK"}};
  // The subs depend on how many rows are shown, not on how many the record has: limited to two
  // rows the card has them, while the same record with all three rows drops them.
  draw(h, c, {.width = 300, .limit = 2});
  EXPECT_TRUE(shows(h, "sda"));  // two rows: subs show
  EXPECT_TRUE(shows(h, "另外 1 项"));
  draw(h, c, {.width = 300});
  EXPECT_FALSE(shows(h, "sda"));  // three rows on a card: no subs
  h.Click(centreOf(h, "kv-1"));
  // The outcome has to be read from this very draw, since it is the one that receives the click.
  EXPECT_FALSE(draw(h, c, {.width = 300}).copy);  // cards do not copy
  // The full page is drawn before the click so that the click aims at its rows, which carry subs
  // the card's rows did not.
  draw(h, c, {.full = true});
  EXPECT_TRUE(shows(h, "eth0"));
  h.Click(centreOf(h, "kv-1"));
  // Only the row's value is handed back, without label or sub.
  EXPECT_EQ(draw(h, c, {.full = true}).copy, "91%");
  EXPECT_FALSE(draw(h, c, {.full = true}).copy);  // once per click
}

TEST_F(SmallWidgets, CountdownHeadingsAndChips) {
  ui::Headless h({.size = {500, 400}});
  using std::chrono::minutes;
  using std::chrono::seconds;
  // The target is written as Unix milliseconds in decimal text. The list further down writes
  // seconds instead, so both units are covered.
  auto single = [](Clock::time_point target) {
    engine::Chart c;
    c.Type = "countdown";
    c.Countdown = {{.Label = "Launch", .Target = std::to_string(UnixMs(target))}};
    return c;
  };
  struct Case {
    Clock::time_point::duration ahead;
    const char *state, *d, *hr, *mi;
  };
  // Counts drop the unfinished minute: 90 seconds show 1 minute, 30 seconds show zeros and the
  // text for today. A past target counts the time since, so ten minutes ago shows 10 with the
  // state changed, not a negative number. 51 h 4 min splits into 2 days, 3 hours and 4 minutes.
  for (const Case& c : std::vector<Case>{{seconds(90), "距离目标", "0", "0", "1"},
                                         {seconds(30), "就是今天", "0", "0", "0"},
                                         {-minutes(10), "已过去", "0", "0", "10"},
                                         {std::chrono::hours(51) + minutes(4), "距离目标", "2", "3", "4"}}) {
    draw(h, single(March1 + c.ahead), {.width = 320, .height = 150});
    EXPECT_TRUE(shows(h, c.state)) << c.state;
    for (const char* n : {c.d, c.hr, c.mi}) EXPECT_TRUE(shows(h, n)) << c.state << " " << n;
  }
  // a target text with an offset, read in UTC
  engine::Chart fixed;
  fixed.Type = "countdown";
  fixed.Countdown = {{.Label = "New year", .Target = "2024-03-02T08:00:00+08:00", .Note = "east"}};
  draw(h, fixed, {.width = 320, .height = 150});
  EXPECT_TRUE(shows(h, "2024-03-02 · east"));  // midnight UTC of the 2nd: 3 h 30 min ahead
  EXPECT_TRUE(shows(h, "3"));
  EXPECT_TRUE(shows(h, "30"));

  engine::Chart list;
  list.Type = "countdown";
  auto at = [](Clock::time_point t) { return std::to_string(UnixMs(t) / 1000); };
  // The chips round differently near now: 20 minutes ahead is lifted to 1 hour, while 10 minutes
  // ago still reads as today. Days are whole ones, so 77 hours ahead give 3 and 50 hours past give
  // 2. A target that cannot be read gets a dash and keeps its row.
  list.Countdown = {{.Label = "a", .Target = at(March1 + minutes(20))},
                    {.Label = "b", .Target = at(March1 - minutes(10))},
                    {.Label = "c", .Target = at(March1 + std::chrono::hours(77))},
                    {.Label = "d", .Target = at(March1 - std::chrono::hours(50))},
                    {.Label = "e", .Target = at(March1 + std::chrono::hours(5))},
                    {.Label = "f", .Target = "whenever"}};
  draw(h, list, {.full = true});
  for (const char* chip : {"1 小时", "今天", "剩 3 天", "已过 2 天", "5 小时", "—"})
    EXPECT_TRUE(shows(h, chip)) << chip;
}

// The bar from a countdown's start moves on by the minute, as its counts
// do: frames within one minute look the same and paint nothing again.
TEST_F(SmallWidgets, CountdownBarMovesByTheMinute) {
  ui::Headless h({.size = {500, 400}});
  using std::chrono::minutes;
  using std::chrono::seconds;
  auto at = [](Clock::time_point t) { return std::to_string(UnixMs(t) / 1000); };
  engine::Chart c;
  c.Type = "countdown";
  // Start to target is 120 minutes. The first two draws both lie 32 whole minutes in, the third
  // 33, so the elapsed part goes from about 26.7% to 27.5% only at the third.
  c.Countdown = {{.Label = "Trip", .Target = at(March1 + minutes(90)), .Start = at(March1 - minutes(30))}};
  const auto minute = March1 + minutes(2);
  draw(h, c, {.width = 320, .height = 150, .now = minute + seconds(5)});
  draw(h, c, {.width = 320, .height = 150, .now = minute + seconds(50)});
  // The second draw is 45 seconds later in the same minute; a bar that followed the seconds would
  // be painted again here.
  EXPECT_TRUE(h.Repainted().empty());
  draw(h, c, {.width = 320, .height = 150, .now = minute + minutes(1)});
  EXPECT_FALSE(h.Repainted().empty());
}

TEST_F(SmallWidgets, WorldClockDayTagsAndFrames) {
  ui::Headless h({.size = {500, 400}});
  engine::Chart c;
  c.Type = "clock";
  // Offsets are hours and may be fractions: 5.5 is shown as +5:30. At 20:30 UTC Tokyo is at 05:30
  // and Delhi at 02:00 of the next day, Honolulu at 10:30 of the same day. The day tags compare
  // with the date in the zone passed as loc, here UTC.
  c.Clock = engine::ClockSpec{.Style = "world", .Zones = {{"Tokyo", 9}, {"Honolulu", -10}, {"Delhi", 5.5}}};
  draw(h, c, {.width = 320, .height = 150});
  EXPECT_TRUE(shows(h, "05:30"));
  EXPECT_TRUE(shows(h, "明天 · UTC+9"));
  EXPECT_TRUE(shows(h, "10:30"));
  EXPECT_TRUE(shows(h, "今天 · UTC-10"));
  EXPECT_TRUE(shows(h, "02:00"));
  EXPECT_TRUE(shows(h, "明天 · UTC+5:30"));
  draw(h, c, {.width = 180, .height = 150});
  EXPECT_TRUE(shows(h, "明天 · +5:30"));  // narrow: the short label

  // 03:00 UTC: ten hours west is the day before
  c.Clock->Zones = {{"Honolulu", -10}};
  draw(h, c, {.width = 320, .height = 150, .now = FromUnixMs(1'709'262'000'000)});
  EXPECT_TRUE(shows(h, "17:00"));
  EXPECT_TRUE(shows(h, "昨天 · UTC-10"));

  // six zones: four on a card and a count, all on the full page
  c.Clock->Zones.clear();
  for (int i = 0; i < 6; i++) c.Clock->Zones.push_back({"z" + std::to_string(i), double(i)});
  // No limit is passed, yet the card stops at four zones: z0 to z3 are shown and two are counted.
  draw(h, c, {.width = 320, .height = 150});
  EXPECT_TRUE(shows(h, "另外 2 个时区"));
  EXPECT_FALSE(shows(h, "z4"));
  draw(h, c, {.full = true, .height = 300});
  EXPECT_TRUE(shows(h, "z5"));

  // the next frame comes when the shown text changes
  struct Frame {
    bool seconds;
    int64_t ms;  // of the shown time
    double wait;
  };
  // the window's clock stands still, so the delay reads as asked
  FakeClock still;
  // The window is given a pointer to the clock, so the clock is declared first and outlives it.
  ui::Headless dh({.size = {500, 400}, .clock = &still});
  // The wait runs to the next change of the shown text plus one millisecond, so that the frame
  // falls past the boundary. At .250 of a second that is 0.750 + 0.001; without seconds, at 15 s
  // into the minute, it is 45 + 0.001.
  for (const Frame& fr : std::vector<Frame>{{true, 1'709'325'000'250, 0.751}, {false, 1'709'325'015'000, 45.001}}) {
    engine::Chart dial;
    dial.Type = "clock";
    dial.Clock = engine::ClockSpec{.Seconds = fr.seconds};
    draw(dh, dial, {.width = 320, .height = 150, .now = FromUnixMs(fr.ms)});
    EXPECT_NEAR(dh.host().NextFrameDelay(), fr.wait, 0.001) << fr.seconds;
  }
}

// A card's list in a body of fixed room: the rows that would be cut are left
// out and counted, the count line included; unbounded, the limit holds.
TEST_F(SmallWidgets, CardListsShowOnlyRowsThatFitWhole) {
  // All four records are filled with the same six rows and the type alone picks the one drawn, so
  // the cases differ in nothing but the widget.
  auto many = [](std::string_view type) {
    engine::Chart c;
    c.Type = std::string(type);
    for (int i = 0; i < 6; i++) {
      const std::string n = "row " + std::to_string(i);
      c.KV.push_back({.Label = n, .Value = "1"});
      c.Checklist.push_back({.Label = n});
      c.Countdown.push_back({.Label = n, .Target = "2030-01-01"});
    }
    c.Clock = engine::ClockSpec{.Style = "world"};
    for (int i = 0; i < 6; i++) c.Clock->Zones.push_back({"row " + std::to_string(i), double(i)});
    return c;
  };
  struct Case {
    const char* type;
    const char* more;  // the count line's format
  };
  for (const Case& k : std::vector<Case>{{"kv", "另外 %d 项"},
                                         {"checklist", "另外 %d 项"},
                                         {"countdown", "另外 %d 项"},
                                         {"clock", "另外 %d 个时区"}}) {
    SCOPED_TRACE(k.type);
    const engine::Chart c = many(k.type);
    // Room 0 means no bound; the column is then 380 high and only the limit of 4 cuts the list. At
    // 100 and 150 the column is exactly as high as the room the widget is told.
    for (const float room : {0.f, 100.f, 150.f}) {
      SCOPED_TRACE(room);
      ui::Headless h({.size = {400, 400}});
      ui::Rect body;
      ui::View v = [&](ui::Frame& f) {
        applySkin(f);
        ui::Column root(f, {.width = 320, .height = room > 0 ? room : 380});
        widgetOutcome o = widgetViewWith(
            f, c, {.width = 320, .now = March1, .loc = location::UTC, .limit = 4, .room = room});
        // Lets the widget shrink to the fixed column, as in a card body, instead of holding the
        // height of its content.
        o.el.MinHeight(0).Shrink(1);
        // This rectangle comes from a layout already done, so it is of use only because Settle
        // runs the view again.
        body = root.LastRect();
      };
      h.Settle(v);
      int rows = 0;
      for (const ui::LaidText& t : h.Texts()) {
        // Row names alone begin with this prefix, so the count line is not taken for a row. The
        // bound below applies to every text, count line included, with half a pixel for rounding.
        if (t.text.starts_with("row ")) rows++;
        if (room > 0) {
          EXPECT_LE(t.rect.y + t.rect.h, body.y + body.h + 0.5f) << t.text;
        }
      }
      if (room == 0) {
        EXPECT_EQ(rows, 4);
      }
      else EXPECT_GE(rows, 1);
      // Rows hidden by the limit and rows hidden by the room go into one number: with 4 of 6 shown
      // it is 2, with 3 shown it is 3.
      EXPECT_TRUE(h.FindText(format(tr(k.more), 6 - rows))) << rows;
    }
  }
}

TEST(ContribShades, StepsOfTheMaximum) {
  palette p;
  // A colour found nowhere else in the test, so a match proves that the empty shade comes from the
  // palette's chip.
  p.chip = Color::Hex(0x010203);
  const Color a = Color::Hex(0x2A7B62);
  struct Case {
    double v;
    Color want;
  };
  // Against a maximum of 8 the steps end at 2, 4 and 6, and each end belongs to the lower step: 2
  // still gets 0.28, 2.1 already 0.52. Above 6 the colour is used at full strength; zero and below
  // get the chip colour.
  for (const Case& c : std::vector<Case>{{0, p.chip},
                                         {-1, p.chip},
                                         {2, a.Alpha(0.28f)},  // exactly a quarter
                                         {2.1, a.Alpha(0.52f)},
                                         {4, a.Alpha(0.52f)},
                                         {6, a.Alpha(0.76f)},
                                         {6.1, a},
                                         {8, a}})
    EXPECT_EQ(contribShade(c.v, 8, a, p), c.want) << c.v;
}

TEST(WidgetTiles, StreaksSharesAndRounding) {
  palette p;
  // The dates take a single digit after the zero, so a list may hold at most nine values.
  auto contrib = [](std::vector<double> values) {
    engine::Chart c;
    c.Type = "contrib";
    c.Contrib = engine::ContribSpec{.Unit = "h"};
    for (size_t i = 0; i < values.size(); i++)
      c.Contrib->Cells.push_back({.Date = "2024-01-0" + std::to_string(i + 1), .Value = values[i]});
    return c;
  };
  // Joins value and sub only; tile names and colours are not compared. The chart's type must be
  // one that has a tile list.
  auto texts = [&](const engine::Chart& c) {
    std::vector<std::string> out;
    const auto tiles = widgetTileList(&c, p);
    for (const tileData& t : *tiles) out.push_back(t.value + "|" + t.sub);
    return out;
  };
  // The expected texts are Chinese, so the language is set before any tile list is built.
  setLang("zh");
  using V = std::vector<std::string>;
  // A zero in the last cell alone does not end the running streak: the two days before it still
  // count. The next case ends in two zeros and falls to 0 days. When several days share the peak,
  // the earliest date is named.
  EXPECT_EQ(texts(contrib({1, 1, 0, 1, 1, 0})), (V{"4 / 6|67%", "2 天|最长 2 天", "1h|2024-01-01"}));
  EXPECT_EQ(texts(contrib({1, 0, 1, 0, 0})), (V{"2 / 5|40%", "0 天|最长 1 天", "1h|2024-01-01"}));
  EXPECT_EQ(texts(contrib({0, 0, 0, 0, 0, 0, 0, 3})), (V{"1 / 8|12%", "1 天|最长 1 天", "3h|2024-01-08"}));  // half to even

  engine::Chart list;
  list.Type = "checklist";
  // One of eight is 12.5%, as in the contribution case above, but the checklist shows 13% where
  // the contribution grid shows 12%.
  for (int i = 0; i < 8; i++) list.Checklist.push_back({.Label = "x", .Done = i == 0});
  EXPECT_EQ(texts(list), (V{"1|共 8 项", "7|", "13%|"}));  // half away from zero

  // The slice of value 0 is left out of the item count; Rice has 30 of 40, or 75.0%.
  const engine::Chart d = donutOf({{"Rice", 30, "", "kg"}, {"Beans", 10, "", "kg"}, {"none", 0}});
  EXPECT_EQ(texts(d), (V{"40.00kg|2 项", "30.00kg|Rice", "75.0%|Rice"}));

  // An empty list is an answer, no tiles for this type, and differs from nullopt, which sends the
  // caller on to other tiles.
  for (const char* t : {"kv", "clock", "countdown"}) {
    engine::Chart c;
    c.Type = t;
    EXPECT_TRUE(widgetTileList(&c, p)->empty()) << t;
  }
  engine::Chart line = lineChart({{1, 2}});
  EXPECT_FALSE(widgetTileList(&line, p));
  EXPECT_FALSE(widgetTileList(nullptr, p));
}

TEST_F(SmallWidgets, ContributionGridWeeksAndClicks) {
  ui::Headless h({.size = {1200, 300}});
  engine::Chart c;
  c.Type = "contrib";
  c.Contrib = engine::ContribSpec{.Unit = "h"};
  // Every fifth value is 0, which fixes the active counts. The last 364 cells are records 36 to
  // 399 with 72 zeros, so 292 are active; the last 112 hold 22 zeros (90 active) and the last 105
  // hold 21 (84 active).
  for (int i = 0; i < 400; i++) c.Contrib->Cells.push_back({.Date = "d" + std::to_string(i), .Value = double(i % 5)});
  // Keys and the selection count from the first shown cell, so record 399 is contrib-363 (399 -
  // 36). Its label replaces the date in the footer, and its value is 399 % 5 = 4.
  c.Contrib->Cells[399].Label = "the last day";
  int sel = -1;
  draw(h, c, {.sel = &sel, .full = true});
  EXPECT_TRUE(h.RectOf("contrib-scroll"));   // 52 columns scroll
  EXPECT_TRUE(h.RectOf("contrib-363"));      // the last 364 cells
  EXPECT_FALSE(h.RectOf("contrib-364"));
  EXPECT_FLOAT_EQ(h.RectOf("contrib-0")->w, 13);
  EXPECT_TRUE(shows(h, "活跃 292 / 364 天 · 点选格子查看当天"));
  h.Click(centreOf(h, "contrib-363"));
  draw(h, c, {.sel = &sel, .full = true});
  EXPECT_EQ(sel, 363);
  draw(h, c, {.sel = &sel, .full = true});
  EXPECT_TRUE(shows(h, "the last day · 4h"));
  // a card shows the last 16 weeks; an old selection past them shows the count
  draw(h, c, {.sel = &sel, .width = 400});
  EXPECT_TRUE(shows(h, "活跃 90 / 112 天"));
  draw(h, c, {.sel = &sel, .width = 150});
  EXPECT_TRUE(shows(h, "活跃 84 / 105 天"));  // narrow 150: 15 weeks
  EXPECT_FALSE(shows(h, "少"));
}

}  // namespace
}  // namespace vf::render
