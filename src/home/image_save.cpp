/*
 * Names, copies and shares a result image's kept copy. A save reads the kept bytes first, because
 * the proposed extension depends on their signature, then leaves the slow part to a background
 * task: the platform's own save on a phone, elsewhere a dialog and a byte copy. The task returns
 * its outcome as one value, which a second callback turns into status text and haptics. Sharing
 * passes on the kept path without reading the file.
 */
#include "home/image_save.h"

#include <fcntl.h>

#include <array>

#include "app/app.h"
#include "internal/base/files.h"
#include "internal/base/text.h"
#include "internal/caps/caps.h"
#include "internal/platform/file_dialog.h"
#include "look/tr.h"
#include "shell/app_state.h"

namespace vf {

namespace {

// The image types the content sniffing rules name by signature; "" for
// anything else (the other types never give a picture extension).
std::string_view sniffedExt(std::string_view b) {
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return ".gif";
  if (b.starts_with("\x89PNG\r\n\x1a\n")) return ".png";
  if (b.starts_with("\xFF\xD8\xFF")) return ".jpg";
  // Bytes 4 to 7 hold a size that varies by file, so they are not compared; 14 bytes are needed to
  // reach the end of "WEBPVP".
  if (b.size() >= 14 && b.starts_with("RIFF") && b.substr(8, 6) == "WEBPVP") return ".webp";
  return "";
}

std::string urlExt(std::string_view url) {
  // The query goes first, so that "photo.JPEG?s=a.gif" gives ".jpeg" and not the ".gif" of a
  // parameter.
  url = url.substr(0, url.find('?'));
  const size_t dot = url.rfind('.');
  if (dot == std::string_view::npos) return ".jpg";
  const std::string_view ext = url.substr(dot);
  // A slash after the last dot means the dot belongs to a folder or the host, as in
  // "dir.png/file".
  if (ext.find_first_of("/\\") != std::string_view::npos) return ".jpg";
  const std::string low = text::ToLower(ext);
  for (std::string_view ok : {".png", ".jpg", ".jpeg", ".webp"})
    if (low == ok) return low;
  return ".jpg";
}

std::string cleanBase(std::string_view caption) {
  const std::string_view in = text::TrimSpace(caption);
  std::string out;
  for (size_t i = 0; i < in.size();) {
    if (in.substr(i).starts_with(" \u00B7 ")) {
      out += '-';
      i += 4;  // space, two bytes of the dot, space
      continue;
    }
    const char c = in[i++];
    switch (c) {
      case '/': case '\\': case ':': out += '-'; break;
      case '*': case '?': case '"': case '<': case '>': case '|': break;
      default: out += c;
    }
  }
  // Trimmed again because dropped characters can expose spaces: "? a" becomes " a", then "a". The
  // extension is added later and does not count towards the 64.
  std::string base(text::TruncateRunes(text::TrimSpace(out), 64));
  return base.empty() ? "wallpaper" : base;
}

// What a save ended with: a path written, a cancel (no path, no error) or an error.
struct saveOutcome {
  std::string path;
  std::optional<Error> err;
};

}  // namespace

std::string imageFilename(const engine::Image& img, std::string_view bytes) {
  std::string ext(sniffedExt(bytes));
  if (ext.empty()) ext = urlExt(img.URL);
  return cleanBase(img.Caption) + ext;
}

// The source is read whole before the target is opened, so an unreadable source leaves an existing
// target untouched.
Result<void> writeImageCopy(const std::string& source, const std::string& target) {
  const std::string bytes = VF_TRY(files::ReadFile(source));
  files::UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return files::SysError("open", target, errno);
  if (int err = files::WriteAll(fd.get(), bytes)) return files::SysError("write", target, err);
  // Closed by hand because some file systems report a failed write only here.
  if (int err = fd.close()) return files::SysError("close", target, err);
  return {};
}

void saveImageFile(app& a, const engine::Image& img) {
  if (img.Local.empty()) {
    a.status = tr("图片不能显示");
    return;
  }
  auto bytes = files::ReadFile(img.Local);
  if (!bytes) {
    a.status = tr("保存失败：") + bytes.error().Message();
    return;
  }
  platform::saveFileOptions opts{.title = tr("保存图片"),
                                 .proposed = imageFilename(img, *bytes),
                                 .filters = {{tr("图片文件"), {"jpg", "jpeg", "png", "webp"}}}};
  a.background(
      [local = img.Local, opts = std::move(opts), mobile = caps::Platform() == "mobile"](const Context& ctx) {
        saveOutcome out;
        if (mobile) {
          auto r = platform::saveFileCopy(ctx, local, opts.proposed);
          if (r) out.path = *r;
          else out.err = r.error();
          return out;
        }
        auto chosen = platform::saveFileDialog(ctx, opts);
        if (!chosen) out.err = chosen.error();
        else if (!chosen->empty()) {
          // The path is set before the copy, so a failed copy returns both path and error; the
          // callback therefore tests the error first.
          out.path = *chosen;
          if (auto w = writeImageCopy(local, *chosen); !w) out.err = w.error();
        }
        return out;
      },
      [&a](saveOutcome out) {
        if (out.err) {
          a.status = tr("保存失败：") + out.err->Message();
          hapticError(a);
        } else if (!out.path.empty()) {
          a.status = tr("已保存到 ") + out.path;
          hapticSuccess(a);
        }
      });
}

void shareImage(app& a, const engine::Image& img) {
  std::vector<std::string> files;
  if (!img.Local.empty()) files.push_back(img.Local);
  shareContent(a, img.Caption, img.URL, 0, 0, "", files);
}

}  // namespace vf
