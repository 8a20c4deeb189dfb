#pragma once
// Shared by the tool families of mcpsvc: argument reading, the text form of
// JSON values, schema building, the JSON writing of tool texts and the
// family tables.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/mcpsvc/mcpsvc.h"

namespace vf::store {
class Store;
struct BarPlacement;
struct Settings;
}  // namespace vf::store

namespace vf::bar {
class CookieJar;
struct Spec;
}  // namespace vf::bar

namespace vf::engine {
struct ZonedTime;
}  // namespace vf::engine

namespace vf::mcpsvc {

class ToolCall;  // saved.h

// The decoded arguments of one call (a JSON object), read by exact name: a
// text is its JSON string, a switch its JSON boolean, a number its JSON
// number; any other value reads as "", false or 0.
class Args {
 public:
  Args() : obj_(Json::object()) {}
  explicit Args(Json obj) : obj_(std::move(obj)) {}

  // The raw value, or nullptr when absent.
  const Json* Get(std::string_view key) const;
  bool Has(std::string_view key) const { return Get(key) != nullptr; }
  // Present and not JSON null.
  bool HasValue(std::string_view key) const;
  std::string Str(std::string_view key) const;
  // Str trimmed of Unicode white space.
  std::string Trimmed(std::string_view key) const;
  // True only for the JSON value true.
  bool Bool(std::string_view key) const;
  // The JSON number, or nothing.
  std::optional<double> Number(std::string_view key) const;
  double Num(std::string_view key) const { return Number(key).value_or(0); }
  // Num cut toward zero (saturating at the int64 range).
  int64_t Int(std::string_view key) const;
  const Json& json() const { return obj_; }

 private:
  Json obj_;
};

// A double cut toward zero, saturating at the int64 range (NaN gives 0).
int64_t truncInt(double d);

// The one text form of a JSON value: strings as they are, "true"/"false",
// numbers in the shortest %v form (1e+06), null as "<nil>", arrays as
// "[a b]", objects as "map[k:v ...]" with sorted keys.
std::string textForm(const Json& v);
// A JSON array as the text forms of its elements; anything else gives none.
std::vector<std::string> toStringSlice(const Json* v);
// A JSON array of arrays as rows of text forms (a non-array element gives an
// empty row); anything else gives none.
std::vector<std::vector<std::string>> toStringMatrix(const Json* v);
// An object as a map of text forms, null members dropped; anything else, or
// an empty object, gives nothing.
std::optional<std::map<std::string, std::string>> toStringMap(const Json* v);

// A tool text: JSON indented by two spaces.
std::string indentJSON(const Json& j);
// A JSON object with its keys in sorted order (maps are written sorted).
Json sortedObject(std::map<std::string, Json> m);
// A list as a JSON array; an empty one as null.
Json listOrNull(const std::vector<std::string>& v);

// One property of an input schema.
struct Prop {
  std::string Name;
  std::string Type;
  std::string Description;
  Json Items = nullptr;  // "items" of an array property, when set
};
Json schema(const std::vector<Prop>& props, const std::vector<std::string>& required);
Tool tool(std::string name, std::string description, const std::vector<Prop>& props = {},
          const std::vector<std::string>& required = {});

// What a family dispatcher answers: nothing when the name is not one of its
// tools, else the tool's text or error.
using CallResult = std::optional<Result<std::string>>;

// The read-only message of a refused tool.
Error readOnlyError(std::string_view tool);

// Deletes the script stored as id and everything the id held
// (bar::ForgetScript) with the running app's credential manager or one over
// the data folder. Refused in read-only mode. Blocks on file I/O.
Result<void> forgetStored(const ToolCall& s, store::Store& st, const std::string& id);

// A secret shown without giving it away: "" stays "", up to 6 bytes give
// "***", longer ones "ab…yz (N chars)".
std::string maskValue(std::string_view v);

// The effective placement of a tray item: its stored one (mode filled in),
// else the defaults of a component or a script.
store::BarPlacement mcpPlacementFor(const std::string& id, bool component, const store::Settings& set);

// Changes a placement from "mode", "display" and the four dock switches of
// the arguments; a bad mode or display fails and changes nothing after it.
Result<void> applyPlacementArgs(store::BarPlacement& p, const Args& args);

// The current time in the local zone.
engine::ZonedTime nowLocal();

// Refuses a component id that would not address its own folder "bars/<id>":
// empty, ".", "..", any "/" or "\\", or ".." anywhere ("非法的 .bar id %q").
Result<void> validateBarID(std::string_view id);

// A component's input values: the declared defaults overlaid by every value
// stored for the id (names it does not declare included).
std::map<std::string, std::string> barInputValues(const bar::Spec& spec, const store::Settings& set,
                                                  const std::string& id);
// The values with those of declared password inputs read "[REDACTED]" when
// not empty; no values give null.
Json maskInputs(const bar::Spec& spec, const std::map<std::string, std::string>& vals);

// Stores each cookie object of the list into the jar (non-objects are
// skipped); the number stored, or the first error with what was stored
// before it left in place.
struct CookieObjectsResult {
  size_t stored = 0;
  std::optional<Error> err;
};
CookieObjectsResult applyCookieObjects(bar::CookieJar& jar, const Json& list);

// The guide of the component bundle format that "bar_guide" returns.
std::string barGuide();

// The families, in list and dispatch order. Each lists its descriptors and
// answers the calls of its own names.
//
// Plugins, scripts and icons.
std::vector<Tool> Tools();
CallResult callPlugin(const ToolCall& s, std::string_view name, const Args& args);
// The host tools (widget types, script runs, tables, app info), then the
// feed, command and credential families; callExtraCtx dispatches in the
// same order.
std::vector<Tool> extraTools();
CallResult callExtraCtx(const ToolCall& s, const Context& ctx, std::string_view name, const Args& args);
// The tray tools among the host tools (tray_list, tray_set, menubar_show,
// bar_save).
std::vector<Tool> trayTools();
CallResult callTray(const ToolCall& s, std::string_view name, const Args& args);
std::vector<Tool> barTools();
CallResult callBar(const ToolCall& s, std::string_view name, const Args& args);
std::vector<Tool> feedTools();
CallResult callFeed(const ToolCall& s, std::string_view name, const Args& args);
std::vector<Tool> commandTools();
CallResult callCommand(const ToolCall& s, std::string_view name, const Args& args);
std::vector<Tool> credTools();
CallResult callCredCtx(const ToolCall& s, const Context& ctx, std::string_view name, const Args& args);

}  // namespace vf::mcpsvc
