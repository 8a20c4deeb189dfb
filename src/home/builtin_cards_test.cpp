// The built-in cards end to end in one process: the program's HTTP clients
// are pointed at a loopback fake through the test upstream hook, the fake
// serves the recorded answers of src/scripts/testdata, and the board is
// drawn until every card shows its script's result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/drawn_test_fixture.h"
#include "app/components.h"
#include "app/refresh.h"
#include "home/card.h"
#include "home/grid.h"
#include "home/views.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/ui/headless.h"
#include "look/skin.h"
#include "menubar/instances.h"
#include "scripts/builtins.h"
#include "scripts/fixture_upstream.h"
#include "shell/routes.h"

namespace vf {
namespace {

struct BuiltinCards : testing::drawnAppTest {
  void SetUp() override {
    // every client the app makes from here on talks to the fake
    ::setenv("VELLUMFIELD_TEST_UPSTREAM", fake->BaseURL().c_str(), 1);
    drawnAppTest::SetUp();
  }
  void TearDown() override {
    drawnAppTest::TearDown();
    ::unsetenv("VELLUMFIELD_TEST_UPSTREAM");
  }
  std::unique_ptr<net::LoopbackServer> fake = scripts::StartFixtureUpstream();
};

TEST_F(BuiltinCards, EveryCardReachesItsResult) {
  // The built-in ping monitor is a component card with a panel of its own;
  // it pings this machine only.
  a->set.ScriptVars["vf-ping"]["host"] = "127.0.0.1";
  Must(a->store->SetSettings(a->set));
  std::vector<store::Script> cards = activeHomeScripts(*a);
  ASSERT_EQ(std::erase_if(cards, [](const store::Script& s) { return s.IsBar(); }), 1u);
  ASSERT_EQ(cards.size(), scripts::Builtins().size());
  // tall enough for every card to be laid out; runs are synchronous without a loop
  ui::Headless h({.size = {1280, 3000}});
  ui::View v = [this](ui::Frame& f) { view(f, *a); };
  h.Settle(v);
  h.Settle(v);
  ASSERT_TRUE(h.Picture().SavePNG(testing::artefactDir() + "/home-builtin-cards.png"));
  EXPECT_FALSE(h.FindText("加载中…"));
  EXPECT_TRUE(h.RectOf("card:vf-ping"));
  for (const store::Script& s : cards) {
    SCOPED_TRACE(s.ID);
    auto [meta, err] = a->metaOf(s);
    ASSERT_FALSE(err);
    auto [idx, values] = a->viewOf(s.ID, meta.Dims);
    auto it = a->runs.find(a->runKeyOf(s.ID, values, s, meta));
    ASSERT_NE(it, a->runs.end());
    const runState& st = it->second;
    EXPECT_FALSE(st.loading);
    ASSERT_FALSE(st.err) << st.err->Message();
    // the result's big value is laid out on its card (unless the widget heads itself)
    const engine::Result& res = st.res;
    auto rc = resolveComponent("", res);
    const store::CardBox box = boxOf(*a, s.ID);
    if (res.Big.empty() || isSelfHeroResult(rc.view.get(), sizeClassOf(box.Span, box.Height), res)) continue;
    const heroParts hp = splitHeroUnit(res.Big);
    const std::string want = text::ReplaceAll(hp.ok ? hp.number : res.Big, ",", "");
    auto cardRect = h.RectOf("card:" + s.ID);
    ASSERT_TRUE(cardRect);
    bool found = false;
    for (const ui::LaidText& t : h.Texts()) found |= t.text == want && cardRect->Intersects(t.rect);
    EXPECT_TRUE(found) << "big " << res.Big;
  }
}

// The built-in board at the small, medium and large presets in every look:
// each card has ink in its box and no text leaves it.
TEST_F(BuiltinCards, EveryPresetInEveryLook) {
  std::vector<store::Script> cards = activeHomeScripts(*a);
  for (const testing::pageLook& l : testing::pageLooks()) {
    for (int64_t preset : {0, 1, 2}) {
      const std::string name = std::string("home-builtin-") + "SML"[preset] + "-" + l.name;
      SCOPED_TRACE(name);
      setSkin(l.skin);
      setThemeMode(l.mode);
      setLang(l.lang);
      switchSizePreset(*a, preset);
      a->saveSettings();  // the language changed: run again
      reloadBarInstances(*a);  // as the settings page does: components draw in it too
      ui::Headless h({.size = {l.w, 4200}});
      ui::View v = [this](ui::Frame& f) { view(f, *a); };
      h.Settle(v);
      h.Settle(v);
      const ui::Image pic = h.Picture();
      ASSERT_TRUE(pic.SavePNG(testing::artefactDir() + "/" + name + ".png"));
      for (const store::Script& s : cards) {
        auto r = h.RectOf("card:" + s.ID);
        ASSERT_TRUE(r) << s.ID;
        if (r->Bottom() > 4200) continue;
        // ink: pixels away from the colour just inside the card's corner
        const ui::Color bg = pic.Pixel(int(r->x + r->w / 2), int(r->y + 3));
        int ink = 0;
        for (int y = int(r->y + 8); y < int(r->Bottom() - 8); y += 2)
          for (int x = int(r->x + 8); x < int(r->Right() - 8); x += 2) {
            const ui::Color c = pic.Pixel(x, y);
            ink += std::abs(int(c.r) - bg.r) + std::abs(int(c.g) - bg.g) + std::abs(int(c.b) - bg.b) > 40;
          }
        EXPECT_GE(ink, 20) << s.ID << ": a blank card";
        for (const ui::LaidText& t : h.Texts()) {
          if (!r->Contains({t.rect.x + 1, t.rect.y + 1}) || t.text.empty()) continue;
          EXPECT_LE(t.rect.Right(), r->Right() + 0.5f) << s.ID << ": " << t.text;
          EXPECT_LE(t.rect.Bottom(), r->Bottom() + 0.5f) << s.ID << ": " << t.text;
        }
      }
    }
  }
  setLang("zh");
}

// After a refresh its mark floats in a card's corner: the calendar's header
// ends short of it at every preset, in both languages.
TEST_F(BuiltinCards, TheRefreshMarkLeavesTheCalendarHeaderClear) {
  int headers = 0;
  for (const char* lang : {"zh", "en"}) {
    for (int64_t preset : {0, 1, 2}) {
      SCOPED_TRACE(format("%s %d", lang, int(preset)));
      setLang(lang);
      switchSizePreset(*a, preset);
      a->saveSettings();  // the language changed: run again
      ui::Headless h({.size = {1280, 4200}});
      ui::View v = [this](ui::Frame& f) { view(f, *a); };
      h.Settle(v);
      h.Settle(v);
      a->refreshStates["cal"] = refreshState{.phase = refreshPhase::succeeded, .step = 1, .total = 1,
                                             .doneAt = a->clock.Now()};
      h.Settle(v);
      const auto head = h.RectOf("calendar-head"), mark = h.RectOf("card-ref:cal");
      if (!head) continue;  // a small card heads with the day alone
      headers++;
      ASSERT_TRUE(mark);
      ASSERT_TRUE(h.Picture().SavePNG(testing::artefactDir() + format("/home-cal-refreshed-%s-%d.png", lang, int(preset))));
      for (const ui::LaidText& t : h.Texts()) {
        if (head->Contains({t.rect.x + 1, t.rect.y + t.rect.h / 2})) {
          EXPECT_FALSE(t.rect.Intersects(*mark)) << t.text;
        }
      }
    }
  }
  EXPECT_GE(headers, 2);
  setLang("zh");
}

// The world clock's city lines are texts of a run while its dial keeps time
// by itself: on screen it runs again often enough that its full page never
// lists a time the dial has left.
TEST_F(BuiltinCards, TheWorldClocksLinesKeepUpWithItsDial) {
  setLang("zh");
  ui::Headless h({.size = {1280, 900}, .clock = &clock});
  ui::View v = [this](ui::Frame& f) { view(f, *a); };
  a->goTo("/full/world-clock");
  // Tokyo keeps UTC+9 all year
  auto tokyo = [&] {
    const int64_t minutes = UnixMs(clock.Now()) / 60000 + 9 * 60;
    return format("东京 %02d:%02d", int(minutes / 60 % 24), int(minutes % 60));
  };
  auto listed = [&] {
    for (const ui::LaidText& t : h.Texts()) {
      if (t.text.starts_with(tokyo())) return true;
    }
    return false;
  };
  showPage(h, v);
  EXPECT_TRUE(listed()) << tokyo();
  for (int i = 0; i < 3; ++i) {
    clock.Advance(std::chrono::seconds(60));
    h.Settle(v);
    a->liveCheck();
    showPage(h, v);
    EXPECT_TRUE(listed()) << tokyo();
  }
}

}  // namespace
}  // namespace vf
