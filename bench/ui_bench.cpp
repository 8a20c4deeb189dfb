// One frame of the interface toolkit headless: build, lay out and paint a page
// of 200 mixed elements (cards with texts, chips, icons, painted sparklines,
// borders, radii and shadows in a wrapping row inside a scroll area).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "internal/ui/headless.h"
#include "internal/ui/ui.h"

namespace {

using namespace vf::ui;

constexpr const char* IconSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" )"
    R"(stroke="currentColor" stroke-width="2"><path d="M3 3v16a2 2 0 0 0 2 2h16"/><path d="m19 9-5 5-4-4-3 3"/></svg>)";

void page(Frame& f, const Svg& icon, int* count) {
  int n = 0;
  Scroll sc(f, {.key = "page", .padding = 24});
  n++;
  Row grid(f, {.gap = 16, .wrap = true});
  n++;
  for (int i = 0; i < 20; i++) {
    const std::string id = "card-" + std::to_string(i);
    Column card(f, {.key = id, .width = 280, .padding = 14, .gap = 8, .background = Color::Hex(0xFFFFFF),
                    .radius = 14, .border = 1, .borderColor = Color::Hex(0x1C1917, 0x16)});
    card.AddShadow({.y = 1, .blur = 2, .color = Color::Hex(0x1C1917, 0x09)});
    {
      Row head(f, {.gap = 8, .align = Align::Center});
      Icon(f, icon, {.size = 16, .color = Color::Hex(0x23537A)});
      Text(f, "数据源 " + std::to_string(i) + " · 每分钟", {.size = 13.5f, .weight = 600, .singleLine = true})
          .MinWidth(0)
          .Grow();
      Row chip(f, {.padding = {2, 7}, .background = Color::Hex(0xC53D3D, 0x17), .radius = 6});
      Text(f, "▲ " + std::to_string(i % 7) + ".25%", {.size = 11, .weight = 550, .color = Color::Hex(0xC53D3D),
                                                     .tabular = true, .noWrap = true});
    }
    Text(f, std::to_string(1000 + i * 37) + ".42", {.size = 20, .weight = 650, .tabular = true});
    Canvas(f, {.height = 40}, [i](Painter& p, Rect r) {
      Path line;
      for (int k = 0; k < 24; k++) {
        float x = r.x + r.w * float(k) / 23, y = r.y + r.h * (0.5f + 0.4f * std::sin(float(k + i) * 0.6f));
        if (k == 0) line.MoveTo(x, y);
        else line.LineTo(x, y);
      }
      p.StrokePath(line, {.width = 1.5f, .cap = Cap::Round, .join = Join::Round}, Brush::Solid(Color::Hex(0x23537A)));
    });
    Row foot(f, {.gap = 8});
    Text(f, "更新于 12:0" + std::to_string(i % 10), {.size = 11, .color = Color::Hex(0x8F8B82)});
    Text(f, "正常", {.size = 11, .color = Color::Hex(0x1F7A5A)});
    n += 10;
  }
  *count = n;
}

void BM_PageFrame(benchmark::State& state) {
  Headless h({.size = {1280, 800}});
  Svg icon = *ParseSVG(IconSvg);
  int count = 0;
  auto view = [&](Frame& f) { page(f, icon, &count); };
  h.Frame(view);  // shapes the texts once, as a running window would have
  for (auto _ : state) h.Frame(view);
  state.counters["elements"] = count;
}
BENCHMARK(BM_PageFrame)->Unit(benchmark::kMillisecond);

// The toolkit's own share: building the tree and laying it out, no painting.
void BM_PageLayout(benchmark::State& state) {
  Headless h({.size = {1280, 800}});
  Svg icon = *ParseSVG(IconSvg);
  int count = 0;
  auto view = [&](Frame& f) { page(f, icon, &count); };
  h.Frame(view);
  for (auto _ : state) h.host().RunFrame({.size = {1280, 800}}, view, nullptr);
  state.counters["elements"] = count;
}
BENCHMARK(BM_PageLayout)->Unit(benchmark::kMillisecond);

// One keystroke in the code editor holding a 3,000-line source, in the
// middle of the text, with the frame it causes (built, laid out, painted).
// Typing and erasing alternate so the text keeps its size.
void BM_CodeKeystroke(benchmark::State& state) {
  Headless h({.size = {1280, 800}});
  std::string text;
  for (int i = 0; i < 3000; i++)
    text += "  const value" + std::to_string(i) + " = compute(ctx, " + std::to_string(i) + "); // 第 " +
            std::to_string(i) + " 行\n";
  auto view = [&](Frame& f) {
    Column root(f, {.padding = 24});
    CodeEditor(f, text, {.key = "code", .rows = 33}).el.FillWidth();
  };
  h.Frame(view);
  h.Click({400, 40});
  h.Frame(view);
  for (int i = 0; i < 1500; i++) h.KeyPress(Key::Down);
  h.Frame(view);
  bool typed = false;
  for (auto _ : state) {
    if (typed) h.KeyPress(Key::Backspace);
    else h.KeyPress(KeyOf('x'), 0, "x");
    typed = !typed;
    h.Frame(view);
  }
  state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_CodeKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
