/*
 * Holds the built-in templates: the descriptions are written here and each bundle text comes from
 * the embedded files. The table is built once, on first use, and every lookup goes through that
 * one constant copy. Callers get copies, so they may change a Template, for instance clear its
 * Source, without touching the table. Table order is the order of Templates, while TemplateIDs
 * sorts.
 */
#include "internal/bar/templates.h"

#include <algorithm>

#include "internal/bar/bar_internal.h"

namespace vf::bar {

namespace {

// A new template needs an entry here and an embedded file named after its id. The position of an
// entry matters, because Templates returns them in this order.
std::vector<Template> table() {
  // The arguments follow the field order of Template. Most are plain strings, so two swapped ones,
  // such as name and style, would still compile and show up only in the output.
  auto t = [](std::string id, std::string name, std::string style, std::string category, std::string icon,
              std::string description, std::vector<std::string> tags, std::vector<std::string> features,
              std::string notes) {
    // Must run before the return below, which moves id away. For "ops-feed" it asks for
    // "ops-feed.xml" and keeps the text in a string of its own.
    std::string source(embeddedText(id + ".xml"));
    return Template{std::move(id),          std::move(name),     std::move(style), std::move(category),
                    std::move(icon),        std::move(description), 300,           std::move(tags),
                    std::move(features),    std::move(notes),    std::move(source)};
  };
  // The features are display text, so the quotes inside an entry such as material="glass" are part
  // of the string and are escaped again in the JSON.
  return {
      t("native-glass", "Apple Native Glass", "Weather-Bar Translucent Minimal", "system", "gauge",
        "Frameless Apple-native glass layout modeled on Weather Bar: 26px top bar, light 48px tnum Hero, 1px "
        "dividers, hourly curve, and 4px distribution range bars.",
        {"native", "weather", "glass", "minimal", "range"},
        {"material=\"glass\"", "$ui.topBar", "$ui.hero", "$ui.rangeRow", "Chart(area)", "safeArea"},
        "Zero nested bordered cards. Relies on padding [10,16,16,16], gap 14, 1px $ui.divider(), fontWeight 300 "
        "oversized numerals with tnum + contentTransition, and gradient 4px range bars directly on VibrancyGlass."),
      t("bento-glass", "Bento Glass Dashboard", "Frameless Glass Bento", "system", "activity",
        "Edge telemetry with Segmented range switcher, 44px light Hero numeral, monotone reference trend, and "
        "borderless 2x2 KPI tiles.",
        {"glass", "bento", "chart", "segmented", "metrics"},
        {"material=\"glass\"", "$ui.topBar", "$ui.hero", "Segmented", "$ui.statGrid", "Chart(area)"},
        "Uses frameless translucent layering on VibrancyGlass: light 44px Hero paired with a smooth area curve "
        "above a soft borderless 2x2 Bento statGrid."),
      t("quota-ring", "Cookie Quota Ring", "Frameless Session Ring", "developer", "key",
        "CookieJar-authenticated account quota panel with frameless 76px gradient Ring, crisp kv breakdown, and "
        "stale-while-error banner.",
        {"cookie", "ring", "quota", "storage", "session"},
        {"CookieJar", "$vantle.cookies", "$vantle.storage", "Ring(gradient)", "Progress(gradient)"},
        "Frameless glass grouping puts full focus on the 76px gradient Ring and tabular usage rows, preserving "
        "cached data behind $ui.staleError on refresh failure."),
      t("utility-switchboard", "Utility Switchboard", "Frameless Control Center", "productivity", "sliders",
        "First-party macOS Control Center feel: frameless Switch rows separated by 1px dividers, Segmented view "
        "tabs, and plain-icon ListRow actions.",
        {"switch", "listrow", "segmented", "utility", "shortcuts"},
        {"Switch", "ListRow(iconPlain)", "Segmented", "shortcuts", "$vantle.storage"},
        "Eliminates card borders so native Switch toggles and plain-icon ListRows float directly on popover "
        "translucency with crisp 1px hairline dividers."),
      t("ops-feed", "Ops Status Feed", "Calm Glass Incident List", "developer", "server",
        "Compact glass endpoint feed with 26px top bar, Segmented severity filter, pulsing StatusDot rows, and "
        "tabular latencies.",
        {"ops", "status", "listrow", "scroll", "dot"},
        {"$ui.topBar", "ListRow", "StatusDot(pulse)", "Segmented", "Scroll"},
        "Streamlines status scanning with clean single-line endpoints, right-aligned tnum latencies, pulsing "
        "StatusDot indicators, and 1px hairline separation."),
      t("matrix-minimal", "Matrix LED Minimal", "Obsidian HUD & LED Matrix", "system", "cpu",
        "Glowing LED dot-matrix Ring and Progress bars floating directly on obsidian HUD translucency with "
        "monospace telemetry and sparkline.",
        {"matrix", "led", "minimal", "hud", "sparkline"},
        {"material=\"hud\"", "Ring(matrix)", "Progress(matrix)", "Chart(sparkline)", "font=\"mono\""},
        "Removes nested boxes so the glowing obsidian LED matrix Ring, matrix Progress bar, and cyan sparkline "
        "pop cleanly on HUD vibrancy."),
  };
}

const std::vector<Template>& all() {
  // A function-local static is initialised on the first call, and the language makes that happen
  // once even when several threads arrive together. Later calls only read it.
  static const std::vector<Template> t = table();
  return t;
}

}  // namespace

// Keys come out in the order they are put here, which the templates test checks, so moving a line
// changes the output.
Json Template::toJson() const {
  // The source key is left out altogether when Source is empty. A caller that wants a short
  // listing clears the field in its copy; the other keys are written even when they are empty.
  return json::Writer()
      .Put("id", ID)
      .Put("name", Name)
      .Put("style", Style)
      .Put("category", Category)
      .Put("icon", Icon)
      .Put("description", Description)
      .Put("recommendedWidth", RecommendedWidth)
      .Put("tags", Tags)
      .Put("features", Features)
      .Put("designNotes", DesignNotes)
      .PutOmitEmpty("source", Source)
      .Done();
}

// The ids are gathered in table order and then sorted, so "bento-glass" comes first here although
// "native-glass" leads the table.
std::vector<std::string> TemplateIDs() {
  std::vector<std::string> ids;
  for (const Template& t : all()) ids.push_back(t.ID);
  // Comparing std::string goes byte by byte and takes no locale into account, which gives the byte
  // order promised in the header.
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Copies the whole table, bundle texts included; TemplateByID copies just the entry it finds.
std::vector<Template> Templates() { return all(); }

// A linear scan, which is enough for a table this small. The returned copy is the caller's own and
// stays valid whatever happens to other copies.
std::optional<Template> TemplateByID(std::string_view id) {
  for (const Template& t : all())
    if (t.ID == id) return t;
  // No entry has an empty id, so an empty argument ends here like an unknown one.
  return std::nullopt;
}

}  // namespace vf::bar
