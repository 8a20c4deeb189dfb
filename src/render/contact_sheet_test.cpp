// Every chart type of canned results drawn as a small card, a card and a
// full page, in both skins, light and dark, Chinese and English, into PNGs
// under the artifacts folder; and the layout facts a careful user would see.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "internal/ui/headless.h"
#include "look/pixel_font.h"
#include "look/skin.h"
#include "look/tr.h"
#include "render/chart.h"
#include "render/kinds.h"
#include "render/stats.h"

namespace vf::render {
namespace {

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

std::vector<std::string> stylesOf(const engine::Chart* c) {
  if (!c) return {""};
  if (c->Type == "candle") return {"candle", "hollow", "close", "bar", "ohlc"};
  if (c->Type == "line" || c->Type == "dot" || c->Type.empty())
    return {"line", "area", "step", "dot", "bar", "stripe", "pixel", "grid"};
  return {""};
}

struct look {
  std::string skin, mode, lang;
  std::string name() const { return (skin.empty() ? "default" : skin) + "-" + mode + "-" + lang; }
};

constexpr float cardPad = 10;

// One card of the sheet: a skin card whose body has the given size.
void card(ui::Frame& f, const std::string& key, float w, float h, const std::function<void()>& body) {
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
  ui::Column root(f, {.key = "sheet", .padding = 20, .gap = 18, .align = ui::Align::Start, .background = p.canvas});
  for (const auto& [name, r] : all) {
    const engine::Chart* c = r.Chart ? &*r.Chart : nullptr;
    ui::Column section(f, {.key = name, .gap = 10, .align = ui::Align::Start});
    ui::Text(f, name + " · " + r.Title, {.size = f.Theme().sizeSection, .weight = 600});
    {
      ui::Row row(f, {.gap = 12, .align = ui::Align::Start, .wrap = true});
      row.Width(1130);
      for (const std::string& style : stylesOf(c)) {
        ui::Column pair(f, {.key = style.empty() ? "default" : style, .gap = 6});
        ui::Text(f, style.empty() ? "—" : style, {.size = f.Theme().sizeCaption, .color = p.faint});
        card(f, name + "/small/" + style, 180, 72, [&] { SparkStyled(f, c, style, 72); });
        card(f, name + "/card/" + style, 320, 180, [&] {
          Chart(f, c, {.style = style, .height = 180, .sel = -1});
        });
      }
    }
    card(f, name + "/page", 1100, ui::Auto, [&] {
      Chart(f, c, {.height = 340, .sel = 3, .pin = 5, .interactive = true});
      Detail(f, c, 3, Platform::Desktop);
      legendRow(f, c);
      const pageInfo page{.contentWidth = 1100, .compact = false};
      if (!r.Stats.empty()) statsTiles(f, page, r.Stats);
      else if (!kindTiles(f, c, page)) statTiles(f, page, summarize(c));
    });
  }
}

struct ContactSheet : ::testing::Test {
  void SetUp() override {
    ui::EnsureGuiApp();
    static bool font = [] { return registerPixelFont().has_value(); }();
    ASSERT_TRUE(font);
  }
  void TearDown() override {
    setSkin("");
    setThemeMode("system");
    setLang("zh");
  }
};

// Texts that start in a card must lie wholly inside it.
void checkTextsInside(ui::Headless& h, ui::Rect card, const std::string& what) {
  for (const ui::LaidText& t : h.Texts()) {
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
      ui::Headless h({.size = {full ? 1170.f : 390.f, 420}});
      h.Frame([&](ui::Frame& f) {
        applySkin(f);
        ui::Column root(f, {.padding = 20, .align = ui::Align::Start});
        card(f, "card", full ? 1100 : 320, full ? ui::Auto : 180,
             [&] { Chart(f, c, {.height = full ? 340.f : 180.f, .sel = -1, .interactive = full}); });
      });
      const ui::Rect plot = *h.RectOf("plot");
      const scaled s = scale(c, false);
      for (const tick& t : s.ticks) {
        auto text = h.FindText(t.label);
        ASSERT_TRUE(text) << t.label;
        const float tickY = plot.y + (1 - t.pos) * plot.h;
        EXPECT_NEAR(text->rect.y + text->rect.h / 2, tickY, 1) << name << " " << t.label;
        EXPECT_LE(text->rect.Right(), plot.x - 6 + 0.5f) << t.label;
        EXPECT_GE(text->rect.Right(), plot.x - 6 - 0.5f) << t.label;  // right-aligned on the strip
      }
      const std::vector<float> xs = xsFor(c, normStyle(c, ""), s);
      const std::vector<tick> xt =
          full ? axisTicks(xs, c->Labels, 6) : std::vector<tick>{{0, 0, c->XLabels[0]}, {1, 0, c->XLabels[1]}};
      ASSERT_FALSE(xt.empty());
      for (const tick& t : xt) {
        auto text = h.FindText(t.label);
        ASSERT_TRUE(text) << t.label;
        const float tickX = plot.x + t.pos * plot.w;
        EXPECT_LE(text->rect.x, tickX + 0.5f) << name << " " << t.label;
        EXPECT_GE(text->rect.Right(), tickX - 0.5f) << name << " " << t.label;
        EXPECT_GE(text->rect.y, plot.Bottom()) << t.label;
      }
    }
  }
}

TEST_F(ContactSheet, EveryTypeInEveryLook) {
  const auto all = fixtures();
  ASSERT_GE(all.size(), 9u);
  const std::filesystem::path dir = std::filesystem::path(VF_TEST_ARTIFACTS) / "render";
  std::filesystem::create_directories(dir);
  for (const look& l : std::vector<look>{{"", "light", "zh"}, {"", "dark", "zh"}, {"mac9", "light", "zh"},
                                         {"", "light", "en"}, {"", "dark", "en"}, {"mac9", "light", "en"}}) {
    setSkin(l.skin);
    setThemeMode(l.mode);
    setLang(l.lang);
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

}  // namespace
}  // namespace vf::render
