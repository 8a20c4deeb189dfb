// The settings pages drawn headless over a real app: both layouts, every tab
// in both skins, themes and languages (pictures kept as test artefacts), and
// what their controls store. Also the stored places of windows.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "app/drawn_test_fixture.h"
#include "internal/base/files.h"
#include "internal/feed/feed.h"
#include "internal/platform/clipboard.h"
#include "internal/platform/window.h"
#include "internal/ui/headless.h"
#include "look/pixel_font.h"
#include "look/skin.h"
#include "look/tr.h"
#include "menubar/instances.h"
#include "shell/app_state.h"
#include "shell/routes.h"
#include "shell/settings_page.h"
#include "shell/settings_window.h"
#include "version.h"

namespace vf {
namespace {

using testing::artefactDir;

using testing::centre;

struct Settings : testing::drawnAppTest {
  void TearDown() override {
    setLang("zh");
    drawnAppTest::TearDown();
  }
  // The settings window's content.
  ui::View win = [this](ui::Frame& f) { settingsView(f, *a); };
  ui::View main = [this](ui::Frame& f) { view(f, *a); };
  std::string dataFile() { return Must(files::ReadFile(a->store->Path())); }
  void click(ui::Headless& h, const ui::View& v, std::string_view key) {
    auto r = h.RectOf(key);
    ASSERT_TRUE(r) << key;
    h.Click(centre(*r));
    h.Settle(v);
  }
};

TEST_F(Settings, EveryTabInBothSkinsThemesLanguagesAndWidths) {
  struct Case {
    const char* name;
    const char* skin;
    const char* mode;
    const char* lang;
    float w;
  };
  const std::vector<Case> cases{
      {"default-light-zh", "", "light", "zh", 780}, {"default-dark-en", "", "dark", "en", 780},
      {"classic-zh", "mac9", "light", "zh", 780},   {"classic-en", "mac9", "light", "en", 780},
      {"narrow-default-dark-zh", "", "dark", "zh", 539}, {"narrow-classic-en", "mac9", "light", "en", 539},
      {"narrow-default-light-en", "", "light", "en", 539},
  };
  a->pluginNote = "plugins/broken: bad manifest";
  for (const Case& c : cases) {
    setSkin(c.skin);
    setThemeMode(c.mode);
    setLang(c.lang);
    for (const settingsTab& t : settingsTabs()) {
      SCOPED_TRACE(std::string(c.name) + " " + std::string(t.key));
      a->settingsTab = t.key;
      ui::Headless h({.size = {c.w, 640}});
      h.Settle(win);
      ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/settings-" + c.name + "-" + std::string(t.key) + ".png"));
      const bool strip = c.w < 540;
      EXPECT_EQ(h.RectOf("settings-strip").has_value(), strip);
      EXPECT_EQ(h.RectOf("settings-nav").has_value(), !strip);
      if (!strip) {
        EXPECT_NEAR(h.RectOf("settings-nav")->w, 184, 0.5);
      }
      // the settings window has no page heading, and every tab label fits
      EXPECT_FALSE(h.FindText(tr("设置")).has_value() && h.FindText(tr("设置"))->rect.y > 44);
      for (const settingsTab& other : settingsTabs()) {
        auto r = h.RectOf("stab:" + std::string(other.key));
        ASSERT_TRUE(r) << other.key;
        EXPECT_GT(r->w, 40) << other.key;
      }
    }
  }
}

// Side list or strip, and narrow content, from the window and its kind.
TEST_F(Settings, LayoutFollowsTheWidth) {
  struct Case {
    float w;
    bool inMain, strip, narrow;
  };
  for (const Case& c : std::vector<Case>{{539, false, true, true},
                                         {540, false, false, true},
                                         {704, false, false, false},
                                         {700, true, false, true},
                                         {1280, true, false, false}}) {
    SCOPED_TRACE(std::to_string(c.w) + (c.inMain ? " main" : " settings"));
    a->settingsTab = "appearance";
    a->mainWindow = mainWindowState();
    a->mainWindow.router.Push("/settings");
    const ui::View& v = c.inMain ? main : win;
    ui::Headless h({.size = {c.w, 640}});
    h.Settle(v);
    EXPECT_EQ(h.RectOf("settings-strip").has_value(), c.strip);
    // narrow content puts the choice below its title
    auto title = h.FindText("风格");
    auto choice = h.RectOf("skin");
    ASSERT_TRUE(title && choice);
    EXPECT_EQ(choice->y > title->rect.Bottom(), c.narrow);
    // beside a wide pane every choice shows its options side by side
    if (!c.narrow) {
      for (const char* option : {"自动", "中文", "English", "舒适", "铺满", "深色"}) EXPECT_TRUE(h.FindText(option)) << option;
    }
    // the page heading only on the main window's route
    bool heading = false;
    for (const ui::LaidText& t : h.Texts()) heading = heading || (t.text == "设置" && t.rect.y > 50 && t.rect.x > 240);
    EXPECT_EQ(heading, c.inMain);
  }
}

// On a narrow window the tabs stand in one strip that scrolls sideways,
// however many do not fit.
TEST_F(Settings, TheNarrowTabStripScrollsSideways) {
  for (const char* lang : {"zh", "en"}) {
    SCOPED_TRACE(lang);
    setLang(lang);
    ui::Headless h({.size = {380, 640}});
    h.Settle(win);
    const auto strip = h.RectOf("settings-strip");
    ASSERT_TRUE(strip);
    float whole = 0;
    std::optional<float> y;
    for (const settingsTab& t : settingsTabs()) {
      const auto tab = h.RectOf("stab:" + std::string(t.key));
      ASSERT_TRUE(tab) << t.key;
      if (!y) y = tab->y + tab->h / 2;
      EXPECT_NEAR(tab->y + tab->h / 2, *y, 1) << t.key << " wrapped";
      whole += tab->w;
    }
    EXPECT_GT(whole, strip->w) << "the tabs fit: nothing to scroll";
    // the strip scrolls: dragged left, the last tab comes into the window
    const auto last = h.RectOf("stab:about");
    h.host().Wheel(centre(*strip), 480, 0);
    h.Settle(win);
    EXPECT_LT(h.RectOf("stab:about")->x, last->x - 10);
  }
  // opened on the last tab (kept from the last session), the strip starts with it in sight
  const std::string was = a->settingsTab;
  a->settingsTab = "about";
  ui::Headless h({.size = {380, 640}});
  h.Settle(win);
  const auto strip = h.RectOf("settings-strip"), about = h.RectOf("stab:about");
  ASSERT_TRUE(strip && about);
  EXPECT_GE(about->x, strip->x - 0.5);
  EXPECT_LE(about->Right(), strip->Right() + 0.5);
  a->settingsTab = was;
  setLang("zh");
}

// Without a tray item to quit from, the About text does not send the user to
// one (nor, headless, to a floating bar).
TEST_F(Settings, AboutNamesOnlyTheQuitsThereAre) {
  a->settingsTab = "about";
  for (const char* lang : {"zh", "en"}) {
    setLang(lang);
    ui::Headless h({.size = {780, 900}});
    h.Settle(win);
    EXPECT_TRUE(h.FindText(tr("关闭窗口只是最小化，应用继续在后台运行；从这里或快捷键才会真的退出。"))) << lang;
    EXPECT_FALSE(h.FindText(tr("关闭窗口只是最小化，应用继续在后台运行；从这里、菜单栏的「退出」或快捷键才会真的退出。")))
        << lang;
  }
}

TEST_F(Settings, TabKeysAndClicks) {
  EXPECT_EQ(settingsTabByKey("data").key, "data");
  for (const char* key : {"", "nope"}) EXPECT_EQ(settingsTabByKey(key).key, "appearance");
  a->settingsTab = "nope";
  ui::Headless h({.size = {780, 640}});
  h.Settle(win);
  EXPECT_EQ(a->settingsTab, "appearance");
  click(h, win, "stab:about");
  EXPECT_EQ(a->settingsTab, "about");
  EXPECT_TRUE(h.FindText("观澜台"));
  h.Resize({500, 640});
  h.Settle(win);
  click(h, win, "stab:data");
  EXPECT_EQ(a->settingsTab, "data");
  EXPECT_TRUE(h.FindText("离线模式"));
}

TEST_F(Settings, ControlsSaveAtOnce) {
  ui::Headless h({.size = {780, 640}});
  a->settingsTab = "data";
  h.Settle(win);
  click(h, win, "offline");
  EXPECT_NE(dataFile().find("\"offline\": true"), std::string::npos) << dataFile();

  a->settingsTab = "feeds";
  h.Settle(win);
  click(h, win, "exec");
  EXPECT_TRUE(a->store->Settings().AllowExec);
  click(h, win, "feeds");  // "管理" shows the main window on its page
  EXPECT_EQ(a->mainWindow.router.Current(), "/feeds");

  a->settingsTab = "community";
  h.Settle(win);
  click(h, win, "community-url");
  h.Type("ab");
  h.Settle(win);
  EXPECT_EQ(a->store->Settings().CommunityURL, "ab");  // every keystroke is stored

  // the floating bar: absent counts as on; the reset button only while on
  a->settingsTab = "appearance";
  a->set.FloatingBarHasXY = true;
  h.Settle(win);
  EXPECT_TRUE(h.RectOf("bar-reset"));
  click(h, win, "bar");
  EXPECT_EQ(a->store->Settings().FloatingBar, std::optional<bool>(false));
  EXPECT_FALSE(h.RectOf("bar-reset"));
  click(h, win, "bar");
  EXPECT_EQ(a->store->Settings().FloatingBar, std::optional<bool>(true));
}

TEST_F(Settings, LanguageAndWidthChoices) {
  a->set.ContentWidth = "huge";  // unknown: shows Auto
  a->runs["card"] = {};
  ui::Headless h({.size = {780, 640}});
  h.Settle(win);
  auto english = h.FindText("English");
  ASSERT_TRUE(english);
  h.Click(centre(english->rect));
  h.Settle(win);
  EXPECT_EQ(a->store->Settings().Lang, "en");
  EXPECT_EQ(currentLang(), "en");
  EXPECT_TRUE(a->runs.empty());
  EXPECT_TRUE(h.FindText("Style"));
  auto full = h.FindText("Full");
  ASSERT_TRUE(full);
  h.Click(centre(full->rect));
  h.Settle(win);
  EXPECT_EQ(a->store->Settings().ContentWidth, "full");
  // the width row's "Auto" is the lower one
  std::optional<ui::Rect> autoWidth;
  for (const ui::LaidText& t : h.Texts()) {
    if (t.text == "Auto" && (!autoWidth || t.rect.y > autoWidth->y)) autoWidth = t.rect;
  }
  ASSERT_TRUE(autoWidth);
  h.Click(centre(*autoWidth));
  h.Settle(win);
  EXPECT_EQ(a->store->Settings().ContentWidth, "");
}

// A switch of language, skin or mode redraws: the ping monitor runs no ping
// for it. The command loop keeps its own schedule of the task, whatever a
// placed component may run.
TEST_F(Settings, ASwitchRunsNoCommandAndTheTaskKeepsItsSchedule) {
  Must(a->store->SetSettings(a->set));
  barInstance bi = ensureBarInstance(*a, *a->store->Script(vfPingID));
  ASSERT_TRUE(bi) << bi.err->Message();
  ASSERT_TRUE(bi.inst->WaitIdle(std::chrono::seconds(15)));
  const int64_t pings = a->cmdHistory->Count("net-ping");
  ASSERT_EQ(pings, 1);  // the first scheduled run
  auto tooltip = [&] {
    const bar::Snapshot snap = bi.inst->Snapshot();
    return snap.Tray ? snap.Tray->Tooltip : std::string();
  };
  const std::string chinese = tooltip();
  a->settingsTab = "appearance";
  ui::Headless h({.size = {780, 900}});
  h.Settle(win);
  for (const char* choice : {"English", "Mac OS 9", "Default", "Dark", "Light", "中文", "深色"}) {
    SCOPED_TRACE(choice);
    const auto t = h.FindText(choice);
    ASSERT_TRUE(t);
    h.Click(centre(t->rect));
    h.Settle(win);
    ASSERT_TRUE(bi.inst->WaitIdle(std::chrono::seconds(5)));
    // the component draws in the interface's language
    if (std::string(choice) == "English") {
      EXPECT_NE(tooltip(), chinese);
    } else if (std::string(choice) == "中文") {
      EXPECT_EQ(tooltip(), chinese);
    }
  }
  EXPECT_EQ(currentLang(), "zh");
  EXPECT_EQ(a->cmdHistory->Count("net-ping"), pings);

  // A minute on, the task is due by its own schedule, the component placed or not.
  clock.Advance(std::chrono::seconds(61));
  auto due = [&] {
    for (const cmdrun::Spec& spec : a->cmdRunner->Due(a->store->Commands()))
      if (spec.ID == "net-ping") return true;
    return false;
  };
  EXPECT_TRUE(due());
  a->set.BarPlacements[std::string(vfPingID)] = {.Enabled = false};
  EXPECT_TRUE(due());
  setThemeMode("light");
}

TEST_F(Settings, DataSourcesAboutAndCache) {
  setLang("en");
  a->settingsTab = "feeds";
  ui::Headless h({.size = {780, 640}});
  h.Settle(win);
  std::vector<std::string> names = feed::Schemes();
  std::sort(names.begin(), names.end());
  std::string protocols;
  for (const std::string& n : names) protocols += (protocols.empty() ? "" : " ") + n;
  EXPECT_EQ(feedsNote(), tr("每隔一段时间请求接口，存下数字，画按小时或按天的曲线") + " · " + tr("支持的协议：") + protocols);
  EXPECT_TRUE(feedsNote().starts_with("Requests an API")) << "in English";
  EXPECT_TRUE(h.RectOf("credentials"));

  setLang("zh");
  a->settingsTab = "about";
  h.Settle(win);
  EXPECT_FALSE(h.FindText("有插件没能加载"));
  EXPECT_TRUE(h.FindText(a->store->Path().string()));
  auto update = h.FindText(std::string("这个版本不能自己更新：它是开发版，或由包管理器安装。 · 当前版本 ") + Version);
  EXPECT_TRUE(update);
  a->pluginNote = "x: broken";
  h.Settle(win);
  EXPECT_TRUE(h.FindText("有插件没能加载"));

  // clearing twice succeeds both times
  a->settingsTab = "data";
  h.Settle(win);
  for (int i = 0; i < 2; i++) {
    a->status.clear();
    click(h, win, "clear-cache");
    EXPECT_EQ(a->status, "已清除") << i;
  }
  bool zero = false;
  for (const ui::LaidText& t : h.Texts()) zero = zero || t.text.ends_with("占用 0 B");
  EXPECT_TRUE(zero);
}

TEST_F(Settings, PhoneViewStateRestores) {
  struct Case {
    const char* saved;
    const char* path;
    const char* tab;
    int64_t editTab;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"path":"/credentials","settingsTab":"nope","editTab":7})", "/", "appearance", 1},
           {R"({"path":"/edit/abc","editTab":2})", "/edit/abc", "data", 2},
           {R"({"path":"/full/x","settingsTab":"about"})", "/full/x", "about", 0},
           {"not json", "/", "data", 1},
           {R"({"path":5})", "/", "data", 1},
           {"{}", "/", "data", 0},  // an absent tab reads as the first
       }) {
    SCOPED_TRACE(c.saved);
    a->mainWindow = mainWindowState();
    a->tables.editTab = 1;
    a->settingsTab = "data";
    restoreAppState(*a, c.saved);
    EXPECT_EQ(a->mainWindow.router.Current(), c.path);
    EXPECT_EQ(a->mainWindow.router.Entries().size(), 1u) << "the history does not grow";
    EXPECT_EQ(a->settingsTab, c.tab);
    EXPECT_EQ(a->tables.editTab, c.editTab);
  }
  EXPECT_EQ(encodeMobileState({}), "{}");
  EXPECT_EQ(encodeMobileState({.Path = "/edit/abc", .EditTab = 2}), R"({"path":"/edit/abc","editTab":2})");
  a->mainWindow = mainWindowState();
  a->settingsTab = "about";
  EXPECT_EQ(encodeAppState(*a), R"({"path":"/","settingsTab":"about"})");
  for (const char* ok : {"/edit", "/edit/x", "/bar", "/bar/x", "/full/x", "/feeds", "/commands", "/community",
                         "/settings"})
    EXPECT_TRUE(isValidRestorableRoute(ok)) << ok;
  for (const char* bad : {"", "/", "/credentials", "/full", "/editor"}) EXPECT_FALSE(isValidRestorableRoute(bad)) << bad;

  shareContent(*a, "text", "", 0, 0, "");
  EXPECT_EQ(a->status, "分享失败：unsupported operation");
}

