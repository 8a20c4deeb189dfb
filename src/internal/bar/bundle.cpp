/*
 * Turns the XML source of a bar into a Spec, decides whether a URL or command falls within the
 * permissions it declares, and maps ids and holders to folders under the data directory. Parse
 * fills the Spec and widens its network origins by what the credentials name, using OriginAllowed
 * to see what is already covered. FolderName is the one encoding behind the current on-disk paths;
 * idOfFolder reverses it, and the adopt and sweep functions compare names through it. State sits
 * in bars/ID/HOLDER, and files or folders from older layouts are moved there by rename. An empty
 * data directory means there is no disk state to work on.
 */
#include "internal/bar/bar.h"

#include <charconv>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include <pugixml.hpp>

#include "internal/base/crypto.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/net/url.h"

namespace vf::bar {

using namespace vf::text;
namespace {

// Blank items vanish, so "fetch, ,storage" gives two entries and a missing attribute gives an
// empty list. Order and duplicates are kept.
std::vector<std::string> commaList(std::string_view s) {
  std::vector<std::string> out;
  for (std::string_view item : Split(s, ",")) {
    std::string_view t = TrimSpace(item);
    if (!t.empty()) out.emplace_back(t);
  }
  return out;
}

// pugixml gives an empty value for a missing attribute or node, so absent and empty look the same
// here. The defaults applied in Parse rely on that.
std::string attr(const pugi::xml_node& n, const char* name) { return n.attribute(name).value(); }
std::string trimmedAttr(const pugi::xml_node& n, const char* name) {
  return Trimmed(n.attribute(name).value());
}

// The whole text must be one number: "12x", an empty text and a value outside int64 all give none.
std::optional<int64_t> parseInt(std::string_view s) {
  int64_t v = 0;
  const char* b = s.data();
  const char* e = s.data() + s.size();
  // from_chars takes a minus sign but no plus, so the plus is stepped over by hand.
  if (!s.empty() && *b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || p != e || b == e) return std::nullopt;
  return v;
}

// Go's duration grammar: [-+]? (decimal unit)+, or a bare "0".
std::optional<std::chrono::nanoseconds> parseDuration(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // Zero without a unit has to be taken here, because the loop demands a unit after each number.
  if (s == "0") return std::chrono::nanoseconds(0);
  if (s.empty()) return std::nullopt;
  // Adds up in nanoseconds: "1h30m" is 3600e9 plus 30 * 60e9, so 5.4e12, or 90 minutes.
  long double total = 0;
  while (!s.empty()) {
    size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    size_t intEnd = i;
    size_t fracDigits = 0;
    if (i < s.size() && s[i] == '.') {
      ++i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++fracDigits;
    }
    // "5." and ".5" pass, a lone "." or a unit with no number does not. stold below therefore has
    // at least one digit to read.
    if (intEnd == 0 && fracDigits == 0) return std::nullopt;
    // When the text has a point, a zero is appended, so "1." is read as "1.0" and ".5" as ".50".
    long double num = std::stold(std::string(s.substr(0, i)) + (i == intEnd ? "" : "0"));
    s.remove_prefix(i);
    size_t u = 0;
    while (u < s.size() && !(s[u] >= '0' && s[u] <= '9') && s[u] != '.') ++u;
    // The unit runs to the next digit or point. A bare "5" leaves it empty and ends in the last
    // branch, which is how RefreshDuration gets to try plain seconds.
    std::string_view unit = s.substr(0, u);
    s.remove_prefix(u);
    // Microseconds have three spellings: us, the micro sign and the Greek mu, the last two as
    // their UTF-8 bytes.
    long double scale = 0;
    if (unit == "ns") scale = 1;
    else if (unit == "us" || unit == "\xC2\xB5s" || unit == "\xCE\xBCs") scale = 1e3;
    else if (unit == "ms") scale = 1e6;
    else if (unit == "s") scale = 1e9;
    else if (unit == "m") scale = 60e9;
    else if (unit == "h") scale = 3600e9;
    else return std::nullopt;
    total += num * scale;
    // The bound lies just under the int64 limit of about 9.223e18, so neither the cast nor the
    // negation below can overflow.
    if (total > 9.2e18L) return std::nullopt;
  }
  auto ns = std::chrono::nanoseconds(static_cast<int64_t>(total));
  return neg ? -ns : ns;
}

std::string effectivePort(const net::URL& u) {
  std::string p = u.Port();
  if (!p.empty()) return p;
  return u.Scheme == "https" ? "443" : "80";
}

// Refuses ".." anywhere, so "x..y" fails too, although FolderName keeps that id as it stands. The
// rule decides which old folder names get looked up, so changing it would make legacyFolderName
// miss folders.
bool safeID(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\\') == std::string_view::npos && id.find("..") == std::string_view::npos;
}

// The folder name ids had before names were encoded: trimmed, and an unsafe
// id spelled "bad-<hash>". Not injective (" a" and "a"); read only to move
// such folders to their names now.
std::string legacyFolderName(std::string_view raw) {
  std::string id = Trimmed(raw);
  if (safeID(id)) return id;
  // Eight digest bytes make 16 hex digits after the prefix.
  return "bad-" + HexEncode(crypto::SHA256(id).substr(0, 8));
}

// '%' and '~' must stay out of this set. FolderName uses them as its escape sign and as the mark
// of a digest name, and letting them through would allow two ids to share a folder.
bool folderByteSafe(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

cred::Spec credentialOf(const pugi::xml_node& n, const std::string& componentID) {
  cred::Spec c;
  c.ID = trimmedAttr(n, "id");
  c.Name = trimmedAttr(n, "name");
  c.Type = trimmedAttr(n, "type");
  c.Origin = trimmedAttr(n, "origin");
  c.Provider = trimmedAttr(n, "provider");
  c.LoginURL = trimmedAttr(n, "login-url");
  std::string urlIncludes = attr(n, "ready-url-includes");
  std::string readyCookies = attr(n, "ready-cookies");
  std::string titleIncludes = attr(n, "ready-title-includes");
  // The condition is set as soon as one of the three attributes has text; with none of them, Ready
  // stays as cred::Spec starts it.
  if (!urlIncludes.empty() || !readyCookies.empty() || !titleIncludes.empty()) {
    c.Ready = cred::ReadyCondition{Trimmed(urlIncludes), commaList(readyCookies),
                                   Trimmed(titleIncludes)};
  }
  for (const std::string& item : commaList(attr(n, "refresh-on"))) {
    auto code = parseInt(item);
    // Items that are not HTTP status numbers are dropped without an error: "401, 999, x" leaves
    // 401.
    if (code && *code >= 100 && *code <= 599) c.RefreshOn.push_back(*code);
  }
  c.Cookies = commaList(attr(n, "cookies"));
  c.CookieKey = trimmedAttr(n, "cookie-key");
  c.HeaderName = trimmedAttr(n, "header-name");
  // Kept untrimmed, since a trailing space belongs to the prefix, as in "Bearer ".
  c.HeaderPrefix = attr(n, "header-prefix");
  c.CDPURL = trimmedAttr(n, "cdp-url");
  c.Domains = commaList(attr(n, "domains"));
  // Both attributes feed one list, with the entries of domains first.
  for (std::string& d : commaList(attr(n, "allowed-domains"))) c.Domains.push_back(std::move(d));
  c.SourcePlugin = componentID;
  return c.Normalized();
}

// Adds to the bar's network origins what its credential needs, so the author need not repeat it
// under permissions. An origin already covered, even by a wildcard, is not added again.
void allowCredential(Spec& s, const cred::Spec& c) {
  if (!c.Origin.empty() && !OriginAllowed(c.Origin, s.Permissions)) s.Permissions.push_back(c.Origin);
  for (const std::string& raw : c.Domains) {
    std::string_view d = TrimSpace(raw);
    if (!d.empty() && d.front() == '.') d.remove_prefix(1);
    if (d.empty()) continue;
    std::string origin = "https://" + std::string(d);
    if (!OriginAllowed(origin, s.Permissions)) s.Permissions.push_back(origin);
  }
}

}  // namespace

Json InputOption::toJson() const {
  return json::Writer().Put("value", Value).Put("label", Label).Done();
}

// Name, type and label are written even when empty; the other fields appear only when they hold
// something.
Json InputSpec::toJson() const {
  return json::Writer()
      .Put("name", Name)
      .Put("type", Type)
      .Put("label", Label)
      .PutOmitEmpty("default", Default)
      .PutOmitEmpty("help", Help)
      .PutOmitEmpty("required", Required)
      .PutOmitEmpty("options", Options)
      .Done();
}

// Script is not written, so a reader of this JSON gets the description of the bar but cannot
// rebuild it.
Json Spec::toJson() const {
  return json::Writer()
      .PutOmitEmpty("protocolVersion", ProtocolVersion)
      .PutOmitEmpty("version", Version)
      .Put("id", ID)
      .Put("title", Title)
      .PutOmitEmpty("category", Category)
      .PutOmitEmpty("icon", Icon)
      .PutOmitEmpty("description", Description)
      .PutOmitEmpty("license", License)
      .PutOmitEmpty("homepage", Homepage)
      .PutOmitEmpty("refresh", Refresh)
      .PutOmitEmpty("material", Material)
      .PutOmitEmpty("permissions", Permissions)
      .PutOmitEmpty("commandPerms", CommandPerms)
      .PutOmitEmpty("cookieDomains", CookieDomains)
      .PutOmitEmpty("storage", StoragePerm)
      .PutOmitEmpty("clipboard", ClipboardPerm)
      .PutOmitEmpty("credentials", Credentials)
      .PutOmitEmpty("inputs", Inputs)
      .PutOmitEmpty("scriptAPIs", ScriptAPIs)
      .Done();
}

// A cheap look at the text, so true does not promise that Parse succeeds. Text opening with an XML
// declaration gives false here, though Parse accepts it.
bool IsBarSource(std::string_view text) {
  std::string_view t = TrimSpace(text);
  return t.starts_with("<bar") && t.find("</bar>") != std::string_view::npos;
}

Result<Spec> Parse(std::string_view text) {
  std::string_view src = TrimSpace(text);
  if (src.empty()) return Error("empty .bar source");

  pugi::xml_document doc;
  // parse_ws_pcdata keeps text nodes made of blanks alone, which would otherwise be lost between
  // pieces of the script. Offsets in error messages count from the trimmed text, not from the
  // caller's.
  pugi::xml_parse_result pr = doc.load_buffer(src.data(), src.size(),
                                               pugi::parse_default | pugi::parse_ws_pcdata,
                                               pugi::encoding_utf8);
  if (!pr) {
    return Wrap("invalid .bar xml: " + format("%s at offset %d", pr.description(), pr.offset),
                Error(pr.description()));
  }
  // The first element is taken as the root; further top-level elements after it are ignored.
  pugi::xml_node root = doc.first_child();
  while (root && root.type() != pugi::node_element) root = root.next_sibling();
  if (!root) return Wrap("invalid .bar xml: no root element", Error("no root element"));
  if (std::string_view(root.name()) != "bar") {
    std::string why = format("expected element <bar>, found <%s>", root.name());
    return Wrap("invalid .bar xml: " + why, Error(why));
  }

  Spec s;
  s.ID = trimmedAttr(root, "id");
  if (s.ID.empty()) return Error(".bar missing id attribute");
  pugi::xml_node script = root.child("script");
  std::string body;
  // Text and CDATA pieces are joined in document order, so a body may mix both; child elements add
  // nothing.
  for (pugi::xml_node c = script.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) body += c.value();
  }
  s.Script = Trimmed(body);
  if (s.Script.empty()) return Error(".bar missing <script> body");

