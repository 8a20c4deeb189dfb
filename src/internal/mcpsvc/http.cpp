#include <cctype>
#include <memory>
#include <optional>

#include <httplib.h>

#include "internal/base/crypto.h"
#include "internal/base/text.h"
#include "internal/mcpsvc/mcpsvc.h"
#include "internal/net/guarded_server.h"
#include "internal/net/url.h"

namespace vf::mcpsvc {

namespace {

void plain(httplib::Response& res, int status, std::string body) {
  res.status = status;
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(std::move(body), "text/plain; charset=utf-8");
}

// The lower-case name of "host[:port]" as Host and Origin carry it (an IPv6
// address without its brackets); nothing for anything else.
std::optional<std::string> hostName(std::string_view hostport) {
  std::string_view name, rest;
  if (hostport.starts_with('[')) {
    const size_t end = hostport.find(']');
    if (end == std::string_view::npos) return std::nullopt;
    name = hostport.substr(1, end - 1);
    rest = hostport.substr(end + 1);
  } else {
    const size_t colon = hostport.find(':');
    name = hostport.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : hostport.substr(colon);
  }
  if (!rest.empty()) {
    if (rest.size() < 2 || rest[0] != ':') return std::nullopt;
    for (char c : rest.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    }
  }
  if (name.empty()) return std::nullopt;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_' && c != ':') {
      return std::nullopt;
    }
  }
  return text::ToLower(name);
}

// Which names a request may use for this server: the loopback ones, the
// address the request came in on when the server listens on every interface,
// and the public address's host. A name that resolves by DNS to this machine
// is not among them: that is how a web page reaches a local port by
// rebinding its own name. Host is checked only while the server listens on
// loopback alone: with LAN access a client may name the machine as it
// likes (its host name, an mDNS name), the key admits it, and the Origin
// check keeps a web page out in both.
class hostPolicy {
 public:
  explicit hostPolicy(HTTPAccess access) : lan_(access.LAN) {
    if (auto u = net::ParseURL(std::string(text::TrimSpace(access.PublicURL))); u && !u->Host.empty()) {
      publicHost_ = text::ToLower(u->Hostname());
    }
  }

  bool allows(const std::string& name, const httplib::Request& req) const {
    if (net::IsLoopbackHost(name)) return true;
    if (lan_ && !req.local_addr.empty() && name == text::ToLower(req.local_addr)) return true;
    return !publicHost_.empty() && name == publicHost_;
  }

  // The refusal's text, or nothing when the request may go on. No Host (an
  // HTTP/1.0 client) and no Origin (any client but a browser) are fine.
  std::optional<std::string> refuses(const httplib::Request& req) const {
    if (!lan_ && req.has_header("Host")) {
      auto name = hostName(req.get_header_value("Host"));
      if (!name || !allows(*name, req)) return "forbidden: the Host header does not name this server\n";
    }
    if (req.has_header("Origin")) {
      const std::string origin = req.get_header_value("Origin");
      std::optional<std::string> name;
      for (std::string_view scheme : {"http://", "https://"}) {
        if (origin.starts_with(scheme)) name = hostName(std::string_view(origin).substr(scheme.size()));
      }
      if (!name || !allows(*name, req)) return "forbidden: requests from the web page of another site are refused\n";
    }
    return std::nullopt;
  }

 private:
  bool lan_;
  std::string publicHost_;
};

}  // namespace

void Server::HTTPHandler(net::GuardedServer& http, std::string key, Context requestCtx, HTTPAccess access) const {
  // Worked out once; an empty key admits nobody.
  const bool noKey = key.empty();
  auto expected = std::make_shared<const std::string>("Bearer " + key);
  auto server = std::make_shared<const Server>(*this);
  auto hosts = std::make_shared<const hostPolicy>(std::move(access));

  // Every refusal is answered here, before the body: its body is never read,
  // so a client without the key cannot keep a worker busy sending one, and
  // the answer closes the connection so that the body is not taken for the
  // next request.
  http.set_pre_routing_handler([noKey, expected, hosts](const httplib::Request& req, httplib::Response& res) {
    if (req.path != "/mcp") {
      res.status = 404;
    } else if (auto refusal = hosts->refuses(req)) {
      plain(res, 403, std::move(*refusal));
    } else if (noKey || !crypto::ConstantTimeEqual(req.get_header_value("Authorization"), *expected)) {
      res.set_header("WWW-Authenticate", "Bearer realm=\"vellumfield\"");
      plain(res, 401, "unauthorized: send Authorization: Bearer <key>\n");
    } else if (req.method != "POST") {
      res.set_header("Allow", "POST");
      plain(res, 405, "POST a JSON-RPC message\n");
    } else {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    res.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  });

  http.Post("/mcp", [server, requestCtx](const httplib::Request&, httplib::Response& res,
                                         const httplib::ContentReader& reader) {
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
  });
}

}  // namespace vf::mcpsvc
