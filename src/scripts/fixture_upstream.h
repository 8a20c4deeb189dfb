#pragma once
// A loopback stand-in for the public services the built-in scripts call:
// each request whose host, path and query contain a key gets the recorded
// answer in src/scripts/testdata, any other a 404. For tests and benchmarks
// that run the real program against it through VELLUMFIELD_TEST_UPSTREAM.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include <httplib.h>

#include "internal/base/error.h"
#include "internal/base/files.h"
#include "internal/net/server.h"

namespace vf::scripts {

inline constexpr std::pair<const char*, const char*> fixtureRoutes[] = {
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

// Starts the stand-in on a loopback port; blocks until it listens.
inline std::unique_ptr<net::LoopbackServer> StartFixtureUpstream() {
  const std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path() / "testdata";
  auto s = std::make_unique<httplib::Server>();
  s->Get(R"(/.*)", [dir](const httplib::Request& req, httplib::Response& res) {
    for (const auto& [key, file] : fixtureRoutes) {
      if (req.target.find(key) == std::string::npos) continue;
      // with a charset the server sends the body as it is, uncompressed
      res.set_content(Must(files::ReadFile(dir / file)), "application/json; charset=utf-8");
      return;
    }
    res.status = 404;
  });
  return Must(net::LoopbackServer::Start(std::move(s)));
}

}  // namespace vf::scripts
