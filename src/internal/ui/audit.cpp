// The layout audit of a frame: what a user would see spill, overlap, break
// inside a word or cut to nothing. Run on demand after a frame, never in one.
#include <QFontMetricsF>
#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>

#include "internal/base/text.h"
#include "internal/ui/host.h"
#include "internal/ui/ui_internal.h"

namespace vf::ui {

namespace {

// Walks the laid-out nodes of a frame, first the page from node 0 and then each overlay root, and
// turns layout faults into a list of findings. On the way down it carries two boxes: how far
// content may reach, and what part of it can be seen. Spills, cut texts and broken words are
// reported during the walk, while visible controls and texts are only collected, by layer.
// Overlaps are found afterwards by comparing pairs within one layer, so the walk has to finish
// first.
constexpr float Tolerance = 1;  // fractions of layout and borders drawn half out
constexpr float Inf = std::numeric_limits<float>::infinity();
// A word this long or longer (an address, a path, a key) may break anywhere.
constexpr qsizetype LongWord = 24;

// A box whose sides may be open (the scrolling axis of a scroll area).
struct Bound {
  // Each side starts open, so Bound{}.within(r) is r itself.
  float l = -Inf, t = -Inf, r = Inf, b = Inf;
  Bound within(const Rect& x) const {
    return {std::max(l, x.x), std::max(t, x.y), std::min(r, x.Right()), std::min(b, x.Bottom())};
  }
  // Inside a scroll area: along its axis the content reaches as far as it needs.
  Bound scrolled(bool horizontal, bool vertical) const {
    Bound o = *this;
    // Opening an axis also drops the limits set further out, the window's included, so rows below
    // the fold are no spill.
    if (horizontal) o.l = -Inf, o.r = Inf;
    if (vertical) o.t = -Inf, o.b = Inf;
    return o;
  }
  // How far x reaches past the box.
  float overshoot(const Rect& x) const {
    // The worst side counts, not the sum: x from 0 to 150 in a bound from 0 to 100 gives 50. Open
    // sides yield minus infinity and lose to the 0.
    return std::max({l - x.x, x.Right() - r, t - x.y, x.Bottom() - b, 0.f});
  }
};

std::string rectText(const Rect& r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.0f,%.0f %.0fx%.0f", double(r.x), double(r.y), double(r.w), double(r.h));
  return buf;
}

Rect deflated(const Node& n) {
  const Insets i = n.padding + n.borderW;
  // Padding and border wider than the box leave a size of 0, not a negative one.
  return {n.rect.x + i.left, n.rect.y + i.top, std::max(0.f, n.rect.w - i.Horizontal()),
          std::max(0.f, n.rect.h - i.Vertical())};
}

bool overlaps(const Rect& a, const Rect& b) {
  const Rect x = a.Intersect(b);
  // Both sides must exceed the tolerance, so neighbours that share an edge or one pixel of border
  // do not overlap.
  return x.w > Tolerance && x.h > Tolerance;
}

std::string quoted(const QString& s) { return "\"" + s.toStdString() + "\""; }

struct Auditor {
  FrameState& st;
  std::vector<LayoutFinding> out;
  struct Placed {
    uint32_t node;
    Rect vis;
  };
  // Index 0 is the page and k + 1 is overlay k.
  std::vector<std::vector<Placed>> controls, texts;  // per layer

  uint32_t above(uint32_t i) const {
    const Node& n = st.nodes[i];
    // A node without a parent continues at its owner, so path() and ancestor() can climb out of a
    // subtree.
    return n.parent != None ? n.parent : n.owner;
  }

  std::string name(uint32_t i) const {
    const Node& n = st.nodes[i];
    std::string shown;
    if ((n.kind == Kind::Text || n.kind == Kind::Field) && n.text >= 0) {
      QString t = QString::fromStdString(st.strings[size_t(n.text)]);
      if (t.size() > 40) t = t.left(40) + u'…';
      if (!t.isEmpty()) shown = quoted(t);
    }
    if (n.key >= 0) {
      const std::string& key = st.strings[size_t(n.key)];
      // a field says what it is for by its placeholder
      return n.kind == Kind::Field && !shown.empty() ? key + " " + shown : key;
    }
    if (!shown.empty()) return shown;
    if (n.kind == Kind::Text || n.kind == Kind::Field) return n.kind == Kind::Text ? "text" : "field";
    // an unkeyed box by the first text inside it
    for (uint32_t c = n.first; c != None; c = st.nodes[c].next) {
      const std::string inner = name(c);
      // Only a direct child can match: a nested box answers with "row" or "box" first and a keyed
      // child with its key, so neither starts with a quote.
      if (inner.starts_with('"')) return (n.dir == Dir::Row ? "row " : "box ") + inner;
    }
    return n.dir == Dir::Row ? "row" : "box";
  }

