#include "internal/net/public_suffix.h"

#include <libpsl.h>

#include <string>

namespace vf::net {

namespace {

// The newer of the list built into libpsl and the one the system keeps up to
// date; read once and kept for the life of the process (lookups only read it).
const psl_ctx_t* suffixList() {
  static const psl_ctx_t* const list = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest ? latest : psl_builtin();
  }();
  return list;
}

}  // namespace

bool IsPublicSuffix(std::string_view host) {
  if (host.empty()) return false;
  const std::string name(host);
  const psl_ctx_t* list = suffixList();
  // Without any list every top-level domain still is one.
  if (!list) return name.find('.') == std::string::npos;
  return psl_is_public_suffix2(list, name.c_str(), PSL_TYPE_ANY) != 0;
}

}  // namespace vf::net
