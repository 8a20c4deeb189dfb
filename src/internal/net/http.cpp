#include "internal/net/http.h"
#include "internal/net/status_text.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/net/timeout.h"
#include "internal/net/url.h"

namespace vf::net {

namespace {

bool isTokenChar(unsigned char c) {
  if (std::isalnum(c)) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
  }
  return false;
}

bool equalFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// HTTP's optional white space; other Unicode space belongs to the value.
constexpr std::string_view headerSpace = " \t\r\n";

// The reason phrases of Go's http.StatusText.
std::string_view statusText(int code) {
  switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
  }
  return "";
}

// "POST" -> "Post", as Go names the operation of a failed request.
std::string opName(std::string_view method) {
  if (method.empty()) return "Get";
  std::string op(method);
  for (size_t i = 1; i < op.size(); ++i) op[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(op[i])));
  return op;
}

// An address as errors name it, without its password: they end up in logs.
// User and password are escaped, so the first ":" and "@" after "//" are the
// separators.
std::string shownURL(const URL& u) {
  std::string shown = u.String();
  if (u.HasPassword) {
    auto start = shown.find("//");
    auto at = shown.find('@', start);
    auto colon = shown.find(':', start);
    if (start != std::string::npos && at != std::string::npos && colon < at) {
      shown.replace(colon + 1, at - colon - 1, "***");
    }
  }
  return shown;
}

// Headers that describe the exchange, not the sender, and so go on to
// another origin when a redirect leads there.
bool crossesOrigins(std::string_view name) {
  for (std::string_view safe : {"Accept", "Accept-Encoding", "Accept-Language", "Cache-Control", "Content-Type",
                                "Pragma", "User-Agent"}) {
    if (text::EqualFold(name, safe)) return true;
  }
  return false;
}

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isNetworkCode(CURLcode c) {
  switch (c) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_QUIC_CONNECT_ERROR:
    case CURLE_PROXY:
      return true;
    default:
      return false;
  }
}

// Encodings that curl decodes for us when it chose Accept-Encoding itself.
bool curlDecodes(std::string_view encoding) {
  static const unsigned features = curl_version_info(CURLVERSION_NOW)->features;
  if (equalFold(encoding, "gzip") || equalFold(encoding, "x-gzip") || equalFold(encoding, "deflate")) {
    return (features & CURL_VERSION_LIBZ) != 0;
  }
  if (equalFold(encoding, "br")) return (features & CURL_VERSION_BROTLI) != 0;
  if (equalFold(encoding, "zstd")) return (features & CURL_VERSION_ZSTD) != 0;
  return false;
}

// Hosts that never go through a proxy, merged with the environment's list
// (setting CURLOPT_NOPROXY replaces what curl would read from no_proxy).
std::string noProxyList() {
  const char* env = std::getenv("no_proxy");
  if (!env || !*env) env = std::getenv("NO_PROXY");
  std::string list = "localhost,127.0.0.0/8,::1";
  if (env && *env) {
    if (std::string_view(env) == "*") return "*";
    list += ',';
    list += env;
  }
  return list;
}

// The request URL as curl gets it: escaped as Go writes it on the wire, host
// as given, fragment dropped.
std::string wireURL(const URL& u) {
  std::string s = u.Scheme + "://";
  if (!u.User.empty() || u.HasPassword) {
    // QueryEscape writes a literal "+" as %2B, so every "+" it leaves is a space.
    auto esc = [](std::string_view v) {
      std::string e = QueryEscape(v);
      std::string out;
      for (char c : e) {
        if (c == '+') out += "%20";
        else out += c;
      }
      return out;
    };
    s += esc(u.User);
    if (u.HasPassword) s += ":" + esc(u.Password);
    s += '@';
  }
  s += u.Host;
  s += u.RequestURI();
  return s;
}

