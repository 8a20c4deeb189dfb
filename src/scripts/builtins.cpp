/*
 * Builds the list of built-in scripts by looking up each id of a fixed order in the table of
 * embedded files, so the sorting of that table has no effect on the result. A missing file aborts
 * the process on first use.
 */
#include "scripts/builtins.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "scripts/scripts_internal.h"

namespace vf::scripts {
namespace {

constexpr std::string_view order[] = {
    "weight",   "cal",     "world-clock", "year-countdown", "fx",  "bing",         "weather",
    "aqi-neon", "gold-kv", "goldk",       "hs300",          "btc", "ip-dashboard",
};

std::vector<Builtin> load() {
  std::vector<Builtin> out;
  for (std::string_view id : order) {
    std::string name = "scripts/" + std::string(id) + ".js";
    const EmbeddedFile* found = nullptr;
    for (const EmbeddedFile& f : EmbeddedFiles()) {
      if (f.Name == name) found = &f;
    }
    if (!found) {
      // The length is passed separately because a string_view need not end in a zero byte.
      std::fprintf(stderr, "missing builtin script %.*s: open %s: file does not exist\n", static_cast<int>(id.size()),
                   id.data(), name.c_str());
      std::abort();
    }
    out.push_back({std::string(id), std::string(found->Text)});
  }
  return out;
}

}  // namespace

const std::vector<Builtin>& Builtins() {
  static const std::vector<Builtin> all = load();
  return all;
}

}  // namespace vf::scripts
