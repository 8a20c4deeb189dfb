// Latency series to the probe targets and the split-routing tests.

#include <algorithm>
#include <atomic>
#include <thread>

#include "internal/base/format.h"
#include "internal/netprobe/netprobe_internal.h"

namespace vf::netprobe {

namespace {

using steady = std::chrono::steady_clock;

// 4 KiB is enough, because singlePing needs only the fact that an answer came and never looks at
// the body.
constexpr int64_t maxLatencyBody = 4 << 10;
// With the eighteen default split targets, twelve start at once and the other six each wait for a
// worker to come free.
constexpr size_t maxSplitWorkers = 12;

// Whole milliseconds, rounded down but never below 1: 7.9 ms gives 7 and 0.4 ms gives 1. A
// measured time therefore can't be mistaken for the -1 that marks a failure.
int64_t elapsedMs(steady::time_point start) {
  auto ms = std::chrono::duration_cast<milliseconds>(steady::now() - start).count();
  return std::max<int64_t>(ms, 1);
}

// Decorator that changes one flag and passes everything else through. The request arrives const,
// so the flag is set on a copy and the caller's request stays as it was.
class noRedirect : public net::RoundTripper {
 public:
  explicit noRedirect(std::shared_ptr<net::RoundTripper> inner) : inner_(std::move(inner)) {}
  Result<net::Response> RoundTrip(const Context& ctx, const net::Request& req) override {
    net::Request r = req;
    r.FollowRedirects = false;
    return inner_->RoundTrip(ctx, r);
  }

 private:
  std::shared_ptr<net::RoundTripper> inner_;
};

// Runs fn(index) for every index in order of a shared queue, on at most
// maxSplitWorkers threads, and returns when all have ended.
template <class F>
void forEachOnWorkers(const std::vector<size_t>& indices, F fn) {
  // Each next++ hands out one position exactly once, so no two workers get the same entry and fn
  // may write to its own slot without a lock. The indices must be distinct for that to hold.
  std::atomic<size_t> next{0};
  const size_t workers = std::min(indices.size(), maxSplitWorkers);
  // Must stay declared after next: locals are destroyed in reverse order, so the jthreads join
  // here while the counter they reference still exists. An exception that escapes fn would end the
  // process, since it runs on these threads.
  std::vector<std::jthread> pool;
  pool.reserve(workers);
  for (size_t w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      for (size_t i = next++; i < indices.size(); i = next++) fn(indices[i]);
    });
  }
}

}  // namespace

// The rows fill the fields of ProbeTarget by position, so reordering that struct would silently
// swap texts here.
std::vector<ProbeTarget> DefaultProbes() {
  return {
      {"字节跳动", "ByteDance", "zap", "cn", "domestic", defaultBytedanceURL()},
      {"淘宝", "Taobao", "shopping-bag", "cn", "domestic", "https://www.taobao.com/favicon.ico"},
      {"微信", "WeChat", "message-circle", "cn", "domestic", "https://res.wx.qq.com/a/wx_fed/assets/res/NTI4MWU5.ico"},
      {"GitHub", "GitHub", "github", "", "international", "https://github.com/generate_204"},
      {"Cloudflare", "Cloudflare", "cloud", "", "international", "https://1.1.1.1/cdn-cgi/trace"},
      {"YouTube", "YouTube", "youtube", "", "international", "https://www.youtube.com/generate_204"},
  };
}

