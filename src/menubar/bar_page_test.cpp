// The menu components page: its texts, the import box, the inspector's
// inputs and credentials, and pictures of the page in its looks.
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "app/drawn_test_fixture.h"
#include "app/grants.h"
#include "internal/bar/templates.h"
#include "internal/base/format.h"
#include "look/skin.h"
#include "look/tr.h"
#include "menubar/bar_page.h"
#include "menubar/instances.h"

namespace vf::testing {
namespace {

using namespace std::chrono;

TEST(BarPageTextTest, RelativeTime) {
  const system_clock::time_point now = system_clock::time_point(milliseconds(1'700'000'000'000));
  struct Case {
    system_clock::time_point t;
    const char* want;
  };
  const Case cases[] = {
      {system_clock::time_point{}, "未更新"},
      {system_clock::time_point::min(), "未更新"},
      {now - 59s, "刚刚"},
      {now + 5min, "刚刚"},  // the future
      {now - 60s, "1 分钟前"},
      {now - 59min - 59s, "59 分钟前"},
      {now - 60min, "1 小时前"},
      {now - 48h, "48 小时前"},  // no day unit
  };
  setLang("zh");
  for (const Case& c : cases) EXPECT_EQ(barRelativeTime(c.t, now), c.want);
}

TEST(BarPageTextTest, CategoryLabel) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},           {"  DEV ", "开发"},  {"developer", "开发"}, {"System", "系统"},
      {"finance", "财经"}, {"weather", "天气"}, {"productivity", "效率"},
      {" Gaming ", " Gaming "},  // unknown: exactly as given
  };
  setLang("zh");
  for (const auto& [in, want] : cases) EXPECT_EQ(barCategoryLabel(in), want) << in;
}

// A component with two text inputs, a credential and a network origin.
const char* inputsBundle = R"(<bar id="inputs-demo" title="Inputs demo" version="1.2" category="weather">
  <permissions><network origin="https://*.example.com"/></permissions>
  <credentials><credential id="acct" name="Account" origin="https://login.example.org"/></credentials>
  <inputs>
    <input name="city" type="string" label="City" default="Paris"/>
    <input name="token" type="password" label="Token" default="none"/>
  </inputs>
  <script>export default { render() { return { tray: { title: "x" } }; } };</script>
</bar>)";

class BarPageTest : public routePageTest {
 protected:
  store::Script importBundle(const char* text) {
    auto s = importBarSource(*a, text, barClash::replace);
    EXPECT_TRUE(s) << (s ? "" : s.error().Message());
    return s ? *s : store::Script{};
  }
  std::string savedVar(const std::string& id, const std::string& name) {
    auto it = a->set.ScriptVars.find(id);
    if (it == a->set.ScriptVars.end()) return "";
    auto v = it->second.find(name);
    return v == it->second.end() ? "" : v->second;
  }
};

TEST_F(BarPageTest, ImportErrorStaysWithTheText) {
  openRoute("/bar");
  a->menubar.barImportOpen = true;
  ui::Headless h({.size = {1300, 800}});
  show(h);
  const size_t before = a->store->Scripts().size();
  type(h, "bar-import-text", "<bar id='broken'>");
  click(h, "bar-import-go");
  EXPECT_FALSE(a->menubar.barImportErr.empty());
  EXPECT_TRUE(h.FindText(a->menubar.barImportErr));
  EXPECT_EQ(a->menubar.barImportText, "<bar id='broken'>");
  EXPECT_EQ(a->store->Scripts().size(), before);
  // Closing hides the error; the text waits for the next opening.
  click(h, "bar-import-close");
  EXPECT_FALSE(a->menubar.barImportOpen);
  EXPECT_TRUE(a->menubar.barImportErr.empty());
  EXPECT_EQ(a->menubar.barImportText, "<bar id='broken'>");
}

TEST_F(BarPageTest, TemplateCardImportsAndRoutes) {
  openRoute("/bar");
  a->menubar.barImportOpen = true;
  ui::Headless h({.size = {1200, 800}});
  show(h);
  for (const bar::Template& t : bar::Templates()) EXPECT_TRUE(h.RectOf("bar-tpl:" + t.ID)) << t.ID;
  ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/bar-import-box-1200.png"));
  h.Resize({420, 800});
  show(h);
  ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/bar-import-box-420.png"));
  h.Resize({1200, 800});
  show(h);
  click(h, "use");  // the first card's button
  EXPECT_FALSE(a->menubar.barImportOpen);
  const std::string id = bar::Templates().front().ID;
  EXPECT_EQ(a->mainWindow.router.Current(), "/bar/" + id);
  EXPECT_EQ(a->mainWindow.barSelectedID, id);
}

