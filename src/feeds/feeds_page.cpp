/*
 * Draws the feeds page and carries out what its buttons ask for. feedsPage takes a fresh list from
 * the store in each frame and draws a card per feed, then the page's status line and either the
 * form or the button that opens it. A card shows the cached sample from feedForm.newest,
 * requesting it once if there is no entry, and the runner's health. Actions report through the
 * shared note in feedForm, whose noteAt decides whether a card or the page shows it.
 */
#include "feeds/feeds_page.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "feeds/feed_form.h"
#include "feeds/feeds.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "look/kit.h"
#include "look/page_width.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/tr.h"

namespace vf {

std::string protocolLabel(const feed::Source& src) {
  std::vector<std::string> seen;
  for (const feed::Request& r : src.Requests()) {
    std::string s = r.URL.substr(0, r.URL.find(':'));
    if (std::find(seen.begin(), seen.end(), s) == seen.end()) seen.push_back(std::move(s));
  }
  return text::Join(seen, " + ");
}

// Uses the largest unit that divides evenly, so nothing is rounded: 7200 is 2 hours, 5400 is 90
// minutes and 90 stays 90 seconds.
std::string everyText(int64_t s) {
  if (s >= 3600 && s % 3600 == 0) return format(tr("%d 小时"), s / 3600);
  if (s < 60 || s % 60 != 0) return format(tr("%d 秒"), s);
  return format(tr("%d 分钟"), s / 60);
}

std::string aggText(std::string_view agg) {
  for (size_t i = 0; i < std::size(feedAggChoices); i++) {
    if (agg == feedAggChoices[i]) return tr("汇总：") + tr(feedAggLabels[i]);
  }
  // An empty or unknown aggregation is labelled as the newest value, which for the empty one
  // matches the "last" that feedInput falls back to.
  return tr("汇总：最新");
}

void deleteFeed(app& a, const std::string& id) {
  feedFormState& fm = a.feedForm;
  // When the store refuses, the feed is still there, so the message goes on its card and nothing
  // else changes.
  if (auto r = a.store->DeleteFeed(id); !r) {
    fm.note = r.error().Message();
    fm.noteAt = "card:" + id;
    fm.noteFailed = true;
    return;
  }
  a.runner->Forget(id);
  refreshFeed(a, id);
  fm.note = tr("已删除 ") + id;
  // The card is about to vanish, so the note moves to the page's status line.
  fm.noteAt.clear();
  fm.noteDeleted = id;
  fm.noteFailed = false;
  // The note set above survives this, since a reset leaves the status line alone.
  if (fm.editing == id) resetFeedForm(a);
  // The samples outlive the feed, so the cache is read again and is right if the same id is added
  // later.
  reloadNewest(a, id);
}

void feedHealth(ui::Frame& f, app& a, const feed::Source& src) {
  const feed::Health h = a.runner->Health(src.ID);
  if (h.State == feed::StateNone) return;
  const palette p = pal(f);
  std::string text;
  ui::Color c;
  switch (h.State) {
    case feed::StateOK:
      // Used is 0 when the main request answered; a positive value is the number of the fallback
      // that did, and the chip then takes the warning colour.
      text = h.Used > 0 ? format(tr("正常 · 由备用请求 %d 提供"), h.Used) : tr("正常");
      c = h.Used > 0 ? p.warn : p.down;
      break;
    case feed::StateRetrying:
      text = trCount("重试中 · 连续失败 %d 次", h.Fails);
      c = p.warn;
      break;
    default:
      text = trCount("已暂停 · 连续失败 %d 次，%s 再试", h.Fails, fmtTime(UnixMs(h.Next)));
      c = p.up;
      break;
  }
  {
    ui::Row row(f, {.key = "health", .gap = 8, .align = ui::Align::Center, .wrap = true});
    row.CrossGap(6);
    chip(f, text, c, c.Alpha(0.13f));
    chip(f, protocolLabel(src), p.muted, p.chip);
    if (!src.Fallbacks.empty()) chip(f, trCount("%d 个备用", src.Fallbacks.size()), p.muted, p.chip);
  }
  if (!h.Err.empty())
    ui::Text(f, tr("上一次失败：") + trMsg(h.Err), {.key = "last-err", .size = f.Theme().sizeSmall, .color = p.up});
}

void feedCard(ui::Frame& f, app& a, const feed::Source& src) {
  feedFormState& fm = a.feedForm;
  const palette p = pal(f);
  skinCard card(f, {.key = src.ID, .padding = 16, .gap = 8});
  auto actions = [&] {
    ui::Row row(f, {.key = "actions", .gap = 8});
    if (btn(f, "fetch", tr("立即获取")).clicked) pollInBackground(a, src);
    if (btn(f, "edit", tr("编辑")).clicked) editFeed(a, src);
    // Deleting waits until the frame is drawn, as the card still reads src. The id is copied
    // because the page's list of feeds is gone by then.
    if (confirmBtn(f, "delete", tr("删除"), tr("确认删除")).step == confirmStep::confirmed)
      f.AfterFrame([&a, id = src.ID](ui::Frame&) { deleteFeed(a, id); });
  };
  const bool compact = a.mainWindow.compact;
  {
    ui::Row head(f, {.gap = 10, .align = ui::Align::Center});
    iconBadge(f, "activity", 34, p.accent);
    {
      ui::Column names(f, {.minWidth = 0, .grow = 1, .shrink = 1, .gap = 2});
      ui::Text(f, src.Name, {.size = f.Theme().sizeBody, .weight = 700, .singleLine = true});
      ui::Text(f, "id " + src.ID + tr(" · 每 ") + everyText(src.Every) + " · " + aggText(src.Agg),
               {.size = f.Theme().sizeCaption, .color = p.muted});
    }
    // Narrow cards put the buttons on a line of their own.
    if (!compact) actions();
  }
  if (compact) actions();
  auto it = fm.newest.find(src.ID);
  // reloadNewest adds an empty entry at once, so later frames find it and do not ask again. The
  // second find is needed because the first came back as end.
  if (it == fm.newest.end()) {
    reloadNewest(a, src.ID);
    it = fm.newest.find(src.ID);
  }
  if (it != fm.newest.end() && it->second) {
    const feed::Sample& s = *it->second;
    {
      ui::Row values(f, {.key = "values", .gap = 18, .wrap = true});
      values.CrossGap(8);
      for (size_t i = 0; i < s.Values.size(); i++) {
        ui::Column col(f, {.gap = 2});
        ui::Text(f, shownValueName(src, i), {.size = f.Theme().sizeCaption, .color = p.muted, .singleLine = true});
        ui::Text(f, format("%g", s.Values[i]), {.size = 22, .weight = 700, .tabular = true, .noWrap = true});
      }
    }
    hint(f, tr("更新于 ") + fmtTime(s.T));
  } else {
    hint(f, tr("还没有数据"));
  }
  feedHealth(f, a, src);
  noteHere(f, fm.note, fm.noteAt, "card:" + src.ID, fm.noteFailed);
}

void feedsPage(ui::Frame& f, app& a, bool compact) {
  feedFormState& fm = a.feedForm;
  const palette p = pal(f);
  pageIn(f, compact, false, [&] {
    // The desktop top bar has its own back button.
    pageHead(f, compact ? &a.mainWindow.router : nullptr, tr("数据源"), tr("从 curl、tcp、文件等取数，按小时或按天画曲线"), nullptr,
             f.Theme().sizePageTitle);
    hint(f, tr("每隔一段时间请求一次，把响应里的数字存下来。请求在本机发出，脚本拿不到 cookie 和网络。"));
    if (a.set.Offline)
      chip(f, tr("现在是离线模式，不会自动获取"), p.warn, p.warn.Alpha(0.14f)).AlignSelf(ui::Align::Start);
    // A deletion's note stops being true once the feed is stored again.
    if (!fm.noteDeleted.empty() && fm.note == tr("已删除 ") + fm.noteDeleted && a.store->Feed(fm.noteDeleted))
      fm.note.clear();
    const std::vector<feed::Source> feeds = a.store->Feeds();
    if (feeds.empty()) {
      skinCard box(f, {.key = "no-feeds"});
      empty(f, "activity", tr("还没有数据源"), tr("点下面的「添加数据源」，粘贴一条 curl 命令。"));
    }
    {
      ui::Column list(f, {.key = "feeds", .gap = 12});
      for (const feed::Source& src : feeds) feedCard(f, a, src);
    }
    noteHere(f, fm.note, fm.noteAt, "", fm.noteFailed);
    if (fm.open) {
      feedAddForm(f, a, compact);
    } else {
      ui::Row row(f, {.key = "add-row"});
      if (primaryBtn(f, "add", tr("+ 添加数据源")).clicked) {
        // The reset has to come first, because it also closes the form.
        resetFeedForm(a);
        a.feedForm.open = true;
      }
    }
  });
}

}  // namespace vf
