/*
 * Turns a widget's source into a Script with decoded metadata, and runs its render function on a
 * JSON context built from a RenderInput. CompileLang and Run share one path: callOnce evaluates
 * the module in a new runtime and returns JSON, then decode makes it a record or an error naming
 * the function. No JavaScript state is kept in the Script, so a run evaluates the module from its
 * source again. The context is appended to one string, with nested ObjectText scopes supplying
 * braces and commas.
 */
#include <utility>

#include "internal/base/clock.h"
#include "internal/base/format.h"
#include "internal/engine/engine.h"
#include "internal/engine/finish.h"
#include "internal/js/js.h"
#include "internal/js/log.h"

namespace vf::engine {

namespace {

// One call of an exported function in a fresh runtime: define log, load the
// module, call fn with the JSON argument. log gathers the lines logged from
// the module's top-level code on, also when the call fails.
vf::Result<Json> callOnce(const vf::Context& ctx, std::string_view name, std::string_view source, std::string_view fn,
                          std::string_view arg, js::Log& log, bool* hasRender,
                          std::span<const js::Runtime::LazyMember> lazy = {}) {
  auto rt = VF_TRY(js::NewRuntime({.HeapLimit = MemoryLimit}));
  // The callback holds log by reference, so the caller's Log has to outlive the runtime. An error
  // from Append goes back to the script as an exception it can catch.
  VF_TRY(rt->SetGlobal("log", rt->NewFunction("log", 0, [&log](js::Args& a) -> vf::Result<js::Value> {
    VF_TRY(log.Append(a));
    return js::Value();
  })));
  js::Module mod = VF_TRY(rt->Compile(ctx, name, source));
  VF_TRY(rt->Load(ctx, mod));
  // Asked after loading and before the call, so the flag is set even when fn itself then fails.
  if (hasRender) *hasRender = rt->HasExport(mod, "render");
  return rt->CallExport(ctx, mod, fn, arg, lazy);
}

// The record fn's value decodes into; a value that does not fit is "%s()
// returned an unexpected value: %w".
template <class T>
vf::Result<T> decode(std::string_view fn, vf::Result<Json> value) {
  // Only the two errors about the returned value are reworded. Others, such as a thrown exception,
  // a syntax error or a deadline, pass through unchanged, so Is still recognises them.
  if (!value) {
    if (Is(value.error(), js::ErrPromise)) return Errorf("%s() returned a promise: it must return a plain object", fn);
    if (Is(value.error(), js::ErrNotJSON)) return Errorf("%s() returned an unexpected value: %w", fn, value.error());
    return value.error();
  }
  auto rec = T::fromJson(*value);
  if (!rec) return Errorf("%s() returned an unexpected value: %w", fn, rec.error());
  return rec;
}

// A raw JSON answer as it goes into the context: empty is null, and text that
// is JSON only once invalid UTF-8 is replaced is written again.
vf::Result<std::string> rawJson(std::string_view raw, std::string_view what, std::string_view name) {
  if (raw.empty()) return std::string("null");
  // Valid text is copied as it stands, so its spelling survives: 2.50 stays 2.50 in the context.
  if (Json::accept(raw)) return std::string(raw);
  auto j = json::Parse(raw);
  if (!j) return Errorf("engine: %s %q is not JSON: %w", what, name, j.error());
  return json::Dump(*j);
}

// Writes one JSON object into a string it does not own. The constructor opens the brace and the
// destructor closes it, so a nested object must go out of scope before its parent gets another
// key. After key() the caller appends exactly one value to the returned string: keys a and b with
// values 1 and 2 give {"a":1,"b":2}. Repeated keys are not detected.
class ObjectText {
 public:
  explicit ObjectText(std::string& out) : out_(out) { out_ += '{'; }
  ~ObjectText() { out_ += '}'; }
  std::string& key(std::string_view k) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += json::Dump(Json(k));
    out_ += ':';
    return out_;
  }

