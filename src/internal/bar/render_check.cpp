/*
 * Takes a bundle's text through the steps of a first render and reports what would stop it or
 * deserves a warning. CheckRender parses the text, lets declarationWarnings look over the
 * declarations, then compiles, loads and calls the script in its own runtime and reads the result
 * into a snapshot. The first error ends the check but keeps the spec and the warnings found so
 * far. Script output goes to a CheckLog shared with the runtime's log callback, and its lines are
 * moved into the snapshot at the end.
 */
#include "internal/bar/render_check.h"

#include <set>

#include "internal/bar/bar_internal.h"
#include "internal/bar/cookie_jar.h"
#include "internal/bar/instance.h"
#include "internal/bar/kv_store.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/feed/feed.h"
#include "internal/js/log.h"
#include "internal/net/public_suffix.h"
#include "internal/net/url.h"

namespace vf::bar {

using namespace vf::text;

namespace {

constexpr size_t maxTrayTitle = 12;  // code points the menu bar shows

// Appends to out in a fixed order: network origins, command ids, credentials, inputs. Nothing here
// ends the check, so one bundle can collect several warnings.
void declarationWarnings(const Spec& spec, std::vector<std::string>& out) {
  for (const std::string& origin : spec.Permissions) {
    auto u = net::ParseURL(origin);
    const std::string scheme = u ? ToLower(u->Scheme) : "";
    if (!u || (scheme != "http" && scheme != "https") || TrimSpace(u->Hostname()).empty()) {
      out.push_back(format("invalid network permission origin %q: must be http:// or https:// with host", origin));
      continue;
    }
    // A wildcard lets the component reach every host under the suffix: over
    // a public suffix that is every site registered there.
    const std::string host = ToLower(TrimRight(TrimSpace(u->Hostname()), "."));
    // The host was lowercased and lost its trailing dots, so "*.COM." is tested like "*.com".
    // Dropping the first two characters leaves the part after the wildcard: "*.co.uk" asks about
    // "co.uk".
    if (host.starts_with("*.") && net::IsPublicSuffix(std::string_view(host).substr(2)))
      out.push_back(format("network permission %q covers every site under the public suffix %q", origin,
                           host.substr(2)));
  }
  for (const std::string& raw : spec.CommandPerms) {
    const std::string id = Trimmed(raw);
    if (id != "*" && !feed::ValidID(id)) out.push_back(format("invalid command permission id %q", id));
  }
  for (const cred::Spec& c : spec.Credentials) {
    // An invalid credential gets this one warning; the browser check below reads the normalized
    // form of a valid one.
    if (auto v = c.Validate(); !v) {
      out.push_back(format("invalid credential %q: %v", c.ID, v.error().Message()));
      continue;
    }
    // A browser capture of a component's credential reads only its sites.
    const cred::Spec n = c.Normalized();
    if ((n.Provider == "cdp" || n.Provider == "ego") && TrimSpace(n.Origin).empty() && n.effectiveDomains().empty())
      out.push_back(format("credential %q reads browser cookies (%s) but names no origin or domains: the capture "
                           "will be refused",
                           c.ID, n.Provider));
  }
  std::set<std::string> names;
  for (const InputSpec& in : spec.Inputs) {
    // insert reports false for a name already in the set, so three inputs of one name give two
    // warnings.
    if (!names.insert(in.Name).second) out.push_back(format("duplicate <input name=%q>", in.Name));
    static const std::set<std::string> types = {"string", "select", "number", "boolean", "password"};
    if (!types.contains(in.Type))
      out.push_back(format("unknown input type %q on %q (supported: string, select, number, boolean, password)",
                           in.Type, in.Name));
    if (in.Type == "select" && in.Options.empty())
      out.push_back(format("select input %q has no <option> entries", in.Name));
  }
}

// Every logged line, capped as a widget call's log is: the check of a
// chatty script keeps more than an instance's 64 lines, never unbounded.
struct CheckLog {
  std::vector<std::string> lines;
  size_t bytes = 0;
  bool full = false;

