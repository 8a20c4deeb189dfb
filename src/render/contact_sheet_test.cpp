// Every chart type of canned results drawn as a small card, a card and a
// full page, and the progress and LED renderers (every bar style at three
// sizes, LED bars, rings and the LED widgets at a fixed frame time), in both
// skins, light and dark, Chinese and English, into PNGs under the artifacts
// folder; and the layout facts a careful user would see.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "internal/base/clock.h"
#include "internal/ui/headless.h"
#include "look/pixel_font.h"
#include "look/skin.h"
#include "look/tr.h"
#include "render/chart.h"
#include "render/kinds.h"
#include "render/led.h"
#include "render/led_bar.h"
#include "render/led_clock.h"
#include "render/led_contrib.h"
#include "render/month_calendar.h"
#include "render/progress_bar.h"
#include "render/progress_ring.h"
#include "render/small_widgets.h"
#include "render/stats.h"

namespace vf::render {
namespace {

// Reads the canned results by a path relative to the working directory, so the tests must start in
// the folder that holds render/. A text that does not parse fails the test and gives an empty
// list; a single record that does not decode is reported by its key and left out, and the rest
// still come through.
std::vector<std::pair<std::string, engine::Result>> fixtures() {
  std::ifstream in("render/testdata/charts.json");
  std::stringstream text;
  text << in.rdbuf();
  auto j = json::Parse(text.str());
  EXPECT_TRUE(j.has_value());
  std::vector<std::pair<std::string, engine::Result>> out;
  if (!j) return out;
  for (auto it = j->begin(); it != j->end(); ++it) {
    auto r = engine::Result::fromJson(it.value());
    EXPECT_TRUE(r.has_value()) << it.key();
    if (r) out.emplace_back(it.key(), *r);
  }
  return out;
}

// A missing chart, or a type without a style list here, gives one empty style rather than an empty
// list, so the loops over styles still run once. Both sheet and the test that looks its cards up
// again call this, which keeps the two sets of card keys equal.
std::vector<std::string> stylesOf(const engine::Chart* c) {
  if (!c) return {""};
  if (c->Type == "candle") return {"candle", "hollow", "close", "bar", "ohlc"};
  if (c->Type == "line" || c->Type == "dot" || c->Type.empty())
    return {"line", "area", "step", "dot", "bar", "stripe", "pixel", "grid"};
  return {""};
}

// One combination of the global look settings. The name goes into PNG file names and failure
// messages, so an empty skin is spelled out: {"", "dark", "en"} gives "default-dark-en".
struct look {
  std::string skin, mode, lang;
  std::string name() const { return (skin.empty() ? "default" : skin) + "-" + mode + "-" + lang; }
};

// Also used by the ink test to find a card's content box, so padding and expectation move
// together.
constexpr float cardPad = 10;

// One card of the sheet: a skin card whose body has the given size.
void card(ui::Frame& f, const std::string& key, float w, float h, const std::function<void()>& body) {
  // With a padding of 10 this is 2 * 10 + 2 = 22, so a body 180 wide sits in a card 202 wide. An
  // automatic height is handed on as it is below, because adding the edge to it would no longer
  // mean "automatic".
  const float edge = 2 * cardPad + 2;  // padding and the 1 px border of both skins
  skinCard c(f, {.key = key, .width = w + edge, .height = ui::IsAuto(h) ? h : h + edge, .shrink = 0,
                 .padding = cardPad, .clip = true});
  body();
}

void sheet(ui::Frame& f, const std::vector<std::pair<std::string, engine::Result>>& all) {
  applySkin(f);
  const palette p = pal(f);
  ui::Column window(f, {.align = ui::Align::Start});
  skinBackground(f, window);  // the classic skin's pixel font
  // The key lets a test ask for the laid-out height of the whole sheet and resize the window to it
  // before taking the picture.
  ui::Column root(f, {.key = "sheet", .padding = 20, .gap = 18, .align = ui::Align::Start, .background = p.canvas});
  for (const auto& [name, r] : all) {
    const engine::Chart* c = r.Chart ? &*r.Chart : nullptr;
    ui::Column section(f, {.key = name, .gap = 10, .align = ui::Align::Start});
    ui::Text(f, name + " · " + r.Title, {.size = f.Theme().sizeSection, .weight = 600});
    {
      ui::Row row(f, {.gap = 12, .align = ui::Align::Start, .wrap = true});
      row.Width(1130);
      for (const std::string& style : stylesOf(c)) {
        // Only this column key and the caption replace an empty style. The card keys below keep it
        // empty, as in "name/small/", and the test builds its keys the same way.
        ui::Column pair(f, {.key = style.empty() ? "default" : style, .gap = 6});
        ui::Text(f, style.empty() ? "—" : style, {.size = f.Theme().sizeCaption, .color = p.faint});
        card(f, name + "/small/" + style, 180, 72, [&] { SparkStyled(f, c, style, 72); });
        card(f, name + "/card/" + style, 320, 180, [&] {
          Chart(f, c, {.style = style, .height = 180, .sel = -1});
        });
      }
    }
    card(f, name + "/page", 1100, ui::Auto, [&] {
      // The page form has a selection while the cards above pass -1. Chart and Detail get the same
      // index 3, so the details belong to what the chart shows as selected.
      Chart(f, c, {.height = 340, .sel = 3, .pin = 5, .interactive = true});
      Detail(f, c, 3, Platform::Desktop);
      legendRow(f, c);
      const pageInfo page{.contentWidth = 1100, .compact = false};
      // Stats that came with the result win. Otherwise kindTiles is tried, and its return value
      // decides whether tiles computed from the chart by summarize are drawn instead.
      if (!r.Stats.empty()) statsTiles(f, page, r.Stats);
      else if (!kindTiles(f, c, page)) statTiles(f, page, summarize(c));
    });
  }
}

engine::Result decode(std::string_view text) { return Must(engine::Result::fromJson(Must(json::Parse(text)))); }

// The records differ on purpose in what they carry: units, a hex colour, a named colour with a
// second colour, and with Backup a value above its max (150 of 100).
const char* const barsJson = R"({"title":"Disks","progressBar":{"items":[
  {"name":"系统盘 System","value":312,"max":512,"unit":"GB"},
  {"name":"Data","value":1.5,"max":2,"unit":"TB","color":"#22C55E"},
  {"name":"Cache","value":95,"max":100,"color":"orange","to":"#FDE68A"},
  {"name":"Backup","value":150,"max":100}]}})";

