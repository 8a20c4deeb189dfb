// Flexbox layout of the element tree: intrinsic sizes, flexing along the main
// axis, alignment across it, wrapping rows, stacks, scroll areas, absolute
// placement and overlays. Every result is in window coordinates.
#include <algorithm>
#include <cmath>

#include "internal/ui/ui_internal.h"

namespace vf::ui {

namespace {

// Turns an unset minimum into 0, so the clamps below can use it as a plain lower bound.
float orZero(float v) { return IsAuto(v) ? 0.f : v; }

// Sizes are pulled up by recursion through maxContent, contentMin and heightFor, which cache their
// results in the nodes. Positions are pushed down by placeNode, which runs flexRow, flexColumn or
// stack with place set, and these call placeNode again for each child in the flow. Nothing here
// resets the caches, so nodes must arrive with maxC, minC and memoW set to Auto. Node references
// are held across the recursion, so the node vector must not grow during layout.
struct Layout {
  FrameState& st;
  std::vector<Node>& N;

  explicit Layout(FrameState& s) : st(s), N(s.nodes) {}

  float hPad(const Node& n) const { return n.padding.Horizontal() + n.borderW.Horizontal(); }
  float vPad(const Node& n) const { return n.padding.Vertical() + n.borderW.Vertical(); }
  bool scrolls(const Node& n) const { return n.flags & (FScrollV | FScrollH); }
  bool inFlow(const Node& n) const { return !(n.flags & FAbsolute); }

  float clampW(const Node& n, float v) const {
    // The minimum is applied last and wins a conflict: with min 100, max 80 and v 90, the inner
    // min gives 80 and the outer max gives 100.
    return std::max(orZero(n.minW), std::min(n.maxW, v));
  }
  float clampH(const Node& n, float v) const {
    return std::max(orZero(n.minH), std::min(n.maxH, v));
  }
  // A width the element sets itself, given the parent's inner width.
  float fixedW(const Node& n, float pw) const {
    if (!IsAuto(n.width)) return n.width;
    // A percentage resolves only against a known parent size: 25 percent of 400 is 100. With an
    // Auto parent the result stays Auto and the caller falls back to the content size.
    if (!IsAuto(n.wPct) && !IsAuto(pw)) return pw * n.wPct / 100.f;
    return Auto;
  }
  float fixedH(const Node& n, float ph) const {
    if (!IsAuto(n.height)) return n.height;
    if (!IsAuto(n.hPct) && !IsAuto(ph)) return ph * n.hPct / 100.f;
    return Auto;
  }

  TextEntry* text(Node& n) {
    // Shaped on first use and kept on the node, since the width and height passes both ask for the
    // same text.
    if (!n.te) n.te = ShapeText(st, n);
    return n.te;
  }

  // ---- intrinsic widths ----

  float maxContent(uint32_t i) {
    // Outer width when nothing has to wrap, with padding and border included and the node's limits
    // applied. A percentage width is not looked at, because the parent's width is not known here.
    Node& n = N[i];
    if (!IsAuto(n.maxC)) return n.maxC;
    float v;
    // A set width already includes padding and border, so hPad is added only in the other branch.
    if (!IsAuto(n.width)) {
      v = n.width;
    } else {
      v = hPad(n);
      switch (n.kind) {
        case Kind::Text: v += text(n)->maxC; break;
        case Kind::Icon: v += n.fontSize; break;
        case Kind::Image: {
          const Image& img = st.images[size_t(n.res)];
          if (!img.Empty()) {
            // With a set height the width follows the image's proportions: height 60 less 10 of
            // padding and border leaves 50, and a 200 by 100 image then adds 100.
            if (!IsAuto(n.height) && img.Height() > 0)
              v += (n.height - vPad(n)) * float(img.Width()) / float(img.Height());
            else v += float(img.Width());
          }
          break;
        }
        case Kind::Field: v += FieldContentSize(st, n, Auto).w; break;
        default: v += childrenMax(n, i, /*max=*/true); break;
      }
    }
    n.maxC = clampW(n, v);
    return n.maxC;
  }

