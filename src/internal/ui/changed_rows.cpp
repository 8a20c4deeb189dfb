#include "internal/ui/changed_rows.h"

#include <algorithm>
#include <cstring>

namespace vf::ui {

namespace {

// Four independent lanes keep the multiplies from waiting on one another;
// each step is a bijection of its lane, so rows that differ in one word
// never meet.
uint64_t rowDigest(const uchar* p, size_t n) {
  constexpr uint64_t k = 0x9E3779B97F4A7C15ull;
  uint64_t a = 1, b = 2, c = 3, d = 4;
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    uint64_t w[4];
    std::memcpy(w, p + i, sizeof w);
    a = (a ^ w[0]) * k;
    b = (b ^ w[1]) * k;
    c = (c ^ w[2]) * k;
    d = (d ^ w[3]) * k;
  }
  for (; i < n; ++i) a = (a ^ p[i]) * k;
  uint64_t h = a;
  for (uint64_t lane : {b, c, d}) h = ((h << 27) | (h >> 37)) ^ lane, h *= k;
  return h ^ (h >> 31);
}

}  // namespace

ChangedRows::Band ChangedRows::Compare(const QImage& img) {
  const int h = img.height();
  const size_t bytes = size_t(img.width()) * size_t(img.depth() / 8);
  const bool whole = int(rows_.size()) != h || width_ != img.width();
  rows_.resize(size_t(h));
  width_ = img.width();
  Band b{h, 0};
  for (int y = 0; y < h; ++y) {
    const uint64_t d = rowDigest(img.constScanLine(y), bytes);
    if (whole || rows_[size_t(y)] != d) {
      b.top = std::min(b.top, y);
      b.bottom = y + 1;
    }
    rows_[size_t(y)] = d;
  }
  return b.Empty() ? Band{} : b;
}

}  // namespace vf::ui
