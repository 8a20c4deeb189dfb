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

}  // namespace vf
