/*
 * Checks the lifetimes, sharing and fallbacks of the two reading caches with fake collectors in
 * place of the real ones. Each test builds a cache over a store in a temporary directory, asks for
 * readings at chosen times and counts how often the collector ran. An unchanged count means the
 * cache answered. The steps within a test depend on each other, because every call may leave a
 * reading that the next one meets.
 */
#include "app/inputs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "look/tr.h"

namespace vf {
namespace {

using namespace std::chrono_literals;

const Context bg = Context::Background();
// Calls pass times offset from this one, so lifetimes run out without any waiting.
const Clock::time_point t0 = FromUnixMs(1'700'000'000'000);

class InputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/inputs_test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    st = Must(store::Store::Open(dir, nullptr));
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  void offline(bool on) {
    // Starts from the current settings so that only the offline flag changes.
    store::Settings s = st->Settings();
    s.Offline = on;
    Must(st->SetSettings(s));
  }

  std::filesystem::path dir;
  std::unique_ptr<store::Store> st;
};

TEST_F(InputsTest, UsageReadingsLiveTheirLifetime) {
  std::map<std::string, int> calls;
  std::vector<usage::Options> seen;
  // The null client is enough because this fake collector never uses it.
  usageCache c(*st, nullptr, [&](const Context& ctx, std::string_view id, usage::Options o) -> Result<usage::Report> {
    EXPECT_TRUE(ctx.Deadline());  // the collector's request is bounded
    ++calls[std::string(id)];
    seen.push_back(o);
    if (id == "nokey") return Error("还没有填写密钥");
    usage::Report r;
    r.Provider = std::string(id);
    r.Used = 3;
    r.FetchedAt = UnixMs(o.Now);
    return r;
  });
  store::Settings s = st->Settings();
  s.Usage["deepseek"] = {.Key = "sk-1", .Budget = 20};
  // Saved after the cache was built: settings are read at each miss, so the first fetch still sees
  // the key and budget.
  Must(st->SetSettings(s));

  Json first = c.usageReportRaw(bg, "deepseek", t0);
  EXPECT_EQ(first["used"], 3);
  EXPECT_EQ(seen.at(0).Key, "sk-1");
  EXPECT_EQ(seen.at(0).Budget, 20);
  c.usageReportRaw(bg, "deepseek", t0 + 30s);
  EXPECT_EQ(calls["deepseek"], 1);
  // 91 s is past the 90 s lifetime, so the collector runs again and the reading now dates from t0
  // + 91 s.
  c.usageReportRaw(bg, "deepseek", t0 + 91s);
  EXPECT_EQ(calls["deepseek"], 2);

  EXPECT_EQ(c.usageReportRaw(bg, "nokey", t0), Json({{"error", "还没有填写密钥"}}));
  c.usageReportRaw(bg, "nokey", t0 + 19s);
  EXPECT_EQ(calls["nokey"], 1);
  c.usageReportRaw(bg, "nokey", t0 + 21s);  // a failure lives 20 s
  EXPECT_EQ(calls["nokey"], 2);

  // The reading is 9 s old here, so no call is made; the third call counted below is therefore due
  // to clear() alone.
  std::map<std::string, Json> in = c.usageInput(bg, {"deepseek", "deepseek"}, t0 + 100s);
  EXPECT_EQ(in.size(), 1u);
  c.clear();
  c.usageReportRaw(bg, "deepseek", t0 + 101s);
  EXPECT_EQ(calls["deepseek"], 3);
}

TEST_F(InputsTest, UsageOffline) {
  int calls = 0;
  usageCache c(*st, nullptr, [&](const Context&, std::string_view id, usage::Options) -> Result<usage::Report> {
    ++calls;
    usage::Report r;
    r.Provider = std::string(id);
    return r;
  });
  offline(true);
  EXPECT_EQ(c.usageReport(bg, "deepseek", t0), Json({{"error", "离线模式：不请求网络"}}));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(c.usageReport(bg, "claude-code", t0)["provider"], "claude-code");  // local logs only
  EXPECT_EQ(calls, 1);

  // The cache keeps the Chinese text; the record is shown in the interface language.
  setLang("en");
  // One second later the offline error is still cached, so this translates the stored text instead
  // of creating a new one.
  const Json shown = c.usageReport(bg, "deepseek", t0 + 1s);
  const std::string english = trMsg("离线模式：不请求网络");
  // Restored before the checks, because the language is shared state that the calls and tests
  // after this one also read.
  setLang("zh");
  EXPECT_NE(english, "离线模式：不请求网络");
  EXPECT_EQ(shown["error"], english);
  EXPECT_EQ(c.usageReportRaw(bg, "deepseek", t0 + 2s)["error"], "离线模式：不请求网络");
}

// A probe whose outcome the test decides.
struct fakeProbe {
  std::atomic<int> runs{0};
  bool fail = false;
  std::vector<netprobe::Config> configs;

