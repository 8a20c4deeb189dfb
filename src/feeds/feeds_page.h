#pragma once
// The feeds page ("/feeds"): every feed as a card with its newest values,
// its health and its actions, the status line and the add and edit form.

#include <string>

#include "internal/feed/feed.h"
#include "internal/ui/ui.h"

namespace vf {

class app;

void feedsPage(ui::Frame& f, app& a, bool compact);
void feedCard(ui::Frame& f, app& a, const feed::Source& src);
void feedHealth(ui::Frame& f, app& a, const feed::Source& src);
// Removes the feed (its samples stay on disk) and tells its scripts.
void deleteFeed(app& a, const std::string& id);

// The distinct schemes of the feed's requests as written, joined by " + ".
std::string protocolLabel(const feed::Source& src);
// "%d 小时", "%d 分钟" or "%d 秒", translated.
std::string everyText(int64_t seconds);
// "汇总：" and the aggregation's label, translated.
std::string aggText(std::string_view agg);

}  // namespace vf
