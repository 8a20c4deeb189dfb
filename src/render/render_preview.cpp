// Shows one canned chart result full size in a window, as the full page of
// a component would: the plotted chart with hover, keys and pin, its readout,
// legend and tiles; or, with --led, the LED full page: a clickable 52-week
// LED contribution grid above five concentric LED rings, animated; or, with
// the name "calendar", the month calendar as the editor previews it, its
// selection starting at --sel (YYYYMMDD). For trying the renderers by hand
// and under Xvfb.
//
//   render_preview [name] [--file charts.json] [--skin mac9] [--dark] [--lang en]
//   render_preview --led [--skin mac9] [--dark] [--lang en]
//   render_preview calendar [--sel 20240131] [--skin mac9] [--dark] [--lang en]
#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "internal/platform/clipboard.h"
#include "internal/platform/window.h"
#include "look/pixel_font.h"
#include "look/skin.h"
#include "look/tr.h"
#include "render/bento.h"
#include "render/chart.h"
#include "render/kinds.h"
#include "render/led_contrib.h"
#include "render/month_calendar.h"
#include "render/progress_ring.h"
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

// A bento result as its full page: the board with its view state; copies go
// to the clipboard and URLs to the browser.
void bentoPage(vf::ui::Frame& f, const vf::engine::BentoSpec& spec, vf::render::bentoViewState& st, float width) {
  using namespace vf;
  ui::Scroll page(f, {.key = "page", .minHeight = 0, .grow = 1});
  skinCard card(f, {.key = "card", .padding = 16});
  const render::bentoOutcome o =
      render::bentoWidgetView(f, &spec, {.key = "full:preview", .size = -1, .full = true, .width = width - 34, .state = &st});
  if (o.copy) platform::copyToClipboard(*o.copy);
  if (o.open) QDesktopServices::openUrl(QUrl(QString::fromStdString(*o.open)));
}

// A year of days from 2024-01-01 with a weekly rhythm, and five rings.
vf::engine::Chart ledPage() {
  vf::engine::Chart c{.Type = "progressRing"};
  vf::engine::ContribSpec g{.Color = "#22C55E", .Unit = " h", .Style = "matrix"};
  const std::time_t first = 1704067200;
  for (int i = 0; i < 364; i++) {
    const std::time_t t = first + std::time_t(i) * 86400;
    std::tm d{};
    gmtime_r(&t, &d);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &d);
    const int v = (i * 7 + i / 5) % 9;
    g.Cells.push_back({.Date = date, .Value = v < 3 ? 0.0 : double(v - 2)});
  }
  c.Contrib = std::move(g);
  c.Ring = vf::engine::RingStyle{.Layout = "concentric", .Size = 200, .Fill = "matrix"};
  for (auto [name, v] : {std::pair{"Move", 92.0}, {"Exercise", 71.0}, {"Stand", 148.0}, {"Sleep", 35.0},
                         {"Focus", 60.0}})
    c.Progress.push_back({.Name = name, .Value = v, .Max = 100});
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vf;
  using namespace vf::render;
  std::string name = "line", file = VF_RENDER_FIXTURES, lang = "zh";
  bool led = false;
  int day = -1;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--file" && i + 1 < argc) file = argv[++i];
    else if (a == "--skin" && i + 1 < argc) setSkin(argv[++i]);
    else if (a == "--lang" && i + 1 < argc) lang = argv[++i];
    else if (a == "--dark") setThemeMode("dark");
    else if (a == "--led") led = true;
    else if (a == "--sel" && i + 1 < argc) day = std::atoi(argv[++i]);
    else name = a;
  }
  QApplication qapp(argc, argv);
  if (auto r = registerPixelFont(); !r) std::fprintf(stderr, "render_preview: %s\n", r.error().Message().c_str());
  setLang(lang);
  if (led) {
    const engine::Chart page = ledPage();
    platform::Window win({.title = "render preview: LED", .width = 1280, .height = 800, .frameless = false},
                         [&](ui::Frame& f) {
                           applySkin(f);
                           ui::Column root(f, {.padding = 24, .gap = 14});
                           skinBackground(f, root);
                           ui::Text(f, "LED", {.size = f.Theme().sizePageTitle, .weight = 600});
                           const float width = f.WindowSize().w - 48;
                           skinCard card(f, {.key = "page", .padding = 16, .gap = 18});
                           matrixContribView(f, &*page.Contrib, &day, true);
                           progressRingView(f, &page, 0, width - 32, 84);
                         });
    win.Show();
    return qapp.exec();
  }
  if (name == "calendar") {
    platform::Window win({.title = "render preview: calendar", .width = 900, .height = 760, .frameless = false},
                         [&](ui::Frame& f) {
                           applySkin(f);
                           ui::Column root(f, {.padding = 24, .gap = 14});
                           skinBackground(f, root);
                           skinCard card(f, {.key = "page", .padding = 16});
                           calendarPreview(f, &day, {}, location::Local, currentLang(), 420);
                         });
    win.Show();
    return qapp.exec();
  }
  const std::optional<engine::Result> result = load(file, name);
  if (!result) {
    std::fprintf(stderr, "render_preview: no result %s in %s\n", name.c_str(), file.c_str());
    return 2;
  }
  const engine::Chart* chart = result->Chart ? &*result->Chart : nullptr;
  int sel = -1, pin = -1;
  render::bentoViewState bento;
  platform::Window win({.title = "render preview: " + name, .width = 1180, .height = 620, .frameless = false},
                       [&](ui::Frame& f) {
                         applySkin(f);
                         ui::Column root(f, {.padding = 24, .gap = 14});
                         skinBackground(f, root);
                         ui::Text(f, result->Title, {.size = f.Theme().sizePageTitle, .weight = 600});
                         const float width = f.WindowSize().w - 48;
                         if (chart && chart->Type == "bento" && chart->Bento) return bentoPage(f, *chart->Bento, bento, width);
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
