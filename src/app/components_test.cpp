// The component registry: view overrides, adaptation between widget types,
// self-headed results and bar style overrides.
#include <gtest/gtest.h>

#include "app/components.h"
#include "app/drawn_test_fixture.h"
#include "internal/platform/clipboard.h"

#include "render/progress_bar.h"
#include "look/tr.h"

namespace vf {
namespace {

// Title and Big are fixed so that a test can tell whether an adaptation left the rest of the
// result alone, as Adaptations does with Big.
engine::Result withChart(engine::Chart c) {
  engine::Result r{.Title = "T", .Big = "1"};
  r.Chart = std::move(c);
  return r;
}

// The language is set to Chinese before each test because expected names such as 完成度 (%) and 额度
// are compared as translated text.
struct Registry : ::testing::Test {
  void SetUp() override {
    registerBuiltinComponents();
    setLang("zh");
  }
};

TEST_F(Registry, ViewOverrideAndFallback) {
  using P = std::pair<std::string, std::string>;
  // Without the "view:" prefix the whole text is the style, so the bare word "view" is one too.
  // After the prefix, the text up to the next colon is the type and the rest the style; both may
  // be empty.
  EXPECT_EQ(parseViewOverride("neon"), (P{"", "neon"}));
  EXPECT_EQ(parseViewOverride("view:kv:neon"), (P{"kv", "neon"}));
  EXPECT_EQ(parseViewOverride("view:kv"), (P{"kv", ""}));
  EXPECT_EQ(parseViewOverride("view:"), (P{"", ""}));
  EXPECT_EQ(parseViewOverride("view"), (P{"", "view"}));

  const engine::Result line = withChart({.Type = "", .Series = {{.Name = "a", .Points = {1, 2}}}});
  auto rc = resolveComponent("neon", line);
  ASSERT_TRUE(rc.view);
  EXPECT_EQ(rc.view->Type(), "line");
  EXPECT_EQ(rc.style, "neon");
  EXPECT_FALSE(rc.adapted);
  // an override that cannot adapt the result draws the base view, unadapted
  rc = resolveComponent("view:candle:x", line);
  EXPECT_EQ(rc.view->Type(), "line");
  EXPECT_FALSE(rc.adapted);
  EXPECT_EQ(rc.style, "x");
  rc = resolveComponent("view:kv:neon", withChart({.Type = "donut", .Slices = {{.Name = "a", .Value = 1}}}));
  EXPECT_EQ(rc.view->Type(), "kv");
  EXPECT_EQ(rc.style, "neon");
  // neither chart nor bar: no view
  EXPECT_FALSE(resolveComponent("", engine::Result{.Big = "1"}).view);
  engine::Result progress;
  progress.ProgressBar = engine::ProgressBar{.Items = {{.Name = "a", .Value = 3, .Max = 4}}};
  EXPECT_EQ(resolveComponent("", progress).view->Type(), "progressBar");
  EXPECT_EQ(baseTypeOf(withChart({.Type = "progress"})), "progressBar");
}

TEST_F(Registry, Adaptations) {
  engine::Result bar;
  // Item a is 3 of 4, so 75 percent; b is -2 with no Max given and comes out as 0, not as a
  // negative bar. The bar record must be gone afterwards, since baseTypeOf would pick it before
  // the new chart.
  bar.ProgressBar = engine::ProgressBar{.Items = {{.Name = "a", .Value = 3, .Max = 4}, {.Name = "b", .Value = -2}}};
  auto barh = adaptResultForType("barh", bar);
  ASSERT_TRUE(barh && barh->Chart);
  EXPECT_FALSE(barh->ProgressBar);
  EXPECT_EQ(barh->Chart->Series.at(0).Name, "完成度 (%)");
  EXPECT_EQ(barh->Chart->Series.at(0).Points, (std::vector<double>{75, 0}));
  EXPECT_EQ(barh->Chart->Labels, (std::vector<std::string>{"a", "b"}));

  // donut: slices stay untouched; a series of points at or below 0 cannot become one
  const engine::Result sliced = withChart({.Type = "barh", .Slices = {{.Name = "x", .Value = 2}}});
  EXPECT_EQ(adaptResultForType("donut", sliced)->Chart->Type, "barh");
  EXPECT_FALSE(adaptResultForType("donut", withChart({.Series = {{.Points = {0, -1}}}})));
  // The point 0 is left out, which leaves two slices. Names follow the original positions: 5
  // stands at index 1 with an empty label and becomes "#2", counted from 1, while 2 keeps "r".
  auto donut = adaptResultForType("donut", withChart({.Series = {{.Points = {0, 5, 2}}}, .Labels = {"p", "", "r"}}));
  ASSERT_TRUE(donut);
  ASSERT_EQ(donut->Chart->Slices.size(), 2u);
  EXPECT_EQ(donut->Chart->Slices[0].Name, "#2");
  EXPECT_EQ(donut->Chart->Slices[1].Name, "r");

  // kv: own items first; slices totalling 0 give no badges
  engine::Chart both{.Type = "donut", .Slices = {{.Name = "s", .Value = 1}}, .KV = {{.Label = "k", .Value = "v"}}};
  EXPECT_EQ(adaptResultForType("kv", withChart(both))->Chart->KV.at(0).Label, "k");
  // The total is 1.5, so b holds 100% of it, while a, worth 0, gets an empty badge. The 0 prints
  // without decimals, 1.5 with two.
  auto zero = adaptResultForType("kv", withChart({.Type = "donut", .Slices = {{.Name = "a", .Value = 0, .Unit = "g"},
                                                                             {.Name = "b", .Value = 1.5}}}));
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->Chart->KV[0].Value, "0g");
  EXPECT_EQ(zero->Chart->KV[0].Badge, "");
  EXPECT_EQ(zero->Chart->KV[1].Value, "1.50");
  EXPECT_EQ(zero->Chart->KV[1].Badge, "100%");

