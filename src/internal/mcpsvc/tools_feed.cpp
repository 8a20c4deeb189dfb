// The feed tools: list, read, save, delete and try the user's data feeds.

#include <algorithm>
#include <chrono>
#include <cmath>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/feed/feed.h"
#include "internal/feed/mux.h"
#include "internal/mcpsvc/mcpsvc_internal.h"
#include "internal/mcpsvc/saved.h"
#include "internal/net/http.h"
#include "internal/store/store.h"

namespace vf::mcpsvc {

namespace {

using namespace std::chrono_literals;

// The initializer of a function-local static runs once per process, and C++ makes concurrent first
// callers wait until it is done. callFeed calls this ahead of every handler, so requests are
// parsed and fetched only after the built-in protocols are registered.
void ensureProtocols() {
  static const bool once = [] {
    feed::RegisterBuiltinProtocols();
    return true;
  }();
  (void)once;
}

// Works on a copy, so the caller's request keeps its real values. Every cookie value is masked,
// but a header value only when secretHeader picks out its name; the names stay readable in both
// maps.
feed::Request redactFeedRequest(const feed::Request& r) {
  feed::Request out = r;
  for (auto& [name, value] : out.Cookies) value = maskValue(value);
  for (auto& [name, value] : out.Headers) {
    if (secretHeader(name)) value = maskValue(value);
  }
  return out;
}

// An empty map becomes null rather than {}.
Json stringMapOrNull(const std::map<std::string, std::string>& m) {
  if (m.empty()) return nullptr;
  Json out = Json::object();
  for (const auto& [k, v] : m) out[k] = v;
  return out;
}

// Shows which cookies or headers a feed carries without giving their values. An empty map gives []
// here, unlike the null of stringMapOrNull.
Json namesOf(const std::map<std::string, std::string>& m) {
  Json out = Json::array();
  for (const auto& [k, v] : m) out.push_back(k);  // a std::map is already in byte order
  return out;
}

// Builds the fields that feed_list and feed_get share. It returns a plain map instead of finished
// JSON so that feedGet can add the requests before sortedObject closes the object.
std::map<std::string, Json> summarizeFeed(bool includeSecrets, const feed::Source& f) {
  std::map<std::string, Json> m;
  m["id"] = f.ID;
  m["name"] = f.Name;
  m["url"] = f.Request.URL;
  // An empty method is shown as GET and an empty aggregation as "last". The defaults appear in the
  // output only; the source itself is not changed.
  m["method"] = f.Request.Method.empty() ? "GET" : f.Request.Method;
  m["every"] = f.Every;
  m["agg"] = f.Agg.empty() ? "last" : f.Agg;
  m["extract"] = f.Extract.toJson();
  m["names"] = listOrNull(f.Names);
  m["cookieNames"] = namesOf(f.Request.Cookies);
  m["headerKeys"] = namesOf(f.Request.Headers);
  m["fallbacksCount"] = f.Fallbacks.size();
  // Raw values go under keys of their own, so cookieNames and headerKeys are there in either case.
  // Without the flag, "cookies" and "headers" are absent rather than null.
  if (includeSecrets) {
    m["cookies"] = stringMapOrNull(f.Request.Cookies);
    m["headers"] = stringMapOrNull(f.Request.Headers);
  }
  return m;
}

// Parses the non-blank elements of "fallbacks" in order.
Result<std::vector<feed::Request>> parseFallbacks(const Args& args) {
  std::vector<feed::Request> out;
  for (const auto& text : toStringSlice(args.Get("fallbacks"))) {
    // A blank element is skipped without an error, so ["  ", A] gives the single request A. An
    // element that does not parse fails the whole list, and the requests read before it are
    // dropped.
    if (text::TrimSpace(text).empty()) continue;
    auto r = feed::ParseRequest(text);
    if (!r) return Errorf("备用请求格式不对：%w", r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

// Reads a local file or runs a local program: a regex over a file's text
// answers questions about it, so read-only mode must not fetch it.
bool readsLocally(const feed::Request& r) {
  const std::string scheme = r.Scheme();
  return scheme == "file" || scheme == "exec";
}

Result<std::string> feedList(const ToolCall& s, const Args& args) {
  auto st = VF_TRY(s.saved().store());
  const bool secrets = args.Bool("includeSecrets");
  Json out = Json::array();
  for (const auto& f : st->Feeds()) out.push_back(sortedObject(summarizeFeed(secrets, f)));
  // With no feeds the reply is the text null, not [].
  if (out.empty()) return std::string("null");
  return indentJSON(out);
}

Result<std::string> feedGet(const ToolCall& s, const Args& args) {
  const std::string id = args.Trimmed("id");
  if (id.empty()) return Error("id 不能为空");
  auto st = VF_TRY(s.saved().store());
  auto f = st->Feed(id);
  if (!f) return Errorf("没有数据源 %q", id);
  const bool secrets = args.Bool("includeSecrets");
  auto m = summarizeFeed(secrets, *f);
  // The two branches differ when a feed has no fallbacks: with secrets the key is present and
  // null, without them it is left out. A reader of this output has to accept both forms.
  if (secrets) {
    m["request"] = f->Request.toJson();
    Json fb = Json::array();
    for (const auto& r : f->Fallbacks) fb.push_back(r.toJson());
    m["fallbacks"] = fb.empty() ? Json(nullptr) : fb;
  } else {
    m["request"] = redactFeedRequest(f->Request).toJson();
    if (!f->Fallbacks.empty()) {
      Json fb = Json::array();
      for (const auto& r : f->Fallbacks) fb.push_back(redactFeedRequest(r).toJson());
      m["fallbacks"] = std::move(fb);
    }
  }
  return indentJSON(sortedObject(std::move(m)));
}

// Puts the rule into the field that the kind calls for: Path for "json", Pattern for "regex". For
// another kind feedSave passes true and fills both fields, while feedTest passes false and fills
// Pattern alone. With kind "" and rule "a.b", a save sets Path and Pattern to "a.b" and a test
// sets only Pattern. Kind is kept as given, so Validate sees what the caller sent.
feed::Extract extractFrom(const std::string& kind, const std::string& rule, bool bothForOther) {
  feed::Extract e;
  e.Kind = kind;
  if (kind == "json") {
    e.Path = rule;
  } else if (kind == "regex" || !bothForOther) {
    e.Pattern = rule;
  } else {
    e.Path = rule;
    e.Pattern = rule;
  }
  return e;
}

// Everything is parsed and validated before the store is opened, so bad input returns an error
// with nothing written and no change announced.
Result<std::string> feedSave(const ToolCall& s, const Args& args) {
  feed::Source f;
  f.ID = args.Trimmed("id");
  f.Name = args.Trimmed("name");
  f.Request = VF_TRY(feed::ParseRequest(args.Str("request")));
  f.Extract = extractFrom(args.Trimmed("extractKind"), args.Trimmed("extractRule"), true);
  f.Fallbacks = VF_TRY(parseFallbacks(args));
  const int64_t every = args.Int("every");
  // Zero or a negative interval becomes 60. A positive one is passed on as given: 30 reaches
  // Validate as 30, not raised to 60.
  f.Every = every > 0 ? every : 60;
  f.Agg = args.Trimmed("agg");
  if (f.Agg.empty()) f.Agg = "last";
  f.Names = toStringSlice(args.Get("names"));
  f.Timeout = args.Int("timeout");
  f.Retries = args.Int("retries");
  VF_TRY(f.Validate());

  auto st = VF_TRY(s.saved().store());
  VF_TRY(st->SaveFeed(f));
  // Reached only after the save succeeded, so listeners are not told of a change that did not
  // happen.
  s.notifyChange();
  return format("已保存数据源 %s（%s，every=%ds，cookies=%d）", f.ID, f.Name, f.Every, f.Request.Cookies.size());
}

Result<std::string> feedDelete(const ToolCall& s, const Args& args) {
  const std::string id = args.Trimmed("id");
  if (id.empty()) return Error("id 不能为空");
  auto st = VF_TRY(s.saved().store());
  // Looked up first so that an unknown id gets an error instead of a message that it was deleted.
  if (!st->Feed(id)) return Errorf("没有数据源 %q", id);
  VF_TRY(st->DeleteFeed(id));
  s.notifyChange();
  return "已删除数据源 " + id;
}

// Tries the requests in order and stops at the first whose body yields numbers; nothing is saved.
// A non-empty id takes precedence: the inline request, fallbacks and extract rule are then not
// read.
Result<std::string> feedTest(const ToolCall& s, const Args& args) {
  // The store's error is held back here, because an inline request can be tried without a store;
  // allowExec is then false. Only the branch for a saved id needs the store and returns that
  // error.
  auto st = s.saved().store();
  const bool allowExec = st && (*st)->Settings().AllowExec;

  std::vector<feed::Request> requests;
  feed::Extract extract;
  const std::string id = args.Trimmed("id");
  if (!id.empty()) {
    if (!st) return st.error();
    auto f = (*st)->Feed(id);
    if (!f) return Errorf("没有数据源 %q", id);
    requests = f->Requests();
    extract = f->Extract;
  } else {
    // The main request goes in first, so in the reply index 0 means the main request and index 2
    // the second non-blank fallback.
    requests.push_back(VF_TRY(feed::ParseRequest(args.Str("request"))));
    auto fallbacks = VF_TRY(parseFallbacks(args));
    requests.insert(requests.end(), fallbacks.begin(), fallbacks.end());
    extract = extractFrom(args.Trimmed("extractKind"), args.Trimmed("extractRule"), false);
    VF_TRY(extract.Validate());
  }
  // A read-only server neither runs a local program nor reads a local file,
  // not even to try a feed.
  if (std::any_of(requests.begin(), requests.end(), readsLocally) && s.readOnly()) {
    // The check covers the fallbacks too. One file or exec address refuses the whole call before
    // anything is fetched, even when an http request stands ahead of it.
    return readOnlyError("feed_test");
  }

  const std::shared_ptr<feed::Fetcher> fetcher = s.feedFetcher(allowExec);
  std::optional<Error> last;
  for (size_t i = 0; i < requests.size(); ++i) {
    // Each try has its own limit; a client that goes away does not stop it.
    auto body = fetcher->Fetch(WithTimeout(Context::Background(), 15s), requests[i]);
    // Each failure overwrites the one before, so when all requests fail the caller sees the error
    // of the last one tried.
    if (!body) {
      last = body.error();
      continue;
    }
    // A body that was fetched but does not yield numbers counts as a failure as well, and the next
    // request gets its turn.
    auto numbers = extract.Numbers(*body);
    if (!numbers) {
      last = numbers.error();
      continue;
    }
    Json nums = Json::array();
    // JSON has no NaN or infinity: such a number is written as null.
    for (double d : *numbers) nums.push_back(std::isfinite(d) ? Json(d) : Json(nullptr));
    return indentJSON(sortedObject({{"ok", true}, {"usedRequest", i}, {"numbers", std::move(nums)}}));
  }
  // The second message is for an empty request list, which only a saved feed could give; the
  // inline branch always adds one request.
  return last ? *last : Error("没有请求");
}

}  // namespace

// The names here must match those tested in callFeed: a tool added to one place only is either
// listed but not answered, or answered but not listed. The closing list of an entry names its
// required arguments; feed_test has none, because it accepts either an id or an inline request.
std::vector<Tool> feedTools() {
  const Json strings = Json{{"type", "string"}};
  return {
      tool("feed_list",
           "List all configured host-side data feeds (curl/http/tcp/file/exec) with cookie names, header keys, "
           "extract rules, and intervals.",
           {{"includeSecrets", "boolean", "include raw cookies and sensitive headers (default false)"}}),
      tool("feed_get", "Read one data feed's request, fallbacks, extract rule, and interval.",
           {{"id", "string", "feed id"},
            {"includeSecrets", "boolean", "include raw cookies and sensitive headers (default false)"}},
           {"id"}),
      tool("feed_save",
           "Create or update a host-side data feed from a curl command (with -b cookies and -H headers) or URL, "
           "plus JSON/regex extraction.",
           {{"id", "string", "feed id (lowercase letters, digits, hyphens)"},
            {"name", "string", "display name"},
            {"request", "string", "curl command (with optional -b cookies / -H headers) or http/https/tcp/file/exec address"},
            {"fallbacks", "array", "optional fallback curl commands or URLs", strings},
            {"extractKind", "string", "json or regex"},
            {"extractRule", "string", "JSON dotted path (e.g. data.price or items.#.v) or regular expression"},
            {"every", "integer", "poll interval in seconds (min 60, default 60)"},
            {"agg", "string", "bucket aggregation: last (default), avg, max, or min"},
            {"names", "array", "optional display names for extracted numbers", strings},
            {"timeout", "integer", "optional request timeout in seconds (1..120)"},
            {"retries", "integer", "optional retries count (-1 for none)"}},
           {"id", "name", "request", "extractKind", "extractRule"}),
      tool("feed_delete", "Delete a host-side data feed by id.", {{"id", "string", "feed id"}}, {"id"}),
      tool("feed_test",
           "Execute a one-off test fetch and number extraction for a saved feed id or inline request + extract rule "
           "without saving.",
           {{"id", "string", "existing feed id (optional if request + extractKind + extractRule are provided)"},
            {"request", "string", "curl command or address"},
            {"fallbacks", "array", "optional fallback requests", strings},
            {"extractKind", "string", "json or regex"},
            {"extractRule", "string", "JSON path or regex"}}),
  };
}

// An empty result means the name is not a feed tool, and callExtraCtx then asks the next family. A
// handler's error is a non-empty result, so it ends that search and reaches the caller.
CallResult callFeed(const ToolCall& s, std::string_view name, const Args& args) {
  ensureProtocols();
  if (name == "feed_list") return feedList(s, args);
  if (name == "feed_get") return feedGet(s, args);
  if (name == "feed_save") return feedSave(s, args);
  if (name == "feed_delete") return feedDelete(s, args);
  if (name == "feed_test") return feedTest(s, args);
  return std::nullopt;
}

}  // namespace vf::mcpsvc
