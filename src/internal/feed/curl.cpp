// Request text and curl command import.

#include "internal/feed/feed.h"

#include <set>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/feed/feed_internal.h"

namespace vf::feed {

// Splits text into words by shell quoting rules, without expanding variables or giving operators a
// meaning. It works on decoded characters, so wide spaces such as U+3000 separate words too.
// Quoted and plain parts that touch join into one word: pre'mid'"post" gives premidpost.
Result<std::vector<std::string>> splitShell(std::string_view s) {
  const std::u32string in = text::Decode(s);
  std::vector<std::string> words;
  std::u32string cur;
  bool inWord = false;  // a quoted part makes a word even when empty
  for (size_t i = 0; i < in.size(); i++) {
    char32_t c = in[i];
    if (c == U'\\') {
      // A continuation neither starts nor ends a word, so a break inside "ab" still gives "ab".
      // The second form below takes text with CRLF line ends.
      if (i + 1 < in.size() && in[i + 1] == U'\n') {
        i++;  // line continuation
        continue;
      }
      if (i + 2 < in.size() && in[i + 1] == U'\r' && in[i + 2] == U'\n') {
        i += 2;
        continue;
      }
      if (i + 1 < in.size()) {
        cur.push_back(in[++i]);
      } else {
        cur.push_back(c);  // a trailing backslash stays
      }
      inWord = true;
      continue;
    }
    if (c == U'\'') {
      size_t j = i + 1;
      while (j < in.size() && in[j] != U'\'') cur.push_back(in[j++]);
      if (j >= in.size()) return Error("单引号没有配对");
      // i now stands on the closing quote, and the loop's own increment steps past it.
      i = j;
      inWord = true;
      continue;
    }
    if (c == U'"') {
      size_t j = i + 1;
      for (; j < in.size() && in[j] != U'"'; j++) {
        // Inside double quotes a backslash escapes only these four characters. Before any other it
        // is kept, so "c\d" gives c\d.
        if (in[j] == U'\\' && j + 1 < in.size()) {
          char32_t n = in[j + 1];
          if (n == U'"' || n == U'\\' || n == U'$' || n == U'`') {
            cur.push_back(n);
            j++;
            continue;
          }
        }
        cur.push_back(in[j]);
      }
      if (j >= in.size()) return Error("双引号没有配对");
      i = j;
      inWord = true;
      continue;
    }
    if (text::IsSpace(c)) {
      // Runs of spaces add no empty words, while '' does, because the quote branch sets inWord.
      if (inWord) {
        words.push_back(text::Encode(cur));
        cur.clear();
        inWord = false;
      }
      continue;
    }
    cur.push_back(c);
    inWord = true;
  }
  if (inWord) words.push_back(text::Encode(cur));
  return words;
}

// Reads "a=1; b=2" into cookies, where a later value replaces an earlier one of the same name.
// Only the first '=' splits, so "t=x=y" stores x=y under t. Pieces with no '=' or no name are
// skipped: "x=1;;=2; y" leaves just x.
void addCookies(std::map<std::string, std::string>& cookies, std::string_view s) {
  for (std::string_view piece : text::Split(s, ";")) {
    piece = text::TrimSpace(piece);
    size_t eq = piece.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = text::TrimSpace(piece.substr(0, eq));
    if (name.empty()) continue;
    cookies[std::string(name)] = std::string(text::TrimSpace(piece.substr(eq + 1)));
  }
}

// Accepts bundled short flags such as -sSL when every letter is one that can be ignored. One other
// letter rejects the whole bundle, as that letter could change the request or take a value.
bool onlyIgnoredFlags(std::string_view w) {
  if (w.size() < 2 || w[0] != '-' || w[1] == '-') return false;
  return w.substr(1).find_first_not_of("sSkLiv") == std::string_view::npos;
}

// Turns a curl command into a Request; the leading word "curl" may be left out. Options are
// applied from left to right, so a repeated one overwrites the earlier, except that data pieces
// add up. Cookies, body and default method are settled after the loop because they depend on all
// the options.
Result<Request> ParseCurl(std::string_view command) {
  std::vector<std::string> words = VF_TRY(splitShell(command));
  size_t i = 0;
  if (!words.empty() && words[0] == "curl") i = 1;
  if (i >= words.size()) return Error("没有 curl 命令");

  static const std::set<std::string, std::less<>> ignored = {
      "--compressed", "-s", "--silent", "-S", "--show-error", "-k", "--insecure", "-L",
      "--location", "-i", "-v", "--verbose", "--http1.1", "--http2"};
  static const std::set<std::string, std::less<>> dataFlags = {
      "-d", "--data", "--data-raw", "--data-binary", "--data-ascii", "--data-urlencode"};

  Request r;
  std::string method;
  bool haveURL = false;
  std::vector<std::string> data;
  bool haveData = false;
  for (; i < words.size(); i++) {
    const std::string& w = words[i];
    // Takes the next word as the option's value and moves the loop's i onto it, so that the word
    // is not read again as an option or address.
    auto value = [&]() -> Result<std::string> {
      if (i + 1 >= words.size()) return Errorf("参数 %s 后面缺少内容", w);
      return words[++i];
    };
    if (w == "-X" || w == "--request") {
      method = VF_TRY(value());
    } else if (w.size() > 2 && w.starts_with("-X")) {
      method = w.substr(2);
    } else if (w == "-H" || w == "--header") {
      std::string v = VF_TRY(value());
      // Only the first colon splits, so a value may contain colons. "X-Empty:" stores an empty
      // value.
      size_t colon = v.find(':');
      if (colon == std::string::npos) return Errorf("请求头格式不对：%s", v);
      r.Headers[std::string(text::TrimSpace(std::string_view(v).substr(0, colon)))] =
          std::string(text::TrimSpace(std::string_view(v).substr(colon + 1)));
    } else if (w == "-b" || w == "--cookie") {
      std::string v = VF_TRY(value());
      // curl takes a -b argument without '=' as a file name, hence the error.
      if (v.find('=') == std::string::npos) {
        return Error("不支持从文件读取 cookie，请把 cookie 直接写在命令里，例如 -b 'name=value'");
      }
      addCookies(r.Cookies, v);
    } else if (dataFlags.contains(w)) {
      std::string v = VF_TRY(value());
      if (!v.empty() && v[0] == '@') return Error("不支持从文件读取请求体，请把内容直接写在命令里");
      data.push_back(std::move(v));
      haveData = true;
    } else if (w == "-u" || w == "--user") {
      r.Headers["Authorization"] = "Basic " + text::Base64Encode(VF_TRY(value()));
    } else if (w == "-A" || w == "--user-agent") {
      r.Headers["User-Agent"] = VF_TRY(value());
    } else if (w == "-e" || w == "--referer") {
      r.Headers["Referer"] = VF_TRY(value());
    } else if (w == "--url") {
      r.URL = VF_TRY(value());
      // A plain address after --url is refused as extra text, while --url after a plain address
      // replaces it.
      haveURL = true;
    } else if (ignored.contains(w)) {
      // no effect on the request
    } else if (w.starts_with("-")) {
      // This has to follow the exact matches above, since known options start with a dash too.
      if (!onlyIgnoredFlags(w)) return Errorf("不认识的参数 %s，这个 curl 命令暂时不能用", w);
    } else if (!haveURL) {
      r.URL = w;
      haveURL = true;
    } else {
      return Errorf("多余的内容：%s", w);
    }
  }

  // A Cookie header joins the cookies; written exactly "Cookie" first, then
  // any other spelling, so a header's cookie replaces one given by -b.
  if (auto it = r.Headers.find("Cookie"); it != r.Headers.end()) {
    addCookies(r.Cookies, it->second);
    r.Headers.erase(it);
  }
  for (auto it = r.Headers.begin(); it != r.Headers.end();) {
    if (text::EqualFold(it->first, "Cookie")) {
      addCookies(r.Cookies, it->second);
      // erase returns the next entry, so the iterator advances by itself only in the other branch.
      it = r.Headers.erase(it);
    } else {
      ++it;
    }
  }
  if (haveData) {
    // Two options -d a=1 and -d b=2 give the body a=1&b=2. haveData is kept apart from the text
    // because -d '' still makes the request a POST.
    r.Body = text::Join(data, "&");
    if (method.empty()) method = "POST";
  }
  r.Method = text::ToUpper(method.empty() ? std::string("GET") : method);
  if (!haveURL) return Error("命令里没有地址");
  return r;
}

// Accepts either a curl command or an address on the first line with the body on the lines below
// it.
Result<Request> ParseRequest(std::string_view raw) {
  std::string_view t = text::TrimSpace(raw);
  if (t.empty()) return Error("没有请求");
  size_t nl = t.find('\n');
  std::string_view first = text::TrimSpace(t.substr(0, nl));
  // The whole text is passed on, not just the first line, because a command may span several.
  if (first.substr(0, first.find(' ')) == "curl") return ParseCurl(t);

  std::string scheme = schemeOf(first);
  if (scheme.empty() || !protocolFor(scheme)) {
    std::vector<std::string> schemes = Schemes();
    for (auto& s : schemes) s += "://";
    return Errorf("需要 curl 命令，或以 %s 开头的地址", text::Join(schemes, "、"));
  }
  Request r;
  r.URL = std::string(first);
  if (nl != std::string_view::npos) {
    // Blank lines between address and body are dropped, but the indentation of the first body line
    // is kept.
    std::string_view body = t.substr(nl + 1);
    while (!body.empty() && body[0] == '\n') body.remove_prefix(1);
    r.Body = std::string(body);
  }
  if (!r.Body.empty()) {
    // Without a body, and for other schemes, Method stays empty.
    if (scheme == "http" || scheme == "https") r.Method = "POST";
    // Trimming took any final newline off the text, so a tcp body gets one back: PING is sent as
    // PING and a newline.
    if (scheme == "tcp") r.Body += "\n";
  }
  VF_TRY(r.Validate());
  return r;
}

}  // namespace vf::feed
