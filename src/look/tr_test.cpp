#include "look/tr.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/net/timeout.h"
#include "look/failure_text.h"
#include "internal/ui/headless.h"

namespace vf {
namespace {

// The format verbs of a text as (argument number, verb with flags, width and
// precision); %q counts as %s since English may quote what Chinese brackets.
// "%%" is returned as argument 0.
std::vector<std::pair<int, std::string>> verbs(std::string_view s) {
  std::vector<std::pair<int, std::string>> out;
  int next = 1;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    size_t j = i + 1;
    int arg = 0;
    if (j < s.size() && s[j] == '[') {
      size_t close = s.find(']', j);
      if (close == std::string_view::npos) break;
      arg = std::stoi(std::string(s.substr(j + 1, close - j - 1)));
      j = close + 1;
    }
    std::string spec;
    while (j < s.size() && std::string_view("-+# 0123456789.").find(s[j]) != std::string_view::npos) spec += s[j++];
    if (j >= s.size()) break;
    char verb = s[j];
    if (verb == '%') {
      out.push_back({0, "%"});
    } else {
      if (arg == 0) arg = next;
      next = arg + 1;
      out.push_back({arg, spec + (verb == 'q' ? 's' : verb)});
    }
    i = j;
  }
  return out;
}

TEST(CatalogueTest, EveryKeyHasAnEnglishTextWithTheSameArguments) {
  std::set<std::string_view> seen;
  size_t rows = 0;
  for (const CatalogueRow& row : catalogueRows()) {
    ++rows;
    EXPECT_TRUE(seen.insert(row.zh).second) << "duplicate key " << row.zh;
    EXPECT_FALSE(row.en.empty()) << row.zh;
    auto zh = verbs(row.zh);
    auto en = verbs(row.en);
    // Arguments may be reordered, but each keeps its verb; the literal %% count stays.
    std::multiset<std::pair<int, std::string>> zhSet(zh.begin(), zh.end()), enSet(en.begin(), en.end());
    EXPECT_EQ(zhSet, enSet) << row.zh << " -> " << row.en;
  }
  EXPECT_EQ(rows, 1146u);
}

// English texts quote with curly marks; in English the interface's faces
// draw them as narrow as straight ones, not full width as Chinese sets them.
TEST(CatalogueTest, EnglishCurlyQuotesAreDrawnNarrow) {
  ui::EnsureGuiApp();
  setLang("en");
  int quoted = 0;
  for (const CatalogueRow& row : catalogueRows()) {
    if (row.en.find("“") == std::string_view::npos) continue;
    ++quoted;
    const std::string straight = text::ReplaceAll(text::ReplaceAll(std::string(row.en), "“", "\""), "”", "\"");
    EXPECT_LT(ui::TextWidth(row.en, 13), ui::TextWidth(straight, 13) + 4) << row.en;
  }
  EXPECT_GE(quoted, 2);
  setLang("zh");
}

TEST(CatalogueTest, VerbsAreComparedByArgument) {
  EXPECT_EQ(verbs("%d月%d日 %s · %d 个组件"), (std::vector<std::pair<int, std::string>>{
                                                   {1, "d"}, {2, "d"}, {3, "s"}, {4, "d"}}));
  EXPECT_EQ(verbs("%[3]s, %[1]d/%[2]d · %[4]d widgets"),
            (std::vector<std::pair<int, std::string>>{{3, "s"}, {1, "d"}, {2, "d"}, {4, "d"}}));
  EXPECT_EQ(verbs("剩余 %.0f%%"), (std::vector<std::pair<int, std::string>>{{1, ".0f"}, {0, "%"}}));
}

// The C++ string literal that starts at s[i] (just after its opening quote),
// unescaped; i is left after the closing quote.
std::string readLiteral(const std::string& s, size_t& i) {
  std::string out;
  while (i < s.size() && s[i] != '"') {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    } else {
      out += s[i];
    }
    ++i;
  }
  ++i;
  return out;
}

bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

