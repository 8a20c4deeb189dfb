/*
 * Runs the balance providers end to end: a loopback HTTP server plays the vendor, BaseURL points
 * the fetch at it, and the checks cover both the returned report and the request that arrived.
 * Error texts are compared in full or by prefix, so rewording one in a provider breaks a test
 * here. A fixed Options.Now makes FetchedAt comparable to the millisecond. The registry belongs to
 * the whole process, so the provider that one test registers stays there for tests run after it.
 */
#include "internal/usage/usage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "internal/base/clock.h"
#include "internal/net/server.h"
#include "internal/usage/usage_internal.h"

namespace vf::usage {
namespace {

using namespace std::chrono_literals;

// A vendor API on loopback that answers every GET with one status and body
// and remembers what it was asked.
class FakeVendor {
 public:
  FakeVendor(int status, std::string body) {
    auto svr = std::make_unique<httplib::Server>();
    // Runs on a server thread, long after the constructor has returned, so status and body are
    // captured by copy and the recorded fields need the mutex.
    svr->Get(".*", [this, status, body](const httplib::Request& req, httplib::Response& res) {
      {
        // The request is recorded before the answer is filled in, so a test that already holds its
        // Fetch result is sure to find the path and header here.
        std::lock_guard lock(mu_);
        paths_.push_back(req.path);
        auth_ = req.get_header_value("Authorization");
      }
      res.status = status;
      res.set_content(body, "application/json");
    });
    server_ = Must(net::LoopbackServer::Start(std::move(svr)));
  }
  std::string URL() const { return server_->BaseURL(); }
  std::vector<std::string> Paths() {
    std::lock_guard lock(mu_);
    return paths_;
  }
  std::string Auth() {
    std::lock_guard lock(mu_);
    return auth_;
  }

 private:
  std::mutex mu_;  // guards paths_ and auth_
  std::vector<std::string> paths_;
  std::string auth_;
  // Declared last and so destroyed first, while the mutex and the fields that the handler writes
  // still exist.
  std::unique_ptr<net::LoopbackServer> server_;
};

const TimePoint fixedNow = FromUnixMs(1'715'774'400'000);  // 2024-05-15 12:00:00 UTC

// The key here is the one the Authorization check below expects. Only the fake's address is
// copied, so the fake itself has to live until the fetch is done.
Options optionsFor(const FakeVendor& fake, double budget = 0) {
  Options o;
  o.Key = "sk-test-secret";
  o.Budget = budget;
  o.BaseURL = fake.URL();
  o.Now = fixedNow;
  return o;
}

TEST(Balance, ReportsOfEveryVendor) {
  // With a budget, Limit is the budget and Used is budget minus balance: 2000 and "1,234.50" give
  // 765.5. Without one both are 0. OpenRouter takes both from the answer instead, so its budget of
  // 100 gives way to total_credits 10, and 10 - 2.5 leaves a balance of 7.5. Of two currencies the
  // report takes CNY, which is also the first listed.
  struct Case {
    std::string id, body;
    double budget;
    std::string path, unit;
    double balance, limit, used;
  } cases[] = {
      {"deepseek-balance",
       R"({"is_available":true,"balance_infos":[{"currency":"CNY","total_balance":"1,234.50"},{"currency":"USD","total_balance":"9"}]})",
       2000, "/user/balance", "CNY", 1234.5, 2000, 765.5},
      {"deepseek-balance", R"({"balance_infos":[{"currency":"USD","total_balance":3.25}]})", 0,
       "/user/balance", "USD", 3.25, 0, 0},
      {"openrouter-credits", R"({"data":{"total_credits":10,"total_usage":2.5}})", 100,
       "/api/v1/credits", "USD", 7.5, 10, 2.5},
      {"moonshot-balance", R"({"code":0,"data":{"available_balance":30,"voucher_balance":0}})", 100,
       "/v1/users/me/balance", "CNY", 30, 100, 70},
      {"moonshot-balance", R"({"data":{"available_balance":"30"}})", 0, "/v1/users/me/balance", "CNY", 30,
       0, 0},
      {"siliconflow-balance", R"({"data":{"TotalBalance":"12.5","balance":"1"}})", 0, "/v1/user/info", "CNY",
       12.5, 0, 0},
      // Missing amounts read as 0, not as an error.
      {"siliconflow-balance", R"({})", 5, "/v1/user/info", "CNY", 0, 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " " + c.body);
    FakeVendor fake(200, c.body);
    auto r = Fetch(Context::Background(), c.id, optionsFor(fake, c.budget));
    ASSERT_TRUE(r) << r.error().Message();
    // Comparing the whole list also proves that one fetch makes exactly one request; this works
    // because each case starts its own server.
    EXPECT_EQ(fake.Paths(), std::vector<std::string>{c.path});
    EXPECT_EQ(fake.Auth(), "Bearer sk-test-secret");
    EXPECT_EQ(r->Provider, c.id);
    EXPECT_EQ(r->Unit, c.unit);
    EXPECT_DOUBLE_EQ(r->Balance, c.balance);
    EXPECT_DOUBLE_EQ(r->Limit, c.limit);
    EXPECT_DOUBLE_EQ(r->Used, c.used);
    EXPECT_TRUE(r->HasBalance);
    EXPECT_EQ(r->FetchedAt, UnixMs(fixedNow));
  }
}

TEST(Balance, ReportJSONShape) {
  FakeVendor fake(200, R"({"data":{"total_credits":10,"total_usage":2.5}})");
  auto r = Fetch(Context::Background(), "openrouter-credits", optionsFor(fake));
  ASSERT_TRUE(r) << r.error().Message();
  // The full text is compared, which pins the field order, the {} of empty windows against the
  // null of empty models and daily, and the absence of an empty note. The limit is 10 although no
  // budget was given.
  EXPECT_EQ(json::Dump(r->toJson()),
            R"({"provider":"openrouter-credits","name":"OpenRouter 额度","unit":"USD","used":2.5,)"
            R"("limit":10,"blockLimit":0,"balance":7.5,"hasBalance":true,"windows":{},"models":null,)"
            R"("daily":null,"fetchedAt":1715774400000})");
}

TEST(Balance, Failures) {
  // The status is judged before the body: the 500 row carries a readable balance and still fails.
  // In the last two rows the status is fine, and an empty balance list and a missing one end in
  // the same error.
  struct Case {
    std::string id;
    int status;
    std::string body, want;
  } cases[] = {
      {"deepseek-balance", 401, R"({"error":"bad key"})", "密钥不对或没有权限（HTTP 401）"},
      {"openrouter-credits", 403, "", "密钥不对或没有权限（HTTP 403）"},
      {"moonshot-balance", 500, R"({"data":{"available_balance":1}})", "HTTP 500"},
      {"siliconflow-balance", 404, "not found", "HTTP 404"},
      {"deepseek-balance", 200, R"({"balance_infos":[]})", "响应里没有余额"},
      {"deepseek-balance", 200, R"({"is_available":false})", "响应里没有余额"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " " + std::to_string(c.status));
    FakeVendor fake(c.status, c.body);
    auto r = Fetch(Context::Background(), c.id, optionsFor(fake));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), c.want);
  }
}