  // The content's smallest width, ignoring the element's own fixed width.
  float contentMin(uint32_t i) {
    // Left unclamped on purpose of the split with autoMinW, which applies the element's own width
    // and limits to this cached value.
    Node& n = N[i];
    if (!IsAuto(n.minC)) return n.minC;
    float v = hPad(n);
    switch (n.kind) {
      case Kind::Text: v += text(n)->minC; break;
      case Kind::Icon: v += n.fontSize; break;
      // Assigned rather than added, so padding is dropped here and an image without a set width
      // can shrink to 0.
      case Kind::Image: v = IsAuto(n.width) ? 0 : n.width; break;
      // A field's minimum does not depend on the text in it, so typing cannot widen the layout
      // through this path.
      case Kind::Field: v += 24; break;
      default: v += childrenMax(n, i, /*max=*/false); break;
    }
    n.minC = v;
    return v;
  }

  // The automatic minimum of an item along an axis.
  float autoMinW(uint32_t i) {
    // An explicit minimum wins. Scrolling and clipping elements may shrink to 0 because their
    // content need not fit. Otherwise an item stops at its content's minimum, capped by its own
    // width and maximum: content of 120 in an item of width 80 gives 80.
    const Node& n = N[i];
    if (!IsAuto(n.minW)) return n.minW;
    if (scrolls(n) || (n.flags & FClip)) return 0;
    float c = contentMin(i);
    if (!IsAuto(n.width)) c = std::min(c, n.width);
    return std::min(c, n.maxW);
  }

  // The max flag picks which measure is taken from each child, maxContent or autoMinW. A row adds
  // the children up, while columns and stacks need only the widest one.
  float childrenMax(const Node& n, uint32_t, bool max) {
    float sum = 0, mx = 0;
    int count = 0;
    const bool row = n.dir == Dir::Row;
    for (uint32_t c = n.first; c != None; c = N[c].next) {
      if (!inFlow(N[c])) continue;
      float w = (max ? maxContent(c) : autoMinW(c)) + N[c].margin.Horizontal();
      sum += w;
      mx = std::max(mx, w);
      count++;
    }
    // A single-line row needs the sum plus one gap fewer than there are children: 30, 50 and 20
    // with a gap of 10 make 120.
    if (row && !(n.flags & FWrap) && !(n.flags & FScrollH && !max)) {
      if (!max && scrolls(n)) return 0;
      return sum + (count > 1 ? n.gap * float(count - 1) : 0);
    }
    // Only wrapping rows get here with max set, and they count as if all children stood on one
    // line. For the minimum the widest child is enough, as every child can move to a line of its
    // own.
    if (row && max) return sum + (count > 1 ? n.gap * float(count - 1) : 0);
    return mx;
  }

  // ---- heights ----

  float heightFor(uint32_t i, float w) {
    // Outer height for the outer width w. A set height is returned as it is, without the min and
    // max limits, which the callers apply.
    Node& n = N[i];
    if (!IsAuto(n.height)) return n.height;
    // Holds the result for the last width only; a different width measures again and overwrites
    // it. Placement measures children again at each level, so without this the work would multiply
    // with the nesting depth.
    if (!IsAuto(n.memoW) && std::fabs(n.memoW - w) < 0.01f) return n.memoH;
    float inner = std::max(0.f, w - hPad(n));
    float h = vPad(n);
    switch (n.kind) {
      case Kind::Text: h += TextHeightAt(*text(n), n, inner); break;
      case Kind::Icon: h += n.fontSize; break;
      case Kind::Image: {
        const Image& img = st.images[size_t(n.res)];
        if (!img.Empty() && img.Width() > 0) h += inner * float(img.Height()) / float(img.Width());
        break;
      }
      case Kind::Field: h += FieldContentSize(st, n, inner).h; break;
      case Kind::Canvas:
      case Kind::Backdrop: break;
      case Kind::Box:
        if (n.first != None) {
          // Measuring runs the same code as placing, with place off and the height Auto. No
          // rectangles are written, the origin does not matter, and percentage heights of the
          // children fall back to their content.
          if (n.dir == Dir::Row) h += flexRow(i, 0, 0, inner, Auto, false);
          else if (n.dir == Dir::Column) h += flexColumn(i, 0, 0, inner, Auto, false);
          else h += stack(i, 0, 0, inner, Auto, false);
        }
        break;
    }
    h = clampH(n, h);
    n.memoW = w;
    n.memoH = h;
    return h;
  }

  // ---- flexing one line ----

  struct Item {
    uint32_t i;
    // Sizes along the main axis leave the margin out. It is kept apart because it uses up space
    // but never grows or shrinks.
    float base, minM, maxM, size, grow, shrink, margin;
    bool frozen;
    int clampDir;  // +1 clamped up to its minimum, -1 down to its maximum
  };