// The three values share a max of 100 and add up to 38 + 22 + 12 = 72, so a stacked bar keeps 28
// free.
const char* const stackedJson = R"({"title":"Memory","progressBar":{"style":"matrix","items":[
  {"name":"App","value":38,"max":100,"unit":"%"},{"name":"Cache","value":22,"max":100,"unit":"%"},
  {"name":"Wired","value":12,"max":100,"unit":"%"}]}})";

// Edge cases for rings: 150 of 100 is past one full turn, 250 of 100 past two, and a max of 0
// leaves no ratio to compute. The name "violet" is not in the colour parser's table.
const char* const ringsJson = R"({"title":"Goals","chart":{"type":"progressRing","progress":[
  {"name":"步数 Steps","value":7400,"max":10000},{"name":"Water","value":6,"max":8,"unit":"杯"},
  {"name":"Sleep","value":150,"max":100},{"name":"Focus","value":250,"max":100},
  {"name":"Read","value":12.5,"max":0,"color":"violet"}]}})";

// Fixed dates and frame time: the sheet is the same on every run.
constexpr int64_t FrameMs = 1'715'000'000'250;

// Builds cells from a formula instead of random numbers, so pictures can be compared between runs.
// The whole-number i / 5 shifts the pattern every five days. Remainders 0 to 2 become 0 and 3 to 8
// become 1 to 6: day 1 gives 7 and so 5, day 3 gives 21 % 9 = 3 and so 1, day 4 gives 28 % 9 = 1
// and so 0.
engine::ContribSpec contribSpec(int days, std::string color) {
  engine::ContribSpec s;
  s.Style = "matrix";
  s.Color = std::move(color);
  s.Unit = "h";
  for (int i = 0; i < days; i++) {
    const int v = (i * 7 + i / 5) % 9;
    s.Cells.push_back({.Date = "d" + std::to_string(i), .Value = v < 3 ? 0.0 : double(v - 2)});
  }
  return s;
}

// The name is caption, card key and the handle the test finds the card by, so it must be unique on
// its page. Width and height are those of the outer card, unlike in card(), where they are the
// body's. Bodies run long after the function that made them has returned, so they must capture
// their data by value.
struct Tile {
  std::string name;
  float w, h;  // h 0: as tall as its content
  std::function<void(ui::Frame&)> body;
};

// One card per tile, wrapped in rows; the card keys name the tiles.
void tileSheet(ui::Frame& f, const std::vector<Tile>& tiles) {
  applySkin(f);
  const palette p = pal(f);
  // Taking the window's width makes the rows wrap at its edge, so the page width in the test
  // decides how many tiles share a row and how tall the page gets.
  ui::Row root(f, {.width = f.WindowSize().w, .padding = 16, .gap = 12, .align = ui::Align::Start, .wrap = true});
  skinBackground(f, root);
  for (const Tile& t : tiles) {
    skinCard card(f, {.key = t.name, .width = t.w, .height = t.h > 0 ? t.h : ui::Auto, .padding = 12, .gap = 8});
    card.Clip();
    ui::Text(f, t.name, {.size = f.Theme().sizeCaption, .color = p.faint, .singleLine = true});
    t.body(f);
  }
}

