#pragma once
// Helpers shared by the files of cmdrun (and its tests); not for other packages.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/clock.h"
#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/cmdrun/cmdrun.h"

namespace re2 {
class RE2;
}

namespace vf::cmdrun {

// Compiles an RE2 pattern (leftmost-first, UTF-8), without logging.
Result<std::unique_ptr<re2::RE2>> compileRegex(std::string_view pattern);

// Task ids (and history file names): "^[a-z0-9][a-z0-9-]{1,39}$".
bool validTaskID(std::string_view id);

// Splits a command line into words: single and double quotes, backslash
// escapes (not inside single quotes), Unicode white space between words; no
// expansion of any kind. An open quote or a trailing backslash fails.
Result<std::vector<std::string>> splitArgs(std::string_view line);

// The program and its arguments for the task's shell.
Result<std::vector<std::string>> buildCmd(const std::vector<std::string>& positional, const Spec& spec);

// NAME=value pairs in table order: this process's environment, the cleaned
// PATH, the task's own env, then every parameter as VF_PARAM_X and PARAM_X.
std::vector<std::pair<std::string, std::string>> buildEnv(const StringMap& specEnv, const StringMap& values);

// PATH with blank and repeated entries dropped; computed once, then reused.
const std::string& loginPath();

// "<unix ms>-<8 hex digits>".
std::string newRecordID(Clock::time_point t);

// Follows a dot path; "#" on a list collects from every element.
std::optional<Json> walkJSON(const Json& v, const std::vector<std::string_view>& path);

// Converts an extracted value to "string", "number" or "bool" (other types:
// unchanged); nullopt when it does not convert.
std::optional<Json> coerceValue(const Json& v, std::string_view type);

// A number from a float, integer, boolean or text ("1,234.5"); nullopt when
// not numeric.
std::optional<double> toFloat(const Json& v);

// Parses the whole text as a decimal floating-point number with optional sign
// and exponent; nullopt otherwise (or when out of range).
std::optional<double> parseDecimal(std::string_view s);

// A value's default text form: text as is, true/false, shortest numbers,
// lists as "[a b]", objects as "map[k:v]", null as "<nil>".
std::string defaultText(const Json& v);

// Whether an environment variable name looks like it holds a secret.
bool isSensitiveName(std::string_view name);

// Whether a value can be written as JSON: non-finite numbers cannot.
Result<void> checkEncodable(const Json& v);

}  // namespace vf::cmdrun
