// The fake DevTools endpoint of browser_testing.h. In the test binary only
// (the _test suffix), holding the one copy of its WebSocket code.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "internal/cred/browser_testing.h"

namespace vf::cred::testing {

// Port 0 lets the system pick a free port. The acceptor closes when the function returns, after
// which connections to that port are refused.
int closedPort() {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor a(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

// Lives on the heap behind s_, so the raw pointers held by the HTTP handlers and the thread stay
// valid until the destructor.
struct FakeDevTools::state {
  state() : acceptor(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0}) {}

  // Runs once on the state's thread with blocking calls, and returns at the first failure up to
  // the query. The handshake request is read as plain HTTP first, since its origin and target are
  // wanted, and is then passed to the WebSocket to finish the upgrade.
  void serve() {
    namespace beast = boost::beast;
    boost::system::error_code ec;
    boost::asio::ip::tcp::socket sock(ioc);
    acceptor.accept(sock, ec);
    // Set even when the accept failed, because it tells the destructor that nothing is blocked
    // there any more.
    accepted = true;
    if (ec) return;
    beast::flat_buffer buf;
    beast::http::request<beast::http::string_body> req;
    beast::http::read(sock, buf, req, ec);
    if (ec) return;
    {
      // Stored before the handshake is answered, so a client that has connected can rely on Origin
      // and Target being filled.
      std::lock_guard lock(mu);
      origin = std::string(req[beast::http::field::origin]);
      target = std::string(req.target());
    }
    beast::websocket::stream<boost::asio::ip::tcp::socket> ws(std::move(sock));
    ws.accept(req, ec);
    if (ec) return;
    // The buffer still served the HTTP read; leftovers would end up in front of the query.
    buf.clear();
    ws.read(buf, ec);
    if (ec) return;
    std::vector<std::string> toSend;
    {
      std::lock_guard lock(mu);
      query = beast::buffers_to_string(buf.data());
      // Copied so that the replies are sent without holding the mutex. Replies set after this
      // point no longer reach the client.
      toSend = replies;
    }
    cv.notify_all();
    ws.text(true);
    for (const auto& r : toSend) ws.write(boost::asio::buffer(r), ec);
    // Keeps the connection open until the client closes it; the failing read is what ends the
    // thread.
    for (;;) {
      buf.clear();
      ws.read(buf, ec);
      if (ec) return;
    }
  }

  // Declared before the acceptor, which is built on it; members are constructed in this order.
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor acceptor;
  std::unique_ptr<net::LoopbackServer> http;
  std::mutex mu;  // guards the fields below
  std::condition_variable cv;
  // Until SetList is called, the target list answers as not found.
  int listStatus = 404;
  std::string list;
  std::string version;
  std::vector<std::string> replies;
  std::string query;
  std::string origin;
  std::string target;
  std::atomic<bool> accepted = false;
  std::thread thread;
};

FakeDevTools::FakeDevTools() : s_(std::make_unique<state>()) {
  auto srv = std::make_unique<httplib::Server>();
  // Runs on the server's threads while a test may be changing the list, hence the lock.
  srv->Get("/json/list", [s = s_.get()](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(s->mu);
    res.status = s->listStatus;
    res.set_content(s->list, "application/json");
  });
  srv->Get("/json/version", [s = s_.get()](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(s->mu);
    res.set_content(s->version, "application/json");
  });
  s_->http = Must(net::LoopbackServer::Start(std::move(srv)));
  s_->thread = std::thread([s = s_.get()] { s->serve(); });
}

FakeDevTools::~FakeDevTools() {
  // Without a client the thread would sit in accept for ever and the join below would hang. The
  // connection made here closes without sending a request, so serve fails its first read and
  // returns.
  if (!s_->accepted) {
    // Unblocks the accept with a connection that closes at once.
    boost::system::error_code ec;
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::socket sock(ioc);
    sock.connect(s_->acceptor.local_endpoint(), ec);
    sock.close(ec);
  }
  // The thread uses the state, so it must end before s_ is destroyed. A client still connected
  // keeps it reading, so tests have to close theirs first.
  s_->thread.join();
}

std::string FakeDevTools::Endpoint() const { return s_->http->BaseURL(); }

std::string FakeDevTools::WSURL(std::string_view path) const {
  return format("ws://127.0.0.1:%d%s", s_->acceptor.local_endpoint().port(), path);
}

void FakeDevTools::SetList(int status, std::string body) {
  std::lock_guard lock(s_->mu);
  s_->listStatus = status;
  s_->list = std::move(body);
}

void FakeDevTools::SetVersion(std::string body) {
  std::lock_guard lock(s_->mu);
  s_->version = std::move(body);
}

void FakeDevTools::SetReplies(std::vector<std::string> replies) {
  std::lock_guard lock(s_->mu);
  s_->replies = std::move(replies);
}

std::string FakeDevTools::WaitQuery() {
  std::unique_lock lock(s_->mu);
  // The condition is tested before waiting, so a query that came before this call is returned at
  // once.
  s_->cv.wait_for(lock, std::chrono::seconds(10), [&] { return !s_->query.empty(); });
  return s_->query;
}

std::string FakeDevTools::Origin() {
  std::lock_guard lock(s_->mu);
  return s_->origin;
}

std::string FakeDevTools::Target() {
  std::lock_guard lock(s_->mu);
  return s_->target;
}

}  // namespace vf::cred::testing
