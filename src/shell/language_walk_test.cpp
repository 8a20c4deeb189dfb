// Every page of the main window and every settings tab drawn in English and
// in Chinese, with the forms open: no text of the other language shows
// outside user data, names of products and units.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/drawn_test_fixture.h"
#include "feeds/feed_form.h"
#include "feeds/feeds.h"
#include "menubar/instances.h"
#include "internal/base/text.h"
#include "internal/ui/headless.h"
#include "look/tr.h"
#include "shell/routes.h"
#include "shell/settings_page.h"
#include "shell/settings_window.h"

namespace vf {
namespace {

bool cjk(char32_t c) {
  return (c >= 0x3000 && c <= 0x303f) || (c >= 0x3400 && c <= 0x9fff) || (c >= 0xff01 && c <= 0xffef);
}

// Words that stay Latin in Chinese: products, formats, protocols, shells,
// units and the names a script or request is written with.
const std::set<std::string>& latinAllowed() {
  static const std::set<std::string> words{
      "AES", "API", "AQI", "Auth", "Authorization", "Basic", "Bearer", "Bento", "CDP", "CNY", "CSV", "Claude",
      "Code", "Cookie", "Cookies", "DeepSeek", "ES", "Ego", "Excel", "GCM", "GitHub", "HTTP", "HTTPS", "Header",
      "ID", "IP", "JSON", "KEY", "Keychain", "Linux", "Login", "Lucide", "MCP", "Moonshot", "Netscape", "OpenRouter",
      "Origin", "PARAM", "PSH", "Ping", "PowerShell", "SVG", "Shell", "SiliconFlow", "TCP", "Token", "URL", "USDT",
      "VF", "Vellumfield", "WebView", "Windows", "XLSX", "Worker", "Cloudflare", "macOS", "bar", "bash", "bool",
      "callbackUrl", "com", "cookie", "cookies", "csv", "ctx", "curl", "exec", "file", "github", "http", "https", "id",
      "json", "kg", "line", "log", "meta", "min", "ms", "number", "password", "psh", "pwsh", "raw", "regex",
      "render", "select", "sh", "state", "stdio", "string", "tcp", "tsv", "txt", "xlsx", "zsh", "credentials",
      "feeds", "data", "price", "example", "api", "session", "status", "avgMs", "avg", "ok", "progress", "printf",
      "db", "activity", "gold", "live", "SSO", "TOKEN", "csrf", "token", "user", "bridge", "Bearer", "www",
      "opt", "key", "count", "host", "items", "mcp", "docs", "localhost", "gcm", "Auto", "backup",
      // the shortcut key, time zones, units, the index and the AI of the MCP page
      "Ctrl", "UTC", "KB", "MB", "GB", "PM", "AI",
      // tickers and currency codes
      "BTC", "ETH", "BNB", "SOL", "XRP", "DOGE", "USD", "EUR", "JPY", "HKD", "GBP", "AUD", "CAD", "CHF", "SGD",
      "KRW",
      // names that stay in their own language: the language choice and the classic skin
      "English", "Mac", "OS",
      // user data: folders of the data and a task id
      "tmp", "vf", "app", "test", "plugins", "net", "ping", "ICMP"};
  return words;
}

// The Latin words of a text (runs of two or more ASCII letters).
std::vector<std::string> latinWords(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    if (cur.size() >= 2) out.push_back(cur);
    cur.clear();
  };
  for (char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) cur += c;
    else flush();
  }
  flush();
  return out;
}

bool hasCJK(std::string_view s) {
  for (char32_t c : text::Decode(s)) {
    if (cjk(c)) return true;
  }
  return false;
}

struct LanguageWalk : testing::drawnAppTest {
  ui::View main = [this](ui::Frame& f) { view(f, *a); };
  ui::View settings = [this](ui::Frame& f) { settingsView(f, *a); };