// The MCP tab as a user finds it: turning the service on makes a key and
// starts listening; the port field takes only 1024..65535; the copy buttons
// need a key except the stdio one.
TEST_F(Settings, MCPSection) {
  const int64_t port = testing::freePort();
  ASSERT_GT(port, 1024);
  {
    auto set = a->store->Settings();
    set.MCP.Port = port;
    ASSERT_TRUE(a->store->SetSettings(set));
  }
  std::string copied;
  auto savedCopy = platform::copyToClipboard;
  platform::copyToClipboard = [&](std::string_view t) { copied = std::string(t); };
  a->settingsTab = "mcp";
  ui::Headless h({.size = {780, 1000}});
  h.Settle(win);
  EXPECT_FALSE(h.RectOf("mcp-port").has_value());
  click(h, win, "mcp-enabled");
  const std::string key = a->store->Settings().MCP.Key;
  ASSERT_EQ(key.size(), 44u);
  h.Settle(win);
  EXPECT_TRUE(h.FindText("让 AI 助手创建和修改本地插件与图标；默认关闭，每次请求都要带密钥。正在监听端口 " +
                         std::to_string(port)))
      << a->mcpStatus(a->store->Settings().MCP);
  EXPECT_TRUE(h.FindText(key.substr(0, 4) + "…" + key.substr(38)));
  ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/settings-mcp-on.png"));
  a->mcpNote = "密钥已复制";
  for (const auto& [name, skin, mode, lang, w] :
       std::vector<std::tuple<std::string, const char*, const char*, const char*, float>>{
           {"classic-en", "mac9", "light", "en", 780.f}, {"narrow-dark-zh", "", "dark", "zh", 420.f}}) {
    setSkin(skin);
    setThemeMode(mode);
    setLang(lang);
    ui::Headless look({.size = {w, 800}});
    look.Settle(win);
    ASSERT_TRUE(look.Picture().SavePNG(artefactDir() + "/settings-mcp-on-" + name + ".png"));
    // The state stands on a line of its own, not as a word of the sentence before it.
    if (std::string_view(lang) == "en") {
      EXPECT_TRUE(look.FindText("Lets AI assistants create and change local plugins and icons. Off by default; every "
                                "request needs the key.\nListening on port " + std::to_string(port)));
    }
  }
  setSkin("");
  setThemeMode("light");
  setLang("zh");
  a->mcpNote.clear();

  struct PortCase {
    std::string text;
    bool ok;
    int64_t stored;
  };
  for (const PortCase& c : std::vector<PortCase>{{"80", false, port}, {"70000", false, port}, {"abc", false, port},
                                                 {" 8080 ", true, 8080}, {"47831", true, 0}}) {
    a->mcpPort = c.text;
    auto r = h.RectOf("mcp-port");
    ASSERT_TRUE(r);
    h.Click(centre(*r));
    h.Settle(win);
    h.KeyPress(ui::Key::Return);
    h.Settle(win);
    EXPECT_EQ(a->store->Settings().MCP.Port, c.stored) << c.text;
    // a refusal says so under the field, not out of sight at the foot of the tab
    const std::optional<ui::LaidText> refused = h.FindText("端口要在 1024 到 65535 之间");
    EXPECT_EQ(refused.has_value(), !c.ok) << c.text;
    if (refused) {
      EXPECT_GE(refused->rect.y, r->y + r->h) << c.text;
      EXPECT_LE(refused->rect.y, r->y + r->h + 24) << c.text;
      if (c.text == "80") {
        ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/settings-mcp-port-refused.png"));
      }
    }
  }
  // back on a free port, so that the next apply does not fight another program
  a->mcpPort = std::to_string(port);
  click(h, win, "mcp-port");
  h.KeyPress(ui::Key::Return);
  h.Settle(win);

  click(h, win, "mcp-json");
  EXPECT_NE(copied.find("\"Authorization\": \"Bearer " + key + "\""), std::string::npos);
  EXPECT_EQ(a->mcpNote, "已复制：复制 JSON 配置");
  click(h, win, "mcp-new-key");
  EXPECT_NE(a->store->Settings().MCP.Key, key);
  EXPECT_EQ(a->mcpNote, "已生成新密钥，旧密钥不能再用");

  // Off keeps the key; without a key only the stdio text is copied.
  click(h, win, "mcp-enabled");
  EXPECT_FALSE(a->store->Settings().MCP.Enabled);
  EXPECT_FALSE(a->store->Settings().MCP.Key.empty());
  {
    auto set = a->store->Settings();
    set.MCP.Enabled = true;
    set.MCP.Key.clear();
    ASSERT_TRUE(a->store->SetSettings(set));
  }
  h.Settle(win);
  EXPECT_TRUE(h.FindText("还没有密钥"));
  copied.clear();
  click(h, win, "mcp-prompt");
  EXPECT_TRUE(copied.empty());
  EXPECT_EQ(a->mcpNote, "先开启 MCP 服务器，生成密钥");
  click(h, win, "mcp-stdio");
  EXPECT_NE(copied.find("--mcp-stdio"), std::string::npos);
  platform::copyToClipboard = savedCopy;
}

