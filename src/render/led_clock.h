#pragma once
// The LED digital clock: the time in 5 x 7 dot glyphs on a dark panel, with
// the date and weekday below; colons pulse every two seconds. Interface
// thread only.

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/result.h"
#include "internal/ui/ui.h"

namespace vf::render {

// The seven row bytes of a glyph, top row first; bit 4 is the leftmost of
// five columns. Digits and ":"; any other character reads as empty rows.
const std::array<uint8_t, 7>& matrixGlyph(char c);

// The dot columns of a time text: bit k of a column is glyph row k.
struct matrixClockColumns {
  std::vector<uint8_t> bits;
  std::vector<bool> colon;  // the column of a ":"
};
matrixClockColumns matrixClockColumnsOf(std::string_view text);

// "HH:MM", or "HH:MM:SS" with seconds.
std::string matrixClockText(const std::tm& now, bool seconds);
// The display's width and height for a column count; width and height are
// the card's (0 when unknown).
ui::Size matrixClockSize(size_t columns, bool full, float width, float height);

// The clock of a ClockSpec whose Style is "matrix"; now is the wall time in
// the clock's own location.
void matrixClockView(ui::Frame& f, const std::tm& now, bool full, float width, float height,
                     const engine::ClockSpec& spec);

}  // namespace vf::render
