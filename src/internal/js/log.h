#pragma once
// The log of one script call, capped: a script may log as often and as much
// as it likes, but the host copies a bounded amount, outside the script's
// heap limit. Every host function that logs for a script appends here.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/js/js.h"

namespace vf::js {

class Log {
 public:
  static constexpr size_t MaxLines = 300;
  static constexpr size_t MaxBytes = 256u << 10;  // of line text, blanks between arguments included
  // The last line of a log that reached its cap.
  static constexpr std::string_view Truncated = "log truncated";

  // Appends the arguments' ToString, joined by one blank, as one line. A
  // line that goes past the byte cap is cut there and followed by Truncated;
  // a call once either cap is reached appends Truncated. From then on nothing
  // is converted or appended. A conversion that throws appends nothing:
  // return the error from the host function to rethrow it.
  Result<void> Append(const Args& a);

  const std::vector<std::string>& Lines() const { return lines_; }
  std::vector<std::string> Take() { return std::move(lines_); }

 private:
  void truncate();

  std::vector<std::string> lines_;
  size_t bytes_ = 0;
  bool full_ = false;
};

}  // namespace vf::js
