/*
 * Runs a short-lived HTTP server on the loopback interface and turns one browser login into a
 * SecretPayload. StartCallbackServer creates the state and the URLs, starts the server and
 * publishes the session to the route lambda, which picks handleCallback or handleHandoff by path.
 * For GET and POST these check the state, look for a payload and pass it to finish, which stores
 * the first result for Wait to take. Close and the context watcher also end in finish, so
 * whichever caller gets there first decides what Wait returns.
 */
#include "internal/cred/callback.h"

#include <atomic>
#include <future>

#include <httplib.h>

#include "internal/base/clock.h"
#include "internal/base/crypto.h"
#include "internal/base/format.h"
#include "internal/base/json.h"
#include "internal/base/text.h"
#include "internal/cred/cred_internal.h"
#include "internal/cred/manual_import.h"
#include "internal/net/server.h"
#include "internal/net/url.h"

namespace vf::cred {

namespace {

using namespace std::chrono_literals;

// Random bytes before hex encoding: 24 bytes become a state of 48 characters.
constexpr size_t stateBytes = 24;
constexpr time_t readHeaderLimitSeconds = 10;
constexpr auto shutdownGrace = 2s;
// 10 << 20 is 10,485,760 bytes; a body of exactly this size is still accepted.
constexpr size_t maxFormBody = 10 << 20;

// Works character by character on the input, so its own output is not escaped again, but calling
// it twice would turn "&lt;" into "&amp;lt;". Both quote characters are covered, which lets the
// result stand inside a quoted attribute value.
std::string htmlEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

using Values = std::map<std::string, std::vector<std::string>>;

Values toValues(const net::Values& v) { return v.All(); }

// Query values of a GET; malformed pairs are dropped.
Values lenientQuery(std::string_view query) {
  // For "a=1&&b;c=2&d" this keeps a=1 and d with an empty value: the empty pair and the one
  // holding a semicolon are skipped. A pair whose key or value cannot be unescaped is dropped
  // without failing the rest.
  net::Values out;
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    // The last pair has no '&' after it, so the remainder becomes empty and ends the loop.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    auto eq = pair.find('=');
    auto key = net::QueryUnescape(pair.substr(0, eq));
    auto value = net::QueryUnescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (key && value) out.Add(*key, *value);
  }
  return toValues(out);
}

// Takes the query from the raw request target rather than from httplib's parsed parameters, so the
// decoding rules are those of lenientQuery and net::ParseQuery.
std::string_view rawQuery(const httplib::Request& req) {
  std::string_view target = req.target;
  auto q = target.find('?');
  return q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
}

// Returns an empty string both for a missing key and for a key with an empty value; callers cannot
// tell the two apart.
std::string firstValue(const Values& v, std::string_view key) {
  auto it = v.find(std::string(key));
  if (it == v.end() || it->second.empty()) return "";
  return it->second.front();
}

struct form {
  Values body;
  Values query;
  // Body first, then query.
  std::string value(std::string_view key) const {
    // The emptiness test is on the list of values, not on the text: a body with "state=" yields ""
    // even when the query carries a state.
    if (auto it = body.find(std::string(key)); it != body.end() && !it->second.empty()) return it->second.front();
    return firstValue(query, key);
  }
};

// The POST form: the query and an url-encoded body of at most 10 MiB.
Result<form> parseForm(const httplib::Request& req) {
  form f;
  // Unlike lenientQuery, a malformed query fails the whole form here, and the handlers answer 400
  // before they look at the state.
  f.query = toValues(VF_TRY(net::ParseQuery(rawQuery(req))));
  std::string type = req.get_header_value("Content-Type");
  // Cuts parameters off, so "application/x-www-form-urlencoded; charset=UTF-8" still matches. With
  // another content type the body map stays empty and just the query counts.
  if (auto semi = type.find(';'); semi != std::string::npos) type.resize(semi);
  if (text::ToLower(text::TrimSpace(type)) == "application/x-www-form-urlencoded") {
    if (req.body.size() > maxFormBody) return Error("http: POST too large");
    f.body = toValues(VF_TRY(net::ParseQuery(req.body)));
  }
  return f;
}

void replyText(httplib::Response& res, int status, std::string_view msg) {
  res.status = status;
  // Tells the browser to keep to the declared text/plain instead of guessing a type from the
  // content.
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(std::string(msg) + "\n", "text/plain; charset=utf-8");
}

void replyPage(httplib::Response& res, int status, const std::string& html) {
  res.status = status;
  res.set_content(html, "text/html; charset=utf-8");
}

constexpr std::string_view pageStyle = R"css(
:root { color-scheme: light dark; --bg: #F7F6F3; --card: #FFFFFF; --text: #1D1D1F; --muted: #6E6E73;
  --border: rgba(29,29,31,.12); --accent: #2A7B62; --on-accent: #fff; --error: #B33A3A; }
@media (prefers-color-scheme: dark) {
  :root { --bg: #161618; --card: #1E1E21; --text: #F5F5F7; --muted: #A1A1A6;
    --border: rgba(245,245,247,.12); --accent: #3B9B7E; --on-accent: #fff; --error: #B33A3A; }
}
* { box-sizing: border-box; }
body { margin: 0; padding: 40px 20px; background: var(--bg); color: var(--text);
  font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", system-ui, sans-serif;
  display: flex; justify-content: center; }
.card { width: 100%; max-width: 540px; background: var(--card); border: 1px solid var(--border);
  border-radius: 14px; padding: 24px; }
h1 { font-size: 18px; font-weight: 650; letter-spacing: -0.01em; margin: 0 0 8px; }
p { font-size: 13px; color: var(--muted); margin: 0 0 12px; }
.meta { font-family: ui-monospace, SFMono-Regular, Menlo, Consolas, monospace; font-size: 12px;
  color: var(--muted); border: 1px solid var(--border); border-radius: 8px; padding: 8px 10px; margin: 0 0 16px; }
label { display: block; font-size: 12px; font-weight: 600; color: var(--muted); margin: 12px 0 6px; }
select, textarea { width: 100%; font-size: 13px; background: transparent; color: var(--text);
  border: 1px solid var(--border); border-radius: 8px; padding: 8px; }
textarea { min-height: 110px; resize: vertical;
  font-family: ui-monospace, SFMono-Regular, Menlo, Consolas, monospace; }
button { width: 100%; margin-top: 16px; border: 0; border-radius: 8px; padding: 10px;
  background: var(--accent); color: var(--on-accent); font-weight: 600; font-size: 13px; cursor: pointer; }
.error { font-size: 12px; color: var(--error); margin: 8px 0 0; }
)css";

std::string pageHead(std::string_view title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"color-scheme\" content=\"light dark\">\n<title>" +
         htmlEscape(title) + "</title>\n<style>" + std::string(pageStyle) + "</style>\n</head>\n";
}

std::string metaLine(const Spec& spec) {
  return "<div class=\"meta\">ID: " + htmlEscape(spec.ID) + " &middot; Origin: " + htmlEscape(spec.Origin) +
         "</div>\n";
}

// "{callbackUrl}" and "{state}" replaced in one left-to-right pass.
std::string expandLaunchURL(std::string_view tmpl, std::string_view callbackURL, std::string_view state) {
  constexpr std::string_view cb = "{callbackUrl}";
  constexpr std::string_view st = "{state}";
  std::string out;
  for (size_t i = 0; i < tmpl.size();) {
    if (tmpl.substr(i).starts_with(cb)) {
      out += net::QueryEscape(callbackURL);
      i += cb.size();
    } else if (tmpl.substr(i).starts_with(st)) {
      out += net::QueryEscape(state);
      i += st.size();
    } else {
      out += tmpl[i++];
    }
  }
  return out;
}

// Both handlers call this just before finish, so the provider and the time in milliseconds are set
// whichever way the payload was built.
void stampBrowser(SecretPayload& p) {
  p.Provider = "browser";
  p.UpdatedAt = SystemClock().NowMs();
}

}  // namespace

// Serves the first display and the redisplay after a failed import, when errorText is not empty.
// The rejected payload is not put back into the page, so the user has to paste it again.
std::string renderHandoffFormHTML(std::string_view state, std::string_view errorText, const Spec& spec) {
  const std::string& shown = spec.Name.empty() ? spec.ID : spec.Name;
  std::string h = pageHead("Vellumfield Credential Handoff");
  h += "<body>\n<div class=\"card\">\n<h1>Send Credential to Vellumfield</h1>\n";
  h += "<p>Complete login in your browser for <strong>" + htmlEscape(shown) +
       "</strong>, then paste Cookie / curl / Netscape cookies.txt / Token below.</p>\n";
  h += metaLine(spec);
  h += "<form method=\"post\" action=\"/handoff\">\n";
  // The form posts to "/handoff" without a query, so this hidden field is what carries the state
  // back to handleHandoff.
  h += "<input type=\"hidden\" name=\"state\" value=\"" + htmlEscape(state) + "\">\n";
  h += "<label for=\"format\">Format</label>\n<select id=\"format\" name=\"format\">\n";
  h += "<option value=\"auto\" selected>Auto-detect (Cookie / curl / Netscape / Token)</option>\n";
  h += "<option value=\"cookie\">Cookie Header</option>\n";
  h += "<option value=\"curl\">curl Command</option>\n";
  h += "<option value=\"netscape\">Netscape cookies.txt</option>\n";
  h += "<option value=\"bearer\">Bearer Token</option>\n";
  h += "<option value=\"token\">API Token / Custom Header</option>\n</select>\n";
  h += "<label for=\"payload\">Credential Payload</label>\n";
  h += "<textarea id=\"payload\" name=\"payload\" required placeholder=\"" +
       htmlEscape("Cookie: session=... or curl 'https://...' -H 'Cookie: ...' or Netscape cookies.txt") +
       "\"></textarea>\n";
  if (!errorText.empty()) h += "<div class=\"error\">" + htmlEscape(errorText) + "</div>\n";
  h += "<button type=\"submit\">Save Encrypted Credential to Vellumfield</button>\n</form>\n</div>\n</body>\n</html>\n";
  return h;
}

std::string renderFragmentRelayHTML(std::string_view state) {
  // json::Dump adds the quotes and escapes that turn each value into a JavaScript string literal.
  const std::string stateLiteral = json::Dump(Json(std::string(state)));
  const std::string handoffLiteral = json::Dump(Json("/handoff?state=" + net::QueryEscape(state)));
  std::string h = pageHead("Completing Login…");
  h += "<body>\n<div class=\"card\">\n<h1>Completing Authorization…</h1>\n";
  h += "<p>Forwarding callback token to Vellumfield.</p>\n</div>\n<script>\n";
  h += "(function () {\n  var state = " + stateLiteral + ";\n  var handoff = " + handoffLiteral + ";\n";
  // Browsers do not send the fragment to the server, so the script posts it back as a form.
  // "#access_token=abc&token_type=bearer" becomes the body
  // "access_token=abc&token_type=bearer&state=...", where params.set replaces a state the fragment
  // may already hold. The reply then replaces the document. An empty fragment or a failed fetch
  // leads to the paste page instead.
  h += R"js(  var fragment = window.location.hash.replace(/^#/, "");
  if (!fragment) {
    window.location.replace(handoff);
    return;
  }
  var params = new URLSearchParams(fragment);
  params.set("state", state);
  fetch("/callback", {
    method: "POST",
    headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body: params.toString()
  }).then(function (resp) {
    return resp.text();
  }).then(function (html) {
    document.open();
    document.write(html);
    document.close();
  }).catch(function () {
    window.location.replace(handoff);
  });
})();
</script>
</body>
</html>
)js";
  return h;
}

