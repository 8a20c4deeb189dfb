/*
 * Converts the metadata, feed and command records to JSON and back, and derives the live-refresh
 * times from Meta. Each record has one field list, which toJson hands to json::Write and fromJson
 * to json::Read, so the key names and their order are the same in both directions. Meta and
 * NetProbeConfig add steps of their own, because "netprobe" may be a plain boolean as well as an
 * object. LiveEvery and LiveTTL work on a Meta already read and touch no JSON.
 */
#include "internal/engine/meta.h"

#include <algorithm>

namespace vf::engine {
namespace {

using json::EmptyArray;
using json::OmitEmpty;

// Each record's fields, in the order they are written.
constexpr auto dimOptionFields = [](auto& c, auto& x) { c.Field("value", x.Value).Field("label", x.Label); };
constexpr auto dimFields = [](auto& c, auto& x) {
  c.Field("key", x.Key).Field("label", x.Label).Field("options", x.Options);
};
constexpr auto varOptionFields = [](auto& c, auto& x) { c.Field("value", x.Value).Field("label", x.Label); };
// Keys are spelled out and not derived from the members, so a member can be renamed without
// changing the JSON, while a changed key breaks texts already written.
constexpr auto varFields = [](auto& c, auto& x) {
  c.Field("key", x.Key).Field("label", x.Label).Field("type", x.Type, OmitEmpty).Field("default", x.Default)
      .Field("placeholder", x.Placeholder, OmitEmpty).Field("help", x.Help, OmitEmpty).Field("options", x.Options);
};
constexpr auto manualInputFields = [](auto& c, auto& x) {
  c.Field("metric", x.Metric).Field("label", x.Label).Field("unit", x.Unit).Field("step", x.Step);
};
constexpr auto liveFields = [](auto& c, auto& x) { c.Field("sources", x.Sources).Field("every", x.Every); };
constexpr auto netProbeConfigFields = [](auto& c, auto& x) {
  c.Field("rounds", x.Rounds, OmitEmpty).Field("includeRisk", x.IncludeRisk, OmitEmpty)
      .Field("includeSplit", x.IncludeSplit, OmitEmpty);
};
// "netprobe" comes last and reads its own way (see Meta::fromJson).
constexpr auto metaFields = [](auto& c, auto& x) {
  c.Field("name", x.Name).Field("description", x.Description).Field("version", x.Version)
      .Field("platforms", x.Platforms).Field("needs", x.Needs).Field("icon", x.Icon)
      .Field("category", x.Category, OmitEmpty).Field("defaultSize", x.DefaultSize, OmitEmpty)
      .Field("dims", x.Dims).Field("inputs", x.Inputs).Field("usage", x.Usage).Field("feeds", x.Feeds)
      .Field("commands", x.Commands, OmitEmpty).Field("credentials", x.Credentials, OmitEmpty)
      .Field("sources", x.Sources).Field("sourceHeaders", x.SourceHeaders).Field("history", x.History)
      .Field("historyLimit", x.HistoryLimit).Field("vars", x.Vars).Field("menubar", x.Menubar)
      .Field("live", x.Live);
};
constexpr auto feedBucketsFields = [](auto& c, auto& x) {
  c.Field("labels", x.Labels).Field("series", x.Series).Field("counts", x.Counts);
};
constexpr auto feedDataFields = [](auto& c, auto& x) {
  c.Field("name", x.Name).Field("names", x.Names).Field("latest", x.Latest).Field("latestAt", x.LatestAt)
      .Field("hour", x.Hour).Field("day", x.Day).Field("error", x.Error, OmitEmpty).Field("stale", x.Stale)
      .Field("fails", x.Fails);
};
// Like the other lists this one is flat: a nested record or container is named as one field and
// converted according to its own type.
constexpr auto commandRunFields = [](auto& c, auto& x) {
  c.Field("id", x.ID).Field("t", x.T).Field("trigger", x.Trigger).Field("params", x.Params, OmitEmpty)
      .Field("ok", x.OK).Field("exitCode", x.ExitCode).Field("durationMs", x.DurationMs)
      .Field("extracted", x.Extracted, OmitEmpty).Field("json", x.JSON, OmitEmpty)
      .Field("stdout", x.Stdout, OmitEmpty).Field("stderr", x.Stderr, OmitEmpty).Field("error", x.Error, OmitEmpty);
};
constexpr auto commandDataFields = [](auto& c, auto& x) {
  c.Field("id", x.ID).Field("name", x.Name).Field("display", x.Display, OmitEmpty)
      .Field("resolved", x.Resolved, OmitEmpty).Field("latest", x.Latest, OmitEmpty).Field("history", x.History, EmptyArray)
      .Field("ok", x.OK).Field("error", x.Error, OmitEmpty);
};

}  // namespace

Json DimOption::toJson() const { return json::Write(*this, dimOptionFields); }

vf::Result<DimOption> DimOption::fromJson(const Json& j) { return json::Read<DimOption>(j, "DimOption", dimOptionFields); }

Json Dim::toJson() const { return json::Write(*this, dimFields); }

vf::Result<Dim> Dim::fromJson(const Json& j) { return json::Read<Dim>(j, "Dim", dimFields); }

Json VarOption::toJson() const { return json::Write(*this, varOptionFields); }

vf::Result<VarOption> VarOption::fromJson(const Json& j) { return json::Read<VarOption>(j, "VarOption", varOptionFields); }

Json Var::toJson() const { return json::Write(*this, varFields); }

vf::Result<Var> Var::fromJson(const Json& j) { return json::Read<Var>(j, "Var", varFields); }

Json ManualInput::toJson() const { return json::Write(*this, manualInputFields); }

vf::Result<ManualInput> ManualInput::fromJson(const Json& j) {
  return json::Read<ManualInput>(j, "ManualInput", manualInputFields);
}

Json Live::toJson() const { return json::Write(*this, liveFields); }

vf::Result<Live> Live::fromJson(const Json& j) { return json::Read<Live>(j, "Live", liveFields); }

Json NetProbeConfig::toJson() const { return json::Write(*this, netProbeConfigFields); }

vf::Result<NetProbeConfig> NetProbeConfig::fromJson(const Json& j) {
  // A plain true is short for a probe of 12 rounds with the other settings at their defaults. Only
  // true is caught here; false goes on to json::Read like any other value, which is why
  // Meta::fromJson sorts it out before calling.
  if (j.is_boolean() && j.get<bool>()) {
    NetProbeConfig n;
    n.Rounds = 12;
    return n;
  }
  return json::Read<NetProbeConfig>(j, "NetProbeConfig", netProbeConfigFields);
}

// Drives the writer by hand instead of calling json::Write, because "netprobe" is not in
// metaFields and has to follow the fields that are.
Json Meta::toJson() const {
  json::Writer w;
  metaFields(w, *this);
  w.PutOmitEmpty("netprobe", NetProbe);
  // Done is called on a moved writer, so nothing may be put into w after this.
  return std::move(w).Done();
}

// The common fields are read first, since the loop below works on the credentials they fill in.
// "netprobe" is handled last and on its own, because json::ReadInto knows only the keys in
// metaFields.
vf::Result<Meta> Meta::fromJson(const Json& j) {
  Meta m;
  VF_TRY(json::ReadInto(j, "Meta", m, metaFields));
  // By reference, as a null entry is replaced in place. After the loop each entry is a JSON
  // object, or the call has returned a type error.
  for (Json& e : m.Credentials) {
    // null reads as an empty spec, as for any record; other non-objects do not fit.
    if (e.is_null()) e = Json::object();
    else if (!e.is_object()) return json::detail::typeError(e, {"Meta", "credentials"}, "credential spec");
  }
  // false and null ask for no probe, as an absent key does.
  if (const Json* p = json::Field(j, "netprobe"); p && !p->is_null() && *p != Json(false)) {
    // Reached with true, an object or a value of the wrong type. NetProbeConfig::fromJson tells
    // them apart, so {"netprobe": true} ends up as 12 rounds.
    m.NetProbe = VF_TRY(NetProbeConfig::fromJson(*p));
  }
  return m;
}

// Zero means that the metadata asks for no live refresh. Otherwise the interval is at least five
// seconds: an Every of 2, 0 or below gives 5, and 30 stays 30.
std::chrono::seconds LiveEvery(const Meta& m) {
  if (!m.Live) return std::chrono::seconds(0);
  return std::max(std::chrono::seconds(m.Live->Every), std::chrono::seconds(5));
}

// Gives each live source a lifetime one second shorter than the interval, so that a value stored
// at one refresh has run out by the next: with Every at 30 it lasts 29 seconds. As LiveEvery does
// not go below 5 here, the shortest lifetime is 4 seconds.
std::map<std::string, std::chrono::seconds> LiveTTL(const Meta& m) {
  std::map<std::string, std::chrono::seconds> ttl;
  if (!m.Live) return ttl;
  for (const std::string& name : m.Live->Sources) {
    // A name listed as live but not declared in Sources is skipped without an error. A name listed
    // twice sets the same value again.
    if (m.Sources.contains(name)) ttl[name] = LiveEvery(m) - std::chrono::seconds(1);
  }
  return ttl;
}

Json FeedBuckets::toJson() const { return json::Write(*this, feedBucketsFields); }

vf::Result<FeedBuckets> FeedBuckets::fromJson(const Json& j) {
  return json::Read<FeedBuckets>(j, "FeedBuckets", feedBucketsFields);
}

Json FeedData::toJson() const { return json::Write(*this, feedDataFields); }

vf::Result<FeedData> FeedData::fromJson(const Json& j) { return json::Read<FeedData>(j, "FeedData", feedDataFields); }

Json CommandRun::toJson() const { return json::Write(*this, commandRunFields); }

vf::Result<CommandRun> CommandRun::fromJson(const Json& j) {
  return json::Read<CommandRun>(j, "CommandRun", commandRunFields);
}

Json CommandData::toJson() const { return json::Write(*this, commandDataFields); }

vf::Result<CommandData> CommandData::fromJson(const Json& j) {
  return json::Read<CommandData>(j, "CommandData", commandDataFields);
}

}  // namespace vf::engine
