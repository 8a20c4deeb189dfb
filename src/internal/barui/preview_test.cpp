// The headless preview of the template-like panels, the stage crop and the
// visual audit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "internal/barui/barui.h"
#include "internal/barui/barui_internal.h"
#include "internal/barui/test_util.h"
#include "internal/base/format.h"
#include "internal/ui/headless.h"

#if __has_include("internal/bar/templates.h") && __has_include("internal/bar/render_check.h")
#include "internal/bar/render_check.h"
#include "internal/bar/templates.h"
#endif

namespace vf::barui {
namespace {

using testing::hex;

// VF_TEST_ARTIFACTS must be a string literal, as it is joined to "/barui" at compile time.
// Creating directories that already exist does no harm, so each call may repeat it.
std::string artifact(const std::string& name) {
  std::filesystem::create_directories(VF_TEST_ARTIFACTS "/barui");
  return VF_TEST_ARTIFACTS "/barui/" + name;
}

// The texts a panel shows, as its collector lists them; with outside false,
// only those outside scroll areas (rows scrolled out of view are not drawn).
void collectShown(const bar::Node& n, bool all, std::set<std::string>& out) {
  // Returning here drops the scroll area together with everything below it, not just the node
  // itself.
  if (!all && n.Type == "Scroll") return;
  // The children are cleared on a copy so that CollectTexts sees this node alone. The recursion
  // below then decides for each child, and no text inside a Scroll can slip in through its parent.
  bar::Node self = n;
  self.Children.clear();
  for (const std::string& t : bar::CollectTexts(&self)) out.insert(t);
  for (const bar::Node& c : n.Children) collectShown(c, all, out);
}
// A snapshot without a panel gives an empty set.
std::set<std::string> shownTexts(const bar::Snapshot& s, bool all = true) {
  std::set<std::string> out;
  if (s.Panel) collectShown(*s.Panel, all, out);
  return out;
}

// Renders a panel light and dark at 300 wide and scale 2, keeps the PNGs,
// and checks the layout facts: the picture's width, the dark backdrop, and
// every text the panel shows laid out inside the panel.
void checkPreview(const std::string& name, const bar::Snapshot& snap) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(name + (dark ? " dark" : " light"));
    auto r = RenderPreview(snap, {.Dark = dark, .Width = 300, .Scale = 2});
    // A failed ASSERT leaves checkPreview only, so the calling test still goes on to its next
    // panel.
    ASSERT_TRUE(r) << r.error().Message();
    // The 300 of the panel plus 16 of padding on each side is 332, and scale 2 makes it 664.
    EXPECT_EQ(r->PixelWidth, 664);
    EXPECT_EQ(r->Width, 300);
    // Written before the picture is decoded and checked, so the file is there to look at when one
    // of those checks fails.
    std::ofstream(artifact(name + (dark ? "-dark.png" : "-light.png")), std::ios::binary) << r->PNG;
    // The span only points into the PNG held by r and does not keep it alive.
    auto img = ui::DecodeImage(std::span(reinterpret_cast<const uint8_t*>(r->PNG.data()), r->PNG.size()));
    ASSERT_TRUE(img);
    if (dark) {
      // The corner lies in the stage padding, so it shows the backdrop and not the panel.
      EXPECT_EQ(hex(img->Pixel(0, 0)), "#0B0E14FF");
    }
    const std::set<std::string> texts(r->Texts.begin(), r->Texts.end());
    // This set includes the texts in scroll areas. It serves to pick out which laid out texts must
    // be inside the panel, while the loop below demands only those outside scroll areas.
    const std::set<std::string> shown = shownTexts(snap);
    for (const std::string& t : shownTexts(snap, false)) EXPECT_TRUE(texts.contains(t)) << "missing text " << t;
    // the same stage at scale 1 gives the text rectangles (the stage
    // padding is 16)
    ui::Headless h({.size = {332, float(r->Height)}, .scale = 1, .dark = dark});
    // This stage sets no background, since only the text rectangles are read from it and no
    // pixels.
    const Theme theme = ThemeFor(dark, false);
    auto view = [&](ui::Frame& f) {
      ui::Column stage(f, {.fillWidth = true, .fillHeight = true, .padding = 16, .align = ui::Align::Center});
      RenderPanel(f, snap, theme, {.Width = 300});
    };
    h.Settle(view);
    // At scale 1 the panel starts right after the padding, and its height is the one the preview
    // reported.
    const ui::Rect panel{16, 16, 300, float(r->MeasuredHeight)};
    for (const ui::LaidText& t : h.Texts()) {
      // Texts that the collector does not list are left out of the bounds check.
      if (!shown.contains(t.text)) continue;
      EXPECT_GE(t.rect.x, panel.x) << t.text;
      // The half unit allows for fractional text edges against a panel height that was cut to a
      // whole number. The left and top edges get no such margin.
      EXPECT_LE(t.rect.Right(), panel.Right() + 0.5f) << t.text;
      EXPECT_GE(t.rect.y, panel.y) << t.text;
      EXPECT_LE(t.rect.Bottom(), panel.Bottom() + 0.5f) << t.text;
    }
  }
}