std::string renderDoneHTML(bool ok, std::string_view message, const Spec& spec) {
  const std::string_view title = ok ? "Credential Saved" : "Authorization Failed";
  std::string h = pageHead(title);
  h += "<body>\n<div class=\"card\">\n<h1>" + htmlEscape(title) + "</h1>\n";
  h += metaLine(spec);
  h += "<p>" + htmlEscape(message) + "</p>\n</div>\n</body>\n</html>\n";
  return h;
}

// The public members set here are const, so handler threads can read them without a lock.
CallbackSession::CallbackSession(cred::Spec spec, std::string state, std::string callbackURL,
                                 std::string handoffURL, std::string launchURL)
    : Spec(std::move(spec)),
      State(std::move(state)),
      CallbackURL(std::move(callbackURL)),
      HandoffURL(std::move(handoffURL)),
      LaunchURL(std::move(launchURL)) {}

// The order matters. Close makes sure that stopper_ has been started and a result recorded, then
// the hook is removed and the watcher is told to stop and joined. stopper_ is joined last because
// it may still be inside Stop after the grace ran out, and it uses the server that srv_ owns.
// Destroying a std::thread that is still joinable would terminate the program.
CallbackSession::~CallbackSession() {
  (void)Close();
  if (startCtx_) startCtx_->RemoveHook(startHook_);
  watcher_.request_stop();
  if (watcher_.joinable()) watcher_.join();
  if (stopper_.joinable()) stopper_.join();
}