// Rows are positional here too. Header methods leave Domain empty and carry a URL, trace rows do
// the reverse, because runOneSplit reads a different field for each method.
std::vector<SplitTarget> DefaultSplits() {
  return {
      {"网易", "newspaper", "domestic", "", "netease", "", defaultNeteaseURL()},
      {"字节跳动", "zap", "domestic", "", "bytedance", "", defaultBytedanceURL()},
      {"Cloudflare 中国", "cloud", "domestic", "", "cftrace", "www.cloudflare-cn.com", ""},
      {"英伟达", "cpu", "domestic", "", "cftrace", "www.nvidia.cn", ""},
      {"discord.com", "message-square", "international", "social", "cftrace", "gateway.discord.gg", ""},
      {"x.com", "twitter", "international", "social", "cftrace", "x.com", ""},
      {"medium.com", "pen-line", "international", "social", "cftrace", "medium.com", ""},
      {"stackoverflow.com", "circle-help", "international", "social", "cftrace", "stackoverflow.com", ""},
      {"openai.com", "sparkles", "international", "ai", "cftrace", "openai.com", ""},
      {"chatgpt.com", "message-circle", "international", "ai", "cftrace", "chatgpt.com", ""},
      {"claude.ai", "bot", "international", "ai", "cftrace", "claude.ai", ""},
      {"anthropic.com", "brain", "international", "ai", "cftrace", "anthropic.com", ""},
      {"perplexity.ai", "search", "international", "ai", "cftrace", "perplexity.ai", ""},
      {"binance.com", "bitcoin", "international", "crypto", "cftrace", "binance.com", ""},
      {"bybit.com", "coins", "international", "crypto", "cftrace", "www.bybitglobal.com", ""},
      {"zoom.us", "video", "international", "tools", "cftrace", "st1.zoom.us", ""},
      {"cloudflare.com", "gauge", "international", "speed", "cftrace", "www.cloudflare.com", ""},
      {"npm", "package", "international", "static", "cftrace", "registry.npmjs.org", ""},
  };
}

std::shared_ptr<net::RoundTripper> noRedirectClient(std::shared_ptr<net::RoundTripper> client) {
  return std::make_shared<noRedirect>(std::move(client));
}

// The status is not looked at, so a 404 or a 204 counts as an answer just as a 200 does. The
// request ends at limit or with ctx, whichever comes first.
int64_t singlePing(const Context& ctx, net::RoundTripper& client, std::string_view url, milliseconds limit) {
  auto [reqCtx, cancel] = WithTimeoutCancel(ctx, limit);
  CancelGuard guard(cancel);
  net::Request req;
  req.Method = "GET";
  req.URL = std::string(url);
  req.Header.Set("User-Agent", userAgent);
  // Asks caches on the way not to keep the answer, as a stored copy would make later rounds
  // measure the cache instead of the target.
  req.Header.Set("Cache-Control", "no-store");
  req.MaxBody = maxLatencyBody;
  const auto start = steady::now();
  auto resp = client.RoundTrip(reqCtx, req);
  // A body beyond the cap means an answer came; only its rest is not read.
  if (!resp && !Is(resp.error(), net::ErrBodyTooLarge)) return -1;
  return elapsedMs(start);
}

// Takes only the successful times. With none, the -1 defaults of r stay in place. For an even
// count the median is the upper middle value: 10, 20, 30, 40 gives index 2, so 30.
ProbeResult finalizeProbe(std::vector<int64_t> latencies, ProbeResult r) {
  r.Success = static_cast<int64_t>(latencies.size());
  if (latencies.empty()) return r;
  std::sort(latencies.begin(), latencies.end());
  r.MinMs = latencies.front();
  r.MaxMs = latencies.back();
  r.MedianMs = latencies[latencies.size() / 2];
  return r;
}

