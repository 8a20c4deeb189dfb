/*
 * Turns pasted credential text into a SecretPayload. ParseManualImport normalises the spec,
 * settles the format (working it out from the text and the spec for "auto"), hands curl, cookie
 * and Netscape text to their parsers, and builds basic, bearer, token and header payloads itself.
 * Parsed cookies go through Spec::SelectCookies before they reach a payload, so a parse can
 * succeed and the import still fail because no cookie was wanted. Errors travel up as Result
 * values through VF_TRY.
 */
#include "internal/cred/manual_import.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include "internal/base/clock.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/cred/cred_internal.h"
#include "internal/net/url.h"

namespace vf::cred {

namespace {

// Reads base-10 digits with an optional sign; out of range saturates, anything
// else gives 0.
int64_t parseExpiry(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  // from_chars stops at the first non-digit and still reports success, so "12ab" would read as 12;
  // this check makes it 0.
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
  }
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The magnitude is parsed unsigned because the minimum's, 2^63, is one more than the maximum.
  // "9223372036854775808" therefore saturates to the maximum, while the same digits after a minus
  // sign are exactly the minimum.
  constexpr auto maxI = std::numeric_limits<int64_t>::max();
  if (ec == std::errc::result_out_of_range || v > static_cast<uint64_t>(maxI) + (neg ? 1 : 0)) {
    return neg ? std::numeric_limits<int64_t>::min() : maxI;
  }
  // 2^63 does not fit in int64_t, so it cannot be cast and then negated; the minimum is returned
  // directly.
  if (neg) return v == static_cast<uint64_t>(maxI) + 1 ? std::numeric_limits<int64_t>::min()
                                                      : -static_cast<int64_t>(v);
  return static_cast<int64_t>(v);
}

// Accepts the characters HTTP allows in a field name. The ranges are spelled out, so the result
// does not change with the locale.
bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// An empty name fails, so text that starts with a colon is not a header line. Nor is "my key: v",
// as a blank is no token character.
bool isHeaderName(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!isTokenChar(c)) return false;
  }
  return true;
}

// Whether pasted token text is a header line "Name: value". Tokens may hold
// ":" themselves ("key-id:secret"), so a colon alone is not enough: the text
// must read as a header the way tools print one (a blank or nothing after the
// colon), or name the expected header.
bool isHeaderLine(std::string_view text, std::string_view expectedName, std::string_view& name,
                  std::string_view& value) {
  // Only the first colon splits: "x-api-key:k:2" gives the name "x-api-key" and the value "k:2".
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view before = text.substr(0, colon);
  std::string_view after = text.substr(colon + 1);
  if (!isHeaderName(before)) return false;
  const bool printedForm = after.empty() || after.front() == ' ' || after.front() == '\t';
  const bool named = (!expectedName.empty() && text::EqualFold(before, expectedName)) ||
                     text::EqualFold(before, "Authorization");
  if (!printedForm && !named) return false;
  // Both are views into text and are set only on success, so the caller must keep the text alive
  // and read them only after a true result.
  name = before;
  value = after;
  return true;
}

SecretPayload cookiePayload(std::vector<StoredCookie> cookies) {
  SecretPayload p;
  p.Type = "cookie";
  p.Cookies = std::move(cookies);
  return p;
}

}  // namespace

// ---- helpers ----

bool isCurlInput(std::string_view t) {
  // Looks only at the first word of the first line, so "curlie x" does not match. When a find
  // gives npos, substr takes the whole view, which covers one-line input and a bare "curl".
  if (t.empty()) return false;
  std::string_view line = t.substr(0, t.find('\n'));
  line = text::TrimSpace(line);
  return text::EqualFold(line.substr(0, line.find(' ')), "curl");
}

// Goes by the banner comment or, in files without one, by a line with at least six tabs, which
// means seven fields. One such line is enough.
bool looksLikeNetscape(std::string_view t) {
  if (t.find("# Netscape HTTP Cookie File") != std::string_view::npos ||
      t.find("# HTTP Cookie File") != std::string_view::npos) {
    return true;
  }
  for (std::string_view raw : text::Split(t, "\n")) {
    std::string_view line = text::TrimSpace(raw);
    if (line.empty()) continue;
    // Must come before the "#" test: the prefix marks an HTTP-only entry, and without this step
    // the line would be skipped as a comment.
    if (line.size() >= 10 && line.starts_with("#HttpOnly_")) line.remove_prefix(10);
    if (line.starts_with("#")) continue;
    if (std::count(line.begin(), line.end(), '\t') >= 6) return true;
  }
  return false;
}

