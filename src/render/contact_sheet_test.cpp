// The contact sheet of the progress and LED renderers: every bar style at
// three sizes, LED bars, rings and the LED widgets, drawn from canned results
// at a fixed frame time in both skins, light and dark, Chinese and English,
// into PNGs under the build's artifacts folder. Checks that no text runs past
// its card.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "internal/base/clock.h"
#include "internal/base/json.h"
#include "internal/ui/headless.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/tr.h"
#include "render/led.h"
#include "render/led_bar.h"
#include "render/led_clock.h"
#include "render/led_contrib.h"
#include "render/progress_bar.h"
#include "render/progress_ring.h"

namespace vf {
namespace {

engine::Result decode(std::string_view text) { return Must(engine::Result::fromJson(Must(json::Parse(text)))); }

const char* const barsJson = R"({"title":"Disks","progressBar":{"items":[
  {"name":"系统盘 System","value":312,"max":512,"unit":"GB"},
  {"name":"Data","value":1.5,"max":2,"unit":"TB","color":"#22C55E"},
  {"name":"Cache","value":95,"max":100,"color":"orange","to":"#FDE68A"},
  {"name":"Backup","value":150,"max":100}]}})";

const char* const stackedJson = R"({"title":"Memory","progressBar":{"style":"matrix","items":[
  {"name":"App","value":38,"max":100,"unit":"%"},{"name":"Cache","value":22,"max":100,"unit":"%"},
  {"name":"Wired","value":12,"max":100,"unit":"%"}]}})";

const char* const ringsJson = R"({"title":"Goals","chart":{"type":"progressRing","progress":[
  {"name":"步数 Steps","value":7400,"max":10000},{"name":"Water","value":6,"max":8,"unit":"杯"},
  {"name":"Sleep","value":150,"max":100},{"name":"Focus","value":250,"max":100},
  {"name":"Read","value":12.5,"max":0,"color":"violet"}]}})";

// Fixed dates and frame time: the sheet is the same on every run.
constexpr int64_t FrameMs = 1'715'000'000'250;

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

struct Tile {
  std::string name;
  float w, h;  // h 0: as tall as its content
  std::function<void(ui::Frame&)> body;
};

// One card per tile, wrapped in rows; the card keys name the tiles.
void sheet(ui::Frame& f, const std::vector<Tile>& tiles) {
  applySkin(f);
  const palette p = pal(f);
  ui::Row root(f, {.width = f.WindowSize().w, .padding = 16, .gap = 12, .align = ui::Align::Start, .wrap = true});
  skinBackground(f, root);
  for (const Tile& t : tiles) {
    skinCard card(f, {.key = t.name, .width = t.w, .height = t.h > 0 ? t.h : ui::Auto, .padding = 12, .gap = 8});
    card.Clip();
    ui::Text(f, t.name, {.size = sizeCaption, .color = p.faint, .singleLine = true});
    t.body(f);
  }
}

std::vector<Tile> barTiles(const engine::Result& bars, const engine::Result& stacked) {
  std::vector<Tile> out;
  const engine::ProgressBar bar = *progressBarOf(bars);
  for (std::string style : {"solid", "gradient", "segmented", "neon", "matrix"}) {
    out.push_back({"small " + style, 180, 72, [bar, style](ui::Frame& f) {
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
  segNarrow.Style = {.Style = "segmented", .Segments = 30};
  out.push_back({"segmented 30", 180, 150, [segNarrow](ui::Frame& f) { progressBarView(f, &segNarrow, 2); }});
  for (std::string style : {"solid", "gradient", "segmented", "neon", "matrix"}) {
    out.push_back({"full " + style, 540, 0, [bar, style](ui::Frame& f) {
                     const engine::ProgressBar b = applyBarStyleOverride(bar, style);
                     progressBarView(f, &b, 0);
                   }});
  }
  out.push_back({"stacked LED full", 540, 0, [s = *stacked.ProgressBar](ui::Frame& f) { progressBarView(f, &s, 0); }});
  return out;
}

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
                     const double values[] = {5, 3, 2, 0, 1};
                     const ui::Color colors[] = {matrixPalette[0], matrixPalette[1], matrixPalette[2],
                                                 matrixPalette[3], matrixPalette[4]};
                     paintMatrixDonut(p, values, colors, 1, r.x, r.y, r.w, r.h, 0.3f);
                   });
                 }});
  out.push_back({"LED ring 72%", 220, 230, [](ui::Frame& f) {
                   ui::Canvas(f, {.width = 180, .height = 180}, [](ui::Painter& p, ui::Rect r) {
                     const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
                     paintMatrixRingHousing(p, cx, cy, 90);
                     paintMatrixRingArc(p, 0, cx, cy, 70, 16, 72, matrixPalette[5]);
                   });
                 }});
  const engine::ContribSpec card = contribSpec(400, ""), named = contribSpec(220, "red");
  out.push_back({"contribution card", 330, 170, [card](ui::Frame& f) { matrixContribView(f, &card, nullptr, false); }});
  out.push_back({"contribution red", 330, 170, [named](ui::Frame& f) { matrixContribView(f, &named, nullptr, false); }});
  out.push_back({"contribution 52 weeks", 1090, 0, [card](ui::Frame& f) {
                   static int selected = 200;
                   matrixContribView(f, &card, &selected, true);
                 }});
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

struct ContactSheet : ::testing::Test {
  void SetUp() override { ui::EnsureGuiApp(); }
  void TearDown() override {
    setSkin("");
    setThemeMode("system");
    setLang("zh");
  }
};

TEST_F(ContactSheet, ProgressAndLed) {
  const std::filesystem::path dir = std::filesystem::path(VF_TEST_ARTIFACTS) / "progress";
  std::filesystem::create_directories(dir);
  const engine::Result bars = decode(barsJson), stacked = decode(stackedJson), rings = decode(ringsJson);
  FakeClock clock(FromUnixMs(FrameMs));
  struct Page {
    std::string name;
    ui::Size size;
    std::vector<Tile> tiles;
  };
  const std::vector<Page> pages = {{"bars", {1160, 1600}, barTiles(bars, stacked)},
                                   {"rings", {1160, 1460}, ringTiles(rings)},
                                   {"led", {1160, 960}, ledTiles(FrameMs)}};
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
          auto view = [&](ui::Frame& f) { sheet(f, page.tiles); };
          h.Frame(view);
          h.Frame(view);
          for (const Tile& t : page.tiles) {
            const auto card = h.RectOf(t.name);
            ASSERT_TRUE(card) << t.name;
            EXPECT_LE(card->Bottom(), page.size.h) << t.name << ": the page is too short";
            for (const ui::LaidText& text : h.Texts()) {
              if (!card->Contains({text.rect.x + 0.5f, text.rect.y + 0.5f})) continue;
              EXPECT_LE(text.rect.Right(), card->Right() + 0.5f) << t.name << ": " << text.text;
              EXPECT_LE(text.rect.Bottom(), card->Bottom() + 0.5f) << t.name << ": " << text.text;
            }
          }
          ASSERT_TRUE(h.Picture().SavePNG((dir / (name + ".png")).string()));
        }
      }
}

}  // namespace
}  // namespace vf