// Both results must hold a progress bar, since they are dereferenced without a check. The bar is
// copied into each tile, which therefore does not depend on the results staying alive.
std::vector<Tile> barTiles(const engine::Result& bars, const engine::Result& stacked) {
  std::vector<Tile> out;
  const engine::ProgressBar bar = *progressBarOf(bars);
  for (std::string style : {"solid", "gradient", "segmented", "neon", "matrix"}) {
    out.push_back({"small " + style, 180, 72, [bar, style](ui::Frame& f) {
                     // The item limit is read back from the card record, not taken from the 2
                     // passed in, so the tile shows what progressBarCard decided.
                     const progressCard c = progressBarCard(bar, style, 0, 2);
                     progressBarView(f, &c.bar, c.limit);
                   }});
  }
  for (std::string style : {"solid", "gradient", "segmented", "neon", "matrix"}) {
    out.push_back({"card " + style, 320, 280, [bar, style](ui::Frame& f) {
                     const progressCard c = progressBarCard(bar, style, 1, 3);
                     progressBarView(f, &c.bar, c.limit);
                   }});
  }
  out.push_back({"stacked LED card", 320, 150, [s = *stacked.ProgressBar](ui::Frame& f) { progressBarView(f, &s, 2); }});
  engine::ProgressBar segNarrow = bar;
  // Replaces the whole style record, so other style fields fall back to their defaults. In a tile
  // 180 wide the padding leaves 156, which gives 30 segments at most 156 / 30 = 5.2 pixels each,
  // gaps included.
  segNarrow.Style = {.Style = "segmented", .Segments = 30};
  out.push_back({"segmented 30", 180, 150, [segNarrow](ui::Frame& f) { progressBarView(f, &segNarrow, 2); }});
  for (std::string style : {"solid", "gradient", "segmented", "neon", "matrix"}) {
    out.push_back({"full " + style, 540, 0, [bar, style](ui::Frame& f) {
                     // Full tiles go through the style override instead of the card record, and
                     // pass 0 where the cards pass an item limit.
                     const engine::ProgressBar b = applyBarStyleOverride(bar, style);
                     progressBarView(f, &b, 0);
                   }});
  }
  out.push_back({"stacked LED full", 540, 0, [s = *stacked.ProgressBar](ui::Frame& f) { progressBarView(f, &s, 0); }});
  return out;
}

// The result must hold a chart. The variants are built from copies of it that differ in their ring
// record alone, so differences between the tiles come from the ring style and not from the data.
std::vector<Tile> ringTiles(const engine::Result& rings) {
  std::vector<Tile> out;
  const engine::Chart chart = *rings.Chart;
  auto with = [&](engine::RingStyle r) {
    engine::Chart c = chart;
    c.Ring = std::move(r);
    return c;
  };
  struct Variant {
    std::string name;
    engine::Chart c;
  };
  const std::vector<Variant> variants = {
      {"gradient round", with({})},
      {"gradient butt", with({.Cap = "butt"})},
      {"solid round", with({.Fill = "solid"})},
      {"solid butt", with({.Cap = "butt", .Fill = "solid", .Center = "value"})},
      {"LED", with({.Fill = "matrix"})},
      {"concentric", with({.Layout = "concentric"})},
      {"concentric LED", with({.Layout = "concentric", .Fill = "matrix"})},
      {"concentric butt solid", with({.Layout = "concentric", .Cap = "butt", .Fill = "solid"})},
  };
  // Two passes put the card tiles ahead of the full ones. The widths handed to the view are the
  // tile's less twice the padding of 12: 180 - 24 = 156 here and 540 - 24 = 516 below.
  for (const Variant& v : variants)
    out.push_back({"card " + v.name, 180, 250, [c = v.c](ui::Frame& f) { progressRingView(f, &c, 4, 156, 46); }});
  for (const Variant& v : variants)
    out.push_back({"full " + v.name, 540, 0, [c = v.c](ui::Frame& f) { progressRingView(f, &c, 0, 516, 84); }});
  return out;
}

std::vector<Tile> ledTiles(int64_t frameMs) {
  std::vector<Tile> out;
  out.push_back({"LED gauge", 220, 230, [](ui::Frame& f) {
                   matrixGaugeDial(f, 170, 0.62, ui::Color::Hex(0xF97316));
                 }});
  out.push_back({"LED donut", 220, 230, [](ui::Frame& f) {
                   ui::Canvas(f, {.width = 180, .height = 180}, [](ui::Painter& p, ui::Rect r) {
                     // The colours go with the values by position, so both arrays need the same
                     // length. The sum is 11, which makes the first share 5 / 11, about 45 %; the
                     // 0 is there for a slice that has no share at all.
                     const double values[] = {5, 3, 2, 0, 1};
                     const ui::Color colors[] = {matrixPalette[0], matrixPalette[1], matrixPalette[2],
                                                 matrixPalette[3], matrixPalette[4]};
                     paintMatrixDonut(p, values, colors, 1, r.x, r.y, r.w, r.h, 0.3f);
                   });
                 }});
  out.push_back({"LED ring 72%", 220, 230, [](ui::Frame& f) {
                   ui::Canvas(f, {.width = 180, .height = 180}, [](ui::Painter& p, ui::Rect r) {
                     // The centre comes from the painted rectangle because the canvas does not
                     // start at the window's origin. The housing's 90 is half of the canvas' 180,
                     // so it reaches the edges, and it is painted first so that the arc ends up on
                     // top of it.
                     const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
                     paintMatrixRingHousing(p, cx, cy, 90);
                     paintMatrixRingArc(p, 0, cx, cy, 70, 16, 72, matrixPalette[5]);
                   });
                 }});
  // 52 weeks are 364 days, so 400 cells are more than a year's grid needs and 220 are fewer. The
  // empty colour and the named one also take the view down both ways of choosing a colour.
  const engine::ContribSpec card = contribSpec(400, ""), named = contribSpec(220, "red");
  out.push_back({"contribution card", 330, 170, [card](ui::Frame& f) { matrixContribView(f, &card, nullptr, false); }});
  out.push_back({"contribution red", 330, 170, [named](ui::Frame& f) { matrixContribView(f, &named, nullptr, false); }});
  out.push_back({"contribution 52 weeks", 1090, 0, [card](ui::Frame& f) {
                   // The view takes a pointer to the selection and the body runs anew each frame,
                   // so the variable has to outlive the call. It keeps its value over the looks
                   // drawn one after another. Index 200 lies within the 400 cells.
                   static int selected = 200;
                   matrixContribView(f, &card, &selected, true);
                 }});
  // Whole seconds: 1'715'000'000'250 becomes 1'715'000'000, and the 250 ms are dropped. Broken
  // down as UTC this is 6 May 2024, 12:53:20, whatever time zone the machine is in.
  std::time_t secs = std::time_t(frameMs / 1000);
  std::tm now{};
  gmtime_r(&secs, &now);
  out.push_back({"clock card", 220, 150, [now](ui::Frame& f) { matrixClockView(f, now, false, 196, 150, {}); }});
  out.push_back({"clock card seconds", 330, 170, [now](ui::Frame& f) {
                   matrixClockView(f, now, false, 306, 170, {.Seconds = true, .Color = "#F43F5E"});
                 }});
  out.push_back({"clock full", 540, 0, [now](ui::Frame& f) {
                   matrixClockView(f, now, true, 516, 300, {.Seconds = true, .Neon = true});
                 }});
  return out;
}

