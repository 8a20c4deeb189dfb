#pragma once
// Saving a result image's kept copy to a file the user picks, and handing it
// to the system's share sheet; used by the gallery and by the card actions
// "save_image" and "share_image".

#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/engine/result.h"

namespace vf {

class app;

// The name offered for the image: the caption cleaned for a file name (at
// most 64 code points, "wallpaper" when nothing is left) and an extension
// from the bytes' signature, else from the URL's path, else ".jpg".
std::string imageFilename(const engine::Image& img, std::string_view bytes);

// Copies source to target byte for byte: a new target gets mode 0644, an
// existing one is truncated. Written in place, not through a temporary
// file. Blocks; any thread.
Result<void> writeImageCopy(const std::string& source, const std::string& target);

// Reads the kept copy, then asks for a target on a background task (the save
// dialog, or a phone's own save) and copies it there; the outcome goes to
// the status line. A cancel changes nothing. Interface thread.
void saveImageFile(app& a, const engine::Image& img);

// The system share sheet with the caption, the URL and the kept copy.
// Interface thread.
void shareImage(app& a, const engine::Image& img);

}  // namespace vf