TEST(Balance, UndecodableBodiesFailWithTheReadersError) {
  // 204 counts as success, so its empty body reaches the JSON reader and fails there. An amount or
  // object of the wrong type is an error, while a missing one reads as 0. In the last row the x's
  // alone fill 1 MiB, so the closing quote and brace fall behind the cut.
  struct Case {
    std::string id;
    int status;
    std::string body;
  } cases[] = {
      {"deepseek-balance", 204, ""},
      {"moonshot-balance", 200, "<html>"},
      {"openrouter-credits", 200, R"({"data":{"total_credits":"10"}})"},
      {"siliconflow-balance", 200, R"({"data":[1]})"},
      {"deepseek-balance", 200, R"({"balance_infos":[{"currency":7}]})"},
      // A body cut at 1 MiB no longer decodes.
      {"moonshot-balance", 200, R"({"data":{"available_balance":1},"pad":")" + std::string(1 << 20, 'x') + R"("})"},
  };
  for (const auto& c : cases) {
    // Shortened so that a failure does not print the megabyte body.
    SCOPED_TRACE(c.id + " " + c.body.substr(0, 40));
    FakeVendor fake(c.status, c.body);
    auto r = Fetch(Context::Background(), c.id, optionsFor(fake));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Message().starts_with("json: ")) << r.error().Message();
  }
}

TEST(Balance, UnreachableHostWrapsTheClientError) {
  // The fake's scope ends before the fetch, leaving an address on which nothing listens any more.
  std::string url;
  {
    FakeVendor gone(200, "{}");
    url = gone.URL();
  }
  Options o;
  o.Key = "sk-test-secret";
  o.BaseURL = url;
  auto r = Fetch(Context::Background(), "deepseek-balance", o);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Message().starts_with("请求失败：")) << r.error().Message();
  // The error's kind has to survive the prefix put in front of its message, since callers tell
  // failures apart by kind.
  EXPECT_TRUE(IsNetwork(r.error()));
  EXPECT_EQ(r.error().Message().find("sk-test-secret"), std::string::npos);
}

TEST(Balance, CancelledContextFailsAsARequestFailure) {
  FakeVendor fake(200, "{}");
  auto [ctx, cancel] = WithCancel(Context::Background());
  // Cancelled before the fetch starts, so the fake must see no request, and the wrapped error must
  // still match Canceled.
  cancel();
  auto r = Fetch(ctx, "moonshot-balance", optionsFor(fake));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Message().starts_with("请求失败：")) << r.error().Message();
  EXPECT_TRUE(Is(r.error(), Canceled));
  EXPECT_TRUE(fake.Paths().empty());
}