TEST(Preview, FixturePanelsLightAndDark) {
  ui::EnsureGuiApp();
  const auto panels = testing::fixturePanels();
  // The exact count keeps the test from passing without any checks when the fixtures come back
  // empty.
  ASSERT_EQ(panels.size(), 6u);
  for (const auto& [name, snap] : panels) checkPreview(name, snap);
}

#if __has_include("internal/bar/templates.h") && __has_include("internal/bar/render_check.h")
// The first snapshot of each reference template, as the render check makes it.
TEST(Preview, ReferenceTemplatesLightAndDark) {
  ui::EnsureGuiApp();
  const std::vector<bar::Template> all = bar::Templates();
  ASSERT_EQ(all.size(), 6u);
  for (const bar::Template& t : all) {
    const bar::CheckResult c = bar::CheckRender(t.Source, "en");
    // The error is checked before the panel, and the panel before the preview, because an empty
    // snapshot would still render a picture.
    ASSERT_FALSE(c.Err) << t.ID << ": " << c.Err->Message();
    ASSERT_TRUE(c.Snapshot.Panel) << t.ID;
    checkPreview("template-" + t.ID, c.Snapshot);
  }
}
#endif

TEST(Preview, ChineseOnVibrantGlass) {
  ui::EnsureGuiApp();
  const bar::Snapshot s = bar::ExtractSnapshot(Json::parse(R"({"panel":{"type":"Column",
    "props":{"preferredWidth":300,"padding":[10,16,16,16],"gap":10},"children":[
    {"type":"Row","props":{"gap":8,"alignItems":"center"},"children":[
      {"type":"Text","props":{"fontSize":14,"fontWeight":650,"grow":1},"children":["服务状态"]},
      {"type":"Badge","props":{"tone":"warning","dot":true,"dotAnimation":"ripple"},"children":["两项告警"]}]},
    {"type":"Segmented","props":{"value":"all","options":[{"value":"all","label":"全部"},{"value":"warn","label":"告警"}]}},
    {"type":"ListRow","props":{"title":"网关","subtitle":"gw.internal · 上海","value":"42ms","icon":"server","dot":"success"}},
    {"type":"ListRow","props":{"title":"账单服务的一个很长很长的名字会被截断","value":"412ms","badge":"慢","badgeTone":"warning","dot":"warning","dotAnimation":"blink"}},
    {"type":"Input","props":{"placeholder":"搜索服务","value":""}},
    {"type":"Row","props":{"gap":8},"children":[{"type":"Button","props":{"variant":"primary","icon":"play"},"children":["启动"]},
      {"type":"Button","props":{"variant":"danger"},"children":["停止"]},{"type":"Button","props":{"disabled":true},"children":["禁用"]},
      {"type":"Switch","props":{"checked":true}}]},
    {"type":"Progress","props":{"value":64,"style":"segmented","segments":12}},
    {"type":"Row","props":{"gap":8},"children":[{"type":"StatusDot","props":{"animation":"orbit"}},
      {"type":"StatusDot","props":{"animation":"wave","color":"cyan"}},{"type":"StatusDot","props":{"animation":"matrix","color":"accent"}},
      {"type":"Text","props":{"fontSize":11,"textColor":"muted"},"children":["动画指示灯"]}]}]}})")).Snap;
  for (bool dark : {false, true}) {
    // No width or height is given, so preferredWidth makes the panel 300 wide and the height is
    // measured from the picture.
    auto r = RenderPreview(s, {.Dark = dark, .Vibrancy = true, .Scale = 2, .Material = "glass"});
    ASSERT_TRUE(r);
    std::ofstream(artifact(std::string("zh-glass-") + (dark ? "dark.png" : "light.png")), std::ios::binary) << r->PNG;
    // Whole strings are compared, including the long list row title that is too wide for its row.
    for (const std::string& t : shownTexts(s))
      EXPECT_TRUE(std::find(r->Texts.begin(), r->Texts.end(), t) != r->Texts.end()) << t;
  }
}

