// The built-in ping task that the application supplies itself.

#include <charconv>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/cmdrun/cmdrun.h"

namespace vf::cmdrun {
namespace {

// The outside hosts of this task, in one place.
constexpr std::string_view defaultPingHost = "1.1.1.1";
constexpr std::string_view pingHostExamples = "1.1.1.1 / 8.8.8.8 / github.com";

// The script is trusted byte for byte (IsTrustedBuiltin), so it checks its
// own inputs again: the host may only hold host-name characters and never
// starts with "-" (it would read as an option), and the count is clamped.
const std::string& pingScript() {
  // Built once, then shared: BuiltinPingSpec copies this string and IsTrustedBuiltin compares
  // against it, so both work from the same bytes. The default host is spliced in after ":-", which
  // also applies when the variable is set but empty. Leading zeros go before the numeric tests:
  // "007" becomes 7, while "000" becomes empty, then 0, then 1. The length test turns "123" into
  // 10, so long digit strings never reach -ge. ping's -W counts milliseconds on Darwin and seconds
  // on Linux, hence two calls.
  static const std::string script = std::string(R"(host="${VF_PARAM_HOST:-)") +
                                    std::string(defaultPingHost) + R"SH(}"
count="${VF_PARAM_COUNT:-3}"
case "$host" in
  -*|*[!ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._:-]*)
    echo "invalid host: use letters, digits, dot, underscore, colon and hyphen only" >&2
    exit 2
    ;;
esac
case "$count" in
  ''|*[!0123456789]*) count=3 ;;
esac
while [ "${count#0}" != "$count" ]; do count="${count#0}"; done
[ -n "$count" ] || count=0
[ "${#count}" -le 2 ] || count=10
[ "$count" -ge 1 ] || count=1
[ "$count" -le 10 ] || count=10
if [ "$(uname -s)" = Darwin ]; then
  exec ping -n -c "$count" -W 2000 "$host"
fi
exec ping -n -c "$count" -W 2 "$host"
)SH";
  return script;
}

// Stricter than the script at the first character: it must be a letter or digit, so "::1" is
// refused here although the script's pattern lets it pass. Explicit ASCII ranges keep the answer
// independent of the locale.
bool validPingHost(std::string_view h) {
  if (h.empty() || h.size() > 253) return false;
  auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  if (!alnum(h[0])) return false;
  for (char c : h.substr(1)) {
    if (!alnum(c) && c != '.' && c != '_' && c != ':' && c != '-') return false;
  }
  return true;
}

// One fixed decimal keeps readings aligned in form: 12 is shown as "12.0 ms".
FieldStyle msField(std::string label) {
  FieldStyle f;
  f.Label = std::move(label);
  f.Unit = "ms";
  f.Decimals = 1;
  return f;
}

}  // namespace

std::string_view DefaultPingHost() { return defaultPingHost; }
const std::vector<std::string_view>& PresetPingHosts() {
  static const std::vector<std::string_view> hosts = {"1.1.1.1", "8.8.8.8", "9.9.9.9", "github.com"};
  return hosts;
}

DisplayStyle builtinPingDisplayStyle() {
  DisplayStyle s;
  // Naming a primary field confines Variant and Animation below to avgMs; the dot size, dot count
  // and speed still reach every field.
  s.PrimaryField = "avgMs";
  s.Variant = "dot";
  s.Animation = "ripple";
  s.DotSize = 8;
  s.DotCount = 5;
  s.Speed = 1;

  // Keys must equal the names in BuiltinPingSpec's Extract list, or the label and thresholds find
  // no value.
  std::map<std::string, FieldStyle> fields;
  fields["resolvedIp"].Label = "解析 IP";

  FieldStyle avg = msField("平均延迟");
  // The first match wins and Max is inclusive: 50 is "success", 50.1 is "accent", 121 is
  // "warning". The entry without bounds matches everything, so it has to stay last.
  avg.Thresholds = std::vector<StyleThreshold>{
      {.Max = 50, .Color = "success", .Label = "极速"},
      {.Max = 120, .Color = "accent", .Label = "畅通"},
      {.Color = "warning", .Label = "偏高"},
  };
  fields["avgMs"] = std::move(avg);

  FieldStyle loss;
  loss.Label = "丢包率";
  loss.Variant = "badge";
  loss.Unit = "%";
  loss.Decimals = 0;
  // Only exactly 0 passes the first entry; a loss of 0.1 already falls through to "danger".
  loss.Thresholds = std::vector<StyleThreshold>{
      {.Max = 0, .Color = "success"},
      {.Color = "danger", .Animation = "blink"},
  };
  fields["lossPct"] = std::move(loss);

  fields["jitterMs"] = msField("抖动");
  fields["minMs"] = msField("最小");
  fields["maxMs"] = msField("最大");
  s.Fields = std::move(fields);
  return s;
}

