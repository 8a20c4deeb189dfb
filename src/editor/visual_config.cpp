/*
 * Turns a no-code widget record into a JavaScript module and reads the record back out of such a
 * text. One field table drives the JSON in both directions. The writer puts down the marker, the
 * constant, a fixed meta function and a render body picked by the record's type. The reader relies
 * on the same marker and prefix and on how the indented JSON ends, so the two must change
 * together.
 */
#include "editor/visual_config.h"

namespace vf {

namespace {

using json::OmitEmpty;

// Shared by toJson and fromJson, so a key added here is both written and read. The order of the
// calls is the order of the keys in the script. Fields without OmitEmpty are written even when
// unset, so an untouched layout still shows as {}.
constexpr auto configFields = [](auto& c, auto& x) {
  c.Field("type", x.Type).Field("name", x.Name).Field("description", x.Description, OmitEmpty)
      .Field("icon", x.Icon, OmitEmpty).Field("big", x.Big, OmitEmpty).Field("sub", x.Sub, OmitEmpty)
      .Field("menubar", x.Menubar, OmitEmpty).Field("menubarCfg", x.MenuBarCfg, OmitEmpty)
      .Field("platform", x.Platform, OmitEmpty).Field("layout", x.Layout).Field("bar", x.Bar)
      .Field("ring", x.Ring).Field("progress", x.Progress, OmitEmpty).Field("donut", x.Donut)
      .Field("slices", x.Slices, OmitEmpty).Field("checklist", x.Checklist, OmitEmpty)
      .Field("kv", x.KV, OmitEmpty).Field("countdown", x.Countdown, OmitEmpty).Field("clock", x.Clock)
      .Field("contrib", x.Contrib).Field("table", x.Table).Field("bento", x.Bento)
      .Field("lineLabel", x.LineLabel, OmitEmpty).Field("lineColor", x.LineColor, OmitEmpty)
      .Field("linePts", x.LinePts, OmitEmpty);
};

constexpr std::string_view constPrefix = "const CONFIG = ";

// The result keys every body shares, after its own opening lines.
std::string head(std::string_view icon, std::string_view big, std::string_view sub) {
  // The icon is pasted inside quotes as text, while big and sub are pasted bare and must be
  // JavaScript expressions. The object stays open for the widget block until tail closes it.
  std::string s = "  return {\n    title: CONFIG.name,\n    icon: CONFIG.icon || \"";
  s += icon;
  s += "\",\n    big: ";
  s += big;
  s += ",\n    sub: ";
  s += sub;
  s += ",\n    lines: [],\n    layout: CONFIG.layout,\n";
  return s;
}

constexpr std::string_view plainBig = "CONFIG.big || \"\"";
constexpr std::string_view plainSub = "CONFIG.sub || \"\"";
// Settings kept in the record reach the result only while the menubar flag is on.
constexpr std::string_view menubarLine = "    menubar: CONFIG.menubar ? CONFIG.menubarCfg : undefined,\n";
constexpr std::string_view tail = "  };\n";

// A body whose widget block is one chart object.
std::string chartBody(std::string_view icon, std::string_view chart, bool menubar) {
  std::string s = head(icon, plainBig, plainSub);
  s += "    chart: ";
  s += chart;
  s += ",\n";
  if (menubar) s += menubarLine;
  s += tail;
  return s;
}

std::string progressBarBody() {
  // The bar constant must come before head, which opens the return statement. The || operator also
  // replaces 0, so a glow of 0 comes out as 1 and segments of 0 as 10.
  std::string s = "  const bar = CONFIG.bar || {};\n";
  s += head("zap", plainBig, plainSub);
  s += "    progressBar: {\n"
       "      style: bar.style || \"neon\",\n"
       "      height: bar.height || 0,\n"
       "      track: bar.track || \"dark\",\n"
       "      glow: bar.glow || 1,\n"
       "      segments: bar.segments || 10,\n"
       "      rows: bar.rows || 0,\n"
       "      cols: bar.cols || 0,\n"
       "      total: bar.total || 0,\n"
       "      stacked: bar.stacked,\n"
       "      animate: bar.animate,\n"
       "      hideLabel: !!bar.hideLabel,\n"
       "      items: CONFIG.progress || [],\n"
       "    },\n";
  s += tail;
  return s;
}

std::string bentoBody() {
  // Without a hero this is an empty object, so hero.value is undefined and the text falls through
  // to CONFIG.big.
  std::string s = "  const hero = (CONFIG.bento && CONFIG.bento.hero) || {};\n";
  s += head("layout-grid", "hero.value || CONFIG.big || \"\"", "hero.location || CONFIG.sub || \"\"");
  s += "    chart: { type: \"bento\", bento: CONFIG.bento },\n";
  s += menubarLine;
  s += tail;
  return s;
}

// Points split at runs of commas, full-width commas and white space; pieces
// that start with no number are dropped.
std::string lineBody() {
  // For ",5kg x" the pieces are empty, 5kg and x; parseFloat gives NaN, 5 and NaN, and the filter
  // leaves the one point 5. The doubled backslashes keep the escapes for the JavaScript regular
  // expression.
  std::string s =
      "  const pts = String(CONFIG.linePts || \"\").split(/[,\\uFF0C\\s]+/)\n"
      "    .map((p) => parseFloat(p)).filter((v) => !Number.isNaN(v));\n"
      "  const labels = pts.map((_, i) => \"#\" + (i + 1));\n"
      "  const chart = pts.length === 0 ? null : {\n"
      "    type: \"line\",\n"
      "    series: [{ name: CONFIG.lineLabel || CONFIG.name, color: CONFIG.lineColor || \"#3B82F6\", points: pts }],\n"
      "    labels: labels,\n"
      "    xLabels: [labels[0], labels[labels.length - 1]],\n"
      "  };\n";
  // The record's own text wins, then the last point, then two dashes: points 1 and 2 show 2.
  s += head("chart-line", "CONFIG.big || (pts.length > 0 ? String(pts[pts.length - 1]) : \"--\")", plainSub);
  s += "    chart: chart,\n";
  s += tail;
  return s;
}

std::string renderBody(std::string_view type) {
  if (type == "progressBar") return progressBarBody();
  if (type == "progressRing")
    return chartBody("gauge", "{ type: \"progressRing\", ring: CONFIG.ring, progress: CONFIG.progress || [] }", false);
  if (type == "donut")
    return chartBody("circle-dollar-sign", "{ type: \"donut\", donut: CONFIG.donut, slices: CONFIG.slices || [] }",
                     false);
  if (type == "checklist")
    return chartBody("activity", "{ type: \"checklist\", checklist: CONFIG.checklist || [] }", false);
  if (type == "kv") return chartBody("file-spreadsheet", "{ type: \"kv\", kv: CONFIG.kv || [] }", true);
  if (type == "table") return chartBody("file-spreadsheet", "{ type: \"table\", table: CONFIG.table }", true);
  if (type == "countdown")
    return chartBody("bell", "{ type: \"countdown\", countdown: CONFIG.countdown || [] }", false);
  if (type == "clock") return chartBody("calendar-days", "{ type: \"clock\", clock: CONFIG.clock }", false);
  if (type == "contrib") return chartBody("sparkles", "{ type: \"contrib\", contrib: CONFIG.contrib }", false);
  if (type == "bento") return bentoBody();
  return lineBody();
}

std::string_view platformsLiteral(std::string_view platform) {
  if (platform == "mobile") return R"(["mobile"])";
  if (platform == "desktop") return R"(["desktop"])";
  return R"(["desktop", "mobile"])";
}

}  // namespace

Json visualConfig::toJson() const { return json::Write(*this, configFields); }

vf::Result<visualConfig> visualConfig::fromJson(const Json& j) {
  return json::Read<visualConfig>(j, "visualConfig", configFields);
}

std::string renderVisualScript(const visualConfig& cfg) {
  std::string s;
  s.reserve(4096);
  s += visualMarker;
  s += '\n';
  s += constPrefix;
  // An indent of 2 leaves the outer closing brace at the start of its line, while nested braces
  // are indented and line breaks inside strings are escaped. The first line holding just }; is
  // therefore the end of the constant, which parseVisualConfig looks for.
  s += json::DumpIndent(cfg.toJson(), 2);
  s += ";\n\nexport function meta() {\n  return {\n"
       "    name: CONFIG.name,\n"
       "    description: CONFIG.description || CONFIG.name,\n"
       "    version: \"1.0.0\",\n"
       "    platforms: ";
  s += platformsLiteral(cfg.Platform);
  s += ",\n"
       "    needs: [],\n"
       "    icon: CONFIG.icon || \"sparkles\",\n"
       "    menubar: !!CONFIG.menubar,\n"
       "    sources: {},\n"
       "  };\n}\n\nexport function render(ctx) {\n";
  s += renderBody(cfg.Type);
  s += "}\n";
  return s;
}

std::optional<visualConfig> parseVisualConfig(std::string_view text) {
  if (text.find(visualMarker) == std::string_view::npos) return std::nullopt;
  const size_t at = text.find(constPrefix);
  if (at == std::string_view::npos) return std::nullopt;
  const size_t start = at + constPrefix.size();
  size_t end = text.find("\n};\n", start);
  if (end != std::string_view::npos) {
    end += 2;  // just past the closing brace
  } else {
    // Reached when line ends are CR LF or the constant sits on one line. Adding 1 keeps the brace
    // and leaves out the semicolon, which JSON does not allow.
    end = text.find("};", start);
    if (end == std::string_view::npos) return std::nullopt;
    end += 1;
  }
  Result<Json> j = json::Parse(text.substr(start, end - start));
  if (!j) return std::nullopt;
  Result<visualConfig> cfg = visualConfig::fromJson(*j);
  if (!cfg || cfg->Type.empty()) return std::nullopt;
  return std::move(*cfg);
}

}  // namespace vf
