// Built-in panel icons and the process-wide cache of parsed SVG drawings.
#include <map>
#include <string>

#include <pugixml.hpp>

#include "internal/barui/barui.h"
#include "internal/barui/barui_internal.h"
#include "internal/base/text.h"

namespace vf::barui {

using namespace vf::text;

namespace {

// Opening tag shared by all built-in icons, whose table entries hold just the inner elements.
// DefaultIcon adds the closing tag.
constexpr std::string_view frame =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" )"
    R"(stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)";

boundedCache<ui::Svg>& svgs() {
  static boundedCache<ui::Svg> c(256);
  return c;
}

// Built once on first use. Keys and values are views into panelIconBodies, so that table must
// outlive the map.
const std::map<std::string_view, std::string_view>& bodies() {
  static const std::map<std::string_view, std::string_view> m = [] {
    std::map<std::string_view, std::string_view> out;
    for (size_t i = 0; i < panelIconCount; i++) out[panelIconBodies[i].name] = panelIconBodies[i].body;
    return out;
  }();
  return m;
}

}  // namespace

// Drawings come from components: a reference to anything outside the
// document (a file, a URL, an embedded picture of unknown size) is refused
// so that drawing an icon never reads a file or the network.
bool svgSelfContained(std::string_view text) {
  // pugixml drops doctype nodes by default, so parse_doctype is needed for the loop below to see
  // one.
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype)) return false;
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_doctype) return false;  // entities may name files
  bool ok = true;
  struct walker : pugi::xml_tree_walker {
    bool* ok;
    bool for_each(pugi::xml_node& n) override {
      if (n.type() == pugi::node_pi) return *ok = false;
      for (pugi::xml_attribute a : n.attributes()) {
        std::string_view name = a.name();
        std::string_view v = TrimSpace(a.value());
        // The suffix test catches xlink:href as well as any other namespace prefix bound to the
        // same attribute.
        const bool ref = name == "href" || name.ends_with(":href") || name == "src";
        // Returning false ends the traversal, so the first bad reference settles the result. An
        // empty reference is refused too.
        if (ref && !v.starts_with("#")) return *ok = false;
        // url(...) in a style or paint attribute may only name a fragment
        for (size_t at = v.find("url("); at != std::string_view::npos; at = v.find("url(", at + 4)) {
          std::string_view rest = TrimSpace(v.substr(at + 4));
          // Allows for a quoted target, so url('#g') is accepted like url(#g).
          if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'')) rest.remove_prefix(1);
          if (!rest.starts_with("#")) return *ok = false;
        }
      }
      if (std::string_view(n.name()) == "style" && std::string_view(n.child_value()).find("@import") != std::string_view::npos)
        return *ok = false;
      return true;
    }
  } w;
  // Must be set before traverse, since for_each writes through this pointer.
  w.ok = &ok;
  doc.traverse(w);
  return ok;
}

// The cache is read before the reference check because just texts that passed it are ever stored.
// Empty, refused and unparsable texts all return an empty drawing.
ui::Svg ParseSVG(std::string_view text) {
  if (text.empty()) return {};
  std::string key(text);
  if (auto hit = svgs().Get(key)) return *hit;
  if (!svgSelfContained(text)) return {};
  auto parsed = ui::ParseSVG(text);
  if (!parsed) return {};  // failures are not cached
  svgs().Put(std::move(key), *parsed);
  return *parsed;
}

// Turns "lucide:arrow.up" into "arrow-up"; the bare prefix "lucide:" becomes an empty name, which
// callers treat as no icon.
std::string cleanIconName(std::string_view name) {
  if (name.size() > 6 && name.starts_with("lucide:")) name.remove_prefix(7);
  return ReplaceAll(TrimSpace(name), ".", "-");
}

ui::Svg DefaultIcon(std::string_view name) {
  const std::string n = cleanIconName(name);
  if (n.empty()) return {};
  auto it = bodies().find(n);
  if (it == bodies().end()) return {};
  std::string doc;
  // The 6 is the length of the closing svg tag.
  doc.reserve(frame.size() + it->second.size() + 6);
  doc.append(frame).append(it->second).append("</svg>");
  // Goes through ParseSVG so that built-in icons share its cache, keyed by the whole document
  // text.
  return ParseSVG(doc);
}

std::vector<std::string> DefaultIconNames() {
  std::vector<std::string> out;
  // Reads the table itself, so names keep the table's order rather than the map's sorted one.
  for (size_t i = 0; i < panelIconCount; i++) out.emplace_back(panelIconBodies[i].name);
  return out;
}

size_t svgCacheSize() { return svgs().Size(); }

ui::Svg RenderOptions::lookupIcon(std::string_view name) const {
  const std::string n = cleanIconName(name);
  if (n.empty()) return {};
  // Built-in icons win, so IconLookup cannot replace one; it is asked just for names they lack, in
  // cleaned form.
  if (ui::Svg s = DefaultIcon(n); !s.Empty()) return s;
  if (IconLookup) return IconLookup(n);
  return {};
}

}  // namespace vf::barui
