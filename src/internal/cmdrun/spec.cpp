/*
 * Holds the rules of a command spec: what is valid, which limits apply, how parameters get their
 * values, what is masked and how it looks as JSON. Validate walks the fields in a fixed order and
 * returns the first broken rule. ResolveParams turns declared parameters and given values into a
 * lookup map, a masked copy for display and a positional list, and ParamEnvKey derives the
 * environment name for a key. One field list per type serves both JSON directions.
 */
#include "internal/cmdrun/cmdrun.h"

#include <re2/re2.h>

#include <algorithm>
#include <set>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/cmdrun/cmdrun_internal.h"

namespace vf::cmdrun {
namespace {

// Keys are trimmed for the checks, so "host" and " host " collide, but nothing is written back. An
// empty type is accepted, and types are compared without regard to case or outer blanks.
Result<void> validateParams(const std::vector<Param>& params) {
  std::set<std::string> seen;
  for (const Param& p : params) {
    std::string key = text::Trimmed(p.Key);
    if (key.empty()) return Error("参数 key 不能为空");
    if (!seen.insert(key).second) return Errorf("重复的参数 key %q", key);
    std::string type = text::ToLower(text::TrimSpace(p.Type));
    if (!type.empty() && type != "string" && type != "number" && type != "select" && type != "password") {
      return Errorf("不支持的参数类型 %q", p.Type);
    }
    if (type == "select" && p.Options.empty()) return Errorf("下拉参数 %q 至少需要一个选项", key);
  }
  return Ok();
}

Result<void> validateExtract(const std::vector<ExtractRule>& rules) {
  std::set<std::string> seen;
  for (const ExtractRule& r : rules) {
    std::string name = text::Trimmed(r.Name);
    if (name.empty()) return Error("提取字段名不能为空");
    if (!seen.insert(name).second) return Errorf("重复的提取字段 %q", name);
    // Raw needs no further setting; the empty branch keeps it away from the unknown-kind error at
    // the end. Unlike the type, the kind must match exactly, so "JSON" is refused.
    if (r.Kind == "raw") {
    } else if (r.Kind == "json") {
      if (text::TrimSpace(r.Path).empty()) return Errorf("提取规则 %q 的 JSON 路径不能为空", name);
    } else if (r.Kind == "line") {
      // Zero is also what an unset line holds, so this catches a forgotten number. Negative
      // numbers pass.
      if (r.Line == 0) return Errorf("提取规则 %q 的行号不能为 0", name);
    } else if (r.Kind == "regex") {
      if (text::TrimSpace(r.Pattern).empty()) return Errorf("提取规则 %q 的正则表达式不能为空", name);
      // Compiled only to learn whether the pattern is valid; the result is dropped and the compile
      // error is wrapped as the cause.
      if (auto re = compileRegex(r.Pattern); !re) return Errorf("提取规则 %q 正则有误：%w", name, re.error());
    } else {
      return Errorf("提取规则 %q 的方式无效：%q（可用 json / regex / line / raw）", name, r.Kind);
    }
    std::string type = text::ToLower(text::TrimSpace(r.Type));
    if (!type.empty() && type != "number" && type != "string" && type != "bool") {
      return Errorf("提取规则 %q 的类型无效：%q", name, r.Type);
    }
  }
  return Ok();
}

}  // namespace

bool validTaskID(std::string_view id) {
  if (id.size() < 2 || id.size() > 40) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    char c = id[i];
    // A hyphen may not come first but may come last. Bytes of non-ASCII characters fall outside
    // the ranges and are refused.
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c == '-' && i > 0);
    if (!ok) return false;
  }
  return true;
}

Result<std::unique_ptr<re2::RE2>> compileRegex(std::string_view pattern) {
  re2::RE2::Options opts;
  // RE2 would otherwise log a bad pattern itself; here the text travels in the returned error.
  opts.set_log_errors(false);
  auto re = std::make_unique<re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), opts);
  if (!re->ok()) return Error("error parsing regexp: " + re->error());
  return re;
}