// The fake answers 200 on whatever path it is asked, so a wrongly joined address would pass
// unnoticed without the comparison of paths. "/proxy/" joins to "/proxy/user/balance", and "//" is
// dropped entirely.
TEST(Balance, BaseURLKeepsItsPathPrefixWithoutDoubledSlash) {
  FakeVendor fake(200, R"({"balance_infos":[{"currency":"CNY","total_balance":"1"}]})");
  Options o = optionsFor(fake);
  o.BaseURL = fake.URL() + "/proxy/";
  ASSERT_TRUE(Fetch(Context::Background(), "deepseek-balance", o));
  o.BaseURL = fake.URL() + "//";
  ASSERT_TRUE(Fetch(Context::Background(), "deepseek-balance", o));
  EXPECT_EQ(fake.Paths(), (std::vector<std::string>{"/proxy/user/balance", "/user/balance"}));
}

TEST(Fetch, LookupKeyAndMoment) {
  FakeVendor fake(200, "{}");
  Options o = optionsFor(fake);
  // The key stays empty for the whole test. It shows that an unknown id is reported ahead of the
  // missing key, that the key check comes before a request, and that the log provider needs no
  // key.
  o.Key = "";

  auto missing = Fetch(Context::Background(), "foo", o);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "没有这个用量来源：foo");

  auto noKey = Fetch(Context::Background(), "deepseek-balance", o);
  ASSERT_FALSE(noKey);
  EXPECT_EQ(noKey.error().Message(), "还没有填写密钥");
  EXPECT_TRUE(fake.Paths().empty());

  // A folder that does not exist gives an empty but stamped report, and naming one keeps the test
  // away from the real logs of the machine it runs on.
  o.Dir = ::testing::TempDir() + "/usage-no-such-folder";
  auto logs = Fetch(Context::Background(), "claude-code", o);
  ASSERT_TRUE(logs) << logs.error().Message();
  EXPECT_EQ(logs->Provider, "claude-code");
  EXPECT_EQ(logs->Name, "Claude Code（本机日志）");
  EXPECT_EQ(logs->FetchedAt, UnixMs(fixedNow));

  // The epoch stands for now, so the stamp has to fall between two clock readings taken around the
  // call.
  o.Now = TimePoint{};
  const int64_t before = SystemClock().NowMs();
  auto now = Fetch(Context::Background(), "claude-code", o);
  const int64_t after = SystemClock().NowMs();
  ASSERT_TRUE(now);
  EXPECT_GE(now->FetchedAt, before);
  EXPECT_LE(now->FetchedAt, after);
}

TEST(Registry, CapsAndReplacement) {
  struct Case {
    std::string id;
    std::vector<std::string> platforms, needs;
  } cases[] = {
      {"claude-code", {"desktop"}, {"files"}},
      {"deepseek-balance", {}, {"network", "key"}},
      {"openrouter-credits", {}, {"network", "key"}},
      {"moonshot-balance", {}, {"network", "key"}},
      {"siliconflow-balance", {}, {"network", "key"}},
      {"nope", {}, {}},
  };
  for (const auto& c : cases) {
    Caps caps = CapsOf(c.id);
    EXPECT_EQ(caps.Platforms, c.platforms) << c.id;
    EXPECT_EQ(caps.Needs, c.needs) << c.id;
  }

  class keyless : public Provider {
   public:
    // Sets only Unit. The name checked below can therefore only come from the stamping in the free
    // Fetch.
    Result<Report> Fetch(const Context&, const Options&) const override { return Report{.Unit = "x"}; }
    std::string ID() const override { return "test-keyless"; }
    std::string Name() const override { return "Keyless"; }
    bool NeedsKey() const override { return false; }
  };
  EXPECT_EQ(Get("test-keyless"), nullptr);
  Register(std::make_shared<keyless>());
  ASSERT_NE(Get("test-keyless"), nullptr);
  // This provider is not Capable and wants no key, so "network" alone remains of the needs the
  // vendors have.
  EXPECT_EQ(CapsOf("test-keyless").Needs, std::vector<std::string>{"network"});
  auto r = Fetch(Context::Background(), "test-keyless", Options{.Now = fixedNow});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Name, "Keyless");
  EXPECT_EQ(r->Unit, "x");
}

TEST(Num, ReadsNumbersAndTexts) {
  // Commas are removed before parsing, so "1,234.50" is 1234.5. The text must be a number to its
  // end: "1.2.3" is 0, not 1.2. A boolean is no number either, so true gives 0, not 1.
  struct Case {
    Json v;
    double want;
  } cases[] = {
      {12.5, 12.5}, {-3, -3}, {"1,234.50", 1234.5}, {"+7", 7}, {"1e3", 1000}, {"", 0},
      {"abc", 0},   {"1.2.3", 0}, {true, 0},       {nullptr, 0}, {Json::array({1}), 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(num(&c.v), c.want) << json::Dump(c.v);
  // A null pointer stands for a field that is absent.
  EXPECT_EQ(num(nullptr), 0);
}

}  // namespace
}  // namespace vf::usage
