// The built-in cards end to end in one process: the program's HTTP clients
// are pointed at a loopback fake through the test upstream hook, the fake
// serves the recorded answers of src/scripts/testdata, and the board is
// drawn until every card shows its script's result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/app_test_fixture.h"
#include "app/components.h"
#include "home/card.h"
#include "home/grid.h"
#include "home/views.h"
#include "internal/base/files.h"
#include "internal/base/text.h"
#include "internal/ui/headless.h"
#include "look/skin.h"
#include "scripts/builtins.h"
#include "shell/routes.h"

namespace vf {
namespace {

// Recorded answers by a part of the request's host, path and query.
const std::vector<std::pair<std::string, std::string>> fixtures{
    {"USDCNY=X?range=1d", "fx-intraday.json"},
    {"USDCNY=X?range=3mo", "fx-daily.json"},
    {"api.frankfurter.app/latest", "fx-frankfurter-latest.json"},
    {"air-quality-api.open-meteo.com/v1/air-quality", "aqi-air.json"},
    {"api.binance.com/api/v3/ticker/24hr", "btc-24hr.json"},
    {"api.binance.com/api/v3/ticker/price", "btc-price.json"},
    {"klines", "btc-klines.json"},
    {"fapi.binance.com/fapi/v1/premiumIndex", "btc-premium.json"},
    {"api.open-meteo.com/v1/forecast", "weather-forecast.json"},
    {"codes=JO_42625", "gold-brands.txt"},
    {"codes=JO_42660", "gold-banks.txt"},
    {"codes=JO_9753", "gold-spot.txt"},
    {"idx=0", "bing-idx0.json"},
    {"idx=8", "bing-idx8.json"},
    {"push2his.eastmoney.com/api/qt/stock/kline/get?", "hs300-kline.json"},
};

std::filesystem::path scriptsTestdata() {
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "scripts" / "testdata";
}

class upstreamFake {
 public:
  upstreamFake() {
    auto s = std::make_unique<httplib::Server>();
    s->Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
      const std::string target = req.target.substr(1);
      for (const auto& [key, file] : fixtures) {
        if (target.find(key) == std::string::npos) continue;
        res.set_content(Must(files::ReadFile(scriptsTestdata() / file)), "application/json");
        return;
      }
      res.status = 404;
    });
    server_ = Must(net::LoopbackServer::Start(std::move(s)));
  }
  std::string base() const { return server_->BaseURL(); }

 private:
  std::unique_ptr<net::LoopbackServer> server_;
};

struct BuiltinCards : testing::appTest {
  void SetUp() override {
    ui::EnsureGuiApp();
    // every client the app makes from here on talks to the fake
    ::setenv("VELLUMFIELD_TEST_UPSTREAM", fake.base().c_str(), 1);
    appTest::SetUp();
    setSkin("");
    setThemeMode("light");
  }
  void TearDown() override {
    appTest::TearDown();
    ::unsetenv("VELLUMFIELD_TEST_UPSTREAM");
    setThemeMode("system");
  }
  upstreamFake fake;
};

TEST_F(BuiltinCards, EveryCardReachesItsResult) {
  const std::vector<store::Script> cards = activeHomeScripts(*a);
  ASSERT_EQ(cards.size(), scripts::Builtins().size());
  // tall enough for every card to be laid out; runs are synchronous without a loop
  ui::Headless h({.size = {1280, 3000}});
  ui::View v = [this](ui::Frame& f) { view(f, *a); };
  h.Settle(v);
  h.Settle(v);
  ASSERT_TRUE(h.Picture().SavePNG(std::string(VF_TEST_ARTIFACTS) + "/home-builtin-cards.png"));
  EXPECT_FALSE(h.FindText("加载中…"));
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
