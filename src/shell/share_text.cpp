/*
 * Writes and reads the JSON form of a shared script. Pasted text goes through readShareText, which
 * hands anything starting with a brace to readShareDoc and wraps the rest as a source without a
 * name.
 */
#include "shell/share_text.h"

#include "internal/base/json.h"
#include "internal/base/text.h"

namespace vf {

namespace {

// Writer and reader share this one list, so their keys cannot drift apart.
constexpr auto docFields = [](auto& c, auto& x) {
  c.Field("format", x.format).Field("name", x.name).Field("icon", x.icon, json::OmitEmpty)
      .Field("source", x.source);
};

}  // namespace

std::string shareDoc(std::string_view name, std::string_view icon, std::string_view source) {
  const shareDocument d{std::string(shareFormat), std::string(name), std::string(icon), std::string(source)};
  return json::DumpIndent(json::Write(d, docFields), 2);
}

Result<shareDocument> readShareDoc(std::string_view text) {
  Json j = VF_TRY(json::Parse(text));
  return json::Read<shareDocument>(j, "shareDoc", docFields);
}

Result<shareDocument> readShareText(std::string_view text) {
  const std::string_view trimmed = text::TrimSpace(text);
  if (trimmed.starts_with('{')) return readShareDoc(trimmed);
  return shareDocument{.source = std::string(trimmed)};
}

}  // namespace vf
