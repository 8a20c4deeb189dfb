#pragma once
// Feeds in the app: the record each widget script gets per declared feed,
// the poll of one feed on demand, the background feed loop, and the refresh
// of the scripts that declare a polled feed.

#include <map>
#include <string>
#include <vector>

#include "app/ticker.h"
#include "internal/base/clock.h"
#include "internal/base/context.h"
#include "internal/engine/meta.h"
#include "internal/feed/runner.h"
#include "internal/feed/store.h"
#include "internal/store/store.h"

namespace vf {

class app;

// The record of each listed feed id (a repeated id once). Reads the store,
// the runner's health and up to 30 days of samples; any thread (the run
// worker). zone null: the local zone.
std::map<std::string, engine::FeedData> feedInput(store::Store& st, feed::Runner& runner, feed::Store& samples,
                                                  const std::vector<std::string>& ids, Clock::time_point now,
                                                  const feed::TimeZone* zone = nullptr);
// The chart series of an aggregation: one series per value position named
// by names (tr("值%d") past them), NaN carried from the previous point (0 at
// the start).
engine::FeedBuckets bucketsFor(const std::vector<std::string>& names, const feed::Buckets& b);
// The name the interface shows for a feed's value at position i: its
// configured name, else tr("值%d") with i + 1. (The record scripts get keeps
// the name untranslated.)
std::string shownValueName(const feed::Source& src, size_t i);
// The values as "name = value" in the interface language, for a status line.
std::string readingsText(const feed::Source& src, const std::vector<double>& values);
// The same local time of day `days` calendar days before t.
Clock::time_point daysBefore(Clock::time_point t, int days, const feed::TimeZone* zone);

// Polls one feed once (on a background task when the app has a loop) and
// puts the outcome in the page's status line. Interface thread.
void pollInBackground(app& a, const feed::Source& src);
// Runs again every script whose metadata lists the feed. Interface thread.
void refreshFeed(app& a, const std::string& id);
// Reads the feed's newest sample again off the interface thread into
// feedForm.newest. Interface thread.
void reloadNewest(app& a, const std::string& id);

// One pass of the loop: nothing while offline (read through the store),
// else every due feed, at most 4 at once; each poll posts refreshFeed.
// Blocks until the pass is done; runs on the loop's task.
void feedPass(app& a, const Context& ctx);
// Passes on every tick until ctx ends. Its own task; touches only the
// services of the app that carry their own locks, and posts.
void feedLoop(app& a, const Context& ctx, ticker& t);

}  // namespace vf