Result<std::unique_ptr<CallbackSession>> StartCallbackServer(const Context& ctx, const Spec& spec) {
  // Works on a normalised copy; the URL choice below and the session's Spec both come from it, not
  // from the caller's value.
  Spec n = spec.Normalized();
  const std::string state = text::HexEncode(VF_TRY(crypto::RandomBytes(stateBytes)));

  // Requests reach the session through this box once it exists; until then
  // (nobody knows the port yet) they are refused like a wrong state.
  auto box = std::make_shared<std::atomic<CallbackSession*>>(nullptr);
  auto server = std::make_unique<httplib::Server>();
  server->set_read_timeout(readHeaderLimitSeconds, 0);
  // One request per connection: no idle connection can hold up Close.
  server->set_keep_alive_max_count(1);
  auto route = [box](const httplib::Request& req, httplib::Response& res) {
    CallbackSession* s = box->load();
    if (!s) return replyText(res, 403, "invalid state parameter");
    if (req.path == "/callback") {
      s->handleCallback(req, res);
    } else {
      s->handleHandoff(req, res);
    }
  };
  // The pattern matches whatever path is requested, so unknown paths also reach the session's own
  // checks. "/favicon.ico" without a state gets 403 from handleHandoff, and a PUT gets 405.
  server->Get(".*", route);
  server->Post(".*", route);
  server->Put(".*", route);
  server->Patch(".*", route);
  server->Delete(".*", route);
  server->Options(".*", route);

  // Port 0 lets the system pick a free port, so the URLs can be built only after the server has
  // started.
  auto started = net::LoopbackServer::Start(std::move(server), 0, "127.0.0.1");
  if (!started) return Errorf("cred callback listen: %w", started.error());
  std::unique_ptr<net::LoopbackServer> srv = std::move(*started);

  const std::string base = srv->BaseURL();
  std::string callbackURL = base + "/callback?state=" + net::QueryEscape(state);
  std::string handoffURL = base + "/handoff?state=" + net::QueryEscape(state);
  // LoginURL wins over Origin. If the choice holds a placeholder it is expanded, if it is empty
  // the hand-off page is opened, and otherwise it is used as it stands.
  std::string launch = n.LoginURL.empty() ? n.Origin : n.LoginURL;
  if (launch.find("{callbackUrl}") != std::string::npos || launch.find("{state}") != std::string::npos) {
    launch = expandLaunchURL(launch, callbackURL, state);
  } else if (launch.empty()) {
    launch = handoffURL;
  }

  // The constructor is private, so std::make_unique could not call it; this function is a friend.
  // The moves are the last uses of n and the URLs, which is why launch is worked out before.
  std::unique_ptr<CallbackSession> s(
      new CallbackSession(std::move(n), state, std::move(callbackURL), std::move(handoffURL), std::move(launch)));
  s->srv_ = std::move(srv);
  box->store(s.get());

  if (ctx.state()) {
    // Set before the watcher thread starts, because that thread reads startCtx_ without a lock.
    s->startCtx_ = ctx;
    auto watch = s->watch_;
    // The hook holds the signal by shared pointer and does not touch the session, so a hook that
    // runs late still finds valid memory.
    s->startHook_ = ctx.OnDone([watch] {
      std::lock_guard lock(watch->mu);
      watch->fired = true;
      watch->cv.notify_all();
    });
    CallbackSession* self = s.get();
    s->watcher_ = std::jthread([self, watch](std::stop_token stop) {
      {
        std::unique_lock lock(watch->mu);
        // The wait returns the predicate's value: false means the destructor asked for a stop
        // before the context ended, and the thread leaves without recording anything.
        if (!watch->cv.wait(lock, stop, [&] { return watch->fired; })) return;
      }
      // finish must come before Close, which would otherwise record "browser authorization closed"
      // as the result in place of the context's error.
      self->finish(self->startCtx_->Err().value_or(Canceled));
      (void)self->Close();
    });
  }
  return s;
}

