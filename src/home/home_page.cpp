#include "home/home_page.h"

#include <algorithm>
#include <ctime>

#include "app/app.h"
#include "app/refresh_controls.h"
#include "home/card.h"
#include "home/card_menu.h"
#include "home/grid.h"
#include "home/view_editor.h"
#include "home/views.h"
#include "internal/base/format.h"
#include "look/icons.h"
#include "look/kit.h"
#include "look/page_width.h"
#include "look/skin.h"
#include "look/skin_mac9.h"
#include "look/tr.h"

namespace vf {

namespace {

void divider(ui::Frame& f, const palette& p) {
  ui::Box(f, {.width = 1, .height = 16, .shrink = 0, .background = p.hairline});
}

constexpr const char* weekdays[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};

std::string subtitleOf(app& a, size_t cards) {
  const std::time_t t = std::chrono::system_clock::to_time_t(a.clock.Now());
  std::tm tm{};
  localtime_r(&t, &tm);
  return trCount("%d月%d日 %s · %d 个组件", tm.tm_mon + 1, tm.tm_mday, tr(weekdays[tm.tm_wday]), cards);
}

void sizePresetControl(ui::Frame& f, app& a) {
  if (paperSegmented(f, "size-preset", a.home.cardSize, {tr("小"), tr("中"), tr("大")}).changed)
    switchSizePreset(a, a.home.cardSize);
}

// How the edit-layout buttons are drawn: as labelled buttons of the title
// bar or of the page, or as icons when the title bar is short of room.
enum class editLook { Toolbar, Outline, Icons };

// A square button of the title bar's toolbar showing only an icon; the label
// is its tooltip and accessible name.
ui::Control toolIconBtn(ui::Frame& f, std::string_view key, std::string_view iconName, std::string_view label,
                        bool filled) {
  const palette p = pal(f);
  ui::Stack b(f, {.key = key, .width = 28, .height = 28, .shrink = 0, .align = ui::Align::Center,
                  .justify = ui::Align::Center, .radius = 7, .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
  b.Tooltip(label).Access(ui::Role::Button, label);
  if (filled) b.Background(b.Hovered() ? p.text.Alpha(0.88f) : p.text);
  else b.Background(b.Hovered() ? p.hover : p.card).Border(1, p.border);
  ui::Icon(f, icon(iconName), {.size = 14, .color = filled ? p.card : p.text});
  return {.el = b, .clicked = b.Clicked()};
}

void editButtons(ui::Frame& f, app& a, editLook look) {
  homeState& h = a.home;
  const auto button = [&](std::string_view key, std::string_view iconName, const std::string& label, bool filled,
                          std::string_view prefix = "") {
    ui::Control c;
    switch (look) {
      case editLook::Icons: c = toolIconBtn(f, key, iconName, label, filled); break;
      case editLook::Toolbar: c = paperToolbarBtn(f, key, std::string(prefix) + label, filled); break;
      default: c = paperOutlineBtn(f, key, std::string(prefix) + label, filled); break;
    }
    c.el.AccessName(label);  // the "+ " prefix is drawing, not a word
    return c;
  };
  if (!h.editing) {
    if (button("edit-layout", "layout-dashboard", tr("编辑布局"), false).clicked) h.editing = true;
    return;
  }
  if (button("home-edit-add", "plus", tr("添加组件"), false, "+ ").clicked) {
    if (const store::HomeView* v = activeHomeView(a)) openEditHomeViewEditor(a, v->ID);
  }
  if (button("reset-sizes", "rotate-ccw", tr("重置本尺寸"), false).clicked) resetActivePresetSizes(a);
  if (button("edit-done", "check", tr("完成"), true).clicked) {
    h.editing = false;
    h.rz.reset();
  }
}

// Where the default skin puts the home toolbar at the window's width. The
// title bar holds the view tabs, the toolbar and the window buttons in one
// 44 px row; the room is what is left beside the navigation, the bar's
// padding and the window buttons. The tabs scroll sideways in whatever room
// the toolbar leaves them. Below the room of the widest toolbar (English,
// labelled edit buttons) beside a strip of some width, the edit buttons turn
// to icons; where even the icon toolbar beside the strip's two buttons and a
// sliver of tabs would reach past the window, the tabs and the toolbar move
// into the page. The card count beside the tabs shows only in room left over.
enum class homeBarFit { Labels, Icons, InPage };

constexpr float iconTools = 300, iconEditTools = 320, labelTools = 320, labelEditTools = 500, cardCount = 90;
// the strip's two buttons with their gaps, and a scroll area the tabs can be dragged in
constexpr float leastStrip = 2 * 28 + 2 * 6 + 60, readableStrip = 200;

float homeBarRoom(const app& a) {
  const mainWindowState& w = a.mainWindow;
  const float nav = a.set.SidebarCollapsed ? 24 + 28 + 1 + 20 : 232 + 30;
  return w.width - nav - (w.windowsChrome ? 3 * 46 + 10 : 78) - 10;
}

float homeTabsWidth(const app& a) { return std::max(readableStrip, a.home.tabStripW); }

homeBarFit homeBarFitOf(const app& a) {
  if (a.mainWindow.width <= 0) return homeBarFit::Labels;
  const float room = homeBarRoom(a);
  if (room < leastStrip + (a.home.editing ? iconEditTools : iconTools)) return homeBarFit::InPage;
  if (room < readableStrip + (a.home.editing ? labelEditTools : labelTools)) return homeBarFit::Icons;
  return homeBarFit::Labels;
}

bool homeBarShowsCount(const app& a, homeBarFit fit) {
  if (a.mainWindow.width < 1160) return false;
  const bool edit = a.home.editing;
  const float tools = fit == homeBarFit::Icons ? (edit ? iconEditTools : iconTools) : edit ? labelEditTools : labelTools;
  return homeBarRoom(a) >= homeTabsWidth(a) + tools + cardCount;
}

// Lays the cards out on the packed grid and applies a card dropped on another.
void homeGrid(ui::Frame& f, app& a, std::vector<placed> cards) {
  homeState& h = a.home;
  const bool compact = a.mainWindow.compact;
  const float gap = gridGap(compact);
  h.unit = gridUnit(gridWidth(a), h.cols, compact);
  {
    ui::Row grid(f, {.key = "home-grid", .gap = gap, .align = ui::Align::Start, .wrap = true});
    grid.CrossGap(gap).Access(ui::Role::List);  // the arrows step from card to card
    for (const auto& row : packRows(std::move(cards), h.cols)) {
      for (const placed& p : row) {
        const float w = float(p.span) * h.unit + float(p.span - 1) * gap;
        ui::Stack slot(f, {.key = "card:" + p.sc->ID, .width = w, .shrink = 0});
        card(f, a, p.box.Span, p.span, p.box.Height, w, *p.sc);
      }
    }
  }
  if (h.dropped) {
    const cardDrop d = *h.dropped;
    h.dropped.reset();
    dropCard(a, d.from, d.onto);
  }
}

void emptyState(ui::Frame& f, app& a, const store::HomeView* v) {
  skinCard c(f, {.key = "home-empty"});
  if (!v || v->All) {
    empty(f, "layout-grid", tr("还没有组件"), tr("在「编辑」里新建脚本，或到「社区」下载别人写好的。"));
    return;
  }
  ui::Column col(f, {.padding = 28, .gap = 12, .align = ui::Align::Center});
  empty(f, homeViewIconName(*v), tr("当前视图还没有组件"),
        tr("点击「选择组件」挑选要在此视图中显示的脚本、菜单组件或数据表。"));
  if (btn(f, "pick-cards", tr("选择组件")).clicked) openEditHomeViewEditor(a, v->ID);
}

void headerBlock(ui::Frame& f, const std::string& title, const std::string& subtitle, const palette& p) {
  ui::Row r(f, {.key = "home-head", .gap = 12, .align = ui::Align::End, .wrap = true});
  {
    ui::Column c(f, {.gap = 3});
    ui::Text(f, subtitle, {.size = 11.5f, .weight = 500, .color = p.muted, .tabular = true});
    ui::Text(f, title, {.size = 24, .weight = 600, .color = p.text, .letterSpacing = -0.65f});
  }
  ui::Spacer(f);
}

// The cards of the active view. Listing them reads every script's metadata,
// so the list is kept until the store or the view's settings change.
const std::vector<store::Script>& homeCards(app& a) {
  static const std::vector<std::string> noScripts;
  const uint64_t generation = a.store->Generation();
  const store::HomeView* v = activeHomeView(a);
  const std::string_view view = v ? std::string_view(v->ID) : "";
  const bool all = v && v->All;
  const std::vector<std::string>& scripts = v && !v->All ? v->Scripts : noScripts;
  // compared in place, not copied: this runs twice a frame
  const auto& from = a.home.cardsFrom;
  if (!from || from->generation != generation || from->view != view || from->all != all ||
      from->scripts != scripts || from->order != a.set.CardOrder) {
    a.home.cards = activeHomeScripts(a);
    a.home.cardsFrom = homeState::cardsSource{generation, std::string(view), all, scripts, a.set.CardOrder};
  }
  return a.home.cards;
}

// The size preset, scale, refresh and edit-layout controls in one row.
void homeTools(ui::Frame& f, app& a, const palette& p, editLook look) {
  sizePresetControl(f, a);
  divider(f, p);
  homeScaleControl(f, a);
  refreshGhostButton(f, a, "home-bar-ref", "home", [&a] { a.refreshAllHome(homeCards(a)); });
  editButtons(f, a, look);
}

}  // namespace

void homeTopBarContent(ui::Frame& f, app& a, const palette& p) {
  const homeBarFit fit = homeBarFitOf(a);
  if (fit == homeBarFit::InPage) {
    // the tabs and the toolbar are drawn at the top of the page instead
    const store::HomeView* v = activeHomeView(a);
    ui::Text(f, v ? homeViewTitle(*v) : tr("总览"),
             {.key = "page-title", .size = 13.5f, .weight = 600, .color = p.text, .singleLine = true})
        .MinWidth(0);
    ui::Spacer(f);
    return;
  }
  const std::vector<store::Script>& cards = homeCards(a);
  {
    ui::Row left(f, {.minWidth = 0, .grow = 1, .gap = 10, .align = ui::Align::Center});
    homeViewTabs(f, a, true, p);
    if (homeBarShowsCount(a, fit)) {
      ui::Text(f, trCount("%d 个组件", cards.size()),
               {.size = 11.5f, .weight = 500, .color = p.muted, .tabular = true, .noWrap = true})
          .Shrink(0);
    }
    ui::Spacer(f);
  }
  ui::Row tools(f, {.key = "home-toolbar", .shrink = 0, .gap = 8, .align = ui::Align::Center});
  homeTools(f, a, p, fit == homeBarFit::Icons ? editLook::Icons : editLook::Toolbar);
}

void home(ui::Frame& f, app& a, bool compact) {
  const palette p = pal(f);
  homeState& h = a.home;
  const int vi = activeHomeViewIndex(a);
  const store::HomeView* v = vi < 0 ? nullptr : &a.set.HomeViews[size_t(vi)];
  const std::string title = v ? homeViewTitle(*v) : tr("总览");
  const std::vector<store::Script>& cards = homeCards(a);
  const std::string subtitle = subtitleOf(a, cards.size());
  if (h.homeRefresh.refreshing && !a.anyHomeRefreshing(cards)) h.homeRefresh.refreshing = false;
  const ui::El page = pageIn(f, compact, true, [&] {
    if (compact) {
      headerBlock(f, title, subtitle, p);
      homeViewTabs(f, a, false, p);
      ui::Row r(f, {.gap = 10, .align = ui::Align::Center});
      sizePresetControl(f, a);
    } else if (classicSkin()) {
      macHeader(f, title, subtitle, [&] {
        sizePresetControl(f, a);
        divider(f, p);
        homeScaleControl(f, a);
        editButtons(f, a, editLook::Outline);
      });
      homeViewTabs(f, a, false, p);
    } else if (homeBarFitOf(a) == homeBarFit::InPage) {
      homeViewTabs(f, a, false, p);
      ui::Row tools(f, {.key = "home-toolbar", .gap = 8, .align = ui::Align::Center, .wrap = true});
      tools.CrossGap(8);
      homeTools(f, a, p, editLook::Toolbar);
    }
    if (h.viewEdit.open) homeViewEditorPanel(f, a, compact);
    if (h.editing) {
      ui::Row hint(f, {.key = "edit-hint", .padding = {8, 12}, .gap = 10, .align = ui::Align::Center, .wrap = true,
                       .background = p.chip, .radius = 8});
      ui::Text(f, format(tr("拖动卡片换位置；拖右下角的角调整大小；修改会按「%s」子视图单独记住。"),
                         sizePresetLabel(h.cardSize)),
               {.size = f.Theme().sizeSmall, .color = p.muted});
    }
    if (cards.empty()) {
      emptyState(f, a, v);
      return;
    }
    h.homeIDs.clear();
    std::vector<placed> ps;
    for (const store::Script& s : cards) {
      h.homeIDs.push_back(s.ID);
      ps.push_back({.sc = &s, .box = boxOf(a, s)});
    }
    h.cols = gridColumns(gridWidth(a), compact);
    homeGrid(f, a, std::move(ps));
  });
  // the tabs measured this frame place them from the next one on
  if (h.tabStripSeen != h.tabStripW) {
    h.tabStripW = h.tabStripSeen;
    f.RequestFrameIn(0);
  }
  if (pullToRefresh(f, page, h.homeRefresh)) {
    a.refreshAllHome(cards);
    if (!a.anyHomeRefreshing(cards)) h.homeRefresh.refreshing = false;
  }
  cardActionSheet(f, a);
}

void homeScaleControl(ui::Frame& f, app& a) {
  const palette p = pal(f);
  homeState& h = a.home;
  const bool classic = classicSkin();
  ui::OverlayOpen(f, "scale-pop", h.scalePopoverOpen);
  ui::Row b(f, {.key = "scale-btn", .height = classic ? 30.f : 28.f, .shrink = 0, .padding = {0, 9},
                .align = ui::Align::Center, .justify = ui::Align::Center, .radius = 7, .border = 1,
                .borderColor = p.border, .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
  b.Tooltip(tr("缩放比例")).Access(ui::Role::ComboBox, tr("缩放比例")).AccessValue(fmtScale(scale(a.set)));
  b.AccessStates(h.scalePopoverOpen ? ui::AExpanded : ui::ACollapsed);
  if (classic) {
    // the classic skin's button face: square-ish, bevelled, pressed while open
    b.Radius(3).Background(macButtonFace);
    macBevel(b, h.scalePopoverOpen || b.Pressed());
  } else {
    b.Background(h.scalePopoverOpen || b.Hovered() ? p.hover : p.card);
  }
  ui::Text(f, fmtScale(scale(a.set)),
           {.size = 12, .weight = 500, .color = classic ? macInk : p.muted, .tabular = true, .noWrap = true});
  if (b.Clicked()) h.scalePopoverOpen = !h.scalePopoverOpen;
  if (!h.scalePopoverOpen) return;
  ui::Overlay pop(f, {.key = "scale-pop", .anchor = b.LastRect(), .placement = ui::Placement::Below,
                      .backdrop = true},
                  {.width = 220, .padding = 14, .gap = 10, .background = p.card, .radius = 12, .border = 1,
                   .borderColor = p.border});
  if (!classic)
    pop.AddShadow({.y = 8, .blur = 24, .color = p.dark ? ui::Color::Hex(0, 0x5C) : ui::Color::Hex(0x1C1917, 0x1F)});
  if (pop.Dismissed()) h.scalePopoverOpen = false;
  {
    ui::Row r(f, {.align = ui::Align::Center});
    ui::Text(f, tr("缩放比例"), {.size = f.Theme().sizeSmall, .weight = 600, .color = p.text});
    ui::Spacer(f);
    ui::Text(f, fmtScale(scale(a.set)), {.size = f.Theme().sizeSmall, .color = p.muted, .tabular = true});
  }
  double v = scale(a.set);
  ui::Control slider = ui::Slider(f, v, 0.7, 1.6, {.key = "scale-slider", .width = 192});
  slider.el.AccessName(tr("缩放比例"));
  if (slider.changed) {
    a.set.CardScale = v;
    a.set.CardScale = scale(a.set);
    saveHomeSettings(a);
  }
  if (std::abs(scale(a.set) - 1) > 0.01 && paperOutlineBtn(f, "scale-reset", tr("恢复默认"), false).clicked) {
    a.set.CardScale = 1;
    saveHomeSettings(a);
  }
}

}  // namespace vf
