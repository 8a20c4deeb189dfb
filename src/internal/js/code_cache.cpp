#include "internal/js/code_cache.h"

#include "internal/base/crypto.h"

namespace vf::js::detail {

std::shared_ptr<const CodeEntry> CodeCache::Get(const std::string& key) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  stats_.Hits++;
  uses_.splice(uses_.begin(), uses_, it->second.use);
  return it->second.entry;
}

void CodeCache::Put(const std::string& key, std::shared_ptr<const CodeEntry> e) {
  if (!e || e->data.size() > capacity_) return;
  std::lock_guard lock(mu_);
  if (auto it = entries_.find(key); it != entries_.end()) dropLocked(it);
  uses_.push_front(key);
  stats_.Bytes += e->data.size();
  entries_.emplace(key, Slot{std::move(e), uses_.begin()});
  while (stats_.Bytes > capacity_) dropLocked(entries_.find(uses_.back()));
}

void CodeCache::Drop(const std::string& key, const CodeEntry* e) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(key);
  if (it == entries_.end() || it->second.entry.get() != e) return;
  dropLocked(it);
  stats_.Refused++;
}

CodeStats CodeCache::Stats() {
  std::lock_guard lock(mu_);
  CodeStats s = stats_;
  s.Entries = entries_.size();
  return s;
}

void CodeCache::dropLocked(std::map<std::string, Slot>::iterator it) {
  stats_.Bytes -= it->second.entry->data.size();
  uses_.erase(it->second.use);
  entries_.erase(it);
}

CodeCache& codeCache() {
  // Enough for every script of a full board many times over; an editor that
  // runs each draft leaves old drafts to fall out.
  static CodeCache* c = new CodeCache(32u << 20);  // lives to process exit, like the isolate pool
  return *c;
}

std::string CodeKey(std::string_view name, std::string_view source, uint32_t engineTag) {
  std::string named(name);
  named += '\0';  // no name holds one, so no two (name, source) pairs give the same text
  named += source;
  std::string key = crypto::SHA256(named);
  for (int i = 0; i < 4; i++) key += static_cast<char>((engineTag >> (8 * i)) & 0xff);
  return key;
}

}  // namespace vf::js::detail