// Trimming comes first, so "Bearer " shrinks to "Bearer", no longer matches the seven-character
// prefix, and comes back as the token itself.
std::string stripBearerPrefix(std::string_view t) {
  std::string_view s = text::TrimSpace(t);
  if (s.size() > 6 && text::HasPrefixFold(s, "Bearer ")) return text::Trimmed(s.substr(7));
  return std::string(s);
}

// Splits a command line into words much as a shell does, but expands nothing: "a$b" stays as
// written. cur collects the present word across quoted and plain parts, so 'x y'"z" is the single
// word "x yz".
Result<std::vector<std::string>> splitShellTokens(std::string_view s) {
  const Error unclosed("cred: unclosed quote in curl command");
  std::vector<std::string> words;
  std::string cur;
  // Kept apart from cur being empty, because '' is a word too: "a ''" gives two words, the second
  // one empty.
  bool inWord = false;
  // Reads a quoted part up to `close`; with escapes, a backslash adds the next
  // character literally.
  auto quoted = [&](size_t& i, char close, bool escapes) -> bool {
    // Expects i just past the opening quote and leaves it just past the closing one. False means
    // the input ended first.
    while (i < s.size()) {
      if (s[i] == close) {
        ++i;
        return true;
      }
      if (escapes && s[i] == '\\' && i + 1 < s.size()) {
        size_t n = text::DecodeRune(s.substr(i + 1)).width;
        cur.append(s.substr(i + 1, n));
        i += 1 + n;
        continue;
      }
      cur.push_back(s[i]);
      ++i;
    }
    return false;
  };
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\\') {
      // A backslash before a line break vanishes with it and leaves inWord alone. Inside a word
      // the two halves join; between blanks no empty word appears.
      if (i + 1 < s.size() && s[i + 1] == '\n') {
        i += 2;
      } else if (i + 2 < s.size() && s[i + 1] == '\r' && s[i + 2] == '\n') {
        i += 3;
      } else if (i + 1 >= s.size()) {
        cur.push_back('\\');
        inWord = true;
        ++i;
      } else {
        size_t n = text::DecodeRune(s.substr(i + 1)).width;
        cur.append(s.substr(i + 1, n));
        inWord = true;
        i += 1 + n;
      }
      continue;
    }
    if (c == '\'' || c == '"' || (c == '$' && i + 1 < s.size() && s[i + 1] == '\'')) {
      const bool dollar = c == '$';
      i += dollar ? 2 : 1;
      // Backslash escapes count in "..." and $'...', but not in plain '...'. For $'...' c is still
      // '$', so comparing c with the single quote tells the two forms apart.
      if (!quoted(i, dollar ? '\'' : c, /*escapes=*/c != '\'')) return unclosed;
      inWord = true;
      continue;
    }
    const text::DecodedRune d = text::DecodeRune(s.substr(i));
    const size_t n = d.width;
    // Unicode white space such as U+3000 ends a word. Bytes that are not valid UTF-8 are kept as
    // part of it.
    if (d.Valid() && text::IsSpace(d.r)) {
      if (inWord) {
        words.push_back(std::move(cur));
        // A moved-from string has an unspecified value, so it is cleared before the next word is
        // built in it.
        cur.clear();
        inWord = false;
      }
    } else {
      cur.append(s.substr(i, n));
      inWord = true;
    }
    i += n;
  }
  if (inWord) words.push_back(std::move(cur));
  return words;
}

// ---- parsers ----

Result<std::vector<StoredCookie>> ParseCookieHeader(std::string_view input, std::string_view origin) {
  std::string_view t = text::TrimSpace(input);
  if (t.size() > 6 && text::HasPrefixFold(t, "cookie:")) t = text::TrimSpace(t.substr(7));

  std::string domain;
  bool secure = false;
  // An origin that is empty, does not parse or has no host leaves Domain empty and Secure false;
  // the cookies are still returned.
  if (std::string_view o = text::TrimSpace(origin); !o.empty()) {
    if (auto u = net::ParseURL(o); u && !u->Hostname().empty()) {
      domain = text::ToLower(u->Hostname());
      secure = text::EqualFold(u->Scheme, "https");
    }
  }
  std::vector<StoredCookie> out;
  for (std::string_view raw : text::Split(t, ";")) {
    std::string_view piece = text::TrimSpace(raw);
    if (piece.empty()) continue;
    // The first '=' splits, so a value may contain more of them. Pieces without '=' or without a
    // name are dropped and the rest kept; it is an error only if nothing remains.
    size_t eq = piece.find('=');
    if (eq == std::string_view::npos) continue;
    std::string name = text::Trimmed(piece.substr(0, eq));
    if (name.empty()) continue;
    StoredCookie c;
    c.Name = std::move(name);
    c.Value = text::Trimmed(piece.substr(eq + 1));
    c.Domain = domain;
    c.Path = "/";
    c.Secure = secure;
    out.push_back(std::move(c));
  }
  if (out.empty()) return Error("cred: no name=value cookies found");
  return out;
}