void CallbackSession::finish(Result<SecretPayload> result) {
  {
    std::lock_guard lock(res_->mu);
    // sent is separate from result because Wait empties result; without it a later callback could
    // fill the slot a second time.
    if (res_->sent) return;
    res_->sent = true;
    res_->result = std::move(result);
  }
  res_->cv.notify_all();
}

Result<SecretPayload> CallbackSession::Wait(const Context& ctx) {
  auto slot = res_;
  const uint64_t hook = ctx.OnDone([slot] {
    // Taking the mutex keeps the notification from falling between the waiter's check of
    // ctx.Done() and its sleep, where it would be lost.
    std::lock_guard lock(slot->mu);
    slot->cv.notify_all();
  });
  std::optional<Result<SecretPayload>> got;
  {
    std::unique_lock lock(slot->mu);
    slot->cv.wait(lock, [&] { return slot->result.has_value() || ctx.Done(); });
    // Empties the slot while the lock is held, so of several waiting threads one gets the result.
    // A result that is present wins even when ctx has ended too.
    got = std::exchange(slot->result, std::nullopt);
  }
  ctx.RemoveHook(hook);
  if (got) return std::move(*got);
  return ctx.Err().value_or(Canceled);
}

Result<void> CallbackSession::Close() {
  Result<void> out;
  // Concurrent callers block here until the first call is through, then return success, whatever
  // the first call returned.
  std::call_once(closeOnce_, [&] {
    auto stopped = std::make_shared<std::promise<void>>();
    std::future<void> done = stopped->get_future();
    // Stop runs on its own thread so that the wait below can give up after two seconds. The thread
    // keeps the promise alive through the shared pointer and is joined in the destructor, not
    // here.
    stopper_ = std::thread([srv = srv_.get(), stopped] {
      if (srv) srv->Stop();
      stopped->set_value();
    });
    if (done.wait_for(shutdownGrace) == std::future_status::timeout) {
      out = Errorf("cred callback shutdown: %w", DeadlineExceeded);
    }
    // Comes after the grace period, so a handler that completes during shutdown can still deliver
    // its payload. If a result was already recorded, this does nothing.
    finish(Error("browser authorization closed"));
  });
  return out;
}

