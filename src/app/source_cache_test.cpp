/*
 * Runs the cache adapter and the saved results against a real disk cache in a temporary folder,
 * with a loopback HTTP server as the source. Requests are built by the engine and fetched through
 * the adapter at times counted from a fixed t0, so expiry is tested without waiting. Stopping the
 * server midway shows what is served when the network fails. The plain functions for history, size
 * and age are checked with tables of cases.
 */
#include "app/source_cache.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "internal/base/files.h"
#include "internal/base/text.h"
#include "internal/net/server.h"
#include "look/tr.h"

namespace vf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Holds one cache folder and, once serve() has been called, one server per test. A test that needs
// the server must call serve() before metaOf(), which puts the server's address into the sources.
class SourceCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "source-cache-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    store_ = cache::NewStore(root_ / "cache");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Each answered request raises the price by one, so a body tells which request produced it.
  // "/broken" fails before the counter and leaves it alone.
  void serve() {
    auto svr = std::make_unique<httplib::Server>();
    svr->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      // The handler runs on the server's threads while the test reads the counter through hits().
      std::lock_guard lock(mu_);
      if (req.path == "/broken") {
        res.status = 502;
        return;
      }
      hits_++;
      // Query token and Authorization header in one string, so a single comparison shows that both
      // arrived.
      seenToken_ = req.get_param_value("token") + "|" + req.get_header_value("Authorization");
      res.set_content(R"({"price":)" + std::to_string(hits_) + "}", "application/json");
    });
    server_ = Must(net::LoopbackServer::Start(std::move(svr)));
  }
  int hits() {
    std::lock_guard lock(mu_);
    return hits_;
  }
  static engine::ZonedTime at(std::chrono::seconds d) { return {t0 + d, 0}; }
  engine::Meta metaOf(std::string_view sources) {
    engine::Meta m;
    // Replaces each "URL" in the text, so the word must not appear in the sources for another
    // purpose. Without a server the address is one where no answer is expected.
    std::string text = text::ReplaceAll(sources, "URL", server_ ? server_->BaseURL() : "http://127.0.0.1:9");
    const Json all = Must(json::Parse(text));
    for (const auto& [name, src] : all.items()) m.Sources[name] = Must(engine::Source::fromJson(src));
    return m;
  }
  // Every byte of every file under the cache folder.
  std::string cacheBytes() {
    std::string all;
    for (const auto& e : fs::recursive_directory_iterator(store_->Dir())) {
      if (e.is_regular_file()) all += Must(files::ReadFile(e.path())) + "\n";
    }
    return all;
  }

  // A fixed start, so expected timestamps can be computed and no result depends on the real clock.
  static inline const Clock::time_point t0 = FromUnixMs(1'700'000'000'000);
  fs::path root_;
  std::unique_ptr<cache::Store> store_;
  std::unique_ptr<net::LoopbackServer> server_;
  std::mutex mu_;
  int hits_ = 0;
  std::string seenToken_;
};

TEST_F(SourceCacheTest, FetchesGoThroughTheDiskCache) {
  serve();
  cacheAdapter adapter(*store_);
  const engine::Meta m = metaOf(R"({"q": "URL/q"})");
  // Built once and reused for each fetch, so the cache keys stay the same while only the time
  // moves.
  const engine::SourceRequests reqs = engine::BuildRequests(m, at(0s), {});
  auto fetch = [&](std::chrono::seconds when, bool offline = false) {
    engine::FetchOptions o{.Cache = &adapter, .TTL = 60s, .Offline = offline};
    return engine::FetchRequests(Context::Background(), {}, reqs.Requests, at(when), o);
  };

  EXPECT_EQ(fetch(0s).Sources.at("q"), R"({"price":1})");
  // 59 seconds is inside the 60-second TTL, so the counter stays at 1; at 61 seconds the answer
  // has expired and the server is asked again.
  auto again = fetch(59s);
  EXPECT_EQ(hits(), 1);
  EXPECT_TRUE(again.SourceInfo.at("q").Cached);
  EXPECT_EQ(fetch(61s).Sources.at("q"), R"({"price":2})");

  // The history holds both answers; the disk cache outlives the fetches.
  auto hist = engine::HistoryOf(&adapter, reqs.Keys, {"q"}, 120, at(61s));
  // Fatal on purpose, as the checks below index the second entry.
  ASSERT_EQ(hist.at("q").size(), 2u);
  EXPECT_EQ(hist.at("q")[1].V, R"({"price":2})");
  EXPECT_EQ(hist.at("q")[1].T, UnixMs(t0 + 61s));

  // At 200 seconds the last answer is 139 seconds old, past its TTL, so the fetch is tried, fails,
  // and hands back the old body marked stale with the error beside it.
  server_.reset();
  auto gone = fetch(200s);
  EXPECT_EQ(gone.Sources.at("q"), R"({"price":2})");
  EXPECT_TRUE(gone.SourceInfo.at("q").Stale);
  EXPECT_FALSE(gone.SourceInfo.at("q").Error.empty());
  auto offline = fetch(200s, true);
  EXPECT_EQ(offline.SourceInfo.at("q").Error, "offline mode");
  // The time is still that of the fetch that succeeded, not of the offline attempt.
  EXPECT_EQ(offline.SourceInfo.at("q").At, UnixMs(t0 + 61s));
}