// Reads a bare chart object, where decode expects a whole result with the chart inside.
engine::Chart chartJson(std::string_view text) { return Must(engine::Chart::fromJson(Must(json::Parse(text)))); }

// The name becomes part of the tile and card keys and also picks the widget's entry in the
// selection maps, so two records must not share one. The limit counts only in smallWidgetTiles;
// everyType sets its own by size.
struct namedChart {
  std::string name;
  engine::Chart chart;
  std::string style;
  int limit;  // a card's item limit
};

// The small widget types, one record each and a few styles.
std::vector<namedChart> smallWidgetCharts() {
  const engine::Chart donut = chartJson(R"({"type":"donut","slices":[
    {"name":"房租 Rent","value":4200,"unit":"元"},{"name":"Food","value":1830.5,"unit":"元"},
    {"name":"Travel","value":920,"unit":"元"},{"name":"Books","value":310,"unit":"元"},
    {"name":"Gym","value":199,"unit":"元"},{"name":"Other","value":120,"unit":"元"}],
    "donut":{"sub":"本月 month"}})");
  // The copies share the slices and differ only in the donut record. Writing through the arrow
  // relies on the "donut" object in the JSON above; without it there would be no record to change.
  engine::Chart neon = donut, led = donut;
  neon.Donut->Neon = true;
  led.Donut->Style = "matrix";
  // Five entries, two of them done, against a card limit of 3, so the narrow forms have to leave
  // some out. Notes, badges and a colour appear singly and together.
  const engine::Chart check = chartJson(R"({"type":"checklist","checklist":[
    {"label":"晨跑 Morning run","done":true,"note":"5 km"},{"label":"Read 30 pages","done":true,"badge":"habit"},
    {"label":"写周报 Weekly report","done":false,"note":"before Friday","badge":"work","color":"#C26D2D"},
    {"label":"Call the bank","done":false},{"label":"Water the plants","done":false}]})");
  // Has one row for each of the statuses ok, warn, err and info, and a last one without any.
  const engine::Chart kv = chartJson(R"({"type":"kv","kv":[
    {"label":"CPU 负载","value":"42%","sub":"8 cores","status":"ok"},
    {"label":"Disk /","value":"91%","sub":"sda1","status":"warn","badge":"high"},
    {"label":"Backups","value":"failed","status":"err"},{"label":"Uptime","value":"12 d 4 h","status":"info"},
    {"label":"Version","value":"2.4.1"}]})");
  // At the fixed frame time the target is 25 days, 20 hours and 6 minutes ahead. Of the 92 days
  // and 9 hours between start and target about 66.5 days have passed, which is 72 %.
  const engine::Chart one = chartJson(R"({"type":"countdown","countdown":[
    {"label":"项目上线 Launch","target":"2024-06-01 09:00","start":"2024-03-01","color":"#5B5F97"}]})");
  const engine::Chart noted = chartJson(R"({"type":"countdown","countdown":[
    {"label":"Exam","target":"2024-05-20","note":"Room 204"}]})");
  // Seen from 6 May 12:53 UTC these are a date weeks ahead, one about nine hours ahead on the same
  // day, one already past, and a text that is no date.
  const engine::Chart many = chartJson(R"({"type":"countdown","countdown":[
    {"label":"Launch","target":"2024-06-01 09:00","start":"2024-03-01","color":"#5B5F97"},
    {"label":"生日 Birthday","target":"2024-05-06 22:00","note":"cake"},
    {"label":"Rent due","target":"2024-05-01","color":"#B84A4A"},{"label":"Trip","target":"someday"}]})");
  // The half-hour offset matters: 12:53 UTC is 18:23 in Delhi, so its minutes differ from the
  // other zones'. Beijing reads 20:53 and Honolulu 02:53.
  const engine::Chart zones = chartJson(R"({"type":"clock","clock":{"seconds":true,"zones":[
    {"label":"北京 Beijing","offset":8},{"label":"London","offset":1},{"label":"New York","offset":-4},
    {"label":"Delhi","offset":5.5},{"label":"Honolulu","offset":-10}]}})");
  const engine::Chart contrib = [] {
    engine::Chart c;
    c.Type = "contrib";
    // The record must exist before the loop below appends cells through it. It uses the formula of
    // contribSpec but leaves the style unset and has a unit that begins with a space.
    c.Contrib = engine::ContribSpec{.Unit = " h"};
    for (int i = 0; i < 240; i++) {
      const int v = (i * 7 + i / 5) % 9;
      c.Contrib->Cells.push_back({.Date = "d" + std::to_string(i), .Value = v < 3 ? 0.0 : double(v - 2)});
    }
    return c;
  }();
  // One chart record may appear under several styles, as the clock zones do four times. The name
  // "contribution" is compared literally where the first selection is chosen; renamed here alone,
  // it would start at 1 instead of 200.
  return {
      {"donut", donut, "", 0},          {"donut neon", neon, "", 0},       {"donut LED", led, "", 0},
      {"checklist", check, "", 3},      {"kv", kv, "", 3},                 {"countdown", one, "", 0},
      {"countdown note", noted, "", 0}, {"countdown list", many, "", 3},   {"clock analog", zones, "analog", 0},
      {"clock digital", zones, "digital", 0}, {"clock world", zones, "world", 0},
      {"clock LED", zones, "matrix", 0}, {"contribution", contrib, "", 0},
  };
}

