// The community client against a loopback server started by each test.
#include "internal/community/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "internal/net/server.h"

namespace vf::community {
namespace {

using namespace std::chrono_literals;

// One request as the server received it; a header that was not sent reads as "".
struct seen {
  std::string method, target, body, contentType, auth;
};

// A server that gives every GET and POST the same configurable answer and records the request in
// last. A test sets status and reply, makes a blocking call, then reads last, which the handler
// filled before it answered.
struct Community : ::testing::Test {
  void SetUp() override {
    auto s = std::make_unique<httplib::Server>();
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      {
        // Held only for this block. The wait below locks the same mutex, and a std::mutex must not
        // be locked twice by one thread.
        std::lock_guard lock(mu);
        last = {req.method, req.target, req.body, req.get_header_value("Content-Type"),
                req.get_header_value("Authorization")};
      }
      if (hold) {
        std::unique_lock lock(mu);
        // Waiting gives up the mutex, which is how TearDown can take it to clear hold.
        cv.wait(lock, [&] { return !hold; });
      }
      res.status = status;
      res.set_content(reply, "application/json");
    };
    s->Get(R"(/.*)", handle);
    s->Post(R"(/.*)", handle);
    server = Must(net::LoopbackServer::Start(std::move(s)));
  }
  void TearDown() override {
    {
      // Handlers still waiting must be released before the server goes, because they use this
      // fixture's mutex and condition variable.
      std::lock_guard lock(mu);
      hold = false;
    }
    cv.notify_all();
    server.reset();
  }
  Client client(std::string_view suffix = "", Limits l = {}) { return Client::New(server->BaseURL() + std::string(suffix), l); }

  std::unique_ptr<net::LoopbackServer> server;
  std::mutex mu;
  std::condition_variable cv;
  bool hold = false;
  seen last;
  int status = 200;
  std::string reply = "{}";
  Context ctx = Context::Background();
};

TEST_F(Community, RequestsKeepThePrefixAndEscapeTheId) {
  // The keys differ in case from the ones the client names, and "extra" is unknown to it; neither
  // may stop the decoding.
  reply = R"({"scripts":[{"ID":"a1","name":"Clock","Author_Name":"kim","downloads":3,"created_at":1700000000000,"extra":1}]})";
  // The blanks and both slashes are trimmed but the /pre prefix stays, so request targets begin
  // with /pre/api.
  const Client c = Client::New("  " + server->BaseURL() + "/pre//  ");
  auto list = c.List(ctx, 50);
  ASSERT_TRUE(list) << list.error().Message();
  EXPECT_EQ(last.target, "/pre/api/scripts?limit=50");
  EXPECT_EQ(last.auth, "");
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].ID, "a1");  // keys match whatever their case
  EXPECT_EQ((*list)[0].Author, "kim");
  EXPECT_EQ((*list)[0].Downloads, 3);

  reply = R"({"scripts":null})";
  EXPECT_TRUE(c.List(ctx, 50)->empty());

  // Not JSON on purpose: a download must come back without being decoded.
  reply = "export default {}";
  EXPECT_EQ(*c.Download(ctx, "a b/c"), "export default {}");
  EXPECT_EQ(last.target, "/pre/api/scripts/a%20b%2Fc/download");
}

TEST_F(Community, BodiesHeadersAndTokens) {
  // Has no message key, so the uploaded message is expected to stay empty.
  reply = R"({"id":"s9","status":"pending"})";
  auto up = client().Upload(ctx, "tok", "n", "i", "d", "src");
  ASSERT_TRUE(up) << up.error().Message();
  EXPECT_EQ(up->ID, "s9");
  EXPECT_EQ(up->Message, "");
  EXPECT_EQ(last.body, R"({"description":"d","icon":"i","name":"n","source":"src"})");
  EXPECT_EQ(last.contentType, "application/json");
  EXPECT_EQ(last.auth, "Bearer tok");

  reply = R"({"token":"t1"})";
  EXPECT_EQ(*client().Login(ctx, "u", "p"), "t1");
  EXPECT_EQ(last.target, "/api/auth/login");
  EXPECT_EQ(last.body, R"({"password":"p","username":"u"})");
  EXPECT_EQ(last.auth, "");
  EXPECT_EQ(*client().Register(ctx, "u", "p"), "t1");
  EXPECT_EQ(last.target, "/api/auth/register");

  // Logout must succeed on a reply without any content.
  status = 204;
  reply = "";
  EXPECT_TRUE(client().Logout(ctx, "t1"));
  EXPECT_EQ(last.body, "{}");
  EXPECT_EQ(last.auth, "Bearer t1");
}

TEST_F(Community, Errors) {
  struct Case {
    int status;
    std::string body;
    std::string want;  // the error's text, or its beginning when it ends with "…"
  };
  // The rows cover the server's own error text, a body that is not JSON, an empty error text,
  // where the status line is used for the last two, and a success without a token, which auth
  // rejects.
  for (const Case& c : std::vector<Case>{
           {403, R"({"error":"x"})", "x"},
           {502, "<html>bad</html>", "社区返回 502 Bad Gateway"},
           {404, R"({"error":""})", "社区返回 404 Not Found"},
           {200, R"({"token":""})", "服务器没有返回登录凭证"},
       }) {
    status = c.status;
    reply = c.body;
    auto r = client().Login(ctx, "u", "p");
    ASSERT_FALSE(r) << c.body;
    EXPECT_EQ(r.error().Message(), c.want);
  }
  status = 200;
  reply = "not json";
  auto bad = client().Login(ctx, "u", "p");
  ASSERT_FALSE(bad);
  // The decoder's message is passed on as it is, so only a word of it is checked.
  EXPECT_NE(bad.error().Message().find("json"), std::string::npos) << bad.error().Message();

  // The blanks are trimmed first and then the slash, which leaves an empty address; the call fails
  // before any request is made.
  auto none = Client::New("  / ").List(ctx, 50);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "还没有设置社区地址");
}

TEST_F(Community, LongRepliesAreCutAndLateOnesFail) {
  // A 5 MiB list is cut at 4 MiB, which no longer decodes.
  reply = R"({"scripts":[)" + std::string(5 << 20, ' ') + "]}";
  // The padding is white space, which JSON allows, so the whole reply would decode and only the
  // cut can make it fail.
  auto list = client().List(ctx, 50);
  ASSERT_FALSE(list);
  // The client's own connection and status messages contain this word, so its absence shows that
  // the error came from decoding.
  EXPECT_EQ(list.error().Message().find("社区"), std::string::npos) << list.error().Message();
  reply = std::string(5 << 20, 'x');
  // Plain text survives the cut: the call succeeds with the first 4,194,304 bytes.
  EXPECT_EQ(client().Download(ctx, "big")->size(), size_t(4 << 20));

  {
    std::lock_guard lock(mu);
    hold = true;
  }
  // The server now holds its answers. First the request timeout is the short one, then the
  // context's, so each limit is shown to end the call without the other.
  auto late = client("", {.request = 200ms, .context = 20s}).List(ctx, 50);
  ASSERT_FALSE(late);
  EXPECT_TRUE(late.error().Message().starts_with("连不上社区：")) << late.error().Message();
  auto lateContext = client("", {.request = 15s, .context = 200ms}).List(ctx, 50);
  ASSERT_FALSE(lateContext);
  EXPECT_TRUE(lateContext.error().Message().starts_with("连不上社区：")) << lateContext.error().Message();
}

}  // namespace
}  // namespace vf::community