// Sends a credential through the URL, the headers and failing requests, then searches each cached
// file and each error message for its value.
TEST_F(SourceCacheTest, CredentialTokensNeverReachTheCache) {
  const std::string token = "tok-9f27c1-SECRET";
  serve();
  engine::Meta m = metaOf(R"({
      "q": {"url": "URL/q?token={cred.acct.token}", "headers": {"Authorization": "Bearer {cred.acct.token}"}},
      "broken": ["URL/broken?token={cred.acct.token}", "URL/broken?again={cred.acct.token}"]})");
  m.SourceHeaders["q"] = {{"X-Token", "{cred.acct.token}"}};
  auto expand = [&](std::string_view s) { return text::ReplaceAll(s, "{cred.acct.token}", token); };
  cacheAdapter adapter(*store_);
  store::Script script{.ID = "fx", .Source = "export function meta() {}"};

  auto runOnce = [&](std::chrono::seconds when) {
    engine::SourceRequests reqs = engine::BuildRequests(m, at(when), {}, expand);
    // Force makes the second run go to the network although only 10 of the 60 seconds have passed;
    // otherwise the stopped server would go unnoticed.
    engine::FetchOptions o{.Cache = &adapter, .TTL = 60s, .Force = true, .CacheSalt = "cred=3"};
    for (auto& [name, hs] : reqs.Headers) o.Headers[name] = hs;
    auto out = engine::FetchRequests(Context::Background(), {}, reqs.Requests, at(when), o);
    (void)engine::HistoryOf(&adapter, reqs.Keys, {"q"}, 10, at(when), "cred=3");
    // A script that shows what went wrong puts the fetch errors in its result.
    engine::Result r{.Big = out.Sources.at("q"), .Sub = out.SourceInfo.at("broken").Error};
    for (const auto& [name, info] : out.SourceInfo) r.Lines.push_back(info.Error);
    saveResult(store_.get(), "fx", "zh", script, m, r, t0 + when);
    return out;
  };

  auto live = runOnce(0s);
  EXPECT_EQ(seenToken_, token + "|Bearer " + token);  // the secret did go out
  EXPECT_EQ(live.Sources.at("q"), R"({"price":1})");
  EXPECT_EQ(live.SourceInfo.at("broken").Error, "HTTP 502 Bad Gateway");
  server_.reset();
  auto down = runOnce(10s);
  EXPECT_TRUE(down.SourceInfo.at("q").Stale);
  // Proves that the failing URL does appear in the message, so the later search for the token has
  // something to find.
  ASSERT_NE(down.SourceInfo.at("q").Error.find("token="), std::string::npos);

  const std::string all = cacheBytes();
  // This check and the next make sure answers and their keys were really stored; an empty cache
  // would pass the search for the token without proving anything.
  ASSERT_NE(all.find("price"), std::string::npos);
  ASSERT_NE(all.find("\"key\""), std::string::npos);
  EXPECT_EQ(all.find(token), std::string::npos) << all;
  for (const auto& [name, info] : down.SourceInfo) EXPECT_EQ(info.Error.find(token), std::string::npos) << info.Error;
}

TEST(HistoryWantedTest, NamesAndLimit) {
  struct Case {
    std::vector<std::string> history;
    std::optional<engine::Live> live;
    int64_t limit;
    std::vector<std::string> names;
    int64_t want;
  };
  // Covers a name in both lists, the cap (900 becomes 500), a repeated history name that is kept,
  // a negative limit that becomes 120, and no names, where the limit of 50 is dropped for 0.
  const Case cases[] = {
      {{"a", "b"}, engine::Live{.Sources = {"b", "c"}}, 0, {"a", "b", "c"}, 120},
      {{"a"}, std::nullopt, 900, {"a"}, 500},
      {{"a", "a"}, std::nullopt, 7, {"a", "a"}, 7},
      {{}, engine::Live{.Sources = {"x"}}, -1, {"x"}, 120},
      {{}, std::nullopt, 50, {}, 0},
  };
  for (const Case& c : cases) {
    engine::Meta m;
    m.History = c.history;
    m.Live = c.live;
    m.HistoryLimit = c.limit;
    auto [names, limit] = historyWanted(m);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(limit, c.want);
  }
}