  // Resolves the main sizes of items [b, e) in the space avail (Auto: no
  // flexing), following the flexbox algorithm: inflexible items freeze at
  // their hypothetical size, the rest share the free space by grow factor, or
  // by shrink factor times base size; clamped items freeze and the rest share
  // again.
  static void flexLine(std::vector<Item>& items, size_t b, size_t e, float avail) {
    float used = 0;
    for (size_t k = b; k < e; k++) {
      Item& it = items[k];
      // The upper bound is raised to at least minM because std::clamp is undefined when the bounds
      // are reversed; the minimum therefore wins, as in clampW.
      it.size = std::clamp(it.base, it.minM, std::max(it.minM, it.maxM));
      used += it.size + it.margin;
    }
    if (IsAuto(avail)) return;
    // Decided once from the clamped sizes and kept for all rounds, so a line never switches
    // between growing and shrinking.
    const bool growing = avail - used > 0;
    float sumGrow = 0;
    for (size_t k = b; k < e; k++) {
      Item& it = items[k];
      // Besides items without a factor, this freezes those whose limit already pushed them against
      // the direction of flexing, such as an item cut to its maximum while the line grows.
      it.frozen = growing ? (it.grow <= 0 || it.base > it.size) : (it.shrink <= 0 || it.base < it.size);
      if (!it.frozen && growing) sumGrow += it.grow;
    }
    const float initialFree = avail - used;
    // Three items with base 50 and grow 1 share 300, one with a maximum of 60. Round one aims at
    // 100 each, so the capped item freezes at 60 with a violation of -40. Round two has 300 - 60 -
    // 100 = 140 free and gives the others 120 each, which fills the line.
    for (int round = 0; round < 10; round++) {
      float free = avail;
      float weights = 0;
      bool any = false;
      for (size_t k = b; k < e; k++) {
        const Item& it = items[k];
        // Unfrozen items count with their base, not the size from the last round, so each round
        // shares out the space afresh.
        free -= it.margin + (it.frozen ? it.size : it.base);
        if (!it.frozen) {
          any = true;
          // Shrinking is weighted by base size so that large items give up more: for a shortage of
          // 60, bases 200 and 100 with equal factors lose 40 and 20.
          weights += growing ? it.grow : it.shrink * it.base;
        }
      }
      if (!any) break;
      // grow factors that add up to less than 1 take only that share
      if (growing && sumGrow < 1) free = std::min(free, initialFree * sumGrow);
      float violation = 0;
      for (size_t k = b; k < e; k++) {
        Item& it = items[k];
        it.clampDir = 0;
        if (it.frozen) continue;
        float target = it.base;
        // The weights can be zero, for example when every shrinking item has base 0. The items
        // then keep their base and the division is skipped.
        if (weights > 0) {
          target = growing ? it.base + free * it.grow / weights
                           : it.base + free * (it.shrink * it.base) / weights;
        }
        const float clamped = std::clamp(target, it.minM, std::max(it.minM, it.maxM));
        violation += clamped - target;
        if (clamped > target + 0.0005f) it.clampDir = 1;
        if (clamped < target - 0.0005f) it.clampDir = -1;
        it.size = clamped;
      }
      // Without a net violation the clamped sizes use just the space that was shared out, so they
      // are final.
      if (std::fabs(violation) < 0.001f) break;
      for (size_t k = b; k < e; k++) {
        Item& it = items[k];
        if (it.frozen || it.clampDir == 0) continue;
        // A positive total means raised minimums took too much space, a negative one that maximums
        // left some over. Only the side that dominates is frozen, since the other items may no
        // longer hit their limit once the free space changes.
        if ((violation > 0 && it.clampDir > 0) || (violation < 0 && it.clampDir < 0)) it.frozen = true;
      }
    }
  }

  // Distributes leftover space along the main axis: offset of the first item
  // and extra space between items.
  static void justifyOffsets(Align j, float leftover, size_t count, float* start, float* between) {
    *start = 0;
    *between = 0;
    // A full or overflowing line starts at the beginning whatever the alignment, so a centred line
    // that is too long does not run off the front edge.
    if (leftover <= 0 || count == 0) return;
    // With 60 left over and three items, SpaceBetween puts 30 between them, SpaceAround puts 20
    // between and 10 in front, and SpaceEvenly puts 15 in both places.
    switch (j) {
      case Align::Center: *start = leftover / 2; break;
      case Align::End: *start = leftover; break;
      case Align::SpaceBetween:
        if (count > 1) *between = leftover / float(count - 1);
        break;
      case Align::SpaceAround:
        *between = leftover / float(count);
        *start = *between / 2;
        break;
      case Align::SpaceEvenly:
        *between = leftover / float(count + 1);
        *start = *between;
        break;
      default: break;
    }
  }

