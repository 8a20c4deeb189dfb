// IP masking of the bento board and the IP inspector of the hero or a pill.
#include <algorithm>

#include "internal/base/text.h"
#include "look/kit.h"
#include "look/tr.h"
#include "render/bento_internal.h"
#include "render/kv_status.h"

namespace vf::render {

using ui::Align;

namespace {

// Tests the shape and not the range, so "999" passes while "" and "1234" do not.
bool digits1to3(std::string_view s) {
  return !s.empty() && s.size() <= 3 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What the inspector shows of its subject.
struct subject {
  // Texts are copied, but details points into the spec, which must outlive the subject.
  // pickSubject sets it for every subject it returns.
  std::string flag, raw, masked, copy, sub, url;
  const std::vector<engine::KVItem>* details = nullptr;
};

std::optional<subject> pickSubject(const engine::BentoSpec& spec, const bentoViewState& st) {
  subject s;
  if (st.selectedPill == -2 && spec.Hero) {
    const engine::BentoHero& h = *spec.Hero;
    // Filled by position. The empty last text is the URL, so the hero gets no open button.
    s = {h.Flag, h.Value, h.Masked, h.Copy, h.Location, "", &h.Details};
  } else if (spec.Pills && st.selectedPill >= 0 && size_t(st.selectedPill) < spec.Pills->Items.size()) {
    // The bounds were checked above, so an index kept from an earlier, longer pill list simply
    // yields no subject.
    const engine::BentoPill& pl = spec.Pills->Items[size_t(st.selectedPill)];
    s = {pl.Flag, pl.Value, pl.Masked, pl.Copy, pl.Sub, pl.URL, &pl.Details};
  } else {
    return std::nullopt;
  }
  // Without a value there is nothing to inspect, even if the entry has details.
  if (s.raw.empty()) return std::nullopt;
  // A mask supplied with the data wins; the rule-based one only fills the gap.
  if (s.masked.empty()) s.masked = maskIP(s.raw);
  if (s.copy.empty()) s.copy = s.raw;
  return s;
}

void detailItem(ui::Frame& f, const engine::KVItem& it, bool masked, const bentoColors& c, const palette& p) {
  ui::Column cell(f, {.minWidth = 0, .grow = 1, .padding = {6, 9}, .gap = 2, .background = p.card.Alpha(0.5f),
                      .radius = 6, .border = 1, .borderColor = c.subBorder.Alpha(0.7f)});
  // Basis 0 with grow 1 splits a row evenly, whatever the length of the two texts.
  cell.Basis(0);
  {
    ui::Row head(f, {.gap = 5, .align = Align::Center});
    if (auto dot = kvStatusColor(it.Status, it.Color, p))
      ui::Box(f, {.width = 6, .height = 6, .shrink = 0, .background = *dot, .radius = 3});
    ui::Text(f, it.Label, {.size = f.Theme().sizeCaption, .color = c.muted, .noWrap = true});
    if (!it.Badge.empty()) chip(f, it.Badge, p.accent, p.accentSoft);
  }
  // Only values under these exact labels are masked, in either language, so renaming the label
  // where the details are made means changing it here too.
  const bool ip = masked && (it.Label == "IP 地址" || it.Label == "IP Address");
  ui::Text(f, ip ? maskIP(it.Value) : it.Value, {.size = f.Theme().sizeSmall, .weight = 550, .color = c.text});
}

}  // namespace

std::string maskRawIP(std::string_view s) {
  const std::vector<std::string_view> dots = text::Split(s, ".");
  if (dots.size() == 4 && std::all_of(dots.begin(), dots.end(), digits1to3))
    return std::string(dots[0]) + "." + std::string(dots[1]) + ".*.*";
  // Tried before the colon rule, so a shortened IPv6 text keeps all it shows: "2001:db8…" becomes
  // "2001:db8…*". The 3 is the length of the ellipsis in UTF-8 bytes, and whatever follows it is
  // dropped.
  if (const size_t e = s.rfind("…"); e != std::string_view::npos) return std::string(s.substr(0, e + 3)) + "*";
  if (s.find(':') != std::string_view::npos) {
    // The colon found above guarantees at least two parts. "2001:db8::1" becomes "2001:db8:*", and
    // "::1", whose first two parts are empty, becomes "::*".
    const std::vector<std::string_view> parts = text::Split(s, ":");
    return std::string(parts[0]) + ":" + std::string(parts[1]) + ":*";
  }
  // Text that fits no rule comes back unchanged, which maskIP uses to tell whether a mask was
  // applied.
  return std::string(s);
}

std::string maskIP(std::string_view s) {
  s = text::TrimSpace(s);
  if (s.empty()) return {};
  // A leading word counts only up to 4 bytes. If the rest is left unchanged by the mask, the whole
  // text is tried instead.
  if (const size_t sp = s.find(' '); sp >= 1 && sp <= 4) {
    const std::string_view rest = text::TrimSpace(s.substr(sp + 1));
    std::string m = maskRawIP(rest);
    if (m != rest) return std::string(s.substr(0, sp)) + " " + m;
  }
  return maskRawIP(s);
}

std::optional<engine::TableSpec> maskDetailTableIPs(const std::optional<engine::TableSpec>& table) {
  if (!table) return std::nullopt;
  const auto& cols = table->Columns;
  const auto it = std::find_if(cols.begin(), cols.end(),
                               [](const engine::TableColumn& c) { return text::EqualFold(text::TrimSpace(c.Title), "IP"); });
  // Returns a plain copy when no title matches; otherwise only the first matching column is
  // masked.
  if (it == cols.end()) return table;
  const size_t col = size_t(it - cols.begin());
  engine::TableSpec copy = *table;
  // Works on the copy so the spec keeps the full addresses for when masking is switched off. Rows
  // too short to have the column are left alone.
  for (auto& row : copy.Rows)
    if (col < row.size()) row[col] = maskIP(row[col]);
  return copy;
}

void bentoIPInspector(ui::Frame& f, std::string_view key, const engine::BentoSpec& spec, bentoViewState& st,
                      const bentoColors& c, const palette& p, bentoOutcome& out) {
  // Picked anew each frame, so the panel disappears by itself when the selection no longer fits
  // the spec.
  const std::optional<subject> s = pickSubject(spec, st);
  if (!s) return;
  const std::string k(key);
  ui::Column panel(f, {.key = "bento-inspector", .padding = {12, 14}, .gap = 10, .background = c.subBg, .radius = 9,
                       .border = 1, .borderColor = p.accent.Alpha(0.55f)});
  {
    ui::Row head(f, {.gap = 8, .align = Align::Center, .wrap = true});
    if (!s->flag.empty()) flagIcon(f, s->flag, 22, 15);
    {
      ui::Column value(f, {.minWidth = 0, .grow = 1, .gap = 1});
      ui::Text(f, st.masked ? s->masked : s->raw,
               {.size = f.Theme().sizeSection, .weight = 700, .color = c.text, .noWrap = true});
      if (!s->sub.empty()) ui::Text(f, s->sub, {.size = f.Theme().sizeCaption, .color = c.muted});
    }
    ui::Row buttons(f, {.gap = 8, .align = Align::Center});  // wrap as one group on narrow pages
    // The clipboard gets the full copy text even while masked. The note is stored in both forms so
    // that switching the mask later can change what it shows.
    if (btn(f, "bento-copy-ip:" + k, tr("复制 IP")).clicked) {
      out.copy = s->copy;
      st.copiedNote = tr("已复制：") + s->copy;
      // the masked value, not a mask of the copy text: a copy text that no
      // rule recognises would show the address the switch hides
      st.copiedMasked = tr("已复制：") + s->masked;
    }
    // exact scheme only: anything else is not handed to the browser
    if (s->url.starts_with("https://") || s->url.starts_with("http://")) {
      // Without a web URL the button is not drawn at all.
      if (btn(f, "bento-open-ip:" + k, tr("打开详情页")).clicked) out.open = s->url;
    }
    // The subject was already picked, so the rest of the panel is still drawn this frame and it is
    // gone in the next.
    if (btn(f, "bento-close-ip:" + k, tr("关闭")).clicked) st.selectedPill = -1;
  }
  const auto& details = *s->details;
  // Two details to a row. With three, the second row holds item 2 and an empty box of equal share,
  // which keeps the item at half width.
  for (size_t i = 0; i < details.size(); i += 2) {
    ui::Row pair(f, {.gap = 10});
    detailItem(f, details[i], st.masked, c, p);
    if (i + 1 < details.size()) detailItem(f, details[i + 1], st.masked, c, p);
    else ui::Box(f, {.minWidth = 0, .grow = 1, .basis = 0});
  }
}

}  // namespace vf::render
