// The headless preview of a snapshot and its visual audit.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>

#include "internal/barui/barui.h"
#include "internal/barui/barui_internal.h"
#include "internal/base/clock.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/ui/bitmap.h"
#include "internal/ui/headless.h"

namespace vf::barui {

using namespace vf::text;

namespace {

// The padding applies on both sides, so a panel 300 wide stands on a stage 332 wide.
constexpr int stagePad = 16;
// This is the stage height when neither the options nor the panel give one. The picture is cut
// down to its content afterwards.
constexpr int measuredStageHeight = 920;

std::mutex& previewLock() {
  static std::mutex mu;  // one preview at a time
  return mu;
}

}  // namespace

// Finds the last row that differs from the backdrop and keeps the picture down to a padding below
// it. The second result is the content height in unscaled units. With 400 rows, content ending at
// row 215, padding 16 and scale 1, the cut is 215 + 16 + 2 = 233 rows and the height is 215 - 16 +
// 1 = 200.
std::pair<ui::Image, int> cropStageImage(const ui::Image& img, float padding, float scale) {
  const int top = 0, bottom = img.Height();
  // The top left pixel must lie in the padding, since its colour is taken for the backdrop.
  const ui::Color backdrop = img.Pixel(0, 0);
  const int b = std::max(top, ui::LastRowUnlike(img, backdrop, 3));
  const int pad = int(padding * scale);
  // Short or missing content still keeps 60 units plus both paddings, which is 92 rows at scale 1.
  // The outer min comes last so that the cut never passes the end of the picture.
  const int cut = std::min(std::max(b + pad + 2, int(60 * scale) + 2 * pad + top), bottom);
  // The max turns the negative count of an empty stage into 0. At scale 2 with the last row at 431
  // and a pad of 32 pixels, 400 rows become 200 units.
  const int measured = int(float(std::max(0, b - top - pad + 1)) / scale);
  return {ui::CropRows(img, top, cut), measured};
}

Result<PreviewResult> RenderPreview(const bar::Snapshot& s, const PreviewOptions& o) {
  // Held until the function returns, so a second caller waits for the whole render and encoding.
  std::lock_guard lock(previewLock());
  const bar::Node* root = s.Panel.get();
  // A positive option wins, then a positive preferredWidth, then the default, and the clamp
  // applies to whichever was chosen. A preferredWidth of 250.9 is cut to 250.
  int width = o.Width;
  if (width <= 0 && root)
    if (auto v = PropFloat(root->Props, "preferredWidth"); v && *v > 0) width = int(*v);
  if (width <= 0) width = int(defaultPanelWidth);
  width = std::clamp(width, 220, 640);
  int height = o.Height;
  if (height <= 0 && root)
    if (auto v = PropFloat(root->Props, "preferredHeight"); v && *v > 0) height = int(*v);
  // This is decided before the clamp, which would otherwise turn a missing height into 120 and
  // hide that it has to be measured.
  const bool measured = height <= 0;
  if (!measured) height = std::clamp(height, 120, 960);
  const int stageH = measured ? measuredStageHeight : height + 2 * stagePad;
  float scale = o.Scale;
  if (scale <= 0) scale = 2;
  if (scale > 3) scale = 3;

  const Theme theme = ThemeFor(o.Dark, o.Vibrancy);
  const ui::Color backdrop = o.Dark ? ui::Color::Hex(0x0B0E14) : ui::Color::Hex(0xEAEFF6);
  const RenderOptions ro{.Width = float(width), .Material = o.Material, .LoadingText = o.LoadingText,
                         .IconLookup = o.IconLookup};
  auto stage = [&](ui::Frame& f) {
    ui::Column col(f, {.fillWidth = true, .fillHeight = true, .padding = float(stagePad), .align = ui::Align::Center,
                       .background = backdrop});
    RenderPanel(f, s, theme, ro);
  };
  // A clock that stands still, so animated nodes cannot keep the frames coming.
  FakeClock clock(SystemClock().Now());
  ui::EnsureGuiApp();
  ui::Headless h({.size = {float(width + 2 * stagePad), float(stageH)}, .scale = scale, .dark = o.Dark,
                  .clock = &clock});
  h.Settle(stage);
  h.Settle(stage);
  h.Settle(stage);
  // The picture is taken after the settles, and the texts further down are read from this same h.
  ui::Image img = h.Picture();
  if (img.Empty()) return Errorf("failed to render preview image");
  int measuredH = height;
  // A given height keeps the full stage, with backdrop below short content.
  if (measured) {
    auto [cut, mh] = cropStageImage(img, stagePad, scale);
    img = std::move(cut);
    measuredH = mh;
  }
  // Encoding follows the crop, so that the PNG agrees with PixelWidth and PixelHeight.
  auto png = img.EncodePNG();
  if (!png) return png.error();
  // Width is the panel alone while Height includes the padding: 300 wide at scale 2 reports Width
  // 300 and PixelWidth 664. For short content the minimum cut can leave the picture taller than
  // Height times the scale.
  PreviewResult r{.PNG = std::move(*png),
                  .Width = width,
                  .Height = measured ? measuredH + 2 * stagePad : stageH,
                  .MeasuredHeight = measuredH,
                  .PixelWidth = img.Width(),
                  .PixelHeight = img.Height(),
                  .Scale = scale};
  for (const ui::LaidText& t : h.Texts()) r.Texts.push_back(t.text);
  return r;
}

Json VisualAudit::toJson() const {
  Json j = Json::object();
  j["ok"] = OK;
  j["nodeCount"] = NodeCount;
  j["maxDepth"] = MaxDepth;
  j["actionCount"] = ActionCount;
  j["textCount"] = TextCount;
  j["hasVisualization"] = HasVisualization;
  j["hasInteractive"] = HasInteractive;
  if (!Warnings.empty()) j["warnings"] = Warnings;
  return j;
}

namespace {

// Carries what must be remembered across the whole tree: the ids already counted, which warnings
// were given, and the number of bordered cards. The results go straight into the audit it refers
// to.
struct auditWalk {
  VisualAudit& a;
  std::set<std::string> seen;
  bool fontWarned = false, colorWarned = false;
  int borderedCards = 0;