  Align crossAlign(const Node& parent, const Node& child) const {
    // The child's own setting beats the parent's, and if neither is set the child stretches.
    Align a = child.self != Align::Auto ? child.self : parent.align;
    return a == Align::Auto ? Align::Stretch : a;
  }

  // Lays out a row's children in the inner box (x, y, w, h); h may be Auto.
  // Returns the content height. When place is false only measures.
  float flexRow(uint32_t i, float x, float y, float w, float h, bool place) {
    Node& n = N[i];
    const bool wrap = n.flags & FWrap;
    const bool hscroll = n.flags & FScrollH;
    std::vector<Item> items;
    for (uint32_t c = n.first; c != None; c = N[c].next) {
      Node& cn = N[c];
      if (!inFlow(cn)) continue;
      Item it{};
      it.i = c;
      float fw = fixedW(cn, w);
      // The starting size is the flex basis if set, then a fixed or percentage width, then the
      // content's full width.
      it.base = !IsAuto(cn.basis) ? cn.basis : !IsAuto(fw) ? fw : maxContent(c);
      it.minM = autoMinW(c);
      it.maxM = cn.maxW;
      it.grow = cn.grow;
      // A row that scrolls sideways has no limit to fit into: its items do not shrink, avail
      // becomes Auto below, and wrapping is off as a result.
      it.shrink = hscroll ? 0 : cn.shrink;
      it.margin = cn.margin.Horizontal();
      items.push_back(it);
    }
    const float avail = hscroll ? Auto : w;
    // break into lines
    std::vector<std::pair<size_t, size_t>> lines;
    if (wrap && !IsAuto(avail)) {
      size_t b = 0;
      float used = 0;
      for (size_t k = 0; k < items.size(); k++) {
        // Lines are broken by the same clamped size that flexLine starts from, before any growing
        // or shrinking.
        float s = std::clamp(items[k].base, items[k].minM, std::max(items[k].minM, items[k].maxM)) + items[k].margin;
        // With 100 available and a gap of 10, items of 40, 40 and 30 break before the third, since
        // 90 + 10 + 30 exceeds 100. The test k > b keeps at least one item on a line, so an item
        // that is too wide does not leave an empty line before it. The small tolerance stops
        // rounding from breaking a line that fits exactly.
        if (k > b && used + n.gap + s > avail + 0.01f) {
          lines.emplace_back(b, k);
          b = k;
          used = s;
        } else {
          used += (k > b ? n.gap : 0) + s;
        }
      }
      lines.emplace_back(b, items.size());
    } else {
      lines.emplace_back(0, items.size());
    }
    const float crossGap = IsAuto(n.crossGap) ? n.gap : n.crossGap;
    float total = 0;
    float cy = y;
    float contentW = 0;
    for (size_t li = 0; li < lines.size(); li++) {
      auto [b, e] = lines[li];
      const size_t count = e - b;
      const float gaps = count > 1 ? n.gap * float(count - 1) : 0;
      // The gaps come off first because flexLine knows only items and their margins.
      flexLine(items, b, e, IsAuto(avail) ? Auto : avail - gaps);
      // cross sizes
      float lineH = 0;
      // Only a single-line row with a known height gives its children a height to take percentages
      // of. Wrapped lines get their height from their tallest item.
      const bool definite = !wrap && !IsAuto(h);
      std::vector<float> hs(count);
      for (size_t k = b; k < e; k++) {
        Node& cn = N[items[k].i];
        float fh = fixedH(cn, definite ? h : Auto);
        // Heights can be measured only after flexLine, because the final width decides how text
        // wraps.
        hs[k - b] = IsAuto(fh) ? heightFor(items[k].i, items[k].size) : fh;
        hs[k - b] = clampH(cn, hs[k - b]);
        lineH = std::max(lineH, hs[k - b] + cn.margin.Vertical());
      }
      // The line takes the row's whole height in place of the tallest child, so alignment works
      // against the full box.
      if (definite) lineH = h;
      float used = gaps;
      for (size_t k = b; k < e; k++) used += items[k].size + items[k].margin;
      contentW = std::max(contentW, used);
      if (place) {
        float start, between;
        // With Auto space the leftover is zero, so justification has no effect in a sideways
        // scrolling row.
        justifyOffsets(n.justify, (IsAuto(avail) ? used : avail) - used, count, &start, &between);
        float cx = x + start;
        for (size_t k = b; k < e; k++) {
          Node& cn = N[items[k].i];
          float ch = hs[k - b];
          Align a = crossAlign(n, cn);
          float oy = cy + cn.margin.top;
          const float room = lineH - cn.margin.Vertical();
          // Only a child without a height or percentage of its own is stretched; one that has
          // either keeps it and sits at the top.
          if (a == Align::Stretch && IsAuto(cn.height) && IsAuto(cn.hPct)) {
            ch = clampH(cn, room);
          } else if (a == Align::Center) {
            oy += (room - ch) / 2;
          } else if (a == Align::End) {
            oy += room - ch;
          }
          cx += cn.margin.left;
          placeNode(items[k].i, cx, oy, items[k].size, ch);
          cx += items[k].size + cn.margin.right + n.gap + between;
        }
      }
      cy += lineH + (li + 1 < lines.size() ? crossGap : 0);
      total += lineH + (li + 1 < lines.size() ? crossGap : 0);
    }
    if (place) n.content = {contentW, total};
    return total;
  }