  std::string path(uint32_t i) const {
    std::string p;
    for (uint32_t a = above(i); a != None; a = above(a)) {
      const Node& n = st.nodes[a];
      // Keys are put in front while climbing, so the outermost comes first; ancestors without a
      // key leave no trace.
      if (n.key >= 0) p = st.strings[size_t(n.key)] + (p.empty() ? "" : "/" + p);
    }
    return p;
  }

  void add(std::string kind, uint32_t i, std::string detail, std::string element = {}) {
    out.push_back({std::move(kind), element.empty() ? name(i) : std::move(element), path(i), st.nodes[i].rect,
                   std::move(detail)});
  }

  bool ancestor(uint32_t a, uint32_t i) const {
    for (uint32_t x = above(i); x != None; x = above(x))
      if (x == a) return true;
    return false;
  }

  // Decides whether a spill of this node would be noticed: a plain box counts if it paints
  // something or takes input, and a border needs both width and a visible colour.
  bool shows(const Node& n) const {
    if (n.kind != Kind::Box || n.bg.a > 0 || n.brush >= 0 || n.shadowCount > 0 || n.paint >= 0) return true;
    if (n.flags & (FClickable | FDraggable | FFocusable)) return true;
    return !n.borderW.Zero() && n.borderColor.a > 0;
  }

  // Where a text's lines lie in its box: as wide as they need, aligned.
  Rect inkBox(uint32_t i) {
    Node& n = st.nodes[i];
    const Rect box = deflated(n);
    if (n.text < 0) return box;
    const TextEntry& te = *ShapeText(st, n);
    // A centred text needing 60 px in a box 240 px wide gets x + 90 and width 60, so the empty
    // rest of the slot neither spills nor overlaps.
    const float w = std::min(box.w, te.maxC);
    const float x = n.talign == TextAlign::Center ? box.x + (box.w - w) / 2
                    : n.talign == TextAlign::End  ? box.Right() - w
                                                  : box.x;
    return {x, box.y, w, box.h};
  }

  // bound is open along scroll axes and judges spills; clip stays closed and gives the visible
  // part. quiet is passed by value: after a spill it silences further spills in that subtree, but
  // not its siblings or the other checks.
  void walk(uint32_t i, size_t layer, const Bound& bound, const Rect& clip, bool quiet) {
    const Node& n = st.nodes[i];
    if (n.kind == Kind::Backdrop || n.opacity <= 0.01f) return;
    const Rect vis = n.rect.Intersect(clip);
    // a box that paints nothing (a wide slot for an axis label, a spacer)
    // is seen only through what it holds
    const Rect seen = n.kind == Kind::Text ? inkBox(i) : n.rect;
    if (!quiet && !seen.Empty() && shows(n)) {
      if (float o = bound.overshoot(seen); o > Tolerance) {
        add("spill", i, "reaches " + std::to_string(int(std::lround(o))) + " px past the clip or the window");
        quiet = true;
      } else if (const uint32_t p = n.parent; p != None && !(n.flags & FAbsolute) &&
                                              !(st.nodes[p].flags & (FScrollV | FScrollH))) {
        const Node& pn = st.nodes[p];
        // Measured against the parent's whole rectangle, so reaching into its padding is no
        // finding.
        if (const float po = Bound{}.within(pn.rect).overshoot(seen); po > Tolerance) {
          add("spill", i, "reaches " + std::to_string(int(std::lround(po))) + " px past " + name(p));
          quiet = true;
        }
      }
    }
    // Controls clipped away entirely are left out, or rows scrolled out of sight could count as
    // overlapping.
    if ((n.flags & (FClickable | FDraggable | FFocusable)) && !vis.Empty()) controls[layer].push_back({i, vis});
    switch (n.kind) {
      case Kind::Text: text(i, layer, vis); break;
      case Kind::Field: placeholder(i); break;
      default: break;
    }
    if ((n.flags & FScrollH) && !(n.flags & (FScrollV | FCode))) {
      const float view = deflated(n).w;
      // Three boxes of 60 px in a view of 100 px give 180 against 101 and are reported.
      if (n.content.w > view + Tolerance)
        add("hidden", i, "content " + std::to_string(int(n.content.w)) + " px wide shows " +
                             std::to_string(int(view)) + " px, with no bar");
    }
    if (n.first == None) return;
    const bool clips = n.flags & FClip;
    if (clips && n.rect.Empty()) return;  // nothing inside shows
    // a scroll area reaches the rest of its content along its axis
    const bool sv = n.flags & FScrollV, sh = n.flags & FScrollH;
    // The box must be applied before its scroll axis is opened; the other way round would close
    // the axis again.
    const Bound inner = clips || sv || sh ? bound.within(n.rect).scrolled(sh, sv) : bound;
    const Rect innerClip = clips ? clip.Intersect(n.rect) : clip;
    for (uint32_t c = n.first; c != None; c = st.nodes[c].next) walk(c, layer, inner, innerClip, quiet);
  }

