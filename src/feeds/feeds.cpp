/*
 * Turns stored feed samples into the records that widget scripts receive, and keeps those records
 * current by polling. feedInput reads a month of samples per id, folds them into hour and day
 * buckets and has bucketsFor shape these as chart series. Polls run as background work, one feed
 * on demand through pollInBackground or the due feeds through feedPass, which feedLoop repeats on
 * its ticks. Both kinds of poll finish on the interface thread, where they put the newest sample
 * in feedForm.newest and call refreshFeed.
 */
#include "feeds/feeds.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "app/app.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "look/tr.h"

namespace vf {

namespace {

// The hour series must stay within dayWindow, because both series are cut from the same samples,
// read once for the longer window.
constexpr std::chrono::hours hourWindow{72};
constexpr int dayWindow = 30;

// The local zone is looked up on the first call and then kept for the life of the process.
int64_t offsetAt(const feed::TimeZone* zone, int64_t unixSec) {
  static const feed::TimeZone local = feed::LocalZone();
  return (zone ? *zone : local).OffsetAt(unixSec);
}

}  // namespace

Clock::time_point daysBefore(Clock::time_point t, int days, const feed::TimeZone* zone) {
  using namespace std::chrono;
  // On the local wall clock every calendar day is 24 h long; only the way
  // back to UTC needs the offset of the day we land on.
  const int64_t sec = duration_cast<seconds>(t.time_since_epoch()).count();
  const int64_t localThen = sec + offsetAt(zone, sec) - int64_t(days) * 86400;
  // Treats the wall time as if it were UTC to get a first offset, then looks up the real one.
  // Going from noon at UTC+2 to the day before at UTC+1 lands on 11:00 UTC, 23 hours earlier, and
  // still noon.
  const int64_t off = offsetAt(zone, localThen - offsetAt(zone, localThen));
  // Taking off the whole seconds first keeps the fraction of a second that t carried.
  return t - seconds(sec) + seconds(localThen - off);
}

std::string shownValueName(const feed::Source& src, size_t i) {
  if (i < src.Names.size() && !text::TrimSpace(src.Names[i]).empty()) return src.NumberName(i);
  return format(tr("值%d"), i + 1);
}

std::string readingsText(const feed::Source& src, const std::vector<double>& values) {
  std::vector<std::string> readings;
  for (size_t k = 0; k < values.size(); k++) readings.push_back(format("%s = %g", shownValueName(src, k), values[k]));
  return text::Join(readings, tr("，"));
}

engine::FeedBuckets bucketsFor(const std::vector<std::string>& names, const feed::Buckets& b) {
  engine::FeedBuckets out;
  out.Labels = b.Labels;
  out.Counts = b.Counts;
  for (size_t i = 0; i < b.Values.size(); i++) {
    engine::Series s;
    s.Name = i < names.size() ? names[i] : format(tr("值%d"), i + 1);
    double carried = 0;
    s.Points.reserve(b.Values[i].size());
    for (double v : b.Values[i]) {
      if (!std::isnan(v)) carried = v;
      s.Points.push_back(carried);
    }
    out.Series.push_back(std::move(s));
  }
  return out;
}

std::map<std::string, engine::FeedData> feedInput(store::Store& st, feed::Runner& runner, feed::Store& samples,
                                                  const std::vector<std::string>& ids, Clock::time_point now,
                                                  const feed::TimeZone* zone) {
  std::map<std::string, engine::FeedData> out;
  if (ids.empty()) return out;
  std::map<std::string, feed::Source> byID;
  for (feed::Source& f : st.Feeds()) byID.emplace(f.ID, std::move(f));
  for (const std::string& id : ids) {
    if (out.contains(id)) continue;
    // The entry exists before the lookup, so an unknown id still yields a record, with only Error
    // set.
    engine::FeedData& d = out[id];
    auto it = byID.find(id);
    if (it == byID.end()) {
      d.Error = tr("没有数据源 ") + id + tr("，请到「设置」→「数据源」里添加");
      continue;
    }
    const feed::Source& src = it->second;
    const feed::Health h = runner.Health(id);
    d.Name = src.Name;
    d.Fails = h.Fails;
    const Clock::time_point monthAgo = daysBefore(now, dayWindow, zone);
    std::vector<feed::Sample> got;
    if (auto r = samples.Read(id, monthAgo)) got = std::move(*r);
    else d.Error = r.error().Message();
    if (!got.empty()) {
      d.Latest = got.back().Values;
      d.LatestAt = got.back().T;
    }
    // A feed with no samples still gets one name, so a script can label its first value before any
    // poll.
    for (size_t i = 0; i < std::max<size_t>(1, d.Latest.size()); i++) d.Names.push_back(src.NumberName(i));
    const std::string mode = src.Agg.empty() ? "last" : src.Agg;
    d.Hour = bucketsFor(d.Names, feed::Aggregate(got, "hour", mode, zone, now - hourWindow, now));
    d.Day = bucketsFor(d.Names, feed::Aggregate(got, "day", mode, zone, monthAgo, now));
    // A failure to read the samples takes precedence over the last poll's error.
    if (d.Error.empty()) d.Error = h.Err;
    d.Stale = runner.Stale(src, d.LatestAt);
  }
  return out;
}

void refreshFeed(app& a, const std::string& id) {
  for (const store::Script& s : a.store->Scripts()) {
    auto [meta, err] = a.metaOf(s);
    if (std::find(meta.Feeds.begin(), meta.Feeds.end(), id) != meta.Feeds.end()) a.invalidate(s.ID);
  }
}

void reloadNewest(app& a, const std::string& id) {
  a.feedForm.newest[id];  // marks it as asked for
  a.background(
      [samples = a.samples.get(), id](const Context&) {
        auto r = samples->Latest(id);
        return r ? *r : std::optional<feed::Sample>();
      },
      [&a, id](std::optional<feed::Sample> s) { a.feedForm.newest[id] = std::move(s); });
}

void pollInBackground(app& a, const feed::Source& src) {
  if (a.set.Offline) {
    a.feedForm.note = tr("离线模式下不请求网络，关闭离线模式后再获取");
    a.feedForm.noteAt = "card:" + src.ID;
    a.feedForm.noteFailed = false;
    return;
  }
  struct outcome {
    Result<feed::Sample> got;
    std::optional<feed::Sample> newest;
  };
  a.background(
      [runner = a.runner.get(), samples = a.samples.get(), src](const Context& ctx) {
        // The loop's context ends only when the program does.
        outcome o{runner->Poll(ctx, src), std::nullopt};
        // Read even when the poll failed, so the card keeps showing the last good sample.
        if (auto n = samples->Latest(src.ID); n) o.newest = *n;
        return o;
      },
      [&a, id = src.ID, src](outcome o) {
        a.feedForm.newest[id] = std::move(o.newest);
        if (o.got) a.feedForm.note = format(tr("%s：已获取 %v"), src.Name, readingsText(src, o.got->Values));
        else a.feedForm.note = src.Name + "：" + trFailure(o.got.error());
        a.feedForm.noteAt = "card:" + id;
        a.feedForm.noteFailed = !o.got;
        refreshFeed(a, id);
      });
}

void feedPass(app& a, const Context& ctx) {
  if (a.store->Settings().Offline) return;
  a.runner->PollDue(ctx, a.store->Feeds(), 4, [&a](const feed::Source& src, const Result<feed::Sample>&) {
    std::optional<feed::Sample> newest;
    if (auto n = a.samples->Latest(src.ID); n) newest = *n;
    // feedForm and the scripts belong to the interface thread, so the poll callback only reads the
    // sample and posts the rest.
    a.post([&a, id = src.ID, newest = std::move(newest)] {
      a.feedForm.newest[id] = newest;
      refreshFeed(a, id);
    });
  });
}

void feedLoop(app& a, const Context& ctx, ticker& t) {
  while (t.Next(ctx)) feedPass(a, ctx);
}

}  // namespace vf
