/*
 * Changes one setting of the open draft by either of two ways. When a.visual.cfg is set, the apply
 * functions write the value into that record and applyVisualConfig takes it from there; otherwise
 * a text patch builds a new source and patched() puts it into the draft. The patches find their
 * place with regular expressions and a brace count, not a JavaScript parser, so text of an
 * unexpected shape may come back unchanged.
 */
#include "editor/source_patch.h"

#include <functional>

#include <re2/re2.h>

#include "app/app.h"
#include "editor/visual_editor.h"
#include "internal/base/format.h"

namespace vf {

namespace {

// RE2's \b is the ASCII word boundary and \s is [\t\n\f\r ]; a negated class
// also matches line breaks, so a block may span lines.
const RE2& iconRE() {
  // The two quotes are matched independently, and the value may contain neither kind. Group 1
  // keeps the spacing around the colon as written.
  static const RE2 re(R"((\bicon\s*:\s*)(["'])[^"']*(["']))");
  return re;
}
const RE2& menubarRE() {
  static const RE2 re(R"((\bmenubar\s*:\s*)(true|false))");
  return re;
}
const RE2& platformsRE() {
  static const RE2 re(R"((\bplatforms\s*:\s*)\[[^\]]*\])");
  return re;
}
const RE2& layoutRE() {
  static const RE2 re(R"(\blayout\s*:\s*\{[^}]*\})");
  return re;
}
// Finds only the opening of a block; blockEnd then looks for its close, since layoutRE stops at
// the first closing brace and would cut a nested block short.
const RE2& layoutStartRE() {
  static const RE2 re(R"(\blayout\s*:\s*\{)");
  return re;
}

// Replaces every match of re by what repl makes of its key group (group 1);
// false when nothing matched.
bool replaceEach(std::string_view text, const RE2& re, const std::function<std::string(std::string_view)>& repl,
                 std::string& out) {
  out.clear();
  size_t pos = 0;
  bool any = false;
  re2::StringPiece m[2];
  while (pos <= text.size() && re.Match(text, pos, text.size(), RE2::UNANCHORED, m, 2)) {
    const size_t at = static_cast<size_t>(m[0].data() - text.data());
    out.append(text.substr(pos, at - pos));
    out += repl(std::string_view(m[1].data(), m[1].size()));
    any = true;
    pos = at + m[0].size();
    // Copies one character by hand and steps over it, or the next search would find the same empty
    // match again.
    if (m[0].empty()) {  // never loop on an empty match
      if (pos < text.size()) out += text[pos];
      ++pos;
    }
  }
  // After an empty match at the very end pos is one past the size, where substr would throw.
  if (pos < text.size()) out.append(text.substr(pos));
  return any;
}

std::string platformsLiteral(int64_t choice) {
  if (choice == 1) return R"(["desktop"])";
  if (choice == 2) return R"(["mobile"])";
  // Any choice but 1 and 2 lists both devices; platformOf gives an empty string for the same
  // choices.
  return R"(["desktop", "mobile"])";
}

std::string_view platformOf(int64_t choice) {
  if (choice == 1) return "desktop";
  if (choice == 2) return "mobile";
  return "";
}

// Replaces every match by group 1 and tail, or inserts field into meta.
std::string patchOrInsert(std::string_view text, const RE2& re, const std::string& tail, const std::string& field) {
  std::string out;
  // The new text is put together by a function, not a rewrite pattern, so a backslash in tail has
  // no special meaning.
  if (replaceEach(text, re, [&](std::string_view key) { return std::string(key) + tail; }, out)) return out;
  return insertMetaField(text, field);
}

// Just past the brace that closes the block opening at text[open]; braces in
// quoted strings do not count. npos when the block never closes.
size_t blockEnd(std::string_view text, size_t open) {
  // The count includes the brace at open: in "{a:{}}" from 0 it runs 1, 2, 1, 0 and the result is
  // 6.
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'' || c == '`') {
      for (++i; i < text.size() && text[i] != c; ++i) {
        // Skips the escaped character, so an escaped quote does not end the string. A string that
        // never closes uses up the text and gives npos.
        if (text[i] == '\\') ++i;
      }
      continue;
    }
    if (c == '{') ++depth;
    if (c == '}' && --depth == 0) return i + 1;
  }
  return std::string_view::npos;
}

// After a setting changed by hand: the edit is not read back, the preview reruns.
void patched(app& a, std::string text) {
  a.draft.Source = std::move(text);
  // Copied from the draft because text has been moved from by now.
  a.visual.sourceSig = a.draft.Source;
  a.invalidate("draft");
}

}  // namespace

