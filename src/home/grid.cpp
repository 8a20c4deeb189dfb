/*
 * Works out how large each home card is, in what order cards come and how they fill rows. Boxes
 * are kept as a span in twelfths and a height, whatever the real column count; packRows turns
 * spans into columns and applyResize turns a dragged width back into twelfths. boxOf reads what
 * setCardBoxForActivePreset writes, both keyed by the active view and a.home.cardSize. The board's
 * ids, column count and unit in a.home must be current before a drop or resize is applied. A
 * resize changes memory only, while setSize and dropCard also save.
 */
#include "home/grid.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "home/views.h"
#include "internal/base/format.h"
#include "look/page_width.h"
#include "look/tr.h"

namespace vf {

namespace {

// The row order is the stored index, and rowOfName and sizeRowOf have the count of five written
// in, so adding or moving a row means changing them too.
constexpr sizeRow sizeRows[] = {
    {"small", "小", 3, 128}, {"medium", "中", 4, 208}, {"large", "大", 8, 400},
    {"wide", "宽", 12, 208}, {"mini", "迷你", 2, 96},
};

// A box with a zero or negative side counts as unset, so boxOf goes on to its next source.
bool counts(const store::CardBox& b) { return b.Span > 0 && b.Height > 0; }

// Indexes the table directly, so i must be 0 to 4; sizeRowOf is the clamping way in.
store::CardBox boxOfRow(int64_t i) { return {sizeRows[i].span, sizeRows[i].height}; }

std::optional<int64_t> rowOfName(std::string_view name) {
  for (int64_t i = 0; i < 5; ++i) {
    if (sizeRows[i].name == name) return i;
  }
  return std::nullopt;
}

}  // namespace

int64_t roundAway(double v) { return int64_t(std::round(v)); }

const sizeRow& sizeRowOf(int64_t index) { return sizeRows[std::clamp<int64_t>(index, 0, 4)]; }

std::vector<std::string> sizeNames() {
  std::vector<std::string> out;
  for (const sizeRow& r : sizeRows) out.push_back(tr(r.label));
  return out;
}

store::CardBox boxOf(app& a, std::string_view id) {
  auto s = a.store->Script(id);
  // An id the store does not return still gets a box, since boxes saved under that id can be found
  // without the script.
  return boxOf(a, s ? *s : store::Script{.ID = std::string(id)});
}

// The first source that has an answer wins: the active view's box for this preset, then the shared
// CardBoxes, CardSizes, the script's own size and last the preset's row. Custom views skip
// CardBoxes and CardSizes.
store::CardBox boxOf(app& a, const store::Script& s) {
  const std::string& key = s.ID;
  const std::string preset(presetName(a.home.cardSize));
  const store::HomeView* v = activeHomeView(a);
  const bool overviewLike = !v || v->All;
  const bool medium = preset == "medium";
  if (v) {
    if (auto p = v->SizeBoxes.find(preset); p != v->SizeBoxes.end()) {
      if (auto b = p->second.find(key); b != p->second.end() && counts(b->second)) return b->second;
    }
  }
  auto sizeIndex = [&]() -> std::optional<int64_t> {
    auto it = a.set.CardSizes.find(key);
    if (it != a.set.CardSizes.end() && it->second >= 0 && it->second <= 4) return it->second;
    return std::nullopt;
  };
  if (overviewLike) {
    if (auto b = a.set.CardBoxes.find(key); b != a.set.CardBoxes.end() && counts(b->second)) return b->second;
    if (medium) {
      if (auto i = sizeIndex()) return boxOfRow(*i);
    }
  }
  if (medium) {
    if (auto i = rowOfName(s.Size)) return boxOfRow(*i);
  }
  // Outside medium, CardSizes still beats the preset but the script's own size is ignored: row 2
  // gives 8 by 400 even under small.
  if (overviewLike) {
    if (auto i = sizeIndex()) return boxOfRow(*i);
  }
  return boxOfRow(a.home.cardSize);
}

void setCardBoxForActivePreset(app& a, std::string_view id, int64_t span, float height) {
  const store::CardBox box{span, height};
  // The box goes to the view and to the shared map as well, which boxOf consults when the view has
  // none.
  if (store::HomeView* v = activeHomeView(a)) v->SizeBoxes[std::string(presetName(a.home.cardSize))][std::string(id)] = box;
  a.set.CardBoxes[std::string(id)] = box;
}

void setSize(app& a, std::string_view id, int64_t index) {
  const sizeRow& r = sizeRowOf(index);
  setCardBoxForActivePreset(a, id, r.span, r.height);
  saveHomeSettings(a);
}

std::vector<store::Script> orderedHome(const std::vector<std::string>& cardOrder, std::vector<store::Script> scripts) {
  std::map<std::string, size_t> pos;
  // An id listed twice keeps its last index.
  for (size_t i = 0; i < cardOrder.size(); ++i) pos[cardOrder[i]] = i;
  std::vector<std::pair<size_t, store::Script>> keyed;
  for (size_t i = 0; i < scripts.size(); ++i) {
    auto it = pos.find(scripts[i].ID);
    // Unlisted scripts get keys past the whole list, so they follow it in their given order.
    keyed.emplace_back(it != pos.end() ? it->second : cardOrder.size() + i, std::move(scripts[i]));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<store::Script> out;
  for (auto& k : keyed) out.push_back(std::move(k.second));
  std::vector<store::Script> positioned;
  for (const store::Script& s : out) {
    if (!pos.contains(s.ID) && s.Position > 0) positioned.push_back(s);
  }
  std::stable_sort(positioned.begin(), positioned.end(),
                   [](const store::Script& x, const store::Script& y) { return x.Position < y.Position; });
  // Unlisted scripts with a Position are moved one by one to that 1-based place. With a at 9, b
  // unplaced and c at 2, c goes in first, then a is capped to the end: c, b, a.
  for (const store::Script& p : positioned) {
    auto it = std::find_if(out.begin(), out.end(), [&](const store::Script& s) { return s.ID == p.ID; });
    store::Script moved = std::move(*it);
    out.erase(it);
    const size_t at = std::min(size_t(p.Position - 1), out.size());
    out.insert(out.begin() + ptrdiff_t(at), std::move(moved));
  }
  return out;
}

float gridWidth(app& a) {
  return contentW(a.mainWindow.width, a.mainWindow.compact, a.set.SidebarCollapsed);
}

int64_t gridColumns(float width, bool compact) {
  if (compact) return 2;
  if (width < 520) return 1;
  if (width < 900) return 6;
  return 12;
}

float gridUnit(float width, int64_t cols, bool compact) {
  const double u = (double(width) - double(cols - 1) * gridGap(compact)) / double(cols);
  // Rounding down keeps columns and gaps within the width: (1000 - 11 * 16) / 12 gives 68.66.
  return float(std::floor(u * 100) / 100);
}

std::vector<std::vector<placed>> packRows(std::vector<placed> cards, int64_t c) {
  std::vector<std::vector<placed>> rows;
  std::vector<placed> row;
  int64_t used = 0;
  auto close = [&] {
    if (row.empty()) return;
    // The last card takes the columns left over, so five cards of 3 in 12 columns end with one of
    // 12.
    row.back().span += c - used;
    rows.push_back(std::move(row));
    row.clear();
    used = 0;
  };
  for (placed& p : cards) {
    int64_t s = int64_t(std::ceil(double(c) * double(p.box.Span) / 12.0));
    // Below 12 columns a card gets at least half the row: a span of 4 in 6 columns comes to 2 and
    // is raised to 3.
    if (c < 12 && s < c / 2) s = c / 2;
    s = std::clamp<int64_t>(s, 1, std::max<int64_t>(c, 1));
    if (!row.empty() && used + s > c) close();
    p.span = s;
    used += s;
    row.push_back(std::move(p));
  }
  close();
  return rows;
}

void applyResize(app& a) {
  if (!a.home.rz) return;
  const resize& r = *a.home.rz;
  const double g = gridGap(a.mainWindow.compact), u = a.home.unit, s = scale(a.set);
  const int64_t cols = std::max<int64_t>(a.home.cols, 1);
  // n columns measure n * (u + g) - g, hence the extra g before dividing. Span 3 dragged by 170
  // with u 68.66 and g 16 gives 423.98 / 84.66, so 5 columns.
  const int64_t c = std::clamp<int64_t>(
      roundAway((double(r.span) * u + double(r.span - 1) * g + r.dx + g) / (u + g)), 1, cols);
  // The drag is in scaled pixels and is divided by the scale before snapping to steps of 16: 208
  // dragged by 160 at 1.6 is 308, so 304.
  const double h = std::max<double>(double(roundAway((r.dy / s + r.height) / 16)) * 16, 96);
  const int64_t span = std::clamp<int64_t>(roundAway(double(c) * 12 / double(cols)), 1, 12);
  setCardBoxForActivePreset(a, r.id, span, float(h));
}

namespace {

// Places dragged just before target (after it with after set) in the
// board's order and stores that order; false when target is not there.
bool placeCard(app& a, std::string_view dragged, std::string_view target, bool after) {
  std::vector<std::string> ids;
  for (const std::string& id : a.home.homeIDs) {
    if (id != dragged) ids.push_back(id);
  }
  auto at = std::find(ids.begin(), ids.end(), target);
  if (at == ids.end()) return false;
  ids.insert(after ? at + 1 : at, std::string(dragged));
  store::HomeView* v = activeHomeView(a);
  if (!v || v->All) {
    a.set.CardOrder = ids;
    if (v) v->Order = ids;
  } else {
    std::vector<std::string> scripts = ids;
    // Members not on the board are appended, or storing the board's order would drop them from the
    // view.
    for (const std::string& id : v->Scripts) {
      if (std::find(scripts.begin(), scripts.end(), id) == scripts.end()) scripts.push_back(id);
    }
    v->Scripts = std::move(scripts);
  }
  saveHomeSettings(a);
  return true;
}

}  // namespace

void dropCard(app& a, std::string_view dragged, std::string_view onto) {
  const std::vector<std::string>& ids = a.home.homeIDs;
  const auto from = std::find(ids.begin(), ids.end(), dragged), to = std::find(ids.begin(), ids.end(), onto);
  if (from == ids.end() || to == ids.end() || from == to) return;
  // The direction is taken from the order before the move, so a card can reach either end of the
  // board.
  placeCard(a, dragged, onto, from < to);
}

float scale(const store::Settings& set) {
  double s = set.CardScale <= 0 ? 1 : set.CardScale;
  return float(std::clamp(s, 0.7, 1.6));
}

// Rounding matters because a float 0.7 lies just under 0.7 and would be cut to 69%.
std::string fmtScale(float s) { return format("%d%%", roundAway(double(s) * 100)); }

}  // namespace vf