  // The texts of one settled page that belong to the other language.
  void check(ui::Headless& h, const ui::View& v, const std::string& where, std::vector<std::string>& found) {
    showPage(h, v);
    findOther(h, where, found);
  }
  // The laid-out texts of h's last frame that belong to the other language.
  void findOther(ui::Headless& h, const std::string& where, std::vector<std::string>& found) {
    const bool en = currentLang() == "en";
    for (const ui::LaidText& t : h.Texts()) {
      if (en) {
        // The language choice names Chinese in Chinese.
        if (hasCJK(t.text) && t.text != "中文") found.push_back(where + ": " + t.text);
        continue;
      }
      // A failed command run's chip names its exit status as a shell does.
      static const std::regex exitChip("^失败（exit -?[0-9]+）· [0-9]+ ms$");
      if (std::regex_match(t.text, exitChip)) continue;
      // A feed's last failure quotes the transport's own message.
      if (t.text.starts_with("上一次失败：")) continue;
      for (const std::string& w : latinWords(t.text)) {
        if (!latinAllowed().contains(w)) {
          found.push_back(where + ": " + t.text + " [" + w + "]");
          break;
        }
      }
    }
  }
  void openForms() {
    a->feedForm.open = true;
    a->cmdForm.open = true;
    a->cmdForm.timeoutText = "15";
    a->credForm.open = true;
  }
};

TEST_F(LanguageWalk, NoPageShowsTheOtherLanguage) {
  // Cards show what their cache holds: what is drawn does not depend on the network.
  a->set.Offline = true;
  Must(a->store->SetSettings(a->set));
  // What failed is told in the interface language: a feed whose server cannot
  // be reached, and a ping that got no reply. A value without a name is
  // named in it too.
  const feed::Source down{.ID = "live", .Name = "live",
                          .Request = {.URL = "http://127.0.0.1:" + std::to_string(testing::freePort()) + "/v"},
                          .Extract = {.Kind = "json", .Path = "v"}, .Every = 60, .Retries = -1};
  const feed::Source unnamed{.ID = "price", .Name = "price", .Request = {.URL = server.url("/v")},
                             .Extract = {.Kind = "json", .Path = "v"}, .Every = 60};
  server.answer("/v", R"({"v": 12})");
  for (const feed::Source& f : {down, unnamed}) Must(a->store->SaveFeed(f));
  ASSERT_FALSE(a->runner->Poll(Context::Background(), down));
  Must(a->samples->Append(unnamed.ID, {.T = clock.NowMs(), .Values = {12}}));
  Must(a->cmdHistory->Append("net-ping", {.ID = "1", .CommandID = "net-ping", .T = clock.NowMs(),
                                          .Params = {{"host", "10.9.9.9"}}, .ExitCode = 1,
                                          .Stdout = "1 packets transmitted, 0 received, 100% packet loss",
                                          .Error = "exit status 1"},
                             200));
  dropBarInstance(*a, std::string(vfPingID));
  for (const char* lang : {"en", "zh"}) {
    applyLanguage(*a, lang);  // as the settings page does: cards run again in this language
    a->feedForm.note = tryFeed(Context::Background(), *a->feedFetcher, unnamed);
    ASSERT_TRUE(a->feedForm.note.ends_with(" = 12")) << a->feedForm.note;
    std::vector<std::string> found;
    std::vector<std::string> paths{"/", "/bar", "/bar/vf-ping", "/edit", "/feeds", "/commands", "/credentials",
                                   "/community"};
    for (const store::Script& s : a->store->Scripts()) {
      paths.push_back("/edit/" + s.ID);
      paths.push_back("/full/" + s.ID);
    }
    for (const std::string& path : paths) {
      SCOPED_TRACE(std::string(lang) + " " + path);
      a->mainWindow = mainWindowState();
      openForms();
      a->feedForm.noteAt = "card:" + unnamed.ID;
      a->mainWindow.router.Push(path);
      ui::Headless h({.size = {1280, 2400}});
      check(h, main, path, found);
    }
    for (const settingsTab& t : settingsTabs()) {
      a->settingsTab = t.key;
      ui::Headless h({.size = {900, 2400}});
      check(h, settings, "settings/" + std::string(t.key), found);
    }
    // One line per text, each once.
    std::set<std::string> once(found.begin(), found.end());
    EXPECT_TRUE(once.empty()) << lang << ":\n" << text::Join(std::vector<std::string>(once.begin(), once.end()), "\n");
  }
  setLang("zh");
}

