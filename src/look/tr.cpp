/*
 * Shows interface texts and lower-layer messages in the chosen language, Chinese or English.
 * setLang stores one process-wide flag, and the translating functions read it when called, so
 * strings they returned earlier keep their old language. Interface texts are looked up whole in
 * the catalogue; messages go through a chain of tables, patterns and prefixes that calls itself on
 * the part still untranslated. A text that matches nothing comes back as it was. Plural choices
 * are settled before the arguments are filled in, while the verbs still show which argument is the
 * count.
 */
#include "look/tr.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <unordered_map>

#include "internal/base/context.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/net/timeout.h"
#include "internal/proc/proc.h"
#include "internal/ui/fonts.h"
#include "look/failure_text.h"

namespace vf {
namespace {

// False means Chinese. There is no third state for "automatic", so setLang has to resolve that
// choice before it stores anything here.
std::atomic<bool> english{false};

// A plural choice "{one|other}" that starts at s[i]: its forms and length.
struct pluralChoice {
  // Views into the scanned text, valid only as long as that text is.
  std::string_view one, other;
  // Counts both braces, so a caller can step over the whole choice: 10 for "{row|rows}".
  size_t size;
};

// Needs i < s.size(). For "{row|rows}" at 0 the bar is found at 4 and the brace at 9, giving
// "row", "rows" and size 10. A form may be empty: "{|s}" is a valid choice.
std::optional<pluralChoice> choiceAt(std::string_view s, size_t i) {
  if (s[i] != '{') return std::nullopt;
  size_t bar = std::string_view::npos;
  for (size_t j = i + 1; j < s.size(); ++j) {
    const char c = s[j];
    if (c == '}') {
      // Braces without a bar, such as "{name}", are ordinary text.
      if (bar == std::string_view::npos) return std::nullopt;
      return pluralChoice{s.substr(i + 1, bar - i - 1), s.substr(bar + 1, j - bar - 1), j - i + 1};
    }
    // The continue keeps the first bar away from the test below, so a bar that reaches that test
    // is a second one.
    if (c == '|' && bar == std::string_view::npos) {
      bar = j;
      continue;
    }
    // These characters mark braces that belong to other content. Refusing '%' also means a form
    // never holds a verb, so settling a choice cannot shift the argument numbering.
    if (c == '|' || c == '{' || c == '%' || c == '"' || c == '\n') return std::nullopt;
  }
  return std::nullopt;
}

// Clamping keeps a huge unsigned value from wrapping to a negative one. The count is only compared
// with 1, so the exact large value does not matter.
std::optional<int64_t> integerOf(const FmtArg& a) {
  if (a.type() == FmtArg::Type::Int) return a.i();
  if (a.type() == FmtArg::Type::Uint) return a.u() > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(a.u());
  return std::nullopt;
}

// en with each plural choice settled by the integer argument of the nearest
// verb before it; without one (no arguments given), the plural form.
std::string settleChoices(std::string_view en, std::span<const FmtArg> args) {
  std::string out;
  size_t next = 0;  // the argument of the next verb without an index
  // Each %d replaces this, so "%d {row|rows} · %d {column|columns}" with 1 and 3 takes "row" and
  // then "columns".
  std::optional<int64_t> count;
  for (size_t i = 0; i < en.size();) {
    if (en[i] == '%') {
      size_t j = i + 1;
      // "%%" takes no argument, so neither next nor count changes. Both characters stay, because
      // the text is still to be formatted.
      if (j < en.size() && en[j] == '%') {
        out.append(en.substr(i, 2));
        i = j + 1;
        continue;
      }
      size_t arg = next;
      if (j < en.size() && en[j] == '[') {
        const size_t close = en.find(']', j);
        if (close != std::string_view::npos) {
          size_t n = 0;
          // A non-digit resets the number to 0, which the next line turns into the first argument.
          // "[3]" gives n = 3 and so index 2.
          for (char c : en.substr(j + 1, close - j - 1)) n = c >= '0' && c <= '9' ? n * 10 + size_t(c - '0') : 0;
          arg = n > 0 ? n - 1 : 0;
          j = close + 1;
        }
      }
      while (j < en.size() && std::string_view("-+# 0123456789.").find(en[j]) != std::string_view::npos) ++j;
      // False when the text ends inside a verb; the unfinished piece is then copied as it stands.
      if (j < en.size()) {
        // Other verbs leave the count alone, so a %s may stand between a number and its noun. A %d
        // whose argument is missing or not an integer clears the count, and the plural follows.
        if (en[j] == 'd') count = arg < args.size() ? integerOf(args[arg]) : std::nullopt;
        // Numbering goes on from an indexed verb: after "%[3]s" a plain verb takes index 3, the
        // fourth argument.
        next = arg + 1;
        ++j;
      }
      out.append(en.substr(i, j - i));
      i = j;
      continue;
    }
    if (auto c = choiceAt(en, i)) {
      // An empty optional is not equal to 1, so an unknown count takes the plural, as 0 does.
      out.append(count == 1 ? c->one : c->other);
      i += c->size;
      continue;
    }
    // Copying single bytes keeps UTF-8 intact, since '%' and '{' never occur inside a multi-byte
    // character.
    out += en[i++];
  }
  return out;
}

bool hasChoice(std::string_view en) {
  for (size_t i = 0; i < en.size(); ++i) {
    if (choiceAt(en, i)) return true;
  }
  return false;
}

// Each key's English text as tr shows it: plural choices in their plural form.
const std::unordered_map<std::string_view, std::string>& catalogue() {
  // A function-local static is built once even when several threads arrive together. The keys are
  // views, so the text of the rows must outlive the map; the values are owned because settling
  // builds new strings.
  static const std::unordered_map<std::string_view, std::string> m = [] {
    std::unordered_map<std::string_view, std::string> out;
    for (const CatalogueRow& row : catalogueRows())
      out.emplace(row.zh, hasChoice(row.en) ? settleChoices(row.en, {}) : std::string(row.en));
    return out;
  }();
  return m;
}

// The keys whose English text holds plural choices, and that text.
const std::unordered_map<std::string_view, std::string_view>& counted() {
  // Keeps the choices unsettled, since trCountArgs can pick a form only when it has the arguments.
  static const std::unordered_map<std::string_view, std::string_view> m = [] {
    std::unordered_map<std::string_view, std::string_view> out;
    for (const CatalogueRow& row : catalogueRows())
      if (hasChoice(row.en)) out.emplace(row.zh, row.en);
    return out;
  }();
  return m;
}

// Messages of the feed validation, curl import and usage readers.
const std::unordered_map<std::string_view, std::string_view>& exactMessages() {
  static const std::unordered_map<std::string_view, std::string_view> m = {
      {"没有找到 Claude Code 的使用记录", "No Claude Code usage records found"},
      {"还没有填写密钥", "No key entered yet"},
      {"响应里没有余额", "The response has no balance"},
      {"地址必须是完整的 http 或 https 地址", "The address must be a full http or https address"},
      {"数据源 id 只能用小写字母、数字和连字符，2 到 40 个字符",
       "A source id is 2–40 lowercase letters, digits or hyphens"},
      {"JSON 路径不能为空，例如 data.price", "The JSON path cannot be empty, e.g. data.price"},
      {"取数方式只能是 json 或 regex", "The extract kind is json or regex"},
      {"数据源需要一个名称", "A data source needs a name"},
      {"超时只能在 1 到 120 秒之间", "The timeout is 1 to 120 seconds"},
      {"轮询间隔至少 1 分钟", "The interval is at least 1 minute"},
      {"汇总方式只能是 last、avg、max 或 min", "The summary is last, avg, max or min"},
      {"没有 curl 命令", "No curl command"},
      {"没有请求", "No request"},
      {"命令里没有地址", "No address in the command"},
      {"单引号没有配对", "Unmatched single quote"},
      {"双引号没有配对", "Unmatched double quote"},
      {"不支持从文件读取 cookie，请把 cookie 直接写在命令里，例如 -b 'name=value'",
       "Reading cookies from a file is not supported; write them in the command, e.g. -b 'name=value'"},
      {"不支持从文件读取请求体，请把内容直接写在命令里",
       "Reading the body from a file is not supported; write it in the command"},
      {"正则没有匹配到数字", "The regex matched no number"},
      {"未知的取数方式", "Unknown extract kind"},
      {"这个协议没有开启", "This protocol is not turned on"},
      {"文件地址应写成 file:///绝对路径", "A file address looks like file:///absolute/path"},
      {"TCP 地址应写成 tcp://主机:端口", "A TCP address looks like tcp://host:port"},
      {"exec 地址应写成 exec:程序 参数…", "An exec address looks like exec:program args…"},
      {"这个数据源正在获取", "This source is being fetched already"},
      {"该命令正在运行中，请等待本次执行结束", "This command is running already; wait for it to finish"},
      {"exec 会运行本机程序，请先在「设置」里允许", "exec runs a program on this computer; allow it in Settings first"},
  };
  return m;
}

// The keys include the full-width colon, so a lookup must pass the text up to and including it.
const std::unordered_map<std::string_view, std::string_view>& prefixes() {
  static const std::unordered_map<std::string_view, std::string_view> m = {
      {"请求失败：", "Request failed: "},
      {"响应不是 JSON：", "The response is not JSON: "},
      {"正则表达式不对：", "Bad regular expression: "},
      {"命令失败：", "Command failed: "},
  };
  return m;
}

// A message pattern: an expression anchored at both ends made of literal text
// and the groups (.*) and (\d+). As in RE2, "." never matches a line break,
// groups are greedy, and \d is an ASCII digit.
class pattern {
 public:
  explicit pattern(std::string_view expr) {
    // The anchors can be dropped because match always starts at the first byte and succeeds only
    // when the whole text is used up.
    if (expr.starts_with('^')) expr.remove_prefix(1);
    if (expr.ends_with('$')) expr.remove_suffix(1);
    std::string lit;
    auto flush = [&] {
      if (!lit.empty()) toks_.push_back({token::Lit, std::move(lit)});
      // A moved-from string has an unspecified value, so it is cleared before more text is
      // collected.
      lit.clear();
    };
    while (!expr.empty()) {
      // The groups are tested before single characters; otherwise their "(" would be taken as
      // literal text.
      if (expr.starts_with(anyGroup)) {
        flush();
        toks_.push_back({token::Any, ""});
        expr.remove_prefix(anyGroup.size());
      } else if (expr.starts_with(digitsGroup)) {
        flush();
        toks_.push_back({token::Digits, ""});
        expr.remove_prefix(digitsGroup.size());
      } else if (expr.starts_with('\\') && expr.size() > 1) {
        // The escaped character is taken literally. Operators outside the two groups have no
        // special meaning here, so an added expression cannot rely on them.
        lit += expr[1];
        expr.remove_prefix(2);
      } else {
        lit += expr[0];
        expr.remove_prefix(1);
      }
    }
    flush();
  }