  // These two versions are stored exactly as written, so " 2 " keeps its blanks, unlike the
  // attributes trimmed below.
  s.ProtocolVersion = attr(root, "protocol-version");
  s.Version = attr(root, "version");
  s.Title = trimmedAttr(root, "title");
  if (s.Title.empty()) s.Title = s.ID;
  s.Category = trimmedAttr(root, "category");
  s.Icon = trimmedAttr(root, "icon");
  s.Description = trimmedAttr(root, "description");
  s.License = trimmedAttr(root, "license");
  s.Homepage = trimmedAttr(root, "homepage");
  s.Refresh = trimmedAttr(root, "refresh");
  s.Material = trimmedAttr(root, "material");
  s.ScriptAPIs = commaList(attr(script, "apis"));

  pugi::xml_node perms = root.child("permissions");
  // Without a permissions element, perms is a null node with no children, and the lists stay
  // empty. Blank values are skipped.
  auto collect = [&](const char* el, const char* at, std::vector<std::string>& into) {
    for (pugi::xml_node n : perms.children(el)) {
      std::string v = trimmedAttr(n, at);
      if (!v.empty()) into.push_back(std::move(v));
    }
  };
  collect("network", "origin", s.Permissions);
  collect("command", "id", s.CommandPerms);
  collect("cookies", "domain", s.CookieDomains);
  // The presence of the element is the grant; its attributes and content are not read.
  s.StoragePerm = static_cast<bool>(perms.child("storage"));
  s.ClipboardPerm = static_cast<bool>(perms.child("clipboard"));