Result<void> Spec::Validate() {
  if (!validTaskID(ID)) return Errorf("命令 id 只能用小写字母、数字和连字符，2 到 40 个字符（当前 %q）", ID);
  if (text::TrimSpace(Name).empty()) return Error("命令需要一个名称");
  if (text::TrimSpace(Command).empty()) return Error("执行命令不能为空");
  // Splitting the command here reports an unclosed quote before anything runs. A command of just
  // two quotes yields one empty word and passes.
  if (text::EqualFold(text::TrimSpace(Shell), "exec")) {
    auto words = splitArgs(Command);
    if (!words) return Errorf("exec 命令解析失败：%w", words.error());
    if (words->empty()) return Error("exec 命令不能为空");
  }
  if (Every < 0 || (Every > 0 && Every < 10)) return Errorf("定时间隔需为 0（仅手动）或不少于 %d 秒", 10);
  if (Timeout < 0) return Error("超时时间不能为负数");
  VF_TRY(validateParams(Params));
  VF_TRY(validateExtract(Extract));
  // This step rewrites the style as well as checking it, which is why Validate is not const.
  if (Display) VF_TRY(Display->NormalizeAndValidate());
  return Ok();
}

std::chrono::seconds Spec::TimeoutDuration() const {
  // Unset and negative values give 15 s, and larger ones are capped at 120: 60 stays 60, 500
  // becomes 120.
  if (Timeout <= 0) return std::chrono::seconds(15);
  return std::chrono::seconds(std::min<int64_t>(Timeout, 120));
}

int64_t Spec::MaxHistoryOrDefault() const { return MaxHistory > 0 ? MaxHistory : 200; }