  // rings: concentric for 2 to 4 items, a row otherwise
  auto items = [](int n) {
    engine::Result r;
    r.ProgressBar = engine::ProgressBar{};
    for (int i = 0; i < n; ++i) r.ProgressBar->Items.push_back({.Name = std::to_string(i), .Value = 1});
    return r;
  };
  for (auto [n, layout] : std::vector<std::pair<int, std::string>>{{1, "row"}, {3, "concentric"}, {5, "row"}})
    EXPECT_EQ(adaptResultForType("progressRing", items(n))->Chart->Ring->Layout, layout) << n;

  // a gauge with a limit is one progress item
  engine::Result g = withChart({.Type = "gauge", .Gauge = engine::Gauge{.Used = 2, .Limit = 8, .Unit = "GB"}});
  auto pb = adaptResultForType("progressBar", g);
  ASSERT_TRUE(pb && pb->ProgressBar);
  EXPECT_FALSE(pb->Chart);
  EXPECT_EQ(pb->ProgressBar->Items.at(0).Name, "额度");
  EXPECT_EQ(pb->ProgressBar->Style.Style, "gradient");
  EXPECT_EQ(pb->Big, "1");  // everything but chart and bar is kept
  EXPECT_FALSE(adaptResultForType("candle", g));
}

TEST_F(Registry, SelfHeroAndBarStyles) {
  // The shared pointer is a temporary; the raw pointer stays valid because the registry keeps its
  // own reference to the view.
  const auto view = [](const char* t) { return componentOf(t).get(); };
  engine::Result clock = withChart({.Type = "clock"});
  EXPECT_FALSE(isSelfHeroResult(view("clock"), 0, clock));
  EXPECT_TRUE(isSelfHeroResult(view("clock"), 1, clock));
  // Two countdowns are not self-headed even at the large size; removing one leaves a single
  // countdown, which is. A result without any chart must answer false as well.
  engine::Result cd = withChart({.Type = "countdown", .Countdown = {{.Label = "a"}, {.Label = "b"}}});
  EXPECT_FALSE(isSelfHeroResult(view("countdown"), 2, cd));
  cd.Chart->Countdown.pop_back();
  EXPECT_TRUE(isSelfHeroResult(view("countdown"), 2, cd));
  EXPECT_FALSE(isSelfHeroResult(view("line"), 2, engine::Result{}));

  // The override keeps a height only where the new style takes it and otherwise sets it to 0:
  // "matrix" keeps 30 but not 20, "neon" keeps 24 but not 30. An empty override leaves the bar's
  // own style.
  auto styled = [](const char* style, float height) {
    return render::applyBarStyleOverride(engine::ProgressBar{.Style = {.Style = "x", .Height = height}}, style).Style;
  };
  EXPECT_EQ(styled("matrix", 30).Height, 30);
  EXPECT_EQ(styled("matrix", 20).Height, 0);
  EXPECT_EQ(styled("neon", 30).Height, 0);
  EXPECT_EQ(styled("neon", 24).Height, 24);
  EXPECT_EQ(styled("", 30).Style, "x");
}

// A small widget's clicks on the full page reach the app: a checklist item
// flips in the script's toggles and stays flipped for later results; a
// key-value row is copied with its confirmation in the status line.
class SmallWidgetClicks : public testing::drawnAppTest {
 protected:
  void SetUp() override {
    testing::drawnAppTest::SetUp();
    registerBuiltinComponents();
    setLang("zh");
  }
  // Draws one frame of the full view. The column is 600 wide with a padding of 10 on both sides,
  // which leaves the 580 passed as Width. Tests draw again after a click, so that the view has a
  // frame to act on it.
  void full(ui::Headless& h, const engine::Result& r) {
    h.Frame([&](ui::Frame& f) {
      applySkin(f);
      ui::Column root(f, {.width = 600, .padding = 10});
      componentOf(baseTypeOf(r))->RenderFull(f, {.App = a.get(), .Script = &script, .Result = &r, .Size = -1,
                                                 .Width = 580, .Height = 300, .Full = true});
    });
  }
  void click(ui::Headless& h, std::string_view key) {
    const ui::Rect at = *h.RectOf(key);
    h.Click({at.x + at.w / 2, at.y + at.h / 2});
  }
  store::Script script{.ID = "todo", .Name = "Todo"};
};

TEST_F(SmallWidgetClicks, ChecklistAndKeyValue) {
  ui::Headless h({.size = {620, 400}});
  engine::Chart list{.Type = "checklist"};
  list.Checklist = {{.Label = "a", .Done = true}, {.Label = "b"}};
  full(h, withChart(list));
  click(h, "check-0");
  full(h, withChart(list));
  // Item 0 came in done, so the click stores false for it; item 1 was not touched and has no
  // entry.
  EXPECT_EQ(a->checkOverrides["todo"], (std::map<int, bool>{{0, false}}));
  list.Checklist.push_back({.Label = "c", .Done = true});  // a new result of the script
  full(h, withChart(list));
  // The toggle keeps a undone, b was not done and c is: 1 of 3. Had the toggle been lost, it would
  // read 2 of 3.
  EXPECT_TRUE(h.FindText("已完成 1 / 3 · 33%"));

  std::string copied;
  // The clipboard function is replaced to catch the copied text without touching the system
  // clipboard. It is put back before the checks, because the replacement refers to a string that
  // ends with this test.
  auto saved = platform::copyToClipboard;
  platform::copyToClipboard = [&](std::string_view t) { copied = t; };
  engine::Chart kv{.Type = "kv"};
  kv.KV = {{.Label = "IP", .Value = "10.0.0.7"}};
  full(h, withChart(kv));
  click(h, "kv-0");
  full(h, withChart(kv));
  platform::copyToClipboard = saved;
  EXPECT_EQ(copied, "10.0.0.7");
  EXPECT_EQ(a->status, "已复制：10.0.0.7");
}

}  // namespace
}  // namespace vf