// The small widgets at a narrow card (180 wide), a card and the full page.
std::vector<Tile> smallWidgetTiles(int64_t frameMs) {
  const Clock::time_point now = FromUnixMs(frameMs);
  std::vector<Tile> out;
  for (const namedChart& k : smallWidgetCharts()) {
    struct Size {
      const char* name;
      float w, h;
      bool full;
    };
    // cards as tall as their content; the views get a card's body height
    for (const Size& s : {Size{"narrow", 180, 120, false}, Size{"card", 330, 120, false}, Size{"full", 600, 260, true}}) {
      // The size record is a loop temporary, so it is captured by value along with the chart. The
      // tile height is 0, while the view is still told a body height.
      out.push_back({k.name + " " + s.name, s.w, 0, [k, s, now](ui::Frame& f) {
                       // One selection per widget name, shared by its three sizes and kept between
                       // frames. try_emplace sets the start value only when the name is new, so a
                       // later frame does not reset it. References into a std::map stay valid when
                       // others are added, which makes it fine to hand out the address.
                       static std::map<std::string, int> sels;
                       int& sel = sels.try_emplace(k.name, k.name == "contribution" ? 200 : 1).first->second;
                       widgetViewWith(f, k.chart,
                                      {.style = k.style, .sel = &sel, .full = s.full, .width = s.w - 24,
                                       .height = s.h, .now = now, .loc = location::UTC,
                                       .limit = s.full ? 0 : k.limit});
                     }});
    }
  }
  // the calendar's home cards at the board's sizes, and its full page side by side and stacked
  struct CalCard {
    const char* name;
    int size;
    float w, h;
  };
  for (const CalCard& c : {CalCard{"calendar mini", 4, 150, 120}, CalCard{"calendar small", 0, 180, 150},
                           CalCard{"calendar medium narrow", 1, 200, 208}, CalCard{"calendar medium", 1, 330, 208},
                           CalCard{"calendar large", 2, 440, 320}}) {
    // The tiles are built once, before the test goes through the languages. Asking for the
    // language inside the body makes the calendar follow the one set when it is drawn; captured
    // outside, it would stay the same in all the pictures.
    out.push_back({c.name, c.w, c.h, [c, now](ui::Frame& f) {
                     calendarHomeCard(f, c.size, 1, c.h - 24, c.w - 24, now, location::UTC, currentLang());
                   }});
  }
  out.push_back({"calendar page", 1120, 0, [now](ui::Frame& f) {
                   // The selection reads as 20 May 2024, which is in the month of the frame time.
                   // The stacked page below has a static of its own that starts at -1, so the two
                   // pages do not share a selection.
                   static int sel = 20240520;
                   calendarPage(f, &sel, now, location::UTC, currentLang(), false, 1096, 720);
                 }});
  out.push_back({"calendar page stacked", 560, 0, [now](ui::Frame& f) {
                   static int sel = -1;
                   calendarPage(f, &sel, now, location::UTC, currentLang(), true, 536, 0);
                 }});
  return out;
}

// Skin, theme mode and language are global settings that the tests change. The fixture prepares
// the application and font before a test and puts the settings back afterwards.
struct ContactSheet : ::testing::Test {
  void SetUp() override {
    ui::EnsureGuiApp();
    // The static runs the registration once per process and remembers the outcome, so a later test
    // fails here too if it did not work. A fatal failure in SetUp keeps the test body from
    // running.
    static bool font = [] { return registerPixelFont().has_value(); }();
    ASSERT_TRUE(font);
  }
  // Runs even when an ASSERT has ended the test early, so the next test does not inherit a
  // half-finished look.
  void TearDown() override {
    setSkin("");
    setThemeMode("system");
    setLang("zh");
  }
};

// Texts that start in a card must lie wholly inside it.
void checkTextsInside(ui::Headless& h, ui::Rect card, const std::string& what) {
  for (const ui::LaidText& t : h.Texts()) {
    // The point tested is one pixel in from the text's corner, which assigns a text to the card it
    // starts in. A text beginning 0.8 pixels left of the card still counts as its own and then
    // fails the check below, whose slack is half a pixel.
    if (!card.Contains({t.rect.x + 1, t.rect.y + 1})) continue;
    EXPECT_GE(t.rect.x, card.x - 0.5f) << what << ": " << t.text;
    EXPECT_LE(t.rect.Right(), card.Right() + 0.5f) << what << ": " << t.text;
    EXPECT_GE(t.rect.y, card.y - 0.5f) << what << ": " << t.text;
    EXPECT_LE(t.rect.Bottom(), card.Bottom() + 0.5f) << what << ": " << t.text;
  }
}

