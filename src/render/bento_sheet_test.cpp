// The bento board's contact sheet: the network script's board on a canned
// probe report, small, medium, wide and full, at desktop and phone widths,
// in both skins, light and dark, Chinese and English, with the own-theme
// panel, into PNGs under the artifacts folder; and what a user would see
// wrong: text past its card, an address left while IPs are hidden.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "internal/base/files.h"
#include "internal/ui/headless.h"
#include "look/kit.h"
#include "look/pixel_font.h"
#include "look/skin.h"
#include "look/tr.h"
#include "render/bento.h"
#include "render/bento_test_util.h"

namespace vf::render {
namespace {

struct look {
  std::string skin, mode, lang;
  std::string name() const { return (skin.empty() ? "default" : skin) + "-" + mode + "-" + lang; }
};

struct sheetCard {
  std::string key, title;
  int size;
  bool full;
  float width, height;  // body size; Auto height: as tall as the board
  std::string theme;    // the board's own theme
  bentoViewState* state;
};

void card(ui::Frame& f, const sheetCard& c, const engine::BentoSpec& spec) {
  const palette p = pal(f);
  ui::Column pair(f, {.gap = 6, .align = ui::Align::Start});
  ui::Text(f, c.title, {.size = f.Theme().sizeCaption, .color = p.faint});
  skinCard box(f, {.key = c.key, .width = c.width + 22, .height = ui::IsAuto(c.height) ? c.height : c.height + 22,
                   .shrink = 0, .padding = 10, .clip = true});
  engine::BentoSpec s = spec;
  s.Theme = c.theme;
  if (c.key == "wide-cells") {  // the network script has none
    s.Cells = {{.Title = "DNS", .Value = "1.1.1.1", .Sub = "DoH", .Badge = "OK", .Color = "#22C55E", .Dots = {12, 15, 11, 40}},
               {.Title = "IPv6", .Value = "off", .Sub = "—", .Badge = "v6", .Color = "#EF4444"},
               {.Title = "MTU", .Value = "1500", .Sub = "PPPoE 1492", .Flag = "de"},
               {.Title = "NAT", .Value = "Full cone", .Dots = {120, 450, -1, -2}}};
  }
  bentoWidgetView(f, &s, {.key = c.key, .size = c.size, .full = c.full, .width = c.width, .state = c.state});
}

TEST(BentoSheet, EveryFormInEveryLook) {
  ui::EnsureGuiApp();
  ASSERT_TRUE(registerPixelFont().has_value());
  const Json report = Must(json::Parse(Must(files::ReadFile("render/testdata/bento-netprobe.json"))));
  const std::vector<std::string> ips = reportAddresses(report);
  const std::filesystem::path dir = std::filesystem::path(VF_TEST_ARTIFACTS) / "render";
  std::filesystem::create_directories(dir);
  for (const look& l : std::vector<look>{{"", "light", "zh"}, {"", "dark", "zh"}, {"mac9", "light", "zh"},
                                         {"", "light", "en"}, {"", "dark", "en"}, {"mac9", "light", "en"}}) {
    SCOPED_TRACE(l.name());
    setSkin(l.skin);
    setThemeMode(l.mode);
    setLang(l.lang);
    const engine::Result r = ipDashboard(report, l.lang, 0);
    ASSERT_TRUE(r.Chart && r.Chart->Bento);
    const engine::BentoSpec& spec = *r.Chart->Bento;
    bentoViewState open{.selectedPill = 1, .selectedProbe = 3};
    bentoViewState hidden{.masked = true, .selectedPill = -2, .showAllProbes = true};
    hidden.copiedNote = tr("已复制：") + spec.Hero->Value;
    hidden.copiedMasked = tr("已复制：") + spec.Hero->Masked;
    bentoViewState phone{.masked = true, .selectedPill = 0};
    const std::string other = l.mode == "dark" ? "light" : "dark";
    const std::vector<sheetCard> cards = {
        {"small", "small 180", 0, false, 180, 72, "", nullptr},
        {"medium", "medium 320", 1, false, 320, 200, "", nullptr},
        {"compact", "medium 200", 1, false, 200, 200, "", nullptr},
        {"medium-own", "medium, " + other + " board", 1, false, 320, 224, other, nullptr},
        {"wide", "wide 880", 3, false, 880, bentoWideHeight(&spec, 880, 1), "", nullptr},
        {"wide-own", "wide 880, " + other + " board", 3, false, 880, bentoWideHeight(&spec, 880, 1) + 24, other,
         nullptr},
        // as tall as it needs: the card height rule counts 66 px a row of cells,
        // less than a cell with a sub line and dots takes
        {"wide-cells", "wide 880 with cells", 3, false, 880, ui::Auto, "", nullptr},
        {"full", "full page, a pill and a probe open", -1, true, 1100, ui::Auto, "", &open},
        {"full-hidden", "full page, IPs hidden, hero open, all probes", -1, true, 1100, ui::Auto, "", &hidden},
        {"phone", "phone 360, IPs hidden", -1, true, 360, ui::Auto, "", &phone},
    };
    auto view = [&](ui::Frame& f) {
      applySkin(f);
      ui::Column window(f, {.align = ui::Align::Start});
      skinBackground(f, window);
      ui::Column root(f, {.key = "sheet", .padding = 20, .gap = 18, .align = ui::Align::Start,
                          .background = pal(f).canvas});
      ui::Row row(f, {.gap = 18, .align = ui::Align::Start, .wrap = true});
      row.Width(1150);
      for (const sheetCard& c : cards) card(f, c, spec);
    };
    ui::Headless h({.size = {1190, 6000}});
    h.Frame(view);
    h.Resize({1190, std::ceil(h.RectOf("sheet")->h)});
    h.Frame(view);
    h.Frame(view);
    ASSERT_TRUE(h.Picture().SavePNG((dir / ("contact-bento-" + l.name() + ".png")).string()).has_value());

    for (const sheetCard& c : cards) {
      const auto rect = h.RectOf(c.key);
      ASSERT_TRUE(rect) << c.key;
      std::string hiddenTexts;
      for (const ui::LaidText& t : h.Texts()) {
        if (!rect->Contains({t.rect.x + 1, t.rect.y + 1})) continue;
        EXPECT_LE(t.rect.Right(), rect->Right() + 0.5f) << c.key << ": " << t.text;
        EXPECT_LE(t.rect.Bottom(), rect->Bottom() + 0.5f) << c.key << ": " << t.text;
        hiddenTexts += t.text + "\n";
      }
      if (c.state && c.state->masked) {
        for (const std::string& ip : ips) EXPECT_EQ(hiddenTexts.find(ip), std::string::npos) << c.key << " " << ip;
      }
    }
  }
  setSkin("");
  setThemeMode("system");
  setLang("zh");
}

}  // namespace
}  // namespace vf::render
