#include "internal/cred/capture_scope.h"

#include <algorithm>

#include "internal/base/json.h"
#include "internal/base/text.h"
#include "internal/cred/cred_internal.h"
#include "internal/net/url.h"

namespace vf::cred {

namespace {

constexpr auto captureScopeFields = [](auto& c, auto& x) {
  c.Field("id", x.ID)
      .Field("provider", x.Provider)
      .Field("endpoint", x.Endpoint)
      .Field("origin", x.Origin, json::OmitEmpty)
      .Field("domains", x.Domains, json::OmitEmpty);
};

bool noSites(const CaptureScope& s) { return s.Origin.empty() && s.Domains.empty(); }

}  // namespace

CaptureScope CaptureScope::Of(const Spec& spec) {
  const Spec n = spec.Normalized();
  CaptureScope s{.ID = n.ID, .Provider = n.Provider, .Endpoint = n.CDPURL, .Origin = n.Origin};
  if (s.Endpoint.empty()) s.Endpoint = std::string(DefaultCDPEndpoint);
  for (const std::string& d : n.effectiveDomains()) {
    if (std::string f = domainForm(d); !f.empty()) s.Domains.push_back(std::move(f));
  }
  std::sort(s.Domains.begin(), s.Domains.end());
  s.Domains.erase(std::unique(s.Domains.begin(), s.Domains.end()), s.Domains.end());
  return s;
}

bool CaptureScope::Covers(const CaptureScope& other) const {
  if (ID != other.ID || Provider != other.Provider || Endpoint != other.Endpoint) return false;
  if (noSites(*this) || noSites(other)) return noSites(*this) && noSites(other);
  if (!other.Origin.empty() && other.Origin != Origin) return false;
  return std::all_of(other.Domains.begin(), other.Domains.end(),
                     [&](const std::string& d) { return std::binary_search(Domains.begin(), Domains.end(), d); });
}

std::vector<std::string> CaptureScope::Sites() const {
  std::vector<std::string> out;
  if (!Origin.empty()) {
    auto u = net::ParseURL(Origin);
    out.push_back(u && !u->Host.empty() ? u->Host : Origin);
  }
  for (const std::string& d : Domains) {
    if (std::find(out.begin(), out.end(), d) == out.end()) out.push_back(d);
  }
  return out;
}

std::string CaptureScope::Key() const { return json::Dump(json::Write(*this, captureScopeFields)); }

std::optional<CaptureScope> CaptureScope::Parse(std::string_view key) {
  auto j = json::Parse(key);
  if (!j || !j->is_object()) return std::nullopt;
  auto s = json::Read<CaptureScope>(*j, "capture scope", captureScopeFields);
  // A credential id never holds a "/", an endpoint always does: no id kept
  // by an older grant reads as a scope.
  if (!s || s->ID.empty() || s->Endpoint.find("://") == std::string::npos) return std::nullopt;
  std::sort(s->Domains.begin(), s->Domains.end());
  return *s;
}

}  // namespace vf::cred