TEST(CatalogueTest, EveryChineseLiteralPassedToTrIsAKey) {
  std::set<std::string_view> keys, counted;
  for (const CatalogueRow& row : catalogueRows()) {
    keys.insert(row.zh);
    static const std::regex choice(R"(\{[^{}|%"\n]*\|[^{}|%"\n]*\})");
    if (std::regex_search(row.en.begin(), row.en.end(), choice)) counted.insert(row.zh);
  }
  const std::filesystem::path srcDir = std::filesystem::current_path();  // ctest runs this in src/
  // The application's code: src and its folders, except the packages under
  // internal, which cannot call the application's tr.
  for (auto it = std::filesystem::recursive_directory_iterator(srcDir);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    const auto& p = it->path();
    if (it->is_directory() && p == srcDir / "internal") {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || p.extension() != ".cpp" || p.stem().string().ends_with("_test")) continue;
    std::ifstream in(p);
    std::stringstream buf;
    buf << in.rdbuf();
    const std::string s = buf.str();
    for (const std::string call : {"tr(\"", "trCount(\""}) {
      for (size_t at = s.find(call); at != std::string::npos; at = s.find(call, at + 1)) {
        if (at > 0 && isIdentChar(s[at - 1])) continue;
        size_t i = at + call.size();
        std::string lit = readLiteral(s, i);
        bool chinese = false;
        for (unsigned char c : lit) chinese |= c >= 0x80;
        if (!chinese) continue;
        EXPECT_TRUE(keys.contains(lit)) << p.filename().string() << ": " << call << lit << "\") is not a catalogue key";
        // tr cannot know the count: it would say "1 rows".
        EXPECT_FALSE(call == "tr(\"" && counted.contains(lit))
            << p.filename().string() << ": tr(\"" << lit << "\") counts things; use trCount";
      }
    }
  }
}

// A count in English followed by a noun in the plural says "1 rows" when the
// count is 1: such a noun is written as a choice "{row|rows}".
TEST(CatalogueTest, ACountedNounIsAPluralChoice) {
  static const std::set<std::string_view> notPlural = {"ms", "is", "was", "has", "this", "its", "as"};
  for (const CatalogueRow& row : catalogueRows()) {
    const std::string_view en = row.en;
    for (size_t at = en.find('%'); at != std::string_view::npos; at = en.find('%', at + 1)) {
      size_t j = at + 1;
      if (j < en.size() && en[j] == '[') j = en.find(']', j) + 1;
      if (j == 0 || j >= en.size() || en[j] != 'd') continue;
      // The two words after the count, up to anything that is not a letter.
      ++j;
      for (int word = 0; word < 2 && j < en.size() && en[j] == ' '; ++word) {
        size_t end = j + 1;
        while (end < en.size() && std::isalpha(static_cast<unsigned char>(en[end]))) ++end;
        const std::string_view w = en.substr(j + 1, end - j - 1);
        EXPECT_FALSE(w.size() > 1 && w.ends_with('s') && !notPlural.contains(w))
            << row.zh << " -> " << row.en << ": \"" << w << "\" after a count";
        j = end;
      }
    }
  }
}

using envVars = std::map<std::string, std::string>;

// Sets the language variables (clearing the others) for one scope.
class scopedEnv {
 public:
  explicit scopedEnv(const envVars& set) {
    for (const char* name : {"VELLUMFIELD_LANG", "LC_ALL", "LC_MESSAGES", "LANG", "PATH"}) {
      if (const char* v = std::getenv(name)) saved_[name] = v;
      unsetenv(name);
    }
    // No locale query command: the answer then comes from the variables alone.
    setenv("PATH", "/nonexistent", 1);
    for (const auto& [k, v] : set) setenv(k.c_str(), v.c_str(), 1);
  }
  ~scopedEnv() {
    for (const char* name : {"VELLUMFIELD_LANG", "LC_ALL", "LC_MESSAGES", "LANG", "PATH"}) unsetenv(name);
    for (const auto& [k, v] : saved_) setenv(k.c_str(), v.c_str(), 1);
  }

 private:
  std::map<std::string, std::string> saved_;
};

class TrTest : public ::testing::Test {
 protected:
  void TearDown() override { setLang("zh"); }
};

TEST_F(TrTest, SystemLangReadsTheVariablesInOrder) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{{"LANG", "zh_CN.UTF-8"}}, "zh"},
      {{{"LANG", "de_DE.UTF-8"}}, "en"},
      {{{"LC_ALL", "C"}, {"LANG", "zh_TW"}}, "zh"},
      {{{"LC_ALL", "POSIX"}, {"LC_MESSAGES", "en_US"}, {"LANG", "zh_CN"}}, "en"},
      {{{"VELLUMFIELD_LANG", "ZH"}, {"LC_ALL", "en_US.UTF-8"}}, "zh"},
      {{{"VELLUMFIELD_LANG", ""}, {"LANG", "fr_FR"}}, "en"},
      {{}, "zh"},  // nothing decides and the system has no locale query
  };
  for (const Case& c : cases) {
    scopedEnv env(c.env);
    EXPECT_EQ(systemLang(), c.want) << testing::PrintToString(c.env);
  }
}

