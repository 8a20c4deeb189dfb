/*
 * Turns paging, source and source-info records into JSON and back. One list of keys per type
 * serves both json::Write and the reading side, so a key cannot be written under one name and read
 * under another. Only Source accepts more than one input shape: its reader tells them apart by
 * JSON type and calls itself for the elements of an array.
 */
#include "internal/engine/source.h"

namespace vf::engine {
namespace {

using json::OmitEmpty;

constexpr auto pagingFields = [](auto& c, auto& x) {
  c.Field("param", x.Param).Field("start", x.Start, OmitEmpty).Field("step", x.Step, OmitEmpty)
      .Field("pages", x.Pages, OmitEmpty).Field("items", x.Items, OmitEmpty);
};
constexpr auto sourceFields = [](auto& c, auto& x) {
  c.Field("url", x.URL).Field("fallbacks", x.Fallbacks, OmitEmpty).Field("method", x.Method, OmitEmpty)
      .Field("headers", x.Headers, OmitEmpty).Field("query", x.Query, OmitEmpty).Field("body", x.Body, OmitEmpty)
      .Field("paging", x.Paging, OmitEmpty);
};
constexpr auto sourceInfoFields = [](auto& c, auto& x) {
  c.Field("t", x.At).Field("cached", x.Cached).Field("stale", x.Stale).Field("used", x.Used, OmitEmpty)
      .Field("error", x.Error, OmitEmpty);
};

}  // namespace

Json Paging::toJson() const { return json::Write(*this, pagingFields); }

vf::Result<Paging> Paging::fromJson(const Json& j) { return json::Read<Paging>(j, "Paging", pagingFields); }

Json Source::toJson() const { return json::Write(*this, sourceFields); }

vf::Result<Source> Source::fromJson(const Json& j) {
  Source s;
  if (j.is_string()) {
    s.URL = j.get<std::string>();
    // Set here because the flag has no key in sourceFields.
    s.BareURL = true;
    return s;
  }
  if (j.is_array()) {
    // An empty array is no error: it gives a default Source with an empty URL.
    if (j.empty()) return s;
    s = VF_TRY(fromJson(j[0]));
    for (size_t i = 1; i < j.size(); i++) {
      Source fb = VF_TRY(fromJson(j[i]));
      // The nested fallbacks move up behind their owner, which keeps the order of trial: ["a",
      // ["b", "c"], "d"] becomes a with the fallbacks b, c, d.
      std::vector<Source> own = std::move(fb.Fallbacks);
      fb.Fallbacks.clear();
      s.Fallbacks.push_back(std::move(fb));
      for (Source& o : own) s.Fallbacks.push_back(std::move(o));
    }
    return s;
  }
  VF_TRY(json::ReadInto(j, "Source", s, sourceFields));
  return s;
}

Json SourceInfo::toJson() const { return json::Write(*this, sourceInfoFields); }

vf::Result<SourceInfo> SourceInfo::fromJson(const Json& j) {
  return json::Read<SourceInfo>(j, "SourceInfo", sourceInfoFields);
}

}  // namespace vf::engine