// One warm-up, then up to rounds timed requests one after another, all inside a single budget. A
// slow target therefore gets fewer rounds, while Total still shows the configured number.
ProbeResult runProbeTarget(const Context& ctx, net::RoundTripper& client, int rounds,
                           const ProbeTarget& target, const Timing& t) {
  ProbeResult r;
  r.Name = target.Name;
  r.EnName = target.EnName;
  r.Icon = target.Icon;
  r.Flag = target.Flag;
  r.Tag = target.Tag;
  r.URL = target.URL;
  r.Total = rounds;
  // Filled with -1 beforehand, so rounds skipped by an early exit already read as not run. The max
  // keeps a negative count from turning into a huge size.
  r.Dots.assign(static_cast<size_t>(std::max(rounds, 0)), -1);

  auto [budget, cancel] = WithTimeoutCancel(ctx, t.ProbeBudget);
  CancelGuard guard(cancel);
  // The warm-up opens what the measured rounds would reuse; its time is not kept.
  (void)singlePing(budget, client, target.URL, t.WarmupLimit);

  std::vector<int64_t> latencies;
  int failuresInRow = 0;
  for (int i = 0; i < rounds && !budget.Done(); ++i) {
    const auto start = steady::now();
    const int64_t ms = singlePing(budget, client, target.URL, t.RoundLimit);
    r.Dots[static_cast<size_t>(i)] = ms;
    if (ms < 0) {
      // Three failures in a row end the series, so a dead target doesn't use up the whole budget.
      // A success resets the count: fail, fail, success, fail goes on.
      if (++failuresInRow >= 3) break;
    } else {
      latencies.push_back(ms);
      failuresInRow = 0;
    }
    if (i == rounds - 1) break;
    const auto spent = steady::now() - start;
    // The pace runs from start to start: a 12 ms round waits about 33 ms more, a 60 ms round not
    // at all. If the budget ends during the wait, the series stops.
    if (spent < t.RoundPace && budget.WaitFor(t.RoundPace - spent)) break;
  }
  return finalizeProbe(std::move(latencies), std::move(r));
}

SplitResult runOneSplit(const Context& ctx, net::RoundTripper& client, const Endpoints& ep,
                        const SplitTarget& target, const Timing& t) {
  SplitResult r;
  r.Name = target.Name;
  r.Icon = target.Icon;
  r.Type = target.Type;
  r.Category = target.Category;
  r.Status = "error";
  r.LatencyMs = -1;
  const auto start = steady::now();

  // A run that replaced a method's default address asks its own address
  // for every target of that method.
  auto headerURL = [&](const std::string& runURL, const std::string& defaultURL) {
    // Example: with the run's address at its default, a target with its own URL is asked there,
    // and one without falls back to the default.
    return (runURL != defaultURL || target.URL.empty()) ? runURL : target.URL;
  };
  // A placeholder only; each branch below replaces it.
  Result<std::string> ip = Error("");
  std::string loc;
  if (target.Method == "netease") {
    ip = detectHeadIP(ctx, client, headerURL(ep.NeteaseURL, defaultNeteaseURL()), {"cdn-user-ip"}, t);
  } else if (target.Method == "bytedance") {
    ip = detectHeadIP(ctx, client, headerURL(ep.BytedanceURL, defaultBytedanceURL()),
                      {"x-request-ip", "x-response-cinfo"}, t);
  } else {
    auto tr = fetchCFTraceURL(ctx, client, format(ep.CFTraceHostFmt, target.Domain), t);
    if (tr) {
      ip = tr->ip;
      loc = tr->loc;
    } else {
      ip = tr.error();
    }
  }
  // Set before the failure check, so a failed test also reports how long it took.
  r.LatencyMs = elapsedMs(start);
  if (!ip) {
    r.Error = ip.error().Message();
    return r;
  }
  r.Status = "ok";
  r.IP = *ip;
  // Stays empty for the header methods, which yield an IP but no country.
  r.CountryCode = loc;
  return r;
}

// results must have exactly as many entries as targets, since both passes index the two lists with
// the same i.
void runSplitTests(const Context& ctx, net::RoundTripper& client, const std::vector<SplitTarget>& targets,
                   std::vector<SplitResult>& results, const Endpoints& ep, const Timing& t) {
  std::vector<size_t> all(targets.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  forEachOnWorkers(all, [&](size_t i) { results[i] = runOneSplit(ctx, client, ep, targets[i], t); });

  std::vector<size_t> failed;
  for (size_t i = 0; i < results.size(); ++i) {
    if (results[i].Status == "error") failed.push_back(i);
  }
  if (failed.empty() || ctx.Done()) return;
  if (ctx.WaitFor(t.RetryPause)) return;
  // The second attempt overwrites the whole entry, including its latency and error text. There is
  // no third pass.
  forEachOnWorkers(failed, [&](size_t i) { results[i] = runOneSplit(ctx, client, ep, targets[i], t); });
}

}  // namespace vf::netprobe