  // The groups of a whole-text match, or nullopt.
  std::optional<std::vector<std::string_view>> Match(std::string_view s) const {
    // The groups are views into s and must be used while the message is alive.
    std::vector<std::string_view> groups;
    if (!match(0, s, groups)) return std::nullopt;
    return groups;
  }

 private:
  static constexpr std::string_view anyGroup = "(.*)";
  static constexpr std::string_view digitsGroup = "(\\d+)";

  struct token {
    enum Kind { Lit, Any, Digits } kind;
    std::string lit;
  };

  bool match(size_t ti, std::string_view s, std::vector<std::string_view>& groups) const {
    // The end anchor: left-over text fails here and sends the search back to an earlier group.
    if (ti == toks_.size()) return s.empty();
    const token& t = toks_[ti];
    if (t.kind == token::Lit) {
      return s.starts_with(t.lit) && match(ti + 1, s.substr(t.lit.size()), groups);
    }
    size_t longest = 0;
    if (t.kind == token::Any) {
      while (longest < s.size() && s[longest] != '\n') ++longest;
    } else {
      while (longest < s.size() && s[longest] >= '0' && s[longest] <= '9') ++longest;
    }
    const size_t shortest = t.kind == token::Digits ? 1 : 0;
    // Tries the longest length first and steps down to shortest. With longest 3 and shortest 1 it
    // tries 3, 2 and 1; with no digits present, a digits group gets no try at all.
    for (size_t n = longest + 1; n-- > shortest;) {
      groups.push_back(s.substr(0, n));
      if (match(ti + 1, s.substr(n), groups)) return true;
      // Removes the failed attempt, so the list holds one entry per group on the path that
      // matches.
      groups.pop_back();
    }
    return false;
  }

