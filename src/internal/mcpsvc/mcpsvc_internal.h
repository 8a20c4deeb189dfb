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
}  // namespace vf::store

namespace vf::mcpsvc {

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

// The store of the data folder, opened afresh for one call with the
// server's secret backend. Blocks on file I/O.
Result<std::unique_ptr<store::Store>> openStore(const Server& s);

// A secret shown without giving it away: "" stays "", up to 6 bytes give
// "***", longer ones "ab…yz (N chars)".
std::string maskValue(std::string_view v);

// The families, in list and dispatch order. Each lists its descriptors and
// answers the calls of its own names.
//
// Plugins, scripts and icons.
std::vector<Tool> Tools();
CallResult callPlugin(const Server& s, std::string_view name, const Args& args);
// The host tools (widget types, script runs, tables, app info), then the
// feed, command and credential families; callExtraCtx dispatches in the
// same order.
std::vector<Tool> extraTools();
CallResult callExtraCtx(const Server& s, const Context& ctx, std::string_view name, const Args& args);
std::vector<Tool> feedTools();
CallResult callFeed(const Server& s, std::string_view name, const Args& args);
std::vector<Tool> commandTools();
CallResult callCommand(const Server& s, std::string_view name, const Args& args);
std::vector<Tool> credTools();
CallResult callCredCtx(const Server& s, const Context& ctx, std::string_view name, const Args& args);

}  // namespace vf::mcpsvc
