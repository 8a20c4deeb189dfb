// Component cards on the board, drawn headless over a real app.
#include "home/bar_card.h"

#include <gtest/gtest.h>

#include "app/drawn_test_fixture.h"
#include "home/views.h"
#include "internal/ui/headless.h"
#include "menubar/instances.h"
#include "shell/routes.h"

namespace vf {
namespace {

using testing::artefact;

// A component whose panel has a button and a field; the tray title shows
// what the panel last received.
std::string counterBundle(const std::string& body = "") {
  return R"(<bar protocol-version="0" version="1.0.0" id="counter" title="Counter" icon="gauge">
  <script><![CDATA[
let clicks = 0, typed = "";
export default {
  render(env) {
    )" + body + R"(
    return {
      tray: { title: clicks + "|" + typed },
      panel: h("Column", { padding: 12, gap: 8 },
        h("Text", { fontSize: 15, fontWeight: 600 }, "Clicks " + clicks),
        h("Button", { onClick: () => { clicks++; } }, "Add"),
        h("Input", { placeholder: "name", onSubmit: (v) => { typed = String(v); } })),
    };
  },
};
]]></script>
</bar>)";
}

TEST(BarCard, HeightNeverBelowTheMinimum) {
  struct Case {
    float box, scale, want;
  };
  for (const Case& c : std::vector<Case>{{96, 1, 128}, {208, 1.5f, 312}, {96, 1.5f, 192}, {300, 1, 300}}) {
    EXPECT_FLOAT_EQ(barCardHeight(c.box, c.scale), c.want) << c.box << " " << c.scale;
  }
}

struct BarCardPage : testing::drawnAppTest {
  void board(const std::string& source) {
    Must(a->store->SaveScript(
        store::Script{.ID = "counter", .Name = "counter", .Source = source, .Home = true, .Origin = "user", .Kind = "bar"}));
    addScript("w", "export function meta(){return {name:'Weight'}}\nexport function render(){return {big:'42.5 kg'}}\n");
    store::HomeView v{.ID = "mix", .Name = "Mix", .Scripts = {"w", "counter"}, .SizeMode = 1};
    v.SizeBoxes["medium"]["w"] = {3, 128};
    v.SizeBoxes["medium"]["counter"] = {4, 96};
    a->set.HomeViews.push_back(v);
    selectHomeView(*a, "mix");
  }
  std::string trayTitle() {
    bar::Instance* inst = liveBarInstance(*a, "counter");
    if (!inst) return "";
    inst->WaitIdle(std::chrono::seconds(5));
    const bar::Snapshot s = inst->Snapshot();
    return s.Tray ? s.Tray->Title : "";
  }
  ui::View v = [this](ui::Frame& f) { view(f, *a); };
};

TEST_F(BarCardPage, ShowsTheLivePanelAndSendsActions) {
  board(counterBundle());
  for (const char* mode : {"light", "dark"}) {
    setThemeMode(mode);
    ui::Headless h({.size = {1280, 800}});
    h.Settle(v);
    EXPECT_TRUE(settle());
    h.Settle(v);
    ASSERT_TRUE(h.Picture().SavePNG(artefact(std::string("home-bar-card-") + mode)));
    auto card = h.RectOf("card:counter");
    ASSERT_TRUE(card);
    EXPECT_NEAR(card->h, 128, 0.5);
    EXPECT_TRUE(h.FindText("Clicks 0"));
  }

  ui::Headless h({.size = {1280, 800}});
  h.Settle(v);
  auto add = h.FindText("Add");
  ASSERT_TRUE(add);
  h.Click({add->rect.x + add->rect.w / 2, add->rect.y + add->rect.h / 2});
  h.Settle(v);
  EXPECT_EQ(trayTitle(), "1|");  // an action without a value
  EXPECT_EQ(a->mainWindow.router.Current(), "/");  // a control's click is not the card's

  // the field sits under the button (its placeholder is no laid text)
  h.Click({add->rect.x + add->rect.w / 2, add->rect.y + add->rect.h + 24});
  h.Type("Ada");
  h.KeyPress(ui::Key::Return);
  h.Settle(v);
  EXPECT_EQ(trayTitle(), "1|Ada");  // an action with a value

  // a click elsewhere on the card opens the component's page
  auto card = h.RectOf("card:counter");
  ASSERT_TRUE(card);
  h.Click({card->x + card->w - 12, card->y + card->h - 12});
  h.Settle(v);
  EXPECT_EQ(a->mainWindow.router.Current(), "/bar/counter");
}

// In edit layout a press on the panel's button starts a drag of the card,
// which takes the place of the card it is dropped on; the button is not
// pressed.
TEST_F(BarCardPage, InEditLayoutTheCardIsDraggedByItsPanel) {
  board(counterBundle());
  a->home.editing = true;
  ui::Headless h({.size = {1280, 800}});
  h.Settle(v);
  EXPECT_TRUE(settle());
  h.Settle(v);
  const auto add = h.FindText("Add");
  const auto w = h.RectOf("card:w");
  ASSERT_TRUE(add && w);
  const ui::Point from{add->rect.x + add->rect.w / 2, add->rect.y + add->rect.h / 2}, to{w->x + 30, w->y + 30};
  h.Press(from);
  h.Frame(v);
  for (int i = 1; i <= 8; ++i) {
    h.Move({from.x + (to.x - from.x) * float(i) / 8, from.y + (to.y - from.y) * float(i) / 8});
    h.Frame(v);
  }
  EXPECT_TRUE(h.RectOf("card-ghost"));
  h.Release(to);
  h.Settle(v);
  EXPECT_EQ(a->set.HomeViews.back().Scripts, (std::vector<std::string>{"counter", "w"}));
  EXPECT_EQ(trayTitle(), "0|");
}

// In edit layout the card's × stands clear of the panel: a top bar's own
// buttons (refresh) come under it, not beneath it.
TEST_F(BarCardPage, InEditLayoutThePanelStartsUnderTheRemoveButton) {
  board(R"(<bar protocol-version="0" version="1.0.0" id="counter" title="Counter" icon="gauge">
  <script><![CDATA[
export default {
  render(env) {
    return { tray: { title: "t" }, panel: h("Column", { padding: [10, 16, 16, 16], gap: 8 },
      $ui.topBar({ icon: "activity", title: "Top", subtitle: "sub", onRefresh: () => {} }),
      h("Text", {}, "body")) };
  },
};
]]></script>
</bar>)");
  ui::Headless h({.size = {1280, 800}});
  for (const bool editing : {false, true}) {
    a->home.editing = editing;
    h.Settle(v);
    EXPECT_TRUE(settle());
    h.Settle(v);
    const auto top = h.FindText("Top");
    const auto card = h.RectOf("card:counter");
    ASSERT_TRUE(top && card);
    if (!editing) {
      EXPECT_LT(top->rect.y, card->y + 34) << "the panel starts at the card's top";
      continue;
    }
    ASSERT_TRUE(h.Picture().SavePNG(artefact("home-bar-card-edit")));
    const auto x = h.RectOf("remove:counter");
    ASSERT_TRUE(x);
    EXPECT_GE(top->rect.y, x->y + x->h) << "the panel's top bar comes under the ×";
  }
}

TEST_F(BarCardPage, ShowsTheErrorUntilTheSourceIsFixed) {
  board(counterBundle("const x = ;"));
  ui::Headless h({.size = {1280, 800}});
  h.Settle(v);
  EXPECT_FALSE(h.FindText("Clicks 0"));
  auto card = h.RectOf("card:counter");
  ASSERT_TRUE(card);
  EXPECT_FALSE(a->menubar.barInsts.contains("counter"));
  ASSERT_TRUE(h.Picture().SavePNG(artefact("home-bar-card-error")));

  store::Script s = *a->store->Script("counter");
  s.Source = counterBundle();
  Must(a->store->SaveScript(s));
  h.Settle(v);
  EXPECT_TRUE(h.FindText("Clicks 0"));
}

}  // namespace
}  // namespace vf