  std::vector<token> toks_;
};

struct messageTemplate {
  pattern expr;
  std::string_view english;  // "$1" and "$2" stand for the groups
};

const std::vector<messageTemplate>& messageTemplates() {
  // The first match wins, so a more specific expression belongs before a general one that could
  // also match its text.
  static const std::vector<messageTemplate> t = {
      {pattern(R"re(^不支持的协议 "(.*)"，可用：(.*)$)re"), R"(Unsupported protocol "$1"; available: $2)"},
      {pattern(R"re(^不支持的协议 "(.*)"$)re"), R"(Unsupported protocol "$1")"},
      {pattern(R"re(^不支持的请求方法 (.*)$)re"), "Unsupported request method $1"},
      {pattern(R"re(^没有这个用量来源：(.*)$)re"), "No such usage source: $1"},
      {pattern(R"re(^密钥不对或没有权限（HTTP (\d+)）$)re"), "The key is wrong or lacks permission (HTTP $1)"},
      {pattern(R"re(^响应里没有余额$)re"), "The response has no balance"},
      {pattern(R"re(^参数 (.*) 后面缺少内容$)re"), "Nothing follows the option $1"},
      {pattern(R"re(^请求头格式不对：(.*)$)re"), "Bad header: $1"},
      {pattern(R"re(^不认识的参数 (.*)，这个 curl 命令暂时不能用$)re"),
       "Unknown option $1; this curl command cannot be used yet"},
      {pattern(R"re(^多余的内容：(.*)$)re"), "Unexpected: $1"},
      {pattern(R"re(^路径 (.*) 里没有数字$)re"), "No number at the path $1"},
      {pattern(R"re(^需要 curl 命令，或以 (.*) 开头的地址$)re"), "Needs a curl command, or an address starting with $1"},
      {pattern(R"re(^数据源 id 不对：(.*)$)re"), "Bad source id: $1"},
      {pattern(R"re(^退出码 (\d+)(.*)$)re"), "exit status $1$2"},
  };
  return t;
}

// Groups "3" and " no such file" turn "exit status $1$2" into "exit status 3 no such file".
// Inserted text is not scanned again, so a "$1" inside a message stays as it is.
std::string expand(std::string_view tmpl, const std::vector<std::string_view>& groups) {
  std::string out;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] == '$' && i + 1 < tmpl.size() && tmpl[i + 1] >= '1' && tmpl[i + 1] <= '9') {
      const size_t g = tmpl[i + 1] - '1';
      // A number without a group adds nothing, but its two characters are still skipped.
      if (g < groups.size()) out += groups[g];
      ++i;
      continue;
    }
    out += tmpl[i];
  }
  return out;
}