struct Transfer {
  int64_t maxBody = 0;
  bool tooLarge = false;
  const std::function<bool(std::string_view)>* sink = nullptr;
  int64_t received = 0;
  bool sinkStopped = false;
  Response resp;
  // The current response's header lines; Header is built once they are complete.
  std::vector<std::pair<std::string, std::string>> headers;
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * n;
  if (t->received + static_cast<int64_t>(len) > t->maxBody) {
    t->tooLarge = true;
    return 0;  // aborts the transfer with CURLE_WRITE_ERROR
  }
  t->received += static_cast<int64_t>(len);
  if (!t->sink) {
    t->resp.Body.append(data, len);
    return len;
  }
  if ((*t->sink)(std::string_view(data, len))) return len;
  t->sinkStopped = true;
  return 0;
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * n;
  std::string_view line(data, len);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty()) return len;
  Response& r = t->resp;
  if (line.starts_with("HTTP/")) {
    // A new response (interim, or after a redirect) replaces what came before.
    t->headers.clear();
    auto sp = line.find(' ');
    std::string_view proto = line.substr(0, sp);
    std::string_view rest =
        sp == std::string_view::npos ? std::string_view() : text::Trim(line.substr(sp + 1), headerSpace);
    auto sp2 = rest.find(' ');
    std::string_view code = rest.substr(0, sp2);
    std::string_view reason =
        sp2 == std::string_view::npos ? std::string_view() : text::Trim(rest.substr(sp2 + 1), headerSpace);
    r.Proto = proto == "HTTP/2" ? "HTTP/2.0" : proto == "HTTP/3" ? "HTTP/3.0" : std::string(proto);
    r.StatusCode = 0;
    for (char c : code) {
      if (c < '0' || c > '9') break;
      r.StatusCode = r.StatusCode * 10 + (c - '0');
    }
    if (reason.empty()) reason = statusText(r.StatusCode);
    r.Status = std::string(code);
    if (!reason.empty()) r.Status += " " + std::string(reason);
    return len;
  }
  if (line.front() == ' ' || line.front() == '\t') {
    // Obsolete line folding continues the previous value.
    if (!t->headers.empty()) t->headers.back().second += " " + std::string(text::Trim(line, headerSpace));
    return len;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return len;
  t->headers.emplace_back(text::Trim(line.substr(0, colon), headerSpace),
                          text::Trim(line.substr(colon + 1), headerSpace));
  return len;
}

// Wakes a multi handle from another thread; the owner detaches it before the
// handle is freed, so a late hook finds nothing to wake.
struct Waker {
  std::mutex mu;  // guards multi
  CURLM* multi = nullptr;
  void wake() {
    std::lock_guard lock(mu);
    if (multi) curl_multi_wakeup(multi);
  }
  void detach() {
    std::lock_guard lock(mu);
    multi = nullptr;
  }
};

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

// The multi handles of finished transfers, kept with their idle connections
// and their cache of host names, so that the next request to a host skips
// the lookup, the connect and the TLS handshake. A transfer takes the one
// that finished last. Few are kept, each with one idle connection: a server
// that gives each open connection a thread of its own must not have its
// threads held by connections nobody uses.
class multiPool {
 public:
  static multiPool& get() {
    static multiPool* p = new multiPool;  // its handles outlive every thread that may still use one
    return *p;
  }
  CURLM* take() {
    {
      std::lock_guard lock(mu_);
      if (!idle_.empty()) {
        CURLM* m = idle_.back();
        idle_.pop_back();
        return m;
      }
    }
    CURLM* m = curl_multi_init();
    if (m) curl_multi_setopt(m, CURLMOPT_MAXCONNECTS, 1L);
    return m;
  }
  void give(CURLM* m) {
    {
      std::lock_guard lock(mu_);
      if (idle_.size() < kept) {
        idle_.push_back(m);
        return;
      }
    }
    curl_multi_cleanup(m);
  }
  void closeIdle() {
    std::vector<CURLM*> idle;
    {
      std::lock_guard lock(mu_);
      idle.swap(idle_);
    }
    for (CURLM* m : idle) curl_multi_cleanup(m);
  }

 private:
  static constexpr size_t kept = 4;
  std::mutex mu_;
  std::vector<CURLM*> idle_;
};

// Gives a transfer's multi handle back to the pool.
struct MultiGiver {
  void operator()(CURLM* m) const { multiPool::get().give(m); }
};

struct Slist {
  curl_slist* head = nullptr;
  Slist() = default;
  Slist(const Slist&) = delete;
  Slist& operator=(const Slist&) = delete;
  ~Slist() { curl_slist_free_all(head); }
  void append(const std::string& line) {
    if (curl_slist* n = curl_slist_append(head, line.c_str())) head = n;
  }
};

}  // namespace