bool CallbackSession::validState(std::string_view state) const {
  // The constant-time comparison does not reveal through its duration how many leading characters
  // matched. An empty value on either side is refused first.
  return !state.empty() && !State.empty() && crypto::ConstantTimeEqual(state, State);
}

Result<std::optional<SecretPayload>> CallbackSession::extractPayloadFromValues(const Values& values) const {
  // The order of the checks is the priority: cookie, then access_token, token and code, then
  // authorization, then username. Blank values count as absent, so the search goes on to the next
  // key.
  if (std::string v = text::Trimmed(firstValue(values, "cookie")); !v.empty()) {
    return std::optional(VF_TRY(ParseManualImport(Spec, "cookie", v, "", "", "", "")));
  }
  for (std::string_view key : {"access_token", "token", "code"}) {
    std::string v = text::Trimmed(firstValue(values, key));
    if (v.empty()) continue;
    // A cookie spec that receives a token gets a bearer payload built directly, without
    // ParseManualImport. "Bearer tok-1" loses its first 7 characters and leaves "tok-1".
    if (Spec.Type == "cookie") {
      if (text::HasPrefixFold(v, "Bearer ")) v = text::Trimmed(std::string_view(v).substr(7));
      SecretPayload p;
      p.Type = "bearer";
      p.Token = std::move(v);
      p.HeaderName = "Authorization";
      p.HeaderPrefix = "Bearer ";
      return std::optional(std::move(p));
    }
    // Token and header specs keep their own format; other types that get this far are imported as
    // bearer.
    const std::string format = Spec.Type == "token" || Spec.Type == "header" ? Spec.Type : "bearer";
    return std::optional(VF_TRY(ParseManualImport(Spec, format, v, "", "", Spec.HeaderName, Spec.HeaderPrefix)));
  }
  if (std::string v = text::Trimmed(firstValue(values, "authorization")); !v.empty()) {
    return std::optional(VF_TRY(ParseManualImport(Spec, "token", v, "", "", "Authorization", "")));
  }
  if (std::string user = text::Trimmed(firstValue(values, "username")); !user.empty()) {
    // The password is passed on untrimmed and may be empty; a non-blank username alone selects
    // this branch.
    return std::optional(
        VF_TRY(ParseManualImport(Spec, "basic", "", user, firstValue(values, "password"), "", "")));
  }
  return std::optional<SecretPayload>();
}

