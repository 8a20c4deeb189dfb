// The component tools: the bundle guide, the installed components, the
// render check, the reference templates and the component's persisted
// cookies and storage. The sandbox tools live in sandbox.cpp.

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "internal/bar/bar.h"
#include "internal/bar/cookie_jar.h"
#include "internal/bar/forget.h"
#include "internal/bar/kv_store.h"
#include "internal/bar/render_check.h"
#include "internal/bar/snapshot.h"
#include "internal/bar/templates.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/cred/manager.h"
#include "internal/mcpsvc/mcpsvc_internal.h"
#include "internal/mcpsvc/saved.h"
#include "internal/mcpsvc/sandbox.h"
#include "internal/store/store.h"

namespace vf::mcpsvc {

namespace {

// Tells the two units of a numeric expiry apart by size. 1700000000 is below the bound and is read
// as seconds, 1700000000000 is above it and is read as milliseconds, and both name the same moment
// in 2023. Read as seconds, the bound itself lies more than 3000 years ahead.
constexpr int64_t msExpiryBound = 100'000'000'000;  // above: milliseconds, else seconds

// The TraySpec, the panel, its texts and the logs of a snapshot, as the
// component tools show them.
Json trayOrNull(const bar::Snapshot& s) { return s.Tray ? s.Tray->toJson() : Json(nullptr); }
Json panelOrNull(const bar::Snapshot& s) { return s.Panel ? s.Panel->toJson() : Json(nullptr); }
// An empty log list is shown as null, just like a missing one, so a reader of the result has one
// case to handle.
Json logsOrNull(const bar::Snapshot& s) { return s.Logs && !s.Logs->empty() ? Json(*s.Logs) : Json(nullptr); }

Result<std::unique_ptr<bar::CookieJar>> openJar(const ToolCall& s, const std::string& id) {
  return s.saved().cookies(id);
}
Result<std::unique_ptr<bar::KVStore>> openKV(const ToolCall& s, const std::string& id) {
  return s.saved().storage(id);
}

// The unexpired cookies and the sorted keys of a component; a file that
// cannot be read counts as empty.
struct savedCounts {
  size_t cookies = 0;
  // Stays nullopt when the storage could not be opened. barGet shows that as null and an opened
  // but empty storage as an empty list, while barList reports 0 for both.
  std::optional<std::vector<std::string>> keys;
};
// Errors from opening either file are dropped on purpose of the listing: one unreadable file
// leaves its own count at the default and the other count is still filled in.
savedCounts countsOf(const ToolCall& s, const store::Script& sc) {
  savedCounts c;
  if (auto jar = s.saved().cookies(sc)) c.cookies = (*jar)->Count();
  if (auto kv = s.saved().storage(sc)) c.keys = (*kv)->Keys();
  return c;
}

// Walks the stored scripts, skips those that are not components and joins each one with its parsed
// spec, its placement and its counts. The settings are read once before the loop, so all
// placements come from the same copy.
Result<std::string> barList(const ToolCall& s) {
  auto st = VF_TRY(s.saved().store());
  const store::Settings set = st->Settings();
  Json out = Json::array();
  for (const auto& sc : st->Scripts()) {
    if (!sc.IsBar()) continue;
    // A source that does not parse still gets its entry: the empty spec leaves the title empty, so
    // the stored name is shown, and the other spec fields are left out as empty.
    bar::Spec spec = bar::Parse(sc.Source).value_or(bar::Spec{});
    const auto counts = countsOf(s, sc);
    out.push_back(json::Writer()
                      .Put("id", sc.ID)
                      .Put("title", spec.Title.empty() ? sc.Name : spec.Title)
                      .PutOmitEmpty("version", spec.Version)
                      .PutOmitEmpty("category", spec.Category)
                      .PutOmitEmpty("icon", spec.Icon)
                      .PutOmitEmpty("description", spec.Description)
                      .PutOmitEmpty("origin", sc.Origin)
                      .Put("home", sc.Home)
                      .PutOmitEmpty("refresh", spec.Refresh)
                      .PutOmitEmpty("permissions", spec.Permissions)
                      .PutOmitEmpty("commandPerms", spec.CommandPerms)
                      .PutOmitEmpty("inputs", spec.Inputs)
                      .Put("placement", mcpPlacementFor(sc.ID, true, set).toJson())
                      .Put("cookieCount", counts.cookies)
                      .Put("storageKeyCount", counts.keys ? counts.keys->size() : 0)
                      .Done());
  }
  // With no component at all the tool answers the text "null" and not an empty list, so a caller
  // has to accept both null and an array.
  if (out.empty()) return std::string("null");
  return indentJSON(out);
}

// A script that exists but is not a component gives the same error as an unknown id, so barGet and
// barDelete cannot act on scripts of another kind.
Result<store::Script> findBar(store::Store& st, const std::string& id) {
  auto sc = st.Script(id);
  if (!sc || !sc->IsBar()) return Errorf("没有 .bar 组件 %q", id);
  return std::move(*sc);
}

Result<std::string> barGet(const ToolCall& s, const Args& args) {
  const std::string id = args.Trimmed("id");
  if (id.empty()) return Error("id 不能为空");
  auto st = VF_TRY(s.saved().store());
  const store::Script sc = VF_TRY(findBar(*st, id));
  bar::Spec spec = bar::Parse(sc.Source).value_or(bar::Spec{});
  const store::Settings set = st->Settings();
  const auto vals = barInputValues(spec, set, id);
  Json inputs = args.Bool("includeSecrets") ? Json(vals) : maskInputs(spec, vals);
  // Without any input values, maskInputs yields null, while the unmasked form is kept an object.
  // The "inputs" member therefore differs between the two modes when it is empty.
  if (inputs.is_null() && args.Bool("includeSecrets")) inputs = Json::object();
  const auto counts = countsOf(s, sc);
  return indentJSON(sortedObject({
      {"id", sc.ID},
      {"name", sc.Name},
      {"origin", sc.Origin},
      {"home", sc.Home},
      {"spec", spec.toJson()},
      {"source", sc.Source},
      {"placement", mcpPlacementFor(id, true, set).toJson()},
      {"inputs", std::move(inputs)},
      {"cookieCount", counts.cookies},
      {"storageKeys", counts.keys ? Json(*counts.keys) : Json(nullptr)},
  }));
}

// Checks run from cheap to costly, and all of them come before the first removal: the form of the
// id, then its presence in the store, then the origin. Components with the origin "builtin" are
// refused.
Result<std::string> barDelete(const ToolCall& s, const Args& args) {
  const std::string id = args.Trimmed("id");
  if (id.empty()) return Error("id 不能为空");
  VF_TRY(validateBarID(id));
  auto st = VF_TRY(s.saved().store());
  const store::Script sc = VF_TRY(findBar(*st, id));
  if (sc.Origin == "builtin") return Errorf("内置 .bar 组件 %q 不能删除", id);
  // The result is kept instead of being passed through VF_TRY, because an early return here would
  // skip the notification on the next line.
  const Result<void> r = forgetStored(s, *st, id);
  s.notifyChange();  // a part may be gone even when the rest failed
  if (!r) return r.error();
  return "已删除 .bar 组件 " + id;
}

// Works on the given text alone and opens no store, so a component can be checked before it is
// saved. A language other than "en" falls back to "zh". A failed check returns as the tool's
// error, which is why "ok" is a constant true in the result.
Result<std::string> barCheck(const Args& args) {
  const std::string lang = args.Str("lang") == "en" ? "en" : "zh";
  bar::CheckResult r = bar::CheckRender(args.Str("source"), lang);
  if (r.Err) return *r.Err;
  Json texts = nullptr;
  // Texts are collected from the panel, so a component that renders just a tray keeps null here.
  if (r.Snapshot.Panel) texts = listOrNull(bar::CollectTexts(r.Snapshot.Panel.get()));
  return indentJSON(sortedObject({
      {"ok", true},
      {"spec", r.Spec.toJson()},
      {"warnings", listOrNull(r.Warnings)},
      {"preview", sortedObject({{"tray", trayOrNull(r.Snapshot)},
                                {"panel", panelOrNull(r.Snapshot)},
                                {"panelTexts", std::move(texts)},
                                {"logs", logsOrNull(r.Snapshot)}})},
  }));
}

Result<std::string> barTemplates() {
  Json list = Json::array();
  const auto all = bar::Templates();
  for (auto t : all) {
    // The loop variable is a copy, so clearing its source leaves the template list itself alone.
    // The list then carries no XML text, which barTemplateGet delivers for one template at a time.
    t.Source.clear();
    list.push_back(t.toJson());
  }
  return indentJSON(sortedObject({{"count", all.size()}, {"templates", std::move(list)}}));
}

Result<std::string> barTemplateGet(const Args& args) {
  const std::string id = args.Trimmed("id");
  if (id.empty()) return Error("id 不能为空");
  auto t = bar::TemplateByID(id);
  if (!t) return Errorf("没有模板 %q（可用：%s）", id, text::Join(bar::TemplateIDs(), ", "));
  return json::UnescapeMarkup(indentJSON(t->toJson()));  // "<", ">" and "&" as they are
}

// The id every cookie and storage tool opens with.
Result<std::string> stateID(const Args& args) {
  // A missing id arrives here as an empty string and is refused by validateBarID, so no separate
  // check is needed. The trimmed form is what gets returned and used from here on.
  std::string id = args.Trimmed("id");
  VF_TRY(validateBarID(id));
  return id;
}

// The id of a write to a component's state: one with a stored holder, so the
// state lands in that holder's folder and never where a later holder (or a
// restored copy without holders) would adopt it.
Result<std::string> writableStateID(const ToolCall& s, const Args& args) {
  std::string id = VF_TRY(stateID(args));
  // The folder is obtained first, so a failure there is reported before any holder is looked up.
  // An empty holder stops the write before a cookie jar or storage is opened.
  const std::string holder = VF_TRY(store::ReadHolder(VF_TRY(s.saved().writableFolder()), id));
  if (holder.empty()) return Errorf("没有已保存的组件 %s，未写入任何内容", id);
  return id;
}

// Reads through stateID and not writableStateID, so looking at cookies does not require a stored
// holder. Values are masked unless includeValues is the boolean true.
Result<std::string> cookiesGet(const ToolCall& s, const Args& args) {
  const std::string id = VF_TRY(stateID(args));
  auto jar = VF_TRY(openJar(s, id));
  const std::string filter = text::ToLower(args.Trimmed("domain"));
  const bool raw = args.Bool("includeValues");
  Json list = Json::array();
  for (const auto& c : jar->List()) {
    const std::string d = text::ToLower(c.Domain);
    // Both sides are lower case by now. The filter "site.test" keeps "site.test", ".site.test" and
    // "api.site.test" but not "mysite.test", because a longer domain must have a dot right before
    // the filter text.
    if (!filter.empty() && d != filter && !d.ends_with("." + filter)) continue;
    std::string expires;
    // ZeroTime marks a cookie without an expiry. The text then stays empty and the member is left
    // out of the output, so no made-up date is shown.
    if (c.Expires != bar::ZeroTime) {
      expires = bar::FormatTime(std::chrono::floor<std::chrono::seconds>(c.Expires));
    }
    list.push_back(json::Writer()
                       .Put("name", c.Name)
                       .Put("value", raw ? c.Value : bar::MaskValue(c.Value))
                       .Put("domain", c.Domain)
                       .PutOmitEmpty("path", c.Path)
                       .PutOmitEmpty("expires", expires)
                       .PutOmitEmpty("secure", c.Secure)
                       .PutOmitEmpty("httpOnly", c.HttpOnly)
                       .Done());
  }
  // Taken before the list is moved into the result. It also decides between the list and null, so
  // a filter that matches nothing gives a count of 0 and null cookies.
  const size_t n = list.size();
  return indentJSON(sortedObject({{"id", id}, {"count", n}, {"cookies", n ? std::move(list) : Json(nullptr)}}));
}

// Accepts up to three sources in one call, handled in the order curl, cookieHeader, cookies, and
// adds their counts. The closing message gives two numbers: the cookies written by this call and
// those in the jar afterwards, which can be higher when the jar already held some.
Result<std::string> cookiesSet(const ToolCall& s, const Args& args) {
  const std::string id = VF_TRY(writableStateID(s, args));
  auto jar = VF_TRY(openJar(s, id));
  size_t total = 0;
  // Each cookie is saved as it is stored: a later failure keeps the earlier
  // ones on disk, and the app must hear of them.
  auto failed = [&](Error e) -> Result<std::string> {
    if (total > 0) s.notifyChange();
    return e;
  };
  if (const std::string curl = args.Trimmed("curl"); !curl.empty()) {
    auto r = jar->ImportCurl(curl);
    if (!r) return failed(r.error());
    total += r->Count;
  }
  if (const std::string header = args.Trimmed("cookieHeader"); !header.empty()) {
    // A header names no site of its own, so the url goes along with it. A missing url is passed on
    // as an empty string, and SetHeader's result decides whether the call goes on.
    auto r = jar->SetHeader(args.Trimmed("url"), header);
    if (!r) return failed(r.error());
    total += *r;
  }
  // A value that is not a list, or an empty list, is passed over without an error of its own. If
  // the other two sources are absent as well, the call ends at the check for a total of 0.
  if (const Json* list = args.Get("cookies"); list && list->is_array() && !list->empty()) {
    auto r = applyCookieObjects(*jar, *list);
    // Added before the error is looked at, because the batch may have stored cookies before it
    // failed. If the second of three cookies is refused, stored is 1, and failed then sends the
    // notification.
    total += r.stored;
    if (r.err) return failed(*r.err);
  }
  // Also reached when sources were given but stored nothing, such as a cookies list holding just
  // numbers. Nothing changed in that case, so no notification is sent.
  if (total == 0) return Error("请提供 curl、cookieHeader(+url) 或 cookies 数组");
  s.notifyChange();
  return format("已为 %s 写入 %d 条 Cookie（当前共 %d 条）", id, total, jar->Count());
}

Result<std::string> cookiesClear(const ToolCall& s, const Args& args) {
  const std::string id = VF_TRY(writableStateID(s, args));
  auto jar = VF_TRY(openJar(s, id));
  const std::string domain = args.Trimmed("domain");
  // An empty domain asks for everything, as the first message below says. A failure returns here,
  // before the notification, and a success notifies even if no cookie matched.
  VF_TRY(jar->Clear(domain));
  s.notifyChange();
  if (domain.empty()) return format("已清空 %s 的全部 Cookie", id);
  return format("已清空 %s 在域名 %s 下的 Cookie（剩余 %d 条）", id, domain, jar->Count());
}

Result<std::string> storageGet(const ToolCall& s, const Args& args) {
  const std::string id = VF_TRY(stateID(args));
  auto kv = VF_TRY(openKV(s, id));
  // The key is read with Str and not Trimmed, so blanks belong to it: " a" and "a" are different
  // keys. The set and clear tools read it the same way, which lets a key written by one be found
  // by the others.
  if (const std::string key = args.Str("key"); !key.empty()) {
    auto v = kv->Get(key);
    // An absent key is no error. Its value is shown as an empty string, so "found" is what tells
    // it apart from a key that was stored with an empty value.
    return indentJSON(sortedObject({{"id", id}, {"key", key}, {"found", v.has_value()}, {"value", v.value_or("")}}));
  }
  const auto all = kv->All();
  Json items = Json::object();
  for (const auto& [k, v] : all) items[k] = v;
  return indentJSON(sortedObject({{"id", id},
                                  {"count", all.size()},
                                  {"keys", kv->Keys()},
                                  {"items", std::move(items)}}));
}

Result<std::string> storageSet(const ToolCall& s, const Args& args) {
  const std::string id = VF_TRY(writableStateID(s, args));
  auto kv = VF_TRY(openKV(s, id));
  size_t writes = 0;
  auto put = [&](const std::string& k, const Json* v) -> Result<void> {
    // The storage holds text, so other JSON values go through textForm: true becomes "true" and
    // 1000000 becomes "1e+06". A key given without a value is stored as "<nil>", the same text
    // that an explicit null gets.
    VF_TRY(kv->Set(k, v ? textForm(*v) : std::string("<nil>")));
    ++writes;
    return Ok();
  };
  // Entries written before a failure are not taken back, so listeners must be told about them even
  // though the call itself reports an error.
  auto failed = [&](Error e) -> Result<std::string> {
    if (writes > 0) s.notifyChange();
    return e;
  };
  if (const std::string key = args.Str("key"); !key.empty()) {
    if (auto r = put(key, args.Get("value")); !r) return failed(r.error());
  }
  // Runs in addition to the single key, not instead of it. With key "a" and values holding "a" and
  // "b", writes reaches 3 and the entry from the map is set last.
  if (const Json* values = args.Get("values"); values && values->is_object()) {
    for (auto it = values->begin(); it != values->end(); ++it) {
      if (auto r = put(it.key(), &it.value()); !r) return failed(r.error());
    }
  }
  // An empty map or a missing key ends here with nothing written and no notification. The number
  // in the success message counts writes, while Count gives what the storage holds afterwards.
  if (writes == 0) return Error("请提供 key+value 或 values 映射");
  s.notifyChange();
  return format("已为 %s 写入 %d 条存储记录（共 %d 条）", id, writes, kv->Count());
}

Result<std::string> storageClear(const ToolCall& s, const Args& args) {
  const std::string id = VF_TRY(writableStateID(s, args));
  auto kv = VF_TRY(openKV(s, id));
  // An empty key counts as no key, so the call goes on to clear the whole storage. The return
  // inside this branch is what keeps the deletion of one key from reaching that step.
  if (const std::string key = args.Str("key"); !key.empty()) {
    VF_TRY(kv->Delete(key));
    s.notifyChange();
    return format("已从 %s 删除存储键 %s", id, key);
  }
  VF_TRY(kv->Clear());
  s.notifyChange();
  return format("已清空 %s 的全部存储", id);
}

}  // namespace

// Obtains the folder and the credential manager before it hands anything to ForgetScript, so a
// failure of either leaves the component as it was. The shared pointer is held in a local because
// ForgetScript receives the bare pointer and needs it valid for the whole call.
Result<void> forgetStored(const ToolCall& s, store::Store& st, const std::string& id) {
  const std::filesystem::path dir = VF_TRY(s.saved().writableFolder());
  const std::shared_ptr<cred::Manager> m = VF_TRY(s.saved().credentialManager());
  return bar::ForgetScript(st, m.get(), dir.string(), id);
}

// Starts from the defaults in the spec and lays the saved values over them. With the default
// city=A and the saved values city=B and old=1, the result is city=B and old=1: a saved name stays
// in even if the spec does not declare it.
std::map<std::string, std::string> barInputValues(const bar::Spec& spec, const store::Settings& set,
                                                  const std::string& id) {
  std::map<std::string, std::string> vals;
  for (const auto& in : spec.Inputs) vals[in.Name] = in.Default;
  if (auto it = set.ScriptVars.find(id); it != set.ScriptVars.end()) {
    for (const auto& [k, v] : it->second) vals[k] = v;
  }
  return vals;
}

// Replaces the values of inputs that the spec declares with the type "password". An empty password
// stays empty, so a reader can see that it has not been filled in. No values at all gives null and
// not an empty object.
Json maskInputs(const bar::Spec& spec, const std::map<std::string, std::string>& vals) {
  if (vals.empty()) return nullptr;
  Json out = Json::object();
  for (const auto& [k, v] : vals) {
    const bool secret = std::any_of(spec.Inputs.begin(), spec.Inputs.end(),
                                    [&](const bar::InputSpec& in) { return in.Name == k && in.Type == "password"; });
    out[k] = secret && !v.empty() ? std::string("[REDACTED]") : v;
  }
  return out;
}

// Judges the trimmed form but returns no id, so a caller has to trim its own copy before using it.
// Slashes, backslashes and two dots in a row are refused anywhere in the id: "a.b" passes, "a..b"
// does not, and a single dot is refused when it stands alone.
Result<void> validateBarID(std::string_view raw) {
  const std::string id = text::Trimmed(raw);
  if (id.empty() || id == "." || id == ".." || id.find('/') != std::string::npos ||
      id.find('\\') != std::string::npos || id.find("..") != std::string::npos) {
    return Errorf("非法的 .bar id %q", id);
  }
  return Ok();
}

// Stores the cookies of a list one by one and reports how many went in along with the first error.
// Elements that are not objects are skipped without being counted, and a value that is not a list
// stores nothing and gives no error.
CookieObjectsResult applyCookieObjects(bar::CookieJar& jar, const Json& list) {
  CookieObjectsResult res;
  if (!list.is_array()) return res;
  // The default applies to a missing or null member, not to an empty string, so a path given as ""
  // stays empty instead of becoming "/". Other types are turned into text, so a value of 5 is
  // stored as "5".
  auto textOf = [](const Json& obj, const char* key, std::string dflt) {
    const Json* v = json::Field(obj, key);
    if (!v || v->is_null()) return dflt;
    return textForm(*v);
  };
  for (const Json& o : list) {
    if (!o.is_object()) continue;
    bar::StoredCookie c;
    c.Name = textOf(o, "name", "");
    c.Value = textOf(o, "value", "");
    c.Domain = textOf(o, "domain", "");
    c.Path = textOf(o, "path", "/");
    const Json* sec = json::Field(o, "secure");
    // Takes the boolean true and nothing else: the text "true" or the number 1 leaves the flag
    // off. The httpOnly member follows the same rule.
    c.Secure = sec && sec->is_boolean() && sec->get<bool>();
    const Json* ho = json::Field(o, "httpOnly");
    c.HttpOnly = ho && ho->is_boolean() && ho->get<bool>();
    if (const Json* e = json::Field(o, "expires")) {
      if (e->is_number()) {
        const double d = e->get<double>();
        // The bound itself still counts as seconds, since the comparison is strict. Zero and
        // negative numbers match neither branch and leave Expires as StoredCookie starts out.
        if (d > static_cast<double>(msExpiryBound)) {
          c.Expires = bar::Time(std::chrono::milliseconds(truncInt(d)));
        } else if (d > 0) {
          c.Expires = bar::Time(std::chrono::seconds(truncInt(d)));
        }
      } else if (e->is_string()) {
        // A date text that cannot be parsed is ignored, so the cookie is still stored, with its
        // expiry left unset by this function.
        if (auto t = bar::ParseTime(e->get<std::string>())) c.Expires = *t;
      }
    }
    // The first refused cookie ends the batch. Those before it stay in the jar, and cookiesSet
    // relies on the stored count to know whether it has a change to announce.
    if (auto r = jar.Set(std::move(c)); !r) {
      res.err = r.error();
      return res;
    }
    ++res.stored;
  }
  return res;
}

// Describes the tools for clients. The last list given to tool names the required arguments. Names
// here and in callBar have to be kept in step, since callBar finds a tool by exact text and a tool
// listed without a branch there would give nullopt.
std::vector<Tool> barTools() {
  const Json objects = Json{{"type", "object"}};
  const Prop id{"id", "string", ".bar component id"};
  // Neither source nor id is required by the schema, because either one is enough and the schema
  // lists them both as optional. The type of actionArg is left empty since it may be a string, a
  // boolean or a number.
  std::vector<Prop> runProps = {
      {"source", "string", ".bar XML source (optional if id is provided)"},
      {"id", "string", "saved .bar component id (optional if source is provided)"},
      {"lang", "string", "zh or en (default zh)"},
      {"theme", "string", "dark (default) or light"},
      {"inputs", "object", "optional input values map"},
      {"cookies", "array", "optional seed cookies [{name, value, domain, path, secure, httpOnly, expires}]", objects},
      {"cookieHeader", "string", "optional Cookie header string (requires cookieURL)"},
      {"cookieURL", "string", "target URL for cookieHeader"},
      {"curl", "string", "optional curl command to extract seed cookies from"},
      {"useSavedState", "boolean", "clone saved cookies and storage of id into sandbox memory without mutating disk"},
      {"storage", "object", "optional initial KV storage values"},
      {"mockFetch", "object", "optional map of URL/prefix/'*' -> {status, headers, body, setCookie}"},
      {"allowNetwork", "boolean", "allow real network calls for unmocked URLs (default false)"},
      {"mockCommands", "object", "optional map of command id/'*' -> mock cmdrun.Record for $vantle.command"},
      {"mockCommandStyles", "object", "optional map of command id/'*' -> DisplayStyle for $vantle.command.style"},
      {"allowCommands", "boolean", "allow executing saved desktop commands when unmocked (default false)"},
      {"waitScheduled", "boolean", "wait for async scheduled(env) to settle (default true)"},
      {"timeoutMs", "integer", "execution timeout in ms (500..15000, default 5000)"},
      {"actionID", "string", "optional panel/menu action ID (onClick/onChange/onSubmit) to invoke after initial render"},
      {"actionArg", "",
       "optional JSON value passed as argument to onChange/onSubmit actionID (string, boolean, or number)"},
  };
  // Repeats most of the sandbox arguments of bar_run and adds scale, size and output folder for
  // the images. The theme differs: here the default is both, while bar_run has dark, so the two
  // lists cannot simply be shared.
  std::vector<Prop> previewProps = {
      {"source", "string", ".bar XML source (optional if id is provided)"},
      {"id", "string", "saved .bar component id (optional if source is provided)"},
      {"lang", "string", "zh or en (default zh)"},
      {"theme", "string", "both (default), light, or dark"},
      {"scale", "integer", "render scale factor 1..3 (default 2)"},
      {"width", "integer", "optional width override in DIP (220..640)"},
      {"height", "integer", "optional height override in DIP (120..960)"},
      {"outputDir", "string", "optional directory where PNG files are written (defaults to temp dir)"},
      {"inputs", "object", "optional input values map"},
      {"cookies", "array", "optional seed cookies", objects},
      {"cookieHeader", "string", "optional Cookie header string (requires cookieURL)"},
      {"cookieURL", "string", "target URL for cookieHeader"},
      {"curl", "string", "optional curl command to extract seed cookies from"},
      {"useSavedState", "boolean", "clone saved cookies and storage of id into sandbox memory"},
      {"storage", "object", "optional initial KV storage values"},
      {"mockFetch", "object", "optional mockFetch map"},
      {"allowNetwork", "boolean", "allow real network calls (default false)"},
      {"mockCommands", "object", "optional mockCommands map"},
      {"mockCommandStyles", "object", "optional map of command id/'*' -> DisplayStyle for $vantle.command.style"},
      {"allowCommands", "boolean", "allow executing saved desktop commands (default false)"},
      {"waitScheduled", "boolean", "wait for async scheduled(env) (default true)"},
      {"timeoutMs", "integer", "execution timeout in ms (500..15000, default 5000)"},
      {"actionID", "string", "optional action ID to invoke before taking preview screenshot"},
      {"actionArg", "", "optional argument for actionID (e.g. tab value or switch boolean)"},
  };
  return {
      tool("bar_guide",
           "Read this before developing a .bar menubar component. Documents the XML schema, permissions (including "
           "wildcard domains), inputs, the script module lifecycle, the persistent cookie jar, the $vantle.storage, "
           "$vantle.cookies and localStorage interfaces, panel components, and the MCP test workflow."),
      tool("bar_list",
           "List all .bar menubar components with metadata, permissions, input schemas, placements, cookie counts, "
           "and storage key counts."),
      tool("bar_get",
           "Read one .bar component's XML source, parsed spec, placement, input values, cookie count, and storage "
           "keys.",
           {id, {"includeSecrets", "boolean", "include password input values unmasked (default false)"}}, {"id"}),
      tool("bar_delete", "Delete a user-created .bar component along with its persisted cookies, storage, and placement.",
           {id}, {"id"}),
      tool("bar_check",
           "Validate .bar XML, permissions, inputs, compile its ES module, and verify initial render(env) without "
           "saving.",
           {{"source", "string", "the .bar XML document"}, {"lang", "string", "zh or en (default zh)"}}, {"source"}),
      tool("bar_run",
           "Execute a .bar component (by source or saved id) in an isolated sandbox with optional mockFetch (which "
           "may set cookies), seed cookies or a curl command, storage, inputs, real network access, theme, and an "
           "action to invoke with its argument. Never changes the cookies or storage on disk.",
           runProps),
      tool("bar_templates",
           "List curated reference style templates for .bar menubar components (native-glass, bento-glass, "
           "quota-ring, utility-switchboard, ops-feed, matrix-minimal) with design notes."),
      tool("bar_template_get", "Read full XML source and design notes for one reference .bar style template by id.",
           {{"id", "string", "template id from bar_templates"}}, {"id"}),
      tool("bar_preview",
           "Render a .bar component (by source or saved id) in an isolated headless sandbox to Light and/or Dark PNG "
           "screenshots plus an automatic visual/contrast/layout audit report.",
           previewProps),
      tool("bar_cookies_get", "Inspect persisted cookies for a .bar component (values masked by default).",
           {id,
            {"domain", "string", "optional domain filter"},
            {"includeValues", "boolean", "return raw cookie values instead of masked values (default false)"}},
           {"id"}),
      tool("bar_cookies_set",
           "Import or set persisted cookies for a .bar component from a curl command, a Cookie header + url, or "
           "structured cookie objects.",
           {id,
            {"curl", "string", "curl command containing -b or -H 'Cookie: ...'"},
            {"cookieHeader", "string", "Cookie header string (e.g. 'a=1; b=2')"},
            {"url", "string", "target http/https URL when using cookieHeader"},
            {"cookies", "array", "structured cookies [{name, value, domain, path, secure, httpOnly, expires}]",
             objects}},
           {"id"}),
      tool("bar_cookies_clear",
           "Clear persisted cookies for a .bar component (all cookies, or only those matching domain).",
           {id, {"domain", "string", "optional domain filter; omit to clear all"}}, {"id"}),
      tool("bar_storage_get", "Read persisted KV storage for a .bar component (one key or all keys).",
           {id, {"key", "string", "optional key; omit to return all entries"}}, {"id"}),
      tool("bar_storage_set", "Write one key or a map of values into a .bar component's persisted KV storage.",
           {id,
            {"key", "string", "key name (with value)"},
            {"value", "string", "string value (with key)"},
            {"values", "object", "map of key -> value pairs"}},
           {"id"}),
      tool("bar_storage_clear", "Delete one key or clear all persisted KV storage for a .bar component.",
           {id, {"key", "string", "optional key to delete; omit to clear all"}}, {"id"}),
  };
}

// Passes a call on to the function behind its name. Functions that need saved data receive the
// ToolCall, while the guide, the check and the two template tools work without it.
CallResult callBar(const ToolCall& s, std::string_view name, const Args& args) {
  if (name == "bar_guide") return barGuide();
  if (name == "bar_list") return barList(s);
  if (name == "bar_get") return barGet(s, args);
  if (name == "bar_delete") return barDelete(s, args);
  if (name == "bar_check") return barCheck(args);
  if (name == "bar_run") return callBarRun(s, args);
  if (name == "bar_templates") return barTemplates();
  if (name == "bar_template_get") return barTemplateGet(args);
  if (name == "bar_preview") return callBarPreview(s, args);
  if (name == "bar_cookies_get") return cookiesGet(s, args);
  if (name == "bar_cookies_set") return cookiesSet(s, args);
  if (name == "bar_cookies_clear") return cookiesClear(s, args);
  if (name == "bar_storage_get") return storageGet(s, args);
  if (name == "bar_storage_set") return storageSet(s, args);
  if (name == "bar_storage_clear") return storageClear(s, args);
  // A name that is not in this group gives nullopt, which a caller can tell apart from a tool that
  // ran and returned an error.
  return std::nullopt;
}

}  // namespace vf::mcpsvc
