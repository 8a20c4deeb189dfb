// The component sandbox and the two tools that run it: bar_run reports what
// a bundle showed and touched, bar_preview draws it to PNG files.

#include "internal/mcpsvc/sandbox.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "internal/bar/cookie_jar.h"
#include "internal/bar/kv_store.h"
#include "internal/bar/render_check.h"
#include "internal/bar/snapshot.h"
#include "internal/barui/barui.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/cmdrun/history.h"
#include "internal/cmdrun/runner.h"
#include "internal/net/status_text.h"
#include "internal/store/store.h"

namespace vf::mcpsvc {

namespace {

using std::chrono::milliseconds;

// This text is both stored in the request record and returned as the error, so the bundle and the
// report of bar_run see the same reason.
constexpr std::string_view errNetworkDisabled =
    "network disabled in bar_run sandbox (provide mockFetch or set allowNetwork: true)";
constexpr std::string_view errCommandsDisabled =
    "commands disabled in bar_run sandbox (provide mockCommands or set allowCommands: true)";

int64_t unixMillis() {
  return std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The names of the cookies of every "Cookie" header, in order.
std::vector<std::string> cookieNames(const net::Headers& h) {
  // Names only: the values are dropped here and never reach the request record. "a=1; b=2" gives a
  // and b, and a repeated name is kept twice.
  std::vector<std::string> names;
  for (const std::string& line : h.Values("Cookie")) {
    for (std::string_view part : text::Split(line, ";")) {
      std::string_view p = text::TrimSpace(part);
      if (p.empty()) continue;
      const size_t eq = p.find('=');
      // Without an equals sign eq is npos, and substr then takes the whole part as the name. A
      // part such as "=x" has an empty name and is skipped.
      std::string name(text::TrimSpace(p.substr(0, eq)));
      if (!name.empty()) names.push_back(std::move(name));
    }
  }
  return names;
}

// A copy with every object's keys in sorted order.
Json sortedJSON(const Json& v) {
  // Arrays keep their order and only their elements are rewritten; sorting applies to object keys
  // at every depth.
  if (v.is_array()) {
    Json out = Json::array();
    for (const Json& e : v) out.push_back(sortedJSON(e));
    return out;
  }
  if (!v.is_object()) return v;
  std::map<std::string, Json> m;
  for (auto it = v.begin(); it != v.end(); ++it) m[it.key()] = sortedJSON(it.value());
  return sortedObject(std::move(m));
}

template <class T>
Json recordsOrNull(const std::vector<T>& v) {
  // An empty list is reported as null, not as [].
  if (v.empty()) return nullptr;
  Json out = Json::array();
  for (const auto& r : v) out.push_back(r.toJson());
  return out;
}

}  // namespace

// Returns nullopt when the argument is missing, not an object or empty. startBarSandbox relies on
// that difference: any returned map means the run does not count as offline. An entry that is
// neither object nor string still adds a mock with default fields.
std::optional<mockMap> parseMockFetch(const Json* v) {
  if (!v || !v->is_object() || v->empty()) return std::nullopt;
  mockMap out;
  for (auto it = v->begin(); it != v->end(); ++it) {
    mockFetchSpec m;
    const Json& val = it.value();
    if (val.is_object()) {
      if (const Json* st = json::Field(val, "status"); st && st->is_number()) {
        // The fraction is cut off, so 404.7 becomes 404. A result of 0 leaves the default in
        // place, and RoundTrip answers 200 for a Status of 0.
        const int64_t code = truncInt(st->get<double>());
        if (code != 0) m.Status = static_cast<int>(code);
      }
      if (const Json* h = json::Field(val, "headers"); h && h->is_object()) {
        for (auto hi = h->begin(); hi != h->end(); ++hi) m.Headers.emplace_back(hi.key(), textForm(hi.value()));
      }
      // Accepts one string or a list of them. Each cookie keeps a line of its own, since
      // Set-Cookie lines cannot be joined into one header value; empty lines are dropped.
      if (const Json* sc = json::Field(val, "setCookie")) {
        if (sc->is_array()) {
          for (const Json& line : *sc) {
            std::string t = textForm(line);
            if (!t.empty()) m.SetCookie.push_back(std::move(t));
          }
        } else if (sc->is_string() && !sc->get<std::string>().empty()) {
          m.SetCookie.push_back(sc->get<std::string>());
        }
      }
      if (const Json* b = json::Field(val, "body"); b && !b->is_null()) {
        // A string is used as it stands; any other JSON is written out with sorted keys, so
        // {"b":1,"a":2} is served as {"a":2,"b":1} whatever order the caller used. A null body
        // counts as no body.
        m.Body = b->is_string() ? b->get<std::string>() : json::Dump(sortedJSON(*b));
      }
    } else if (val.is_string()) {
      m.Body = val.get<std::string>();
    }
    out[it.key()] = std::move(m);
  }
  return out;
}

std::optional<std::string> matchMock(const mockMap& mocks, const std::string& url) {
  if (mocks.empty()) return std::nullopt;
  if (mocks.contains(url)) return url;
  const std::string* best = nullptr;
  for (const auto& [key, m] : mocks) {
    // An empty key would be a prefix of any URL, and "*" is kept back as the last resort, so
    // neither competes as a prefix.
    if (key.empty() || key == "*" || !url.starts_with(key)) continue;
    // No tie is possible: two prefixes of the same URL with the same length are the same key.
    if (!best || key.size() > best->size()) best = &key;
  }
  if (best) return *best;
  if (mocks.contains("*")) return std::string("*");
  return std::nullopt;
}

// Missing, non-numeric, zero and negative values give 5000 ms; the rest is held between 500 and
// 15000, so 200 becomes 500 and 60000 becomes 15000.
milliseconds sandboxTimeout(const Args& args) {
  const Json* v = args.Get("timeoutMs");
  if (!v || !v->is_number()) return milliseconds(5000);
  const double d = v->get<double>();
  // Written as a negated comparison so that NaN, which compares false with everything, also falls
  // back to the default.
  if (!(d > 0)) return milliseconds(5000);
  return milliseconds(std::clamp<int64_t>(truncInt(d), 500, 15000));
}

Json recordedFetch::toJson() const {
  return json::Writer()
      .Put("method", Method)
      .Put("url", URL)
      .Put("hasCookie", HasCookie)
      .PutOmitEmpty("cookieNames", CookieNames)
      .PutOmitEmpty("status", Status)
      .Put("mocked", Mocked)
      .PutOmitEmpty("error", Error)
      .Done();
}

// Tries a mock first, then the real network if allowed, and otherwise refuses. Each of the three
// paths records the request exactly once, so refused and failed requests appear in the report too.
Result<net::Response> barSandboxTransport::RoundTrip(const Context& ctx, const net::Request& req) {
  recordedFetch rec{.Method = req.Method,
                    .URL = req.URL,
                    .HasCookie = !req.Header.Get("Cookie").empty(),
                    .CookieNames = cookieNames(req.Header)};
  // Captures rec by reference, so it must be called after the outcome fields are filled in. The
  // lock covers only the append and is not held while a live request is running.
  auto record = [&] {
    std::lock_guard lock(mu_);
    requests_.push_back(rec);
  };
  // A matching mock wins even with allowNetwork set, so some URLs can be faked while the others go
  // out.
  if (auto key = matchMock(mocks_, req.URL)) {
    const mockFetchSpec& m = mocks_.at(*key);
    net::Response resp;
    resp.StatusCode = m.Status == 0 ? 200 : m.Status;
    resp.Status = format("%d %s", resp.StatusCode, net::StatusText(resp.StatusCode));
    resp.Proto = "HTTP/1.1";
    for (const auto& [name, value] : m.Headers) {
      if (text::EqualFold(name, "Set-Cookie")) {
        // Add, not Set, keeps several cookies apart: those from the headers object and those from
        // setCookie all arrive as separate lines.
        resp.Header.Add("Set-Cookie", value);
      } else {
        resp.Header.Add(name, value);
      }
    }
    for (const auto& line : m.SetCookie) resp.Header.Add("Set-Cookie", line);
    if (!resp.Header.Has("Content-Type")) resp.Header.Set("Content-Type", "application/json");
    resp.Body = m.Body;
    resp.URL = req.URL;
    rec.Status = resp.StatusCode;
    rec.Mocked = true;
    record();
    return resp;
  }
  if (allowNetwork_) {
    net::Request real = req;
    // A request without a time limit, or with a longer one than the sandbox, gets the sandbox
    // limit. With 5000 ms, a request asking for 30000 is cut to 5000 and one asking for 2000 keeps
    // it.
    if (real.Timeout.count() == 0 || real.Timeout > timeout_) real.Timeout = timeout_;
    std::shared_ptr<net::RoundTripper> base = base_ ? base_ : net::DefaultClient();
    auto resp = base->RoundTrip(ctx, real);
    if (resp) {
      // An HTTP failure such as 500 is still a response, so it is recorded as a status; the error
      // field is for requests that got no response.
      rec.Status = resp->StatusCode;
    } else {
      rec.Error = resp.error().Message();
    }
    record();
    return resp;
  }
  rec.Error = std::string(errNetworkDisabled);
  record();
  return Error(std::string(errNetworkDisabled));
}

// Copies under the lock, because the bundle may still be sending requests while the report is
// built.
std::vector<recordedFetch> barSandboxTransport::snapshot() const {
  std::lock_guard lock(mu_);
  return requests_;
}

Json recordedCommandCall::toJson() const {
  return json::Writer()
      .Put("commandId", CommandID)
      .PutOmitEmpty("params", Params)
      .Put("mocked", Mocked)
      .Put("ok", OK)
      .PutOmitEmpty("error", Error)
      .Done();
}

// Adds the call to the report and, when there is a record, to the history that the component reads
// back. A null rec means that nothing ran, so only the call is noted. Both lists change under one
// lock.
void barSandboxCommandBridge::note(const std::string& id, const cmdrun::Record* rec, recordedCommandCall call) {
  std::lock_guard lock(mu_);
  if (rec) {
    auto& h = history_[id];
    // Newest first: Latest takes the front element and History cuts from the back, so appending
    // here would make both return old runs.
    h.insert(h.begin(), *rec);
  }
  calls_.push_back(std::move(call));
}

// Picks the mock for the exact id, then the "*" mock, then a live run if allowed. Refusals and
// errors are noted as calls without a history entry, while a record that came back with OK false
// does enter the history.
Result<cmdrun::Record> barSandboxCommandBridge::Run(const Context& ctx, std::string_view rawID,
                                                    const std::map<std::string, std::string>& params) {
  const std::string id(rawID);
  recordedCommandCall call{.CommandID = id, .Params = params};
  const cmdrun::Record* mock = nullptr;
  if (auto it = mocks_.find(id); it != mocks_.end()) {
    mock = &it->second;
  } else if (auto star = mocks_.find("*"); star != mocks_.end()) {
    mock = &star->second;
  }
  if (mock) {
    // Works on a copy, so the mock stays as given for the next call. Only blank fields are filled
    // in, except CommandID, which is always set because a "*" mock serves many commands, and
    // Params, which take the call's own values when there are any.
    cmdrun::Record rec = *mock;
    rec.CommandID = id;
    if (rec.ID.empty()) rec.ID = format("mock-%d", unixMillis());
    if (rec.T == 0) rec.T = unixMillis();
    if (rec.Trigger.empty()) rec.Trigger = "bar";
    if (!params.empty()) rec.Params = params;
    call.Mocked = true;
    call.OK = rec.OK;
    call.Error = rec.Error;
    note(id, &rec, std::move(call));
    return rec;
  }
  if (!allowLive_) {
    call.Error = std::string(errCommandsDisabled);
    note(id, nullptr, std::move(call));
    return Error(std::string(errCommandsDisabled));
  }
  // Runs without holding mu_, so Latest, History and other calls are not blocked while the command
  // is working.
  auto rec = runLive(ctx, id, params);
  if (!rec) {
    call.Error = rec.error().Message();
    note(id, nullptr, std::move(call));
    return rec.error();
  }
  call.OK = rec->OK;
  call.Error = rec->Error;
  note(id, &*rec, std::move(call));
  return rec;
}

Result<cmdrun::Record> barSandboxCommandBridge::runLive(const Context& ctx, const std::string& id,
                                                        const std::map<std::string, std::string>& params) {
  auto st = VF_TRY(saved_.store());
  auto spec = st->Command(id);
  if (!spec) return Errorf("command %q not found", id);
  // Read from the saved settings on each live run: allowCommands opens the sandbox, but this
  // setting still takes part in deciding whether the command may run.
  const bool allow = st->Settings().AllowExec;
  // No history store: a sandbox run leaves no trace in the data folder.
  cmdrun::Runner runner;
  runner.AllowExec = [allow](const cmdrun::Spec& sp) { return cmdrun::AllowCommandExec(sp, allow); };
  return runner.Run(ctx, *spec, params, "bar");
}

Result<std::optional<cmdrun::Record>> barSandboxCommandBridge::Latest(std::string_view id) {
  std::lock_guard lock(mu_);
  auto it = history_.find(std::string(id));
  // No history is a normal answer, an empty optional, and not an error; the component can tell
  // "never ran" from a failure.
  if (it == history_.end() || it->second.empty()) return std::optional<cmdrun::Record>();
  return std::optional<cmdrun::Record>(it->second.front());
}

Result<std::vector<cmdrun::Record>> barSandboxCommandBridge::History(std::string_view id, int limit) {
  std::lock_guard lock(mu_);
  auto it = history_.find(std::string(id));
  if (it == history_.end()) return std::vector<cmdrun::Record>();
  std::vector<cmdrun::Record> out = it->second;
  // A limit of 0 or less returns everything. With five records and a limit of 3, the first three,
  // which are the newest, remain.
  if (limit > 0 && static_cast<size_t>(limit) < out.size()) out.resize(static_cast<size_t>(limit));
  return out;
}

// Looks for the mock style of the id, then the "*" style, then the display settings of the saved
// command. A store that cannot be opened or an unknown command gives no style instead of an error.
std::optional<cmdrun::DisplayStyle> barSandboxCommandBridge::Style(std::string_view id) {
  if (auto it = styles_.find(std::string(id)); it != styles_.end()) return it->second;
  if (auto it = styles_.find("*"); it != styles_.end()) return it->second;
  auto st = saved_.store();
  if (!st) return std::nullopt;
  auto spec = (*st)->Command(id);
  if (!spec) return std::nullopt;
  return spec->Display;
}

// Must run before the instance is created, so that the component finds the earlier runs on its
// first render. Later runs are put in front of these records by note.
void barSandboxCommandBridge::seedFromDisk(const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  std::lock_guard lock(mu_);
  cmdrun::HistoryStore hist = saved_.commandHistory();
  for (const auto& raw : ids) {
    const std::string id = text::Trimmed(raw);
    // "*" as a permission names no single command, so there is no history to load for it.
    if (id.empty() || id == "*") continue;
    auto recs = hist.Recent(id, 50);
    // A read error or an empty history is passed over, and the command then starts without earlier
    // runs.
    if (recs && !recs->empty()) history_[id] = std::move(*recs);
  }
}

std::vector<recordedCommandCall> barSandboxCommandBridge::callsSnapshot() const {
  std::lock_guard lock(mu_);
  return calls_;
}

// Entries that cannot be read as a record are left out without an error. If all of them fail, the
// result is an empty map and not nullopt, so the run still does not count as offline.
std::optional<std::map<std::string, cmdrun::Record>> parseMockCommands(const Json* v) {
  if (!v || !v->is_object() || v->empty()) return std::nullopt;
  std::map<std::string, cmdrun::Record> out;
  for (auto it = v->begin(); it != v->end(); ++it) {
    auto parsed = json::Parse(json::Dump(it.value()));
    if (!parsed) continue;
    if (auto rec = cmdrun::Record::fromJson(*parsed)) out[it.key()] = std::move(*rec);
  }
  return out;
}

std::optional<std::map<std::string, cmdrun::DisplayStyle>> parseMockCommandStyles(const Json* v) {
  if (!v || !v->is_object() || v->empty()) return std::nullopt;
  std::map<std::string, cmdrun::DisplayStyle> out;
  for (auto it = v->begin(); it != v->end(); ++it) {
    if (!it.value().is_object()) continue;
    auto style = cmdrun::DisplayStyle::fromJson(it.value());
    if (!style) continue;
    (void)style->NormalizeAndValidate();  // an invalid style serves as far as it was normalised
    out[it.key()] = std::move(*style);
  }
  return out;
}

// Builds and runs one bundle for both tools. The result owns the jar, storage, transport and
// bridge that the instance works with, so callers read what the run left behind from there. Any
// error before the instance exists ends the call with no result.
Result<barSandboxResult> startBarSandbox(const ToolCall& s, const Args& args, std::string_view theme) {
  // 1. The bundle: the source given, else the saved component.
  std::string source = args.Str("source");
  const std::string id = args.Trimmed("id");
  std::map<std::string, std::string> inputs;
  // A given source wins over the saved component, and then the saved inputs are not loaded either.
  // The id still matters in that case: it selects the saved state in step 4.
  if (source.empty() && !id.empty()) {
    auto st = VF_TRY(s.saved().store());
    auto sc = st->Script(id);
    if (!sc || !sc->IsBar()) return Errorf("没有 .bar 组件 %q", id);
    source = sc->Source;
    const auto set = st->Settings();
    if (auto it = set.ScriptVars.find(id); it != set.ScriptVars.end()) inputs = it->second;
  }
  if (text::TrimSpace(source).empty()) return Error("请提供 source 或 id");

  // 2. The check.
  const std::string lang = args.Str("lang") == "en" ? "en" : "zh";
  // Any language but "en" runs as "zh". Warnings from the check do not stop the run and are handed
  // on to the report.
  bar::CheckResult check = bar::CheckRender(source, lang);
  if (check.Err) return *check.Err;
  barSandboxResult res;
  res.Spec = std::move(check.Spec);
  res.Warnings = std::move(check.Warnings);

  // 3. Inputs over the saved ones.
  if (const Json* in = args.Get("inputs"); in && in->is_object()) {
    // Replaces single keys, so saved inputs the caller does not mention keep their values.
    for (auto it = in->begin(); it != in->end(); ++it) inputs[it.key()] = textForm(it.value());
  }

  // 4. Saved state, copied into memory; what fails to load starts empty.
  std::unique_ptr<bar::CookieJar> jar;
  std::unique_ptr<bar::KVStore> kv;
  if (args.Bool("useSavedState")) {
    // Without an id the bundle's own id is used, so an unsaved source can be tried on the state of
    // the saved component with the same id. The clones keep the run's changes away from that saved
    // state.
    const std::string stateID = id.empty() ? res.Spec.ID : id;
    if (!stateID.empty()) {
      if (auto saved = s.saved().cookies(stateID)) {
        jar = (*saved)->CloneInMemory();
      }
      if (auto saved = s.saved().storage(stateID)) {
        kv = (*saved)->CloneInMemory();
      }
    }
  }
  if (!jar) jar = VF_TRY(bar::CookieJar::New(""));
  if (!kv) kv = VF_TRY(bar::KVStore::New(""));

  // 5. Seeds.
  if (const Json* list = args.Get("cookies"); list && list->is_array() && !list->empty()) {
    // Seeds are applied after the saved copy, in the order cookies, cookieHeader, curl. One bad
    // seed ends the call before any bundle code runs in the instance.
    if (auto r = applyCookieObjects(*jar, *list); r.err) return *r.err;
  }
  if (const std::string header = args.Trimmed("cookieHeader"); !header.empty()) {
    VF_TRY(jar->SetHeader(args.Str("cookieURL"), header));
  }
  if (const std::string curl = args.Trimmed("curl"); !curl.empty()) VF_TRY(jar->ImportCurl(curl));
  if (const Json* st = args.Get("storage"); st && st->is_object()) {
    for (auto it = st->begin(); it != st->end(); ++it) VF_TRY(kv->Set(it.key(), textForm(it.value())));
  }

  // 6-8. Mocks, permissions, the time limit.
  auto fetchMocks = parseMockFetch(args.Get("mockFetch"));
  auto cmdMocks = parseMockCommands(args.Get("mockCommands"));
  auto styles = parseMockCommandStyles(args.Get("mockCommandStyles"));
  const bool allowNetwork = args.Bool("allowNetwork");
  const bool allowCommands = args.Bool("allowCommands");
  // Offline only if nothing can answer a request or a command. Giving mockFetch alone is enough to
  // clear it; mockCommandStyles does not count, since a style answers neither.
  const bool offline = !allowNetwork && !allowCommands && !fetchMocks && !cmdMocks;
  const Json* ws = args.Get("waitScheduled");
  // Waiting is the default, and only a real boolean false turns it off; the string "false" does
  // not.
  const bool waitScheduled = !(ws && ws->is_boolean()) || ws->get<bool>();
  res.Timeout = sandboxTimeout(args);
  const bool light = text::ToLower(text::TrimSpace(theme)) == "light";

  res.Transport = std::make_shared<barSandboxTransport>(fetchMocks.value_or(mockMap{}), allowNetwork, res.Timeout,
                                                       s.network());
  res.Commands = std::make_unique<barSandboxCommandBridge>(
      s.saved(), cmdMocks.value_or(std::map<std::string, cmdrun::Record>{}),
      styles.value_or(std::map<std::string, cmdrun::DisplayStyle>{}), allowCommands);
  // Limited to the commands the bundle asks permission for, so the history of other commands is
  // not loaded.
  if (args.Bool("useSavedState")) res.Commands->seedFromDisk(res.Spec.CommandPerms);

  // 9. Recorders of the URLs to open and texts to copy.
  struct recorders {
    std::mutex mu;
    std::vector<std::string> urls, texts;
  };
  // Shared by the two callbacks given to the instance and the two readers in the result. It lives
  // until the last of them is gone, so a late callback after this function returns still has
  // somewhere to write.
  auto rec = std::make_shared<recorders>();
  res.OpenedURLs = [rec] {
    std::lock_guard lock(rec->mu);
    return rec->urls;
  };
  res.CopiedTexts = [rec] {
    std::lock_guard lock(rec->mu);
    return rec->texts;
  };

  // 10-11. The instance.
  res.Jar = std::move(jar);
  res.KV = std::move(kv);
  bar::InstanceOptions opt;
  opt.Spec = res.Spec;
  opt.HTTPClient = res.Transport;
  opt.Inputs = std::move(inputs);
  opt.Lang = lang;
  opt.Theme = light ? "light" : "dark";
  opt.Vibrancy = false;
  opt.Offline = offline;
  // The instance gets the same jar and storage objects that the result keeps, so cookies and keys
  // set by the bundle are visible to the caller afterwards.
  opt.Cookies = res.Jar;
  opt.Storage = res.KV;
  // A plain pointer to the bridge owned by the result. Moving the result keeps it valid, as the
  // bridge sits on the heap, but the bridge has to outlive the instance's use of it.
  opt.Commands = res.Commands.get();
  opt.OnOpenURL = [rec](const std::string& u) {
    std::lock_guard lock(rec->mu);
    rec->urls.push_back(u);
  };
  opt.OnCopyText = [rec](const std::string& t) {
    std::lock_guard lock(rec->mu);
    rec->texts.push_back(t);
  };
  res.Instance = VF_TRY(bar::NewInstance(std::move(opt)));

  // 12-13. Waits and the action.
  res.Settled = waitScheduled ? res.Instance->WaitIdle(res.Timeout) : true;
  if (const std::string action = args.Trimmed("actionID"); !action.empty()) {
    // A missing actionArg and an explicit null both mean "no argument".
    std::optional<Json> arg;
    if (const Json* a = args.Get("actionArg"); a && !a->is_null()) arg = *a;
    // The action gets the full time limit again, separate from the wait before it.
    res.ActionInvoked = res.Instance->InvokeActionSyncWithArg(action, arg, res.Timeout).Ok;
    // Lets work started by the action finish before the caller takes its snapshot. The outcome is
    // dropped, so Settled keeps telling about the first wait only.
    if (res.ActionInvoked && waitScheduled) (void)res.Instance->WaitIdle(res.Timeout);
  }
  return res;
}

namespace {

Json snapshotTexts(const bar::Snapshot& snap) {
  return snap.Panel ? listOrNull(bar::CollectTexts(snap.Panel.get())) : Json(nullptr);
}
Json snapshotLogs(const bar::Snapshot& snap) {
  return snap.Logs && !snap.Logs->empty() ? Json(*snap.Logs) : Json(nullptr);
}

// The PNG file stem of a bundle id: anything but letters, digits, "-" and
// "_" becomes one "-" per character.
std::string fileStem(std::string_view id) {
  // "a/b" gives "a-b" and "../x" gives "---x": no dot or separator is left, so the name cannot
  // point to another folder. Different ids can give the same stem.
  std::string out;
  for (size_t i = 0; i < id.size(); ++i) {
    // The cast is needed because isalnum is undefined for negative values, which bytes above 127
    // would be where char is signed.
    const unsigned char c = static_cast<unsigned char>(id[i]);
    if (std::isalnum(c) || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else if ((c & 0xC0) != 0x80) {  // one "-" per UTF-8 character
      out += '-';
    }
  }
  return out.empty() ? "bar-preview" : out;
}

}  // namespace

Result<std::string> callBarRun(const ToolCall& s, const Args& args) {
  const std::string theme = args.Str("theme");
  // The theme is passed on unchecked; the sandbox treats everything but "light" as dark.
  barSandboxResult sb = VF_TRY(startBarSandbox(s, args, theme));
  const bar::Snapshot snap = sb.Instance->Snapshot();

  auto cookies = sb.Jar->List();
  // Sorted by name for a steady report. The sort is stable, so cookies with the same name but
  // another domain or path stay in jar order.
  std::stable_sort(cookies.begin(), cookies.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  Json cookieList = Json::array();
  for (const auto& c : cookies) {
    cookieList.push_back(sortedObject({{"name", c.Name},
                                       {"domain", c.Domain},
                                       {"path", c.Path},
                                       {"secure", c.Secure},
                                       {"httpOnly", c.HttpOnly},
                                       {"maskedValue", bar::MaskValue(c.Value)}}));
  }
  Json storage = Json::object();
  for (const auto& [k, v] : sb.KV->All()) storage[k] = v;

  return indentJSON(sortedObject({
      {"id", sb.Spec.ID},
      {"settled", sb.Settled},
      {"actionInvoked", sb.ActionInvoked},
      {"tray", snap.Tray ? snap.Tray->toJson() : Json(nullptr)},
      {"panel", snap.Panel ? snap.Panel->toJson() : Json(nullptr)},
      {"panelTexts", snapshotTexts(snap)},
      {"actions", recordsOrNull(bar::CollectActions(snap))},
      {"logs", snapshotLogs(snap)},
      {"error", snap.Error},
      {"cookies", std::move(cookieList)},
      {"storage", std::move(storage)},
      {"requests", recordsOrNull(sb.Transport->snapshot())},
      {"commandCalls", recordsOrNull(sb.Commands->callsSnapshot())},
      {"openedURLs", listOrNull(sb.OpenedURLs())},
      {"copiedTexts", listOrNull(sb.CopiedTexts())},
      {"warnings", listOrNull(sb.Warnings)},
  }));
}

Result<std::string> callBarPreview(const ToolCall& s, const Args& args) {
  const Json* themeArg = args.Get("theme");
  // A missing or null theme means both, and so does one that is blank after trimming. An unknown
  // theme is refused before the bundle is run.
  const std::string theme =
      text::ToLower(text::TrimSpace(themeArg && !themeArg->is_null() ? textForm(*themeArg) : "both"));
  bool dark = false, light = false;
  if (theme == "both" || theme.empty()) {
    dark = light = true;
  } else if (theme == "light") {
    light = true;
  } else if (theme == "dark") {
    dark = true;
  } else {
    return Errorf("未知 theme %q（可选 both / light / dark）", theme);
  }

  // With both themes the bundle starts dark, matching the first picture; shoot switches the same
  // instance to light afterwards, so inputs, cookies and storage carry over.
  barSandboxResult sb = VF_TRY(startBarSandbox(s, args, dark ? "dark" : "light"));

  float scale = 2;
  // A scale outside 1 to 3 is ignored, not clamped: 4 gives 2, the default, and not 3.
  if (auto n = args.Number("scale"); n && *n >= 1 && *n <= 3) scale = static_cast<float>(*n);
  // 0 stands for "not given" and covers missing, zero and negative numbers as well as fractions
  // below 1, which are cut to 0. Large values stop at 1048576, so the cast to int cannot overflow.
  auto positive = [&](std::string_view key) {
    auto n = args.Number(key);
    return n && *n > 0 ? static_cast<int>(std::min<int64_t>(truncInt(*n), 1 << 20)) : 0;
  };
  const int width = positive("width");
  const int height = positive("height");

  // A read-only server writes nowhere a client names or has written before:
  // the pictures go into a fresh folder of their own.
  std::filesystem::path dir;
  if (s.readOnly()) {
    dir = VF_TRY(files::MkdirTemp("vellumfield-bar-preview"));
  } else {
    dir = args.Trimmed("outputDir");
    // The default folder is the same on each call, so a new preview of the same bundle replaces
    // its earlier pictures.
    if (dir.empty()) dir = std::filesystem::temp_directory_path() / "vellumfield-bar-preview";
    VF_TRY(files::MkdirAll(dir, 0755));
  }
  const std::string stem = fileStem(sb.Spec.ID);

  // Set by the first successful shot. At least one theme is chosen by this point and a failed shot
  // returns at once, so it holds a value when the report below reads it.
  std::optional<barui::PreviewResult> reported;
  bar::Snapshot reportedSnap;
  std::string darkPath, lightPath;
  auto shoot = [&](bool isDark) -> Result<void> {
    // The appearance must change before the wait and the snapshot; otherwise the picture would be
    // drawn from a panel rendered for the previous theme.
    sb.Instance->SetAppearance(isDark ? "dark" : "light", false);
    (void)sb.Instance->WaitIdle(sb.Timeout);
    bar::Snapshot snap = sb.Instance->Snapshot();
    barui::PreviewOptions o;
    o.Dark = isDark;
    o.Vibrancy = false;
    o.Width = width;
    o.Height = height;
    o.Scale = scale;
    o.Material = sb.Spec.Material;
    auto shot = VF_TRY(barui::RenderPreview(snap, o));
    const std::filesystem::path path = dir / (stem + (isDark ? "-dark.png" : "-light.png"));
    VF_TRY(files::WriteFileAtomic(path, shot.PNG, 0644));
    (isDark ? darkPath : lightPath) = path.string();
    // The report describes one shot. The dark one is kept unless it had no panel, in which case
    // the light one takes its place. Result and snapshot are replaced together so that sizes,
    // texts and audit belong to the same picture.
    if (!reported || !reportedSnap.Panel) {
      reported = std::move(shot);
      reportedSnap = std::move(snap);
    }
    return Ok();
  };
  if (dark) VF_TRY(shoot(true));
  if (light) VF_TRY(shoot(false));

  barui::VisualAudit audit = barui::AuditSnapshot(reportedSnap);
  // Only a fixed height can be exceeded: with height 400 and content measured at 600 the audit
  // gets a warning and turns not OK, while height 0 skips the check.
  if (height > 0 && reported->MeasuredHeight > height) {
    audit.Warnings.push_back(
        format("panel content height %dpx exceeds fixed height %dpx", reported->MeasuredHeight, height));
    audit.OK = false;
  }
  // A theme that was not drawn has an empty path. The settled and actionInvoked values come from
  // the sandbox start, not from the waits between the pictures.
  return indentJSON(sortedObject({
      {"id", sb.Spec.ID},
      {"settled", sb.Settled},
      {"actionInvoked", sb.ActionInvoked},
      {"darkPath", darkPath},
      {"lightPath", lightPath},
      {"width", reported->Width},
      {"height", reported->Height},
      {"measuredHeight", reported->MeasuredHeight},
      {"pixelWidth", reported->PixelWidth},
      {"pixelHeight", reported->PixelHeight},
      {"scale", reported->Scale},
      {"audit", audit.toJson()},
      {"tray", reportedSnap.Tray ? reportedSnap.Tray->toJson() : Json(nullptr)},
      {"panelTexts", snapshotTexts(reportedSnap)},
      {"actions", recordsOrNull(bar::CollectActions(reportedSnap))},
      {"logs", snapshotLogs(reportedSnap)},
      {"error", reportedSnap.Error},
      {"warnings", listOrNull(sb.Warnings)},
  }));
}

}  // namespace vf::mcpsvc
