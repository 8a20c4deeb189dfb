/*
 * Builds a script's log line in a local string and commits it only when complete or cut at the
 * byte cap, so a failed conversion changes nothing.
 */
#include "internal/js/log.h"

#include <utility>

namespace vf::js {

void Log::truncate() {
  lines_.emplace_back(Truncated);
  full_ = true;
}

Result<void> Log::Append(const Args& a) {
  if (full_) return Ok();
  if (lines_.size() >= MaxLines || bytes_ >= MaxBytes) {
    truncate();
    return Ok();
  }
  const size_t budget = MaxBytes - bytes_;
  std::string line;
  for (size_t i = 0; i < a.Size(); i++) {
    // With 3 bytes of budget, "abc" leaves no room for the blank before another argument.
    bool cut = line.size() + (i > 0) > budget;
    if (!cut) {
      if (i > 0) line += ' ';
      line += VF_TRY(a.String(i, budget - line.size(), cut));
    }
    if (cut) {
      if (!line.empty()) lines_.push_back(std::move(line));
      truncate();
      return Ok();
    }
  }
  bytes_ += line.size();
  lines_.push_back(std::move(line));
  return Ok();
}

}  // namespace vf::js
