// Shows one canned chart result full size in a window, as the full page of
// a component would: the plotted chart with hover, keys and pin, its readout,
// legend and tiles. For trying the renderers by hand and under Xvfb.
//
//   render_preview [name] [--file charts.json] [--skin mac9] [--dark] [--lang en]
#include <QApplication>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "internal/platform/window.h"
#include "look/pixel_font.h"
#include "look/skin.h"
#include "look/tr.h"
#include "render/chart.h"
#include "render/kinds.h"
#include "render/stats.h"

namespace {

std::optional<vf::engine::Result> load(const std::string& file, const std::string& name) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  auto j = vf::json::Parse(text.str());
  if (!j || !j->contains(name)) return std::nullopt;
  auto r = vf::engine::Result::fromJson((*j)[name]);
  if (!r) return std::nullopt;
  return *r;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vf;
  using namespace vf::render;
  std::string name = "line", file = VF_RENDER_FIXTURES, lang = "zh";
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--file" && i + 1 < argc) file = argv[++i];
    else if (a == "--skin" && i + 1 < argc) setSkin(argv[++i]);
    else if (a == "--lang" && i + 1 < argc) lang = argv[++i];
    else if (a == "--dark") setThemeMode("dark");
    else name = a;
  }
  QApplication qapp(argc, argv);
  if (auto r = registerPixelFont(); !r) std::fprintf(stderr, "render_preview: %s\n", r.error().Message().c_str());
  setLang(lang);
  const std::optional<engine::Result> result = load(file, name);
  if (!result) {
    std::fprintf(stderr, "render_preview: no result %s in %s\n", name.c_str(), file.c_str());
    return 2;
  }
  const engine::Chart* chart = result->Chart ? &*result->Chart : nullptr;
  int sel = -1, pin = -1;
  platform::Window win({.title = "render preview: " + name, .width = 1180, .height = 620, .frameless = false},
                       [&](ui::Frame& f) {
                         applySkin(f);
                         ui::Column root(f, {.padding = 24, .gap = 14});
                         skinBackground(f, root);
                         ui::Text(f, result->Title, {.size = f.Theme().sizePageTitle, .weight = 600});
                         const float width = f.WindowSize().w - 48;
                         {
                           skinCard card(f, {.key = "page", .padding = 16, .gap = 10});
                           const outcome o = Chart(f, chart, {.height = 340, .sel = sel, .pin = pin,
                                                              .interactive = true, .now = f.Now()});
                           o.applyTo(&sel, &pin);
                           Detail(f, chart, sel, Platform::Desktop);
                           legendRow(f, chart);
                         }
                         const pageInfo page{.contentWidth = width, .compact = width < 640};
                         if (!result->Stats.empty()) statsTiles(f, page, result->Stats);
                         else if (!kindTiles(f, chart, page)) statTiles(f, page, summarize(chart));
                       });
  win.Show();
  return qapp.exec();
}
