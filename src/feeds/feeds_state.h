#pragma once
// The state of the feeds page and its form, held by the app as `feedForm`.
// Interface thread only; polls and tests get copies and answer through post.

#include <map>
#include <optional>
#include <string>

#include "app/form_record.h"
#include "internal/feed/feed.h"

namespace vf {

struct feedFormState {
  std::string name, curl, rule, names, id, fallbacks;
  int64_t kind = 0;   // 0 JSON path, 1 regular expression
  int64_t every = 0;  // index into the interval choices; outside them: keep keptEvery
  int64_t agg = 0;    // index into the aggregation choices; outside them: keep keptAgg
  // A stored interval or aggregation that no choice shows, kept while the
  // user does not pick one, so saving an unchanged form changes nothing.
  int64_t keptEvery = 0;
  std::string keptAgg;
  std::string note;  // the status line of the feeds page; survives resets
  // Where the note was caused and is shown: "" the page's status line, "form"
  // beside the form's buttons, "card:<id>" on that feed's card. A form note
  // keeps the inputs it was about and is dropped once they change.
  std::string noteAt, noteInputs;
  std::string noteDeleted;  // the feed a deletion's note names: once stored again, the note is not true
  bool noteFailed = false;  // the note tells of a failure and wears its tone
  bool open = false;
  std::string editing;  // id under edit; empty when adding
  formRecord<feed::Source> rec;      // the stored feed the form edits
  bool testing = false;

  // The newest sample of each feed as last read from disk, so a frame does
  // not read every sample file; refreshed after each poll and delete.
  // nullopt: none (or the file could not be read). Survives resets.
  std::map<std::string, std::optional<feed::Sample>> newest;
};

}  // namespace vf
