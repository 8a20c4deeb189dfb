#include "internal/engine/source.h"

#include "internal/engine/engine_internal.h"

namespace vf::engine {

using json::Reader;
using json::Writer;

Json Paging::toJson() const {
  return Writer().Put("param", Param).PutOmitEmpty("start", Start).PutOmitEmpty("step", Step)
      .PutOmitEmpty("pages", Pages).PutOmitEmpty("items", Items).Done();
}

vf::Result<Paging> Paging::fromJson(const Json& j) {
  Paging p;
  VF_TRY(readObject(j, "Paging", [&](Reader& r) {
    r.Get("param", p.Param).Get("start", p.Start).Get("step", p.Step).Get("pages", p.Pages).Get("items", p.Items);
  }));
  return p;
}

Json Source::toJson() const {
  Writer w;
  w.Put("url", URL).PutOmitEmpty("fallbacks", Fallbacks).PutOmitEmpty("method", Method);
  if (!Headers.empty()) w.Put("headers", Json(Headers));
  if (!Query.empty()) w.Put("query", Json(Query));
  w.PutOmitEmpty("body", Body).PutOmitEmpty("paging", Paging);
  return std::move(w).Done();
}

vf::Result<Source> Source::fromJson(const Json& j) {
  Source s;
  if (j.is_string()) {
    s.URL = j.get<std::string>();
    s.BareURL = true;
    return s;
  }
  if (j.is_array()) {
    if (j.empty()) return s;
    s = VF_TRY(fromJson(j[0]));
    for (size_t i = 1; i < j.size(); i++) {
      Source fb = VF_TRY(fromJson(j[i]));
      std::vector<Source> own = std::move(fb.Fallbacks);
      fb.Fallbacks.clear();
      s.Fallbacks.push_back(std::move(fb));
      for (Source& o : own) s.Fallbacks.push_back(std::move(o));
    }
    return s;
  }
  VF_TRY(readObject(j, "Source", [&](Reader& r) {
    r.Get("url", s.URL).Get("fallbacks", s.Fallbacks).Get("method", s.Method).Get("headers", s.Headers)
        .Get("query", s.Query).Get("body", s.Body).Get("paging", s.Paging);
  }));
  return s;
}

Json SourceInfo::toJson() const {
  return Writer().Put("t", At).Put("cached", Cached).Put("stale", Stale).PutOmitEmpty("used", Used)
      .PutOmitEmpty("error", Error).Done();
}

vf::Result<SourceInfo> SourceInfo::fromJson(const Json& j) {
  SourceInfo s;
  VF_TRY(readObject(j, "SourceInfo", [&](Reader& r) {
    r.Get("t", s.At).Get("cached", s.Cached).Get("stale", s.Stale).Get("used", s.Used).Get("error", s.Error);
  }));
  return s;
}

}  // namespace vf::engine
