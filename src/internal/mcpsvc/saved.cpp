// The saved state of one tool call, and the read-only view without secrets.

#include "internal/mcpsvc/saved.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "internal/bar/bar.h"
#include "internal/bar/cookie_jar.h"
#include "internal/bar/kv_store.h"
#include "internal/base/text.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/cred/manager.h"
#include "internal/feed/feed.h"
#include "internal/feed/mux.h"
#include "internal/net/http.h"
#include "internal/net/url.h"
#include "internal/store/store.h"

namespace vf::mcpsvc {

namespace {

// Gives one tool call its access to the data folder, the credentials and the network, with a
// read-only form that withholds values. ToolCall builds a SavedState from the server and passes
// the mode on to it; each accessor there opens what it needs on demand and, in read-only mode,
// returns a refusal or a copy that has been through the *Shown functions. Those functions fill a
// fresh object field by field, so a field nobody copies keeps its default. The credential path
// joins the manager's records with what the stored scripts declare, which is why it opens the
// store as well.
Error readOnlyState() { return Error("MCP 服务器现在是只读的"); }

// What a read-only call fetches with: nothing leaves, whatever the address.
class noNetwork final : public net::RoundTripper, public feed::Fetcher {
 public:
  Result<net::Response> RoundTrip(const Context&, const net::Request&) override { return readOnlyNetworkError(); }
  Result<std::string> Fetch(const Context&, const feed::Request&) override { return readOnlyNetworkError(); }
};

// The settings a read-only view shows, field by field: a field added later
// stays out until someone decides that it holds no secret. The sync token,
// the MCP key and the usage keys are never copied.
store::Settings settingsShown(const store::Settings& in) {
  store::Settings out;
  out.WeightUnit = in.WeightUnit;
  out.Lang = in.Lang;
  out.Skin = in.Skin;
  out.ThemeMode = in.ThemeMode;
  out.ContentWidth = in.ContentWidth;
  out.SidebarCollapsed = in.SidebarCollapsed;
  out.FloatingBar = in.FloatingBar;
  out.FloatingBarX = in.FloatingBarX;
  out.FloatingBarY = in.FloatingBarY;
  out.FloatingBarHasXY = in.FloatingBarHasXY;
  out.Grants = in.Grants;
  out.GrantScopes = in.GrantScopes;
  out.UpdateSource = in.UpdateSource;
  out.AllowExec = in.AllowExec;
  out.Offline = in.Offline;
  out.RemindAt = in.RemindAt;
  out.CommunityURL = in.CommunityURL;
  out.Username = in.Username;
  out.MCP.Enabled = in.MCP.Enabled;
  out.MCP.Port = in.MCP.Port;
  out.MCP.LAN = in.MCP.LAN;
  out.MCP.ReadOnly = in.MCP.ReadOnly;
  out.MCP.PublicURL = in.MCP.PublicURL;
  // Each entry is rebuilt from its two budget fields, so the id stays listed while the other usage
  // fields fall back to their defaults.
  for (const auto& [id, usage] : in.Usage) {
    out.Usage[id] = {.Budget = usage.Budget, .BlockBudget = usage.BlockBudget};
  }
  out.CardSizes = in.CardSizes;
  out.CardBoxes = in.CardBoxes;
  out.CardOrder = in.CardOrder;
  out.LegendHidden = in.LegendHidden;
  out.CardStyles = in.CardStyles;
  out.MenuBar = in.MenuBar;
  out.ScriptVars = in.ScriptVars;  // password inputs are cleared by the caller
  out.CardScale = in.CardScale;
  out.BarPlacements = in.BarPlacements;
  out.HomeViews = in.HomeViews;
  out.ActiveHomeView = in.ActiveHomeView;
  out.NetworkViewSeeded = in.NetworkViewSeeded;
  out.CredOwnersAdopted = in.CredOwnersAdopted;
  // Must be carried over: dropSecrets replaces the settings with this copy first and only then
  // reads PasswordVars from it. Without this line the password inputs the store lists would no
  // longer be known when ScriptVars is cleared.
  out.PasswordVars = in.PasswordVars;
  out.Holders = in.Holders;
  return out;
}

// The content of data.json with every secret it holds taken out.
void dropSecrets(store::fileData& f) {
  // The settings are replaced before anything else, so the code below works on the reduced copy.
  // ScriptVars arrives here with its values still in it and is blanked further down.
  f.Settings = settingsShown(f.Settings);
  store::Settings& set = f.Settings;
  // Password inputs: those the store keeps as secrets, and those a
  // component declares (a value stored before the declaration counts too).
  std::map<std::string, std::set<std::string>> passwords = set.PasswordVars;
  // Adds to the stored list and never removes from it: a component that does not parse contributes
  // no names, but the names already in PasswordVars still apply to it.
  for (const store::Script& sc : f.Scripts) {
    if (!sc.IsBar()) continue;
    auto spec = bar::Parse(sc.Source);
    if (!spec) continue;
    for (const bar::InputSpec& in : spec->Inputs) {
      if (in.Type == "password") passwords[sc.ID].insert(in.Name);
    }
  }
  for (const auto& [id, keys] : passwords) {
    auto vars = set.ScriptVars.find(id);
    if (vars == set.ScriptVars.end()) continue;
    // Only the value is emptied. The key stays, so a reader can tell an input that was filled in
    // from one that was never stored.
    for (const std::string& key : keys) {
      if (auto v = vars->second.find(key); v != vars->second.end()) v->second.clear();
    }
  }
  // The shown copy is complete before it is assigned, so overwriting the element it was read from
  // is fine.
  for (feed::Source& feed : f.Feeds) feed = feedShown(feed);
  for (cmdrun::Spec& c : f.Commands) c = commandShown(c);
}

// Reads one word of a command line as the shell would: quotes and
// backslashes taken out; it ends at white space or a command separator.
std::string shellWord(std::string_view s, size_t& i) {
  // The position i is the caller's and moves past the word, so repeated calls walk through the
  // command. Leading white space and separators are skipped first; at the end of the text the
  // result is an empty word.
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  auto separator = [](char c) { return c == ';' || c == '|' || c == '&'; };
  while (i < s.size() && (space(s[i]) || separator(s[i]))) ++i;
  std::string w;
  while (i < s.size() && !space(s[i]) && !separator(s[i])) {
    const char c = s[i++];
    if (c == '\\' && i < s.size()) {
      w += s[i++];
    } else if (c == '\'' || c == '"') {
      // Spaces and separators inside quotes do not end the word, so A="x y" is read whole as A=x
      // y. Only double quotes drop a backslash and keep what follows it; in single quotes it is an
      // ordinary character. A quote that is never closed runs to the end of the text.
      while (i < s.size() && s[i] != c) {
        if (c == '"' && s[i] == '\\' && i + 1 < s.size()) ++i;
        w += s[i++];
      }
      // Steps over the closing quote without ending the word, so "a b"c becomes a bc.
      if (i < s.size()) ++i;
    } else {
      w += c;
    }
  }
  return w;
}

// Tells a NAME=value prefix from the program. A_1=x counts; =x (no name), 1A=x (leading digit) and
// a-b=x (a character outside letters, digits and underscore) do not. An empty word has no equals
// sign and gives false, which is what ends the loop in programShown.
bool assignment(std::string_view w) {
  const size_t eq = w.find('=');
  if (eq == 0 || eq == std::string_view::npos) return false;
  // Reading w[0] needs the check above: an equals sign found past position 0 means the word is not
  // empty. The cast is needed because isdigit and isalnum are undefined for negative char values.
  if (std::isdigit(static_cast<unsigned char>(w[0]))) return false;
  return std::all_of(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(eq),
                     [](char c) { return c == '_' || std::isalnum(static_cast<unsigned char>(c)); });
}

// The credential specs a widget script declares; nothing when it does not
// pass the plugin check.
std::vector<cred::Spec> declaredCredentials(const std::string& id, const std::string& source) {
  auto meta = plugins::CheckSource(Context::Background(), id + ".js", source);
  if (!meta) return {};
  std::vector<cred::Spec> specs;
  for (const auto& j : meta->Credentials) {
    // An entry that cannot be read as a spec is skipped, and the others of the same script are
    // still returned.
    if (auto spec = cred::Spec::fromJson(j)) specs.push_back(std::move(*spec));
  }
  return specs;
}

}  // namespace

// Takes words until one is not an assignment. For TOKEN=abc /usr/bin/curl -v the first word is
// passed over, the second ends the loop and the result is curl; the arguments are never read. A
// command with nothing but assignments ends with an empty word, so no value of theirs is returned.
std::string programShown(std::string_view command) {
  size_t i = 0;
  std::string w;
  do {
    w = shellWord(command, i);
  } while (assignment(w));
  // For /usr/bin/curl the last slash is at position 8, so nine characters go and curl remains. A
  // word without a slash is kept whole.
  if (const size_t slash = w.rfind('/'); slash != std::string::npos) w.erase(0, slash + 1);
  return w;
}

std::string addressShown(std::string_view address) {
  const std::string_view trimmed = text::TrimSpace(address);
  // Checked before the URL parser, because what follows exec: is a command line. The prefix
  // matches in any case but is written back in lower case, and substr(0, 5) also works on an
  // address shorter than five characters.
  if (text::ToLower(trimmed.substr(0, 5)) == "exec:") return "exec:" + programShown(trimmed.substr(5));
  auto u = net::ParseURL(trimmed);
  // An address that does not parse cannot be split into parts to keep or drop, so none of it is
  // shown.
  if (!u) return "";
  net::URL out;
  out.Scheme = u->Scheme;
  out.Host = u->Host;
  out.Path = u->Path;
  out.RawPath = u->RawPath;
  // Walks the raw query without decoding it, so names keep their escapes and their order. The
  // query a=1&&b=2 becomes a=&b=: the empty part between the two ampersands is skipped, and an
  // ampersand is written only once something stands before it.
  for (std::string_view rest = u->RawQuery; !rest.empty();) {
    const size_t amp = rest.find('&');
    const std::string_view part = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (part.empty()) continue;
    if (!out.RawQuery.empty()) out.RawQuery += '&';
    out.RawQuery += part.substr(0, part.find('='));
    out.RawQuery += '=';
  }
  return out.String();
}

feed::Request requestShown(const feed::Request& r) {
  feed::Request out;
  out.Method = r.Method;
  out.URL = addressShown(r.URL);
  // Indexing the map with a new name inserts it with an empty value; the statement has no other
  // purpose. Cookies below and the environment in commandShown work the same way.
  for (const auto& [name, value] : r.Headers) out.Headers[name];
  for (const auto& [name, value] : r.Cookies) out.Cookies[name];
  return out;
}

feed::Source feedShown(const feed::Source& f) {
  feed::Source out;
  out.ID = f.ID;
  out.Name = f.Name;
  out.Request = requestShown(f.Request);
  out.Extract = f.Extract;
  out.Names = f.Names;
  out.Every = f.Every;
  out.Agg = f.Agg;
  // Fallbacks are full requests with their own address, headers and cookies, so each goes through
  // the same reduction as the main one.
  for (const feed::Request& r : f.Fallbacks) out.Fallbacks.push_back(requestShown(r));
  out.Timeout = f.Timeout;
  out.Retries = f.Retries;
  return out;
}

cmdrun::Spec commandShown(const cmdrun::Spec& c) {
  cmdrun::Spec out;
  out.ID = c.ID;
  out.Name = c.Name;
  out.Description = c.Description;
  out.Shell = c.Shell;
  out.Command = programShown(c.Command);
  out.WorkDir = c.WorkDir;
  for (const auto& [name, value] : c.Env) out.Env[name];
  for (const cmdrun::Param& p : c.Params) {
    cmdrun::Param shown;
    shown.Key = p.Key;
    shown.Label = p.Label;
    shown.Type = p.Type;
    // Free text defaults may hold anything the user typed, so for types other than these two
    // Default stays empty.
    if (p.Type == "number" || p.Type == "select") shown.Default = p.Default;
    shown.Placeholder = p.Placeholder;
    shown.Options = p.Options;
    shown.Required = p.Required;
    out.Params.push_back(std::move(shown));
  }
  out.Extract = c.Extract;
  out.Every = c.Every;
  out.Timeout = c.Timeout;
  out.MaxHistory = c.MaxHistory;
  out.Display = c.Display;
  out.Builtin = c.Builtin;
  return out;
}

bar::StoredCookie cookieShown(const bar::StoredCookie& c) {
  bar::StoredCookie out;
  out.Name = c.Name;
  out.Domain = c.Domain;
  out.Path = c.Path;
  out.Expires = c.Expires;
  out.Secure = c.Secure;
  out.HttpOnly = c.HttpOnly;
  out.SameSite = c.SameSite;
  return out;
}

bool secretHeader(std::string_view name) {
  // Lower case first, so X-Api-Key matches through "key". The substring tests are broad on purpose
  // of coverage: a name that merely contains one of the words counts too.
  const std::string n = text::ToLower(name);
  return n == "authorization" || n == "cookie" || n.find("token") != std::string::npos ||
         n.find("secret") != std::string::npos || n.find("key") != std::string::npos;
}

// With writing allowed the record passes through unchanged. Otherwise a field missing from this
// list reaches the tool with its default value, so a new field of cred::Record has to be added
// here before a read-only call can see it.
cred::Record CredentialView::shown(const cred::Record& r) const {
  if (!withoutSecrets_) return r;
  cred::Record out;
  out.Spec = r.Spec;
  out.Status = r.Status;
  out.HasSecret = r.HasSecret;
  out.StorageBackend = r.StorageBackend;
  out.LastProvider = r.LastProvider;
  out.UpdatedAt = r.UpdatedAt;
  out.CookieCount = r.CookieCount;
  out.CookieNames = r.CookieNames;
  out.LastError = r.LastError;
  out.LastStatusCode = r.LastStatusCode;
  return out;
}

std::vector<cred::Record> CredentialView::List() const {
  // Declared entries go in first and the manager's records overwrite them, so a real record wins
  // when both have the same id. The map also puts the result in id order.
  std::map<std::string, cred::Record> all = declared_;
  for (auto& r : m_->List()) all.insert_or_assign(r.Spec.ID, std::move(r));
  std::vector<cred::Record> out;
  for (const auto& [id, r] : all) out.push_back(shown(r));
  return out;
}

std::optional<cred::Record> CredentialView::Get(std::string_view id) const {
  // Same precedence as List: the manager's record first, the declared one only when there is none.
  if (auto r = m_->Get(id)) return shown(*r);
  if (auto it = declared_.find(text::Trimmed(id)); it != declared_.end()) return shown(it->second);
  return std::nullopt;
}

std::string CredentialView::BackendName() const { return m_->BackendName(); }

Result<std::optional<cred::RuntimeData>> CredentialView::Runtime(std::string_view id) const {
  // Refused before the manager is asked, so no runtime values are read in this mode.
  if (withoutSecrets_) return readOnlyState();
  return m_->RuntimeDataOf(id);
}

SavedState::SavedState(const Server& s, bool withoutSecrets)
    : dir_(s.DataDir), secrets_(s.Secrets), credManager_(s.CredManager), withoutSecrets_(withoutSecrets) {}

Result<std::unique_ptr<store::Store>> SavedState::store() const {
  if (!withoutSecrets_) return store::Store::Open(dir_, secrets_);
  auto st = VF_TRY(store::Store::OpenReadOnly(dir_, secrets_));
  // The callback reduces the data of the detached copy, so the caller gets a store whose contents
  // have already been through dropSecrets. Each call opens the data again; a tool that needs
  // several things from it should keep the returned store.
  return st->DetachedCopy([](store::fileData& f) { dropSecrets(f); });
}

// The holder of the stored id, whose folder the tools open.
Result<std::string> SavedState::holderOf(std::string_view id) const { return store::ReadHolder(dir_, id); }

// An id without a stored holder has no state: its own folder holds only what
// was kept before holders, which the app's adoption reads and nothing else.
Result<std::unique_ptr<bar::CookieJar>> SavedState::cookiesOf(std::string_view id, const std::string& holder) const {
  if (holder.empty()) return bar::CookieJar::New("");
  auto jar = VF_TRY(bar::CookieJar::New(bar::CookiesPath(dir_.string(), id, holder)));
  if (!withoutSecrets_) return jar;
  auto shown = VF_TRY(bar::CookieJar::New(""));
  // The jar in memory is filled only with copies whose value is empty. The result of Set is
  // dropped, so one cookie it does not accept does not fail the whole call.
  for (const bar::StoredCookie& c : jar->List()) (void)shown->Set(cookieShown(c));
  return shown;
}

Result<std::unique_ptr<bar::KVStore>> SavedState::storageOf(std::string_view id, const std::string& holder) const {
  if (holder.empty()) return bar::KVStore::New("");
  auto kv = VF_TRY(bar::KVStore::New(bar::StoragePath(dir_.string(), id, holder)));
  if (!withoutSecrets_) return kv;
  // Values are kept here, unlike in cookiesOf. The clone is there so that changes made through it
  // stay in memory.
  return kv->CloneInMemory();
}

Result<std::unique_ptr<bar::CookieJar>> SavedState::cookies(std::string_view id) const {
  return cookiesOf(id, VF_TRY(holderOf(id)));
}
Result<std::unique_ptr<bar::KVStore>> SavedState::storage(std::string_view id) const {
  return storageOf(id, VF_TRY(holderOf(id)));
}
Result<std::unique_ptr<bar::CookieJar>> SavedState::cookies(const store::Script& sc) const {
  // Uses the holder the script was loaded with, so the folder matches the store the caller has
  // already read.
  return cookiesOf(sc.ID, sc.Holder);
}
Result<std::unique_ptr<bar::KVStore>> SavedState::storage(const store::Script& sc) const {
  return storageOf(sc.ID, sc.Holder);
}

Result<std::shared_ptr<cred::Manager>> SavedState::openManager() const {
  std::shared_ptr<cred::Manager> m;
  // A manager supplied by the server comes first, so the tool shares its state instead of opening
  // a second one on the same folder. The hook may be unset or return null; then one is opened
  // here, read-only when the call is.
  if (credManager_) m = credManager_();
  if (!m && withoutSecrets_) m = VF_TRY(cred::Manager::OpenReadOnly(dir_, secrets_));
  if (!m) m = VF_TRY(cred::Manager::NewManager(dir_, secrets_, {}));
  return m;
}

// A read-only call writes nothing, so there the declarations are only
// shown: a declared credential without a record reads "missing" and no file
// is touched.
Result<CredentialView> SavedState::credentials() const {
  CredentialView v;
  v.m_ = VF_TRY(openManager());
  v.withoutSecrets_ = withoutSecrets_;
  auto st = store();
  // When the store cannot be opened the view is still returned: the manager's records can be read,
  // only the declarations are left out.
  if (!st) return v;
  for (const auto& script : (*st)->Scripts()) {
    // Tables declare nothing; component bundles are read by their own
    // package, which this build does not have yet.
    if (script.IsTable() || script.IsBar()) continue;
    auto specs = declaredCredentials(script.ID, script.Source);
    if (specs.empty()) continue;
    if (!withoutSecrets_) {
      v.m_->RegisterSpecs(script.ID, specs);
      continue;
    }
    for (const cred::Spec& raw : specs) {
      // Normalized before the lookup, so the id is compared in the form it would be shown in.
      // Invalid specs and ids that already have a record are skipped.
      cred::Spec n = raw.Normalized();
      if (!n.Validate() || v.m_->Get(n.ID)) continue;
      if (n.SourcePlugin.empty()) n.SourcePlugin = script.ID;
      cred::Record r;
      r.Spec = std::move(n);
      r.Status = std::string(cred::StatusMissing);
      r.StorageBackend = v.m_->BackendName();
      // When two scripts declare the same id, the one later in the store's order replaces the
      // earlier.
      v.declared_.insert_or_assign(r.Spec.ID, std::move(r));
    }
  }
  return v;
}

Result<std::shared_ptr<cred::Manager>> SavedState::credentialManager() const {
  if (withoutSecrets_) return readOnlyState();
  // Goes through credentials() instead of openManager(), so the specs the stored scripts declare
  // are registered before the tool gets the manager.
  auto v = VF_TRY(credentials());
  return v.m_;
}

cmdrun::HistoryStore SavedState::commandHistory() const { return cmdrun::HistoryStore(dir_ / "commands"); }

plugins::Listing SavedState::listPlugins(const Context& ctx) const { return plugins::List(ctx, dir_); }

Result<plugins::Plugin> SavedState::readPlugin(const Context& ctx, std::string_view id) const {
  return plugins::readPlugin(ctx, plugins::PluginDir(dir_, id));
}

std::vector<std::string> SavedState::listIcons() const { return plugins::ListIcons(dir_); }

Result<std::filesystem::path> SavedState::writableFolder() const {
  if (withoutSecrets_) return readOnlyState();
  return dir_;
}

Error readOnlyNetworkError() {
  return Permanent(Error("MCP 服务器现在是只读的，不发出网络请求"));
}

ToolCall::ToolCall(const Server& s, bool readOnly)
    : observe_(s.Observe),
      act_(readOnly ? std::nullopt : std::optional(s.Act)),
      saved_(s, readOnly) {
  if (readOnly) {
    // One object serves as both transport and feed fetcher. Because feedFetcher_ is then set,
    // feedFetcher() returns it at once and never reaches the branch that builds a real client,
    // whatever allowExec says.
    auto none = std::make_shared<noNetwork>();
    network_ = none;
    feedFetcher_ = none;
  } else {
    network_ = net::DefaultClient();
    feedFetcher_ = s.FeedFetcher;
  }
}

std::shared_ptr<feed::Fetcher> ToolCall::feedFetcher(bool allowExec) const {
  if (feedFetcher_) return feedFetcher_;
  net::ClientOptions opts;
  opts.Timeout = std::chrono::seconds(10);
  // The lambda captures allowExec by value because the Mux keeps it after this function has
  // returned; a reference to the parameter would dangle.
  return std::make_shared<feed::Mux>(std::make_unique<feed::HTTPFetcher>(std::make_shared<net::Client>(opts)),
                                     [allowExec] { return allowExec; });
}

}  // namespace vf::mcpsvc
