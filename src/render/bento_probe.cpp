// Probe pieces of the bento board: latency texts and dots, brand marks and
// the breakdown panel.
#include <algorithm>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/ui/paint_look.h"
#include "look/kit.h"
#include "look/tr.h"
#include "render/bento_internal.h"

namespace vf::render {

using ui::Align;
using ui::Color;
using ui::Rect;

namespace {

// The readings carry sentinels: -2 is a round still pending, and other negatives are failures, so
// the -2 test has to come before v < 0. The bands then meet without gaps: 99 is good, 100 to 399
// warn, 400 and up slow.
Color dotColor(int64_t v, const bentoColors& c) {
  if (v == -2) return c.pendingDot;
  if (v < 0) return c.failDot;
  if (v < 100) return c.good;
  if (v >= 400) return c.slow;
  return c.warn;
}

// A radius of half the side turns a square into a circle, which is how the dots and several brand
// marks are drawn.
void rrect(ui::Painter& p, Rect r, float radius, Color c) {
  ui::Path path;
  path.AddRoundedRect(r, radius);
  p.Fill(path, ui::Brush::Solid(c));
}

// Points are fractions of r, so a mark scales with its box: {0.26, 0.4} in a 20 x 20 box at (10,
// 20) lands on (15.2, 28). The outline is closed here, so callers don't repeat the first point.
void polygon(ui::Painter& p, Rect r, std::initializer_list<ui::Point> pts, Color c) {
  ui::Path path;
  bool first = true;
  for (ui::Point q : pts) {
    const float x = r.x + q.x * r.w, y = r.y + q.y * r.h;
    if (first) path.MoveTo(x, y);
    else path.LineTo(x, y);
    first = false;
  }
  path.Close();
  p.Fill(path, ui::Brush::Solid(c));
}

// A rectangle given in fractions of r.
Rect frac(Rect r, float x, float y, float w, float h) { return {r.x + x * r.w, r.y + y * r.h, w * r.w, h * r.h}; }

// Rounds are numbered from 1, and a negative reading prints as the translated timeout word: {12,
// -1} gives "#1:12ms  #2:超时" in Chinese.
std::string roundsLine(const std::vector<int64_t>& dots) {
  std::vector<std::string> items;
  for (size_t i = 0; i < dots.size(); i++)
    items.push_back(dots[i] >= 0 ? format("#%d:%dms", int(i + 1), dots[i]) : format("#%d:%s", int(i + 1), tr("超时")));
  return text::Join(items, "  ");
}

}  // namespace

// A negative latency settles the matter first: it takes the failure colour even when Status is
// "ok". The probe's own Text, if set, replaces the wording in both branches but doesn't change the
// colour.
latencyText probeLatencyDisplay(const engine::BentoProbe& p, const bentoColors& c) {
  if (p.Latency < 0) return {p.Text.empty() ? tr("超时") : p.Text, c.failText};
  // The cap at 999 touches the printed number only; the colour below still uses the real latency,
  // so 1500 reads "999ms" in the slow colour.
  latencyText out{p.Text.empty() ? format("%dms", std::min<int64_t>(p.Latency, 999)) : p.Text, {}};
  // Status must match exactly, case included. Any other value falls through to the latency bands,
  // which use the same limits as dotColor.
  if (p.Status == "ok") out.color = c.good;
  else if (p.Status == "err") out.color = c.failText;
  else if (p.Status == "slow") out.color = c.slow;
  else if (p.Status == "warn") out.color = c.warn;
  else out.color = p.Latency < 100 ? c.good : p.Latency >= 400 ? c.slow : c.warn;
  return out;
}

// Dots start at the left edge and are centred vertically; spare width stays empty on the right. An
// empty list draws 12 pending placeholders. A highlight that matches no index, such as -1, draws
// no ring.
void paintLatencyDots(ui::Painter& p, const std::vector<int64_t>& dots, int highlight, Rect r, const bentoColors& c) {
  const int n = dots.empty() ? 12 : int(dots.size());
  float g = 2, s = std::clamp((r.w - 2 * float(n - 1)) / float(n), 3.4f, 5.8f);
  // The lower clamp of 3.4 can make the row too wide, so it is fitted again with a gap of 1.2.
  // Five dots in 20: (20 - 8) / 5 = 2.4 is raised to 3.4, the row would take 25, so the size
  // becomes (20 - 4.8) / 5 = 3.04.
  if (2 * float(n - 1) + s * float(n) > r.w) {
    s = std::max((r.w - 1.2f * float(n - 1)) / float(n), 2.5f);
    g = 1.2f;
  }
  for (int i = 0; i < n; i++) {
    const Color col = dotColor(size_t(i) < dots.size() ? dots[size_t(i)] : -2, c);
    const float left = r.x + float(i) * (g + s), top = r.y + (r.h - s) / 2;
    // At the minimum size of 2.5 the row may still not fit, and the dots past the edge are
    // dropped. The half unit of slack matters in the refitted case, where the last dot ends right
    // at the edge and float rounding could otherwise lose it.
    if (left + s > r.x + r.w + 0.5f) break;
    if (i == highlight) rrect(p, {left - 1.5f, top - 1.5f, s + 3, s + 3}, (s + 3) / 2, col.Alpha(0.32f));
    rrect(p, {left, top, s, s}, s / 2, col);
  }
}

// The closure holds its own copies of the readings and colours, so it doesn't rely on the caller's
// references. The look value lists what the painting depends on, including the five colours
// dotColor can return; keep it in step when paintLatencyDots starts using another input.
ui::El latencyDotsView(ui::Frame& f, const std::vector<int64_t>& dots, int highlight, const bentoColors& c) {
  return ui::Canvas(f, {.height = 9, .minWidth = 0, .fillWidth = true},
                    [dots, highlight, c](ui::Painter& p, Rect r) { paintLatencyDots(p, dots, highlight, r, c); },
                    ui::PaintLook(dots, highlight, c.pendingDot, c.failDot, c.good, c.warn, c.slow));
}

// An icon that isn't blank wins, trimmed and lower-cased, even if paintProbeBrandIcon has no
// drawing for it. Only without one is the name searched, in the order below, so the first match
// decides. An empty result leads to the letter mark.
std::string probeBrandKey(std::string_view icon, std::string_view name) {
  std::string key = text::ToLower(text::TrimSpace(icon));
  if (!key.empty()) return key;
  const std::string n = text::ToLower(name);
  auto has = [&](std::string_view a, std::string_view b = {}) {
    // The check on b is needed because find with an empty string succeeds at position 0, so each
    // one-argument call would match every name.
    return n.find(a) != std::string::npos || (!b.empty() && n.find(b) != std::string::npos);
  };
  if (has("字节", "byte")) return "bytedance";
  if (has("淘宝", "taobao")) return "taobao";
  if (has("微信", "wechat")) return "weixin";
  if (has("github")) return "github";
  if (has("cloudflare")) return "cloudflare";
  if (has("youtube")) return "youtube";
  return {};
}

// The key is compared as it is, so it should come in the lower-case form probeBrandKey returns. An
// unknown or empty key ends in the last branch, the only one that uses name and tint.
void paintProbeBrandIcon(ui::Painter& p, std::string_view key, std::string_view name, bool dark, Rect r, Color tint) {
  const float w = r.w, h = r.h;
  if (key == "github") {
    rrect(p, r, 0.5f * w, Color::Hex(dark ? 0xE6EDF3 : 0x24292F));
    const Color ink = Color::Hex(dark ? 0x0D1117 : 0xFFFFFF);
    rrect(p, frac(r, 0.24f, 0.3f, 0.52f, 0.44f), 0.24f * w, ink);
    polygon(p, r, {{0.26f, 0.4f}, {0.28f, 0.2f}, {0.42f, 0.32f}}, ink);
    polygon(p, r, {{0.74f, 0.4f}, {0.72f, 0.2f}, {0.58f, 0.32f}}, ink);
    rrect(p, frac(r, 0.36f, 0.68f, 0.28f, 0.28f), 0.08f * w, ink);
  } else if (key == "taobao") {
    rrect(p, r, 0.24f * w, Color::Hex(0xFF5000));
    ui::Path ring;
    ring.AddRoundedRect(frac(r, 0.24f, 0.24f, 0.52f, 0.52f), 0.2f * w);
    p.StrokePath(ring, {.width = 1.5f}, ui::Brush::Solid(Color::Hex(0xFFFFFF)));
    rrect(p, frac(r, 0.42f, 0.42f, 0.16f, 0.16f), 0.08f * w, Color::Hex(0xFFFFFF));
  } else if (key == "weixin") {
    const Color green = Color::Hex(0x07C160);
    rrect(p, frac(r, 0.04f, 0.08f, 0.92f, 0.8f), 0.36f * w, green);
    polygon(p, r, {{0.26f, 0.8f}, {0.18f, 0.95f}, {0.44f, 0.82f}}, green);
    // The eye radius has a floor of 1.2, which takes over once the mark is narrower than 15.
    const float e = std::max(0.08f * w, 1.2f);
    for (float cx : {0.34f, 0.64f}) rrect(p, {r.x + cx * w - e, r.y + 0.44f * h - e, 2 * e, 2 * e}, e, Color::Hex(0xFFFFFF));
  } else if (key == "youtube") {
    rrect(p, frac(r, 0, 0.14f, 1, 0.72f), 0.22f * w, Color::Hex(0xFF0000));
    polygon(p, r, {{0.4f, 0.34f}, {0.68f, 0.5f}, {0.4f, 0.66f}}, Color::Hex(0xFFFFFF));
  } else if (key == "bytedance") {
    const float B = 0.17f * w;
    const float fs[4] = {0.82f, 0.54f, 0.72f, 0.9f};
    const uint32_t cs[4] = {0x325BFF, 0x57C7FF, 0x78E6D0, 0x3C8CFF};
    for (int i = 0; i < 4; i++) {
      const float bh = fs[i] * h;
      // The space left by four bars is split into three gaps, so the last bar ends at the right
      // edge: at w = 20 the bars are 3.4 wide, the gaps about 2.13, and the fourth starts at 16.6.
      rrect(p, {r.x + float(i) * ((w - 4 * B) / 3 + B), r.y + (h - bh) * 0.55f, B, bh}, 0.4f * B, Color::Hex(cs[i]));
    }
  } else if (key == "cloudflare") {
    const Color orange = Color::Hex(0xF38020);
    rrect(p, frac(r, 0.06f, 0.46f, 0.88f, 0.34f), 0.17f * h, orange);
    rrect(p, {r.x + 0.22f * w, r.y + 0.26f * h, 0.44f * w, 0.44f * w}, 0.22f * w, orange);
    rrect(p, {r.x + 0.5f * w, r.y + 0.36f * h, 0.34f * w, 0.34f * w}, 0.17f * w, orange);
  } else {
    rrect(p, r, 0.24f * w, tint.Alpha(0.18f));
    const std::string_view n = text::TrimSpace(name);
    // Truncation counts runes, not bytes, so a Chinese name keeps its whole first character. A
    // blank name shows "?".
    const std::string letter = n.empty() ? "?" : text::ToUpper(text::TruncateRunes(n, 1));
    p.DrawText(letter, {r.x + 0.26f * w, r.y + 0.14f * h}, {.size = 0.58f * h, .weight = 700, .color = tint});
  }
}

ui::El probeBrandIcon(ui::Frame& f, std::string_view icon, std::string_view name, bool dark, float size, Color tint) {
  std::string key = probeBrandKey(icon, name);
  // Taken before the Canvas call because the closure moves key away, and C++ doesn't fix the order
  // in which arguments are evaluated.
  const uint64_t look = ui::PaintLook(key, name, dark, tint);
  return ui::Canvas(
      f, {.width = size, .height = size, .shrink = 0},
      [key = std::move(key), n = std::string(name), dark, tint](ui::Painter& p, Rect r) {
        paintProbeBrandIcon(p, key, n, dark, r, tint);
      },
      look);
}

// There is no closed state in here: with showAllProbes off and selectedProbe at -1 or out of
// range, every probe is listed. The list holds pointers into probes, so the vector must not change
// during the call.
void bentoProbeBreakdownPanel(ui::Frame& f, const std::vector<engine::BentoProbe>& probes, bentoViewState& st,
                              const bentoColors& c, const palette& p) {
  std::vector<const engine::BentoProbe*> list;
  if (!st.showAllProbes && st.selectedProbe >= 0 && size_t(st.selectedProbe) < probes.size())
    list.push_back(&probes[size_t(st.selectedProbe)]);
  else
    for (const auto& pr : probes) list.push_back(&pr);
  ui::Column panel(f, {.key = "bento-breakdown", .padding = {12, 14}, .gap = 8, .background = c.subBg, .radius = 9,
                       .border = 1, .borderColor = c.subBorder});
  {
    ui::Row head(f, {.gap = 8, .align = Align::Center});
    ui::Text(f, tr("连通性探针明细"), {.size = f.Theme().sizeSmall, .weight = 650, .color = c.text});
    ui::Spacer(f);
    // The click comes after the list was built, so this pass still draws the same items; the reset
    // state counts from the next call.
    if (btn(f, "bento-hide-breakdown", tr("收起")).clicked) {
      st.showAllProbes = false;
      st.selectedProbe = -1;
    }
  }
  const float cap = f.Theme().sizeCaption;
  for (size_t i = 0; i < list.size(); i++) {
    const engine::BentoProbe& pr = *list[i];
    if (i > 0) ui::Box(f, {.height = 1, .shrink = 0, .background = c.subBorder.Alpha(0.6f)});
    ui::Column item(f, {.gap = 4});
    {
      ui::Row line(f, {.gap = 8, .align = Align::Center, .wrap = true});
      probeBrandIcon(f, pr.Icon, pr.Name, c.dark, 15, p.accent);
      ui::Text(f, pr.Name, {.size = f.Theme().sizeSmall, .weight = 600, .color = c.text, .noWrap = true});
      if (!pr.Flag.empty()) flagIcon(f, pr.Flag, 16, 11);
      const latencyText lt = probeLatencyDisplay(pr, c);
      ui::Text(f, format(tr("中位 %s"), lt.text), {.size = cap, .weight = 600, .color = lt.color, .noWrap = true});
      // Each figure appears only when there is data for it: the range needs both ends to be
      // non-negative, and the success count needs a total above zero.
      if (pr.MinMs >= 0 && pr.MaxMs >= 0)
        ui::Text(f, format("Min %dms · Max %dms", pr.MinMs, pr.MaxMs), {.size = cap, .color = c.muted, .noWrap = true});
      if (pr.Total > 0) ui::Text(f, format(tr("成功 %d/%d"), pr.Success, pr.Total), {.size = cap, .color = c.muted, .noWrap = true});
    }
    if (!pr.Dots.empty()) ui::Text(f, roundsLine(pr.Dots), {.size = cap, .color = c.muted});
  }
}

}  // namespace vf::render
