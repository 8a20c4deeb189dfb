/*
 * Checks DecodeImageFitted on pictures made in memory: encoded paints a two-colour image and
 * writes it with Qt, and bytesOf lends the string to the decoder. A table of cases pins the
 * decoded size for a limit on the longer side. The colours then show which way a turned picture
 * came out, and broken input must fail.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <string>

#include "internal/ui/bitmap.h"
#include "internal/ui/picture_test_util.h"
#include "internal/ui/headless.h"

namespace vf::ui {
namespace {

// The span borrows the string's bytes, so the string must outlive it; a temporary passed inline
// lasts until the full expression ends.
std::span<const uint8_t> bytesOf(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// A w x h picture in the format, its left half red and its right half blue.
std::string encoded(int w, int h, const char* format) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::blue);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w / 2; ++x) img.setPixel(x, y, qRgb(255, 0, 0));
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format, 80);
  return out.toStdString();
}

using testing::withOrientation6;

TEST(Bitmap, FittedDecodeScalesWhileReadingAndTurnsUpright) {
  Headless h({.size = {10, 10}});  // a Qt application for the decoders
  // Sizes round down but stay at least 1: 999 * 960 / 1000 = 959.04 gives 959, and 2 * 960 / 3000
  // = 0.64 gives 1.
  struct Case {
    const char* name;
    std::string bytes;
    int limit, w, h;
  } cases[] = {
      {"large photo", encoded(4000, 3000, "JPEG"), 960, 960, 720},
      {"within the limit", encoded(500, 300, "PNG"), 960, 500, 300},
      {"exactly the limit", encoded(960, 40, "PNG"), 960, 960, 40},
      {"portrait", encoded(300, 1000, "PNG"), 500, 150, 500},
      {"thin strip keeps a pixel", encoded(3000, 2, "PNG"), 960, 960, 1},
      {"odd ratio floors", encoded(1000, 999, "PNG"), 960, 960, 959},
      {"stored turned", withOrientation6(encoded(40, 20, "JPEG")), 960, 20, 40},
      {"large and turned", withOrientation6(encoded(4000, 3000, "JPEG")), 960, 720, 960},
      {"webp", encoded(1920, 1080, "WEBP"), 960, 960, 540},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    auto img = DecodeImageFitted(bytesOf(c.bytes), c.limit);
    ASSERT_TRUE(img) << img.error().Message();
    EXPECT_EQ(img->Width(), c.w);
    EXPECT_EQ(img->Height(), c.h);
  }

  // Upright: the red left half of the stored picture ends up on top.
  auto turned = DecodeImageFitted(bytesOf(withOrientation6(encoded(40, 20, "JPEG"))), 960);
  ASSERT_TRUE(turned);
  // The upright picture is 20 x 40, so row 5 is in its upper half and row 35 in its lower; the
  // thresholds allow for JPEG loss.
  EXPECT_GT(turned->Pixel(10, 5).r, 200);
  EXPECT_GT(turned->Pixel(10, 35).b, 200);

  for (const std::string& bad : {std::string("not a picture"), encoded(400, 300, "JPEG").substr(0, 100), std::string()})
    EXPECT_FALSE(DecodeImageFitted(bytesOf(bad), 960));
}

}  // namespace
}  // namespace vf::ui
