// The run record: its JSON form and its identifier.

#include "internal/base/crypto.h"
#include "internal/base/text.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/cmdrun/cmdrun_internal.h"

namespace vf::cmdrun {

std::string newRecordID(Clock::time_point t) {
  std::string bytes(4, '\0');
  // A failed read keeps zeros: the time part already tells runs apart.
  if (auto r = crypto::RandomBytes(4); r && r->size() == 4) bytes = *r;
  return std::to_string(UnixMs(t)) + "-" + text::HexEncode(bytes);
}

Json Record::toJson() const {
  json::Writer w;
  w.Put("id", ID)
      .Put("commandId", CommandID)
      .Put("t", T)
      .Put("trigger", Trigger)
      .PutOmitEmpty("params", Params)
      .Put("ok", OK)
      .Put("exitCode", ExitCode)
      .Put("durationMs", DurationMs)
      .PutOmitEmpty("stdout", Stdout)
      .PutOmitEmpty("stderr", Stderr);
  if (JSON) w.Put("json", *JSON);
  if (!Extracted.empty()) {
    Json ex = Json::object();
    for (const auto& [k, v] : Extracted) ex[k] = v;
    w.Put("extracted", ex);
  }
  w.PutOmitEmpty("error", Error);
  return std::move(w).Done();
}

Result<Record> Record::fromJson(const Json& j) {
  if (!j.is_object()) return vf::Error("command record: not an object");
  Record rec;
  json::Reader r(j, "command record");
  r.Get("id", rec.ID)
      .Get("commandId", rec.CommandID)
      .Get("t", rec.T)
      .Get("trigger", rec.Trigger)
      .Get("params", rec.Params)
      .Get("ok", rec.OK)
      .Get("exitCode", rec.ExitCode)
      .Get("durationMs", rec.DurationMs)
      .Get("stdout", rec.Stdout)
      .Get("stderr", rec.Stderr)
      .Get("error", rec.Error);
  VF_TRY(r.Status());
  if (const Json* v = r.Raw("json"); v && !v->is_null()) rec.JSON = *v;
  if (const Json* v = r.Raw("extracted"); v && !v->is_null()) {
    if (!v->is_object()) return vf::Error("command record: extracted is not an object");
    for (auto it = v->begin(); it != v->end(); ++it) rec.Extracted[it.key()] = it.value();
  }
  return rec;
}

}  // namespace vf::cmdrun