std::string insertMetaField(std::string_view text, std::string_view field) {
  const size_t meta = text.find("export function meta");
  if (meta == std::string_view::npos) return std::string(text);
  constexpr std::string_view ret = "return {";
  // Searching from meta onward passes over a "return {" in a helper function above it.
  const size_t at = text.find(ret, meta);
  if (at == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, at + ret.size()));
  out += "\n    ";
  out += field;
  // The comma is written even before an empty object's closing brace, where JavaScript allows it.
  out += ',';
  out.append(text.substr(at + ret.size()));
  return out;
}

engine::Layout parseLayoutFromSource(std::string_view text) {
  engine::Layout l;
  re2::StringPiece block;
  if (!layoutRE().Match(text, 0, text.size(), RE2::UNANCHORED, &block, 1)) return l;
  const std::pair<const char*, std::string*> keys[] = {
      {"title", &l.Title}, {"summary", &l.Summary}, {"actions", &l.Actions}, {"legend", &l.Legend}, {"stats", &l.Stats}};
  for (const auto& [key, out] : keys) {
    const RE2 re(std::string(R"(\b)") + key + R"(\s*:\s*["']([^"']+)["'])");
    // A key that is missing or not a quoted literal leaves its field empty.
    RE2::PartialMatch(block, re, out);
  }
  return l;
}

std::string patchScriptLayout(std::string_view text, const engine::Layout& l) {
  const std::string line =
      format("layout: { title: %q, summary: %q, actions: %q, legend: %q, stats: %q }", l.Title, l.Summary,
             l.Actions, l.Legend, l.Stats);
  std::string out;
  bool any = false;
  size_t pos = 0;
  re2::StringPiece m;
  while (pos < text.size() && layoutStartRE().Match(text, pos, text.size(), RE2::UNANCHORED, &m, 1)) {
    const size_t at = static_cast<size_t>(m.data() - text.data());
    // The match ends in the opening brace, so its last character is where the count starts.
    size_t end = blockEnd(text, at + m.size() - 1);
    if (end == std::string_view::npos) {
      // An unbalanced block: as far as its first closing brace, if any.
      end = text.find('}', at + m.size());
      if (end == std::string_view::npos) break;
      ++end;
    }
    out.append(text.substr(pos, at - pos));
    out += line;
    any = true;
    // Continuing after the whole block keeps a layout key nested inside it from being patched
    // separately.
    pos = end;
  }
  if (any) {
    out.append(text.substr(pos));
    return out;
  }
  constexpr std::string_view ret = "return {";
  // The last "return {", unlike insertMetaField: where render follows meta, the line lands in what
  // render returns.
  const size_t last = text.rfind(ret);
  if (last == std::string_view::npos) return std::string(text);
  out.assign(text.substr(0, last + ret.size()));
  out += "\n    ";
  out += line;
  out += ',';
  out.append(text.substr(last + ret.size()));
  return out;
}

std::string patchIcon(std::string_view text, std::string_view icon) {
  // The name is quoted as it stands, so it must contain no quotes or backslashes.
  const std::string quoted = "\"" + std::string(icon) + "\"";
  return patchOrInsert(text, iconRE(), quoted, "icon: " + quoted);
}

std::string patchMenubar(std::string_view text, bool on) {
  const std::string v = on ? "true" : "false";
  return patchOrInsert(text, menubarRE(), v, "menubar: " + v);
}

std::string patchPlatforms(std::string_view text, int64_t choice) {
  const std::string list = platformsLiteral(choice);
  return patchOrInsert(text, platformsRE(), list, "platforms: " + list);
}

void applyIconChange(app& a, const std::string& icon) {
  visualEditor& v = a.visual;
  v.metaIcon = icon;
  if (v.cfg) {
    v.cfg->Icon = icon;
    applyVisualConfig(a);
    return;
  }
  patched(a, patchIcon(a.draft.Source, icon));
}

void applyMenubarChange(app& a) {
  visualEditor& v = a.visual;
  // The caller has to set metaMenubar first; both ways read the new value from there.
  if (v.cfg) {
    v.cfg->Menubar = v.metaMenubar;
    applyVisualConfig(a);
    return;
  }
  patched(a, patchMenubar(a.draft.Source, v.metaMenubar));
}

void applyPlatformChange(app& a) {
  visualEditor& v = a.visual;
  if (v.cfg) {
    v.cfg->Platform = platformOf(v.metaPlat);
    applyVisualConfig(a);
    return;
  }
  patched(a, patchPlatforms(a.draft.Source, v.metaPlat));
}

void applyLayoutChange(app& a) {
  // Unlike the three operations above, this one sets no field of the record before
  // applyVisualConfig runs.
  if (a.visual.cfg) {
    applyVisualConfig(a);
    return;
  }
  patched(a, patchScriptLayout(a.draft.Source, layoutOfFlags(a.visual)));
}

}  // namespace vf
