// The built-in cards end to end in one process: the program's HTTP clients
// are pointed at a loopback fake through the test upstream hook, the fake
// serves the recorded answers of src/scripts/testdata, and the board is
// drawn until every card shows its script's result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/drawn_test_fixture.h"
#include "app/components.h"
#include "home/card.h"
#include "home/grid.h"
#include "home/views.h"
#include "internal/base/files.h"
#include "internal/base/text.h"
#include "internal/ui/headless.h"
#include "look/skin.h"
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

}  // namespace
}  // namespace vf