  // Runs after the declared origins are collected, so allowCredential can see them and add just
  // what is lacking. It also needs s.ID, which becomes the SourcePlugin of each credential.
  for (pugi::xml_node n : root.child("credentials").children("credential")) {
    s.Credentials.push_back(credentialOf(n, s.ID));
    allowCredential(s, s.Credentials.back());
  }

  for (pugi::xml_node n : root.child("inputs").children("input")) {
    InputSpec in;
    in.Name = trimmedAttr(n, "name");
    // An input without a name is skipped and does not fail the bar.
    if (in.Name.empty()) continue;
    in.Type = ToLower(trimmedAttr(n, "type"));
    if (in.Type.empty()) in.Type = "string";
    in.Label = trimmedAttr(n, "label");
    if (in.Label.empty()) in.Label = in.Name;
    in.Default = attr(n, "default");
    in.Help = trimmedAttr(n, "help");
    std::string req = trimmedAttr(n, "required");
    // Other spellings, such as "yes", count as not required.
    in.Required = EqualFold(req, "true") || req == "1";
    for (pugi::xml_node o : n.children("option")) {
      InputOption opt{attr(o, "value"), attr(o, "label")};
      // Value and label are kept untrimmed, and an option without a label shows its value.
      if (opt.Label.empty()) opt.Label = opt.Value;
      in.Options.push_back(std::move(opt));
    }
    s.Inputs.push_back(std::move(in));
  }
  return s;
}

// Text with units is tried first, then a plain count of seconds. "90m" gives 90 minutes and "5" is
// raised to the 10 second floor. Unreadable or empty text gives 15 minutes.
std::chrono::nanoseconds RefreshDuration(const Spec& s) {
  using namespace std::chrono_literals;
  constexpr std::chrono::nanoseconds fallback = 15min;
  constexpr std::chrono::nanoseconds floor = 10s;
  std::string_view r = TrimSpace(s.Refresh);
  if (r.empty()) return fallback;
  // Zero and negative durations land here as well, so "0" and "-5s" give the floor, while "-5" has
  // no unit and ends at the fallback.
  if (auto d = parseDuration(r)) return std::max(*d, floor);
  if (auto n = parseInt(r); n && *n > 0) {
    // 9e9 seconds are 9e18 nanoseconds, which still fit in int64; larger counts would overflow the
    // conversion.
    if (*n > 9'000'000'000LL) return fallback;
    return std::max<std::chrono::nanoseconds>(std::chrono::seconds(*n), floor);
  }
  return fallback;
}

// Compares scheme, port and host, in lower case where letters matter, and ignores paths on both
// sides. An empty list permits nothing, and there is no entry that permits everything: a bare "*"
// has no scheme to match.
Result<void> OriginAllowed(std::string_view rawURL, const std::vector<std::string>& origins) {
  auto parsed = net::ParseURL(rawURL);
  if (!parsed) return Errorf("invalid url: %w", parsed.error());
  const net::URL& u = *parsed;
  std::string scheme = ToLower(u.Scheme);
  if (scheme != "http" && scheme != "https") return Errorf("scheme not allowed: %s", u.Scheme);
  std::string host = ToLower(u.Hostname());
  if (host.empty()) return Error("missing host");
  std::string port = effectivePort(u);
  for (const std::string& o : origins) {
    auto op = net::ParseURL(o);
    // An entry that does not parse is passed over, so one bad origin does not disable the others.
    if (!op) continue;
    if (ToLower(op->Scheme) != scheme || effectivePort(*op) != port) continue;
    std::string pattern = ToLower(op->Hostname());
    if (pattern.size() > 2 && pattern.starts_with("*.")) {
      // The suffix keeps its dot: "*.example.com" gives ".example.com", which matches
      // x.example.com and a.b.example.com but not xexample.com. The length test asks for something
      // before the dot.
      std::string_view suffix = std::string_view(pattern).substr(1);
      if (host.size() > suffix.size() && host.ends_with(suffix)) return Ok();
    } else if (pattern == host) {
      return Ok();
    }
  }
  return Errorf("network origin %s://%s not permitted", scheme, u.Host);
}

// Ids are compared with their case, after trimming both sides. A blank id is refused before the
// list is read, so even "*" does not admit it.
Result<void> CommandAllowed(std::string_view rawID, const std::vector<std::string>& perms) {
  std::string_view id = TrimSpace(rawID);
  if (id.empty()) return Error("command id is required");
  for (const std::string& p : perms) {
    std::string_view t = TrimSpace(p);
    if (t == "*" || t == id) return Ok();
  }
  return Errorf("command %q is not permitted in <permissions>", id);
}

std::string FolderName(std::string_view id) {
  // No other id gives a bare "%", because an escape has two hex digits after it.
  if (id.empty()) return "%";
  std::string out;
  for (size_t i = 0; i < id.size(); ++i) {
    const auto c = static_cast<unsigned char>(id[i]);
    // A leading dot would make "." and ".." or a hidden name.
    if (folderByteSafe(c) && !(i == 0 && c == '.')) {
      out += static_cast<char>(c);
    } else {
      out += format("%%%02X", c);
    }
  }
  // Past what a file name holds: the digest, after a byte no encoding starts with.
  if (out.size() > 200) return "~" + HexEncode(crypto::SHA256(id));
  return out;
}

// An empty holder means the id's own folder, not a folder named "%". Both parts pass through
// FolderName, so neither can bring in a separator or a parent step.
std::string ComponentDataDir(std::string_view dataDir, std::string_view id, std::string_view holder) {
  if (dataDir.empty()) return "";
  std::filesystem::path dir = std::filesystem::path(dataDir) / "bars" / FolderName(id);
  if (!holder.empty()) dir /= FolderName(holder);
  return dir.string();
}

namespace {

constexpr std::string_view cookiesFile = "cookies.json";
constexpr std::string_view storageFile = "storage.json";

std::string stateFile(std::string_view dataDir, std::string_view id, std::string_view holder, std::string_view name) {
  std::string dir = ComponentDataDir(dataDir, id, holder);
  // The empty result is passed on; joining it with the name would give a relative path in the
  // working directory.
  return dir.empty() ? "" : (std::filesystem::path(dir) / name).string();
}

}  // namespace

std::string CookiesPath(std::string_view dataDir, std::string_view id, std::string_view holder) {
  return stateFile(dataDir, id, holder, cookiesFile);
}

std::string StoragePath(std::string_view dataDir, std::string_view id, std::string_view holder) {
  return stateFile(dataDir, id, holder, storageFile);
}

// Moves each file on its own and leaves it where it is when the holder already has one. A failure
// stops at once, but files moved before it stay moved, and calling again goes on with the rest.
Result<void> AdoptHolderState(std::string_view dataDir, std::string_view id, std::string_view holder) {
  if (dataDir.empty() || holder.empty()) return Ok();
  for (std::string_view name : {cookiesFile, storageFile}) {
    const std::filesystem::path from = stateFile(dataDir, id, "", name), to = stateFile(dataDir, id, holder, name);
    if (!files::Exists(from) || files::Exists(to)) continue;
    // Made only when there is a file to move, so an id without old state gets no folder.
    VF_TRY(files::MkdirAll(to.parent_path(), 0755));
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) return Errorf("bar state %s: %s", from.string(), ec.message());
  }
  return Ok();
}

namespace {

// The id a folder name stands for; none for a name FolderName never gives.
std::optional<std::string> idOfFolder(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') {
      out += name[i];
      continue;
    }
    std::string byte;
    // Two hex digits must follow the sign, so the bare "%" of the empty id gives none.
    if (i + 2 >= name.size() || !HexDecode(name.substr(i + 1, 2), byte)) return std::nullopt;
    out += byte;
    i += 2;
  }
  // Encoding again catches names that decode but were not written by FolderName, such as "%2f" in
  // lower case or "%61" for a plain "a". Digest names fail here too, as '~' would be escaped.
  if (FolderName(out) != name) return std::nullopt;
  return out;
}

}  // namespace

