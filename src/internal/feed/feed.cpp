/*
 * Holds the process-wide table from scheme to protocol, and validates and serialises the feed
 * records. Source::Validate goes from the id and name through the requests to the extraction rule
 * and the limits, stopping at the first failure. A request's check takes the scheme from its
 * address, looks it up in the table and leaves the rest to the protocol found, so protocols must
 * be registered before a request can pass. One field list per record drives both its JSON writing
 * and its reading.
 */
#include "internal/feed/feed.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/feed/feed_internal.h"

namespace vf::feed {

namespace {

struct ProtocolTable {
  std::shared_mutex mu;  // guards byScheme
  std::map<std::string, std::shared_ptr<const Protocol>> byScheme;
};

// The table is built on the first call, so Register also works from another file's static
// initialiser, whatever order those run in.
ProtocolTable& table() {
  static ProtocolTable t;
  return t;
}

bool blank(std::string_view s) { return text::TrimSpace(s).empty(); }

}  // namespace

// ---- protocol table ----

void Register(std::shared_ptr<const Protocol> p) {
  if (!p) return;
  std::string scheme = text::ToLower(p->Scheme());
  ProtocolTable& t = table();
  // The scheme was read from p before the lock and before the move below empties p.
  std::unique_lock lock(t.mu);
  t.byScheme[scheme] = std::move(p);
}

// The returned pointer shares ownership, so a protocol stays alive for its caller even if Register
// replaces its entry meanwhile.
std::shared_ptr<const Protocol> protocolFor(std::string_view scheme) {
  std::string key = text::ToLower(scheme);
  ProtocolTable& t = table();
  std::shared_lock lock(t.mu);
  auto it = t.byScheme.find(key);
  if (it == t.byScheme.end()) return nullptr;
  return it->second;
}

std::vector<std::string> Schemes() {
  ProtocolTable& t = table();
  std::shared_lock lock(t.mu);
  std::vector<std::string> out;
  out.reserve(t.byScheme.size());
  for (const auto& [k, _] : t.byScheme) out.push_back(k);  // std::map: byte order
  return out;
}

std::string schemeOf(std::string_view address) {
  size_t i = address.find(':');
  // "localhost:8080" gives "localhost", while ":x" and "example.com" give "".
  if (i == std::string_view::npos || i == 0) return "";
  return text::ToLower(address.substr(0, i));
}

// ---- validation ----

bool ValidID(std::string_view id) {
  // The length check comes first, so id[0] below exists.
  if (id.size() < 2 || id.size() > 40) return false;
  auto lowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (!lowerOrDigit(id[0])) return false;
  return std::all_of(id.begin() + 1, id.end(), [&](char c) { return lowerOrDigit(c) || c == '-'; });
}

std::string Request::Scheme() const { return schemeOf(URL); }

Result<void> Request::Validate() const {
  std::string scheme = Scheme();
  if (auto p = protocolFor(scheme)) return p->Validate(*this);
  return Errorf("不支持的协议 %q，可用：%s", scheme, text::Join(Schemes(), "、"));
}

Result<void> Source::Validate() const {
  if (!ValidID(ID)) return Error("数据源 id 只能用小写字母、数字和连字符，2 到 40 个字符");
  if (blank(Name)) return Error("数据源需要一个名称");
  std::vector<feed::Request> reqs = Requests();
  for (size_t i = 0; i < reqs.size(); i++) {
    auto r = reqs[i].Validate();
    if (!r) {
      // Index 0 is the primary request, whose error goes out unprefixed. Fallbacks start at index
      // 1, so i is already the number shown.
      if (i == 0) return r.error();
      return Errorf("备用请求 %d：%w", i, r.error());
    }
  }
  VF_TRY(Extract.Validate());
  // 0 passes because it selects the policy's default.
  if (Timeout < 0 || Timeout > 120) return Error("超时只能在 1 到 120 秒之间");
  if (Every < 60) return Error("轮询间隔至少 1 分钟");
  if (Agg != "" && Agg != "last" && Agg != "avg" && Agg != "max" && Agg != "min") {
    return Error("汇总方式只能是 last、avg、max 或 min");
  }
  return Ok();
}

std::vector<feed::Request> Source::Requests() const {
  std::vector<feed::Request> out;
  out.reserve(1 + Fallbacks.size());
  out.push_back(Request);
  out.insert(out.end(), Fallbacks.begin(), Fallbacks.end());
  return out;
}

// Validate refuses less than 60, but this also holds for a source that was never validated: 30
// gives 60, 90 stays 90.
int64_t Source::Interval() const { return std::max<int64_t>(Every, 60); }

std::string Source::NumberName(size_t i) const {
  if (i < Names.size() && !blank(Names[i])) return std::string(text::TrimSpace(Names[i]));
  return format("值%d", i + 1);
}

// ---- JSON ----

namespace {

using json::OmitEmpty;

// Generic in both parameters, so one list serves the const record of toJson and the record that
// fromJson fills. A field added here is both written and read.
constexpr auto requestFields = [](auto& c, auto& x) {
  c.Field("method", x.Method).Field("url", x.URL).Field("headers", x.Headers, OmitEmpty)
      .Field("cookies", x.Cookies, OmitEmpty).Field("body", x.Body, OmitEmpty);
};
constexpr auto extractFields = [](auto& c, auto& x) {
  c.Field("kind", x.Kind).Field("path", x.Path, OmitEmpty).Field("pattern", x.Pattern, OmitEmpty);
};
constexpr auto sampleFields = [](auto& c, auto& x) { c.Field("t", x.T).Field("v", x.Values); };
constexpr auto sourceFields = [](auto& c, auto& x) {
  c.Field("id", x.ID).Field("name", x.Name).Field("request", x.Request).Field("extract", x.Extract)
      .Field("names", x.Names, OmitEmpty).Field("every", x.Every).Field("agg", x.Agg, OmitEmpty)
      .Field("fallbacks", x.Fallbacks, OmitEmpty).Field("timeout", x.Timeout, OmitEmpty)
      .Field("retries", x.Retries, OmitEmpty);
};

}  // namespace

Json Request::toJson() const { return json::Write(*this, requestFields); }

Result<Request> Request::fromJson(const Json& j) { return json::Read<Request>(j, "request", requestFields); }

Json Extract::toJson() const { return json::Write(*this, extractFields); }

Result<Extract> Extract::fromJson(const Json& j) { return json::Read<Extract>(j, "extract", extractFields); }

Json Sample::toJson() const { return json::Write(*this, sampleFields); }

Result<Sample> Sample::fromJson(const Json& j) { return json::Read<Sample>(j, "sample", sampleFields); }

Json Source::toJson() const { return json::Write(*this, sourceFields); }

Result<Source> Source::fromJson(const Json& j) { return json::Read<Source>(j, "feed", sourceFields); }

}  // namespace vf::feed