TEST(WindowPlace, KeptPerKeyBesideOthers) {
  const auto dir = std::filesystem::temp_directory_path() / ("vf-place-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "windows.json";
  EXPECT_FALSE(platform::LoadWindowPlace(file, "settings"));  // no file yet
  ASSERT_TRUE(platform::SaveWindowPlace(file, "main", {1, 2, 900, 600}));
  ASSERT_TRUE(platform::SaveWindowPlace(file, "settings", {-40, 30, 780, 640}));
  EXPECT_EQ(platform::LoadWindowPlace(file, "settings"), (platform::WindowPlace{-40, 30, 780, 640}));
  EXPECT_EQ(platform::LoadWindowPlace(file, "main"), (platform::WindowPlace{1, 2, 900, 600}));
  for (const char* bad : {"not json", R"({"settings": {"x": 1, "y": 2, "width": 0, "height": 5}})",
                          R"({"settings": {"x": "1", "y": 2, "width": 9, "height": 5}})", "[]"}) {
    ASSERT_TRUE(files::WriteFileAtomic(file, bad));
    EXPECT_FALSE(platform::LoadWindowPlace(file, "settings")) << bad;
  }
  // a broken file is replaced on the next save
  ASSERT_TRUE(platform::SaveWindowPlace(file, "settings", {0, 0, 600, 500}));
  EXPECT_TRUE(platform::LoadWindowPlace(file, "settings"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vf
