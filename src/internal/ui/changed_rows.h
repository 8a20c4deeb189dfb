#pragma once
// Which rows of a frame look different from the frame before it: a window
// puts on screen only the band that changed, and nothing when a frame drew
// what is already shown. A digest per row stands in for the last frame, so
// no second picture is kept.

#include <QImage>

#include <cstdint>
#include <vector>

namespace vf::ui {

class ChangedRows {
 public:
  // Rows [top, bottom) in device pixels; empty when nothing changed.
  struct Band {
    int top = 0, bottom = 0;
    bool Empty() const { return bottom <= top; }
  };

  // Compares img with the last picture seen (all of it when the size
  // changed or nothing was seen) and remembers img's rows.
  Band Compare(const QImage& img);

 private:
  std::vector<uint64_t> rows_;
  int width_ = 0;
};

}  // namespace vf::ui