Result<std::vector<StoredCookie>> ParseNetscapeCookies(std::string_view input) {
  const std::string normalized = text::ReplaceAll(input, "\r\n", "\n");
  std::vector<StoredCookie> out;
  for (std::string_view raw : text::Split(normalized, "\n")) {
    std::string_view line = text::TrimSpace(raw);
    if (line.empty()) continue;
    bool httpOnly = false;
    if (line.size() >= 10 && line.starts_with("#HttpOnly_")) {
      line.remove_prefix(10);
      httpOnly = true;
    } else if (line.starts_with("#")) {
      continue;
    }
    // Tabs are tried first because a value may contain blanks, as in "v 1". Splitting on white
    // space is the fallback for lines that have too few tabs.
    std::vector<std::string_view> f = text::Split(line, "\t");
    if (f.size() < 7) f = text::Fields(line);
    if (f.size() < 7) continue;
    StoredCookie c;
    // The fields are domain, subdomain flag, path, secure flag, expiry, name and value. The flag
    // in f[1] is not read; a leading dot in the domain is kept.
    c.Domain = text::ToLower(text::TrimSpace(f[0]));
    c.Path = text::Trimmed(f[2]);
    if (c.Path.empty() || c.Path.front() != '/') c.Path = "/";
    c.Secure = text::EqualFold(text::TrimSpace(f[3]), "TRUE");
    c.Expires = parseExpiry(text::TrimSpace(f[4]));
    c.Name = text::Trimmed(f[5]);
    // A value that contains tabs was split over several fields, so everything from f[6] on is
    // joined again.
    std::vector<std::string> rest(f.begin() + 6, f.end());
    c.Value = text::Trimmed(text::Join(rest, "\t"));
    c.HTTPOnly = httpOnly;
    if (c.Name.empty() || c.Domain.empty()) continue;
    out.push_back(std::move(c));
  }
  if (out.empty()) return Error("cred: no valid entries found in Netscape cookies.txt");
  return out;
}