  // Works in the opposite order to flexRow: the widths across the column are settled first,
  // because the content heights that get flexed depend on them.
  float flexColumn(uint32_t i, float x, float y, float w, float h, bool place) {
    Node& n = N[i];
    const bool vscroll = n.flags & FScrollV;
    std::vector<Item> items;
    std::vector<float> widths;
    for (uint32_t c = n.first; c != None; c = N[c].next) {
      Node& cn = N[c];
      if (!inFlow(cn)) continue;
      Item it{};
      it.i = c;
      float room = w - cn.margin.Horizontal();
      float cw = fixedW(cn, w);
      if (IsAuto(cw)) {
        Align a = crossAlign(n, cn);
        // Without stretching a child is as wide as its content wants, but no wider than the column
        // less its margins.
        cw = a == Align::Stretch ? room : std::min(maxContent(c), room);
      }
      cw = clampW(cn, cw);
      widths.push_back(cw);
      // In a vertical scroll area percentages have no fixed height to refer to, so such children
      // take their content height.
      float fh = fixedH(cn, vscroll ? Auto : h);
      // Measured even when a height is set, since the automatic minimum below needs it.
      const float content = heightFor(c, cw);
      it.base = !IsAuto(cn.basis) ? cn.basis : !IsAuto(fh) ? fh : content;
      // A child can be squeezed to its content height, or to its own height or maximum if that is
      // less. Scrolling and clipping children go down to 0, which is what lets a scroll area take
      // the space left in a column and scroll the rest.
      if (!IsAuto(cn.minH)) it.minM = cn.minH;
      else if (scrolls(cn) || (cn.flags & FClip)) it.minM = 0;
      else it.minM = std::min(IsAuto(fh) ? content : std::min(fh, content), cn.maxH);
      it.maxM = cn.maxH;
      it.grow = cn.grow;
      it.shrink = vscroll ? 0 : cn.shrink;
      it.margin = cn.margin.Vertical();
      items.push_back(it);
    }
    const size_t count = items.size();
    const float gaps = count > 1 ? n.gap * float(count - 1) : 0;
    const float avail = (vscroll || IsAuto(h)) ? Auto : h;
    flexLine(items, 0, count, IsAuto(avail) ? Auto : avail - gaps);
    float used = gaps;
    for (auto& it : items) used += it.size + it.margin;
    if (place) {
      float start, between;
      justifyOffsets(n.justify, (IsAuto(avail) ? used : avail) - used, count, &start, &between);
      float cy = y + start;
      float contentW = 0;
      for (size_t k = 0; k < count; k++) {
        Node& cn = N[items[k].i];
        float cw = widths[k];
        Align a = crossAlign(n, cn);
        float ox = x + cn.margin.left;
        const float room = w - cn.margin.Horizontal();
        if (a == Align::Center) ox += (room - cw) / 2;
        else if (a == Align::End) ox += room - cw;
        cy += cn.margin.top;
        placeNode(items[k].i, ox, cy, cw, items[k].size);
        cy += items[k].size + cn.margin.bottom + n.gap + between;
        contentW = std::max(contentW, cw + cn.margin.Horizontal());
      }
      n.content = {contentW, used};
    }
    return used;
  }

