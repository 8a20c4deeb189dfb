#pragma once
// The desktop's file-open and file-save dialogs.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace vf::platform {

// One entry of a dialog's type list: a name and the extensions it shows
// (without dots).
struct fileFilter {
  std::string name;
  std::vector<std::string> exts;
};

// A dialog opens in the user's documents folder (the home folder when there
// is none), never in the process's working folder, which is the app's data.
struct openFileOptions {
  std::string title;
  std::vector<fileFilter> filters;
};

struct saveFileOptions {
  std::string title;
  std::string proposed;  // file name offered at first; a relative one lies in the documents folder
  std::vector<fileFilter> filters;
};

// Shows a modal dialog and blocks until the user closes it or ctx ends.
// Callable from a background task: the dialog itself runs on the interface
// thread, which must not be waiting on the caller. Cancelled by the user: no
// paths (or an empty path), no error. Fails when the process has no widget
// application, or with ctx's error. Process-wide values so tests can replace
// them.
extern std::function<Result<std::vector<std::string>>(const Context&, const openFileOptions&)> openFileDialog;
extern std::function<Result<std::string>(const Context&, const saveFileOptions&)> saveFileDialog;

// The dialogs speak lang ("zh" or "en"): Qt's own translations of its
// dialogs (Debian's qt6-translations-l10n) for Chinese, its built-in
// English otherwise. Each call replaces the translation of the last; a
// missing translation file leaves English. Interface thread, after the
// application object exists.
void setDialogLanguage(std::string_view lang);

// A phone's own "save a copy" of the file at path, offered under the
// proposed name; the path written, or empty when the user cancelled. Blocks
// like the dialogs. This desktop build has none: it fails with
// "unsupported operation".
extern std::function<Result<std::string>(const Context&, const std::string& path, const std::string& proposed)>
    saveFileCopy;

}  // namespace vf::platform
