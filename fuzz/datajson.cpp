// data.json as the store reads it at start-up and on every change made by
// another process: any bytes on disk must give a store or an error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "internal/base/files.h"
#include "internal/cred/vault.h"
#include "internal/store/store.h"

using namespace vf;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const files::TempDir tmp("vf-fuzz-datajson");
  const fs::path& dir = tmp.path();
  {
    std::ofstream f(dir / "data.json", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto st = store::Store::Open(dir, std::make_shared<cred::MemoryBackend>());
  if (!st) return 0;
  (void)(*st)->Scripts();
  (void)(*st)->Feeds();
  (void)(*st)->Commands();
  (void)(*st)->Metrics();
  // What the store writes back must read again.
  if (!(*st)->SetSettings((*st)->Settings())) std::abort();
  if (!(*st)->Reload()) std::abort();
  return 0;
}