  void text(uint32_t i, size_t layer, const Rect& vis) {
    Node& n = st.nodes[i];
    if (n.text < 0 || st.strings[size_t(n.text)].empty()) return;
    TextEntry& te = *ShapeText(st, n);
    const Rect box = deflated(n);
    // Recorded before the early returns below, so that single-line and unwrapped texts are
    // compared for overlap too.
    if (!vis.Empty()) texts[layer].push_back({i, inkBox(i).Intersect(vis)});
    const bool one = (n.flags & (FSingleLine | FNoWrap)) || te.tabular;
    if (one && !(n.flags & FSingleLine)) {
      if (te.maxC > box.w + Tolerance)
        add("cut", i, "needs " + std::to_string(int(std::ceil(te.maxC))) + " px, has " + std::to_string(int(box.w)));
      return;
    }
    std::vector<int> starts;
    const QString shown = LaidLines(te, n, box.w, &starts);
    if (shown != te.qtext) {
      QString last = shown.mid(starts.back()).trimmed();
      if (last.endsWith(u'…')) last.chop(1);
      // Counts code points left on the last line without the ellipsis: "Ne…" leaves 2 and is
      // reported, "Neo…" leaves 3 and passes.
      if (last.trimmed().toUcs4().size() <= 2)
        add("cut", i, "shows " + quoted(shown.mid(starts.back())) + " of " + quoted(te.qtext));
    }
    if (one) return;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, shown);
    std::vector<std::string> broken;
    for (size_t k = 1; k < starts.size(); k++) {
      const int s = starts[k];
      // A line starting after a space or a line separator broke where it may.
      if (s <= 0 || s >= shown.size() || shown[s - 1] == QChar::LineSeparator || shown[s - 1].isSpace()) continue;
      lines.setPosition(s);
      if (lines.isAtBoundary()) continue;
      const qsizetype a = lines.toPreviousBoundary();
      // The search backwards moved the finder, so it is set again before searching forwards. For
      // "component template" broken at 6, a is 0 and b is 10, which gives "compon|ent".
      lines.setPosition(s);
      const qsizetype b = lines.toNextBoundary();
      const QString word = shown.mid(a, b - a).trimmed();
      if (word.toUcs4().size() >= LongWord) continue;
      if (broken.size() < 3) broken.push_back(quoted(shown.mid(a, s - a) + u'|' + shown.mid(s, b - s).trimmed()));
    }
    if (!broken.empty())
      add("broken word", i, "at " + std::to_string(int(box.w)) + " px: " + text::Join(broken, ", "));
  }

  void placeholder(uint32_t i) {
    Node& n = st.nodes[i];
    // A placeholder is measured only while the field is empty and has a single line.
    if ((n.flags & (FMultiline | FCode)) || !n.field || !n.field->text.isEmpty() || n.text < 0) return;
    const QString ph = QString::fromStdString(st.strings[size_t(n.text)]);
    if (ph.isEmpty()) return;
    const float need = float(QFontMetricsF(FieldFont(st, n)).horizontalAdvance(ph));
    const float has = deflated(n).w;
    if (need > has + Tolerance)
      add("cut", i,
          "placeholder needs " + std::to_string(int(std::ceil(need))) + " px, has " + std::to_string(int(has)));
  }

  void overlapsIn(const std::vector<Placed>& els, const char* what) {
    for (size_t a = 0; a < els.size(); a++)
      for (size_t b = a + 1; b < els.size(); b++) {
        const Placed &x = els[a], &y = els[b];
        // Nested nodes are skipped, since a button inside a clickable row covers it by design. The
        // finding goes to the node walked later, and each pair is met once.
        if (!overlaps(x.vis, y.vis) || ancestor(x.node, y.node) || ancestor(y.node, x.node)) continue;
        add("overlap", y.node, std::string(what) + " over " + name(x.node) + " at " + rectText(x.vis),
            name(y.node) + " & " + name(x.node));
      }
  }

  void run() {
    if (st.nodes.empty()) return;
    const Rect win{0, 0, st.size.w, st.size.h};
    const Bound window = Bound{}.within(win);
    // Sized before walking, because walk() indexes these lists by layer.
    controls.resize(1 + st.overlays.size());
    texts.resize(controls.size());
    walk(0, 0, window, win, false);
    // Overlays start afresh from the window, so a menu is not held to the box that opened it.
    for (size_t k = 0; k < st.overlays.size(); k++) walk(st.overlays[k], k + 1, window, win, false);
    for (size_t k = 0; k < controls.size(); k++) {
      overlapsIn(controls[k], "control");
      overlapsIn(texts[k], "text");
    }
  }
};

}  // namespace

std::string LayoutFinding::Describe() const {
  // Reads like: spill input [0,0 150x20] in card: reaches 50 px past card.
  return kind + " " + element + " [" + rectText(box) + "]" + (path.empty() ? "" : " in " + path) + ": " + detail;
}

std::vector<LayoutFinding> Host::AuditLayout() const {
  // The auditor works on the host's own state by reference, not on a copy, so the frame must not
  // be rebuilt while it runs.
  Auditor a{*st_};
  a.run();
  return std::move(a.out);
}

}  // namespace vf::ui