TEST_F(ContactSheet, TickLabelsBesideTheirTicks) {
  setLang("zh");
  const auto all = fixtures();
  for (const auto& [name, r] : all) {
    if (name != "line" && name != "candle") continue;
    const engine::Chart* c = &*r.Chart;
    for (bool full : {false, true}) {
      // The window must hold the card with its 22 pixels of edge and the root's padding on both
      // sides: 1100 + 22 + 40 = 1162 fits 1170, and 320 + 22 + 40 = 382 fits 390.
      ui::Headless h({.size = {full ? 1170.f : 390.f, 420}});
      h.Frame([&](ui::Frame& f) {
        applySkin(f);
        ui::Column root(f, {.padding = 20, .align = ui::Align::Start});
        card(f, "card", full ? 1100 : 320, full ? ui::Auto : 180,
             [&] { Chart(f, c, {.height = full ? 340.f : 180.f, .sel = -1, .interactive = full}); });
      });
      const ui::Rect plot = *h.RectOf("plot");
      // Ticks are computed again with the renderer's own functions and compared with where the
      // labels were really laid out. What is tested is the placing, not the choice of tick values.
      const scaled s = scale(c, false);
      for (const tick& t : s.ticks) {
        auto text = h.FindText(t.label);
        ASSERT_TRUE(text) << t.label;
        // Positions run from 0 at the bottom to 1 at the top while y grows downwards, hence the 1
        // - pos. With a plot at y 100 and 140 high, position 0.25 lies at 100 + 0.75 * 140 = 205.
        const float tickY = plot.y + (1 - t.pos) * plot.h;
        EXPECT_NEAR(text->rect.y + text->rect.h / 2, tickY, 1) << name << " " << t.label;
        EXPECT_LE(text->rect.Right(), plot.x - 6 + 0.5f) << t.label;
        EXPECT_GE(text->rect.Right(), plot.x - 6 - 0.5f) << t.label;  // right-aligned on the strip
      }
      const std::vector<float> xs = xsFor(c, normStyle(c, ""), s);
      // The full chart labels its axis from axisTicks. The card form has just two labels, at the
      // ends, taken from XLabels, so these fixtures need at least two entries there.
      const std::vector<tick> xt =
          full ? axisTicks(xs, c->Labels, 6) : std::vector<tick>{{0, 0, c->XLabels[0]}, {1, 0, c->XLabels[1]}};
      ASSERT_FALSE(xt.empty());
      for (const tick& t : xt) {
        auto text = h.FindText(t.label);
        ASSERT_TRUE(text) << t.label;
        const float tickX = plot.x + t.pos * plot.w;
        // The tick only has to lie within the label's width, not at its middle, which leaves room
        // for labels at the ends to be moved inwards.
        EXPECT_LE(text->rect.x, tickX + 0.5f) << name << " " << t.label;
        EXPECT_GE(text->rect.Right(), tickX - 0.5f) << name << " " << t.label;
        EXPECT_GE(text->rect.y, plot.Bottom()) << t.label;
      }
    }
  }
}

TEST_F(ContactSheet, EveryTypeInEveryLook) {
  const auto all = fixtures();
  // Guards the loops below, which would pass without checking anything if the fixtures could not
  // be read.
  ASSERT_GE(all.size(), 9u);
  const std::filesystem::path dir = std::filesystem::path(VF_TEST_ARTIFACTS) / "render";
  std::filesystem::create_directories(dir);
  for (const look& l : std::vector<look>{{"", "light", "zh"}, {"", "dark", "zh"}, {"mac9", "light", "zh"},
                                         {"", "light", "en"}, {"", "dark", "en"}, {"mac9", "light", "en"}}) {
    setSkin(l.skin);
    setThemeMode(l.mode);
    setLang(l.lang);
    // The height is a generous first guess. One frame measures the sheet, the window is then cut
    // to that height, rounded up so that a fraction of a pixel is not lost, and two more frames
    // are drawn before the picture is taken.
    ui::Headless h({.size = {1190, 12000}});
    auto view = [&](ui::Frame& f) { sheet(f, all); };
    h.Frame(view);
    const ui::Rect used = *h.RectOf("sheet");
    h.Resize({1190, std::ceil(used.h)});
    h.Frame(view);
    h.Frame(view);
    ASSERT_TRUE(h.Picture().SavePNG((dir / ("contact-" + l.name() + ".png")).string()).has_value());

    // no text reaches past the card it is drawn in
    for (const auto& [name, r] : all) {
      // Rebuilds the keys that sheet gave its cards. A change to the key pattern there must be
      // repeated here, or the lookup below finds no card and ends the test.
      std::vector<std::string> keys = {name + "/page"};
      for (const std::string& style : stylesOf(r.Chart ? &*r.Chart : nullptr)) {
        keys.push_back(name + "/small/" + style);
        keys.push_back(name + "/card/" + style);
      }
      for (const std::string& key : keys) {
        auto rect = h.RectOf(key);
        ASSERT_TRUE(rect) << key;
        checkTextsInside(h, *rect, l.name() + " " + key);
      }
    }
  }
}

