#pragma once
// Shared inside barui: the render state handed down the node tree, the node
// renderers, and the pure pieces (prop parsing, colours, geometry, painting)
// that the renderers put together and the tests check one by one.

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "internal/barui/barui.h"

namespace vf::barui {

inline constexpr float defaultPanelWidth = 300;

// A process-wide map from source text to what was made of it, emptied
// whenever it would grow past its limit of entries or, when a weight is
// given, of bytes; a value heavier than the byte limit alone is not kept.
// The lock is held only for the map operation, never while the value is made.
template <class V>
class boundedCache {
 public:
  explicit boundedCache(size_t limit, size_t maxBytes = 0, size_t (*weight)(const V&) = nullptr)
      : limit_(limit), maxBytes_(maxBytes), weight_(weight) {}
  std::optional<V> Get(const std::string& key) {
    std::lock_guard lock(mu_);
    if (auto it = map_.find(key); it != map_.end()) return it->second.v;
    return std::nullopt;
  }
  void Put(std::string key, V v) {
    const size_t w = weight_ ? weight_(v) : 0;
    if (weight_ && w > maxBytes_) return;
    std::lock_guard lock(mu_);
    if (auto it = map_.find(key); it != map_.end()) {
      bytes_ -= it->second.w;
      map_.erase(it);
    }
    if (map_.size() > limit_ || (weight_ && bytes_ + w > maxBytes_)) {
      map_.clear();
      bytes_ = 0;
    }
    map_[std::move(key)] = {std::move(v), w};
    bytes_ += w;
  }
  size_t Size() {
    std::lock_guard lock(mu_);
    return map_.size();
  }
  size_t Bytes() {
    std::lock_guard lock(mu_);
    return bytes_;
  }

 private:
  struct entry {
    V v;
    size_t w = 0;
  };
  const size_t limit_, maxBytes_;
  size_t (*const weight_)(const V&);
  std::mutex mu_;  // guards map_ and bytes_
  std::unordered_map<std::string, entry> map_;
  size_t bytes_ = 0;
};

struct renderState {
  Theme theme;
  Palette pal;
  bool raw = false;
  // The node is the root of a panel of fixed height: it fills that height
  // and may shrink into it, so a Scroll inside it scrolls.
  bool fixedRoot = false;

