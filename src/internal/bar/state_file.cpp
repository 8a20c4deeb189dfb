/*
 * Reads, writes and checks a state file along with its file id, so a caller can compare the id it
 * last saw with the one on disk.
 */
#include "internal/bar/bar_internal.h"

#include <filesystem>

#include "internal/base/text.h"

namespace vf::bar {

using namespace vf::text;

Result<StateFile> readStateFile(const std::string& path) {
  auto r = files::ReadFileWithID(path);
  if (!r) {
    // A file that does not exist yet is an empty state, not an error; other failures are returned.
    if (Is(r.error(), files::ErrNotExist)) return StateFile{};
    return r.error();
  }
  StateFile f{std::move(r->data), r->id};
  // Text of nothing but whitespace counts as empty, so callers need only one test.
  if (TrimSpace(f.text).empty()) f.text.clear();
  return f;
}

bool stateFileChanged(const std::string& path, const std::optional<files::FileID>& known) {
  auto id = files::StatID(path);
  if (!id) return known.has_value();  // gone (or unreadable) since we saw it
  // A file that appears where none was known also counts as changed.
  return !known || *known != *id;
}

Result<files::FileID> writeStateFile(const std::string& path, std::string_view data) {
  VF_TRY(files::MkdirAll(std::filesystem::path(path).parent_path(), 0755));
  return files::WriteFileAtomicID(path, data, 0600);
}

}  // namespace vf::bar
