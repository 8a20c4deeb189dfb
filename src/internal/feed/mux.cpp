/*
 * Fetches a feed request and returns its bytes. Mux::Fetch finds the protocol by scheme, asks for
 * permission before an exec address, then passes the request to its own HTTP fetcher or to the
 * protocol. The file and exec protocols use one address parser for both Validate and Fetch, so an
 * address refused by the first is refused by the second as well. Failures that another try cannot
 * cure are wrapped in Permanent; the others go back unmarked for the retry policy to judge.
 */
#include "internal/feed/mux.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <unistd.h>

#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/feed/feed_internal.h"
#include "internal/net/url.h"
#include "internal/proc/proc.h"

namespace vf::feed {

namespace {

const char* const fileAddressMsg = "文件地址应写成 file:///绝对路径";
const char* const execAddressMsg = "exec 地址应写成 exec:程序 参数…";

bool httpScheme(std::string_view s) { return s == "http" || s == "https"; }

// Registered once for http and once for https. Each instance accepts only addresses whose parsed
// scheme equals its own.
class httpProtocol : public Protocol {
 public:
  explicit httpProtocol(std::string scheme) : scheme_(std::move(scheme)) {}
  std::string Scheme() const override { return scheme_; }

  Result<void> Validate(const Request& req) const override {
    auto u = net::ParseURL(req.URL);
    if (!u || u->Scheme != scheme_ || u->Host.empty()) {
      return Error("地址必须是完整的 http 或 https 地址");
    }
    static const std::set<std::string, std::less<>> methods = {"GET", "POST", "PUT", "PATCH",
                                                               "DELETE"};
    // The method is upper-cased first, and empty counts as GET, so "patch" and "" both pass while
    // "HEAD" does not.
    std::string m = method(req);
    if (!methods.contains(m)) return Errorf("不支持的请求方法 %s", m);
    return Ok();
  }

  Result<std::string> Fetch(const Context& ctx, const Request& req) const override {
    // Without a client the fetcher uses the process's default one. Its Fetch validates the request
    // itself, so there is no check here.
    HTTPFetcher f;
    return f.Fetch(ctx, req);
  }

 private:
  std::string scheme_;
};

// The system's error text of errno, as the platform reports it ("no such file
// or directory"), with its operation and path.
Error fileError(std::string_view op, const std::string& path, int err) {
  std::string reason = std::strerror(err);
  // tolower is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char.
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  std::string msg = format("%s %s: %s", op, path, reason);
  // A missing file keeps ErrNotExist as its cause, so callers can test for it with Is instead of
  // reading the text.
  if (err == ENOENT) return Wrap(std::move(msg), files::ErrNotExist);
  return Error(std::move(msg));
}

class fileProtocol : public Protocol {
 public:
  std::string Scheme() const override { return "file"; }

  Result<void> Validate(const Request& req) const override {
    VF_TRY(filePath(req.URL));
    return Ok();
  }

