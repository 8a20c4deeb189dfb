// The home board: start-up to the first painted board of the built-in cards
// (sources on a loopback fake, through the test upstream hook; the second and
// later starts read them from the disk cache), one frame of a settled board of
// 24 cards at 1280x800 (also with a screen reader listening), the switch of
// its size preset, and the resident memory with those 24 cards.
// BM_ProgramRSS starts the program itself on the display of the run
// (xvfb-run -a -s "-screen 0 1400x900x24") with 13 and 24 cards and reports
// its resident memory once the board has settled; BM_ProgramRSSAfterSwitches
// switches its skin, dark mode and language in the settings window and back
// while the cards load (clicks sent by xdotool where the same window drawn
// headless has them) and reports its memory just after and once settled,
// beside a run that never switched.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include "app/app.h"
#include "home/views.h"
#include "internal/base/files.h"
#include "internal/cred/vault.h"
#include "internal/net/server.h"
#include "internal/proc/proc.h"
#include "internal/ui/headless.h"
#include "look/skin.h"
#include "look/tr.h"
#include "scripts/fixture_upstream.h"
#include "shell/routes.h"
#include "shell/settings_window.h"

namespace vf {
namespace {

// The loopback stand-in for the public services, made once.
void upstream() {
  static std::unique_ptr<net::LoopbackServer> server = [] {
    auto s = scripts::StartFixtureUpstream();
    ::setenv("VELLUMFIELD_TEST_UPSTREAM", s->BaseURL().c_str(), 1);
    return s;
  }();
}

std::filesystem::path tempDir(const char* name) {
  auto d = std::filesystem::temp_directory_path() / (std::string("vf-home-bench-") + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(d);
  return d;
}

std::unique_ptr<app> openApp(const std::filesystem::path& dir) {
  auto a = Must(newApp(dir, {.secrets = std::make_shared<cred::MemoryBackend>()}));
  setLang("zh");
  setSkin("");
  setThemeMode("light");
  return a;
}

long rssKB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return 0;
}

// A new app on a seeded data folder with its disk cache filled, then its
// first painted frame of the board.
void BM_StartupToFirstBoard(benchmark::State& state) {
  ui::EnsureGuiApp();
  upstream();
  const auto dir = tempDir("start");
  { openApp(dir); }  // seeds the folder and fills the disk cache once
  for (auto _ : state) {
    auto a = openApp(dir);
    a->attachLoop({});  // runs go to background tasks; the board shows the saved results meanwhile
    ui::Headless h({.size = {1280, 800}});
    ui::View v = [&](ui::Frame& f) { view(f, *a); };
    h.Frame(v);
    benchmark::DoNotOptimize(h.Texts().size());
    state.PauseTiming();
    a.reset();
    state.ResumeTiming();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StartupToFirstBoard)->Unit(benchmark::kMillisecond)->Iterations(5);

// Adds n home cards of a small script with a chart.
void addCards(app& a, int n) {
  for (int i = 0; i < n; ++i) {
    const std::string id = "extra-" + std::to_string(i);
    Must(a.store->SaveScript({.ID = id, .Name = id,
                              .Source = "export function meta(){return {name:'" + id + "'}}\n"
                                        "export function render(){return {big:'" + std::to_string(i * 7) +
                                        " kg', sub:'s', chart:{type:'line', series:[{name:'a', points:[1,4,2,5,3,6]}]}}}\n",
                              .Home = true}));
  }
  a.saveSettings();
}

// One frame of a settled board of 24 cards, as a window draws it: painted
// whole or over the frame before; described to assistive technology or not.
void settledFrame24(benchmark::State& state, bool whole, bool describing) {
  ui::EnsureGuiApp();
  upstream();
  const auto dir = tempDir("frame");
  auto a = openApp(dir);
  addCards(*a, 11);
  ui::Headless h({.size = {1280, 800}, .whole = whole});
  h.host().SetDescribing(describing);
  ui::View v = [&](ui::Frame& f) { view(f, *a); };
  h.Settle(v);
  const size_t cards = activeHomeScripts(*a).size();
  for (auto _ : state) h.Frame(v);
  state.counters["cards"] = double(cards);
  state.counters["nodes"] = double(h.host().Description().size());
  state.counters["rss_mb"] = double(rssKB()) / 1024;
  a.reset();
  std::filesystem::remove_all(dir);
}

// Painted whole (argument 1, as a window's first frame or one after rest) or
// over the frame before, where only what looks different is painted (0).
void BM_SettledFrame24(benchmark::State& state) { settledFrame24(state, state.range(0) == 1, false); }
BENCHMARK(BM_SettledFrame24)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The S / M / L size switch of a settled board of 24 cards: the switch and
// the frame that shows the board at the new size, painted over the one
// before, as the segmented control's press does in the window. runs_dropped
// counts the card results each switch threw away to run again (a size
// changes no card's data).
void BM_SizeSwitch24(benchmark::State& state) {
  ui::EnsureGuiApp();
  upstream();
  const auto dir = tempDir("size");
  auto a = openApp(dir);
  addCards(*a, 11);
  ui::Headless h({.size = {1280, 800}});
  ui::View v = [&](ui::Frame& f) { view(f, *a); };
  h.Settle(v);
  const size_t cards = activeHomeScripts(*a).size();
  int64_t preset = a->home.cardSize;
  size_t runs = 0, switches = 0;
  for (auto _ : state) {
    preset = (preset + 1) % 3;
    const size_t before = a->runs.size();
    switchSizePreset(*a, preset);
    runs += before - std::min(before, a->runs.size());
    h.Frame(v);
    switches++;
    state.PauseTiming();
    h.Settle(v);
    state.ResumeTiming();
  }
  state.counters["cards"] = double(cards);
  state.counters["runs_dropped"] = switches ? double(runs) / double(switches) : 0;
  a.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SizeSwitch24)->Unit(benchmark::kMillisecond);

// The same frame over the frame before with a screen reader listening: the
// frame described and diffed against the last (argument 1) or not (0). The
// difference is what a reader costs each frame.
void BM_SettledFrame24Described(benchmark::State& state) { settledFrame24(state, false, state.range(0) == 1); }
BENCHMARK(BM_SettledFrame24Described)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The program on a data folder holding `range(0)` home cards, measured from
// /proc once its runs have ended and its idle script engines have gone.
void BM_ProgramRSS(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs a display: run under xvfb-run");
    return;
  }
  upstream();
  const auto dir = tempDir("rss");
  {
    ui::EnsureGuiApp();
    auto a = openApp(dir);
    addCards(*a, int(state.range(0)) - int(activeHomeScripts(*a).size()));
  }
  const std::string settle = std::to_string(state.range(1));
  std::map<std::string, double> kb;
  for (auto _ : state) {
    auto out = proc::Run(Context::Background(),
                         {.Shell = "'" VF_PROGRAM "' & p=$!; sleep " + settle +
                                   "; grep -E '^(Rss|Anonymous|Pss_File):' /proc/$p/smaps_rollup; kill $p; wait $p",
                          .Env = {{"VELLUMFIELD_DATA", dir.string()}, {"QT_QPA_PLATFORM", "xcb"}},
                          .Timeout = std::chrono::seconds(state.range(1) + 30)});
    if (!out || out->Stdout.empty()) {
      state.SkipWithError("the program did not run");
      break;
    }
    std::istringstream in(out->Stdout);
    std::string key;
    double v;
    while (in >> key >> v) {
      kb[key] = v;
      in.ignore(1 << 10, '\n');
    }
  }
  state.counters["cards"] = double(state.range(0));
  state.counters["rss_mb"] = kb["Rss:"] / 1024;
  state.counters["anon_mb"] = kb["Anonymous:"] / 1024;
  state.counters["file_mb"] = kb["Pss_File:"] / 1024;
  std::filesystem::remove_all(dir);
}
// Cards, then seconds to settle: past the idle life of script engines.
BENCHMARK(BM_ProgramRSS)->Args({13, 16})->Args({24, 16})->Iterations(1)->Unit(benchmark::kSecond);

// One click in the settings window: the label of a choice in the row of key,
// in the look and language the window has before it.
struct lookClick {
  std::string lang, skin, mode, key, label;
};

// Where the settings window (780x640, the appearance tab) shows each click's
// label, drawn headless over the data folder in the look before that click.
std::vector<ui::Point> clickPoints(const std::filesystem::path& dir, const std::vector<lookClick>& clicks) {
  auto a = Must(newApp(dir, {.secrets = std::make_shared<cred::MemoryBackend>()}));
  std::vector<ui::Point> out;
  for (const lookClick& c : clicks) {
    setLang(c.lang);
    setSkin(c.skin);
    setThemeMode(c.mode);
    a->langIdx = c.lang == "en" ? 2 : 1;
    a->skinIdx = c.skin == "mac9" ? 1 : 0;
    a->themeIdx = c.mode == "dark" ? 2 : 1;
    ui::Headless h({.size = {780, 640}});
    ui::View v = [&](ui::Frame& f) { settingsView(f, *a); };
    h.Settle(v);
    const std::optional<ui::Rect> row = h.RectOf(c.key);
    for (const ui::LaidText& t : h.Texts()) {
      const ui::Point mid{t.rect.x + t.rect.w / 2, t.rect.y + t.rect.h / 2};
      if (row && t.text == c.label && row->Contains(mid)) {
        out.push_back(mid);
        break;
      }
    }
  }
  return out;
}

// The program with the built-in cards on a fresh data folder, measured from
// /proc twice: once settled with the settings window open, and once after
// ten switches of skin, dark mode and language clicked in that window while
// the cards still load, back to the first look, just after the clicks and
// settled again. The goal is the switched program settled within 15 MB of
// the one that never switched.
void BM_ProgramRSSAfterSwitches(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs a display: run under xvfb-run");
    return;
  }
  upstream();
  const auto dir = tempDir("switch");
  ui::EnsureGuiApp();
  {
    auto a = openApp(dir);
    a->set.Lang = "zh";
    a->set.Skin = "";
    a->set.ThemeMode = "light";
    a->saveSettings();
  }
  const std::vector<lookClick> clicks{
      {"zh", "", "light", "skin", "Mac OS 9"}, {"zh", "mac9", "light", "mode", "深色"},
      {"zh", "mac9", "dark", "lang", "English"}, {"en", "mac9", "dark", "skin", "Default"},
      {"en", "", "dark", "mode", "Light"},       {"en", "", "light", "lang", "中文"},
      {"zh", "", "light", "mode", "深色"},       {"zh", "", "dark", "lang", "English"},
      {"en", "", "dark", "mode", "Light"},       {"en", "", "light", "lang", "中文"},
  };
  const std::vector<ui::Point> at = clickPoints(dir, clicks);
  setLang("zh");
  setSkin("");
  setThemeMode("light");
  if (at.size() != clicks.size()) {
    state.SkipWithError("a choice is not in the settings window");
    return;
  }
  // Both runs start from the same fresh folder: nothing cached, every card loads.
  const auto calm = tempDir("switch-calm");
  std::filesystem::remove_all(calm);
  std::filesystem::copy(dir, calm, std::filesystem::copy_options::recursive);
  const std::string settle = std::to_string(state.range(0));
  const std::string rss = "grep -E '^Rss:' /proc/$p/smaps_rollup; ";
  // The program on a folder, its settings window open at 780x640 as soon as
  // the main window (the largest visible one with the program's name) shows.
  auto start = [&](const std::filesystem::path& data) {
    return "VELLUMFIELD_DATA='" + data.string() + "' '" VF_PROGRAM "' & p=$!; "
           "xdotool search --sync --onlyvisible --name '观澜台' >/dev/null; sleep 0.5; "
           "m=$(for w in $(xdotool search --onlyvisible --name '观澜台'); do "
           "eval $(xdotool getwindowgeometry --shell $w); echo $((WIDTH*HEIGHT)) $w; done | "
           "sort -n | tail -1 | cut -d' ' -f2); "
           "xdotool key --window $m ctrl+comma; s=$(xdotool search --sync --onlyvisible --name '^设置$'); "
           "xdotool windowsize $s 780 640; ";
  };
  std::string script = start(calm) + "sleep " + settle + "; echo calm: $(grep -E '^Rss:' /proc/$p/smaps_rollup | "
                       "tr -s ' ' | cut -d' ' -f2); kill $p; wait $p; " +
                       start(dir) + "sleep 0.5; ";
  // halfway, the switched look must be stored: the clicks landed
  const std::string data = "'" + (dir / "data.json").string() + "'";
  for (size_t i = 0; i < at.size(); ++i) {
    script += "xdotool mousemove --window $s " + std::to_string(int(at[i].x)) + " " + std::to_string(int(at[i].y)) +
              " click 1; sleep 0.4; ";
    if (i == 2) script += "echo switched: $(grep -o -E '\"(mac9|dark|en)\"' " + data + " | sort -u | wc -l); ";
  }
  script += rss + "sleep " + settle + "; " + rss + "kill $p; wait $p";
  std::map<std::string, std::vector<double>> got;
  for (auto _ : state) {
    auto out = proc::Run(Context::Background(),
                         {.Shell = script,
                          .Env = {{"QT_QPA_PLATFORM", "xcb"}},
                          .Timeout = std::chrono::seconds(3 * state.range(0) + 90)});
    std::istringstream in(out ? out->Stdout : "");
    std::string key;
    double v;
    while (in >> key >> v) {
      got[key].push_back(v);
      in.ignore(1 << 10, '\n');
    }
  }
  const std::vector<double>& kb = got["Rss:"];
  if (kb.size() != 2 || got["calm:"].size() != 1) {
    state.SkipWithError("the program did not run");
  } else if (got["switched:"].empty() || got["switched:"][0] < 3) {
    state.SkipWithError("the clicks did not switch the look");
  } else {
    state.counters["calm_mb"] = got["calm:"][0] / 1024;
    state.counters["switched_mb"] = kb[0] / 1024;
    state.counters["settled_mb"] = kb[1] / 1024;
    state.counters["grown_mb"] = (kb[1] - got["calm:"][0]) / 1024;
  }
  std::filesystem::remove_all(dir);
  std::filesystem::remove_all(calm);
}
// Seconds to settle: 16, and 80, past the 75 s idle life of the last script
// engine, where the goal is read.
BENCHMARK(BM_ProgramRSSAfterSwitches)->Arg(16)->Arg(80)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vf