TEST_F(BarPageTest, InputsApplyOnEnterOrApply) {
  const store::Script s = importBundle(inputsBundle);
  openRoute("/bar/" + s.ID);
  ui::Headless h({.size = {1300, 800}});
  show(h);
  ASSERT_TRUE(h.RectOf("bar-in:" + s.ID + ":city"));
  // The city's field is the first "value" on the page; type at its end.
  auto append = [&](std::string_view text) {
    auto r = h.RectOf("value");
    ASSERT_TRUE(r);
    h.Click({r->x + 12, r->y + r->h / 2});
    h.Frame(page);
    h.KeyPress(ui::Key::End);
    h.Type(text);
    h.Frame(page);
  };
  // Typing alone saves nothing; "应用" shows while the draft differs.
  append("x");
  EXPECT_EQ(savedVar(s.ID, "city"), "");
  ASSERT_TRUE(h.RectOf("apply"));
  h.KeyPress(ui::Key::Return);
  show(h);
  EXPECT_EQ(savedVar(s.ID, "city"), "Parisx");
  EXPECT_FALSE(h.RectOf("apply"));
  append("y");
  click(h, "apply");
  EXPECT_EQ(savedVar(s.ID, "city"), "Parisxy");
}

TEST_F(BarPageTest, PasswordDraftIsMasked) {
  const store::Script s = importBundle(inputsBundle);
  a->barInputDrafts[s.ID]["token"] = "hunter2";
  openRoute("/bar/" + s.ID);
  ui::Headless h({.size = {1300, 800}});
  show(h);
  ASSERT_TRUE(h.RectOf("bar-in:" + s.ID + ":token"));
  for (const ui::LaidText& t : h.Texts()) EXPECT_EQ(t.text.find("hunter2"), std::string::npos) << t.text;
}