// Each run saves first and then reads back, so a missing result can come from either side of the
// shared gate.
TEST_F(SourceCacheTest, SavedResultsPerScriptKeyAndLanguage) {
  engine::Meta withSource;
  withSource.Sources["q"] = Must(engine::Source::fromJson(Json("https://x/q")));
  engine::Meta probeOnly;
  probeOnly.NetProbe = engine::NetProbeConfig{};
  const engine::Meta none;
  const store::Script script{.ID = "fx", .Source = "v1"};
  const engine::Result good{.Big = "7.1"};

  struct Case {
    std::string name;
    std::string runKey;
    const engine::Meta* meta;
    engine::Result result;
    bool kept;
  };
  // Each case has its own run key, so no case can read a result saved by another. A Big of "--"
  // counts as no content.
  const Case cases[] = {
      {"with a source", "fx|a", &withSource, good, true},
      {"probe only", "fx|b", &probeOnly, good, true},
      {"nothing to fetch", "fx|c", &none, good, false},
      {"no content", "fx|d", &withSource, engine::Result{.Big = "--"}, false},
      {"editor preview", "draft|e", &withSource, good, false},
  };
  for (const Case& c : cases) {
    saveResult(store_.get(), c.runKey, "zh", script, *c.meta, c.result, t0);
    EXPECT_EQ(savedResult(store_.get(), c.runKey, "zh", script, *c.meta).has_value(), c.kept) << c.name;
  }

  // DataAt 0 reads as the time of saving; each language keeps its own result;
  // a new script text reads nothing.
  auto back = savedResult(store_.get(), "fx|a", "zh", script, withSource);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Big, "7.1");
  EXPECT_EQ(back->DataAt, UnixMs(t0));
  // Nothing has been saved in English yet; the Chinese result must not stand in for it.
  EXPECT_FALSE(savedResult(store_.get(), "fx|a", "en", script, withSource));
  // A DataAt that is not 0 comes back as it was, here 5, and is not replaced by the time of
  // saving.
  saveResult(store_.get(), "fx|a", "en", script, withSource, engine::Result{.Big = "en", .DataAt = 5}, t0);
  EXPECT_EQ(savedResult(store_.get(), "fx|a", "en", script, withSource)->DataAt, 5);
  EXPECT_EQ(savedResult(store_.get(), "fx|a", "zh", script, withSource)->Big, "7.1");
  EXPECT_FALSE(savedResult(store_.get(), "fx|a", "zh", store::Script{.ID = "fx", .Source = "v2"}, withSource));
  EXPECT_FALSE(savedResult(nullptr, "fx|a", "zh", script, withSource));
  EXPECT_EQ(resultKey("fx|a", "zh", script).size(), 40u);
  EXPECT_NE(resultKey("fx|a", "zh", script), resultKey("fx|a", "en", script));
  store::Script next = script;
  // The id and the text are unchanged, so only the new holder can cause the miss.
  next.Holder = "another holder";
  EXPECT_FALSE(savedResult(store_.get(), "fx|a", "zh", next, withSource));
}

TEST_F(SourceCacheTest, CacheSizeText) {
  EXPECT_EQ(cacheSize(nullptr), "0 B");
  EXPECT_EQ(cacheSize(store_.get()), "0 B");
  const fs::path f = store_->Dir() / "img" / "x.img";
  ASSERT_TRUE(files::MkdirAll(f.parent_path()));
  struct Case {
    uintmax_t size;
    std::string text;
  };
  const Case cases[] = {
      {1023, "1023 B"}, {1024, "1.0 KB"}, {1'048'575, "1024.0 KB"}, {1'048'576, "1.0 MB"}, {3 << 20, "3.0 MB"},
  };
  for (const Case& c : cases) {
    { std::ofstream(f).flush(); }
    // Sets the length without writing the content, which keeps the large cases cheap.
    fs::resize_file(f, c.size);
    EXPECT_EQ(cacheSize(store_.get()), c.text) << c.size;
  }
}

TEST(AgeTextTest, Steps) {
  // The language is shared by the whole process, so it is put back at the end; the checks in
  // between are non-fatal and cannot skip that.
  const std::string before(currentLang());
  setLang("zh");
  const Clock::time_point now = FromUnixMs(1'700'000'000'000);
  struct Case {
    std::chrono::seconds ago;
    std::string text;
  };
  // Pairs on either side of each step: 59 and 60 seconds, then 47:59 and 48 hours. The -5s case is
  // a result dated after now.
  const Case cases[] = {
      {-5s, "刚刚"},
      {59s, "刚刚"},
      {60s, "1 分钟前"},
      {61min, "1 小时前"},
      {47h + 59min, "47 小时前"},
      {48h, "2 天前"},
      {24h * 9 + 23h, "9 天前"},
  };
  for (const Case& c : cases) EXPECT_EQ(ageText(UnixMs(now - c.ago), now), c.text) << c.ago.count();
  EXPECT_EQ(ageText(0, now), "");
  setLang("en");
  EXPECT_EQ(ageText(UnixMs(now - 61min), now), "1 h ago");
  setLang(before);
}

}  // namespace
}  // namespace vf
