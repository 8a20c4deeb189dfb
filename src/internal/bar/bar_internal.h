#pragma once
// Helpers shared inside package bar.

#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/base/files.h"

namespace vf::bar {

// A state file as read: its text ("" when missing or blank) and the identity
// of what was read (none when missing).
struct StateFile {
  std::string text;
  std::optional<files::FileID> id;
};
Result<StateFile> readStateFile(const std::string& path);
// Whether the file at path is no longer the one with identity known.
bool stateFileChanged(const std::string& path, const std::optional<files::FileID>& known);
// Writes a component state file: folder 0755, file 0600, replaced atomically.
Result<files::FileID> writeStateFile(const std::string& path, std::string_view data);

}  // namespace vf::bar