// Keeps letters and digits in upper case and folds each run of other characters into one
// underscore. For "_x__y_" the leading underscore is skipped because out is still empty, the
// middle pair becomes one and the last is stripped, giving VF_PARAM_X_Y. A key with nothing usable
// gives VF_PARAM_ARG.
std::string ParamEnvKey(std::string_view key) {
  std::string out;
  bool lastSep = false;
  for (size_t i = 0; i < key.size();) {
    // Steps by whole characters, not bytes, so "städte" keeps its umlaut intact.
    const text::DecodedRune d = text::DecodeRune(key.substr(i));
    std::string_view piece = key.substr(i, d.width);
    i += d.width;
    if (text::IsLetter(d.r) || text::IsDigit(d.r)) {
      out += text::ToUpper(piece);
      lastSep = false;
    } else if (!out.empty() && !lastSep) {
      out += '_';
      lastSep = true;
    }
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  if (out.empty()) out = "ARG";
  return "VF_PARAM_" + out;
}

// Positional gets one entry per declared parameter in declaration order, even when the value is
// empty, so later parameters keep their position.
Result<ResolvedParams> ResolveParams(const std::vector<Param>& params, const StringMap& given) {
  ResolvedParams out;
  std::set<std::string> declared;
  for (const Param& p : params) {
    declared.insert(p.Key);
    auto it = given.find(p.Key);
    // Presence decides, not content: a given empty string replaces the default.
    std::string value = it != given.end() ? it->second : p.Default;
    // An empty value skips the option check, so an optional select may stay unset; a required one
    // is caught by the next test.
    if (p.Type == "select" && !p.Options.empty() && !value.empty() &&
        std::find(p.Options.begin(), p.Options.end(), value) == p.Options.end()) {
      return Errorf("参数 %q 的值 %q 不在可选项内", p.Key, value);
    }
    if (p.Required && text::TrimSpace(value).empty()) return Errorf("缺少必填参数 %q", p.Key);
    out.Values[p.Key] = value;
    out.Display[p.Key] = text::EqualFold(p.Type, "password") && !value.empty() ? "***" : value;
    // Moves the value out, so it has to stay the last use.
    out.Positional.push_back(std::move(value));
  }
  for (const auto& [k, v] : given) {
    // Undeclared extras reach Values and Display unmasked but get no position, and blank names are
    // dropped.
    if (declared.contains(k) || text::TrimSpace(k).empty()) continue;
    out.Values[k] = v;
    out.Display[k] = v;
  }
  return out;
}

// Matches anywhere in the name, ignoring case, so "MONKEY" is masked because it contains KEY.
bool isSensitiveName(std::string_view name) {
  std::string up = text::ToUpper(name);
  for (std::string_view w : {"TOKEN", "SECRET", "PASS", "KEY", "AUTH", "COOKIE"}) {
    if (up.find(w) != std::string::npos) return true;
  }
  return false;
}

Spec MaskSpecSecrets(const Spec& spec) {
  Spec out = spec.Clone();
  for (auto& [name, value] : out.Env) {
    // Masks an empty value too, whereas an empty password default below stays empty and so shows
    // that none is set.
    if (isSensitiveName(name)) value = "***";
  }
  for (Param& p : out.Params) {
    if (text::EqualFold(p.Type, "password") && !p.Default.empty()) p.Default = "***";
  }
  return out;
}

bool AllowCommandExec(const Spec& spec, bool allowExecSetting) {
  return IsTrustedBuiltin(spec) || allowExecSetting;
}

// JSON forms.

namespace {

using json::OmitEmpty;

constexpr auto paramFields = [](auto& c, auto& x) {
  c.Field("key", x.Key)
      .Field("label", x.Label, OmitEmpty)
      .Field("type", x.Type, OmitEmpty)
      .Field("default", x.Default, OmitEmpty)
      .Field("placeholder", x.Placeholder, OmitEmpty)
      .Field("options", x.Options, OmitEmpty)
      .Field("required", x.Required, OmitEmpty);
};
constexpr auto extractRuleFields = [](auto& c, auto& x) {
  c.Field("name", x.Name)
      .Field("kind", x.Kind)
      .Field("path", x.Path, OmitEmpty)
      .Field("pattern", x.Pattern, OmitEmpty)
      .Field("line", x.Line, OmitEmpty)
      .Field("type", x.Type, OmitEmpty);
};
// The id, name and command are written even when empty; the other keys appear only when they hold
// something. The order here is the order in the output.
constexpr auto specFields = [](auto& c, auto& x) {
  c.Field("id", x.ID)
      .Field("name", x.Name)
      .Field("description", x.Description, OmitEmpty)
      .Field("shell", x.Shell, OmitEmpty)
      .Field("command", x.Command)
      .Field("workDir", x.WorkDir, OmitEmpty)
      .Field("env", x.Env, OmitEmpty)
      .Field("params", x.Params, OmitEmpty)
      .Field("extract", x.Extract, OmitEmpty)
      .Field("every", x.Every, OmitEmpty)
      .Field("timeout", x.Timeout, OmitEmpty)
      .Field("maxHistory", x.MaxHistory, OmitEmpty)
      .Field("display", x.Display, OmitEmpty)
      .Field("builtin", x.Builtin, OmitEmpty);
};

}  // namespace

Json Param::toJson() const { return json::Write(*this, paramFields); }

Result<Param> Param::fromJson(const Json& j) { return json::Read<Param>(j, "command param", paramFields); }

Json ExtractRule::toJson() const { return json::Write(*this, extractRuleFields); }

Result<ExtractRule> ExtractRule::fromJson(const Json& j) {
  return json::Read<ExtractRule>(j, "command extract rule", extractRuleFields);
}

Json Spec::toJson() const { return json::Write(*this, specFields); }

Result<Spec> Spec::fromJson(const Json& j) { return json::Read<Spec>(j, "command spec", specFields); }

}  // namespace vf::cmdrun
