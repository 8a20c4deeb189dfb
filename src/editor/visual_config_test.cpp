// The script written from a visual record: every template in both languages
// run in the real engine, the exact JSON of the constant, the line body's
// point parsing, and which texts read back as visual.
#include "editor/visual_config.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "editor/visual_defaults.h"
#include "internal/base/text.h"
#include "internal/engine/engine.h"

namespace vf {
namespace {

using ::testing::HasSubstr;

const Context bg = Context::Background();
// 2023-11-14 22:13 UTC.
const Clock::time_point now = FromUnixMs(1'700'000'000'000);

// What one script yields: meta comes from compiling it, res from running its render.
struct ran {
  engine::Meta meta;
  engine::Result res;
};

// Compiles and runs a script with the same language for both steps. A run error prints the whole
// script with the message. The check is an EXPECT because the fatal ASSERT forms cannot be used in
// a function that returns a value, so the caller goes on with whatever result came back.
ran run(const std::string& src, std::string_view lang = "zh") {
  engine::Script s = Must(engine::CompileLang(bg, "visual.js", src, lang));
  engine::RunOutput out = s.Run(bg, engine::RenderInput{.Lang = std::string(lang)});
  EXPECT_FALSE(out.Err) << out.Err->Message() << "\n" << src;
  return {s.Meta, out.Result};
}

// The block of the result that the record's own items must reach.
Json blockOf(const engine::Result& r, std::string_view type) {
  // A missing block gives a null Json, which then fails the comparison with the record's block
  // instead of reading through an empty optional.
  if (type == "progressBar") return r.ProgressBar ? Json(json::Encode(r.ProgressBar->Items)) : Json();
  if (!r.Chart) return Json();
  const engine::Chart& c = *r.Chart;
  // Ring and donut charts carry both items and a style, so the two are paired to make one
  // comparison cover both.
  if (type == "progressRing") return Json::array({json::Encode(c.Progress), json::Encode(c.Ring)});
  if (type == "donut") return Json::array({json::Encode(c.Slices), json::Encode(c.Donut)});
  if (type == "checklist") return json::Encode(c.Checklist);
  if (type == "kv") return json::Encode(c.KV);
  if (type == "table") return json::Encode(c.Table);
  if (type == "countdown") return json::Encode(c.Countdown);
  if (type == "clock") return json::Encode(c.Clock);
  if (type == "contrib") return json::Encode(c.Contrib);
  if (type == "bento") return json::Encode(c.Bento);
  return c.Series.empty() ? Json() : json::Encode(c.Series[0].Points);
}

// The expected side, taken from the record. Its cases must stay in step with the overload above,
// since the template test compares the two for the same type.
Json blockOf(const visualConfig& c) {
  const std::string_view t = c.Type;
  if (t == "progressBar") return json::Encode(c.Progress);
  if (t == "progressRing") return Json::array({json::Encode(c.Progress), json::Encode(std::optional(c.Ring))});
  if (t == "donut") return Json::array({json::Encode(c.Slices), json::Encode(std::optional(c.Donut))});
  if (t == "checklist") return json::Encode(c.Checklist);
  if (t == "kv") return json::Encode(c.KV);
  if (t == "table") return json::Encode(std::optional(c.Table));
  if (t == "countdown") return json::Encode(c.Countdown);
  if (t == "clock") return json::Encode(std::optional(c.Clock));
  if (t == "contrib") return json::Encode(std::optional(c.Contrib));
  if (t == "bento") return json::Encode(std::optional(c.Bento));
  // The record holds line points only as free text, so the numbers the default line template must
  // parse to are spelled out here. Changing that template's points means changing this list.
  return Json::array({72, 75.5, 74.2, 79, 82.5, 84.1, 86.4});
}

// Each template is filled with its defaults, written, read back and run, then written and run
// again without an icon and with the menu bar off.
TEST(VisualScript, EveryTemplateRunsInBothLanguages) {
  // The icon each body falls back to when the record has none.
  const std::map<std::string, std::string> fallbackIcon = {
      {"progressBar", "zap"},   {"progressRing", "gauge"},        {"donut", "circle-dollar-sign"},
      {"checklist", "activity"}, {"kv", "file-spreadsheet"},      {"table", "file-spreadsheet"},
      {"countdown", "bell"},     {"clock", "calendar-days"},      {"contrib", "sparkles"},
      {"line", "chart-line"},    {"bento", "layout-grid"}};
  // Pins the number of templates, so a new one fails here first. It then needs an entry in
  // fallbackIcon, where at() throws for a missing key, and a case in both blockOf overloads.
  ASSERT_EQ(visualTemplates().size(), 11u);
  for (const visualTemplate& t : visualTemplates()) {
    for (const std::string lang : {"zh", "en"}) {
      SCOPED_TRACE(std::string(t.type) + " " + lang);
      visualConfig c = defaultVisualConfig(t.type, lang, now);
      EXPECT_EQ(c.Type, t.type);
      EXPECT_EQ(c.Icon, t.icon);
      // Set for every type, including those whose body does not pass it on, so that the check on
      // the result's menu bar can tell the two kinds apart.
      c.Menubar = true;
      c.MenuBarCfg = engine::MenuBar{.Title = "T", .Tooltip = "tip"};
      // The two languages also split the platform cases: English narrows to mobile, Chinese leaves
      // the field empty and expects both.
      c.Platform = lang == "en" ? "mobile" : "";
      const std::string src = renderVisualScript(c);
      std::optional<visualConfig> back = parseVisualConfig(src);
      ASSERT_TRUE(back);
      // Comparing the JSON covers every key in the field table in one step.
      EXPECT_EQ(back->toJson(), c.toJson());

      ran r = run(src, lang);
      EXPECT_EQ(r.meta.Name, c.Name);
      EXPECT_EQ(r.meta.Description, c.Description);
      EXPECT_EQ(r.meta.Icon, c.Icon);
      EXPECT_TRUE(r.meta.Menubar);
      const std::vector<std::string> platforms =
          lang == "en" ? std::vector<std::string>{"mobile"} : std::vector<std::string>{"desktop", "mobile"};
      EXPECT_EQ(r.meta.Platforms, platforms);
      EXPECT_EQ(r.res.Title, c.Name);
      EXPECT_EQ(r.res.Icon, c.Icon);
      ASSERT_TRUE(r.res.Layout);
      EXPECT_EQ(r.res.Layout->toJson(), c.Layout.toJson());
      const bool barType = t.type == "progressBar";
      // A progress bar comes back in its own part of the result; the other types come back as a
      // chart named after the type.
      EXPECT_EQ(bool(r.res.ProgressBar), barType);
      if (!barType) {
        ASSERT_TRUE(r.res.Chart);
        EXPECT_EQ(r.res.Chart->Type, t.type);
      }
      EXPECT_EQ(blockOf(r.res, t.type), blockOf(c));
      // The meta flag is on for all types, but only these three bodies hand the menu bar settings
      // to the result.
      const bool passesMenubar = t.type == "kv" || t.type == "table" || t.type == "bento";
      EXPECT_EQ(bool(r.res.MenuBar), passesMenubar);
      if (passesMenubar) {
        EXPECT_EQ(r.res.MenuBar->Tooltip, "tip");
      }

      // MenuBarCfg stays set on purpose: its absence from the second result shows that the flag
      // alone decides.
      c.Icon.clear();
      c.Menubar = false;
      r = run(renderVisualScript(c), lang);
      // The two fallbacks differ: meta uses one icon for all types, while the result uses the one
      // its body names.
      EXPECT_EQ(r.meta.Icon, "sparkles");
      EXPECT_FALSE(r.meta.Menubar);
      EXPECT_EQ(r.res.Icon, fallbackIcon.at(std::string(t.type)));
      EXPECT_FALSE(r.res.MenuBar);
    }
  }
}

TEST(VisualScript, BodiesFallBackLikeTheScript) {
  // The bar block's own defaults without any bar setting.
  visualConfig bar{.Type = "progressBar", .Name = "b", .Progress = {{.Name = "x", .Value = 1, .Max = 2}}};
  ran r = run(renderVisualScript(bar));
  ASSERT_TRUE(r.res.ProgressBar);
  const engine::BarStyle& st = r.res.ProgressBar->Style;
  EXPECT_EQ(st.Style, "neon");
  EXPECT_EQ(st.Track, "dark");
  EXPECT_EQ(st.Glow, 1);
  EXPECT_EQ(st.Segments, 10);
  EXPECT_FALSE(st.Stacked);
  EXPECT_EQ(r.res.Big, "");

  // The bento's hero wins over big and sub.
  visualConfig bento = defaultVisualConfig("bento", "en", now);
  // Both texts are set before the first run, so seeing the hero's value and location proves they
  // take precedence. Removing the hero then brings these two back.
  bento.Big = "big";
  bento.Sub = "sub";
  r = run(renderVisualScript(bento));
  EXPECT_EQ(r.res.Big, "203.0.113.10");
  EXPECT_EQ(r.res.Sub, "China Shanghai Telecom");
  bento.Bento.Hero.reset();
  r = run(renderVisualScript(bento));
  EXPECT_EQ(r.res.Big, "big");
  EXPECT_EQ(r.res.Sub, "sub");

  // platforms: only "desktop" and "mobile" narrow them.
  for (const char* plat : {"tablet", ""}) {
    r = run(renderVisualScript(visualConfig{.Type = "kv", .Name = "k", .Platform = plat}));
    EXPECT_EQ(r.meta.Platforms, (std::vector<std::string>{"desktop", "mobile"})) << plat;
  }
}

TEST(VisualScript, LinePointsAndBig) {
  struct lineCase {
    const char* pts;
    const char* big;
    std::vector<double> points;
    const char* wantBig;
  };
  // Some literals are split in two because a hex escape takes in every hex digit after it: \x8C
  // followed directly by 74 would be read as one longer escape.
  const lineCase cases[] = {
      {"72, 75.5\xEF\xBC\x8C" "74 x 79", "", {72, 75.5, 74, 79}, "79"},  // full-width comma, a word dropped
      {",5kg\xE3\x80\x80" "86.4,,", "", {5, 86.4}, "86.4"},               // ideographic space, empty pieces
      {"", "", {}, "--"},
      {"x y", "12%", {}, "12%"},
      {"1 2", "big", {1, 2}, "big"},
  };
  for (const lineCase& tc : cases) {
    SCOPED_TRACE(tc.pts);
    ran r = run(renderVisualScript(visualConfig{.Type = "line", .Name = "n", .Big = tc.big, .LinePts = tc.pts}));
    EXPECT_EQ(r.res.Big, tc.wantBig);
    // Without points the script returns a null chart, so there is nothing further to compare,
    // whatever the big text is.
    if (tc.points.empty()) {
      EXPECT_FALSE(r.res.Chart);
      continue;
    }
    ASSERT_TRUE(r.res.Chart);
    ASSERT_EQ(r.res.Chart->Series.size(), 1u);
    EXPECT_EQ(r.res.Chart->Series[0].Points, tc.points);
    EXPECT_EQ(r.res.Chart->Series[0].Name, "n");
    EXPECT_EQ(r.res.Chart->Series[0].Color, "#3B82F6");
    EXPECT_EQ(r.res.Chart->Labels.size(), tc.points.size());
    EXPECT_EQ(r.res.Chart->Labels[0], "#1");
    // The axis gets just the first and last label: four points give #1 and #4.
    EXPECT_EQ(r.res.Chart->XLabels,
              (std::vector<std::string>{"#1", "#" + std::to_string(tc.points.size())}));
  }
  // A type outside the eleven draws a line and keeps its name.
  const std::string gauge = renderVisualScript(visualConfig{.Type = "gauge", .Name = "g", .LinePts = "1 2"});
  EXPECT_EQ(run(gauge).res.Chart->Type, "line");
  EXPECT_EQ(parseVisualConfig(gauge)->Type, "gauge");
}

// Compares the script text itself, from the marker through the opening of render, so a change in
// key order, indent, escaping or omitted fields shows up here.
TEST(VisualScript, ConstantIsTheRecordInFieldOrder) {
  visualConfig c{.Type = "kv", .Name = "<b>&\xE2\x80\xA8", .Menubar = true};
  // Single-precision values must print in their short form: 0.1f widened to double would otherwise
  // show as 0.10000000149.
  c.Bar.Height = 0.1f;
  c.Donut.Thickness = 0.28f;
  c.KV = {{.Label = "a", .Value = "1"}};
  const std::string src = renderVisualScript(c);
  EXPECT_THAT(src, ::testing::StartsWith("// @visual-config\nconst CONFIG = {\n  \"type\": \"kv\",\n"));
  const std::string constant = R"({
  "type": "kv",
  "name": "\u003cb\u003e\u0026\u2028",
  "menubar": true,
  "layout": {},
  "bar": {
    "height": 0.1
  },
  "ring": {},
  "donut": {
    "thickness": 0.28
  },
  "kv": [
    {
      "label": "a",
      "value": "1"
    }
  ],
  "clock": {},
  "contrib": {
    "cells": null
  },
  "table": {
    "columns": null,
    "rows": null
  },
  "bento": {}
};

export function meta() {
  return {
    name: CONFIG.name,
    description: CONFIG.description || CONFIG.name,
    version: "1.0.0",
    platforms: ["desktop", "mobile"],
    needs: [],
    icon: CONFIG.icon || "sparkles",
    menubar: !!CONFIG.menubar,
    sources: {},
  };
}

export function render(ctx) {
)";
  // The body of render is not compared here; only its closing lines are checked below.
  EXPECT_THAT(src, HasSubstr(constant));
  EXPECT_THAT(src, ::testing::EndsWith("  };\n}\n"));
  // The escapes decode to the original bytes, so the name survives the round trip.
  EXPECT_EQ(parseVisualConfig(src)->Name, c.Name);
}

TEST(VisualScript, WhatReadsBack) {
  const std::string good = renderVisualScript(visualConfig{.Type = "kv", .Name = "k"});
  const std::string constAt = "const CONFIG = ";
  struct readCase {
    const char* what;
    std::string text;
    bool visual;
  };
  // The CR LF text and the one-line constants miss the exact end pattern and go through the search
  // for a plain }; instead. The object literal is cut out correctly but fails as JSON because its
  // key has no quotes. The wrong kind parses as JSON and fails in fromJson, where text stands for
  // a boolean.
  const readCase cases[] = {
      {"as written", good, true},
      {"CR LF line ends", text::ReplaceAll(good, "\n", "\r\n"), true},
      {"marker after the constant", good.substr(std::string(visualMarker).size() + 1) + "\n// @visual-config\n",
       true},
      {"no marker", good.substr(std::string(visualMarker).size()), false},
      {"empty type", renderVisualScript(visualConfig{.Name = "x"}), false},
      {"object literal", "// @visual-config\nconst CONFIG = {\n  type: \"kv\"\n};\n", false},
      {"wrong kind", "// @visual-config\nconst CONFIG = {\"type\": \"kv\", \"menubar\": \"yes\"};\n", false},
      {"text after the value", "// @visual-config\nconst CONFIG = {\"type\": \"kv\"} x};\n", false},
      {"no end", "// @visual-config\nconst CONFIG = {\"type\": \"kv\"}\n", false},
      {"unknown keys ignored", "// @visual-config\nconst CONFIG = {\"type\": \"kv\", \"extra\": [1]};", true},
      {"no constant", "// @visual-config\nexport function render() { return {}; }\n", false},
  };
  for (const readCase& tc : cases) {
    EXPECT_EQ(parseVisualConfig(tc.text).has_value(), tc.visual) << tc.what;
  }
  // Reading CR LF text must also give the right content, not just some record.
  EXPECT_EQ(parseVisualConfig(text::ReplaceAll(good, "\n", "\r\n"))->Name, "k");
}

}  // namespace
}  // namespace vf
