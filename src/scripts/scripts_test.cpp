// The built-in scripts against recorded answers of the services they read,
// served from testdata/ by a loopback server: every declared request is sent
// there instead of to its public host.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <set>

#include "internal/base/files.h"
#include "internal/base/json.h"
#include "internal/base/text.h"
#include "internal/engine/engine.h"
#include "internal/engine/fetch.h"
#include "internal/engine/menubar.h"
#include "internal/engine/request.h"
#include "internal/engine/vars.h"
#include "internal/net/server.h"
#include "scripts/builtins.h"

namespace vf::scripts {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

const Context bg = Context::Background();
// Friday 2024-03-15 12:00 UTC, read at UTC+8 (20:00 local).
const engine::ZonedTime runAt{std::chrono::system_clock::time_point(std::chrono::seconds(1710504000)), 28800};
// The same instant as runAt in milliseconds, the unit of the metric and history times below. The
// two must change together.
const int64_t nowMs = 1710504000000;
const int64_t day = 86400000;

// The result refers into the list that Builtins() keeps for the whole run. An unknown id records a
// failure and yields a static empty string, so the reference stays valid and the test can go on.
const std::string& sourceOf(std::string_view id) {
  for (const Builtin& b : Builtins()) {
    if (b.ID == id) return b.Source;
  }
  ADD_FAILURE() << "no builtin " << id;
  static const std::string none;
  return none;
}

engine::Script compile(std::string_view id, std::string_view lang) {
  return Must(engine::CompileLang(bg, std::string(id) + ".js", sourceOf(id), lang));
}

// Entries are compared by position, so this table must follow the order in builtins.cpp; a new
// script needs a row at the same place in both.
TEST(Builtins, OrderNamesAndContract) {
  struct Want {
    const char* id;
    const char* zh;
    const char* en;
  } want[] = {
      {"weight", "体重记录", "Weight log"},
      {"cal", "日历", "Calendar"},
      {"world-clock", "世界时钟", "World clock"},
      {"year-countdown", "年度与节日倒计时", "Year & milestones"},
      {"fx", "实时汇率", "Live FX"},
      {"bing", "必应壁纸", "Bing wallpapers"},
      {"weather", "七日天气", "7-day weather"},
      {"aqi-neon", "空气质量", "Air quality"},
      {"gold-kv", "门市金价", "Store gold"},
      {"goldk", "金价 K 线", "Gold candles"},
      {"hs300", "指数日 K", "Index daily candles"},
      {"btc", "加密货币", "Crypto"},
      {"ip-dashboard", "IP 与网络看板", "IP & Network"},
  };
  const std::vector<Builtin>& all = Builtins();
  // Stops the test on a different count, since the loop below indexes want by the position in all.
  ASSERT_EQ(all.size(), std::size(want));
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(want[i].id);
    EXPECT_EQ(all[i].ID, want[i].id);
    engine::Script zh = compile(all[i].ID, "");  // an empty language names the script in Chinese
    EXPECT_EQ(zh.Meta.Name, want[i].zh);
    EXPECT_EQ(compile(all[i].ID, "en").Meta.Name, want[i].en);
    EXPECT_TRUE(zh.HasRender());
    // Without a version a stored copy would count as an old built-in and be replaced.
    EXPECT_FALSE(zh.Meta.Version.empty());
    // Every outside address is a public https service; tests redirect them.
    engine::SourceRequests reqs = engine::BuildRequests(zh.Meta, runAt, engine::ResolveVars(zh.Meta.Vars, {}));
    // Covers the fallbacks as well as the first address. The variables are resolved without any
    // user choice, so a brace left in an address means that a placeholder was not filled from the
    // defaults.
    for (const auto& [name, req] : reqs.Requests) {
      for (const engine::Request& attempt : req.Requests()) {
        EXPECT_THAT(attempt.URL, StartsWith("https://")) << name;
        EXPECT_EQ(attempt.URL.find("{"), std::string::npos) << attempt.URL;
      }
    }
  }
  // Compares addresses, not contents: two calls must return the very same vector.
  EXPECT_EQ(&Builtins(), &Builtins());  // built once
  EXPECT_EQ(compile("ip-dashboard", "").Meta.DefaultSize, "wide");
}