  // Children share one box and overlap. Align places them horizontally and justify vertically, and
  // a child's own setting overrides only the horizontal one. The height returned is that of the
  // tallest child with its margins.
  float stack(uint32_t i, float x, float y, float w, float h, bool place) {
    Node& n = N[i];
    float mh = 0;
    for (uint32_t c = n.first; c != None; c = N[c].next) {
      Node& cn = N[c];
      if (!inFlow(cn)) continue;
      const float roomW = w - cn.margin.Horizontal();
      float cw = fixedW(cn, w);
      Align ax = n.align == Align::Auto ? Align::Stretch : n.align;
      if (cn.self != Align::Auto) ax = cn.self;
      if (IsAuto(cw)) cw = ax == Align::Stretch ? roomW : std::min(maxContent(c), roomW);
      cw = clampW(cn, cw);
      float ch = fixedH(cn, h);
      Align ay = n.justify == Align::Auto ? Align::Stretch : n.justify;
      if (IsAuto(ch)) {
        // Stretching needs a known height; while measuring, h is Auto and the content height is
        // used instead.
        ch = (ay == Align::Stretch && !IsAuto(h)) ? h - cn.margin.Vertical() : heightFor(c, cw);
      }
      ch = clampH(cn, ch);
      mh = std::max(mh, ch + cn.margin.Vertical());
      if (place) {
        float ox = x + cn.margin.left, oy = y + cn.margin.top;
        // With an unknown height the room equals the child's height, which makes both vertical
        // offsets zero.
        const float roomH = (IsAuto(h) ? ch : h - cn.margin.Vertical());
        if (ax == Align::Center) ox += (roomW - cw) / 2;
        else if (ax == Align::End) ox += roomW - cw;
        if (ay == Align::Center) oy += (roomH - ch) / 2;
        else if (ay == Align::End) oy += roomH - ch;
        placeNode(c, ox, oy, cw, ch);
      }
    }
    if (place) n.content = {w, mh};
    return mh;
  }

  // The size is settled before the position, because an offset from the right or bottom edge has
  // to subtract it.
  void placeAbsolute(uint32_t c, const Rect& box) {
    Node& cn = N[c];
    float w = fixedW(cn, box.w);
    if (IsAuto(w)) {
      // Two opposite offsets set the width when none is given: a box of 300 with 20 on the left
      // and 30 on the right leaves 250.
      if (!IsAuto(cn.absL) && !IsAuto(cn.absR)) w = box.w - cn.absL - cn.absR;
      else w = std::min(maxContent(c), box.w);
    }
    w = clampW(cn, w);
    float h = fixedH(cn, box.h);
    if (IsAuto(h)) {
      if (!IsAuto(cn.absT) && !IsAuto(cn.absB)) h = box.h - cn.absT - cn.absB;
      else h = heightFor(c, w);
    }
    h = clampH(cn, h);
    float x = box.x, y = box.y;
    // A percentage position comes first, then the left offset, then the right one. When left and
    // right are both set and the width was limited, the left edge therefore holds. With none of
    // them the element sits at the box's own corner.
    if (!IsAuto(cn.pctL)) x = box.x + box.w * cn.pctL / 100.f;
    else if (!IsAuto(cn.absL)) x = box.x + cn.absL;
    else if (!IsAuto(cn.absR)) x = box.Right() - cn.absR - w;
    if (!IsAuto(cn.pctT)) y = box.y + box.h * cn.pctT / 100.f;
    else if (!IsAuto(cn.absT)) y = box.y + cn.absT;
    else if (!IsAuto(cn.absB)) y = box.Bottom() - cn.absB - h;
    placeNode(c, x, y, w, h);
  }

