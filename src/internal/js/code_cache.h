#pragma once
// Inside js only: compiled code of module sources, kept in memory for every
// isolate of the process, so a script that runs again (every card refresh
// makes a new runtime) skips parsing and bytecode generation. The data is the
// engine's code cache: code and constants, never a script's state.

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace vf::js::detail {

struct CodeEntry {
  std::string data;           // the engine's code cache bytes
  std::set<std::string> ran;  // exports called before the data was made (their code is in it)
};

struct CodeStats {
  size_t Entries = 0;
  size_t Bytes = 0;
  size_t Hits = 0;      // lookups that found an entry
  size_t Refused = 0;   // entries the engine refused and that were dropped
};

// Entries by key, least recently used dropped first once the bytes exceed
// the capacity. Safe from any thread.
class CodeCache {
 public:
  explicit CodeCache(size_t capacity) : capacity_(capacity) {}
  CodeCache(const CodeCache&) = delete;
  CodeCache& operator=(const CodeCache&) = delete;

  std::shared_ptr<const CodeEntry> Get(const std::string& key);
  void Put(const std::string& key, std::shared_ptr<const CodeEntry> e);
  // Drops the entry under key only while it is still e (the engine refused
  // it; a newer entry stays).
  void Drop(const std::string& key, const CodeEntry* e);
  CodeStats Stats();

 private:
  struct Slot {
    std::shared_ptr<const CodeEntry> entry;
    std::list<std::string>::iterator use;
  };
  void dropLocked(std::map<std::string, Slot>::iterator it);

  const size_t capacity_;
  std::mutex mu_;  // guards everything below
  std::map<std::string, Slot> entries_;
  std::list<std::string> uses_;  // keys, most recently used first
  CodeStats stats_;
};

// The process's cache.
CodeCache& codeCache();

// The key of a module's code: the SHA-256 of its name and source, and the
// engine's version tag (which covers the engine's flags too). The name is
// part of it because the engine keeps it in the code for stack traces.
std::string CodeKey(std::string_view name, std::string_view source, uint32_t engineTag);

}  // namespace vf::js::detail
