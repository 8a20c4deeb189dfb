// The menu components page: its texts, the import box, the inspector's
// inputs and credentials, and pictures of the page in its looks.
#include <sys/stat.h>

#include <chrono>

#include <gtest/gtest.h>

#include "app/drawn_test_fixture.h"
#include "app/grants.h"
#include "internal/bar/templates.h"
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
    auto s = importBarSource(*a, text);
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
  ui::Headless h({.size = {1200, 800}});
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
  ui::Headless h({.size = {1200, 800}});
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
  ui::Headless h({.size = {1200, 800}});
  show(h);
  ASSERT_TRUE(h.RectOf("bar-in:" + s.ID + ":token"));
  for (const ui::LaidText& t : h.Texts()) EXPECT_EQ(t.text.find("hunter2"), std::string::npos) << t.text;
}

TEST_F(BarPageTest, CredentialsSectionWritesNothingWhenUnchanged) {
  ASSERT_TRUE(a->credMgr);
  const store::Script s = importBundle(inputsBundle);
  openRoute("/bar/" + s.ID);
  ui::Headless h({.size = {1200, 800}});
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
  ui::Headless h({.size = {1200, 900}});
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
  ui::Headless h({.size = {1200, 800}});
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
  ui::Headless h({.size = {1200, 900}});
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

// A widget script that lives in the menu bar.
const char* menuScript = R"(export function meta() { return {name: "CPU load", menubar: true, icon: "cpu"}; }
export function render() {
  return {title: "CPU", big: "42%", sub: "8 cores", menubar: {title: "42%"},
          menu: [{label: "Open monitor"}, {separator: true}, {label: "Copy load"}]};
})";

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

}  // namespace
}  // namespace vf::testing
