#include <memory>

#include <httplib.h>

#include "internal/base/crypto.h"
#include "internal/mcpsvc/mcpsvc.h"

namespace vf::mcpsvc {

namespace {

void plain(httplib::Response& res, int status, std::string body) {
  res.status = status;
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(std::move(body), "text/plain; charset=utf-8");
}

// How much of a refused request's body is read (and dropped) to keep its
// connection usable; past this the client is not worth the bandwidth.
constexpr size_t drainBytes = 256u << 10;

}  // namespace

void Server::HTTPHandler(httplib::Server& http, std::string key, Context requestCtx) const {
  // Worked out once; an empty key admits nobody.
  const bool noKey = key.empty();
  auto expected = std::make_shared<const std::string>("Bearer " + key);
  auto server = std::make_shared<const Server>(*this);

  // Tested first, before the method and before any byte of the body counts.
  auto authorized = [noKey, expected](const httplib::Request& req) {
    return !noKey && crypto::ConstantTimeEqual(req.get_header_value("Authorization"), *expected);
  };
  auto refuse = [](const httplib::Request& req, httplib::Response& res, bool authorized) {
    if (!authorized) {
      res.set_header("WWW-Authenticate", "Bearer realm=\"vellumfield\"");
      plain(res, 401, "unauthorized: send Authorization: Bearer <key>\n");
    } else if (req.method != "POST") {
      res.set_header("Allow", "POST");
      plain(res, 405, "POST a JSON-RPC message\n");
    }
  };

  // Methods without a body are answered before routing.
  http.set_pre_routing_handler([authorized, refuse](const httplib::Request& req, httplib::Response& res) {
    if (req.path != "/mcp") return httplib::Server::HandlerResponse::Unhandled;
    if (req.method == "POST" || req.method == "PUT" || req.method == "PATCH" || req.method == "DELETE") {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    refuse(req, res, authorized(req));
    return httplib::Server::HandlerResponse::Handled;
  });

  auto handler = [server, requestCtx, authorized, refuse](const httplib::Request& req, httplib::Response& res,
                                                           const httplib::ContentReader& reader) {
    const bool ok = authorized(req);
    if (!ok || req.method != "POST") {
      // The body is never looked at; a short one is read and dropped so
      // that the connection can carry the next request.
      size_t seen = 0;
      (void)reader([&seen](const char*, size_t n) {
        seen += n;
        return seen <= drainBytes;
      });
      refuse(req, res, ok);
      return;
    }
    // Only the first 8 MiB count; the rest is read and dropped.
    std::string body;
    if (!reader([&body](const char* data, size_t n) {
          if (body.size() < MaxMessageBytes) body.append(data, std::min(n, MaxMessageBytes - body.size()));
          return true;
        })) {
      plain(res, 400, "mcp: the request body could not be read\n");
      return;
    }
    auto reply = server->HandleContext(requestCtx, body);
    if (!reply) {
      res.status = 202;
      return;
    }
    res.status = 200;
    res.set_content(std::move(*reply), "application/json");
  };
  http.Post("/mcp", handler);
  http.Put("/mcp", handler);
  http.Patch("/mcp", handler);
  http.Delete("/mcp", handler);
}

}  // namespace vf::mcpsvc