TEST(Preview, Clamps) {
  ui::EnsureGuiApp();
  bar::Snapshot empty;
  bar::Snapshot preferred;
  // The fraction shows that the width is cut and not rounded: 250.9 must give 250.
  preferred.Panel = std::make_shared<const bar::Node>(
      bar::Node{.Type = "Column", .Props = Json::parse(R"({"preferredWidth":250.9})"), .Children = {{.Type = "Text", .Text = "x"}}});
  struct Case {
    const bar::Snapshot* s;
    PreviewOptions o;
    int width, height, measured, pixelWidth;
    float scale;
  };
  // Height is the clamped height plus 32, and the pixel width is the clamped width plus 32, times
  // the scale. So 100 by 50 becomes 220 by 120 with a Height of 152 and 252 pixels, and a scale of
  // 5 is lowered to 3, giving 672 * 3. A scale of 0 means 2, hence 282 * 2. With no width anywhere
  // the default 300 gives 332 * 1.5 = 498.
  for (const Case& c : std::vector<Case>{
           {&empty, {.Width = 100, .Height = 50, .Scale = 1}, 220, 152, 120, 252, 1},
           {&empty, {.Width = 1000, .Height = 2000, .Scale = 5}, 640, 992, 960, 672 * 3, 3},
           {&preferred, {.Height = 200, .Scale = 0}, 250, 232, 200, 282 * 2, 2},
           {&empty, {.Height = 130, .Scale = 1.5f}, 300, 162, 130, 498, 1.5f},
       }) {
    auto r = RenderPreview(*c.s, c.o);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Width, c.width);
    EXPECT_EQ(r->Height, c.height);
    EXPECT_EQ(r->MeasuredHeight, c.measured);
    EXPECT_EQ(r->PixelWidth, c.pixelWidth);
    EXPECT_EQ(r->Scale, c.scale);
  }
  // without a panel or a height the picture is cut, keeping 60 + 32 at least
  auto r = RenderPreview(empty, {.Scale = 1});
  ASSERT_TRUE(r);
  EXPECT_GE(r->PixelHeight, 92);
  // Fewer rows than the 920 of the measuring stage shows that the crop took place.
  EXPECT_LT(r->PixelHeight, 920);
  EXPECT_EQ(r->Height, r->MeasuredHeight + 32);
  // A snapshot without a panel shows this text, so even the empty preview has content to measure.
  EXPECT_TRUE(std::find(r->Texts.begin(), r->Texts.end(), "Loading...") != r->Texts.end());
}

TEST(Preview, TwoThreadsGetBothPictures) {
  ui::EnsureGuiApp();
  const auto panels = testing::fixturePanels();
  // Both start as errors, so a render that never stored its result would fail the test.
  Result<PreviewResult> a = Errorf("unset"), b = Errorf("unset");
  // Each thread writes its own result and both only read panels. The join must come before a is
  // read.
  std::thread t([&] { a = RenderPreview(panels.at("ops-feed"), {.Scale = 1}); });
  b = RenderPreview(panels.at("quota-ring"), {.Scale = 1});
  t.join();
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(a->PNG.empty());
  EXPECT_FALSE(b->PNG.empty());
}

