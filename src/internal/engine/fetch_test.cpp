/*
 * Drives FetchRequests and HistoryOf end to end. The fixture tests send real HTTP to a loopback
 * server, while the tests on error kinds and deadlines put a hand-written transport behind the
 * client. Answers land in an in-memory cache that can also tell which threads touched it. Time is
 * passed in as an offset from a fixed instant, so the age of a cached answer is exact and no test
 * sleeps to make one stale. The server's handlers and the test body share the canned replies, the
 * hit counts and the paging settings under one mutex, which must be free while a fetch runs.
 */
#include "internal/engine/fetch.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "internal/base/json.h"
#include "internal/base/text.h"
#include "internal/net/server.h"
#include "internal/net/timeout.h"

namespace vf::engine {
namespace {

using namespace std::chrono_literals;

// A source cache in memory; every Put also enters the history.
class MemoryCache : public SourceCache {
 public:
  std::optional<CachedBody> Get(std::string_view key) override {
    std::lock_guard lock(mu_);
    // The caller's thread is noted even on a miss, so a run's lookups show up in TakeThreads as
    // well as its writes.
    threads_.insert(std::this_thread::get_id());
    auto it = last_.find(std::string(key));
    if (it == last_.end()) return std::nullopt;
    return it->second;
  }
  std::vector<CachedBody> History(std::string_view key, int64_t n) override {
    std::lock_guard lock(mu_);
    // Indexing adds an empty history for an unknown key; Keys reads last_ and so does not see it.
    std::vector<CachedBody> h = hist_[std::string(key)];
    // Entries are dropped from the front, so the newest n stay in order: of three with n = 2, the
    // first goes. An n of 0 or less returns the whole history.
    if (n > 0 && static_cast<size_t>(n) < h.size()) h.erase(h.begin(), h.end() - n);
    return h;
  }
  void Put(std::string_view key, std::string_view body, Clock::time_point at) override {
    std::lock_guard lock(mu_);
    threads_.insert(std::this_thread::get_id());
    // The latest answer and the history change under one lock, so a reader on another thread
    // cannot see one without the other.
    last_[std::string(key)] = {at, std::string(body)};
    hist_[std::string(key)].push_back({at, std::string(body)});
  }
  // A newer latest answer that the history does not hold (the disk cache
  // leaves repeats out of it).
  void SetLatest(std::string_view key, std::string_view body, Clock::time_point at) {
    std::lock_guard lock(mu_);
    last_[std::string(key)] = {at, std::string(body)};
  }
  // The threads that read and wrote the cache since the last call.
  std::set<std::thread::id> TakeThreads() {
    std::lock_guard lock(mu_);
    // The exchange leaves an empty set behind, so the next call reports only what happened after
    // this one.
    return std::exchange(threads_, {});
  }
  std::vector<std::string> Keys() {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& [k, v] : last_) out.push_back(k);
    return out;
  }

 private:
  // Guards the three containers below: fetch tasks call the cache from helper threads and from the
  // calling thread at the same time.
  std::mutex mu_;
  std::map<std::string, CachedBody> last_;
  std::map<std::string, std::vector<CachedBody>> hist_;
  std::set<std::thread::id> threads_;
};

// A loopback server whose answer per path is set by the test; it counts hits
// and remembers the query of every request.
class FetchTest : public ::testing::Test {
 protected:
  struct Reply {
    int status = 200;
    std::string body;
  };

  void SetUp() override { start(); }