// A loopback stand-in for every public service: a request whose host, path
// and query contain a route's key gets that route's recorded answer, any
// other a 404.
class FixtureServer {
 public:
  // Routes are tried in the given order and the first key found in the request wins, so a narrow
  // key has to stand before a broader one. The handler holds this, so the object has to stay where
  // it was built.
  explicit FixtureServer(std::vector<std::pair<std::string, std::string>> routes) : routes_(std::move(routes)) {
    auto s = std::make_unique<httplib::Server>();
    s->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      // Drops the leading slash, so that the target starts with the host that redirect() put into
      // the path.
      std::string target = req.target.substr(1);
      {
        // Handlers run on the server's threads while the test reads the list from its own. The
        // lock covers only the append, not the file read that follows.
        std::lock_guard lock(mu_);
        // Noted before a route is looked up, so requests that end in a 404 are kept too; the
        // weather case without routes reads its query from them.
        seen_.push_back(target);
      }
      for (const auto& [key, file] : routes_) {
        if (target.find(key) == std::string::npos) continue;
        // The path is relative: the test has to run in the directory that holds testdata.
        res.set_content(Must(files::ReadFile("testdata/" + file)), "application/json");
        return;
      }
      res.status = 404;
      res.set_content(R"({"message":"no fixture"})", "application/json");
    });
    server_ = Must(net::LoopbackServer::Start(std::move(s)));
  }

  // "https://host/path" becomes "<loopback>/host/path".
  void redirect(engine::Request& r) const {
    ASSERT_THAT(r.URL, StartsWith("https://"));
    r.URL = server_->BaseURL() + "/" + r.URL.substr(8);
    // Fallbacks can carry fallbacks of their own. One left out here would be fetched from its
    // public host.
    for (engine::Request& f : r.Fallbacks) redirect(f);
  }

  // Hands out a copy made under the lock, in order of arrival, so the caller can read it while the
  // server is still running.
  std::vector<std::string> seen() const {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  std::vector<std::pair<std::string, std::string>> routes_;
  std::unique_ptr<net::LoopbackServer> server_;
  mutable std::mutex mu_;  // guards seen_
  std::vector<std::string> seen_;
};

// One run of a script with its inputs and expectations. Without routes each request gets a 404,
// without vars the script's defaults apply, and prepare may be left empty. The check must be set,
// as it is called without a test for null.
struct Case {
  std::string name;
  std::string id;
  std::vector<std::pair<std::string, std::string>> routes;  // key in the request -> testdata file
  std::map<std::string, std::string> vars;
  std::map<std::string, double> view;
  std::function<void(engine::RenderInput&)> prepare;
  std::function<void(const engine::Result&, const engine::RenderInput&, const FixtureServer&)> check;
};

// Compiles the script, fetches its sources from the fixtures and renders.
struct Rendered {
  // Kept beside the output because the tray check needs the declarations of the script, and some
  // checks look at the inputs, such as which fallback answered.
  engine::Meta meta;
  engine::RenderInput in;
  engine::RunOutput out;
};
// Follows one path from source to output: compile, resolve the variables, build the requests from
// them, redirect, fetch, adjust the input, run. The requests depend on the resolved variables, so
// those have to be in place first.
Rendered render(const Case& c, const FixtureServer& server, std::string_view lang) {
  engine::Script script = compile(c.id, lang);
  Rendered r{script.Meta, {}, {}};
  engine::RenderInput& in = r.in;
  in.Now = runAt;
  in.TZOffset = runAt.Offset;
  in.Lang = std::string(lang);
  in.OS = "linux";
  in.Kind = "desktop";
  in.View = c.view;
  in.Vars = engine::ResolveVars(script.Meta.Vars, c.vars);
  in.Settings = {{"weightUnit", "kg"}, {"offline", false}};
  engine::SourceRequests reqs = engine::BuildRequests(script.Meta, runAt, in.Vars);
  // Changes the requests in place and must come before the fetch, or the test would call the
  // public services.
  for (auto& [name, req] : reqs.Requests) server.redirect(req);
  engine::FetchOutcome got = engine::FetchRequests(bg, {}, reqs.Requests, runAt, {.Lang = in.Lang});
  in.Sources = got.Sources;
  in.SourceInfo = got.SourceInfo;
  // Runs last before the script, so a case can replace anything set above, as the one in pounds
  // does with weightUnit.
  if (c.prepare) c.prepare(in);
  r.out = script.Run(bg, in);
  return r;
}