// Several bytes long in UTF-8, so code that steps past it must add its size, not 1.
constexpr std::string_view fullWidthColon = "：";

// Each recursive call gets a strictly shorter text, so nested wrappers come to an end.
std::string trMsgEnglish(std::string_view msg) {
  static const pattern fallback(R"re(^备用请求 (\d+)：(.*)$)re");
  // Peeled off first, so the message inside gets the full chain of lookups, including another
  // fallback wrapper.
  if (auto g = fallback.Match(msg)) {
    return "Fallback " + std::string((*g)[0]) + ": " + trMsgEnglish((*g)[1]);
  }
  if (auto it = exactMessages().find(msg); it != exactMessages().end()) return std::string(it->second);
  if (auto it = catalogue().find(msg); it != catalogue().end()) return std::string(it->second);
  for (const messageTemplate& t : messageTemplates()) {
    if (auto g = t.expr.Match(msg)) return expand(t.english, *g);
  }
  // Reached only when the whole message is unknown. "命令失败：响应不是 JSON：eof" is split at its first
  // colon, and the rest is translated in turn to "The response is not JSON: eof".
  const size_t colon = msg.find(fullWidthColon);
  if (colon != std::string_view::npos && colon > 0) {
    const size_t end = colon + fullWidthColon.size();
    if (auto it = prefixes().find(msg.substr(0, end)); it != prefixes().end()) {
      return std::string(it->second) + trMsgEnglish(msg.substr(end));
    }
  }
  return std::string(msg);
}