  void start() {
    auto svr = std::make_unique<httplib::Server>();
    // One pattern catches every path, so serve alone decides the answer, including the 404 for
    // paths without a reply.
    svr->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
    svr->Post(".*", [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
    server_ = Must(net::LoopbackServer::Start(std::move(svr)));
  }

  void serve(const httplib::Request& req, httplib::Response& res) {
    // Must come before mu_ is taken: these handlers block until three are in, and holding mu_
    // while waiting would let only one of them in at a time.
    if (req.path.starts_with("/together/")) return together(res);
    std::lock_guard lock(mu_);
    // Counted before the answer is chosen, so requests that end in 404 or 500 count too.
    hits_[req.path]++;
    // Only the value of "page" is kept from the query: a request for page 2 of /paged is noted as
    // "/paged?2".
    seen_.push_back(req.path + (req.params.empty() ? "" : "?" + req.get_param_value("page")));
    // Overwritten by each request, so it tells about the last one only; it is empty when that
    // request lacked the header.
    lastHeader_ = req.get_header_value("X-Extra");
    if (req.path == "/paged") {
      // stoi throws on empty text, so /paged must be asked with a page number.
      const int page = std::stoi(req.get_param_value("page"));
      if (pagedFail_ == page) {
        res.status = 500;
        return;
      }
      // Pages up to pagedItems_ hold one number, their own; later ones hold an empty list. With
      // pagedItems_ = 3, page 3 gives [3.0] and page 4 gives [].
      std::string items = page <= pagedItems_ ? "[" + std::to_string(page) + ".0]" : "[]";
      res.set_content(R"({"data":{"list":)" + items + "}}", "application/json");
      return;
    }
    auto it = replies_.find(req.path);
    if (it == replies_.end()) {
      res.status = 404;
      return;
    }
    res.status = it->second.status;
    res.set_content(it->second.body, "application/json");
  }

  // Answers only once three requests are in at the same time (503 if they
  // never are).
  void together(httplib::Response& res) {
    std::unique_lock lock(togetherMu_);
    togetherCount_++;
    togetherCv_.notify_all();
    // The wait releases the lock, which lets the other handlers in to raise the count. If sources
    // were fetched one after another, the first two would each wait 5 s and get 503, and only the
    // third would find the count at 3.
    const bool met = togetherCv_.wait_for(lock, 5s, [this] { return togetherCount_ >= 3; });
    res.status = met ? 200 : 503;
    res.set_content("{}", "application/json");
  }

  void reply(const std::string& path, std::string body, int status = 200) {
    std::lock_guard lock(mu_);
    replies_[path] = {status, std::move(body)};
  }
  int hits(const std::string& path) {
    std::lock_guard lock(mu_);
    // A path that was never asked for reads as 0.
    return hits_[path];
  }
  std::string url(std::string_view path) { return server_->BaseURL() + std::string(path); }
  // Builds a request from a source's JSON text, in which "URL" stands for the server's base
  // address. The text may be a string, an object or an array of attempts. The server must be
  // running, as its address goes in here.
  Request req(std::string_view text) {
    std::string t = text::ReplaceAll(text, "URL", server_->BaseURL());
    return Must(Source::fromJson(Must(json::Parse(t)))).Request(at(0s), {});
  }
  static ZonedTime at(std::chrono::seconds offset) { return {t0 + offset, 0}; }

  // Fetches with the fixture's cache and a 60 s TTL unless the options set their own. A null cache
  // or a zero TTL is replaced, so a test that needs either must call FetchRequests directly.
  FetchOutcome fetch(const std::map<std::string, Request>& reqs, std::chrono::seconds when, FetchOptions o = {}) {
    if (!o.Cache) o.Cache = &cache_;
    if (o.TTL.count() == 0) o.TTL = 60s;
    return FetchRequests(Context::Background(), {}, reqs, at(when), o);
  }

  static inline const Clock::time_point t0 = FromUnixMs(1'700'000'000'000);
  MemoryCache cache_;
  std::unique_ptr<net::LoopbackServer> server_;
  // Guards the canned replies, counters and paging settings below against the server's threads.
  // The rendezvous in together has its own mutex.
  std::mutex mu_;
  std::map<std::string, Reply> replies_;
  std::map<std::string, int> hits_;
  std::vector<std::string> seen_;
  std::string lastHeader_;
  int pagedItems_ = 3;
  // The page that answers 500; 0 matches no page, as the tests number theirs from 1.
  int pagedFail_ = 0;
  std::mutex togetherMu_;
  std::condition_variable togetherCv_;
  int togetherCount_ = 0;
};

TEST_F(FetchTest, FreshAnswersComeFromTheCache) {
  reply("/a", R"({"v":1})");
  const std::map<std::string, Request> reqs{{"a", req(R"("URL/a")")}};
  struct Step {
    std::string name;
    std::chrono::seconds when;
    FetchOptions opts;
    int hitsAfter;
    SourceInfo info;
  };
  const int64_t ms0 = UnixMs(t0);
  // The steps run in order on one cache, each relying on what the earlier ones stored. The forced
  // fetch at 30 s restarts the age, so at 91 s the answer is 61 s old, past the 60 s TTL, and is
  // fetched again. The offline steps at 100 s neither fetch nor store, so they do not disturb that
  // sum.
  const Step steps[] = {
      {"first fetch", 0s, {}, 1, {.At = ms0}},
      {"30 s later", 30s, {}, 1, {.At = ms0, .Cached = true}},
      {"forced", 30s, {.Force = true}, 2, {.At = ms0 + 30'000}},
      {"offline wins over force", 100s, {.Offline = true, .Force = true}, 2,
       {.At = ms0 + 30'000, .Cached = true, .Stale = true, .Error = "offline mode"}},
      {"offline in Chinese", 100s, {.Offline = true, .Lang = "zh"}, 2,
       {.At = ms0 + 30'000, .Cached = true, .Stale = true, .Error = "离线模式"}},
      {"61 s after the last fetch", 91s, {}, 3, {.At = ms0 + 91'000}},
  };
  for (const Step& s : steps) {
    FetchOutcome out = fetch(reqs, s.when, s.opts);
    EXPECT_EQ(hits("/a"), s.hitsAfter) << s.name;
    EXPECT_EQ(out.Sources.at("a"), R"({"v":1})") << s.name;
    EXPECT_EQ(out.SourceInfo.at("a").toJson(), s.info.toJson()) << s.name;
  }
}

TEST_F(FetchTest, SourcesAreFetchedAtOnce) {
  std::map<std::string, Request> reqs;
  for (const char* name : {"a", "b", "c"}) {
    reqs[name] = req(std::string(R"({"url": "URL/together/)") + name + R"("})");
  }
  // Two sources go to helper threads and one stays on the calling thread; all three must be in
  // flight together for the server to answer 200.
  FetchOutcome out = fetch(reqs, 0s);
  for (const char* name : {"a", "b", "c"}) {
    EXPECT_EQ(out.Sources[name], "{}") << name;
    EXPECT_EQ(out.SourceInfo[name].Error, "") << name;
  }
}

TEST_F(FetchTest, LiveSourcesUseTheirOwnFreshness) {
  reply("/live", "1");
  reply("/slow", "2");
  const std::map<std::string, Request> reqs{{"live", req(R"("URL/live")")}, {"slow", req(R"("URL/slow")")}};
  fetch(reqs, 0s);
  // Both answers are 5 s old: past the 4 s limit of "live", but well within the 60 s that "slow"
  // still gets from TTL.
  FetchOutcome out = fetch(reqs, 5s, {.LiveTTL = {{"live", 4s}}});
  EXPECT_EQ(hits("/live"), 2);
  EXPECT_EQ(hits("/slow"), 1);
  EXPECT_FALSE(out.SourceInfo.at("live").Cached);
  EXPECT_TRUE(out.SourceInfo.at("slow").Cached);
  // One source to fetch and the rest fresh in the cache: the run hands
  // nothing to another thread.
  MemoryCache watched;
  fetch(reqs, 0s, {.Cache = &watched});
  // Discards the threads of the filling fetch, which had two sources to ask for and so used a
  // helper.
  watched.TakeThreads();
  fetch(reqs, 5s, {.Cache = &watched, .LiveTTL = {{"live", 4s}}});
  // The run looks up both sources and stores one new answer. A helper doing the fetch would have
  // stored it from its own thread and added a second id.
  EXPECT_EQ(watched.TakeThreads(), std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(FetchTest, FallbacksAndErrorPayloads) {
  struct Case {
    std::string name;
    Reply main;
    Reply fallback;
    bool withFallback;
    std::string body;
    int64_t used;
  };
  // An error payload is passed over only while the source has more than one attempt. If every
  // attempt yields one, the first is kept, hence "a" with Used 0 in "both payloads". A numeric
  // code other than 0 and 200 counts only without data, and a code sent as text does not count.
  const Case cases[] = {
      {"server error", {500, "{}"}, {200, R"({"ok":1})"}, true, R"({"ok":1})", 1},
      {"error text", {200, R"({"error":"quota"})"}, {200, R"({"ok":1})"}, true, R"({"ok":1})", 1},
      {"error object", {200, R"({"error":{"m":1}})"}, {200, R"({"ok":1})"}, true, R"({"ok":1})", 1},
      {"bad code without data", {200, R"({"code":500})"}, {200, R"({"ok":1})"}, true, R"({"ok":1})", 1},
      {"bad code with data", {200, R"({"code":500,"data":[1]})"}, {200, "{}"}, true, R"({"code":500,"data":[1]})", 0},
      {"code 200", {200, R"({"code":200,"error":""})"}, {200, "{}"}, true, R"({"code":200,"error":""})", 0},
      {"code as text", {200, R"({"code":"500","error":false})"}, {200, "{}"}, true,
       R"({"code":"500","error":false})", 0},
      {"both payloads", {200, R"({"error":"a"})"}, {200, R"({"error":"b"})"}, true, R"({"error":"a"})", 0},
      {"payload, no fallback", {200, R"({"error":"a"})"}, {}, false, R"({"error":"a"})", 0},
      {"script-style body", {200, "var hq = {\"p\": 1} ;\n"}, {}, false, R"({"p": 1})", 0},
      {"not JSON, then good", {200, "<html>"}, {200, "[1]"}, true, "[1]", 1},
  };
  int i = 0;
  for (const Case& c : cases) {
    // Each case gets its own pair of paths, such as /m0 and /f0, so no case is answered from what
    // an earlier one cached. The increment sits in the second declarator, after the first has used
    // the number.
    const std::string m = "/m" + std::to_string(i), f = "/f" + std::to_string(i++);
    reply(m, c.main.body, c.main.status);
    reply(f, c.fallback.body, c.fallback.status);
    Request r = req(c.withFallback ? R"(["URL)" + m + R"(", "URL)" + f + R"("])" : R"("URL)" + m + R"(")");
    FetchOutcome out = fetch({{"s", r}}, 0s);
    EXPECT_EQ(out.Sources.at("s"), c.body) << c.name;
    const SourceInfo& info = out.SourceInfo.at("s");
    EXPECT_EQ(info.Used, c.used) << c.name;
    // Holds for the payload cases as well: a payload that ends up as the answer is not a failed
    // fetch.
    EXPECT_EQ(info.Error, "") << c.name;
    EXPECT_FALSE(info.Cached) << c.name;
    // No salt is set, so the stored key is the request's own CacheKey.
    EXPECT_EQ(cache_.Get(r.CacheKey())->Body, c.body) << c.name;  // what was answered is what was kept
  }
}

TEST_F(FetchTest, FailuresFallBackToTheLastGoodAnswer) {
  reply("/a", R"({"v":1})");
  reply("/bad", "{}", 503);
  const std::map<std::string, Request> reqs{{"a", req(R"("URL/a")")}, {"bad", req(R"("URL/bad")")}};
  FetchOutcome first = fetch(reqs, 0s);
  // With nothing cached for it, the failed source answers with its error as JSON; the other source
  // is not affected.
  EXPECT_EQ(first.Sources.at("bad"), R"({"error":"HTTP 503 Service Unavailable"})");
  EXPECT_EQ(first.SourceInfo.at("bad").toJson(), (SourceInfo{.Error = "HTTP 503 Service Unavailable"}).toJson());

  // Taken before the server goes away, since url reads the address from it.
  const std::string gone = url("/a");
  server_.reset();  // the server is gone
  // At 120 s the stored answer is past its 60 s TTL, so the network is tried first and the cached
  // body is used only after that fails.
  FetchOutcome out = fetch(reqs, 120s);
  EXPECT_EQ(out.Sources.at("a"), R"({"v":1})");
  const SourceInfo& info = out.SourceInfo.at("a");
  // The time is that of the stored answer, not of the failed attempt.
  EXPECT_EQ(info.At, UnixMs(t0));
  EXPECT_TRUE(info.Cached);
  EXPECT_TRUE(info.Stale);
  EXPECT_NE(info.Error.find(gone), std::string::npos) << info.Error;

  // Without a cache the failure is the answer.
  FetchOutcome bare = FetchRequests(Context::Background(), {}, reqs, at(0s), {});
  auto err = Must(json::Parse(bare.Sources.at("a")));
  EXPECT_EQ(err.size(), 1u);
  EXPECT_EQ(err["error"], bare.SourceInfo.at("a").Error);
  // No answer was ever received, so the time keeps its zero default.
  EXPECT_EQ(bare.SourceInfo.at("a").At, 0);
}

TEST_F(FetchTest, ExtraHeadersAndSaltReachEveryAttempt) {
  reply("/ok", "[]");
  Request r = req(R"(["URL/missing", "URL/ok"])");
  FetchOutcome out = fetch({{"s", r}}, 0s, {.Headers = {{"s", {{"X-Extra", "yes"}}}}, .CacheSalt = "cred=7"});
  EXPECT_EQ(out.SourceInfo.at("s").Used, 1);
  // The last request went to the fallback, so this shows that the overlay covers fallbacks and not
  // just the main request.
  EXPECT_EQ(lastHeader_, "yes");
  std::vector<std::string> keys = cache_.Keys();
  // One entry although two attempts ran: the answer is stored under the source's key, whichever
  // attempt gave it.
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_TRUE(keys[0].ends_with("\n#salt=cred=7")) << keys[0];
}

TEST_F(FetchTest, PagedListsAreReadToTheirEndOrThePageLimit) {
  struct Case {
    std::string name;
    std::string paging;
    int items;
    int fail;
    std::string body;
    std::vector<std::string> pages;
  };
  // The first case stops at the empty page 4, well before its limit of 10. The second never meets
  // an empty page and stops after three: 2, 2 + 3 = 5, 5 + 3 = 8. In the third, page 2 fails and
  // the items read so far are the answer.
  const Case cases[] = {
      {"to the empty page", R"({"param":"page","pages":10,"items":"data.list"})", 3, 0, "[1.0,2.0,3.0]",
       {"1", "2", "3", "4"}},
      {"start and step", R"({"param":"page","start":2,"step":3,"pages":3,"items":"data.list"})", 99, 0,
       "[2.0,5.0,8.0]", {"2", "5", "8"}},
      {"later page fails", R"({"param":"page","pages":5,"items":"data.list"})", 9, 2, "[1.0]", {"1", "2"}},
  };
  for (const Case& c : cases) {
    {
      // The inner scope frees the lock before the fetch; serve takes the same mutex and would
      // otherwise block.
      std::lock_guard lock(mu_);
      seen_.clear();
      pagedItems_ = c.items;
      pagedFail_ = c.fail;
    }
    // All fetches here happen at the same instant on one cache, so Force keeps an earlier answer
    // from standing in for a new one.
    FetchOutcome out = fetch({{"p", req(R"({"url":"URL/paged","paging":)" + c.paging + "}")}}, 0s, {.Force = true});
    EXPECT_EQ(out.Sources.at("p"), c.body) << c.name;
    std::vector<std::string> pages;
    for (const std::string& s : seen_) pages.push_back(s.substr(s.find('?') + 1));
    EXPECT_EQ(pages, c.pages) << c.name;
  }

  // Never more than 50 pages.
  {
    std::lock_guard lock(mu_);
    seen_.clear();
    // Far more pages than are asked for, so an empty page cannot be what ends the list.
    pagedItems_ = 1000;
    pagedFail_ = 0;
  }
  const Request eighty = req(R"({"url":"URL/paged","paging":{"param":"page","pages":80,"items":"data.list"}})");
  FetchOutcome many = fetch({{"p", eighty}}, 0s, {.Force = true});
  EXPECT_EQ(seen_.size(), 50u);
  EXPECT_EQ(Must(json::Parse(many.Sources.at("p"))).size(), 50u);

  // The first page failing fails the attempt.
  {
    std::lock_guard lock(mu_);
    pagedFail_ = 1;
  }
  FetchOutcome failed = fetch({{"p", req(R"({"url":"URL/paged?x=1","paging":{"param":"page","items":"nope"}})")}}, 0s,
                              {.Force = true});
  // The items path does not exist either, but the status of page 1 is reported because it fails
  // before any list is looked for.
  EXPECT_EQ(failed.SourceInfo.at("p").Error, "HTTP 500 Internal Server Error");
  {
    std::lock_guard lock(mu_);
    pagedFail_ = 0;
  }
  FetchOutcome noList = fetch({{"p", req(R"({"url":"URL/paged","paging":{"param":"page","items":"nope"}})")}}, 0s,
                              {.Force = true});
  // Now page 1 arrives, and the missing list is itself the failure, named by its path.
  EXPECT_EQ(noList.SourceInfo.at("p").Error, R"(no list at "nope")");
}

TEST_F(FetchTest, LongAnswersAreCut) {
  // The closing quote and bracket come last, so this body of over 3 MiB stops being valid JSON if
  // its end is cut off.
  reply("/huge", "[\"" + std::string(3 << 20, 'x') + "\"]");
  FetchOutcome out = fetch({{"h", req(R"("URL/huge")")}}, 0s);
  EXPECT_EQ(out.SourceInfo.at("h").Error, "response is not JSON");
}

TEST_F(FetchTest, SecretsInURLsStayOutOfErrors) {
  Request r = req(R"("URL/gone?token={cred.a.token}")");
  // Filling in the credentials puts the secret into the URL that is sent, while errors must show
  // the URL as it was before.
  r.ExpandCredentials([](std::string_view s) { return text::ReplaceAll(s, "{cred.a.token}", "SECRET"); });
  server_.reset();
  FetchOutcome out = fetch({{"s", r}}, 0s);
  const std::string& err = out.SourceInfo.at("s").Error;
  // Without this check an empty message would pass the searches below and prove nothing.
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(err.find("SECRET"), std::string::npos) << err;
  EXPECT_EQ(out.Sources.at("s").find("SECRET"), std::string::npos);
}

// Fails each exchange the way its path names.
class FailingTransport : public net::RoundTripper {
 public:
  vf::Result<net::Response> RoundTrip(const Context&, const net::Request& r) override {
    // The full URL goes into the message, secret included, so that there is something to cut out.
    const std::string said = "Get \"" + r.URL + "\": ";
    // Searched for anywhere, not at the end as below, because this URL carries a query.
    if (r.URL.find("/unreachable") != std::string::npos) {
      return vf::Error(said + "Could not resolve host: x.invalid").WithKind(ErrorKind::Network);
    }
    if (r.URL.ends_with("/slow")) {
      return Wrap(said + "request timed out after 8s", net::ErrTimedOut).WithKind(ErrorKind::Network);
    }
    // Tagged as a deadline but not as a network error, to show that the two properties are kept
    // apart.
    if (r.URL.ends_with("/deadline")) return vf::Wrap(said + "context deadline exceeded", DeadlineExceeded);
    net::Response resp;
    // The exchange itself succeeds here; the failure comes from the status, which must still be
    // readable from the error.
    resp.StatusCode = 503;
    resp.Status = "503 Service Unavailable";
    return resp;
  }
};

// A script sees only a failure's text; the run keeps the error beside it so
// the card can say what failed. The kind survives the secret being cut out
// of the text and the last good answer standing in.
TEST_F(FetchTest, FailuresKeepTheirKindBesideTheirText) {
  FailingTransport rt;
  const HTTPClient client = ClientOf(&rt);
  auto request = [](std::string path) {
    // The address is never contacted, as the transport answers in its place.
    return Must(Source::fromJson(Json("http://127.0.0.1:9" + path))).Request({}, {});
  };
  Request secret = request("/unreachable?token={cred.a.token}");
  secret.ExpandCredentials([](std::string_view s) { return text::ReplaceAll(s, "{cred.a.token}", "SECRET"); });
  MemoryCache cache;
  // An empty salt leaves the key unchanged, so this is the key the run looks up. Stored at t0 and
  // read at 120 s with a 60 s TTL, the answer is too old to prevent the fetch but can still stand
  // in after it.
  cache.Put(SaltedKey(request("/slow").CacheKey(), ""), R"({"v":1})", t0);
  const FetchOutcome out =
      FetchRequests(Context::Background(), client,
                    {{"dns", secret}, {"slow", request("/slow")}, {"deadline", request("/deadline")},
                     {"status", request("/503")}},
                    at(120s), {.Cache = &cache, .TTL = 60s});
  struct Want {
    std::string name;
    bool network, timeout;
    int status;
  };
  // "slow" and "deadline" both count as timeouts, by different tags, and only the first is also a
  // network error. A status of 0 means that no HTTP status is attached.
  for (const Want& w : std::vector<Want>{{"dns", true, false, 0},
                                         {"slow", true, true, 0},
                                         {"deadline", false, true, 0},
                                         {"status", false, false, 503}}) {
    SCOPED_TRACE(w.name);
    ASSERT_TRUE(out.Failures.contains(w.name));
    const vf::Error& err = out.Failures.at(w.name);
    EXPECT_EQ(err.Message(), out.SourceInfo.at(w.name).Error);
    EXPECT_EQ(IsNetwork(err), w.network);
    EXPECT_EQ(net::IsTimeout(err), w.timeout);
    EXPECT_EQ(HTTPStatusOf(err), w.status);
  }
  EXPECT_EQ(out.Failures.at("dns").Message().find("SECRET"), std::string::npos);
  // Built with the same Dump as the answer, so the quotes around the URL in the message are
  // escaped alike.
  EXPECT_EQ(out.Sources.at("dns"), json::Dump(Json::object({{"error", out.Failures.at("dns").Message()}})));
  EXPECT_EQ(out.Sources.at("slow"), R"({"v":1})");  // the last good answer, marked stale
  EXPECT_TRUE(out.SourceInfo.at("slow").Stale);
  EXPECT_EQ(out.Failures.at("status").Message(), "HTTP 503 Service Unavailable");
}

// Records the deadline each exchange got.
class DeadlineRecorder : public net::RoundTripper {
 public:
  explicit DeadlineRecorder(bool bounds) : bounds_(bounds) {}
  vf::Result<net::Response> RoundTrip(const Context& ctx, const net::Request&) override {
    std::lock_guard lock(mu_);
    // No value means that the exchange ran without a deadline. Two sources are fetched on two
    // threads, hence the lock around the list.
    left.push_back(ctx.Remaining());
    net::Response r;
    r.StatusCode = 200;
    r.Body = "[]";
    return r;
  }
  // Tells the client whether this transport limits attempts itself; the test checks that ClientOf
  // carries the answer over.
  bool HandlesPerAttemptTimeout() const { return bounds_; }
  std::mutex mu_;
  std::vector<std::optional<Context::Clock::duration>> left;

 private:
  bool bounds_;
};

TEST(AttemptTimeoutTest, EachExchangeGetsEightSecondsUnlessTheTransportBoundsIt) {
  const Request paged = Must(Source::fromJson(Must(json::Parse(
      R"({"url":"http://127.0.0.1:9/p","paging":{"param":"page","pages":2}})")))).Request({}, {});
  for (bool bounds : {false, true}) {
    DeadlineRecorder rt(bounds);
    HTTPClient client = ClientOf(&rt);
    EXPECT_EQ(client.HandlesPerAttemptTimeout, bounds);
    // An empty first page ends the list: one exchange per fetch.
    FetchRequests(Context::Background(), client, {{"a", paged}, {"b", paged}}, {}, {});
    // One exchange for each of the two sources; with no cache in the options, neither can be
    // answered without one.
    ASSERT_EQ(rt.left.size(), 2u);
    for (const auto& left : rt.left) {
      if (bounds) {
        // The background context has no deadline of its own, so nothing was added for a transport
        // that sets its own limit.
        EXPECT_FALSE(left.has_value());
      } else {
        ASSERT_TRUE(left.has_value());
        // A little of the 8 s has passed by the time the transport reads it, so a range is checked
        // and not an exact value.
        EXPECT_GT(*left, 7s);
        EXPECT_LE(*left, 8s);
      }
    }
  }
}

TEST(HistoryOfTest, KeepsTheLastNWithTheCurrentAnswerLast) {
  MemoryCache cache;
  const Clock::time_point t = FromUnixMs(1'000'000);
  const ZonedTime now{std::chrono::sys_days(std::chrono::year(2024) / 3 / 15), 0};
  for (int i = 0; i < 3; i++) cache.Put("k\n#salt=s", std::to_string(i), t + i * 1s);
  // The history holds 0, 1 and 2 while the latest answer is 3. With n = 2 the cache returns 1 and
  // 2, the newer 3 is appended, and the front is trimmed to leave 2 and 3.
  cache.SetLatest("k\n#salt=s", "3", t + 3s);
  cache.Put("https://x/2024-03-15\n#salt=s", "9", t);
  auto out = HistoryOf(&cache, {{"a", "k"}, {"d", "https://x/{end}"}, {"none", "missing"}},
                       {"a", "d", "none", "nokey"}, 2, now, "s");
  ASSERT_EQ(out.at("a").size(), 2u);
  EXPECT_EQ(out.at("a")[0].V, "2");
  EXPECT_EQ(out.at("a")[1].V, "3");
  // The start of 1,000,000 ms plus 3 s, the time given to SetLatest.
  EXPECT_EQ(out.at("a")[1].T, 1'003'000);
  ASSERT_EQ(out.at("d").size(), 1u);  // the current answer is that entry: not added twice
  EXPECT_EQ(out.at("d")[0].V, "9");
  // A name whose key has no stored answers still gets an entry, an empty one; a name without a key
  // gets none.
  EXPECT_TRUE(out.at("none").empty());
  EXPECT_FALSE(out.contains("nokey"));
  EXPECT_TRUE(HistoryOf(nullptr, {{"a", "k"}}, {"a"}, 2, now).empty());
}

}  // namespace
}  // namespace vf::engine