std::string_view StatusText(int code) { return statusText(code); }

std::string CanonicalHeaderKey(std::string_view name) {
  std::string out(name);
  for (char c : name) {
    if (!isTokenChar(static_cast<unsigned char>(c))) return out;  // left alone, as Go does
  }
  bool upper = true;
  for (char& c : out) {
    auto uc = static_cast<unsigned char>(c);
    c = static_cast<char>(upper ? std::toupper(uc) : std::tolower(uc));
    upper = c == '-';
  }
  return out;
}

void Headers::Add(std::string_view name, std::string_view value) {
  entries_.emplace_back(CanonicalHeaderKey(name), std::string(value));
}

void Headers::Set(std::string_view name, std::string_view value) {
  Del(name);
  Add(name, value);
}

std::string Headers::Get(std::string_view name) const {
  for (const auto& [k, v] : entries_) {
    if (equalFold(k, name)) return v;
  }
  return "";
}

std::vector<std::string> Headers::Values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : entries_) {
    if (equalFold(k, name)) out.push_back(v);
  }
  return out;
}

bool Headers::Has(std::string_view name) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return equalFold(e.first, name); });
}

void Headers::Del(std::string_view name) {
  std::erase_if(entries_, [&](const Entry& e) { return equalFold(e.first, name); });
}

std::string TestUpstream() {
  const char* v = std::getenv("VELLUMFIELD_TEST_UPSTREAM");
  if (!v || !*v) return "";
  std::string base(v);
  while (base.ends_with('/')) base.pop_back();
  auto u = ParseURL(base);
  if (u && u->Scheme == "http" && IsLoopbackHost(u->Hostname()) && u->RawQuery.empty()) return base;
  static std::once_flag logged;
  std::call_once(logged, [&] {
    std::fprintf(stderr, "VELLUMFIELD_TEST_UPSTREAM ignored: %s is not a loopback http base URL\n", v);
  });
  return "";
}

std::string ToUpstream(std::string_view base, std::string_view url) {
  auto u = ParseURL(url);
  if (!u || (u->Scheme != "http" && u->Scheme != "https") || u->Host.empty() || IsLoopbackHost(u->Hostname()))
    return std::string(url);
  const size_t hostAt = url.find("://") + 3;
  return std::string(base) + "/" + std::string(url.substr(hostAt));
}

Client::Client(ClientOptions opts) : opts_(std::move(opts)), upstream_(TestUpstream()) { globalInit(); }

