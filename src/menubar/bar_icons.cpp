// The page's own line icons, which the icon set lacks: placement rows and
// preview themes, stroked on a 24 x 24 grid in the current colour.
#include <map>
#include <mutex>
#include <string>

#include "menubar/bar_page.h"

namespace vf {

namespace {

// Turns an icon name into a drawable SVG. The shape markup for the name is put between this shared
// opening tag and a closing tag, parsed, and kept in a process-wide cache. An unknown name has no
// markup and gives an empty ui::Svg, which is cached like the others.
constexpr std::string_view head =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" )"
    R"(stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)";

// The frame shared by the menu bar and dock icons. It spans 3 to 21 on both axes, so the added
// line must run over that range to meet both edges: M3 8h18 goes from x 3 to 21.
constexpr std::string_view square = R"(<rect x="3" y="3" width="18" height="18" rx="2"/>)";

std::string bodyOf(std::string_view name) {
  const std::string sq(square);
  if (name == "menubar") return sq + R"(<path d="M3 8h18"/>)";
  if (name == "display") return R"(<rect x="2" y="3" width="20" height="14" rx="2"/><path d="M8 21h8M12 17v4"/>)";
  if (name == "dock-left") return sq + R"(<path d="M9 3v18"/>)";
  if (name == "dock-right") return sq + R"(<path d="M15 3v18"/>)";
  if (name == "dock-bottom") return sq + R"(<path d="M3 15h18"/>)";
  if (name == "shortcut")
    return R"(<rect x="2" y="5" width="20" height="14" rx="2"/>)"
           R"(<path d="M6 10h.01M10 10h.01M14 10h.01M18 10h.01M8 14h8"/>)";
  // A circle split down the middle, its right half hatched.
  if (name == "theme-system")
    return R"(<circle cx="12" cy="12" r="9"/><path d="M12 3v18M12 8l4-3M12 13l6-5M12 18l7-6"/>)";
  if (name == "theme-light")
    return R"(<circle cx="12" cy="12" r="4"/><path d="M12 2v2M12 20v2M4.93 4.93l1.41 1.41M17.66 17.66l1.41 1.41)"
           R"(M2 12h2M20 12h2M6.34 17.66l-1.41 1.41M19.07 4.93l-1.41 1.41"/>)";
  if (name == "theme-dark") return R"(<path d="M12 3a6 6 0 0 0 9 9 9 9 0 1 1-9-9z"/>)";
  return "";
}

}  // namespace

ui::Svg barDrawnIcon(std::string_view name) {
  static std::mutex mu;
  static std::map<std::string, ui::Svg, std::less<>> cache;
  // Held over lookup, parse and insert, so two threads asking for the same new name cannot both
  // parse it.
  std::lock_guard lock(mu);
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  const std::string body = bodyOf(name);
  ui::Svg svg;
  if (!body.empty()) {
    // A parse failure leaves svg empty, and that result is cached too, so a bad shape is not
    // parsed again on each draw.
    if (auto r = ui::ParseSVG(std::string(head) + body + "</svg>")) svg = *r;
  }
  cache.emplace(std::string(name), svg);
  return svg;
}

}  // namespace vf