  void placeNode(uint32_t i, float x, float y, float w, float h) {
    Node& n = N[i];
    n.rect = {x, y, std::max(0.f, w), std::max(0.f, h)};
    // Leaves and empty boxes need only their rectangle.
    if (n.kind != Kind::Box || n.first == None) return;
    float ix = x + n.padding.left + n.borderW.left;
    float iy = y + n.padding.top + n.borderW.top;
    float iw = std::max(0.f, w - hPad(n));
    float ih = std::max(0.f, h - vPad(n));
    if (scrolls(n)) {
      // This reference is used again after the children are placed, so entry() must not move
      // existing entries when nested elements ask for theirs.
      StoreEntry& e = st.entry(n.id);
      // measure the content with the scrolled axis unbounded
      const bool v = n.flags & FScrollV, hz = n.flags & FScrollH;
      float cw = iw, chh = ih;
      if (n.dir == Dir::Row) {
        float need = flexRow(i, 0, 0, iw, v ? Auto : ih, false);
        chh = std::max(ih, need);
        float mw = maxContent(i) - hPad(n);
        cw = hz ? std::max(iw, mw) : iw;
      } else {
        float need = flexColumn(i, 0, 0, iw, Auto, false);
        chh = v ? std::max(ih, need) : ih;
      }
      // the pull-to-refresh band above the content is part of what scrolls
      const float reveal = v ? e.reveal : 0;
      // With 500 of content, a band of 40 and a view of 300, the content counts as 540 and can
      // scroll by 240.
      if (v) chh = std::max(ih, chh + reveal);
      e.innerTop = iy - y;
      e.view = {iw, ih};
      // The stored scroll position is limited anew on every layout, because the content may have
      // shrunk or the view grown since. This has to happen before the offsets below are taken from
      // it.
      e.scroll.x = std::clamp(e.scroll.x, 0.f, std::max(0.f, cw - iw));
      e.scroll.y = std::clamp(e.scroll.y, 0.f, std::max(0.f, chh - ih));
      // Scrolling moves the children's origin itself, so their rectangles are already where they
      // appear in the window: a content top at 100 scrolled by 30 starts at 70.
      const float ox = ix - (hz ? e.scroll.x : 0), oy = iy + reveal - (v ? e.scroll.y : 0);
      if (n.dir == Dir::Row) flexRow(i, ox, oy, cw, v ? Auto : ih, true);
      else flexColumn(i, ox, oy, cw, v ? Auto : ih, true);
      // Replaces the size that the placing call has just written, which leaves out the band and
      // may be smaller than the view.
      n.content = {cw, chh};
      e.content = n.content;
    } else if (n.dir == Dir::Row) {
      flexRow(i, ix, iy, iw, ih, true);
    } else if (n.dir == Dir::Column) {
      flexColumn(i, ix, iy, iw, ih, true);
    } else {
      stack(i, ix, iy, iw, ih, true);
    }
    // Absolute children are placed against the area inside the border, ignoring padding. The box
    // does not include the scroll offset, so they stay put while the flow content scrolls.
    Rect pbox{x + n.borderW.left, y + n.borderW.top, w - n.borderW.Horizontal(), h - n.borderW.Vertical()};
    for (uint32_t c = n.first; c != None; c = N[c].next)
      if (!inFlow(N[c])) placeAbsolute(c, pbox);
  }