Result<Response> Client::RoundTrip(const Context& ctx, const Request& req) {
  if (req.FollowRedirects) {
    // The one redirect policy: hop by hop, and what the caller did not say
    // may travel stays with the origin it was sent to (a custom header may
    // hold a key).
    Request first = req;
    for (const auto& [name, value] : req.Header.Entries()) {
      if (!crossesOrigins(name)) first.OriginBound.push_back(name);
    }
    return FollowHops(ctx, *this, std::move(first));
  }
  const std::string method = req.Method.empty() ? "GET" : req.Method;
  const std::string op = opName(method);
  auto parsed = ParseURL(upstream_.empty() ? req.URL : ToUpstream(upstream_, req.URL));
  if (!parsed) return parsed.error();
  const URL& u = *parsed;
  const std::string shown = shownURL(u);
  auto fail = [&](const Error& cause) { return Errorf("%s %q: %w", op, shown, cause); };
  if (u.Scheme != "http" && u.Scheme != "https") {
    return fail(Errorf("unsupported protocol scheme %q", u.Scheme));
  }
  if (u.Host.empty()) return fail(Error("http: no Host in request URL"));
  if (auto e = ctx.Err()) return fail(*e);

  // The attempt's limit, cut short by the context's deadline when that comes first.
  std::chrono::milliseconds limit = req.Timeout.count() > 0 ? req.Timeout : opts_.Timeout;
  bool limitIsContext = false;
  if (auto left = ctx.Remaining()) {
    auto leftMs = std::chrono::ceil<std::chrono::milliseconds>(*left);
    if (leftMs.count() <= 0) return fail(DeadlineExceeded);
    if (limit.count() <= 0 || leftMs < limit) {
      limit = leftMs;
      limitIsContext = true;
    }
  }

  // Declared first: goes back to the pool after the transfer's handle is gone.
  std::unique_ptr<CURLM, MultiGiver> multi(multiPool::get().take());
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy || !multi) return fail(Error("http: cannot start a transfer"));
  CURL* h = easy.get();

  Transfer t;
  t.maxBody = req.MaxBody > 0 ? req.MaxBody : opts_.MaxBody;
  if (t.maxBody <= 0) t.maxBody = INT64_MAX;
  if (req.BodySink) t.sink = &req.BodySink;
  char errbuf[CURL_ERROR_SIZE] = {};

  const std::string url = wireURL(u);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // A transfer cancelled or timed out while its host name is still being
  // looked up leaves the lookup's thread to end by itself: by default curl
  // waits for it, as long as the resolver takes (5 s and more per try when a
  // name server drops the query), which held up quitting.
  curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (limit.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));

  if (!opts_.UseEnvironmentProxy || IsLoopbackHost(u.Hostname())) {
    curl_easy_setopt(h, CURLOPT_PROXY, "");
  } else {
    // Keeps a redirect to a loopback address off the proxy too.
    curl_easy_setopt(h, CURLOPT_NOPROXY, noProxyList().c_str());
  }

  // Method and body.
  const bool sendsBody = !req.Body.empty() || method == "POST" || method == "PUT" || method == "PATCH";
  if (sendsBody) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.Body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.Body.data());
    if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  // Headers. curl would add its own Content-Type to a body and an Expect to a
  // large one; an empty "Name:" line suppresses each.
  Slist list;
  for (const auto& [k, v] : req.Header.Entries()) {
    list.append(v.empty() ? k + ";" : k + ": " + v);
  }
  if (sendsBody && !req.Header.Has("Content-Type")) list.append("Content-Type:");
  if (!req.Header.Has("Expect")) list.append("Expect:");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.head);
  const bool weDecode = !req.Header.Has("Accept-Encoding");
  if (weDecode) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  if (!req.Header.Has("User-Agent") && !opts_.UserAgent.empty()) {
    curl_easy_setopt(h, CURLOPT_USERAGENT, opts_.UserAgent.c_str());
  }

  // Run on a multi handle rather than curl_easy_perform so that cancelling
  // the context wakes the wait at once instead of at curl's next progress tick.
  CURLM* m = multi.get();
  curl_multi_add_handle(m, h);
  auto waker = std::make_shared<Waker>();
  waker->multi = m;
  const uint64_t hook = ctx.OnDone([waker] { waker->wake(); });
  bool cancelled = false;
  std::optional<Error> multiErr;
  for (;;) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(m, &running);
    if (mc != CURLM_OK) {
      multiErr = Error(curl_multi_strerror(mc));
      break;
    }
    if (running == 0) break;
    if (ctx.Done()) {
      cancelled = true;
      break;
    }
    mc = curl_multi_poll(m, nullptr, 0, 1000, nullptr);
    if (mc != CURLM_OK) {
      multiErr = Error(curl_multi_strerror(mc));
      break;
    }
  }
  ctx.RemoveHook(hook);
  waker->detach();
  CURLcode code = CURLE_OK;
  if (!cancelled && !multiErr) {
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(m, &queued)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) code = msg->data.result;
    }
  }
  curl_multi_remove_handle(m, h);

  if (cancelled) return fail(ctx.Err().value_or(Canceled));
  if (multiErr) return fail(*multiErr);
  if (code == CURLE_WRITE_ERROR && t.sinkStopped) code = CURLE_OK;
  if (code != CURLE_OK) {
    if (t.tooLarge) return fail(ErrBodyTooLarge);
    if (code == CURLE_OPERATION_TIMEDOUT && limitIsContext) return fail(ctx.Err().value_or(DeadlineExceeded));
    if (auto e = ctx.Err()) return fail(*e);
    std::string detail = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(code));
    Error err = code == CURLE_OPERATION_TIMEDOUT
                    ? Wrap(format("%s %q: request timed out after %v: %s", op, shown, limit, detail), ErrTimedOut)
                    : fail(Error(detail));
    if (isNetworkCode(code)) err = err.WithKind(ErrorKind::Network);
    return err;
  }

  Response& r = t.resp;
  for (const auto& [k, v] : t.headers) r.Header.Add(k, v);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (r.StatusCode == 0 && status != 0) {
    r.StatusCode = static_cast<int>(status);
    r.Status = format("%d %s", r.StatusCode, statusText(r.StatusCode));
  }
  char* effective = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
  r.URL = effective ? effective : url;
  if (weDecode && curlDecodes(r.Header.Get("Content-Encoding"))) {
    // The body is decoded: its original encoding and length no longer apply.
    r.Header.Del("Content-Encoding");
    r.Header.Del("Content-Length");
  }
  return std::move(r);
}