// Builds a fresh value on each call, so a caller may edit its copy freely. ID, Shell, Command and
// Builtin must stay in step with IsTrustedBuiltin.
Spec BuiltinPingSpec() {
  Spec s;
  s.ID = "net-ping";
  s.Name = "网络 Ping 检测";
  s.Description = "快速检测本机到目标主机的 ICMP 延迟、抖动与丢包率（支持自定义目标与历史趋势）";
  s.Shell = "sh";
  s.Command = pingScript();
  s.Params = {
      {.Key = "host",
       .Label = "目标主机",
       .Type = "string",
       .Default = std::string(defaultPingHost),
       .Placeholder = std::string(pingHostExamples),
       .Required = true},
      {.Key = "count", .Label = "发包数", .Type = "select", .Default = "3", .Options = {"1", "3", "5"}},
  };
  // Covers the BSD and Linux wording of the summary line. The groups do not capture, so the wanted
  // number is the sole capture in each pattern: from 1.1/2.2/3.3/0.4, avgMs skips one number and
  // takes 2.2.
  const std::string stats = R"((?:round-trip|rtt) min/avg/max/(?:stddev|mdev) = )";
  s.Extract = {
      {.Name = "lossPct", .Kind = "regex", .Pattern = R"(([0-9]+(?:\.[0-9]+)?)% packet loss)", .Type = "number"},
      {.Name = "minMs", .Kind = "regex", .Pattern = stats + "([0-9.]+)/", .Type = "number"},
      {.Name = "avgMs", .Kind = "regex", .Pattern = stats + "[0-9.]+/([0-9.]+)/", .Type = "number"},
      {.Name = "maxMs", .Kind = "regex", .Pattern = stats + "[0-9.]+/[0-9.]+/([0-9.]+)/", .Type = "number"},
      {.Name = "jitterMs", .Kind = "regex", .Pattern = stats + "[0-9.]+/[0-9.]+/[0-9.]+/([0-9.]+)", .Type = "number"},
      {.Name = "resolvedIp", .Kind = "regex", .Pattern = R"(PING [^\s]+ \(([0-9a-fA-F.:]+)\))", .Type = "string"},
  };
  s.Every = 60;
  s.Timeout = 10;
  s.MaxHistory = 200;
  s.Display = builtinPingDisplayStyle();
  s.Builtin = true;
  return s;
}

// Compares what decides which process runs and where. Name, schedule, extraction and display are
// left out, so editing those keeps the trust.
bool IsTrustedBuiltin(const Spec& spec) {
  return spec.Builtin && spec.ID == "net-ping" && spec.Shell == "sh" && spec.Command == pingScript() &&
         spec.WorkDir.empty() && spec.Env.empty();
}

Result<void> ValidateBuiltinPingParams(const StringMap& values) {
  auto value = [&](const char* key) {
    auto it = values.find(key);
    // A missing key reads as empty text: that fails the host check but leaves the count to its
    // default.
    return it == values.end() ? std::string_view() : text::TrimSpace(it->second);
  };
  std::string_view host = value("host");
  if (!validPingHost(host)) return Errorf("目标主机格式无效：%q", host);

  std::string_view count = value("count");
  if (count.empty()) return Ok();
  // from_chars accepts no plus sign, so one is removed first: "+5" gives 5, while "++1" still
  // starts with a plus and is refused.
  std::string_view digits = count.front() == '+' ? count.substr(1) : count;
  int64_t n = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // The end pointer check rejects trailing text such as "3x"; an overflowing number is caught
  // through ec.
  bool parsed = !digits.empty() && digits.front() != '+' && ec == std::errc() && p == digits.data() + digits.size();
  if (!parsed || n < 1 || n > 10) return Errorf("发包数必须在 1 到 10 之间（当前 %q）", count);
  return Ok();
}

}  // namespace vf::cmdrun
