// A component's storage.json as its key-value store reads it at start-up or
// after another writer replaced it (an older version, the MCP service, a
// hand edit). Once written again it must read back to the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "internal/bar/kv_store.h"
#include "internal/base/files.h"
#include "internal/base/json.h"

using namespace vf;

namespace {

// Non-UTF-8 bytes are written as replacement characters: compare as written.
std::string written(const std::map<std::string, std::string>& items) {
  Json j = Json::object();
  for (const auto& [k, v] : items) j[k] = v;
  return json::Dump(j);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const files::TempDir tmp("vf-fuzz-storagefile");
  static const std::string path = (tmp.path() / "storage.json").string();
  if (!files::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(data), size), 0600)) std::abort();
  auto store = bar::KVStore::New(path);
  if (!store) return 0;
  const std::map<std::string, std::string> all = (*store)->All();
  for (const std::string& k : (*store)->Keys()) {
    if (!(*store)->Get(k)) std::abort();
  }
  // A change writes the file; a store that reads it holds the same entries.
  auto changed = all.empty() ? (*store)->Set("fz", "1") : (*store)->Delete(all.begin()->first);
  if (!changed) return 0;
  const std::map<std::string, std::string> now = (*store)->All();
  auto again = bar::KVStore::New(path);
  if (!again || written((*again)->All()) != written(now)) std::abort();
  return 0;
}
