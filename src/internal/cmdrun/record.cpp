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

namespace {

using json::OmitEmpty;

constexpr auto recordFields = [](auto& c, auto& x) {
  c.Field("id", x.ID)
      .Field("commandId", x.CommandID)
      .Field("t", x.T)
      .Field("trigger", x.Trigger)
      .Field("params", x.Params, OmitEmpty)
      .Field("ok", x.OK)
      .Field("exitCode", x.ExitCode)
      .Field("durationMs", x.DurationMs)
      .Field("stdout", x.Stdout, OmitEmpty)
      .Field("stderr", x.Stderr, OmitEmpty)
      .Field("json", x.JSON, OmitEmpty)
      .Field("extracted", x.Extracted, OmitEmpty)
      .Field("error", x.Error, OmitEmpty);
};

}  // namespace

Json Record::toJson() const { return json::Write(*this, recordFields); }

Result<Record> Record::fromJson(const Json& j) { return json::Read<Record>(j, "command record", recordFields); }

}  // namespace vf::cmdrun