TEST_F(ContactSheet, ProgressAndLed) {
  const std::filesystem::path dir = std::filesystem::path(VF_TEST_ARTIFACTS) / "progress";
  std::filesystem::create_directories(dir);
  const engine::Result bars = decode(barsJson), stacked = decode(stackedJson), rings = decode(ringsJson);
  // Views that read the time through the frame get the same instant on each run. The headless
  // windows hold a pointer to the clock, so it is declared outside the loops and outlives them.
  FakeClock clock(FromUnixMs(FrameMs));
  struct Page {
    std::string name;
    ui::Size size;
    std::vector<Tile> tiles;
  };
  // Built once and drawn in eight looks, giving 4 * 8 = 32 pictures. Selections kept in statics
  // inside the tiles therefore carry over from one look to the next.
  const std::vector<Page> pages = {{"bars", {1160, 1600}, barTiles(bars, stacked)},
                                   {"rings", {1160, 1460}, ringTiles(rings)},
                                   {"led", {1160, 960}, ledTiles(FrameMs)},
                                   {"widgets", {1160, 7000}, smallWidgetTiles(FrameMs)}};
  for (const char* skin : {"", "mac9"})
    for (const char* mode : {"light", "dark"})
      for (const char* lang : {"zh", "en"}) {
        setSkin(skin);
        setThemeMode(mode);
        setLang(lang);
        for (const Page& page : pages) {
          const std::string name =
              page.name + "_" + (*skin ? skin : "default") + "_" + mode + "_" + lang;
          SCOPED_TRACE(name);
          ui::Headless h({.size = page.size, .clock = &clock});
          auto view = [&](ui::Frame& f) { tileSheet(f, page.tiles); };
          h.Frame(view);
          h.Frame(view);
          for (const Tile& t : page.tiles) {
            const auto card = h.RectOf(t.name);
            ASSERT_TRUE(card) << t.name;
            // Page heights are set by hand in the table above and are not measured as in the other
            // sheets. When added tiles push a card past the bottom, this fails and the page's
            // height has to be raised.
            EXPECT_LE(card->Bottom(), page.size.h) << t.name << ": the page is too short";
            checkTextsInside(h, *card, name + " " + t.name);
          }
          ASSERT_TRUE(h.Picture().SavePNG((dir / (name + ".png")).string()));
        }
      }
}

// A card body of every widget type at the three card sizes: S is a narrow
// card (the renderers' narrow forms, as a medium card on a phone's two
// columns), M a card, L a large card. Each body sits in a card whose content
// box it must ink, and no text may leave it.
struct sizedBody {
  const char* name;
  int size;  // the size class a card hands its renderer
  float w, h;
};
// These are body sizes. card() adds 22 to both, so M becomes a card of 318 by 172.
constexpr sizedBody cardSizes[] = {{"S", 0, 150, 140}, {"M", 1, 296, 150}, {"L", 2, 560, 260}};

struct typeBody {
  std::string name;
  std::function<void(ui::Frame&, const sizedBody&)> draw;
};

// Gathers the fixtures, the progress bar and ring, the calendar and the small widgets behind one
// draw signature, so the test can loop over types and sizes alike. Every fixture must hold a chart
// here, since it is dereferenced unchecked, whereas sheet also accepts a result without one.
std::vector<typeBody> everyType(Clock::time_point now) {
  std::vector<typeBody> out;
  for (const auto& [name, r] : fixtures()) {
    const engine::Chart c = *r.Chart;
    out.push_back({name, [c](ui::Frame& f, const sizedBody& s) {
                     // the small-card form up to M, the chart from L on
                     if (s.size < 2) SparkStyled(f, &c, "", s.h);
                     else Chart(f, &c, {.height = s.h, .sel = -1});
                   }});
  }
  // The bar is copied in the same statement that decodes it, while the temporary result is still
  // alive. The ring chart below is taken the same way.
  const engine::ProgressBar bar = *progressBarOf(decode(barsJson));
  out.push_back({"progressBar", [bar](ui::Frame& f, const sizedBody& s) {
                   // Item limits grow with the card: 1 for S, 2 for M and 0 for L. The record has
                   // four items, so S and M both have to leave some out.
                   const progressCard c = progressBarCard(bar, "", s.size, s.size == 0 ? 1 : s.size == 1 ? 2 : 0);
                   progressBarView(f, &c.bar, c.limit, s.h);
                 }});
  const engine::Chart rings = *decode(ringsJson).Chart;
  out.push_back({"progressRing", [rings](ui::Frame& f, const sizedBody& s) {
                   progressRingView(f, &rings, s.size < 2 ? 3 : 0, s.w, s.size < 2 ? 46 : 64);
                 }});
  out.push_back({"calendar", [now](ui::Frame& f, const sizedBody& s) {
                   calendarHomeCard(f, s.size, 1, s.h + 36, s.w, now, location::UTC, currentLang());
                 }});
  for (const namedChart& k : smallWidgetCharts()) {
    out.push_back({k.name, [k, now](ui::Frame& f, const sizedBody& s) {
                     // A map apart from the one in smallWidgetTiles, with a start value of -1 for
                     // all the widgets. The sizes of one widget share its entry.
                     static std::map<std::string, int> sels;
                     int& sel = sels.try_emplace(k.name, -1).first->second;
                     widgetViewWith(f, k.chart,
                                    {.style = k.style, .sel = &sel, .width = s.w, .height = s.h, .now = now,
                                     .loc = location::UTC, .limit = s.size == 2 ? 0 : 3, .room = s.h});
                   }});
  }
  return out;
}

