/*
 * Turns loosely typed JSON tool arguments into plain C++ values and builds the JSON schemas that
 * describe tools. The Args accessors look keys up through one shared lookup and answer a missing
 * key or a wrong type with a fallback value, so callers get no error to handle. The list, matrix
 * and map converters all render their elements through one recursive text form, which accepts any
 * JSON value. Schema building runs separately, from property lists to a finished tool record.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/mcpsvc/mcpsvc_internal.h"

namespace vf::mcpsvc {

// The result points into obj_, so it is valid only while that object stays unchanged. A key
// holding JSON null still gives a non-null pointer; HasValue is what separates the two cases.
const Json* Args::Get(std::string_view key) const {
  if (!obj_.is_object()) return nullptr;
  auto it = obj_.find(std::string(key));
  return it == obj_.end() ? nullptr : &*it;
}

bool Args::HasValue(std::string_view key) const {
  const Json* v = Get(key);
  return v && !v->is_null();
}

std::string Args::Str(std::string_view key) const {
  const Json* v = Get(key);
  if (!v || !v->is_string()) return "";
  return v->get<std::string>();
}

std::string Args::Trimmed(std::string_view key) const { return text::Trimmed(Str(key)); }

// No coercion takes place: the string "true" and the number 1 both read as false, just like a
// missing key.
bool Args::Bool(std::string_view key) const {
  const Json* v = Get(key);
  return v && v->is_boolean() && v->get<bool>();
}

// An empty optional lets a caller tell an absent or non-numeric value from a real 0.
std::optional<double> Args::Number(std::string_view key) const {
  const Json* v = Get(key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

int64_t Args::Int(std::string_view key) const { return truncInt(Num(key)); }

// Rounds toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN has to be caught first because it
// fails both range comparisons below, and casting it or an out-of-range double to int64_t is
// undefined behaviour.
int64_t truncInt(double d) {
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  // 2^63 is exact as a double; anything at or past it saturates.
  if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

namespace {

// Appends to one shared buffer while recursing. For example, ["a",true,null] becomes [a true
// <nil>], and {"b":"x","a":["y"]} becomes map[a:[y] b:x]. Strings are neither quoted nor escaped,
// so the output can't be parsed back reliably.
void appendTextForm(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::string: out += v.get_ref<const std::string&>(); return;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: out += FormatFloatG(v.get<double>()); return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ' ';
        first = false;
        appendTextForm(out, e);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      // Sorting views and pointers avoids copying the members, and makes the text independent of
      // the object's own iteration order. They borrow from v, which must not change during the
      // loop.
      std::vector<std::pair<std::string_view, const Json*>> members;
      for (auto it = v.begin(); it != v.end(); ++it) members.emplace_back(it.key(), &it.value());
      std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      out += "map[";
      bool first = true;
      for (const auto& [k, e] : members) {
        if (!first) out += ' ';
        first = false;
        out += k;
        out += ':';
        appendTextForm(out, *e);
      }
      out += ']';
      return;
    }
    default: out += "<nil>"; return;
  }
}

}  // namespace

std::string textForm(const Json& v) {
  std::string out;
  appendTextForm(out, v);
  return out;
}

std::vector<std::string> toStringSlice(const Json* v) {
  std::vector<std::string> out;
  if (!v || !v->is_array()) return out;
  out.reserve(v->size());
  for (const auto& e : *v) out.push_back(textForm(e));
  return out;
}

// A row that isn't an array becomes an empty row instead of being dropped, so row positions still
// match the input.
std::vector<std::vector<std::string>> toStringMatrix(const Json* v) {
  std::vector<std::vector<std::string>> out;
  if (!v || !v->is_array()) return out;
  out.reserve(v->size());
  for (const auto& row : *v) out.push_back(toStringSlice(&row));
  return out;
}

// Null members are skipped here, whereas toStringSlice keeps them as "<nil>". An empty object
// gives nullopt, but {"a":null} gives a present, empty map.
std::optional<std::map<std::string, std::string>> toStringMap(const Json* v) {
  if (!v || !v->is_object() || v->empty()) return std::nullopt;
  std::map<std::string, std::string> out;
  for (auto it = v->begin(); it != v->end(); ++it) {
    if (it.value().is_null()) continue;
    out[it.key()] = textForm(it.value());
  }
  return out;
}

std::string indentJSON(const Json& j) { return json::DumpIndent(j, 2); }

Json listOrNull(const std::vector<std::string>& v) { return v.empty() ? Json(nullptr) : Json(v); }

// Members are inserted in the map's ascending key order; taking the map by value lets the values
// be moved out.
Json sortedObject(std::map<std::string, Json> m) {
  Json out = Json::object();
  for (auto& [k, v] : m) out[k] = std::move(v);
  return out;
}

// A repeated property name overwrites the earlier entry. "required" is written even when empty, as
// [], and its names are not checked against props.
Json schema(const std::vector<Prop>& props, const std::vector<std::string>& required) {
  Json properties = Json::object();
  for (const auto& p : props) {
    Json ps = Json::object();
    if (!p.Type.empty()) ps["type"] = p.Type;  // no type accepts any JSON value
    ps["description"] = p.Description;
    if (!p.Items.is_null()) ps["items"] = p.Items;
    properties[p.Name] = std::move(ps);
  }
  Json req = Json::array();
  for (const auto& r : required) req.push_back(r);
  Json s = Json::object();
  s["type"] = "object";
  s["properties"] = std::move(properties);
  s["required"] = std::move(req);
  return s;
}

Tool tool(std::string name, std::string description, const std::vector<Prop>& props,
          const std::vector<std::string>& required) {
  return Tool{std::move(name), std::move(description), schema(props, required)};
}

Error readOnlyError(std::string_view tool) { return Errorf("MCP 服务器现在是只读的，不能执行 %s", tool); }

}  // namespace vf::mcpsvc