  Result<std::string> Fetch(const Context&, const Request& req) const override {
    auto path = filePath(req.URL);
    if (!path) return Permanent(path.error());
    // O_CLOEXEC keeps the descriptor out of programs that an exec feed may start on another
    // thread.
    int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fileError("open", *path, errno);
    std::string out;
    // The buffer is allocated at the full limit and shrunk to what was read. A longer file is cut
    // without an error: 3 MiB gives the first 1048576 bytes.
    out.resize(MaxResponseBytes);
    size_t got = 0;
    // A read may return fewer bytes than asked for, so the loop goes on until the end of the file
    // or the limit.
    while (got < MaxResponseBytes) {
      ssize_t n = ::read(fd, out.data() + got, MaxResponseBytes - got);
      if (n < 0) {
        // A signal interrupted the read before any byte came; nothing is lost by asking again.
        if (errno == EINTR) continue;
        // Saved first, because close may overwrite errno.
        int e = errno;
        ::close(fd);
        return fileError("read", *path, e);
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(got);
    return out;
  }
};

std::string signalName(int sig) {
  std::string s = strsignal(sig);
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

class execProtocol : public Protocol {
 public:
  std::string Scheme() const override { return "exec"; }

  Result<void> Validate(const Request& req) const override {
    auto words = VF_TRY(execArgs(req.URL));
    // "exec:   " splits without an error but into no words, and there must be a program to run.
    if (words.empty()) return Error(execAddressMsg);
    return Ok();
  }

  Result<std::string> Fetch(const Context& ctx, const Request& req) const override {
    auto words = execArgs(req.URL);
    // Unlike Validate, a quoting error is reported here as the general address message.
    if (!words || words->empty()) return Permanent(Error(execAddressMsg));
    proc::Command cmd;
    cmd.Argv = std::move(*words);
    cmd.Stdin = req.Body;
    cmd.MaxStdout = MaxResponseBytes;
    cmd.MaxStderr = MaxResponseBytes;
    auto out = proc::Run(ctx, cmd);
    // Success needs a finished run, exit code 0 and no signal; whatever the program wrote to
    // stderr is then ignored.
    if (out && out->ExitCode == 0 && out->Signal == 0) return std::move(out->Stdout);
    // A try cut off by its deadline reports the deadline, which a retry may cure.
    if (auto e = ctx.Err()) return *e;
    // The wrapped error names the signal if one ended the program, else its exit code, else the
    // error of Run itself.
    Error runErr = out ? (out->Signal != 0 ? Error("signal: " + signalName(out->Signal))
                                           : Errorf("退出码 %d", out->ExitCode))
                       : out.error();
    // A view into out, which lives until the message below is built.
    std::string_view stderrText = out ? text::TrimSpace(out->Stderr) : std::string_view();
    // Keeps the end, where the final error usually stands: 500 zeros followed by "END" become 197
    // zeros and "END".
    if (stderrText.size() > 200) stderrText = stderrText.substr(stderrText.size() - 200);
    return Permanent(Errorf("命令失败：%w %s", runErr, stderrText));
  }
};

}  // namespace

Error HTTPError(int status) { return Errorf("HTTP %d", status).WithHTTPStatus(status); }

std::string method(const Request& r) {
  if (r.Method.empty()) return "GET";
  return text::ToUpper(r.Method);
}

std::string cookieHeader(const std::map<std::string, std::string>& cookies) {
  std::string out;
  for (const auto& [name, value] : cookies) {  // std::map: byte order of names
    if (!out.empty()) out += "; ";
    out += name;
    out += '=';
    out += value;
  }
  return out;
}

Result<net::Request> Request::HTTPRequest() const {
  VF_TRY(Validate());
  net::Request r;
  r.Method = method(*this);
  r.URL = URL;
  r.Body = Body;
  for (const auto& [name, value] : Headers) r.Header.Set(net::CanonicalHeaderKey(name), value);
  // Set after Headers, so a non-empty Cookies replaces a Cookie header given there. Without
  // cookies that header goes out as written.
  if (!Cookies.empty()) r.Header.Set("Cookie", cookieHeader(Cookies));
  return r;
}

Result<std::string> HTTPFetcher::Fetch(const Context& ctx, const Request& req) {
  auto hreq = req.HTTPRequest();
  if (!hreq) return Permanent(hreq.error());
  std::shared_ptr<net::RoundTripper> client = Client;
  if (!client) client = net::DefaultClient();
  auto resp = client->RoundTrip(ctx, *hreq);
  // Not marked permanent, and the cause stays wrapped, so the retry policy can recognise a network
  // failure or an ended context.
  if (!resp) return Errorf("请求失败：%w", resp.error());
  std::string body = std::move(resp->Body);
  if (body.size() > MaxResponseBytes) body.resize(MaxResponseBytes);
  // The limits are inclusive: an empty 204 answer is a success, 404 and 503 are errors that carry
  // their status.
  if (resp->StatusCode < 200 || resp->StatusCode > 299) return HTTPError(resp->StatusCode);
  return body;
}

Result<std::string> Mux::Fetch(const Context& ctx, const Request& req) {
  std::string scheme = req.Scheme();
  auto p = protocolFor(scheme);
  if (!p) return Permanent(Errorf("不支持的协议 %q", scheme));
  // Asked before anything starts. An empty function would throw when called, so it is tested
  // first. The scheme is already lower case, so "EXEC:" meets the same question.
  if (scheme == "exec" && !(AllowExec && AllowExec())) {
    return Permanent(Errorf("%w：exec 会运行本机程序，请先在「设置」里允许", ErrProtocolDisabled));
  }
  if (httpScheme(scheme) && HTTP) {
    // HTTP may be any Fetcher, which need not check the request, so this path validates it first.
    auto valid = req.Validate();
    if (!valid) return Permanent(valid.error());
    return HTTP->Fetch(ctx, req);
  }
  return p->Fetch(ctx, req);
}

Result<std::string> filePath(std::string_view address) {
  auto u = net::ParseURL(address);
  if (!u || u->Scheme != "file" || !(u->Host.empty() || u->Host == "localhost") ||
      u->Path.empty() || u->Path[0] != '/') {
    return Error(fileAddressMsg);
  }
  return u->Path;
}

Result<std::vector<std::string>> execArgs(std::string_view address) {
  // The prefix is compared in any case. "Exec: ls  -l 'a b' " gives the words ls, -l and a b.
  if (address.size() < 5 || text::ToLower(address.substr(0, 5)) != "exec:") {
    return Error(execAddressMsg);
  }
  return splitShell(text::TrimSpace(address.substr(5)));
}

void RegisterBuiltinProtocols() {
  // Register replaces an entry of the same scheme, so calling this again leaves the same set of
  // schemes.
  Register(std::make_shared<httpProtocol>("http"));
  Register(std::make_shared<httpProtocol>("https"));
  Register(std::make_shared<fileProtocol>());
  Register(newTCPProtocol());
  Register(std::make_shared<execProtocol>());
}

}  // namespace vf::feed