// Works in two steps. The words are first sorted into headers, cookie texts and the -u pair; then
// the candidates are tried in a fixed order: cookies if the spec wants them, Authorization, -u,
// cookies for other spec types, the spec's own header. The order of these options on the command
// line does not change which kind wins.
Result<SecretPayload> ParseCurlAuth(std::string_view input, const Spec& spec) {
  std::vector<std::string> words = VF_TRY(splitShellTokens(input));
  if (!words.empty() && text::EqualFold(words.front(), "curl")) words.erase(words.begin());
  if (words.empty()) return Error("cred: empty curl command");

  std::vector<std::pair<std::string, std::string>> headers;  // a later equal name replaces
  std::vector<std::string> cookieTexts;
  std::string user, pass;
  auto addHeader = [&](std::string_view h) {
    size_t colon = h.find(':');
    if (colon == std::string_view::npos) return;
    std::string name = text::Trimmed(h.substr(0, colon));
    std::string value = text::Trimmed(h.substr(colon + 1));
    for (auto& [n, v] : headers) {
      if (n == name) {
        v = std::move(value);
        return;
      }
    }
    headers.emplace_back(std::move(name), std::move(value));
  };
  // These carry no credential for this parser, but their values must be stepped over: in "-d -H x"
  // the -H is data, not an option.
  static const std::vector<std::string_view> skipped = {
      "-X", "--request", "-d", "--data", "--data-raw", "--data-binary", "--data-ascii",
      "--data-urlencode", "-A", "--user-agent", "-e", "--referer", "--url"};

  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    const bool takesValue = w == "-H" || w == "--header" || w == "-b" || w == "--cookie" ||
                            w == "-u" || w == "--user" ||
                            std::find(skipped.begin(), skipped.end(), w) != skipped.end();
    // Tested once here, so that each ++i below stays in range.
    if (takesValue && i + 1 >= words.size()) return Errorf("cred: missing argument after %s", w);
    if (w == "-H" || w == "--header") {
      addHeader(words[++i]);
    } else if (w.size() > 2 && w.starts_with("-H")) {
      addHeader(std::string_view(w).substr(2));
    } else if (w == "-b" || w == "--cookie") {
      const std::string& v = words[++i];
      // curl takes a -b value without '=' as the name of a file to read cookies from, so it is not
      // cookie text.
      if (v.find('=') != std::string::npos) cookieTexts.push_back(v);
    } else if (w.size() > 2 && w.starts_with("-b")) {
      if (w.find('=') != std::string::npos) cookieTexts.push_back(w.substr(2));
    } else if (w == "-u" || w == "--user") {
      const std::string& v = words[++i];
      size_t colon = v.find(':');
      // Without a colon, npos makes substr take the whole value as the user. Otherwise the first
      // colon splits: "me:pa:ss" gives "me" and "pa:ss".
      user = v.substr(0, colon);
      pass = colon == std::string::npos ? "" : v.substr(colon + 1);
    } else if (takesValue) {
      ++i;
    }
  }
  for (const auto& [name, value] : headers) {
    if (text::EqualFold(name, "Cookie") && !text::TrimSpace(value).empty()) cookieTexts.push_back(value);
  }

  auto selectedCookies = [&]() -> Result<std::vector<StoredCookie>> {
    // The cookies get their domain from spec.Origin itself, so a domain check afterwards would
    // tell nothing and is off.
    auto parsed = VF_TRY(ParseCookieHeader(text::Join(cookieTexts, "; "), spec.Origin));
    return spec.SelectCookies(parsed, DomainCheck::Off);
  };
  // Here cookies settle the matter: they win over an Authorization header, and if none is wanted
  // the import fails instead of trying the other candidates.
  if ((spec.Type == "cookie" || spec.Type.empty()) && !cookieTexts.empty()) {
    auto cookies = VF_TRY(selectedCookies());
    if (cookies.empty()) return Error("cred: no matching cookies found in curl command");
    return cookiePayload(std::move(cookies));
  }

  for (const auto& [name, value] : headers) {
    if (!text::EqualFold(name, "Authorization") || value.empty()) continue;
    if (value.size() > 6 && text::HasPrefixFold(value, "Bearer ")) {
      SecretPayload p;
      p.Type = "bearer";
      p.Token = text::Trimmed(std::string_view(value).substr(7));
      p.HeaderName = "Authorization";
      p.HeaderPrefix = "Bearer ";
      return p;
    }
    if (value.size() > 5 && text::HasPrefixFold(value, "Basic ")) {
      std::string decoded;
      // A Basic value that does not decode or has no colon is passed over, which leaves -u and the
      // later candidates to be tried.
      if (text::Base64Decode(text::TrimSpace(std::string_view(value).substr(6)), decoded)) {
        if (size_t colon = decoded.find(':'); colon != std::string::npos) {
          SecretPayload p;
          p.Type = "basic";
          p.Username = decoded.substr(0, colon);
          p.Password = decoded.substr(colon + 1);
          return p;
        }
      }
      continue;
    }
    // Any other scheme stays in the token, as in "Token abc", and HeaderPrefix is left unset.
    SecretPayload p;
    p.Type = "token";
    p.Token = value;
    p.HeaderName = "Authorization";
    return p;
  }

  if (!user.empty()) {
    SecretPayload p;
    p.Type = "basic";
    p.Username = user;
    p.Password = pass;
    return p;
  }
  // Reached with cookies only for the other spec types. An empty selection is no error here,
  // because the spec's own header is still to be tried.
  if (!cookieTexts.empty()) {
    auto cookies = VF_TRY(selectedCookies());
    if (!cookies.empty()) return cookiePayload(std::move(cookies));
  }
  if (!spec.HeaderName.empty()) {
    for (const auto& [name, value] : headers) {
      if (!text::EqualFold(name, spec.HeaderName) || text::TrimSpace(value).empty()) continue;
      SecretPayload p;
      p.Type = "header";
      p.Token = text::Trimmed(value);
      // Keeps the spelling used in the command, not the spec's.
      p.HeaderName = name;
      p.HeaderPrefix = spec.HeaderPrefix;
      return p;
    }
  }
  return Error("cred: no Cookie, Authorization, or custom auth header found in curl command");
}