void CallbackSession::handleCallback(const httplib::Request& req, httplib::Response& res) {
  if (req.method == "GET") {
    const Values query = lenientQuery(rawQuery(req));
    if (!validState(firstValue(query, "state"))) return replyText(res, 403, "invalid state parameter");
    if (std::string e = text::Trimmed(firstValue(query, "error")); !e.empty()) {
      // The site's refusal is final: finish ends the login. Failed extraction below returns
      // without finish, so the login stays open for another attempt.
      replyPage(res, 400, renderDoneHTML(false, e, Spec));
      finish(Errorf("browser callback error: %s", e));
      return;
    }
    auto found = extractPayloadFromValues(query);
    if (!found) return replyPage(res, 400, renderDoneHTML(false, found.error().Message(), Spec));
    // Nothing found in the query may mean that the token sits in the URL fragment, so the relay
    // page is sent to post it back.
    if (!*found) return replyPage(res, 200, renderFragmentRelayHTML(State));
    SecretPayload p = std::move(**found);
    stampBrowser(p);
    replyPage(res, 200, renderDoneHTML(true, "Credential saved to Vellumfield Keychain vault.", Spec));
    finish(std::move(p));
    return;
  }
  if (req.method == "POST") {
    auto f = parseForm(req);
    if (!f) return replyText(res, 400, "bad form body");
    if (!validState(f->value("state"))) return replyText(res, 403, "invalid state parameter");
    // The state may come from the body or the query, but the payload is looked for in the body
    // alone.
    auto found = extractPayloadFromValues(f->body);
    if (!found) return replyPage(res, 400, renderDoneHTML(false, found.error().Message(), Spec));
    // Answers with an error instead of the relay page, so a fragment without a credential does not
    // start another relay round.
    if (!*found) return replyPage(res, 400, renderDoneHTML(false, "missing credential payload", Spec));
    SecretPayload p = std::move(**found);
    stampBrowser(p);
    replyPage(res, 200, renderDoneHTML(true, "Credential saved to Vellumfield Keychain vault.", Spec));
    finish(std::move(p));
    return;
  }
  replyText(res, 405, "method not allowed");
}

void CallbackSession::handleHandoff(const httplib::Request& req, httplib::Response& res) {
  if (req.method == "GET") {
    const Values query = lenientQuery(rawQuery(req));
    if (!validState(firstValue(query, "state"))) return replyText(res, 403, "invalid state parameter");
    return replyPage(res, 200, renderHandoffFormHTML(State, "", Spec));
  }
  if (req.method == "POST") {
    auto f = parseForm(req);
    if (!f) return replyText(res, 400, "bad form body");
    if (!validState(f->value("state"))) return replyText(res, 403, "invalid state parameter");
    // Format is trimmed while the payload is passed on as pasted. An absent format or username
    // arrives as an empty string.
    auto p = ParseManualImport(Spec, text::Trimmed(f->value("format")), f->value("payload"), f->value("username"),
                               f->value("password"), Spec.HeaderName, Spec.HeaderPrefix);
    // Shows the form again with the import's message and leaves the slot untouched, so the user
    // can correct the paste.
    if (!p) return replyPage(res, 400, renderHandoffFormHTML(State, p.error().Message(), Spec));
    stampBrowser(*p);
    replyPage(res, 200, renderDoneHTML(true, "Imported and encrypted in OS Keychain. You can close this tab.", Spec));
    finish(std::move(*p));
    return;
  }
  replyText(res, 405, "method not allowed");
}

}  // namespace vf::cred