TEST_F(TrTest, SetLangTakesOnlyExactWordsAndElseAsksTheSystem) {
  scopedEnv env(envVars{{"LANG", "en_GB.UTF-8"}});
  EXPECT_EQ(currentLang(), "zh");
  setLang("zh");
  EXPECT_EQ(currentLang(), "zh");
  setLang("");
  EXPECT_EQ(currentLang(), "en");
  setLang("zh");
  setLang("EN");  // not the word "en": the system decides, here English
  EXPECT_EQ(currentLang(), "en");
  scopedEnv zh(envVars{{"LANG", "zh_CN.UTF-8"}});
  setLang("EN");
  EXPECT_EQ(currentLang(), "zh");
}

TEST_F(TrTest, ChineseModeReturnsEveryTextUnchanged) {
  setLang("zh");
  EXPECT_EQ(tr("刷新"), "刷新");
  EXPECT_EQ(trCount("共 %d 行", 1), "共 1 行");
  EXPECT_EQ(trMsg("备用请求 2：请求失败：timeout"), "备用请求 2：请求失败：timeout");
  EXPECT_EQ(trErr(Error("响应里没有余额")), "响应里没有余额");
  EXPECT_EQ(trErr(std::nullopt), "");
  EXPECT_EQ(appName(), "观澜台");
  setLang("en");
  EXPECT_EQ(trErr(std::nullopt), "");
}

TEST_F(TrTest, EnglishFromTheEnvironmentTranslatesTextsAndMessages) {
  scopedEnv env(envVars{{"VELLUMFIELD_LANG", "en"}});
  setLang("");
  ASSERT_EQ(currentLang(), "en");
  EXPECT_EQ(appName(), "Vellumfield");

  // Whole-text catalogue lookups: blanks and line breaks are part of the key.
  EXPECT_EQ(tr("仅 "), "Only ");
  EXPECT_EQ(tr("仅"), "仅");
  EXPECT_EQ(tr("工具：\n"), "Tools:\n");
  EXPECT_EQ(tr("工具："), "工具：");
  EXPECT_EQ(tr("自动"), "Auto");
  EXPECT_EQ(tr("中文"), "中文");
  EXPECT_EQ(tr("已清空图片历史"), "Picture history cleared");
  EXPECT_EQ(trAll({"小", "中", "大", "English"}), (std::vector<std::string>{"S", "M", "L", "English"}));
  EXPECT_EQ(format(tr("%d月%d日 %s · %d 个组件"), 3, 14, "Sat", 5), "Sat, 3/14 · 5 widgets");
  EXPECT_EQ(format(tr("已重置「%s」尺寸预设为默认布局"), "中"), "Reset \"中\" size preset to default layout");
  EXPECT_EQ(format(tr("剩余 %.0f%%"), 42.4), "42% left");

  // Words that agree with a count follow the count before them; tr alone,
  // which has no count, gives the plural.
  struct Counted {
    std::string got, want;
  };
  const std::vector<Counted> counts = {
      {trCount("共 %d 行", 1), "1 row"},
      {trCount("共 %d 行", 0), "0 rows"},
      {trCount("共 %d 行", size_t(2)), "2 rows"},
      {trCount("%d 行 · %d 列", 1, 3), "1 row · 3 columns"},
      {trCount("%d 行 · %d 列", 4, 1), "4 rows · 1 column"},
      {trCount("匹配 %d / 共 %d 行", 0, 1), "0 of 1 row matches"},
      {trCount("另外 %d 个时区", 1), "1 more zone"},
      {trCount("已保存 %d 条授权 Cookie（%s）", 1, "sid"), "1 authorized cookie stored (sid)"},
      {trCount("已导入 %d 行，%d 行读不出，已跳过。点「保存」才会存下", 2, 1),
       "Imported 2 rows; 1 could not be read and was skipped. Press Save to keep the import"},
      {trCount("%d月%d日 %s · %d 个组件", 3, 14, "Sat", 1), "Sat, 3/14 · 1 widget"},
      {trCount("没有这个键 %d", 1), "没有这个键 1"},
      {tr("共 %d 行"), "%d rows"},
  };
  for (const Counted& c : counts) EXPECT_EQ(c.got, c.want);

  struct Case {
    std::string msg, want;
  };
  const std::vector<Case> cases = {
      {"备用请求 2：请求失败：timeout", "Fallback 2: Request failed: timeout"},
      {"备用请求 1：备用请求 3：没有请求", "Fallback 1: Fallback 3: No request"},
      {"响应里没有余额", "The response has no balance"},  // the exact table, before the templates
      {"这个数据源正在获取", "This source is being fetched already"},
      {"刷新失败", "Refresh failed"},  // the catalogue
      {"不支持的协议 \"ftp\"，可用：http, tcp", "Unsupported protocol \"ftp\"; available: http, tcp"},
      {"不支持的协议 \"ftp\"", "Unsupported protocol \"ftp\""},
      {"密钥不对或没有权限（HTTP 401）", "The key is wrong or lacks permission (HTTP 401)"},
      {"密钥不对或没有权限（HTTP x）", "密钥不对或没有权限（HTTP x）"},
      {"没有这个用量来源：foo", "No such usage source: foo"},
      {"不认识的参数 --foo，这个 curl 命令暂时不能用", "Unknown option --foo; this curl command cannot be used yet"},
      {"需要 curl 命令，或以 http:// 开头的地址", "Needs a curl command, or an address starting with http://"},
      {"命令失败：响应不是 JSON：eof", "Command failed: The response is not JSON: eof"},
      {"命令失败：退出码 3 no such file", "Command failed: exit status 3 no such file"},
      {"：请求失败", "：请求失败"},              // a colon that begins the message
      {"未知前缀：没有请求", "未知前缀：没有请求"},  // a prefix that is not in the table
      {"something else", "something else"},
  };
  for (const Case& c : cases) EXPECT_EQ(trMsg(c.msg), c.want) << c.msg;
  EXPECT_EQ(trErr(Errorf("请求失败：%s", "EOF")), "Request failed: EOF");
}