// A stage picture: backdrop with a content block from row top to bottom.
ui::Image stage(int w, int h, int top, int bottom, ui::Color bg = ui::Color::Hex(0xEAEFF6)) {
  // The block covers columns 10 to 29, so pixel (0, 0) stays backdrop even when the block starts
  // at row 0. Equal top and bottom draw no block at all.
  return ui::RenderImage(w, h, 1, [&](ui::Painter& p) {
    p.FillRect({0, 0, float(w), float(h)}, bg);
    if (bottom > top) p.FillRect({10, float(top), 20, float(bottom - top)}, ui::Color::Hex(0x102030));
  });
}

TEST(Preview, CropStage) {
  struct Case {
    int h, top, bottom;
    float pad, scale;
    int wantRows, wantMeasured;
  };
  // The content's last row is bottom - 1. In the scale 2 case that is 431, so 431 + 32 + 2 = 465
  // rows are kept and (431 - 32 + 1) / 2 = 200 is measured. Content ending at row 39 would need
  // just 57 rows and gets the minimum of 92. In the last case 199 + 16 + 2 = 217 is capped at the
  // 200 rows there are.
  for (const Case& c : std::vector<Case>{
           {400, 16, 216, 16, 1, 215 + 16 + 2, 200},  // content ends at row 215
           {400, 0, 0, 16, 1, 60 + 32, 0},             // no content: the minimum
           {400, 16, 40, 16, 1, 92, 24},               // short content: the minimum
           {900, 32, 432, 16, 2, 431 + 32 + 2, 200},
           {200, 16, 200, 16, 1, 200, 184},  // never beyond the picture
       }) {
    auto [img, measured] = cropStageImage(stage(50, c.h, c.top, c.bottom), c.pad, c.scale);
    EXPECT_EQ(img.Height(), c.wantRows) << c.top << ".." << c.bottom;
    EXPECT_EQ(img.Width(), 50);
    EXPECT_EQ(measured, c.wantMeasured) << c.top << ".." << c.bottom;
  }
  // a difference of 3 per channel is still the backdrop; 4 is content
  auto near = [](int d) {
    // A single row at 150 differs from the grey in its red channel alone, by d.
    return ui::RenderImage(10, 200, 1, [&](ui::Painter& p) {
      p.FillRect({0, 0, 10, 200}, ui::Color::Hex(0x808080));
      p.FillRect({0, 150, 10, 1}, ui::Color{uint8_t(0x80 + d), 0x80, 0x80, 255});
    });
  };
  // Without content the measured height is 0, not a negative number from the padding. One step
  // more of difference makes row 150 the last content row, giving 135.
  EXPECT_EQ(cropStageImage(near(3), 16, 1).second, 0);
  EXPECT_EQ(cropStageImage(near(4), 16, 1).second, 150 - 16 + 1);
}

TEST(Audit, Cases) {
  auto snap = [](const char* v) {
    Json j = Json::parse(v);
    bar::Snapshot s = bar::ExtractSnapshot(j).Snap;
    // The error is copied over by hand from the test's JSON.
    if (j.contains("error")) s.Error = j["error"];
    return s;
  };
  struct Case {
    const char* snapshot;
    std::vector<std::string> warnings;
  };
  const std::string pw = "root panel omits preferredWidth (defaults to 300px; set preferredWidth explicitly for predictable framing)";
  // The whole list is compared, so an extra warning or another order fails too. Two small texts
  // give one warning, for the first. In the colour case rawColor exempts the first text, the white
  // background takes the single warning, and the later "#333" stays silent.
  for (const Case& c : std::vector<Case>{
           {R"({"error":"boom"})", {"runtime error present: boom", "panel is empty; component has no floating popover UI"}},
           {R"({"tray":{"title":"123456789012"},"panel":{"type":"Column","props":{"preferredWidth":300}}})", {}},
           {R"({"tray":{"title":"一二三四五六七八九十一二三"},"panel":{"type":"Column","props":{"preferredWidth":300}}})",
            {"tray.title \"一二三四五六七八九十一二三\" (13 chars) exceeds 12 chars and will truncate in macOS menu bar"}},
           {R"({"panel":{"type":"Column","props":{"preferredWidth":"300"}}})", {pw}},
           {R"({"panel":{"type":"Column","props":{"preferredWidth":300},"children":[
               {"type":"Text","props":{"fontSize":8},"children":["a"]},{"type":"Text","props":{"fontSize":8.25},"children":["b"]}]}})",
            {"fontSize 8.0 on Text \"a\" is below 10px readability floor"}},
           {R"({"panel":{"type":"Column","props":{"preferredWidth":300},"children":[
               {"type":"Text","props":{"textColor":"#333","rawColor":true},"children":["a"]},
               {"type":"Box","props":{"background":"white"}},{"type":"Text","props":{"color":"#333"}}]}})",
            {"hardcoded \"background\" color \"white\" breaks Light/Dark adaptation; prefer semantic tokens (surfaceCard, text, textMuted, accent)"}},
       }) {
    const VisualAudit a = AuditSnapshot(snap(c.snapshot));
    EXPECT_EQ(a.Warnings, c.warnings) << c.snapshot;
    EXPECT_EQ(a.OK, c.warnings.empty());
  }
}