TEST_F(BarPageTest, CredentialsSectionWritesNothingWhenUnchanged) {
  ASSERT_TRUE(a->credMgr);
  const store::Script s = importBundle(inputsBundle);
  openRoute("/bar/" + s.ID);
  ui::Headless h({.size = {1300, 800}});
  show(h);
  ASSERT_TRUE(h.RectOf("bar-creds:" + s.ID));
  ASSERT_TRUE(a->credMgr->Get("acct"));
  const std::filesystem::path file = dir_ / "credentials.json";
  struct stat before{};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  for (int i = 0; i < 5; i++) h.Frame(page);
  struct stat after{};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // whole-file writes replace the file
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

// A login from the component's page that would replace a typed token starts
// nothing: the question waits on the credentials page, which opens.
TEST_F(BarPageTest, ALoginThatWouldReplaceATypedTokenAsksOnTheCredentialsPage) {
  const store::Script s = importBundle(inputsBundle);
  openRoute("/bar/" + s.ID);
  ui::Headless h({.size = {1300, 900}});
  show(h);
  ASSERT_TRUE(a->credMgr->ImportManual("acct", "token", "abcdefghijkl", "", "", "", ""));
  show(h);
  click(h, "webview");
  EXPECT_EQ(a->mainWindow.router.Current(), "/credentials");
  EXPECT_EQ(a->credForm.replaceID, "acct");
  EXPECT_FALSE(a->isRefreshing("cred:acct"));
  EXPECT_EQ(a->credMgr->GetSecret("acct")->Token, "abcdefghijkl");
  show(h);
  EXPECT_TRUE(h.RectOf("cred-replace-yes:acct"));
}

// A bundle that declares a command id runs commands only with the "exec"
// grant: its source section offers it, the trusted built-in shows none.
TEST_F(BarPageTest, ExecGrantRowForCommandBundles) {
  const store::Script s = importBundle(R"(<bar id="cmd-demo" title="Cmd">
  <permissions><command id="net-ping"/></permissions>
  <script>export default { render() { return { tray: { title: "c" } }; } };</script>
</bar>)");
  openRoute("/bar/" + s.ID);
  ui::Headless h({.size = {1300, 800}});
  show(h);
  ASSERT_TRUE(h.RectOf("bar-grant-exec"));
  click(h, "toggle");
  auto it = a->set.Grants.find(s.ID);
  ASSERT_NE(it, a->set.Grants.end());
  EXPECT_EQ(it->second, std::vector<std::string>{"exec"});
  openRoute("/bar/vf-ping");
  show(h);
  EXPECT_TRUE(h.RectOf("bar-source"));
  EXPECT_FALSE(h.RectOf("bar-grant-exec"));
}

// Another source's credential reaches a component only with the user's
// approval: its credentials section shows the approval's row, given and
// revoked like "exec".
TEST_F(BarPageTest, CredentialApprovalRowForSharedCredentials) {
  ASSERT_TRUE(a->credMgr);
  a->credMgr->RegisterSpecs("gh-stars", {{.ID = "gh", .Type = "bearer", .Origin = "https://gh.example.com"}});
  Must(a->credMgr->SaveSecret("gh", {.Type = "bearer", .Token = "their-token"}));
  const store::Script s = importBundle(R"(<bar id="gh-widget" title="Stars">
  <credentials><credential id="gh" name="GitHub" type="bearer" origin="https://gh.example.com"/></credentials>
  <script>export default { render() { return { tray: { title: "s" } }; } };</script>
</bar>)");
  openRoute("/bar/" + s.ID);
  ui::Headless h({.size = {1300, 900}});
  for (const char* lang : {"zh", "en"}) {
    setLang(lang);
    show(h);
    ASSERT_TRUE(h.RectOf("bar-grant-cred"));
    ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/bar-credential-approval-" + lang + ".png"));
  }
  setLang("zh");
  click(h, "toggle");
  EXPECT_TRUE(credentialApproved(a->set, s.ID, "gh"));
  show(h);
  ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/bar-credential-approved-zh.png"));
  click(h, "toggle");
  EXPECT_FALSE(credentialApproved(a->store->Settings(), s.ID, "gh"));
}

// A stored component and a new bundle of the same id that declares an
// origin, a credential and a command.
const char* storedBundle = R"(<bar id="mine" title="Weather board">
  <script>export default { render() { return { tray: { title: "old" } }; } };</script>
</bar>)";
const char* clashingBundle = R"(<bar id="mine" title="Weather board" version="2.0">
  <permissions><network origin="https://api.example.net"/><command id="net-ping"/></permissions>
  <credentials><credential id="acct" name="Account" type="bearer" origin="https://login.example.org"/></credentials>
  <script>export default { render() { return { tray: { title: "new" } }; } };</script>
</bar>)";

bool hasTextWith(ui::Headless& h, std::string_view part) {
  for (const ui::LaidText& t : h.Texts()) {
    if (t.text.find(part) != std::string::npos) return true;
  }
  return false;
}