std::vector<engine::Point> weightLog() {
  // Every few days over the last month, and one entry from long ago.
  return {{nowMs - 400 * day, 71.0}, {nowMs - 25 * day, 66.0}, {nowMs - 19 * day, 65.8},
          {nowMs - 12 * day, 65.9},  {nowMs - 5 * day, 65.5},  {nowMs - 3600000, 65.3}};
}

// The bare braces of an entry follow the members of Case: name, id, routes, vars, view, prepare,
// check. Expected texts are Chinese because the checks run for that language only.
std::vector<Case> cases() {
  return {
      {"weight",
       "weight",
       {},
       {},
       {{"days", 30}},
       [](engine::RenderInput& in) { in.Metrics["weight"] = weightLog(); },
       [](const engine::Result& r, const engine::RenderInput&, const FixtureServer&) {
         EXPECT_EQ(r.Big, "65.3");
         // From 66.0, the oldest entry within 30 days, to 65.3. The sign is the typographic minus,
         // not the ASCII hyphen.
         EXPECT_THAT(r.Sub, HasSubstr("−0.7"));
         ASSERT_TRUE(r.Chart);
         EXPECT_EQ(r.Chart->Type, "dot");
         ASSERT_EQ(r.Chart->Labels.size(), 5u);  // the entry of long ago is outside the range
         // The newest entry is one hour before 20:00 local time.
         EXPECT_EQ(r.Chart->Labels.back(), "03-15 19:00");
         EXPECT_EQ(r.Stats.at(0).Value, "65.3");
       }},
      {"weight in pounds, whole log",
       "weight",
       {},
       {},
       {{"days", 0}},
       [](engine::RenderInput& in) {
         in.Metrics["weight"] = weightLog();
         in.Settings["weightUnit"] = "lb";
       },
       [](const engine::Result& r, const engine::RenderInput&, const FixtureServer&) {
         // 65.3 kg * 2.20462 = 143.96, shown with one decimal.
         EXPECT_EQ(r.Big, "144.0");
         EXPECT_THAT(r.Sub, StartsWith("lb"));
         // A range of 0 days sets no limit, so the entry from 400 days ago counts too.
         EXPECT_EQ(r.Chart->Labels.size(), 6u);
       }},
      {"weight without entries",
       "weight",
       {},
       {},
       {},
       {},
       [](const engine::Result& r, const engine::RenderInput&, const FixtureServer&) {
         // With nothing logged the script shows a placeholder and leaves the chart out, rather
         // than failing.
         EXPECT_EQ(r.Big, "--");
         EXPECT_FALSE(r.Chart);
       }},
      {"cal",
       "cal",
       {},
       {},
       {},
       {},
       [](const engine::Result& r, const engine::RenderInput&, const FixtureServer&) {
         ASSERT_TRUE(r.Chart);
         EXPECT_EQ(r.Chart->Type, "calendar");
         EXPECT_EQ(r.Title, "日历");
         // The day of the month at runAt, 15 March.
         EXPECT_EQ(r.Big, "15");
         EXPECT_EQ(r.Stats.size(), 3u);
       }},
      {"world-clock",
       "world-clock",
       {},
       {},
       {{"style", 1}},
       {},
       [](const engine::Result& r, const engine::RenderInput&, const FixtureServer&) {
         // Both levels are optional; the assertion ends the check before the lines below would
         // read through an empty one.
         ASSERT_TRUE(r.Chart && r.Chart->Clock);
         EXPECT_EQ(r.Chart->Clock->Style, "analog");
         std::vector<std::pair<std::string, double>> zones;
         for (const auto& z : r.Chart->Clock->Zones) zones.emplace_back(z.Label, z.Offset);
         // Mid-March: New York is already on summer time, London not yet, Sydney still.
         EXPECT_THAT(zones,
                     ElementsAre(std::pair<std::string, double>{"北京", 8}, std::pair<std::string, double>{"伦敦", 0},
                                 std::pair<std::string, double>{"纽约", -4}, std::pair<std::string, double>{"东京", 9},
                                 std::pair<std::string, double>{"悉尼", 11}));
         EXPECT_EQ(r.Big, "20:00");
         ASSERT_TRUE(r.MenuBar);
         // The tray shows London rather than the local clock: 20:00 at UTC+8 is 12:00 at offset 0.
         EXPECT_EQ(r.MenuBar->Title, "伦敦 12:00");
       }},
      {"year-countdown",
       "year-countdown",
       {},
       {},
       {},
       {},
       [](const engine::Result& r, const engine::RenderInput&, const FixtureServer&) {
         ASSERT_TRUE(r.Chart);
         EXPECT_EQ(r.Chart->Type, "countdown");
         // The spans of the year, the month, the quarter and the working week. The last runs from
         // Monday 11 March to the start of Saturday, as runAt falls on a Friday.
         std::vector<std::pair<std::string, std::string>> spans;
         for (const auto& c : r.Chart->Countdown) spans.emplace_back(c.Start, c.Target);
         EXPECT_THAT(
             spans, ElementsAre(
                        std::pair<std::string, std::string>{"2024-01-01", "2025-01-01"},
                        std::pair<std::string, std::string>{"2024-03-01", "2024-04-01"},
                        std::pair<std::string, std::string>{"2024-01-01", "2024-04-01"},
                        std::pair<std::string, std::string>{"2024-03-11", "2024-03-16"}));
         // 20:00 local: whole days cut like the widget's rows, hours on the last day
         EXPECT_EQ(r.Big, "291 天");
         std::vector<std::string> left;
         for (const auto& st : r.Stats) left.push_back(st.Value);
         // Month and quarter both end on 1 April, 16 days and 4 hours away. Saturday begins in 4
         // hours, less than a day, so that row changes to hours.
         EXPECT_THAT(left, ElementsAre("16 天", "16 天", "4 小时"));
       }},
      {"fx, rates from the first fallback",
       "fx",
       {{"query1.finance.yahoo.com/v8/finance/chart/USDCNY=X?range=1d", "fx-intraday.json"},
        {"query1.finance.yahoo.com/v8/finance/chart/USDCNY=X?range=3mo", "fx-daily.json"},
        {"api.frankfurter.app/latest?from=CNY", "fx-frankfurter-latest.json"}},
       {},
       {{"range", 0}},
       {},
       [](const engine::Result& r, const engine::RenderInput& in, const FixtureServer&) {
         // Used counts from 0, the first address, so 1 is the first fallback. Only the fallback
         // host has a route here; the first address gets a 404.
         EXPECT_EQ(in.SourceInfo.at("rates").Used, 1);
         EXPECT_EQ(r.Big, "7.1932");
         EXPECT_THAT(r.Sub, HasSubstr("较昨收 +0.0042"));
         ASSERT_TRUE(r.Chart);
         EXPECT_EQ(r.Chart->Series.at(0).Points.size(), 7u);  // the gap in the session is skipped
         // The yen is quoted per 100 units, which the suffix has to say.
         EXPECT_THAT(r.Lines, Contains("JPY 4.8372 /100"));
         EXPECT_EQ(r.MenuBar->Title, "USD 7.1932");
         int switches = 0;
         // Adds 1 for each menu entry that switches the base currency; other entries add 0.
         for (const auto& m : r.Menu) switches += m.Action.starts_with("set_var:base=");
         EXPECT_EQ(switches, 10);
       }},
      {"fx, 30 days",
       "fx",
       {{"USDCNY=X?range=3mo", "fx-daily.json"}, {"api.frankfurter.app/latest", "fx-frankfurter-latest.json"}},
       {},
       {{"range", 30}},
       {},
       [](const engine::Result& r, const engine::RenderInput&, const FixtureServer&) {
         // The answer for three months is cut down to the chosen range.
         EXPECT_EQ(r.Chart->Labels.size(), 30u);  // one point a day
         EXPECT_EQ(r.Chart->Labels.back(), "03-15");
         EXPECT_EQ(r.Stats.size(), 3u);
       }},
      {"fx, every service down",
       "fx",
       {},
       {},
       {},
       {},
       [](const engine::Result& r, const engine::RenderInput&, const FixtureServer&) {
         EXPECT_EQ(r.Big, "--");
         // The failure is told to the user through the status code, while the main figure falls
         // back to a placeholder.
         EXPECT_THAT(r.Sub, HasSubstr("HTTP 404"));
       }},
      {"bing",
       "bing",
       {{"idx=8", "bing-idx8.json"}, {"idx=0", "bing-idx0.json"}},
       {},
       {},
       [](engine::RenderInput& in) { in.Page = 17; },
       [](const engine::Result& r, const engine::RenderInput&, const FixtureServer& s) {
         EXPECT_EQ(r.Images.size(), 15u);  // two pages of 8 share one day
         ASSERT_TRUE(r.Pager);
         EXPECT_EQ(r.Pager->Total, 15);
         // Page 17 is beyond the 15 pictures and wraps round: 17 - 15 = 2. The title shows the
         // same number.
         EXPECT_EQ(r.Pager->Index, 2);
         EXPECT_EQ(r.Title, "每日一图 2");
         EXPECT_EQ(r.Images.at(0).URL, "https://www.bing.com/th?id=OHR.Pic0_ZH-CN1000_1920x1080.jpg");
         std::vector<std::string> seen = s.seen();
         // Exactly one request for each of the two pages. This relies on a new server for each
         // run, as an earlier run would add its own requests.
         ASSERT_EQ(seen.size(), 2u);
         EXPECT_THAT(seen[0], HasSubstr("mkt=zh-CN"));
       }},
      {"weather",
       "weather",
       {{"api.open-meteo.com/v1/forecast?latitude=39.9042&longitude=116.4074", "weather-forecast.json"}},
       {},
       {},
       {},
       [](const engine::Result& r, const engine::RenderInput&, const FixtureServer&) {
         // The route key holds the coordinates of the default city. A request for another place
         // would get a 404, and the sample data would show instead of these values.
         EXPECT_EQ(r.Big, "18° / 3°");
         EXPECT_EQ(r.Sub, "北京 · 晴");
         ASSERT_TRUE(r.Chart);
         ASSERT_EQ(r.Chart->Series.size(), 2u);
         EXPECT_EQ(r.Chart->Series[1].Points.size(), 7u);
         // Date and weekday both agree with runAt, so the forecast starts today.
         EXPECT_EQ(r.Chart->Labels.at(0), "03-15 周五");
       }},
      {"weather, sample data when the service fails",
       "weather",
       {},
       {{"city", "latitude=31.2304&longitude=121.4737"}},
       {},
       {},
       [](const engine::Result& r, const engine::RenderInput&, const FixtureServer& s) {
         // Made-up figures must be marked as such in the title, while the line below keeps the
         // chosen city and the reason of the failure.
         EXPECT_THAT(r.Title, HasSubstr("示例数据"));
         EXPECT_THAT(r.Sub, HasSubstr("HTTP 404"));
         EXPECT_THAT(r.Sub, StartsWith("上海"));
         EXPECT_EQ(r.Chart->Series.at(0).Points.size(), 7u);
         // The city variable carries two query parameters at once and must reach the address
         // unescaped, with its ampersand.
         EXPECT_THAT(s.seen().at(0), HasSubstr("latitude=31.2304&longitude=121.4737"));
       }},
      {"aqi-neon",
       "aqi-neon",
       {{"air-quality-api.open-meteo.com/v1/air-quality?latitude=31.2304", "aqi-air.json"}},
       {{"city", "latitude=31.2304&longitude=121.4737"}},
       {},
       {},
       [](const engine::Result& r, const engine::RenderInput&, const FixtureServer&) {
         EXPECT_EQ(r.Big, "137");
         EXPECT_THAT(r.Sub, StartsWith("上海 · 对敏感人群不健康"));
         ASSERT_TRUE(r.ProgressBar);
         EXPECT_EQ(r.ProgressBar->Style.Style, "neon");
         ASSERT_EQ(r.ProgressBar->Items.size(), 3u);
         EXPECT_EQ(r.ProgressBar->Items[0].Color, "#FB923C");  // 137: unhealthy for sensitive groups
         EXPECT_EQ(r.ProgressBar->Items[1].Name, "PM2.5");
       }},
      {"gold-kv",
       "gold-kv",
       {{"codes=JO_9753", "gold-spot.txt"},
        {"codes=JO_42660", "gold-banks.txt"},
        {"codes=JO_42625", "gold-brands.txt"}},
       {},
       {},
       {},
       [](const engine::Result& r, const engine::RenderInput&, const FixtureServer&) {
         EXPECT_EQ(r.Big, "508.62");
         ASSERT_TRUE(r.Chart);
         EXPECT_EQ(r.Chart->Type, "kv");
         ASSERT_EQ(r.Chart->KV.size(), 6u);
         EXPECT_EQ(r.Chart->KV[0].Label, "工行积存金");
         EXPECT_EQ(r.Chart->KV[0].Sub, "较上金所 +1.78");
         EXPECT_EQ(r.Chart->KV[2].Color, "#22C55E");  // falling
         EXPECT_EQ(r.MenuBar->Title, "金 508.62");
         EXPECT_EQ(r.Stats.size(), 3u);
       }},
      {"gold-kv, brands only",
       "gold-kv",
       {{"codes=JO_42625", "gold-brands.txt"}},
       {},
       {{"view", 2}},
       {},
       [](const engine::Result& r, const engine::RenderInput&, const FixtureServer&) {
         EXPECT_EQ(r.Big, "652.00");  // no spot price: the first brand leads
         EXPECT_EQ(r.Chart->KV.size(), 3u);
       }},
      {"goldk",
       "goldk",
       {},
       {},
       {{"period", 86400}},
       [](engine::RenderInput& in) {
         // Five readings fall on three local days: 500.0 and 503.5 two days ago, 502.0 yesterday,
         // 506.2 and 505.0 today. Each day becomes one candle that closes on its last reading, so
         // the first closes at 503.5 and the newest at 505.0.
         in.Metrics["gold"] = {{nowMs - 2 * day, 500.0},
                               {nowMs - 2 * day + 3600000, 503.5},
                               {nowMs - day, 502.0},
                               {nowMs - 600000, 506.2},
                               {nowMs - 60000, 505.0}};
       },
       [](const engine::Result& r, const engine::RenderInput&, const FixtureServer&) {
         EXPECT_EQ(r.Big, "505.00");
         ASSERT_TRUE(r.Chart);
         ASSERT_EQ(r.Chart->Candles.size(), 3u);
         EXPECT_EQ(r.Chart->Candles[0].C, 503.5);
         EXPECT_EQ(r.Chart->Labels.back(), "03-15");
       }},
      {"hs300",
       "hs300",
       {{"push2his.eastmoney.com/api/qt/stock/kline/get?", "hs300-kline.json"}},
       {},
       {{"days", 60}},
       {},
       [](const engine::Result& r, const engine::RenderInput&, const FixtureServer& s) {
         EXPECT_EQ(r.Title, "沪深300");
         ASSERT_TRUE(r.Chart);
         EXPECT_EQ(r.Chart->Type, "candle");
         // The 60 days asked for are an upper bound: a shorter answer is drawn as it is.
         EXPECT_EQ(r.Chart->Candles.size(), 30u);
         // std::to_string writes six decimals, so the close is cut to the length of the shown
         // figure and compared only as far as that goes.
         EXPECT_EQ(r.Big, std::to_string(r.Chart->Candles.back().C).substr(0, r.Big.size()));
         EXPECT_THAT(s.seen().at(0), HasSubstr("secid=1.000300"));
       }},
      {"btc, live line",
       "btc",
       {{"api.binance.com/api/v3/ticker/24hr", "btc-24hr.json"},
        {"api.binance.com/api/v3/ticker/price", "btc-price.json"},
        {"data-api.binance.vision/api/v3/klines", "btc-klines.json"},
        {"fapi.binance.com/fapi/v1/premiumIndex", "btc-premium.json"}},
       {},
       {{"view", 0}},
       [](engine::RenderInput& in) {
         // Counts down so that the oldest sample comes first: 67003.5 at 15 seconds ago, 67002.5
         // at 10 and 67001.5 at 5.
         for (int i = 3; i >= 1; --i) {
           in.History["ticker"].push_back(
               {nowMs - i * 5000, R"({"symbol":"BTCUSDT","price":"6700)" + std::to_string(i) + R"(.5"})"});
         }
       },
       [](const engine::Result& r, const engine::RenderInput& in, const FixtureServer&) {
         EXPECT_EQ(in.SourceInfo.at("daily").Used, 1);  // the mirror answered
         EXPECT_EQ(r.Big, "67012.3");
         EXPECT_EQ(r.Sub, "24h +2.32%");
         ASSERT_TRUE(r.Chart);
         EXPECT_EQ(r.Chart->Type, "line");
         // The three samples from the history plus the price just fetched.
         EXPECT_EQ(r.Chart->Series.at(0).Points.size(), 4u);
         std::vector<std::string> stats;
         for (const auto& s : r.Stats) stats.push_back(s.Value);
         EXPECT_THAT(stats, Contains("0.0125%"));
       }},
      {"btc, daily candles",
       "btc",
       {{"klines", "btc-klines.json"}},
       {},
       {{"view", 1}},
       {},
       [](const engine::Result& r, const engine::RenderInput&, const FixtureServer&) {
         ASSERT_TRUE(r.Chart);
         EXPECT_EQ(r.Chart->Type, "candle");
         // The key "klines" names no host, so here the first address answers and no mirror is
         // needed.
         EXPECT_EQ(r.Chart->Candles.size(), 10u);
       }},
      {"ip-dashboard",
       "ip-dashboard",
       {},
       {},
       {},
       [](engine::RenderInput& in) {
         // Probe results reach the script as plain input, so a recorded file replaces the network
         // and no routes are needed.
         in.NetProbe = Must(json::Parse(Must(files::ReadFile("testdata/ip-netprobe.json"))));
       },
       [](const engine::Result& r, const engine::RenderInput&, const FixtureServer&) {
         EXPECT_EQ(r.Big, "203.0.113.7");
         ASSERT_TRUE(r.Chart && r.Chart->Bento);
         const engine::BentoSpec& b = *r.Chart->Bento;
         ASSERT_TRUE(b.Hero && b.Probes && b.Pills && b.DetailTable);
         EXPECT_EQ(b.Hero->Masked, "203.0.*.*");
         EXPECT_EQ(b.Hero->Badge, "低风险");
         ASSERT_EQ(b.Probes->Items.size(), 2u);
         // A latency of -1 marks a probe without an answer and is shown as the timeout text, not
         // as a number.
         EXPECT_EQ(b.Probes->Items[1].Latency, -1);
         EXPECT_EQ(b.Probes->Items[1].Text, "超时");
         EXPECT_EQ(b.Probes->Items[0].Dots.size(), 3u);
         EXPECT_EQ(b.Pills->Items.size(), 4u);
         EXPECT_EQ(b.DetailTable->Rows.size(), 7u);
         // hiding IPs reaches every address the board shows: the split table's
         // IP column goes by its title, pill details carry no address
         EXPECT_EQ(b.DetailTable->Columns.at(2).Title, "IP");
         for (const engine::BentoPill& p : b.Pills->Items) {
           EXPECT_FALSE(p.Details.empty());
           // An empty pill value would fail here too, since find() reports an empty string at
           // position 0.
           for (const engine::KVItem& d : p.Details) EXPECT_EQ(d.Value.find(p.Value), std::string::npos) << d.Value;
         }
         EXPECT_EQ(b.Probes->Items[1].MinMs, -1);  // no round: no minimum to show
       }},
      {"ip-dashboard before any probe",
       "ip-dashboard",
       {},
       {},
       {},
       {},
       [](const engine::Result& r, const engine::RenderInput&, const FixtureServer&) {
         EXPECT_EQ(r.Big, "--");
         EXPECT_FALSE(r.Chart);
       }},
      {"ip-dashboard when nothing answered",
       "ip-dashboard",
       {},
       {},
       {},
       [](engine::RenderInput& in) {
         // A probe that ran and failed differs from no probe at all: the address is empty, but
         // there is an error to report.
         in.NetProbe = Must(json::Parse(R"({"hero":{"ip":""},"exits":[],"error":"network probe failed"})"));
       },
       [](const engine::Result& r, const engine::RenderInput&, const FixtureServer&) {
         EXPECT_EQ(r.Big, "--");
         // The English error of the probe appears translated, here and in the tray's tooltip.
         EXPECT_EQ(r.Sub, "网络探测失败");
         ASSERT_TRUE(r.MenuBar);
         EXPECT_EQ(r.MenuBar->Tooltip, "网络探测失败");
       }},
  };
}