  void placeOverlay(uint32_t i) {
    Node& n = N[i];
    const float W = st.size.w, H = st.size.h;
    if (n.kind == Kind::Backdrop) {
      n.rect = {0, 0, W, H};
      return;
    }
    // For an overlay the offset fields carry other data: absL, absT, pctL and pctT hold the
    // anchor's x, y, width and height, absR the placement and absB the distance from the anchor.
    Rect a{n.absL, n.absT, n.pctL, n.pctT};
    const auto placement = Placement(int(n.absR));
    const float off = n.absB;
    // Cleared so that nothing later takes them for real offsets. An overlay can thus be placed
    // only once per set of values, as a second call would find no anchor.
    n.absL = n.absT = n.absR = n.absB = n.pctL = n.pctT = Auto;
    float w = fixedW(n, W);
    // A size taken from the content stays 16 short of the window, so 800 allows 784. A size the
    // overlay sets itself is not cut this way.
    if (IsAuto(w)) w = std::min(maxContent(i), W - 16);
    w = clampW(n, w);
    float h = fixedH(n, H);
    if (IsAuto(h)) h = std::min(heightFor(i, w), H - 16);
    h = clampH(n, h);
    float x = a.x, y = a.y;
    switch (placement) {
      case Placement::Below:
        y = a.Bottom() + off;
        // Flips to the other side only if there is room. In a window 600 high, an anchor from 550
        // to 580 with distance 4 and height 100 would end at 684, so the overlay moves up to 550 -
        // 4 - 100 = 446. If neither side fits, it stays here and the clamp below shifts it.
        if (y + h > H && a.y - off - h >= 0) y = a.y - off - h;
        break;
      case Placement::Above:
        y = a.y - off - h;
        if (y < 0 && a.Bottom() + off + h <= H) y = a.Bottom() + off;
        break;
      case Placement::Right:
        x = a.Right() + off;
        if (x + w > W && a.x - off - w >= 0) x = a.x - off - w;
        break;
      case Placement::Left:
        x = a.x - off - w;
        if (x < 0 && a.Right() + off + w <= W) x = a.Right() + off;
        break;
      case Placement::Center:
        x = (W - w) / 2;
        y = (H - h) / 2;
        break;
      case Placement::At: break;
    }
    // Brings every placement back inside the window. One larger than the window is pinned to the
    // left or top edge, as the upper bound never drops below 0.
    x = std::clamp(x, 0.f, std::max(0.f, W - w));
    y = std::clamp(y, 0.f, std::max(0.f, H - h));
    placeNode(i, x, y, w, h);
  }
};

// One forward pass is enough only if a parent or owner stands before its dependents in the node
// list, since its effFamily is read as already final. Overlays have no parent and inherit through
// their owner; -1 means no family was set along the way.
void inheritFamilies(FrameState& st) {
  for (Node& n : st.nodes) {
    if (n.family >= 0) {
      n.effFamily = n.family;
      continue;
    }
    uint32_t p = n.parent != None ? n.parent : n.owner;
    n.effFamily = p != None ? st.nodes[p].effFamily : -1;
  }
}

// Records rectangles, laid-out texts and the hit list in paint order.
void collect(FrameState& st, uint32_t i, uint32_t parentHit, Rect clip, std::vector<Hit>& hits) {
  Node& n = st.nodes[i];
  StoreEntry& e = st.entry(n.id);
  // Stored before the FNoHit test, so elements left out of the hit list still get their rectangle
  // recorded.
  e.rect = n.rect;
  // Drops the whole subtree, including the texts that would have been recorded below it.
  if (n.flags & FNoHit) return;
  Rect vis = n.rect.Intersect(clip);
  if (n.kind == Kind::Text && n.text >= 0 && !vis.Empty()) {
    st.laid.push_back({st.strings[size_t(n.text)], n.rect, n.fontSize, n.color});
  }
  // Code fields are left to PlaceCode. Of the others, only visible fields with some text are
  // recorded, and password fields are kept out so their content does not land in the list.
  if (n.kind == Kind::Field && (n.flags & FCode)) {
    PlaceCode(st, n, vis);
  } else if (n.kind == Kind::Field && n.field && !vis.Empty() && !(n.flags & FPassword) &&
             !n.field->text.isEmpty()) {
    st.laid.push_back({n.field->text.toStdString(), n.rect, n.fontSize, n.color});
  }
  // The index this element is about to get, which its children store as their parent. Nothing may
  // be added to hits between here and the push below.
  uint32_t me = uint32_t(hits.size());
  int32_t tip = -1;
  if (n.tooltip >= 0) {
    st.hitStrings.push_back(st.strings[size_t(n.tooltip)]);
    tip = int32_t(st.hitStrings.size() - 1);
  }
  uint32_t flags = n.flags;
  if (n.kind == Kind::Field) flags |= FFocusable | FClickable;
  // Added even when the visible part is empty, so that the children's parent index always points
  // to a real entry.
  hits.push_back({n.id, vis, parentHit, flags, n.kind == Kind::Field ? Cursor::Text : n.cursor, tip, RoleOf(st, n),
                  n.access >= 0 ? st.access[size_t(n.access)].states : uint16_t(0)});
  // Only FClip narrows the area for the children; the scroll flags alone do not.
  Rect inner = (n.flags & FClip) ? clip.Intersect(n.rect) : clip;
  for (uint32_t c = n.first; c != None; c = st.nodes[c].next) collect(st, c, me, inner, hits);
}

}  // namespace

void LayoutFrame(FrameState& st) {
  // With no nodes, st.hits keeps what it held before.
  if (st.nodes.empty()) return;
  inheritFamilies(st);
  Layout l(st);
  // node 0 is the window root, the only parentless node that is not an overlay
  l.placeNode(0, 0, 0, st.size.w, st.size.h);
  // Rectangles must all be final before collect runs, since it copies them and cuts them against
  // the clip area.
  for (uint32_t o : st.overlays) l.placeOverlay(o);
  std::vector<Hit> hits;
  // Tooltips in the hits are indices into this list, so the two are rebuilt together.
  st.hitStrings.clear();
  const Rect win{0, 0, st.size.w, st.size.h};
  collect(st, 0, None, win, hits);
  // Overlays follow the root's tree and so come later in paint order. They are clipped only by the
  // window, not by the element that owns them.
  for (uint32_t o : st.overlays) collect(st, o, None, win, hits);
  st.hits = std::move(hits);
}

}  // namespace vf::ui