// Every way a user brings a bundle in stops at the prompt when it would
// replace their component, and finishes the way it does without one once
// they answer.
TEST_F(BarPageTest, EveryImportAsksBeforeReplacing) {
  const bar::Template tpl = bar::Templates().front();
  clock.Set(Clock::time_point(std::chrono::nanoseconds(1700000000123456789)));
  const std::string suffix = "-1700000000123456789";
  struct Case {
    std::string what, id;
    std::function<void(ui::Headless&)> start;
    const char* answer;  // the prompt's button; empty: Esc
    std::string wantID;  // empty: nothing imported
    std::function<void()> check;
  };
  const auto pasteInPanel = [&](ui::Headless& h) {
    openRoute("/edit");
    a->tables.panel = "import";
    a->tables.transferText = clashingBundle;
    show(h);
    click(h, "transfer-import");
  };
  const std::vector<Case> cases = {
      {"pasted into the page's box", "mine",
       [&](ui::Headless& h) {
         openRoute("/bar/vf-ping");
         a->menubar.barImportOpen = true;
         show(h);
         a->menubar.barImportText = clashingBundle;
         show(h);
         click(h, "bar-import-go");
       },
       "bar-replace-yes", "mine",
       [&] {
         EXPECT_FALSE(a->menubar.barImportOpen);
         EXPECT_TRUE(a->menubar.barImportText.empty());
       }},
      {"a reference template", tpl.ID,
       [&](ui::Headless& h) {
         openRoute("/bar/vf-ping");
         a->menubar.barImportOpen = true;
         show(h);
         click(h, "use");  // the first card's button
       },
       "bar-replace-beside", tpl.ID + suffix,
       [&] { EXPECT_EQ(a->mainWindow.router.Current(), "/bar/" + tpl.ID + suffix); }},
      {"pasted into the components page's import panel", "mine",
       pasteInPanel,
       "bar-replace-beside", "mine" + suffix,
       [&] {
         EXPECT_TRUE(a->tables.panel.empty());
         EXPECT_EQ(a->mainWindow.router.Current(), "/edit/mine" + suffix);
       }},
      {"cancelled with Esc", "mine",
       pasteInPanel,
       "", "",
       [&] {
         EXPECT_EQ(a->tables.panel, "import") << "the panel keeps its text for another try";
         EXPECT_EQ(a->mainWindow.router.Current(), "/edit");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string storedText = storedBundle;
    storedText.replace(storedText.find("mine"), 4, c.id);
    Must(a->store->SaveScript({.ID = c.id, .Name = "Weather board", .Source = storedText, .Origin = "user",
                               .Kind = "bar"}));
    (void)a->store->ForgetScript(c.id + suffix);
    const size_t before = a->store->Scripts().size();
    ui::Headless h({.size = {1300, 800}});
    c.start(h);
    ASSERT_TRUE(a->menubar.replaceAsk);
    ASSERT_TRUE(h.RectOf("bar-replace-yes"));
    EXPECT_EQ(a->store->Scripts().size(), before);
    EXPECT_EQ(a->store->Script(c.id)->Source, storedText);
    if (*c.answer) {
      click(h, c.answer);
    } else {
      h.KeyPress(ui::Key::Escape);
      show(h);
    }
    EXPECT_FALSE(a->menubar.replaceAsk);
    EXPECT_FALSE(h.RectOf("bar-replace-yes"));
    if (c.wantID.empty()) {
      EXPECT_EQ(a->store->Scripts().size(), before);
    } else {
      EXPECT_EQ(a->mainWindow.barSelectedID, c.wantID);
      ASSERT_TRUE(a->store->Script(c.wantID));
      EXPECT_NE(a->store->Script(c.wantID)->Source, storedText);
    }
    // Only a confirmed update touches the stored component.
    EXPECT_EQ(a->store->Script(c.id)->Source == storedText, c.wantID != c.id);
    c.check();
  }
}

// The prompt names the component it would replace and shows what the new
// bundle declares, in both languages, light and dark, wide and narrow.
TEST_F(BarPageTest, ReplacePromptPictures) {
  importBundle(storedBundle);
  openRoute("/bar/mine");
  bool answered = false;
  importBarAsking(*a, clashingBundle, [&](const Result<store::Script>&) { answered = true; });
  ASSERT_TRUE(a->menubar.replaceAsk);
  struct look {
    const char* skin;
    const char* mode;
  };
  for (const look& l : {look{"", "light"}, look{"", "dark"}, look{"mac9", "light"}}) {
    setSkin(l.skin);
    setThemeMode(l.mode);
    for (const char* lang : {"en", "zh"}) {
      setLang(lang);
      for (float w : {1440.f, 400.f}) {
        SCOPED_TRACE(std::string(l.skin) + l.mode + lang + std::to_string(int(w)));
        ui::Headless h({.size = {w, 800}});
        show(h);
        for (const char* key : {"bar-replace-yes", "bar-replace-beside", "bar-replace-cancel"}) {
          auto r = h.RectOf(key);
          ASSERT_TRUE(r) << key;
          EXPECT_LE(r->x + r->w, w) << key;
        }
        EXPECT_TRUE(h.FindText(format(tr("替换组件「%s」？"), "Weather board"))) << "names the stored component";
        for (const char* declared : {"api.example.net", "Account", "login.example.org", "net-ping"})
          EXPECT_TRUE(hasTextWith(h, declared)) << declared;
        std::string name = std::string("import_replace_prompt_") + lang;
        if (*l.skin) name += "_classic";
        else name += std::string("_") + l.mode;
        if (w < 1000) name += "_" + std::to_string(int(w));
        ASSERT_TRUE(h.Picture().SavePNG(artefact(name)));
      }
    }
  }
  setLang("zh");
  EXPECT_FALSE(answered);
}

// A component that reads cookies from the user's browser asks for the
// "cookies" grant in a row that names the sites it reads. A source that reads
// another site asks again; one that reads fewer keeps the grant.
TEST_F(BarPageTest, CookieGrantRowNamesTheSites) {
  auto capture = [](const std::string& domains) {
    return R"(<bar id="cap-demo" title="Cap">
  <credentials><credential id="acct" type="cookie" provider="cdp" origin="https://app.example.com" domains=")" +
           domains + R"("/></credentials>
  <script>export default { render() { return { tray: { title: "c" } }; } };</script>
</bar>)";
  };
  store::Script s = importBundle(capture("sso.example.com,cdn.example.net").c_str());
  openRoute("/bar/" + s.ID);
  ui::Headless h({.size = {1300, 900}});
  const std::map<std::string, std::string> row = {
      {"zh", "读取 app.example.com、cdn.example.net、sso.example.com 的浏览器 Cookie"},
      {"en", "Reads browser cookies of app.example.com, cdn.example.net, sso.example.com"}};
  for (const auto& [lang, text] : row) {
    setLang(lang);
    show(h);
    ASSERT_TRUE(h.RectOf("bar-grant-cookies"));
    EXPECT_TRUE(hasTextStarting(h, text)) << lang;
    ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/bar-cookie-grant-" + lang + ".png"));
  }
  setLang("zh");
  click(h, "toggle");
  EXPECT_TRUE(hasTextStarting(h, "已授权"));

  struct Case {
    std::string domains, row;
    bool granted;
  };
  for (const Case& c : {Case{"sso.example.com,mail.example.com", "读取 app.example.com、mail.example.com、sso", false},
                        Case{"sso.example.com", "读取 app.example.com、sso.example.com 的", true}}) {
    s.Source = capture(c.domains);
    Must(a->store->SaveScript(s));
    show(h);
    EXPECT_TRUE(hasTextStarting(h, c.row)) << c.domains;
    EXPECT_EQ(hasTextStarting(h, "已授权"), c.granted) << c.domains;
    EXPECT_EQ(hasTextStarting(h, "未授权"), !c.granted) << c.domains;
    if (!c.granted) {
      ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/bar-cookie-grant-asks-again-zh.png"));
    }
  }
}

// A script's inputs beside its menu preview keep every choice's name whole
// (a row of pills that does not fit turns into a menu) at every width.
TEST_F(BarPageTest, InputChoicesKeepTheirNamesWhole) {
  struct Case {
    const char* lang;
    std::vector<std::string> styles;  // the world clock's, the first chosen
  };
  for (const Case& c : {Case{"en", {"World", "Analog", "Digital", "Matrix"}}, Case{"zh", {"世界", "表盘", "数字", "点阵"}}}) {
    setLang(c.lang);
    a->saveSettings();  // the language changed: run again
    for (const float w : {1440.f, 1280.f, 1000.f, 800.f, 400.f}) {
      SCOPED_TRACE(format("%s %d", c.lang, int(w)));
      a->mainWindow = mainWindowState();
      openRoute("/bar/world-clock");
      ui::Headless h({.size = {w, 2400}});
      show(h);
      ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + format("/bar-script-inputs-%s-%d.png", c.lang, int(w))));
      const auto inputs = h.RectOf("sc-inputs");
      ASSERT_TRUE(inputs);
      std::vector<std::string> styles;
      for (const ui::LaidText& t : h.Texts()) {
        // what is laid in the section's band, from its left edge on
        if (t.rect.x + 1 < inputs->x || t.rect.y + 1 < inputs->y || t.rect.y + 1 > inputs->Bottom()) continue;
        EXPECT_TRUE(shownWhole(t)) << "cut: " << t.text;
        EXPECT_LE(t.rect.Right(), inputs->Right() + 0.5f) << "clipped: " << t.text;
        if (std::find(c.styles.begin(), c.styles.end(), t.text) != c.styles.end()) styles.push_back(t.text);
      }
      // every choice as a pill, or the chosen one in a menu
      if (styles.size() != 1) EXPECT_EQ(styles, c.styles);
      else EXPECT_EQ(styles[0], c.styles[0]);
    }
  }
  setLang("zh");
}