Result<SecretPayload> ParseManualImport(const Spec& rawSpec, std::string_view rawFormat,
                                        std::string_view rawText, std::string_view username,
                                        std::string_view password, std::string_view headerName,
                                        std::string_view headerPrefix) {
  const Spec spec = rawSpec.Normalized();
  std::string format = text::ToLower(text::TrimSpace(rawFormat));
  if (format.empty()) format = "auto";
  const int64_t now = SystemClock().NowMs();
  const std::string t = text::Trimmed(rawText);

  if (format == "auto") {
    // The order matters. Filled-in fields decide for a basic spec; curl and Netscape text are
    // recognised by shape before the spec's type is used, so a curl command pasted for a bearer
    // spec is not taken as the token.
    if (spec.Type == "basic" && (!username.empty() || !password.empty())) {
      format = "basic";
    } else if (isCurlInput(t)) {
      format = "curl";
    } else if (looksLikeNetscape(t)) {
      format = "netscape";
    } else if (spec.Type == "bearer" || spec.Type == "token" || spec.Type == "header") {
      format = spec.Type;
    } else {
      format = "cookie";
    }
  }

  SecretPayload p;
  if (format == "curl") {
    p = VF_TRY(ParseCurlAuth(t, spec));
  } else if (format == "basic") {
    std::string user = text::Trimmed(username);
    std::string pass;
    // The text supplies the pair only when no user name is given and it has a colon. The password
    // field is taken untrimmed.
    if (user.empty() && !t.empty() && t.find(':') != std::string::npos) {
      size_t colon = t.find(':');
      user = text::Trimmed(std::string_view(t).substr(0, colon));
      pass = t.substr(colon + 1);
    } else {
      pass = std::string(password);
    }
    if (user.empty()) return Error("cred: basic auth requires username");
    p.Type = "basic";
    p.Username = std::move(user);
    p.Password = std::move(pass);
  } else if (format == "bearer") {
    p.Token = stripBearerPrefix(t);
    if (p.Token.empty()) return Error("cred: bearer token cannot be empty");
    p.Type = "bearer";
    p.HeaderName = "Authorization";
    p.HeaderPrefix = "Bearer ";
  } else if (format == "token" || format == "header") {
    std::string name = text::Trimmed(headerName);
    // The caller's name goes first, then the spec's. A name found in the text is used only when
    // both are empty, though its value is taken either way.
    if (name.empty()) name = spec.HeaderName;
    // Not trimmed, since the blank at the end of a prefix like "Key " separates it from the token.
    std::string prefix = !headerPrefix.empty() ? std::string(headerPrefix) : spec.HeaderPrefix;
    std::string value = t;
    std::string_view lineName, lineValue;
    if (isHeaderLine(t, name, lineName, lineValue)) {
      if (name.empty()) name = text::Trimmed(lineName);
      value = text::Trimmed(lineValue);
    }
    if (value.empty()) return Error("cred: token/header value cannot be empty");
    p.Type = (format == "header" || spec.Type == "header") ? "header" : "token";
    p.Token = std::move(value);
    p.HeaderName = name.empty() ? "Authorization" : std::move(name);
    p.HeaderPrefix = std::move(prefix);
  } else if (format == "cookie") {
    auto parsed = VF_TRY(ParseCookieHeader(t, spec.Origin));
    auto cookies = spec.SelectCookies(parsed, DomainCheck::Off);
    if (cookies.empty()) return Error("cred: no matching cookies found in input");
    p = cookiePayload(std::move(cookies));
  } else if (format == "netscape") {
    auto parsed = VF_TRY(ParseNetscapeCookies(t));
    std::vector<StoredCookie> cookies;
    // Without cookie names in the spec the domain makes the choice, and a second pass without the
    // check follows if that leaves nothing. With names, the names decide and the domain is not
    // checked.
    if (spec.Cookies.empty()) {
      cookies = spec.SelectCookies(parsed, DomainCheck::On);
      if (cookies.empty()) cookies = spec.SelectCookies(parsed, DomainCheck::Off);
    } else {
      cookies = spec.SelectCookies(parsed, DomainCheck::Off);
    }
    if (cookies.empty()) return Error("cred: no matching cookies found in Netscape file");
    p = cookiePayload(std::move(cookies));
  } else {
    return Errorf("cred: unsupported import format %q", format);
  }
  p.Provider = "manual";
  p.UpdatedAt = now;
  return p;
}

}  // namespace vf::cred
