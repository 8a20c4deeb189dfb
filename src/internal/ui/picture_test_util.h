#pragma once
// Test pictures: made by ImageMagick's convert, and a JPEG given an EXIF
// block that says it is stored turned.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "internal/base/files.h"

namespace vf::testing {

// The JPEG with an EXIF block saying it is stored turned (orientation 6:
// the camera was held upright, the picture must turn 90° clockwise).
inline std::string withOrientation6(std::string jpeg) {
  static const unsigned char app1[] = {
      0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,             // marker, length 34, "Exif\0\0"
      'M', 'M', 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,                 // big-endian TIFF, first IFD at 8
      0x00, 0x01,                                                   // one entry
      0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00,  // Orientation SHORT 6
      0x00, 0x00, 0x00, 0x00};                                      // no next IFD
  jpeg.insert(2, reinterpret_cast<const char*>(app1), sizeof app1);
  return jpeg;
}

// The bytes of dir/name made by "convert <args> dir/name"; empty when
// convert failed.
inline std::string magick(const std::filesystem::path& dir, const std::string& args, const std::string& name) {
  const std::string path = (dir / name).string();
  const std::string cmd = "convert " + args + " '" + path + "'";
  if (std::system(cmd.c_str()) != 0) return "";
  return files::ReadFile(path).value_or("");
}

}  // namespace vf::testing