// A widget script that lives in the menu bar.
const char* menuScript = R"(export function meta() { return {name: "CPU load", menubar: true, icon: "cpu"}; }
export function render() {
  return {title: "CPU", big: "42%", sub: "8 cores", menubar: {title: "42%"},
          menu: [{label: "Open monitor"}, {separator: true}, {label: "Copy load"}]};
})";

// The ping component's preview stays inside its stage at every width, the
// inspector beside it (from the default 1180 px window up) never under it,
// and outside a phone the header's line reads whole:
// where the split cannot hold the preview or the inspector's rows the
// inspector goes under it, and
// where the workspace beside the list cannot, the list goes above.
TEST_F(BarPageTest, ThePreviewStaysInsideItsStage) {
  for (const char* lang : {"en", "zh"}) {
    setLang(lang);
    for (const float w : {1440.f, 1280.f, 1180.f, 1100.f, 1000.f, 870.f, 800.f, 777.f, 720.f, 640.f, 560.f, 390.f}) {
      SCOPED_TRACE(format("%s %d", lang, int(w)));
      a->mainWindow = mainWindowState();
      openRoute("/bar/vf-ping");
      ui::Headless h({.size = {w, 1400}});
      show(h);
      if (w == 1180 || w == 777 || w == 390) {
        ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + format("/bar-preview-%s-%d.png", lang, int(w))));
      }
      // the default window has room for both panes side by side
      if (w >= 1180) {
        EXPECT_TRUE(h.RectOf("bar-inspector"));
      }
      const auto stage = h.RectOf("bar-preview"), card = h.RectOf("bar-preview-card");
      ASSERT_TRUE(stage && card);
      EXPECT_GE(card->x, stage->x + 1);
      EXPECT_LE(card->Right(), stage->Right() - 1);
      EXPECT_LE(stage->Right(), w);
      if (const auto inspector = h.RectOf("bar-inspector")) {
        EXPECT_GE(inspector->x, stage->Right());
        EXPECT_GE(inspector->w, 240 + 14 - 0.5f) << "beside the stage the inspector holds its rows";
      }
      if (w < 640) continue;  // a phone's header may cut its line
      bool meta = false;
      for (const ui::LaidText& t : h.Texts()) {
        if (!t.text.starts_with(tr("系统"))) continue;
        meta = true;
        EXPECT_TRUE(shownWhole(t)) << "cut: " << t.text;
      }
      EXPECT_TRUE(meta);
    }
  }
  setLang("zh");
}