// Conflicts are judged from ids alone, so the list has to hold all stored ids, each once. An id
// given twice would count as two claims and its folder would stay put.
Result<void> AdoptLegacyFolders(std::string_view dataDir, const std::vector<std::string>& ids) {
  if (dataDir.empty()) return Ok();
  const std::filesystem::path bars = std::filesystem::path(dataDir) / "bars";
  std::map<std::string, std::vector<std::string>> claims;  // a legacy name to the ids it stood for
  std::set<std::string> named;                             // the names of every id now
  for (const std::string& id : ids) {
    named.insert(FolderName(id));
    claims[legacyFolderName(id)].push_back(id);
  }
  Result<void> out = Ok();
  for (const auto& [legacy, by] : claims) {
    // A name that is some id's own stays with it; a name two ids claim goes to neither.
    if (by.size() != 1 || named.contains(legacy)) continue;
    const std::filesystem::path from = bars / legacy, to = bars / FolderName(by.front());
    if (from == to || !files::Exists(from) || files::Exists(to)) continue;
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    // Keeps the first error and carries on, so one folder that cannot move does not hold back the
    // others.
    if (ec && out) out = Errorf("bar state %s: %s", from.string(), ec.message());
  }
  return out;
}

std::vector<std::string> HoldersOnDisk(std::string_view dataDir, std::string_view id) {
  std::vector<std::pair<std::filesystem::file_time_type, std::string>> found;
  if (dataDir.empty()) return {};
  std::error_code ec;
  // A missing folder sets ec, the loop does not run, and the result is empty.
  for (std::filesystem::directory_iterator it(ComponentDataDir(dataDir, id, ""), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!it->is_directory()) continue;
    std::optional<std::string> holder = idOfFolder(it->path().filename().string());
    // Folders whose name does not decode to a holder are left out.
    if (!holder || holder->empty()) continue;
    std::error_code t;
    // On failure the error_code form gives the smallest time, so such a folder sorts last.
    found.emplace_back(std::filesystem::last_write_time(it->path(), t), std::move(*holder));
  }
  // Pairs compare by time first, then by holder name, both descending.
  std::sort(found.begin(), found.end(), std::greater<>());
  std::vector<std::string> out;
  for (auto& [at, holder] : found) out.push_back(std::move(holder));
  return out;
}