  // An id shared by several nodes or menu entries counts once, because insert reports true for its
  // first appearance only. Empty ids mean no action and are skipped.
  void count(const std::string& id) {
    if (!id.empty() && seen.insert(id).second) a.ActionCount++;
  }

  void walk(const bar::Node& n, int depth) {
    a.NodeCount++;
    a.MaxDepth = std::max(a.MaxDepth, depth);
    count(n.OnClickID);
    count(n.OnChangeID);
    count(n.OnSubmitID);
    const std::string& t = n.Type;
    if (t == "Ring" || t == "Chart" || t == "Progress") a.HasVisualization = true;
    if (t == "Input" || t == "Button" || t == "Switch" || t == "ListRow" || t == "Segmented") a.HasInteractive = true;
    if (t == "Text") {
      a.TextCount++;
      // Only the first small text is reported. Zero and negative sizes are left out of the check.
      if (auto fs = PropFloat(n.Props, "fontSize"); fs && *fs > 0 && *fs < 10 && !fontWarned) {
        fontWarned = true;
        a.Warnings.push_back(format("fontSize %.1f on Text %q is below 10px readability floor", double(*fs), n.Text));
      }
    }
    if (auto bg = PropString(n.Props, "background"); bg && (*bg == "surfaceCard" || *bg == "card")) {
      if (auto bw = PropFloatSlice(n.Props, "borderWidth"))
        if (std::any_of(bw->begin(), bw->end(), [](float v) { return v > 0; })) borderedCards++;
    }
    // Either rawColor true or adaptColors false exempts this node, but not its children. A missing
    // or non-boolean value reads as nullopt and leaves the check on.
    if (propBool(n.Props, "rawColor") != true && propBool(n.Props, "adaptColors") != false && !colorWarned) {
      for (const char* k : {"background", "textColor", "color", "borderColor", "valueColor", "iconBg"}) {
        auto v = PropString(n.Props, k);
        if (v && colortheme::IsHardcodedAdaptiveHazard(*v)) {
          colorWarned = true;
          a.Warnings.push_back(format("hardcoded %q color %q breaks Light/Dark adaptation; prefer semantic tokens "
                                      "(surfaceCard, text, textMuted, accent)",
                                      std::string(k), *v));
          break;
        }
      }
    }
    for (const bar::Node& c : n.Children) walk(c, depth + 1);
  }
};

}  // namespace

VisualAudit AuditSnapshot(const bar::Snapshot& s) {
  VisualAudit a;
  if (!s.Error.empty()) a.Warnings.push_back(format("runtime error present: %s", s.Error));
  // Counts characters rather than bytes, so a title of 12 Chinese characters still passes.
  if (s.Tray && RuneCount(s.Tray->Title) > 12)
    a.Warnings.push_back(format("tray.title %q (%d chars) exceeds 12 chars and will truncate in macOS menu bar",
                                s.Tray->Title, int(RuneCount(s.Tray->Title))));
  if (!s.Panel) {
    a.Warnings.push_back("panel is empty; component has no floating popover UI");
    a.OK = a.Warnings.empty();
    return a;
  }
  const Json* pw = s.Panel->Props.is_object() && s.Panel->Props.contains("preferredWidth")
                       ? &s.Panel->Props["preferredWidth"]
                       : nullptr;
  // A preferredWidth given as the string "300" counts as missing, matching PropFloat, which does
  // not parse strings either.
  if (!pw || !pw->is_number())
    a.Warnings.push_back(
        "root panel omits preferredWidth (defaults to 300px; set preferredWidth explicitly for predictable framing)");
  auditWalk w{a};
  w.walk(*s.Panel, 1);
  // The tray menu uses the same walker after the tree, so an action found in both counts once.
  if (s.Tray)
    for (const bar::MenuItemSpec& m : s.Tray->Menu) w.count(m.ActionID);
  if (a.MaxDepth > 12)
    a.Warnings.push_back(
        format("deep VDOM nesting (depth %d); consider extracting $ui.card / ListRow / $ui.statGrid", a.MaxDepth));
  if (w.borderedCards > 4)
    a.Warnings.push_back(format(
        "panel contains %d bordered surfaceCard containers; prefer frameless spacing and $ui.divider() for native "
        "translucency",
        w.borderedCards));
  // Any single warning clears OK, so this comes after all the checks.
  a.OK = a.Warnings.empty();
  return a;
}

}  // namespace vf::barui