// The answer of one language variable: "zh", "en", or "" when it decides nothing.
std::string_view langOfValue(const char* raw) {
  // getenv returns null for an unset variable, which counts the same as an empty one.
  if (!raw) return "";
  const std::string v = text::ToLower(raw);
  // Only the bare words are passed over; "C.UTF-8" counts as a set language and answers "en".
  if (v.empty() || v == "c" || v == "posix") return "";
  return v.starts_with("zh") ? "zh" : "en";
}

}  // namespace

std::string systemLang() {
  for (const char* name : {"VELLUMFIELD_LANG", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (std::string_view l = langOfValue(std::getenv(name)); !l.empty()) return std::string(l);
  }
  proc::Command cmd;
  cmd.Argv = {"defaults", "read", "-g", "AppleLocale"};
  // Limits how long a caller of setLang or systemLang can be held up by the query.
  cmd.Timeout = std::chrono::seconds(5);
  auto out = proc::Run(Context::Background(), cmd);
  // A command that cannot start, fails or runs out of time falls back to Chinese.
  if (!out || out->ExitCode != 0 || out->TimedOut) return "zh";
  return text::ToLower(text::TrimSpace(out->Stdout)).starts_with("zh") ? "zh" : "en";
}

void setLang(std::string_view lang) {
  // The two exact words skip the system query. Otherwise the query finishes before the store, so
  // other threads see the old language while it runs.
  english.store(lang == "en" || lang == "zh" ? lang == "en" : systemLang() == "en");
  // The font choice has to follow the flag, so the language should be changed only through this
  // function.
  ui::UseLatinFamilies(english.load());
}

std::string_view currentLang() { return english.load() ? "en" : "zh"; }

std::string tr(std::string_view zh) {
  if (english.load()) {
    if (auto it = catalogue().find(zh); it != catalogue().end()) return std::string(it->second);
  }
  return std::string(zh);
}

std::string trCountArgs(std::string_view zh, std::initializer_list<FmtArg> args) {
  if (!english.load()) return formatArgs(zh, args);
  const std::span<const FmtArg> list(args.begin(), args.size());
  // Settling comes first: for 1 and 3, "%d {row|rows} · %d {column|columns}" becomes "%d row · %d
  // columns", which formatArgs then fills.
  if (auto it = counted().find(zh); it != counted().end()) return formatArgs(settleChoices(it->second, list), args);
  return formatArgs(tr(zh), args);
}

// The pointers must not be null, since each is converted to a string_view.
std::vector<std::string> trAll(std::span<const char* const> texts) {
  std::vector<std::string> out;
  for (const char* s : texts) out.push_back(tr(s));
  return out;
}

std::vector<std::string> trAll(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const std::string& t : texts) out.push_back(tr(t));
  return out;
}

std::string trMsg(std::string_view msg) {
  if (!english.load()) return std::string(msg);
  return trMsgEnglish(msg);
}

std::string trErr(const std::optional<Error>& err) {
  if (!err) return "";
  return trMsg(err->Message());
}

std::string trFailure(const Error& err) {
  // Tested before the network kind because a timeout may carry that kind too, and would then be
  // reported as an unreachable server.
  if (net::IsTimeout(err)) return tr("请求超时");
  if (const int status = HTTPStatusOf(err); status > 0) return format(tr("服务器返回 HTTP %d"), status);
  if (IsNetwork(err)) return tr("连不上服务器");
  return trMsg(err.Message());
}

std::string trFailuresIn(std::string_view text, std::span<const Error> failures) {
  // The longest message first, so one that holds another is replaced whole.
  std::vector<const Error*> byLength;
  for (const Error& e : failures) {
    // An empty message would be found in any text, so it is left out. The pointers refer into
    // failures, which must stay alive during the call.
    if (!e.Message().empty()) byLength.push_back(&e);
  }
  std::ranges::stable_sort(byLength, std::greater{}, [](const Error* e) { return e->Message().size(); });
  std::string out(text);
  for (const Error* e : byLength) {
    // The search avoids building a translation for a failure that the text does not mention.
    if (out.find(e->Message()) != std::string::npos) out = text::ReplaceAll(out, e->Message(), trFailure(*e));
  }
  return out;
}

std::string appName() { return english.load() ? "Vellumfield" : "观澜台"; }

}  // namespace vf