 private:
  std::string& out_;
  bool first_ = true;
};

// Members follow the map's own iteration order, and an empty map gives {}. The value callback must
// append one complete JSON value.
template <class M, class F>
void writeMap(std::string& out, const M& m, F&& value) {
  ObjectText o(out);
  for (const auto& [k, v] : m) value(o.key(k), v);
}

// The render context's text. With metricsApart the metrics are written there
// and their member holds null: the script reads them lazily.
vf::Result<std::string> contextText(const RenderInput& in, std::string* metricsApart) {
  std::string out;
  out.reserve(4096);
  // The first bad source or history entry is remembered while writing goes on with null in its
  // place, so the nested scopes close normally and the error is returned at the end.
  std::optional<vf::Error> bad;
  {
    // The enclosing block ends before out is returned, because the closing brace is only written
    // when this object is destroyed.
    ObjectText o(out);
    const bool dark = in.Theme == "dark";
    o.key("now") += std::to_string(UnixMs(in.Now.At));
    o.key("lang") += json::Dump(Json(in.Lang.empty() ? std::string("zh") : in.Lang));
    o.key("theme") += dark ? "\"dark\"" : "\"light\"";
    o.key("dark") += dark ? "true" : "false";
    o.key("platform") += json::Dump(Json{{"os", in.OS}, {"kind", in.Kind}});
    {
      // The list of grants becomes an object of true values, so a script can test
      // ctx.granted.network directly.
      ObjectText granted(o.key("granted"));
      for (const std::string& need : in.Granted) granted.key(need) += "true";
    }
    o.key("tzOffset") += std::to_string(in.TZOffset);
    writeMap(o.key("view"), in.View, [](std::string& s, double v) { s += json::Dump(Json(v)); });
    o.key("page") += std::to_string(in.Page);
    writeMap(o.key("feeds"), in.Feeds, [](std::string& s, const FeedData& f) { s += json::Dump(f.toJson()); });
    writeMap(o.key("commands"), in.Commands,
             [](std::string& s, const CommandData& c) { s += json::Dump(c.toJson()); });
    writeMap(o.key("credentials"), in.Credentials, [](std::string& s, const Json& c) { s += json::Dump(c); });
    writeMap(o.key("usage"), in.Usage, [](std::string& s, const Json& u) { s += json::Dump(u); });
    std::string& metrics = o.key("metrics");
    if (metricsApart) metrics += "null";
    // Written point by point, as Point::toJson would give them: a board's
    // metrics go into every run's context.
    writeMap(metricsApart ? *metricsApart : metrics, in.Metrics, [](std::string& s, const std::vector<Point>& pts) {
      s += '[';
      for (size_t i = 0; i < pts.size(); i++) {
        s += i > 0 ? ",{\"t\":" : "{\"t\":";
        s += std::to_string(pts[i].T);
        s += ",\"v\":";
        s += json::Dump(Json(pts[i].V));
        s += '}';
      }
      s += ']';
    });
    writeMap(o.key("settings"), in.Settings, [](std::string& s, const Json& v) { s += json::Dump(v); });
    {
      ObjectText sources(o.key("sources"));
      for (const auto& [name, raw] : in.Sources) {
        auto r = rawJson(raw, "source", name);
        if (!r && !bad) bad = r.error();
        sources.key(name) += r ? *r : std::string("null");
      }
    }
    writeMap(o.key("sourceInfo"), in.SourceInfo,
             [](std::string& s, const engine::SourceInfo& i) { s += json::Dump(i.toJson()); });
    {
      ObjectText history(o.key("history"));
      for (const auto& [name, pts] : in.History) {
        std::string& h = history.key(name);
        h += '[';
        for (size_t i = 0; i < pts.size(); i++) {
          auto r = rawJson(pts[i].V, "history of source", name);
          if (!r && !bad) bad = r.error();
          h += format("%s{\"t\":%d,\"v\":%s}", i > 0 ? "," : "", pts[i].T, r ? *r : std::string("null"));
        }
        h += ']';
      }
    }
    writeMap(o.key("vars"), in.Vars, [](std::string& s, const std::string& v) { s += json::Dump(Json(v)); });
    // A missing probe is an empty object, so reading ctx.netprobe.hero gives undefined instead of
    // throwing.
    o.key("netprobe") += in.NetProbe.is_null() ? std::string("{}") : json::Dump(in.NetProbe);
  }
  if (bad) return *bad;
  return out;
}

}  // namespace

vf::Result<std::string> RenderContext(const RenderInput& in) { return contextText(in, nullptr); }

vf::Result<Script> CompileLang(const vf::Context& ctx, std::string_view name, std::string_view source,
                               std::string_view lang) {
  // One deadline covers loading the module and calling meta together, and a caller's context that
  // ends sooner still applies.
  auto [bounded, cancel] = WithTimeoutCancel(ctx, CallTimeout);
  CancelGuard guard(cancel);
  Script s;
  s.name_ = std::string(name);
  s.source_ = std::string(source);
  js::Log logs;  // meta's lines are not kept
  const std::string arg = json::Dump(Json{{"lang", std::string(lang)}});
  auto meta = decode<Meta>("meta", callOnce(bounded, name, source, "meta", arg, logs, &s.hasRender_));
  if (!meta) {
    // A syntax error already starts with its position, such as widget.js:2:17, so it is returned
    // bare. Other failures get the meta() prefix and stay wrapped for Is.
    if (Is(meta.error(), js::ErrSyntax)) return meta.error();
    return Errorf("meta(): %w", meta.error());
  }
  s.Meta = std::move(*meta);
  return s;
}

// Nothing is compiled or called here, so a mistake in the source first shows up in Run.
Script WithMeta(std::string_view name, std::string_view source, engine::Meta meta) {
  Script s;
  s.name_ = std::string(name);
  s.source_ = std::string(source);
  s.Meta = std::move(meta);
  return s;
}

RunOutput Script::Run(const vf::Context& ctx, const RenderInput& in) const {
  RunOutput out;
  auto [bounded, cancel] = WithTimeoutCancel(ctx, CallTimeout);
  CancelGuard guard(cancel);
  // Few scripts read the metrics, the largest part of most contexts.
  std::string metrics;
  auto text = contextText(in, &metrics);
  if (!text) {
    out.Err = text.error();
    return out;
  }
  js::Log logs;
  // Supplies the member that contextText left as null in the main text.
  const js::Runtime::LazyMember lazy[] = {{"metrics", metrics}};
  auto res = decode<engine::Result>("render", callOnce(bounded, name_, source_, "render", *text, logs, nullptr, lazy));
  if (!res) {
    out.Result.Logs = logs.Take();
    out.Err = res.error();
    return out;
  }
  out.Result = std::move(*res);
  // Set after the move above, which replaces the whole Result and would discard lines stored
  // earlier.
  out.Result.Logs = logs.Take();
  finishChart(out.Result.Chart, in.TZOffset);
  finishCalendar(out.Result, in);
  return out;
}

}  // namespace vf::engine
