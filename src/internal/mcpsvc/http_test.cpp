#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "internal/base/json.h"
#include "internal/mcpsvc/mcpsvc.h"
#include "internal/net/server.h"

namespace vf::mcpsvc {
namespace {

using ::testing::HasSubstr;

constexpr const char* kKey = "vfk-0123456789abcdef0123456789abcdef01234567";

class HTTPTest : public ::testing::Test {
 protected:
  void SetUp() override { start(kKey); }

  void start(std::string key) {
    server_.reset();
    auto http = std::make_unique<httplib::Server>();
    Server s;
    s.DataDir = "/nonexistent-mcp-test";
    s.HTTPHandler(*http, std::move(key), Context::Background());
    server_ = Must(net::LoopbackServer::Start(std::move(http)));
  }

  httplib::Client client() {
    httplib::Client c("127.0.0.1", server_->Port());
    c.set_read_timeout(10, 0);
    return c;
  }
  httplib::Headers auth(std::string value = std::string("Bearer ") + kKey) {
    return {{"Authorization", std::move(value)}};
  }

  std::unique_ptr<net::LoopbackServer> server_;
};

TEST_F(HTTPTest, KeyIsCheckedBeforeTheMethod) {
  auto c = client();
  struct Case {
    const char* name;
    bool post;
    httplib::Headers headers;
    int status;
  };
  const std::vector<Case> cases = {
      {"GET without key", false, {}, 401},
      {"POST without key", true, {}, 401},
      {"scheme in lower case", true, auth(std::string("bearer ") + kKey), 401},
      {"two spaces", true, auth(std::string("Bearer  ") + kKey), 401},
      {"wrong key", true, auth("Bearer vfk-00"), 401},
      {"GET with key", false, auth(), 405},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto res = tc.post ? c.Post("/mcp", tc.headers, R"({"id":1,"method":"ping"})", "application/json")
                       : c.Get("/mcp", tc.headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, tc.status);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
    if (tc.status == 401) {
      EXPECT_EQ(res->get_header_value("WWW-Authenticate"), "Bearer realm=\"vellumfield\"");
      EXPECT_EQ(res->body, "unauthorized: send Authorization: Bearer <key>\n");
    } else {
      EXPECT_EQ(res->get_header_value("Allow"), "POST");
      EXPECT_EQ(res->body, "POST a JSON-RPC message\n");
    }
  }
}

TEST_F(HTTPTest, PostRepliesAndNotifications) {
  auto c = client();
  // The request's content type does not matter.
  auto res = c.Post("/mcp", auth(), R"({"jsonrpc":"2.0","id":1,"method":"ping"})", "text/plain");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(res->body, R"({"jsonrpc":"2.0","id":1,"result":{}})");

  res = c.Post("/mcp", auth(), R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 202);
  EXPECT_EQ(res->body, "");

  res = c.Post("/mcp", auth(), R"([{"id":1,"method":"ping"}])", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_THAT(res->body, HasSubstr("-32700"));

  res = c.Get("/other", auth());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
}

TEST_F(HTTPTest, BodyIsCutAtTheLimit) {
  auto c = client();
  // A valid message padded past 8 MiB: only the first 8 MiB count, which
  // cuts the message, so it no longer parses.
  std::string body = R"({"id":1,"method":"ping","pad":")" + std::string(9u << 20, 'x') + R"("})";
  auto res = c.Post("/mcp", auth(), body, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"bad JSON"}})");
  // The connection and the server go on serving.
  res = c.Post("/mcp", auth(), R"({"id":2,"method":"ping"})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(HTTPTest, UnreadBodyOfARefusedRequestDoesNotLeakIntoTheNext) {
  // Raw socket: a refused POST with a body, then a good request on the same
  // connection, which must not be read from the refused request's body.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(server_->Port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  auto send = [fd](const std::string& s) { return ::write(fd, s.data(), s.size()) == static_cast<ssize_t>(s.size()); };
  // One whole response: the head, then Content-Length bytes of body.
  auto readSome = [fd] {
    std::string got;
    char buf[4096];
    while (true) {
      size_t head = got.find("\r\n\r\n");
      if (head != std::string::npos) {
        size_t cl = got.find("Content-Length: ");
        size_t want = cl == std::string::npos ? 0 : std::stoul(got.substr(cl + 16));
        if (got.size() >= head + 4 + want) return got;
      }
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) return got;
      got.append(buf, static_cast<size_t>(n));
    }
  };

  const std::string refused = R"({"id":1,"method":"ping"})";
  ASSERT_TRUE(send("POST /mcp HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(refused.size()) +
                   "\r\n\r\n" + refused));
  EXPECT_THAT(readSome(), HasSubstr("HTTP/1.1 401"));

  const std::string good = R"({"id":2,"method":"ping"})";
  ASSERT_TRUE(send("POST /mcp HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + std::string(kKey) +
                   "\r\nContent-Length: " + std::to_string(good.size()) + "\r\n\r\n" + good));
  const std::string got = readSome();
  ::close(fd);
  EXPECT_THAT(got, HasSubstr("HTTP/1.1 200"));
  EXPECT_THAT(got, HasSubstr(R"({"jsonrpc":"2.0","id":2,"result":{}})"));
}

TEST_F(HTTPTest, EmptyKeyAdmitsNobody) {
  start("");
  auto c = client();
  auto res = c.Post("/mcp", {{"Authorization", "Bearer "}}, R"({"id":1,"method":"ping"})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
}

}  // namespace
}  // namespace vf::mcpsvc