  void Add(std::vector<std::string> more) {
    for (std::string& l : more) {
      if (full) return;
      // Keeps one place for the marker: with a limit of 10 lines, nine are stored and the marker
      // becomes the tenth. A line that would pass the byte limit is dropped whole, and once full
      // is set, later lines are ignored.
      if (lines.size() + 1 >= js::Log::MaxLines || bytes + l.size() > js::Log::MaxBytes) {
        full = true;
        lines.emplace_back(js::Log::Truncated);
        return;
      }
      bytes += l.size();
      lines.push_back(std::move(l));
    }
  }
};

}  // namespace

CheckResult CheckRender(std::string_view text, std::string_view lang) {
  CheckResult res;
  auto parsed = Parse(text);
  if (!parsed) {
    res.Err = parsed.error();
    return res;
  }
  res.Spec = std::move(*parsed);
  const Spec& spec = res.Spec;
  // Checked before the declarations, so an id refused here comes back with no warnings.
  if (spec.ID.find('/') != std::string::npos || spec.ID.find('\\') != std::string::npos ||
      spec.ID.find("..") != std::string::npos) {
    res.Err = Errorf(".bar id %q contains illegal path characters", spec.ID);
    return res;
  }
  declarationWarnings(spec, res.Warnings);
  // Returns a copy of res as it stands, with the spec and the warnings. The snapshot is still
  // empty, because it is filled after the last call of fail.
  auto fail = [&](Error err) {
    res.Err = std::move(err);
    return res;
  };
  // Makes a new deadline at each use, so a slow compile takes no time from load or render.
  auto bound = [] { return WithTimeout(Context::Background(), ScriptCallBound); };

  auto rtMade = js::NewRuntime({.HeapLimit = InstanceHeapLimit});
  if (!rtMade) return fail(rtMade.error());
  js::Runtime& rt = **rtMade;
  auto mod = rt.Compile(bound(), spec.ID + ".js", spec.Script);
  if (!mod) return fail(Errorf("bar script compile error: %w", mod.error()));

  auto jar = CookieJar::New("");
  auto store = KVStore::New("");
  if (!jar || !store) return fail(!jar ? jar.error() : store.error());
  auto reader = loadRenderReader(rt, bound());
  if (!reader) return fail(reader.error());
  // Shared because the callback given to the runtime keeps its own reference while this function
  // reads the lines at the end.
  auto log = std::make_shared<CheckLog>();
  HostDeps deps{.jar = jar->get(), .store = store->get(), .spec = spec};
  deps.log = [log](std::vector<std::string> lines) { log->Add(std::move(lines)); };
  // The globals must exist before the module loads, since its top-level code may already call
  // them, for instance to log.
  if (auto installed = installBarGlobals(rt, std::move(deps)); !installed) return fail(installed.error());

  if (auto l = rt.Load(bound(), *mod); !l) return fail(Errorf("bar script load error: %w", l.error()));
  auto def = rt.Export(*mod, "default");
  if (!def || def->Empty() || rt.KindOf(*def) == js::Kind::Null || rt.KindOf(*def) == js::Kind::Undefined)
    return fail(Error("bar script must export default { render(env) { ... } }"));
  auto render = rt.Get(*def, "render");
  if (!render || !rt.IsCallable(*render))
    return fail(Error("bar default export must provide a callable render(env) method"));

  // There are no saved inputs in a check, so render sees the declared defaults.
  std::map<std::string, std::string> defaults;
  for (const InputSpec& in : spec.Inputs) defaults[in.Name] = in.Default;
  auto envJson = EnvValue(spec, defaults, lang, "dark", false, false, false);
  if (!envJson) return fail(envJson.error());
  auto env = rt.FromJson(*envJson);
  if (!env) return fail(env.error());
  // One deadline covers the call and the reading of its result: turning the result into JSON can
  // run the component's getters and toJSON methods.
  const Context ctx = bound();
  auto out = rt.Call(ctx, *render, *def, std::span(&*env, 1));
  if (!out) return fail(Errorf("initial render(env) failed: %w", out.error()));
  auto read = readRender(rt, ctx, *reader, *out);
  if (!read) return fail(Errorf("invalid render(env) return value: %w", read.error()));

  res.Snapshot = std::move(read->Ex.Snap);
  res.Snapshot.Logs = std::make_shared<const std::vector<std::string>>(std::move(log->lines));
  const auto& tray = res.Snapshot.Tray;
  // RuneCount counts code points, not bytes, so twelve Chinese characters pass although they take
  // 36 bytes in UTF-8.
  if (tray && RuneCount(tray->Title) > maxTrayTitle)
    res.Warnings.push_back(
        format("tray.title %q exceeds 12 characters and will be truncated in the menu bar", tray->Title));
  if (!tray && !res.Snapshot.Panel) res.Warnings.push_back("render(env) returned neither tray nor panel");
  return res;
}

}  // namespace vf::bar