TEST(Audit, CountsCardsAndDepth) {
  // Builds a panel with n card boxes and a preferredWidth, so that the root width warning stays
  // out of the result.
  auto cards = [](int n, bool border) {
    Json kids = Json::array();
    for (int i = 0; i < n; i++) {
      Json p{{"background", "surfaceCard"}};
      if (border) p["borderWidth"] = 1;
      kids.push_back(Json{{"type", "Box"}, {"props", p}});
    }
    return AuditSnapshot(bar::ExtractSnapshot(Json{{"panel", {{"type", "Column"}, {"props", {{"preferredWidth", 300}}}, {"children", kids}}}}).Snap);
  };
  EXPECT_EQ(cards(5, true).Warnings, (std::vector<std::string>{
      "panel contains 5 bordered surfaceCard containers; prefer frameless spacing and $ui.divider() for native translucency"}));
  // Four bordered cards are still allowed, and cards without a border do not count at all.
  EXPECT_TRUE(cards(4, true).OK);
  EXPECT_TRUE(cards(5, false).OK);

  Json deep{{"type", "Text"}, {"children", {"x"}}};
  // The text is the innermost node, and 12 columns around it make a depth of 13, the first one
  // that warns.
  for (int i = 0; i < 12; i++) deep = Json{{"type", "Column"}, {"children", Json::array({deep})}};
  // Set after the loop, when deep is the outermost column. Inside the loop each wrapping would
  // bury it, and the root would lack its width.
  deep["props"] = {{"preferredWidth", 300}};
  const VisualAudit d = AuditSnapshot(bar::ExtractSnapshot(Json{{"panel", deep}}).Snap);
  EXPECT_EQ(d.MaxDepth, 13);
  EXPECT_EQ(d.Warnings, (std::vector<std::string>{
      "deep VDOM nesting (depth 13); consider extracting $ui.card / ListRow / $ui.statGrid"}));

  const auto panels = testing::fixturePanels();
  const VisualAudit ops = AuditSnapshot(panels.at("ops-feed"));
  EXPECT_TRUE(ops.OK) << ops.toJson().dump();
  EXPECT_TRUE(ops.HasInteractive);
  EXPECT_FALSE(ops.HasVisualization);
  // The key is left out when there are no warnings, rather than written as an empty list.
  EXPECT_EQ(ops.toJson().dump().find("warnings"), std::string::npos);
  // the panel's button and the tray menu's entry share one action id
  bar::Snapshot shared;
  shared.Tray = bar::TraySpec{.Title = "x", .Menu = {{.Label = "R", .ActionID = "act-1"}, {.Label = "S", .ActionID = "act-9"}}};
  shared.Panel = std::make_shared<const bar::Node>(bar::Node{.Type = "Button", .Props = Json{{"preferredWidth", 300}}, .OnClickID = "act-1"});
  // There are three uses but two ids, act-1 and act-9.
  EXPECT_EQ(AuditSnapshot(shared).ActionCount, 2);
}

}  // namespace
}  // namespace vf::barui