// Removes holder folders that an id in held no longer uses. Loose files in the id's folder are
// left for AdoptHolderState.
void SweepFolders(std::string_view dataDir, const std::map<std::string, std::string>& held) {
  if (dataDir.empty()) return;
  std::map<std::string, std::string> keep;  // an id's folder to its holder's ("" keeps all)
  for (const auto& [id, holder] : held) keep[FolderName(id)] = holder.empty() ? "" : FolderName(holder);
  // Paths are gathered first and removed after both loops, so no directory changes while it is
  // being walked.
  std::vector<std::filesystem::path> gone;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(std::filesystem::path(dataDir) / "bars", ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!it->is_directory()) continue;
    // The folder of an id the file does not hold stays: a data.json put back
    // later may hold it again (deleting goes through the forget path).
    auto owner = keep.find(it->path().filename().string());
    if (owner == keep.end() || owner->second.empty()) continue;  // not adopted yet: everything may be its
    std::error_code inner;
    for (std::filesystem::directory_iterator e(it->path(), inner), stop; !inner && e != stop; e.increment(inner)) {
      if (e->is_directory() && e->path().filename() != owner->second) gone.push_back(e->path());
    }
  }
  for (const std::filesystem::path& p : gone) {
    std::error_code rm;
    std::filesystem::remove_all(p, rm);  // a folder left is only disk
  }
}

}  // namespace vf::bar
