#pragma once
// The component panel renderer: the panel colour theme, the node renderers
// that draw a component's snapshot with the toolkit, the built-in panel
// icons, the dot animations, and the headless preview with its audit.
//
// THREADS: rendering runs on the thread that builds the frame (the interface
// thread, or the caller of RenderPreview). The SVG and inline-image caches
// and the preview lock are process-wide and guarded by mutexes of their own;
// everything else is a pure function of its arguments.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/bar/snapshot.h"
#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/colortheme/colortheme.h"
#include "internal/ui/image.h"
#include "internal/ui/painter.h"
#include "internal/ui/ui.h"

namespace vf::barui {

using Palette = colortheme::Palette;

// ---- theme ----

struct Tone {
  ui::Color Foreground, Surface;
  bool Known = false;
};

// The colours of component panels, independent of the application's skins.
struct Theme {
  bool Dark = false;
  bool Vibrancy = false;
  ui::Color Surface, SurfaceCard, SurfaceElevated, SurfaceSubtle, SurfaceHover, SurfacePressed;
  ui::Color Text, TextMuted, TextFaint;
  ui::Color Accent, AccentSurface, Success, SuccessSurface, Warning, WarningSurface, Danger, DangerSurface;
  ui::Color Purple, PurpleSurface, Cyan, CyanSurface;
  ui::Color Border, BorderStrong;

  // The token of a semantic name (exact match); none for other names.
  std::optional<ui::Color> semanticColor(std::string_view name) const;
  // A token or a parsed colour text, never adapted; fallback otherwise.
  ui::Color Color(std::string_view name, ui::Color fallback) const;
  // The surface palette the panel starts from.
  colortheme::Palette Palette() const;
  // A colour prop made readable on the palette's surface (see Adapt).
  ui::Color Resolve(std::string_view name, colortheme::Role role, bool raw, const colortheme::Palette& p,
                    ui::Color fallback) const;
  // Foreground and surface of a tone name (trimmed, any case).
  Tone lookupTone(std::string_view name) const;
};

Theme ThemeFor(bool dark, bool vibrancy);
// The toolkit theme for everything the toolkit draws inside a panel.
ui::Theme barUITheme(const Theme& t);

// ---- render options and props ----

struct RenderOptions {
  float Width = 0;       // 0 or less: the panel's preferredWidth, else 300
  std::string Material;  // only "solid" changes drawing
  std::string LoadingText;
  std::function<ui::Svg(std::string_view)> IconLookup;  // names the built-in icons lack
  std::function<void(const std::string&)> OnAction;
  std::function<void(const std::string&, const Json&)> OnActionArg;  // null Json: no value

  // A built-in icon, else IconLookup's; empty when neither has one.
  ui::Svg lookupIcon(std::string_view name) const;
  void fireAction(const std::string& id) const;
  void fireActionArg(const std::string& id, const Json& value) const;
};

// Lenient prop readers over a node's prop map (null when the node has none).
std::optional<float> PropFloat(const Json& props, std::string_view key);
std::optional<double> toFloat64(const Json& v);
std::optional<bool> propBool(const Json& props, std::string_view key);
std::optional<std::string> PropString(const Json& props, std::string_view key);
std::optional<std::vector<float>> PropFloatSlice(const Json& props, std::string_view key);
std::vector<std::string> propStringSlice(const Json& props, std::string_view key);

// The size props (fill, width, min/max, grow, shrink, basis) onto an element.
ui::El& applySizeProps(ui::El& el, const Json& props);

struct ShortcutSpec {
  uint8_t Mods = ui::ModNone;
  ui::Key Key = ui::Key::None;
};
// "CmdOrCtrl+Shift+K": modifiers, then exactly one letter; none otherwise.
std::optional<ShortcutSpec> parseShortcutSpec(std::string_view text);

// Draws a snapshot's panel (or its error or loading line) and returns it.
ui::El RenderPanel(ui::Frame& f, const bar::Snapshot& s, const Theme& t, const RenderOptions& o);
// Draws one node and its subtree outside a panel; an absent node draws nothing.
void RenderNode(ui::Frame& f, const bar::Node* n, const Theme& t, const RenderOptions& o);

// ---- icons ----

// A built-in panel icon ("check", "lucide:arrow.up"); empty when unknown.
ui::Svg DefaultIcon(std::string_view name);
// Parses and caches an SVG document; empty when it does not parse or when it
// refers to anything outside itself (files, URLs, embedded pictures).
ui::Svg ParseSVG(std::string_view text);
// The built-in icon names in table order.
std::vector<std::string> DefaultIconNames();

// ---- dot animations ----

std::string NormalizeDotAnimation(std::string_view name, bool pulse);
ui::Size DotAnimationBoxSize(std::string_view name, int count, float s);
// One frame of the animation into r; animated ones ask for 24 fps or more.
void PaintDotAnimation(ui::Painter& p, std::string_view name, int count, bool animate, ui::Rect r, float s,
                       float speed, ui::Color c);
void paintLED(ui::Painter& p, float x, float y, float radius, float level, float shine, ui::Color c);

// ---- inline images ----

// Pictures larger than this are never decoded.
inline constexpr int64_t MaxInlinePixels = 16'000'000;
// Decoded pixels the process keeps for inline pictures, all components
// together (the largest picture fits: 4 bytes a pixel).
inline constexpr size_t MaxInlineCacheBytes = 64u << 20;
// A "data:image/...;base64," picture, decoded once and cached; empty when
// the text is no usable inline image.
ui::Image decodeDataURLImage(std::string_view text);

// ---- headless preview and audit ----

struct PreviewOptions {
  bool Dark = false;
  bool Vibrancy = false;
  int Width = 0;
  int Height = 0;
  float Scale = 0;
  std::string Material;
  std::string LoadingText;
  std::function<ui::Svg(std::string_view)> IconLookup;
};

struct PreviewResult {
  std::string PNG;
  int Width = 0;
  int Height = 0;
  int MeasuredHeight = 0;
  int PixelWidth = 0;
  int PixelHeight = 0;
  float Scale = 0;
  std::vector<std::string> Texts;
};

// The node types the panel renderer draws, containers first. Any other type
// is drawn as a column.
const std::vector<std::string>& NodeTypes();

// Draws the snapshot on a stage off screen, one preview at a time. Blocks
// while another preview runs. Any thread, once a Qt GUI application exists
// (ui::EnsureGuiApp on the main thread).
Result<PreviewResult> RenderPreview(const bar::Snapshot& s, const PreviewOptions& o);

// Cuts the stage picture below its content; returns it and the content
// height in logical pixels.
std::pair<ui::Image, int> cropStageImage(const ui::Image& img, float padding, float scale);

struct VisualAudit {
  bool OK = true;
  int NodeCount = 0;
  int MaxDepth = 0;
  int ActionCount = 0;
  int TextCount = 0;
  bool HasVisualization = false;
  bool HasInteractive = false;
  std::vector<std::string> Warnings;

  Json toJson() const;
};

// Readability and structure warnings of a snapshot; pure, any thread.
VisualAudit AuditSnapshot(const bar::Snapshot& s);

}  // namespace vf::barui
