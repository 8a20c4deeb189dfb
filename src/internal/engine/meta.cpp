#include "internal/engine/meta.h"

#include <algorithm>

#include "internal/engine/engine_internal.h"

namespace vf::engine {

using json::Reader;
using json::Writer;

Json DimOption::toJson() const { return Writer().Put("value", Value).Put("label", Label).Done(); }

vf::Result<DimOption> DimOption::fromJson(const Json& j) {
  DimOption o;
  VF_TRY(readObject(j, "DimOption", [&](Reader& r) { r.Get("value", o.Value).Get("label", o.Label); }));
  return o;
}

Json Dim::toJson() const { return Writer().Put("key", Key).Put("label", Label).Put("options", Options).Done(); }

vf::Result<Dim> Dim::fromJson(const Json& j) {
  Dim d;
  VF_TRY(readObject(j, "Dim", [&](Reader& r) { r.Get("key", d.Key).Get("label", d.Label).Get("options", d.Options); }));
  return d;
}

Json VarOption::toJson() const { return Writer().Put("value", Value).Put("label", Label).Done(); }

vf::Result<VarOption> VarOption::fromJson(const Json& j) {
  VarOption o;
  VF_TRY(readObject(j, "VarOption", [&](Reader& r) { r.Get("value", o.Value).Get("label", o.Label); }));
  return o;
}

Json Var::toJson() const {
  return Writer().Put("key", Key).Put("label", Label).PutOmitEmpty("type", Type).Put("default", Default)
      .PutOmitEmpty("placeholder", Placeholder).PutOmitEmpty("help", Help).Put("options", Options).Done();
}

vf::Result<Var> Var::fromJson(const Json& j) {
  Var v;
  VF_TRY(readObject(j, "Var", [&](Reader& r) {
    r.Get("key", v.Key).Get("label", v.Label).Get("type", v.Type).Get("default", v.Default)
        .Get("placeholder", v.Placeholder).Get("help", v.Help).Get("options", v.Options);
  }));
  return v;
}

Json ManualInput::toJson() const {
  return Writer().Put("metric", Metric).Put("label", Label).Put("unit", Unit).Put("step", Step).Done();
}

vf::Result<ManualInput> ManualInput::fromJson(const Json& j) {
  ManualInput m;
  VF_TRY(readObject(j, "ManualInput", [&](Reader& r) {
    r.Get("metric", m.Metric).Get("label", m.Label).Get("unit", m.Unit).Get("step", m.Step);
  }));
  return m;
}

Json Live::toJson() const { return Writer().Put("sources", Sources).Put("every", Every).Done(); }

vf::Result<Live> Live::fromJson(const Json& j) {
  Live l;
  VF_TRY(readObject(j, "Live", [&](Reader& r) { r.Get("sources", l.Sources).Get("every", l.Every); }));
  return l;
}

Json NetProbeConfig::toJson() const {
  return Writer().PutOmitEmpty("rounds", Rounds).PutOmitEmpty("includeRisk", IncludeRisk)
      .PutOmitEmpty("includeSplit", IncludeSplit).Done();
}

vf::Result<NetProbeConfig> NetProbeConfig::fromJson(const Json& j) {
  NetProbeConfig n;
  if (j.is_boolean() && j.get<bool>()) {
    n.Rounds = 12;
    return n;
  }
  VF_TRY(readObject(j, "NetProbeConfig", [&](Reader& r) {
    r.Get("rounds", n.Rounds).Get("includeRisk", n.IncludeRisk).Get("includeSplit", n.IncludeSplit);
  }));
  return n;
}

Json Meta::toJson() const {
  Json sources = Json::object();
  for (const auto& [name, s] : Sources) sources[name] = s.toJson();
  Json headers = Json::object();
  for (const auto& [name, h] : SourceHeaders) headers[name] = Json(h);
  return Writer().Put("name", Name).Put("description", Description).Put("version", Version)
      .Put("platforms", Platforms).Put("needs", Needs).Put("icon", Icon).PutOmitEmpty("category", Category)
      .PutOmitEmpty("defaultSize", DefaultSize).Put("dims", Dims).Put("inputs", Inputs).Put("usage", Usage)
      .Put("feeds", Feeds).PutOmitEmpty("commands", Commands).PutOmitEmpty("credentials", Credentials)
      .Put("sources", Sources.empty() ? Json(nullptr) : sources)
      .Put("sourceHeaders", SourceHeaders.empty() ? Json(nullptr) : headers).Put("history", History)
      .Put("historyLimit", HistoryLimit).Put("vars", Vars).Put("menubar", Menubar).Put("live", Live)
      .PutOmitEmpty("netprobe", NetProbe).Done();
}

vf::Result<Meta> Meta::fromJson(const Json& j) {
  Meta m;
  VF_TRY(readObject(j, "Meta", [&](Reader& r) {
    r.Get("name", m.Name).Get("description", m.Description).Get("version", m.Version)
        .Get("platforms", m.Platforms).Get("needs", m.Needs).Get("icon", m.Icon).Get("category", m.Category)
        .Get("defaultSize", m.DefaultSize).Get("dims", m.Dims).Get("inputs", m.Inputs).Get("usage", m.Usage)
        .Get("feeds", m.Feeds).Get("commands", m.Commands).Get("history", m.History)
        .Get("historyLimit", m.HistoryLimit).Get("vars", m.Vars).Get("menubar", m.Menubar).Get("live", m.Live);
  }));
  if (!j.is_object()) return m;
  if (const Json* c = json::Field(j, "credentials"); c && !c->is_null()) {
    if (!c->is_array()) return typeError(*c, "Meta", "credentials", "array");
    for (const Json& e : *c) {
      // null reads as an empty spec, as for any record; other non-objects do not fit.
      if (!e.is_null() && !e.is_object()) return typeError(e, "Meta", "credentials", "credential spec");
      m.Credentials.push_back(e.is_null() ? Json::object() : e);
    }
  }
  VF_TRY(getRecordMap(j, "Meta", "sources", m.Sources));
  VF_TRY(getTextMaps(j, "Meta", "sourceHeaders", m.SourceHeaders));
  // false and null ask for no probe, as an absent key does.
  if (const Json* p = json::Field(j, "netprobe"); p && !p->is_null() && *p != Json(false)) {
    m.NetProbe = VF_TRY(NetProbeConfig::fromJson(*p));
  }
  return m;
}

std::chrono::seconds LiveEvery(const Meta& m) {
  if (!m.Live) return std::chrono::seconds(0);
  return std::max(std::chrono::seconds(m.Live->Every), std::chrono::seconds(5));
}

std::map<std::string, std::chrono::seconds> LiveTTL(const Meta& m) {
  std::map<std::string, std::chrono::seconds> ttl;
  if (!m.Live) return ttl;
  for (const std::string& name : m.Live->Sources) {
    if (m.Sources.contains(name)) ttl[name] = LiveEvery(m) - std::chrono::seconds(1);
  }
  return ttl;
}

Json FeedBuckets::toJson() const {
  return Writer().Put("labels", Labels).Put("series", Series).Put("counts", Counts).Done();
}

vf::Result<FeedBuckets> FeedBuckets::fromJson(const Json& j) {
  FeedBuckets b;
  VF_TRY(readObject(j, "FeedBuckets", [&](Reader& r) {
    r.Get("labels", b.Labels).Get("series", b.Series).Get("counts", b.Counts);
  }));
  return b;
}

Json FeedData::toJson() const {
  return Writer().Put("name", Name).Put("names", Names).Put("latest", Latest).Put("latestAt", LatestAt)
      .Put("hour", Hour).Put("day", Day).PutOmitEmpty("error", Error).Put("stale", Stale).Put("fails", Fails)
      .Done();
}

vf::Result<FeedData> FeedData::fromJson(const Json& j) {
  FeedData f;
  VF_TRY(readObject(j, "FeedData", [&](Reader& r) {
    r.Get("name", f.Name).Get("names", f.Names).Get("latest", f.Latest).Get("latestAt", f.LatestAt)
        .Get("hour", f.Hour).Get("day", f.Day).Get("error", f.Error).Get("stale", f.Stale).Get("fails", f.Fails);
  }));
  return f;
}

Json CommandRun::toJson() const {
  Writer w;
  w.Put("id", ID).Put("t", T).Put("trigger", Trigger);
  if (!Params.empty()) w.Put("params", Json(Params));
  w.Put("ok", OK).Put("exitCode", ExitCode).Put("durationMs", DurationMs);
  if (!Extracted.empty()) w.Put("extracted", Json(Extracted));
  if (!JSON.is_null()) w.Put("json", JSON);
  w.PutOmitEmpty("stdout", Stdout).PutOmitEmpty("stderr", Stderr).PutOmitEmpty("error", Error);
  return std::move(w).Done();
}

vf::Result<CommandRun> CommandRun::fromJson(const Json& j) {
  CommandRun c;
  VF_TRY(readObject(j, "CommandRun", [&](Reader& r) {
    r.Get("id", c.ID).Get("t", c.T).Get("trigger", c.Trigger).Get("params", c.Params).Get("ok", c.OK)
        .Get("exitCode", c.ExitCode).Get("durationMs", c.DurationMs).Get("json", c.JSON).Get("stdout", c.Stdout)
        .Get("stderr", c.Stderr).Get("error", c.Error);
  }));
  if (j.is_object()) VF_TRY(getAnyMap(j, "CommandRun", "extracted", c.Extracted));
  return c;
}

Json CommandData::toJson() const {
  Writer w;
  w.Put("id", ID).Put("name", Name);
  if (!Display.is_null()) w.Put("display", Display);
  if (!Resolved.is_null()) w.Put("resolved", Resolved);
  w.PutOmitEmpty("latest", Latest).Put("history", History).Put("ok", OK).PutOmitEmpty("error", Error);
  return std::move(w).Done();
}

vf::Result<CommandData> CommandData::fromJson(const Json& j) {
  CommandData c;
  VF_TRY(readObject(j, "CommandData", [&](Reader& r) {
    r.Get("id", c.ID).Get("name", c.Name).Get("display", c.Display).Get("resolved", c.Resolved)
        .Get("latest", c.Latest).Get("history", c.History).Get("ok", c.OK).Get("error", c.Error);
  }));
  return c;
}

}  // namespace vf::engine
