/*
 * Carries out the community server's operations as JSON over HTTP. Each public operation builds a
 * path and, for posts, a body, and passes them to raw, which makes the single exchange and turns
 * transport failures and bad statuses into errors. Replies that hold data then go through decodeAs
 * into small private types, except a download, which is returned as it came. Login and Register
 * share auth, which also requires a token in the reply. The calls share only the address, limits
 * and transport set by New.
 */
#include "internal/community/client.h"

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/net/url.h"

namespace vf::community {

namespace {

// Binds JSON keys to the members of a Script; the author's key is author_name, unlike its member.
constexpr auto scriptFields = [](auto& c, auto& x) {
  c.Field("id", x.ID).Field("name", x.Name).Field("icon", x.Icon).Field("description", x.Description)
      .Field("author_name", x.Author).Field("downloads", x.Downloads).Field("created_at", x.CreatedAt);
};

std::string_view trimAddress(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

// The whole body decoded; the decoder's own words on failure.
template <class T>
Result<T> decodeAs(const std::string& body, std::string_view what) {
  auto j = json::Parse(body);
  if (!j) return std::unexpected(j.error());
  T out{};
  if (auto r = json::Decode(*j, out, what); !r) return std::unexpected(r.error());
  return out;
}

// A null list decodes as an empty one, so a server with nothing to show is no error.
struct listReply {
  std::vector<Script> scripts;
  static Result<listReply> fromJson(const Json& j) {
    return json::Read<listReply>(j, "listReply", [](auto& c, auto& x) { c.Field("scripts", x.scripts); });
  }
};

// The status is decoded, but Upload passes on only the id and the message.
struct uploadReply {
  std::string id, status, message;
  static Result<uploadReply> fromJson(const Json& j) {
    return json::Read<uploadReply>(
        j, "uploadReply", [](auto& c, auto& x) { c.Field("id", x.id).Field("status", x.status).Field("message", x.message); });
  }
};

struct tokenReply {
  std::string token;
  static Result<tokenReply> fromJson(const Json& j) {
    return json::Read<tokenReply>(j, "tokenReply", [](auto& c, auto& x) { c.Field("token", x.token); });
  }
};

struct errorReply {
  std::string error;
  static Result<errorReply> fromJson(const Json& j) {
    return json::Read<errorReply>(j, "errorReply", [](auto& c, auto& x) { c.Field("error", x.error); });
  }
};

}  // namespace

Result<Script> Script::fromJson(const Json& j) { return json::Read<Script>(j, "Script", scriptFields); }

Client Client::New(std::string_view address, Limits limits, std::shared_ptr<net::RoundTripper> http) {
  Client c;
  // Copied into a string, because the trimmed view lasts only as long as the caller's text.
  c.base_ = std::string(trimAddress(address));
  c.limits_ = limits;
  c.http_ = http ? std::move(http) : std::make_shared<net::Client>(net::ClientOptions{.Timeout = limits.request});
  return c;
}

// Returns the body for a status below 300 and an error otherwise. A null body sends neither
// content nor a Content-Type, and an empty token sends no Authorization header.
Result<std::string> Client::raw(const Context& ctx, std::string_view method, std::string_view path, const Json* body,
                                std::string_view token) const {
  if (base_.empty()) return std::unexpected(Error("还没有设置社区地址"));
  // This deadline covers the whole exchange, while the request carries its own timeout below;
  // whichever runs out first ends the call.
  auto [c, cancel] = WithTimeoutCancel(ctx, limits_.context);
  net::Request req{.Method = std::string(method), .URL = base_ + std::string(path)};
  if (body) {
    req.Body = json::Dump(*body);
    req.Header.Set("Content-Type", "application/json");
  }
  if (!token.empty()) req.Header.Set("Authorization", "Bearer " + std::string(token));
  req.Timeout = limits_.request;
  auto resp = http_->RoundTrip(c, req);
  cancel();
  if (!resp) return std::unexpected(Errorf("连不上社区：%w", resp.error()));
  // Cut before the status is looked at, so error bodies are limited too. A JSON reply that loses
  // its end here fails later in decodeAs.
  if (int64_t(resp->Body.size()) > limits_.maxBody) resp->Body.resize(size_t(limits_.maxBody));
  if (resp->StatusCode < 300) return std::move(resp->Body);
  // The server's own words win when the body is JSON with a non-empty error. Anything else, such
  // as a proxy's HTML page, falls through to the status line, as in "社区返回 502 Bad Gateway".
  if (auto e = decodeAs<errorReply>(resp->Body, "errorReply"); e && !e->error.empty())
    return std::unexpected(Error(e->error));
  return std::unexpected(Errorf("社区返回 %s", resp->Status));
}

Result<std::vector<Script>> Client::List(const Context& ctx, int limit) const {
  auto body = raw(ctx, "GET", "/api/scripts?limit=" + std::to_string(limit), nullptr, "");
  if (!body) return std::unexpected(body.error());
  auto reply = decodeAs<listReply>(*body, "listReply");
  if (!reply) return std::unexpected(reply.error());
  return std::move(reply->scripts);
}

Result<std::string> Client::Download(const Context& ctx, std::string_view id) const {
  // Escaping keeps the id within one path segment: "a b/c" is sent as a%20b%2Fc.
  return raw(ctx, "GET", "/api/scripts/" + net::PathEscape(id) + "/download", nullptr, "");
}

Result<Uploaded> Client::Upload(const Context& ctx, std::string_view token, std::string_view name,
                                std::string_view icon, std::string_view description, std::string_view source) const {
  const Json body = {{"description", description}, {"icon", icon}, {"name", name}, {"source", source}};
  auto reply = raw(ctx, "POST", "/api/scripts", &body, token);
  if (!reply) return std::unexpected(reply.error());
  auto up = decodeAs<uploadReply>(*reply, "uploadReply");
  if (!up) return std::unexpected(up.error());
  return Uploaded{up->id, up->message};
}

Result<std::string> Client::auth(const Context& ctx, std::string_view path, std::string_view user,
                                 std::string_view password) const {
  const Json body = {{"password", password}, {"username", user}};
  auto reply = raw(ctx, "POST", path, &body, "");
  if (!reply) return std::unexpected(reply.error());
  auto t = decodeAs<tokenReply>(*reply, "tokenReply");
  if (!t) return std::unexpected(t.error());
  // A successful status without a token would otherwise hand the caller an empty string as a
  // login.
  if (t->token.empty()) return std::unexpected(Error("服务器没有返回登录凭证"));
  return t->token;
}

Result<std::string> Client::Login(const Context& ctx, std::string_view user, std::string_view password) const {
  return auth(ctx, "/api/auth/login", user, password);
}

Result<std::string> Client::Register(const Context& ctx, std::string_view user, std::string_view password) const {
  return auth(ctx, "/api/auth/register", user, password);
}

Result<void> Client::Logout(const Context& ctx, std::string_view token) const {
  // An empty object, not a null pointer, so that the request still carries "{}" and its
  // Content-Type.
  const Json body = Json::object();
  auto reply = raw(ctx, "POST", "/api/auth/logout", &body, token);
  if (!reply) return std::unexpected(reply.error());
  // The reply's body is not decoded, so an empty 204 counts as success.
  return Ok();
}

}  // namespace vf::community