  // Sets the raw flag on rawColor true or adaptColors false; never clears it.
  renderState withProps(const Json& props) const;
  // The token set for the darkness of the surface under the node.
  Theme themeFor() const;
  ui::Color resolve(std::string_view name, colortheme::Role role, ui::Color fallback) const {
    return theme.Resolve(name, role, raw, pal, fallback);
  }
};

void renderNodeWith(ui::Frame& f, const bar::Node* n, const RenderOptions& o, const renderState& st);

// The props of a container; returns the palette for its children. f may be
// absent (no safe area, no interaction).
Palette applyBoxProps(ui::Frame* f, ui::El& el, const Json& props, bool clickable, const renderState& st);
// Whether a container must be created as an input target: it fires a click,
// or it changes its background on hover or press.
bool boxSenses(const Json& props, bool clickable);

// ---- pure pieces ----

// 1 to 4 values as for CSS padding; none for an empty list, and for more
// than four unless allowMore (padding reads the first four).
std::optional<ui::Insets> insetsOf(const std::vector<float>& v, bool allowMore);
// One radius for every corner, or exactly four; none for other counts.
std::optional<ui::Corners> cornersOf(const std::vector<float>& v);
std::optional<ui::Shadow> parseShadow(const Json& v, const Theme& t);
std::optional<ui::Brush> parseGradient(const Json& v, const renderState& st, ui::Color* mid);
ui::Align parseAlign(std::string_view word);

struct contentTransition {
  bool numeric = false, down = false, morph = false;
};
std::optional<contentTransition> parseContentTransition(const Json& v);

float panelWidth(const bar::Snapshot& s, const RenderOptions& o);
ui::Color panelBackground(const Theme& t, std::string_view material);

struct spinSpec {
  int64_t durationMs = 900;
  int repeat = 1;  // -1: forever
};
std::optional<spinSpec> parseSpin(const Json& props);
// Rotation in degrees at elapsed seconds since the spin began; none once done.
std::optional<float> spinAngle(const spinSpec& s, double elapsed);

struct buttonLook {
  ui::Color background, foreground;
  bool tinted = false;
  Palette content;
};
buttonLook buttonColors(const Json& props, const renderState& st);
// The background of a button in an interaction state.
ui::Color buttonBackground(const buttonLook& b, const Theme& t, bool pressed, bool hovered);

struct badgeLook {
  ui::Color background, foreground;
};
badgeLook badgeColors(const Json& props, const renderState& st);

struct segItem {
  std::string val, lbl;
};
std::vector<segItem> segItems(const Json& props);

// Lamps lit of n for a ratio, halves away from zero.
int litOf(double ratio, int n);
struct ledGrid {
  int rows = 0, cols = 0;
  float cw = 0, ch = 0, r = 0;
};
// The lamp grid of an LED bar in a w x h plate; none when too small.
std::optional<ledGrid> ledBarGrid(float w, float h);
void paintLEDBar(ui::Painter& p, ui::Rect r, double ratio, ui::Color fill, bool animate);

struct ringSpec {
  double ratio = 0;
  float thickness = 7;
  bool matrix = false, gradient = false;
  ui::Color arc, end, track;
};
void paintRing(ui::Painter& p, ui::Rect r, const ringSpec& s);

struct chartPt {
  double x = 0, y = 0;
};
struct chartSeries {
  ui::Color col;
  float fillFrom = 0, fillTo = 0;
  bool hasFill = false;
  std::vector<chartPt> pts;
};
struct chartSpec {
  std::string type = "line";
  float height = 40, strokeWidth = 2;
  bool monotone = false;
  std::vector<chartSeries> series;
  std::optional<double> ref;
  ui::Color refColor;
  double xmin = 0, xrange = 1, ymin = 0, yrange = 1;
};
chartSpec parseChart(const Json& props, const renderState& st);
void paintChart(ui::Painter& p, ui::Rect r, const chartSpec& c);

// ---- node renderers ----

void renderText(ui::Frame& f, const bar::Node& n, const renderState& st);
void renderIcon(ui::Frame& f, const bar::Node& n, const RenderOptions& o, const renderState& st);
void renderImage(ui::Frame& f, const bar::Node& n, const Theme& t);
void renderButton(ui::Frame& f, const bar::Node& n, const RenderOptions& o, const renderState& st);
void renderBadge(ui::Frame& f, const bar::Node& n, const renderState& st);
void renderStatusDot(ui::Frame& f, const bar::Node& n, const renderState& st);
void renderSegmented(ui::Frame& f, const bar::Node& n, const RenderOptions& o, const renderState& st);
void renderSwitch(ui::Frame& f, const bar::Node& n, const RenderOptions& o, const renderState& st);
void renderInput(ui::Frame& f, const bar::Node& n, const RenderOptions& o, const renderState& st);
void renderListRow(ui::Frame& f, const bar::Node& n, const RenderOptions& o, const renderState& st);
void renderProgress(ui::Frame& f, const bar::Node& n, const renderState& st);
void renderRing(ui::Frame& f, const bar::Node& n, const renderState& st);
void renderChart(ui::Frame& f, const bar::Node& n, const renderState& st);

// An icon name without "lucide:", trimmed, dots made dashes.
std::string cleanIconName(std::string_view name);
size_t svgCacheSize();
// No reference to anything outside the document (files, URLs, pictures).
bool svgSelfContained(std::string_view text);
// A Button's or Badge's label: its text, else its first child's.
std::string nodeLabel(const bar::Node& n);
size_t imageCacheSize();
size_t imageCacheBytes();

// The icon names for DefaultIcon, with their inner markup (generated).
struct iconBody {
  const char* name;
  const char* body;
};
extern const iconBody panelIconBodies[];
extern const size_t panelIconCount;

}  // namespace vf::barui