// Texts whose English wording was settled: the built-in ping task's name
// (cmdrun's spec) and the countdown's hour and minute units.
TEST_F(TrTest, SettledEnglishTexts) {
  setLang("en");
  struct Case {
    std::string zh, en;
  };
  for (const Case& c : std::vector<Case>{{"网络 Ping 检测", "Network Ping Monitor"}, {"时", "hr"}, {"分", "min"}})
    EXPECT_EQ(tr(c.zh), c.en) << c.zh;
}

// A failure is told by its kind, not by its text; the text stays for a tooltip.
TEST_F(TrTest, FailuresAreToldByTheirKind) {
  const Error unreachable = Error("Get \"https://api.example.com/v1?x=1\": Could not resolve host: api.example.com")
                                .WithKind(ErrorKind::Network);
  struct Case {
    Error err;
    std::string zh, en;
  };
  const std::vector<Case> cases = {
      {unreachable, "连不上服务器", "Cannot reach the server"},
      {Wrap("Get \"https://a.example/\": context deadline exceeded", DeadlineExceeded), "请求超时", "Request timed out"},
      {Wrap("Get \"https://a.example/\": request timed out after 8s: Operation timed out", net::ErrTimedOut)
           .WithKind(ErrorKind::Network),
       "请求超时", "Request timed out"},
      {Error("HTTP 503 Service Unavailable").WithHTTPStatus(503), "服务器返回 HTTP 503", "The server answered HTTP 503"},
      {Wrap("请求失败：x", Error("HTTP 404").WithHTTPStatus(404)), "服务器返回 HTTP 404", "The server answered HTTP 404"},
      {Error("响应里没有余额"), "响应里没有余额", "The response has no balance"},
  };
  for (const Case& c : cases) {
    setLang("zh");
    EXPECT_EQ(trFailure(c.err), c.zh) << c.err.Message();
    setLang("en");
    EXPECT_EQ(trFailure(c.err), c.en) << c.err.Message();
  }
}

// A script shows a failed fetch's text where it likes; each failure's text is
// told by kind wherever it stands, and other text is left alone.
TEST_F(TrTest, FailureTextsInAScriptsTextAreToldByTheirKind) {
  const Error dns = Error("Get \"https://api.example.com/v1?x=1\": Could not resolve host: api.example.com")
                        .WithKind(ErrorKind::Network);
  const Error slow = Wrap("Get \"https://b.example/\": request timed out after 8s", net::ErrTimedOut);
  const Error status = Error("HTTP 502 Bad Gateway").WithHTTPStatus(502);
  const std::vector<Error> all = {dns, slow, status};
  struct Case {
    std::string text, zh, en;
  };
  const std::vector<Case> cases = {
      {dns.Message(), "连不上服务器", "Cannot reach the server"},
      {"USD/CNY · " + slow.Message(), "USD/CNY · 请求超时", "USD/CNY · Request timed out"},
      {"（网络不可用：" + status.Message() + "）", "（网络不可用：服务器返回 HTTP 502）",
       "（网络不可用：The server answered HTTP 502）"},
      {dns.Message() + " / " + status.Message(), "连不上服务器 / 服务器返回 HTTP 502",
       "Cannot reach the server / The server answered HTTP 502"},
      {"暂无数据", "暂无数据", "暂无数据"},  // not a failure's text: kept as the script wrote it
  };
  for (const Case& c : cases) {
    setLang("zh");
    EXPECT_EQ(trFailuresIn(c.text, all), c.zh) << c.text;
    setLang("en");
    EXPECT_EQ(trFailuresIn(c.text, all), c.en) << c.text;
  }
  EXPECT_EQ(trFailuresIn(dns.Message(), {}), dns.Message());
}

}  // namespace
}  // namespace vf