// A language switch with a page open: the next settled frame, drawn before
// any run in the new language has answered, shows the interface's own texts
// in the new language, while cards keep their last results. A note of the
// feeds, commands and credentials pages, written in the language before,
// goes rather than speak it.
TEST_F(LanguageWalk, ASwitchKeepsWhatEachPageShowedAndChangesTheRest) {
  useLoop();
  a->set.Offline = true;
  Must(a->store->SetSettings(a->set));
  dropBarInstance(*a, std::string(vfPingID));
  std::set<std::string> catalogueZh, catalogueEn;
  for (const CatalogueRow& row : catalogueRows()) {
    catalogueZh.emplace(row.zh);
    catalogueEn.emplace(row.en);
  }
  struct kept {
    const char* path;
    std::string* note;
  };
  const kept notes[] = {{"/feeds", &a->feedForm.note}, {"/commands", &a->cmdForm.note},
                        {"/credentials", &a->credForm.note}};
  std::vector<std::string> paths{"/", "/bar", "/edit", "/feeds", "/commands", "/credentials", "/community"};
  for (const store::Script& s : a->store->Scripts()) {
    if (s.Home) paths.push_back("/full/" + s.ID);
  }
  for (const auto& [from, to] : {std::pair{"zh", "en"}, std::pair{"en", "zh"}}) {
    std::vector<std::string> found;
    for (const std::string& path : paths) {
      SCOPED_TRACE(std::string(from) + " -> " + to + " " + path);
      applyLanguage(*a, from);
      a->mainWindow = mainWindowState();
      a->mainWindow.router.Push(path);
      // Notes of an earlier action on each page, made in the old language.
      a->feedForm.note = tr("已删除 ") + "x";
      a->feedForm.noteAt.clear();
      a->cmdForm.note = tr("已清空历史记录");
      a->credForm.note = tr("已保存凭据 ") + "x";
      ui::Headless h({.size = {1280, 2400}});
      showPage(h, main);
      applyLanguage(*a, to);
      h.Settle(main);  // no run of the new language has answered yet
      // the interface's own texts are the catalogue's, in the old language and not the new
      const bool zh = std::string(from) == "zh";
      const std::set<std::string>&old = zh ? catalogueZh : catalogueEn, &now = zh ? catalogueEn : catalogueZh;
      // the board and a full page show the results they showed: their texts are the scripts'
      const bool results = path == "/" || path.starts_with("/full/");
      const auto page = h.RectOf("page");
      for (const ui::LaidText& t : h.Texts()) {
        if (results && page && page->Contains({t.rect.x + t.rect.w / 2, t.rect.y + t.rect.h / 2})) continue;
        if (old.contains(t.text) && !now.contains(t.text))
          found.push_back(path + ": " + t.text);
      }
      for (const kept& k : notes) {
        if (path == k.path) {
          EXPECT_TRUE(k.note->empty()) << "a note in the language before: " << *k.note;
        }
      }
      if (path == "/") {
        // every card that showed a result shows it until its run in the new language answers
        EXPECT_FALSE(a->shown.empty());
        for (const auto& [key, st] : a->runs) {
          if (a->shown.contains(key)) {
            EXPECT_FALSE(st.loading) << key << " dropped its last result";
          }
        }
      }
      ASSERT_TRUE(settle());  // the new language's runs end before the next page
    }
    for (const settingsTab& t : settingsTabs()) {
      SCOPED_TRACE(std::string(from) + " -> " + to + " settings/" + std::string(t.key));
      applyLanguage(*a, from);
      a->settingsTab = t.key;
      ui::Headless h({.size = {900, 2400}});
      showPage(h, settings);
      applyLanguage(*a, to);
      h.Settle(settings);
      findOther(h, "settings/" + std::string(t.key), found);
      ASSERT_TRUE(settle());
    }
    std::set<std::string> once(found.begin(), found.end());
    EXPECT_TRUE(once.empty()) << from << " -> " << to << ":\n"
                              << text::Join(std::vector<std::string>(once.begin(), once.end()), "\n");
  }
  setLang("zh");
}

}  // namespace
}  // namespace vf