// Pixels in r that differ from the colour at bg by more than a faint shade.
int inkIn(const ui::Image& pic, ui::Rect r, ui::Point bg) {
  // The reference is a sampled pixel and not a theme colour, so the count works in light and dark
  // alike. The caller must pick a point on bare card background.
  const ui::Color base = pic.Pixel(int(bg.x), int(bg.y));
  int n = 0;
  // Rounding the start up and the end down counts only pixels wholly inside: a range from 10.5 to
  // 20.5 covers rows 11 to 19.
  for (int y = int(std::ceil(r.y)); y < int(r.Bottom()); y++)
    for (int x = int(std::ceil(r.x)); x < int(r.Right()); x++) {
      const ui::Color c = pic.Pixel(x, y);
      // The comparison adds 1 or 0. Differences are summed over the three channels, so 8 + 8 + 8 =
      // 24 is still background and 9 + 8 + 8 = 25 is ink. Alpha plays no part.
      n += std::abs(int(c.r) - base.r) + std::abs(int(c.g) - base.g) + std::abs(int(c.b) - base.b) > 24;
    }
  return n;
}

TEST_F(ContactSheet, EveryWidgetTypeInksItsCardAtEverySize) {
  const std::filesystem::path dir = std::filesystem::path(VF_TEST_ARTIFACTS) / "cards";
  std::filesystem::create_directories(dir);
  FakeClock clock(FromUnixMs(FrameMs));
  const std::vector<typeBody> types = everyType(FromUnixMs(FrameMs));
  // The small widgets make 13 types, and bar, ring and calendar three more, so at least 8 must
  // come from the fixtures file. An unreadable file fails here.
  ASSERT_GE(types.size(), 24u);
  for (const look& l : std::vector<look>{{"", "light", "zh"}, {"", "dark", "zh"}, {"mac9", "light", "zh"},
                                         {"mac9", "dark", "en"}, {"", "light", "en"}, {"", "dark", "en"}}) {
    setSkin(l.skin);
    setThemeMode(l.mode);
    setLang(l.lang);
    SCOPED_TRACE(l.name());
    auto view = [&](ui::Frame& f) {
      applySkin(f);
      const palette p = pal(f);
      ui::Column window(f, {.align = ui::Align::Start});
      skinBackground(f, window);
      ui::Column root(f, {.key = "sheet", .padding = 16, .gap = 12, .align = ui::Align::Start,
                          .background = p.canvas});
      for (const typeBody& t : types) {
        ui::Row row(f, {.key = t.name, .gap = 12, .align = ui::Align::Start});
        ui::Text(f, t.name, {.size = f.Theme().sizeCaption, .color = p.faint, .singleLine = true}).Width(96);
        for (const sizedBody& s : cardSizes)
          card(f, t.name + "/" + s.name, s.w, s.h, [&] {
            // Fixed to the body size and clipped, so a renderer that draws too far cannot add ink
            // outside its own box.
            ui::Column box(f, {.key = "content", .width = s.w, .height = s.h, .clip = true});
            t.draw(f, s);
          });
      }
    };
    ui::Headless h({.size = {1260, 9000}, .clock = &clock});
    h.Frame(view);
    h.Resize({1260, std::ceil(h.RectOf("sheet")->h)});
    h.Frame(view);
    h.Frame(view);
    // Taken once per look and kept, because the pixels of all the cards are read from it.
    const ui::Image pic = h.Picture();
    ASSERT_TRUE(pic.SavePNG((dir / ("cards-" + l.name() + ".png")).string()));
    for (const typeBody& t : types)
      for (const sizedBody& s : cardSizes) {
        const std::string key = t.name + "/" + s.name;
        const auto rect = h.RectOf(key);
        ASSERT_TRUE(rect) << key;
        // One side's share of the card edge, padding 10 and border 1, so the content box starts 11
        // pixels in from the card's corner.
        const float edge = cardPad + 1;
        const ui::Rect content{rect->x + edge, rect->y + edge, s.w, s.h};
        // The background sample, 3 pixels in from the corner, is past the border and still within
        // the padding, where the body cannot draw. 40 pixels is a low bar: the S body alone has
        // 150 * 140 = 21000.
        EXPECT_GE(inkIn(pic, content, {rect->x + 3, rect->y + 3}), 40) << key << ": a blank card";
        for (const ui::LaidText& tx : h.Texts()) {
          // Texts are chosen by the whole card but checked against the content box. One that
          // starts 5 pixels into the card lies in the padding, so it is picked up here and fails
          // below, where 10.5 is the least allowed.
          if (!rect->Contains({tx.rect.x + 1, tx.rect.y + 1}) || tx.text.empty()) continue;
          EXPECT_GE(tx.rect.x, content.x - 0.5f) << key << ": " << tx.text;
          EXPECT_LE(tx.rect.Right(), content.Right() + 0.5f) << key << ": " << tx.text;
          EXPECT_GE(tx.rect.y, content.y - 0.5f) << key << ": " << tx.text;
          EXPECT_LE(tx.rect.Bottom(), content.Bottom() + 0.5f) << key << ": " << tx.text;
        }
      }
  }
}

}  // namespace
}  // namespace vf::render
