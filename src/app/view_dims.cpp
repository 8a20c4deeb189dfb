/*
 * Screens addresses by scheme and host, and stores the option chosen for a script's view dimension
 * before invalidating its runs.
 */
#include "app/view_dims.h"

#include "app/app.h"
#include "internal/base/text.h"
#include "internal/net/url.h"

namespace vf {

bool safeURL(std::string_view text) {
  auto u = net::ParseURL(text);
  if (!u) return false;
  const std::string scheme = text::ToLower(u->Scheme);
  return (scheme == "http" || scheme == "https") && !u->Host.empty();
}

void setDimIndex(app& a, const std::string& id, const std::vector<engine::Dim>& dims, int64_t i, int64_t n) {
  if (i < 0 || i >= int64_t(dims.size())) return;
  if (n < 0 || n >= int64_t(dims[size_t(i)].Options.size())) return;
  // A script without a stored choice gets an empty list here, which the length check below turns
  // into one zero per dimension.
  std::vector<int64_t> idx = a.dims[id];
  if (idx.size() != dims.size()) idx.assign(dims.size(), 0);
  for (size_t k = 0; k < dims.size(); ++k) {
    if (idx[k] < 0 || idx[k] >= int64_t(dims[k].Options.size())) idx[k] = 0;
  }
  idx[size_t(i)] = n;
  a.dims[id] = std::move(idx);
  a.invalidate(id);
}

}  // namespace vf