  // The function keeps a pointer to this object, so the probe must outlive the cache that holds
  // it; the tests declare it first.
  netProbeCache::runFunc fn() {
    return [this](const Context& ctx, const netprobe::Config& cfg, std::shared_ptr<net::RoundTripper> client,
                  const Clock& clock) {
      EXPECT_TRUE(ctx.Deadline());
      EXPECT_TRUE(client);
      ++runs;
      configs.push_back(cfg);
      netprobe::Report r;
      r.FetchedAt = clock.NowMs();
      if (fail) {
        r.Error = "network probe failed";
      } else {
        // The address ends in the run number, so a reading shows which run produced it.
        r.Hero.IP = "203.0.113." + std::to_string(runs.load());
      }
      return r;
    };
  }
};

TEST_F(InputsTest, ProbeKeysShareReadings) {
  engine::NetProbeConfig omitted{}, risky{.IncludeRisk = true}, riskless{.IncludeRisk = false};
  EXPECT_EQ(netProbeKey(omitted), "r=12|risk=true|split=true");
  EXPECT_EQ(netProbeKey(risky), netProbeKey(omitted));
  EXPECT_EQ(netProbeKey({.Rounds = 3, .IncludeSplit = false}), "r=3|risk=true|split=false");

  fakeProbe p;
  netProbeCache c(*st, p.fn());
  runEnv::probeReading a = c.netProbeInput(bg, omitted, false, t0);
  EXPECT_EQ(a.data["hero"]["ip"], "203.0.113.1");
  EXPECT_EQ(a.at, UnixMs(t0));
  EXPECT_FALSE(a.stale);
  // Leaving IncludeRisk out means true, so this block has the same key and finds the 59 s old
  // reading.
  c.netProbeInput(bg, risky, false, t0 + 59s);
  EXPECT_EQ(p.runs, 1);
  // A different key has its own entry, so this probes although the other reading is still fresh.
  c.netProbeInput(bg, riskless, false, t0 + 1s);
  EXPECT_EQ(p.runs, 2);
  EXPECT_FALSE(p.configs.back().IncludeRisk);
  EXPECT_TRUE(p.configs.back().IncludeSplit);
  // The first reading is now 61 s old, one past its 60 s lifetime, which makes this the third run.
  c.netProbeInput(bg, omitted, false, t0 + 61s);
  EXPECT_EQ(p.runs, 3);
  EXPECT_EQ(c.probeClient(), c.probeClient());  // made once
}

TEST_F(InputsTest, ProbeFailuresAndOffline) {
  fakeProbe p;
  netProbeCache c(*st, p.fn());
  const engine::NetProbeConfig cfg{};

  // Offline before any reading.
  offline(true);
  runEnv::probeReading r = c.netProbeInput(bg, cfg, false, t0);
  // With no good reading to fall back on, offline mode gives an error record with time 0.
  EXPECT_EQ(r.data, Json({{"error", "离线模式"}}));
  EXPECT_EQ(r.at, 0);
  EXPECT_EQ(p.runs, 0);
  offline(false);

  const Json good = c.netProbeInput(bg, cfg, false, t0).data;
  // A forced run probes although the reading is fresh; when it fails the
  // older good reading comes back stale and stays cached.
  p.fail = true;
  r = c.netProbeInput(bg, cfg, true, t0 + 10s);
  EXPECT_EQ(p.runs, 2);
  EXPECT_EQ(r.data, good);
  EXPECT_TRUE(r.stale);
  EXPECT_EQ(r.at, UnixMs(t0));
  // The failed run stored nothing, so this finds the reading of t0, 20 s old and still fresh, and
  // it is not marked stale.
  r = c.netProbeInput(bg, cfg, false, t0 + 20s);
  EXPECT_EQ(r.data, good);
  EXPECT_FALSE(r.stale);
  EXPECT_EQ(p.runs, 2);

  offline(true);
  r = c.netProbeInput(bg, cfg, false, t0 + 3600s);  // offline serves the last good reading at any age
  EXPECT_EQ(r.data, good);
  EXPECT_TRUE(r.stale);
  offline(false);

  // With nothing good cached a failure is itself cached for 15 s.
  c.forgetNetProbe();
  r = c.netProbeInput(bg, cfg, false, t0 + 4000s);
  EXPECT_EQ(r.data, Json({{"error", "network probe failed"}}));
  EXPECT_EQ(r.at, UnixMs(t0 + 4000s));
  // The failure is 14 s old and answers from the cache; at 16 s, below, it has expired and the
  // fourth run starts.
  c.netProbeInput(bg, cfg, false, t0 + 4014s);
  EXPECT_EQ(p.runs, 3);
  c.netProbeInput(bg, cfg, false, t0 + 4016s);
  EXPECT_EQ(p.runs, 4);
}

}  // namespace
}  // namespace vf
