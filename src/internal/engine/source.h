#pragma once
// Source: an HTTP data source as a script declares it in its metadata, with
// its JSON reader (a URL text, a list of alternatives or an object), and the
// per-source records the render context carries (SourceInfo, HistoryPoint).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/engine/zoned_time.h"

namespace vf::engine {

struct Request;  // request.h

// The source answers page by page.
struct Paging {
  std::string Param;   // query parameter carrying the page value
  int64_t Start = 0;   // first page value; 0 means 1
  int64_t Step = 0;    // increment between pages; 0 means 1
  int64_t Pages = 0;   // pages to read; 0 or less means 1; at most 50
  std::string Items;   // dot-separated path to the list in each page
  Json toJson() const;
  static vf::Result<Paging> fromJson(const Json& j);
};

struct Source {
  std::string URL;
  std::vector<Source> Fallbacks;  // omitted when empty
  std::string Method;             // omitted when empty
  std::map<std::string, std::string> Headers;  // omitted when empty
  std::map<std::string, std::string> Query;    // omitted when empty
  std::string Body;                            // omitted when empty
  std::optional<engine::Paging> Paging;        // omitted when absent
  // Given as a bare URL text; such a fallback borrows the main source's
  // method, body, query and paging. Never written.
  bool BareURL = false;

  Json toJson() const;
  // A string is a bare URL; an array is the main source followed by its
  // fallbacks (one level flattened); anything else an object of the keys.
  static vf::Result<Source> fromJson(const Json& j);
  // The concrete request at the time of a run with the effective variables
  // (request.h).
  engine::Request Request(const ZonedTime& now, const std::map<std::string, std::string>& vars) const;
};

// How one source's answer was obtained (ctx.sourceInfo).
struct SourceInfo {
  int64_t At = 0;  // Unix milliseconds of the answer; 0 when there is none
  bool Cached = false;
  bool Stale = false;
  int64_t Used = 0;   // omitted when 0: which attempt answered
  std::string Error;  // omitted when empty
  Json toJson() const;
  static vf::Result<SourceInfo> fromJson(const Json& j);
};

// One past answer of a source (ctx.history).
struct HistoryPoint {
  int64_t T = 0;  // Unix milliseconds
  std::string V;  // the answer as raw JSON text
};

}  // namespace vf::engine
