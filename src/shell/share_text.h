#pragma once
// The share document's text, apart from the app (the fuzz build reads it
// without one): a JSON object of format, name, icon and source.

#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace vf {

inline constexpr std::string_view shareFormat = "vellumfield/1";

struct shareDocument {
  std::string format, name, icon, source;
};

// The document: format, name, icon (left out when empty) and source, two
// spaces of indent, HTML-safe escapes, no final line break.
std::string shareDoc(std::string_view name, std::string_view icon, std::string_view source);
// Reads a document's fields; any field may be missing or differently cased.
Result<shareDocument> readShareDoc(std::string_view text);
// What an import takes from pasted or downloaded text: a document when the
// trimmed text begins with "{", else the trimmed text as a bare module source
// with no name. Fails only on a document that does not read.
Result<shareDocument> readShareText(std::string_view text);

}  // namespace vf
