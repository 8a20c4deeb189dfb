#include "internal/engine/fetch.h"

#include <latch>

#include "internal/base/helpers.h"
#include "internal/base/json.h"
#include "internal/base/text.h"
#include "internal/engine/vars.h"
#include "internal/net/timeout.h"
#include "internal/net/url.h"

namespace vf::engine {
namespace {

struct Answer {
  std::string body;
  engine::SourceInfo info;
  std::optional<vf::Error> failure;  // the fetch failed (info.Error is its text)
};

std::string errorJSON(std::string_view msg) { return json::Dump(Json::object({{"error", std::string(msg)}})); }

// A body that an API sends to say it failed: a non-empty "error", or a
// "code" other than 0 and 200 without "data".
bool isAPIErrorPayload(std::string_view body) {
  auto j = json::Parse(body);
  if (!j || !j->is_object()) return false;
  if (auto e = j->find("error"); e != j->end()) {
    const bool empty = e->is_null() || (e->is_boolean() && !e->get<bool>()) ||
                       (e->is_string() && e->get<std::string>().empty());
    if (!empty) return true;
  }
  auto c = j->find("code");
  if (c == j->end()) return false;
  if (!c->is_number()) return false;
  const double code = c->get<double>();
  if (code == 0 || code == 200) return false;
  auto d = j->find("data");
  return d == j->end() || d->is_null();
}

// Script-style bodies ("var x = {...};") are answered as the JSON they hold.
std::string unwrapJSON(std::string body) {
  std::string_view t = text::TrimSpace(body);
  if (t.empty() || validJSON(t)) return body;
  if (t.starts_with("var ")) {
    if (size_t eq = t.find('='); eq != std::string_view::npos) {
      std::string_view rest = text::TrimSpace(t.substr(eq + 1));
      if (rest.ends_with(';')) rest.remove_suffix(1);
      rest = text::TrimSpace(rest);
      if (validJSON(rest)) return std::string(rest);
    }
  }
  return body;
}

// The error's text with the attempt's URL shown as it was before
// credentials went in, so no secret reaches a card or a saved result.
std::string shownText(const vf::Error& err, const Request& attempt) {
  std::string msg = err.Message();
  if (attempt.ShownURL.empty() || attempt.ShownURL == attempt.URL) return msg;
  auto replace = [&](const std::string& from, const std::string& to) {
    if (!from.empty()) msg = text::ReplaceAll(msg, from, to);
  };
  // The HTTP client names the address as it parsed it.
  auto parsed = net::ParseURL(attempt.URL);
  auto parsedShown = net::ParseURL(attempt.ShownURL);
  replace(attempt.URL, attempt.ShownURL);
  if (parsed) replace(parsed->String(), parsedShown ? parsedShown->String() : attempt.ShownURL);
  return msg;
}

// The error under its shown text with the tags that tell its kind; the
// original, which may name a secret, is not kept.
vf::Error shownError(const vf::Error& err, const Request& attempt) {
  std::string text = shownText(err, attempt);
  vf::Error out = Is(err, DeadlineExceeded) ? Wrap(std::move(text), DeadlineExceeded)
                  : Is(err, net::ErrTimedOut) ? Wrap(std::move(text), net::ErrTimedOut)
                                              : vf::Error(std::move(text));
  if (const int status = HTTPStatusOf(err)) out = out.WithHTTPStatus(status);
  if (IsNetwork(err)) out = out.WithKind(vf::ErrorKind::Network);
  return out;
}

struct Attempted {
  std::string body;
  int64_t used = 0;
};

vf::Result<Attempted> doRequest(const vf::Context& ctx, const HTTPClient& client, const Request& req) {
  const std::vector<Request> attempts = req.Requests();
  std::optional<Attempted> payload;
  std::optional<vf::Error> lastErr;
  for (size_t i = 0; i < attempts.size(); i++) {
    const Request& a = attempts[i];
    auto got = a.Paging ? fetchPaged(ctx, client, a) : send(ctx, client, a);
    if (!got) {
      lastErr = shownError(got.error(), a);
      continue;
    }
    std::string body = unwrapJSON(std::move(*got));
    if (!validJSON(body)) {
      lastErr = vf::Error("response is not JSON");
      continue;
    }
    if (attempts.size() >= 2 && isAPIErrorPayload(body)) {
      if (!payload) payload = Attempted{std::move(body), static_cast<int64_t>(i)};
      continue;
    }
    return Attempted{std::move(body), static_cast<int64_t>(i)};
  }
  if (payload) return std::move(*payload);
  return lastErr.value_or(vf::Error("no request"));
}

// A source's cache key and cached body, read before any fetch.
struct Lookup {
  std::string key;
  std::optional<CachedBody> cached;
  std::optional<Answer> done;  // answered without the network: fresh in the cache, or offline
};

Lookup lookUp(const Request& req, Clock::time_point now, const FetchOptions& opts) {
  Lookup l{.key = SaltedKey(req.CacheKey(), opts.CacheSalt)};
  if (opts.Cache) l.cached = opts.Cache->Get(l.key);
  const std::optional<CachedBody>& cached = l.cached;
  if (opts.Offline) {
    const bool zh = opts.Lang == "zh";
    if (cached) {
      l.done = Answer{cached->Body,
                      {.At = UnixMs(cached->At), .Cached = true, .Stale = true, .Error = zh ? "离线模式" : "offline mode"}};
    } else {
      const std::string msg = zh ? "离线模式，没有缓存的数据" : "offline mode: nothing cached";
      l.done = Answer{errorJSON(msg), {.Error = msg}};
    }
  } else if (cached && !opts.Force && opts.TTL.count() > 0 && now - cached->At < opts.TTL) {
    l.done = Answer{cached->Body, {.At = UnixMs(cached->At), .Cached = true}};
  }
  return l;
}

// Asks the network for a source the lookup did not answer.
Answer fetchOne(const vf::Context& ctx, const HTTPClient& client, const Request& req, Clock::time_point now,
                const FetchOptions& opts, const Lookup& look) {
  const std::optional<CachedBody>& cached = look.cached;
  auto got = doRequest(ctx, client, req);
  if (!got) {
    const std::string msg = got.error().Message();
    if (cached) {
      return {cached->Body, {.At = UnixMs(cached->At), .Cached = true, .Stale = true, .Error = msg}, got.error()};
    }
    return {errorJSON(msg), {.Error = msg}, got.error()};
  }
  if (opts.Cache) opts.Cache->Put(look.key, got->body, now);
  return {std::move(got->body), {.At = UnixMs(now), .Used = got->used}};
}

}  // namespace

std::string SaltedKey(std::string_view key, std::string_view salt) {
  std::string out(key);
  if (!salt.empty()) out += "\n#salt=" + std::string(salt);
  return out;
}

FetchOutcome FetchRequests(const vf::Context& ctx, const HTTPClient& client,
                           const std::map<std::string, Request>& requests, const ZonedTime& now,
                           const FetchOptions& opts) {
  std::vector<std::string> names;
  std::vector<Request> reqs;
  std::vector<FetchOptions> perSource;
  for (const auto& [name, req] : requests) {
    Request r = req;
    if (auto h = opts.Headers.find(name); h != opts.Headers.end() && !h->second.empty()) {
      auto overlay = [&](Request& one) {
        for (const auto& [k, v] : h->second) setHeader(one.Headers, k, v);
      };
      overlay(r);
      for (Request& fb : r.Fallbacks) overlay(fb);
    }
    FetchOptions o;
    o.Cache = opts.Cache;
    o.TTL = opts.TTL;
    o.Offline = opts.Offline;
    o.Force = opts.Force;
    o.Lang = opts.Lang;
    o.CacheSalt = opts.CacheSalt;
    if (auto l = opts.LiveTTL.find(name); l != opts.LiveTTL.end()) o.TTL = l->second;
    names.push_back(name);
    reqs.push_back(std::move(r));
    perSource.push_back(std::move(o));
  }

  // Sources fresh in the cache are answered here; of those left, the first
  // is fetched on the calling thread, which would only wait meanwhile, and
  // the others on helper threads, kept from fetch to fetch. Each task writes
  // only its own slot; the maps are built after the join.
  std::vector<Answer> slots(names.size());
  std::vector<Lookup> looks(names.size());
  std::vector<size_t> fetch;
  for (size_t i = 0; i < names.size(); i++) {
    looks[i] = lookUp(reqs[i], now.At, perSource[i]);
    if (looks[i].done) {
      slots[i] = std::move(*looks[i].done);
    } else {
      fetch.push_back(i);
    }
  }
  if (!fetch.empty()) {
    std::latch others(static_cast<std::ptrdiff_t>(fetch.size() - 1));
    for (size_t k = 1; k < fetch.size(); k++) {
      RunOnHelper([&, i = fetch[k]] {
        slots[i] = fetchOne(ctx, client, reqs[i], now.At, perSource[i], looks[i]);
        others.count_down();
      });
    }
    const size_t first = fetch.front();
    slots[first] = fetchOne(ctx, client, reqs[first], now.At, perSource[first], looks[first]);
    others.wait();
  }
  FetchOutcome out;
  for (size_t i = 0; i < names.size(); i++) {
    out.Sources[names[i]] = std::move(slots[i].body);
    out.SourceInfo[names[i]] = std::move(slots[i].info);
    if (slots[i].failure) out.Failures.emplace(names[i], std::move(*slots[i].failure));
  }
  return out;
}

std::map<std::string, std::vector<HistoryPoint>> HistoryOf(SourceCache* cache,
                                                           const std::map<std::string, std::string>& keys,
                                                           const std::vector<std::string>& names, int64_t n,
                                                           const ZonedTime& now, std::string_view salt) {
  std::map<std::string, std::vector<HistoryPoint>> out;
  if (!cache) return out;
  for (const std::string& name : names) {
    auto k = keys.find(name);
    if (k == keys.end()) continue;
    const std::string key = SaltedKey(Expand(k->second, now), salt);
    std::vector<HistoryPoint> points;
    for (CachedBody& e : cache->History(key, n)) points.push_back({UnixMs(e.At), std::move(e.Body)});
    if (!points.empty()) {
      if (auto cur = cache->Get(key); cur && points.back().T < UnixMs(cur->At)) {
        points.push_back({UnixMs(cur->At), std::move(cur->Body)});
      }
      if (n > 0 && static_cast<int64_t>(points.size()) > n) points.erase(points.begin(), points.end() - n);
    }
    out[name] = std::move(points);
  }
  return out;
}

}  // namespace vf::engine
