#pragma once
// A secret store that counts the reads of each name, for tests that a
// reader never asks for a key. Included by tests only.

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "internal/cred/vault.h"

namespace vf::cred::testing {

class CountingBackend : public SecretBackend {
 public:
  Result<void> Delete(std::string_view name) override { return inner_.Delete(name); }
  Result<std::string> Get(std::string_view name) override {
    {
      std::lock_guard lock(mu_);
      ++gets_[std::string(name)];
    }
    return inner_.Get(name);
  }
  std::string Name() const override { return "counted"; }
  Result<void> Set(std::string_view name, std::string_view value) override { return inner_.Set(name, value); }
  // The reads of name so far; of every name for "".
  int Gets(const std::string& name = "") {
    std::lock_guard lock(mu_);
    if (!name.empty()) return gets_[name];
    int all = 0;
    for (const auto& [n, count] : gets_) all += count;
    return all;
  }

 private:
  std::mutex mu_;  // guards gets_
  std::map<std::string, int> gets_;
  MemoryBackend inner_;
};

}  // namespace vf::cred::testing
