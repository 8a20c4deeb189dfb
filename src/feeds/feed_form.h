#pragma once
// The form that adds, edits and tries feeds, and the request text it reads
// and writes (a curl command, or an address line with body lines).

#include <map>
#include <string>

#include "internal/base/error.h"
#include "internal/feed/feed.h"
#include "internal/feed/mux.h"
#include "internal/ui/ui.h"

namespace vf {

class app;

// The interval choices (seconds) and aggregation values of the form, and
// the labels shown for them (Chinese, shown through tr).
inline constexpr int64_t feedEveryChoices[] = {60, 300, 3600};
inline constexpr const char* feedEveryLabels[] = {"1 分钟", "5 分钟", "1 小时"};
inline constexpr const char* feedAggChoices[] = {"last", "avg", "max", "min"};
inline constexpr const char* feedAggLabels[] = {"最新", "平均", "最大", "最小"};

// The form as a feed definition; test: only for a test (a taken id is no
// obstacle). The error's text is the message to show.
Result<feed::Source> formSource(app& a, bool test);
// Saves the form as a new or edited feed, then polls it once.
void addFeed(app& a);
// Fills the form from a stored feed and opens it.
void editFeed(app& a, const feed::Source& src);
// Starts the one-shot test of the form (once at a time).
void testFeed(app& a);
// Tries each request of src once, 15 s each, through fetcher; the result
// text, and in failed whether every request failed. Blocks; any thread.
std::string tryFeed(const Context& ctx, feed::Fetcher& fetcher, const feed::Source& src, bool* failed = nullptr);
// Back to the empty, closed form; the status line and the newest samples stay.
void resetFeedForm(app& a);
// Marks the form gone once the feed it edits is no longer stored, whichever
// page or process deleted it: it keeps what was typed and refuses to save.
void seeGoneFeed(app& a);
// Stores what the form holds as a new feed (the id made from the name).
void addFeedAsNew(app& a);
// A request as one editable text that ParseRequest reads back.
std::string requestText(const std::string& method, const std::string& url,
                        const std::map<std::string, std::string>& headers,
                        const std::map<std::string, std::string>& cookies, const std::string& body);
std::string requestText(const feed::Request& r);

// Draws the form.
void feedAddForm(ui::Frame& f, app& a, bool compact);

}  // namespace vf
