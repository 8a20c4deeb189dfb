#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <string>

#include "internal/ui/changed_rows.h"

namespace vf::ui {
namespace {

// A first picture is all new; then each change is told by the band of rows
// it touched, and a picture equal to the last one by an empty band.
TEST(ChangedRows, TellsTheBandOfRowsThatChanged) {
  // 37 pixels a row: a row's tail past the last whole 32 bytes counts too.
  QImage img(37, 20, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  ChangedRows rows;
  const ChangedRows::Band first = rows.Compare(img);
  EXPECT_EQ(first.top, 0);
  EXPECT_EQ(first.bottom, 20);
  EXPECT_TRUE(rows.Compare(img).Empty()) << "the same picture again";

  struct step {
    const char* what;
    std::function<void(QImage&)> change;
    int top, bottom;  // the band; equal: none
  };
  const step steps[] = {
      {"one pixel", [](QImage& i) { i.setPixel(3, 7, qRgb(0, 0, 0)); }, 7, 8},
      {"the last pixel of a row", [](QImage& i) { i.setPixel(36, 2, qRgb(1, 2, 3)); }, 2, 3},
      {"the lowest bit of one channel", [](QImage& i) { i.setPixel(20, 11, qRgb(254, 255, 255)); }, 11, 12},
      {"two rows apart", [](QImage& i) {
         i.setPixel(0, 4, qRgb(9, 9, 9));
         i.setPixel(0, 15, qRgb(9, 9, 9));
       }, 4, 16},
      {"drawn again as it was", [](QImage& i) { i.setPixel(0, 15, qRgb(9, 9, 9)); }, 0, 0},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change(img);
    const ChangedRows::Band b = rows.Compare(img);
    if (s.top == s.bottom) {
      EXPECT_TRUE(b.Empty());
    } else {
      EXPECT_EQ(b.top, s.top);
      EXPECT_EQ(b.bottom, s.bottom);
    }
  }

  // Every byte of a row counts, wherever it falls in the digest's steps.
  for (int x = 0; x < img.width(); x++) {
    for (int channel = 0; channel < 4; channel++) {
      SCOPED_TRACE("byte " + std::to_string(x * 4 + channel));
      img.scanLine(9)[x * 4 + channel] ^= 1;
      const ChangedRows::Band b = rows.Compare(img);
      EXPECT_EQ(b.top, 9);
      EXPECT_EQ(b.bottom, 10);
    }
  }

  // Another size is new everywhere.
  QImage wider(38, 20, QImage::Format_ARGB32_Premultiplied);
  wider.fill(Qt::white);
  EXPECT_EQ(rows.Compare(wider).bottom, 20);
  EXPECT_TRUE(rows.Compare(wider).Empty());
}

}  // namespace
}  // namespace vf::ui