TEST_F(BarPageTest, Pictures) {
  const store::Script sc = addScript("cpu-menu", menuScript);
  a->set.MenuBar.push_back(sc.ID);
  struct shot {
    const char* name;
    const char* route;
    int theme;
  };
  const shot shots[] = {{"bar-vf-ping", "/bar/vf-ping", 0},
                        {"bar-dark-preview-light-app", "/bar/vf-ping", 2},
                        {"bar-script-workspace", "/bar/cpu-menu", 0}};
  for (const shot& sh : shots) {
    SCOPED_TRACE(sh.name);
    openRoute(sh.route);
    a->menubar.page.barPreviewTheme = sh.theme;
    for (float w : {1200.f, 420.f}) {
      ui::Headless h({.size = {w, 800}});
      show(h);
      ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/" + sh.name + "-" + std::to_string(int(w)) + ".png"));
    }
  }
  // Every look of the page: both skins, light and dark, both languages, phone width.
  openRoute("/bar/vf-ping");
  a->menubar.page.barPreviewTheme = 0;
  drawLooks("bar-page", 800, nullptr);
}

// With the import box open above a component, the page scrolls as one: the
// preview under the box can be brought whole into the window.
TEST_F(BarPageTest, UnderTheImportBoxThePreviewCanBeReached) {
  for (const float w : {900.f, 1000.f, 1180.f, 1440.f}) {
    SCOPED_TRACE(w);
    a->mainWindow = mainWindowState();
    openRoute("/bar/vf-ping");
    a->menubar.barImportOpen = true;
    ui::Headless h({.size = {w, 800}});
    show(h);
    const auto stage = h.RectOf("bar-stage");
    ASSERT_TRUE(stage);
    bool whole = false;
    for (int i = 0; i < 30 && !whole; i++) {
      h.host().Wheel({stage->x + 20, stage->y + 300}, 0, 60);
      show(h);
      const auto preview = h.RectOf("bar-preview");
      ASSERT_TRUE(preview);
      whole = preview->y >= stage->y - 0.5f && preview->Bottom() <= 800.5f;
    }
    EXPECT_TRUE(whole) << "no scroll shows the whole preview";
    ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + format("/bar-import-box-scrolled-%d.png", int(w))));
  }
  a->menubar.barImportOpen = false;
}

}  // namespace
}  // namespace vf::testing