TEST(Builtins, RenderRecordedAnswers) {
  std::set<std::string> covered;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    covered.insert(c.id);
    for (std::string_view lang : {"zh", "en"}) {
      // A new server for each language, so that seen() holds the requests of this run alone.
      FixtureServer server(c.routes);
      Rendered r = render(c, server, lang);
      // Ends the whole test at the first script error, so the cases after it do not run.
      ASSERT_FALSE(r.out.Err) << lang << ": " << r.out.Err->Message();
      // Scripts have to render without logging, also when their services fail.
      EXPECT_THAT(r.out.Result.Logs, IsEmpty());
      // A result with a tray part must suit the tray.
      EXPECT_THAT(engine::MenuBarProblems(r.meta, r.out.Result), IsEmpty()) << lang;
      // the floating bar cuts a title past 12 characters
      if (r.out.Result.MenuBar) {
        // Counts characters, not bytes: "伦敦 12:00" is 8 characters long but takes 12 bytes in
        // UTF-8.
        EXPECT_LE(text::RuneCount(r.out.Result.MenuBar->Title), 12) << lang;
      }
      // English runs are held to the general rules above only. The server is still alive here, so
      // a check can ask it what was requested.
      if (lang == "zh") c.check(r.out.Result, r.in, server);
    }
  }
  // A built-in script without a case in the table fails here, so a new one cannot go untested.
  for (const Builtin& b : Builtins()) EXPECT_TRUE(covered.contains(b.ID)) << b.ID;
}

}  // namespace
}  // namespace vf::scripts
