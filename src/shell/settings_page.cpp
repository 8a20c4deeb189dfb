/*
 * Draws the settings page and carries out its actions. settingsBody resolves a.settingsTab to a
 * table entry, picks a strip or side-list layout from the window width, and passes the entry to
 * settingsTabContent, which calls the function that builds that tab's rows. The lists of tabs
 * write a.settingsTab, so a click shows on the next frame. Most controls edit a.set and then save
 * it; skin, theme, language and update source are also applied to the running program in the same
 * click.
 */
#include "shell/settings_page.h"

#include <memory>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/inputs.h"
#include "app/source_cache.h"
#include "internal/feed/feed.h"
#include "internal/platform/file_dialog.h"
#include "internal/platform/quit.h"
#include "internal/platform/window.h"
#include "look/icons.h"
#include "look/kit.h"
#include "look/page_width.h"
#include "look/skin.h"
#include "look/skin_mac9.h"
#include "look/tr.h"
#include "menubar/floating_bar.h"
#include "menubar/instances.h"
#include "mcp/mcp_settings.h"
#include "shell/settings_window.h"
#include "update/update_source.h"
#include "version.h"

namespace vf {

namespace {

// Display order of the tabs; the first entry is also the fallback for an unknown key. A new key
// needs its own branch in settingsTabContent, or only its heading can appear. Labels are stored
// untranslated and go through tr as they are drawn, so a language switch needs no rebuild of the
// table.
constexpr settingsTab tabs[] = {
    {"appearance", "sun", "外观"}, {"data", "file-spreadsheet", "数据"}, {"feeds", "globe", "数据源"},
    {"mcp", "bot", "MCP 服务器"},   {"community", "users", "社区"},     {"about", "info", "关于"},
};

constexpr float sideListWidth = 184;
// Has to match the width of the main window's open sidebar, since settingsBody subtracts it to
// work out how wide the pane is.
constexpr float sidebarWidth = 232;
// A pane narrower than this cannot hold the widest choice (four options in
// English, 236 px) within its padding, nor the address field beside its
// title: the main window between 540 and about 740 px with its sidebar open.
constexpr float crampedPane = 320;

std::string versionString() { return *Version ? Version : "dev"; }

// The index of value in values; 0 (the automatic first entry) when absent.
int64_t indexOf(const std::vector<std::string_view>& values, std::string_view value) {
  auto it = std::find(values.begin(), values.end(), value);
  return it == values.end() ? 0 : int64_t(it - values.begin());
}

void appearanceTab(ui::Frame& f, app& a, const std::string& title, bool narrow, bool cramped) {
  // Each list runs parallel to the labels of its control: picking the third theme label gives i =
  // 2 and stores "dark". Reorder a list and its labels together, or choices are saved under the
  // wrong value.
  static const std::vector<std::string_view> skins{"", "mac9"}, modes{"system", "light", "dark"},
      langs{"", "zh", "en"}, widths{"", "comfortable", "wide", "full"};
  // Side by side the options reach past a cramped pane: there a menu holds them.
  auto choice = [&](std::string_view key, int64_t& i, const std::vector<std::string>& labels) {
    return cramped ? dropdown(f, key, i, labels) : segmented(f, key, i, labels);
  };
  // The row callbacks capture locals by reference, so the rows must be drawn by the group call
  // below, before this function returns.
  std::vector<row> rows;
  rows.push_back({tr("风格"), tr("切换后所有页面立即换成所选的风格。"), [&] {
                    int64_t i = a.skinIdx;
                    // With only two options this row stays side by side even in a cramped pane,
                    // unlike the choices below.
                    if (!segmented(f, "skin", i, {tr("默认"), "Mac OS 9"}).changed) return;
                    a.skinIdx = int(i);
                    a.set.Skin = skins[i];
                    setSkin(a.set.Skin);
                    a.saveSettings();
                    a.syncAppearanceState(true);
                  }, true});
  rows.push_back({tr("明暗"), tr("跟随系统，或固定为浅色或深色。"), [&] {
                    int64_t i = a.themeIdx;
                    if (!choice("mode", i, trAll({"跟随系统", "浅色", "深色"})).changed) return;
                    a.themeIdx = int(i);
                    a.set.ThemeMode = modes[i];
                    setThemeMode(a.set.ThemeMode);
                    a.saveSettings();
                    a.syncAppearanceState(true);
                  }, true});
  rows.push_back({tr("语言"), "", [&] {
                    int64_t i = a.langIdx;
                    if (!choice("lang", i, {tr("自动"), "中文", "English"}).changed) return;
                    // applyLanguage stores and saves the language but leaves langIdx alone, so the
                    // index is brought into step here.
                    a.langIdx = int(i);
                    applyLanguage(a, langs[i]);
                  }, true});
  rows.push_back({tr("内容宽度"),
                  tr("自动：首页和详情页铺满窗口，设置等文字页保持易读的宽度；也可以固定为舒适、宽，或始终铺满。"), [&] {
                    // No index is kept for the width: it is looked up from the setting on each
                    // draw. A stored value outside the list shows as the first option and stays
                    // stored until another is picked.
                    int64_t i = indexOf(widths, a.set.ContentWidth);
                    if (!choice("width", i, trAll({"自动", "舒适", "宽", "铺满"})).changed) return;
                    a.set.ContentWidth = widths[i];
                    a.saveSettings();
                  }, true});
  rows.push_back({tr("桌面悬浮条"),
                  tr("在桌面置顶显示精简胶囊条，实时展示已开启的菜单栏组件（Windows 默认开启，macOS / Linux 也可启用）"), [&] {
                    // An unset preference counts as on, while a mobile window shows the switch off
                    // whatever is stored. The reset button appears only when the bar is on and a
                    // position has been saved.
                    bool on = !a.mainWindow.mobile && a.set.FloatingBar.value_or(true);
                    if (on && a.set.FloatingBarHasXY && btn(f, "bar-reset", tr("重置位置")).clicked)
                      resetFloatingBarPosition(a);
                    if (sw(f, "bar", on).changed) setFloatingBarEnabled(a, on);
                  }});
  group(f, title, narrow, rows);
}

// The cache's size, measured off the interface thread: the measure walks the
// whole cache folder, far too slow for a frame. Shared with the task that
// measures, which may finish after the tab is gone.
struct cacheSizeMemo {
  std::string text;
  double at = -1;  // frame time of the last measure; -1: measure again
  // Holds back a second measure while one is running.
  bool measuring = false;
};

// Returns at once with the last known text, which is empty until the first measure reports back. A
// new measure starts when none is running and the last began more than 5 seconds ago: begun at
// 10.0, it is not repeated at 14.9 but is at 15.1.
std::shared_ptr<cacheSizeMemo> measuredCacheSize(ui::Frame& f, app& a) {
  auto& memo = f.Keep<std::shared_ptr<cacheSizeMemo>>("cache-size");
  if (!memo) memo = std::make_shared<cacheSizeMemo>();
  if (!memo->measuring && (memo->at < 0 || f.Now() - memo->at > 5)) {
    memo->measuring = true;
    // Stamped at the start, not at the end: a measure that takes 7 seconds is already stale when
    // it finishes, and the next frame starts another.
    memo->at = f.Now();
    a.background([c = a.cache.get()](const Context&) { return cacheSize(c); },
                 [m = memo](std::string text) {
                   m->text = std::move(text);
                   m->measuring = false;
                 });
  }
  return memo;
}

void dataTab(ui::Frame& f, app& a, const std::string& title, bool narrow) {
  std::string note = tr("脚本请求过的数据、历史和上次的结果，保存在本机，离线时也能打开；占用 %s");
  const std::shared_ptr<cacheSizeMemo> size = measuredCacheSize(f, a);
  // Every translation of the note must keep its %s: without it find returns npos and replace
  // throws.
  note.replace(note.find("%s"), 2, size->text);
  group(f, title, narrow,
        {{tr("离线模式"), tr("不请求网络，用缓存的数据，没有缓存就显示示例"),
          [&] {
            if (sw(f, "offline", a.set.Offline).changed) a.saveSettings();
          }},
         {tr("本地缓存"), note, [&] {
            if (btn(f, "clear-cache", tr("清除缓存")).clicked) {
              clearCache(a);
              // Asks for a new measure. If one is still running, its callback changes only text
              // and measuring, so the -1 survives and a fresh measure follows, replacing a size
              // that may predate the clearing.
              size->at = -1;
            }
          }}});
}

}  // namespace

std::string feedsNote() {
  std::vector<std::string> names = feed::Schemes();
  // Sorting makes the list independent of the order in which schemes are returned: {"b", "a"}
  // reads "a b".
  std::sort(names.begin(), names.end());
  std::string out = tr("每隔一段时间请求接口，存下数字，画按小时或按天的曲线") + " · " + tr("支持的协议：");
  for (size_t i = 0; i < names.size(); i++) out += (i ? " " : "") + names[i];
  return out;
}

namespace {

// Only the exec switch changes a setting here; the three rows after it hold buttons that open
// other pages.
void feedsTab(ui::Frame& f, app& a, const std::string& title, bool narrow) {
  group(f, title, narrow,
        {{tr("允许 exec 协议"), tr("数据源可以运行本机程序取数（exec:）。只在你信任的数据源上开启"),
          [&] {
            if (sw(f, "exec", a.set.AllowExec).changed) a.saveSettings();
          }},
         {tr("curl 数据源"), feedsNote(), [&] {
            if (btn(f, "feeds", tr("管理")).clicked) openFeeds(a);
          }},
         {tr("命令任务"), tr("配置 macOS / Linux Shell 或 PSH 命令，提取字段并支持手动或定时运行"), [&] {
            if (btn(f, "commands", tr("管理")).clicked) openCommands(a);
          }},
         {tr("凭据管理"), tr("统一管理登录态、Cookie 与 Token，加密保存并支持 401/403 自动登录刷新"), [&] {
            if (btn(f, "credentials", tr("管理")).clicked) openCredentials(a);
          }}});
}

void communityTab(ui::Frame& f, app& a, const std::string& title, bool narrow, bool cramped) {
  group(f, title, narrow,
        {{tr("社区地址"), tr("Cloudflare Worker 的地址，留空则不用社区"), [&] {
            ui::Column box(f, {.width = narrow ? 180.f : 260.f});
            // The field edits a.set.CommunityURL in place, so there is no apply step: a change is
            // saved as soon as it is reported.
            if (textInput(f, "community-url", a.set.CommunityURL, "https://community.example.workers.dev").changed)
              a.saveSettings();
          }, cramped}});  // a cramped pane puts the field under its title
}

void aboutTab(ui::Frame& f, app& a, const std::string& title, bool narrow) {
  const palette p = pal(f);
  std::vector<row> rows;
  rows.push_back({appName(), "", [&] {
                    ui::Text(f, versionString(), {.size = f.Theme().sizeMeta, .color = p.muted, .noWrap = true});
                  }});
  // A null callback makes a row of text without a control.
  rows.push_back({tr("数据文件"), a.store->Path().string(), nullptr});
  rows.push_back({tr("插件目录"), (a.dataDir / "plugins").string(), nullptr});
  if (!a.pluginNote.empty()) rows.push_back({tr("有插件没能加载"), a.pluginNote, nullptr});
  // Where else Quit is offered: in the tray items' menus, else in the floating bar's.
  const std::string quitNote =
      trayOffersQuit(a)      ? tr("关闭窗口只是最小化，应用继续在后台运行；从这里、菜单栏的「退出」或快捷键才会真的退出。")
      : floatingBarShown(a) ? tr("关闭窗口只是最小化，应用继续在后台运行；从这里、悬浮条菜单里的「退出」或快捷键才会真的退出。")
                            : tr("关闭窗口只是最小化，应用继续在后台运行；从这里或快捷键才会真的退出。");
  rows.push_back({tr("退出"), quitNote, [&] {
                    // quitApp may be unset; the click then does nothing instead of calling an
                    // empty function.
                    if (btn(f, "quit", tr("退出应用")).clicked && platform::quitApp) platform::quitApp();
                  }});
  group(f, title, narrow, rows);
  updateGroup(f, a, narrow);
}

// The pane of one tab: its own keyed scope keeps scroll and fields apart.
void pane(ui::Frame& f, app& a, const settingsTab& tab, bool narrow, bool cramped, bool inMainWindow) {
  ui::Keyed keyed(f, "settings-pane:" + std::string(tab.key));
  pageIn(f, narrow, false, [&] {
    // In this layout the heading is part of the page content; the compact layout draws it above
    // the tab strip, outside pageIn.
    if (inMainWindow) pageHead(f, nullptr, tr("设置"), "", nullptr, f.Theme().sizePageTitle);
    settingsTabContent(f, a, tab, narrow, cramped);
  });
}

}  // namespace

std::span<const settingsTab> settingsTabs() { return tabs; }

// The reference points into the static table, so it stays valid after a.settingsTab changes. An
// unknown key gives the first tab.
const settingsTab& settingsTabByKey(std::string_view key) {
  for (const settingsTab& t : tabs) {
    if (t.key == key) return t;
  }
  return tabs[0];
}

// A window width of 0 means not known yet and takes the wide layout unless compact is set.
// Otherwise the pane's width decides: a main window of 1000 px leaves 1000 - 232 - 184 = 584,
// which is roomy; 740 leaves 324, narrow but not cramped; 735 leaves 319, which is both. A window
// of its own has no sidebar to subtract, so 700 leaves 516, just narrow.
void settingsBody(ui::Frame& f, app& a, bool compact, bool inMainWindow) {
  const palette p = pal(f);
  const settingsTab& tab = settingsTabByKey(a.settingsTab);
  // Writes the resolved key back, so an unknown one is replaced by the tab actually shown.
  a.settingsTab = tab.key;
  float w = f.WindowSize().w;
  if (compact || (w > 0 && w < 540)) {
    ui::Column c(f, {.key = "settings", .minHeight = 0, .grow = 1});
    skinSurface(f, c);
    if (inMainWindow) {
      ui::Column head(f, {.padding = {16, 16, 6, 16}});
      pageHead(f, nullptr, tr("设置"), "", nullptr, f.Theme().sizePageTitle);
    }
    settingsTabStrip(f, a, tab.key, p);
    ui::Keyed keyed(f, "settings-pane:" + std::string(tab.key));
    // Nothing stands beside the pane here, so the whole window width is compared with the cramped
    // limit.
    pageIn(f, true, false, [&] { settingsTabContent(f, a, tab, true, w > 0 && w < crampedPane); });
    return;
  }
  // At this point w is either unknown or at least 540, so the test serves to leave an unknown
  // width as it is.
  if (inMainWindow && w > sidebarWidth) w -= sidebarWidth;
  const bool narrow = w > 0 && w - sideListWidth < 520;
  const bool cramped = w > 0 && w - sideListWidth < crampedPane;
  ui::Row r(f, {.key = "settings", .minHeight = 0, .grow = 1, .align = ui::Align::Stretch});
  settingsNav(f, a, tab.key, p);
  ui::Column col(f, {.minWidth = 0, .grow = 1});
  skinSurface(f, col);
  pane(f, a, tab, narrow, cramped, inMainWindow);
}

// current should come from the tab table, as settingsBody passes it, not from a.settingsTab: a
// click reassigns that in the middle of the loop, and the rows after it still compare against
// current.
void settingsNav(ui::Frame& f, app& a, std::string_view current, const palette& p) {
  ui::Column nav(f, {.key = "settings-nav", .width = sideListWidth, .shrink = 0, .padding = {14, 10}, .gap = 2,
                     .background = p.sidebar});
  nav.Border(ui::Insets(0, 1, 0, 0), classicSkin() ? macInk : p.hairline);
  for (const settingsTab& t : tabs) {
    if (navRow(f, "stab:" + std::string(t.key), t.icon, tr(t.label), t.key == current, nullptr, 164).clicked)
      a.settingsTab = t.key;
  }
}

// The compact counterpart of settingsNav, with the same "stab:" keys. Tabs do not shrink; when
// they are wider than the window the strip scrolls sideways.
void settingsTabStrip(ui::Frame& f, app& a, std::string_view current, const palette& p) {
  ui::Scroll strip(f, {.key = "settings-strip", .shrink = 0, .padding = {8, 16}}, ui::ScrollAxis::Horizontal);
  strip.Border(ui::Insets(0, 0, 1, 0), p.hairline);
  ui::Row r(f, {.gap = 6, .align = ui::Align::Center});
  for (const settingsTab& t : tabs) {
    const bool sel = t.key == current;
    ui::Row b(f, {.key = "stab:" + std::string(t.key), .shrink = 0, .padding = {6, 11}, .gap = 6,
                  .align = ui::Align::Center, .justify = ui::Align::Center, .radius = 7,
                  .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
    if (sel) revealTab(f, strip, b.LastRect(), std::string(t.key));
    if (sel) {
      b.Background(p.rowSel);
      if (!p.dark) b.Border(1, p.hairline);
    } else if (b.Hovered()) {
      b.Background(p.hover);
    }
    ui::Icon(f, icon(t.icon), {.size = 14, .color = sel ? p.accent : p.muted});
    ui::Text(f, tr(t.label), {.size = f.Theme().sizeSmall, .weight = sel ? 600 : 400,
                              .color = sel ? p.text : p.muted, .noWrap = true});
    if (b.Clicked()) a.settingsTab = t.key;
  }
}

// The label is shown once in either skin: the default skin draws it here and passes an empty title
// on, while the classic skin leaves it to the group's title. Only the appearance and community
// tabs need cramped, as they hold the controls too wide for such a pane.
void settingsTabContent(ui::Frame& f, app& a, const settingsTab& tab, bool narrow, bool cramped) {
  const bool classic = classicSkin();
  const std::string label = tr(tab.label);
  if (!classic) {
    ui::Text(f, label, {.size = 18, .weight = 650, .letterSpacing = -0.3f}).Padding({0, 4});
  }
  const std::string title = classic ? label : "";
  if (tab.key == "appearance") appearanceTab(f, a, title, narrow, cramped);
  else if (tab.key == "data") dataTab(f, a, title, narrow);
  else if (tab.key == "feeds") feedsTab(f, a, title, narrow);
  else if (tab.key == "community") communityTab(f, a, title, narrow, cramped);
  else if (tab.key == "about") aboutTab(f, a, title, narrow);
  else if (tab.key == "mcp") mcpGroups(f, a, narrow, classic);
}

namespace {

// The messages already shown were written in the language before: they go
// rather than speak it on the pages of the new one.
void dropNotes(app& a) {
  // A page that gains a stored message needs it listed here, or the old language stays on screen
  // after a switch.
  for (std::string* note :
       {&a.status, &a.cmdForm.note, &a.feedForm.note, &a.credForm.note, &a.comm.note, &a.home.viewEdit.note})
    note->clear();
}

}  // namespace

// setLang comes before the steps that read the current language. The dialogs and the main title
// use currentLang() rather than lang, because lang may be the automatic choice and not name a
// language.
void applyLanguage(app& a, std::string_view lang) {
  a.set.Lang = lang;
  setLang(lang);
  dropNotes(a);
  platform::setDialogLanguage(currentLang());
  a.saveSettings();  // drops every run state, keeping what each card shows
  syncBarLanguage(a);  // components draw in the new language too, running nothing
  ui::ShedCaches();       // the texts of the language before
  // Window titles are set by a call, not drawn with the frame, so they have to be rewritten here.
  // Either window may be absent.
  if (a.win) a.win->SetTitle(currentLang() == "en" ? "Vellumfield" : "观澜台");
  if (a.settingsWin) a.settingsWin->SetTitle(tr("设置"));
}

// Having no cache counts as success. The network probe is reset and the runs are dropped even when
// Clear fails; only the status message tells the two outcomes apart.
void clearCache(app& a) {
  Result<void> r = a.cache ? a.cache->Clear() : Result<void>{};
  if (a.netProbe) a.netProbe->forgetNetProbe();
  a.dropAllRuns();
  a.status = r ? tr("已清除") : trMsg(r.error().Message());
}

// The first case that holds wins: a waiting version hides the time of the last check, and a check
// time of 0 reads as not checked yet.
std::string updateLine(const platform::Updater& u) {
  if (!u.CanUpdate()) return tr("这个版本不能自己更新：它是开发版，或由包管理器安装。");
  if (const std::string v = u.Available(); !v.empty()) return tr("有新版本 ") + v;
  if (const int64_t at = u.LastCheck(); at > 0) return tr("上次检查：") + fmtTime(at);
  return tr("还没有检查过。");
}

void updateGroup(ui::Frame& f, app& a, bool narrow, platform::Updater& u) {
  std::vector<row> rows{{tr("检查更新"), updateLine(u) + " · " + tr("当前版本 ") + versionString(), [&] {
                           if (btn(f, "check-update", tr("立即检查")).clicked) u.CheckNow();
                         }}};
  // A build that cannot update itself gets neither the source choice nor the automatic check, only
  // the row above with its explanation.
  if (u.CanUpdate()) {
    const std::string mirror = update::updateSourceName("zorv");
    const std::string note =
        currentLang() == "en"
            ? "Auto uses the " + mirror + " when the interface is in Chinese and GitHub otherwise. A mirror download "
                  "that fails or was altered falls back to GitHub; every update is verified with the built-in public key."
            : "自动：中文界面用" + mirror + "，其他语言用 GitHub。镜像下载失败或内容被改动时改用 GitHub；每个更新都用内置公钥校验。";
    rows.push_back({tr("更新来源"), note, [&] {
                      std::vector<std::string> labels;
                      std::vector<std::string_view> values;
                      // Both lists are filled in one pass, so the dropdown's index selects the
                      // matching value.
                      for (std::string_view v : update::sourceValues) {
                        values.push_back(v);
                        labels.push_back(update::updateSourceName(v));
                      }
                      int64_t i = indexOf(values, a.set.UpdateSource);
                      if (!dropdown(f, "update-source", i, labels).changed) return;
                      a.set.UpdateSource = values[size_t(i)];
                      a.saveSettings();
                      // Hands the new source to the running updater as well, since saving alone
                      // only records the choice.
                      update::applyUpdateSource(a.set.UpdateSource, u);
                    }});
    rows.push_back({tr("自动检查更新"), tr("每天看一次，装之前会先问你。"), [&] {
                      // This state is kept by the updater and not in a.set, so there is no
                      // saveSettings call.
                      bool on = u.AutoCheck();
                      if (sw(f, "auto-update", on).changed) u.SetAutoCheck(on);
                    }});
  }
  group(f, tr("更新"), narrow, rows);
}

}  // namespace vf