Result<void> CheckStatus(const Response& resp) {
  if (resp.StatusCode >= 200 && resp.StatusCode <= 299) return Ok();
  std::string status = resp.Status;
  if (status.empty()) {
    status = std::to_string(resp.StatusCode);
    if (auto text = statusText(resp.StatusCode); !text.empty()) status += " " + std::string(text);
  }
  return Error("http " + status).WithHTTPStatus(resp.StatusCode);
}

Result<Response> GatedTransport::RoundTrip(const Context& ctx, const Request& req) {
  if (gate_) VF_TRY(gate_());
  return (inner_ ? inner_ : DefaultClient())->RoundTrip(ctx, req);
}

bool SameOrigin(std::string_view a, std::string_view b) {
  auto ua = ParseURL(a);
  auto ub = ParseURL(b);
  if (!ua || !ub || !ua->IsAbs() || !ub->IsAbs()) return false;
  auto port = [](const URL& u) {
    std::string p = u.Port();
    if (!p.empty()) return p;
    return std::string(u.Scheme == "https" ? "443" : u.Scheme == "http" ? "80" : "");
  };
  return ua->Scheme == ub->Scheme && text::EqualFold(ua->Hostname(), ub->Hostname()) && port(*ua) == port(*ub);
}

Result<Response> FollowHops(const Context& ctx, RoundTripper& t, Request req, const HopHooks& hooks) {
  constexpr int maxHops = 10;
  const std::string origin = req.URL;
  const std::string firstMethod = req.Method.empty() ? "GET" : req.Method;
  bool redirected = false;
  for (int hop = 0;; ++hop) {
    if (hooks.Before) VF_TRY(hooks.Before(req));
    req.FollowRedirects = false;
    Response resp = VF_TRY(t.RoundTrip(ctx, req));
    if (hooks.After) hooks.After(req, resp);
    const int code = resp.StatusCode;
    const std::string loc = resp.Header.Get("Location");
    if (code < 300 || code > 399 || code == 304 || loc.empty()) {
      if (resp.URL.empty()) resp.URL = req.URL;
      resp.Redirected = redirected;
      return resp;
    }
    if (hop >= maxHops) {
      auto u = ParseURL(origin);
      return Errorf("%s %q: stopped after 10 redirects", opName(firstMethod), u ? shownURL(*u) : origin);
    }
    auto base = ParseURL(req.URL);
    auto ref = ParseURL(loc);
    if (!base || !ref) return Errorf("invalid redirect location %q", loc);
    std::string next = base->ResolveReference(*ref).String();
    if (code == 303 || ((code == 301 || code == 302) && req.Method == "POST")) {
      req.Method = "GET";
      req.Body.clear();
      req.BodyOriginBound = false;
      req.Header.Del("Content-Type");
      req.Header.Del("Content-Length");
    }
    // Each hop is judged against the origin the request was built for: a
    // secret that left it does not come back on a later hop either.
    if (!SameOrigin(origin, next)) {
      if (req.BodyOriginBound && !req.Body.empty()) return ErrSecretRedirect;
      for (const std::string& name : req.OriginBound) req.Header.Del(name);
      req.OriginBound.clear();
    }
    req.URL = std::move(next);
    redirected = true;
  }
}

void CloseIdleConnections() { multiPool::get().closeIdle(); }

std::shared_ptr<Client> DefaultClient() {
  static const std::shared_ptr<Client> client = std::make_shared<Client>();
  return client;
}

}  // namespace vf::net
