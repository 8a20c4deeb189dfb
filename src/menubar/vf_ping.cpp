// The built-in ping monitor component. Its hosts come from the ping task,
// which names the outside hosts of pinging in one place.
#include <string>

#include "internal/base/json.h"
#include "internal/cmdrun/cmdrun.h"
#include "menubar/instances.h"

namespace vf {

namespace {

// Supplies the ping component's bundle as one text, a template whose markers are filled with hosts
// on first use. Inside it, a schedule tick or a click leads to ping(), which drops the call while
// busy, runs the net-ping command and then has load() reread the history and the latest record.
// render() draws the tray and panel from those shared variables, not from the command's direct
// result. Offline ticks only reload. Status checks run in order, failure, loss, then an average of
// 120 ms or more, so 130 ms with 5% loss reads as packet loss.
constexpr std::string_view bundleHead = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<bar protocol-version="0" version="1.2.0" id="vf-ping" title="Ping 监测" category="system" icon="activity"
     description="从本机 Ping 目标主机，查看往返延迟、抖动、丢包与历史。"
     refresh="60s" material="glass">
  <permissions>
    <command id="net-ping"/>
  </permissions>
  <inputs>
    <input name="host" type="string" label="目标主机" required="true" default="@HOST@"
           help="要 Ping 的主机名或 IP 地址"/>
    <input name="count" type="select" label="发包数" default="3">
      <option value="1" label="1 个包"/>
      <option value="3" label="3 个包"/>
      <option value="5" label="5 个包"/>
    </input>
  </inputs>
  <script apis="render,scheduled"><![CDATA[
const CMD_ID = "net-ping";
const DEFAULT_HOST = "@HOST@";
const PRESETS = @PRESETS@;
const T = {
  en: { title: "Ping Monitor", ready: "Ready", down: "Unreachable", loss: "Packet loss", high: "Elevated",
        ok: "Healthy", ping: "Ping", pingNow: "Ping Now", host: "Host or IP", recent: "Recent runs",
        min: "Min", max: "Max", jitter: "Jitter", lossShort: "Loss", avg: "avg", none: "No runs yet",
        auto: "Auto", mcp: "MCP", card: "Card", manual: "Manual", done: "Done", failed: "Failed", err: "ERR",
        noReply: (h) => "No reply from " + h, unknownHost: (h) => "Cannot find the host " + h,
        noRoute: (h) => "No network route to " + h, badHost: "Not a valid host name or IP address",
        notPermitted: "This system does not allow ping", timedOut: "Ping took too long", pingFailed: "Ping failed" },
  zh: { title: "Ping 监测", ready: "就绪", down: "不可达", loss: "丢包", high: "偏高", ok: "正常",
        ping: "Ping", pingNow: "立即 Ping", host: "主机或 IP", recent: "最近运行", min: "最小", max: "最大",
        jitter: "抖动", lossShort: "丢包", avg: "平均", none: "尚无记录", auto: "自动", mcp: "MCP",
        card: "卡片", manual: "手动", done: "完成", failed: "失败", err: "失败",
        noReply: (h) => h + " 没有回应", unknownHost: (h) => "找不到主机 " + h, noRoute: (h) => "网络到不了 " + h,
        badHost: "主机名或 IP 地址无效", notPermitted: "系统不允许 Ping", timedOut: "Ping 超时", pingFailed: "Ping 失败" },
};

let picked = "";      // a host the user typed or picked in the panel
let draft = "";
let count = "3";
let history = [];
let latest = null;
let busy = false;
let spinning = false;  // a ping the user started: the top bar shows it running
let mark = "";        // "ok" or "fail" for a moment after a ping from the panel
let markUntil = 0;
let runError = "";    // a ping the user asked for that the host refused; a failed ping is told by its record

const num = (v) => (typeof v === "number" && isFinite(v) ? v : null);
const ex = (r) => (r && r.extracted) || {};

function targetHost(env) {
  if (picked) return picked;
  const h = String((env.inputs && env.inputs.host) || "").trim();
  return h || DEFAULT_HOST;
}

async function load() {
  try {
    history = (await $vantle.command.history(CMD_ID, 24)) || [];
    latest = await $vantle.command.latest(CMD_ID);
  } catch (e) {
    runError = String((e && e.message) || e);
  }
}

async function ping(env, fromPanel) {
  if (busy) return;
  busy = true;
  // The scheduled ping runs unseen: its result redraws, its wait does not.
  if (fromPanel) {
    spinning = true;
    $vantle.invalidate();
  }
  let ok = false;
  try {
    const c = String(count || (env.inputs && env.inputs.count) || "3");
    const rec = await $vantle.command.run(CMD_ID, { host: targetHost(env), count: c });
    ok = Boolean(rec && rec.ok);
    runError = "";
  } catch (e) {
    // A scheduled ping that meets another run of the task (the commands
    // page's, an agent's) is skipped: that run's record shows instead.
    if (fromPanel) runError = String((e && e.message) || e);
  }
  busy = false;
  spinning = false;
  await load();
  if (fromPanel) {
    mark = ok ? "ok" : "fail";
    markUntil = Date.now() + 2500;
    setTimeout(() => { mark = ""; $vantle.invalidate(); }, 2500);
  }
  $vantle.invalidate();
}

function status(t, r) {
  if (!r) return { label: t.ready, tone: "textMuted", title: "--" };
  const avg = num(ex(r).avgMs);
  if (!r.ok || avg === null) return { label: t.down, tone: "danger", title: t.err };
  const title = Math.round(avg) + "ms";
  if ((num(ex(r).lossPct) || 0) > 0) return { label: t.loss, tone: "warning", title };
  if (avg >= 120) return { label: t.high, tone: "warning", title };
  return { label: t.ok, tone: "success", title };
}

// What went wrong in a failed record, in the words of the interface: the
// record holds ping's own output and an exit status.
function whyFailed(t, r) {
  const host = String((r.params && r.params.host) || "");
  const said = String(r.stderr || "") + "\n" + String(r.error || "");
  if (/invalid host|目标主机格式无效/i.test(said)) return t.badHost;
  if (/not known|name resolution|unknown host|cannot resolve|nodename nor servname|no address associated/i.test(said))
    return t.unknownHost(host);
  if (/network is unreachable|no route to host/i.test(said)) return t.noRoute(host);
  if (/not permitted|permission denied/i.test(said)) return t.notPermitted;
  if (/执行超时/.test(said)) return t.timedOut;
  // ping ends with 1 (2 on macOS) when no reply came back
  if (num(ex(r).lossPct) === 100 || r.exitCode === 1 || (r.exitCode === 2 && /packet loss/.test(String(r.stdout || ""))))
    return t.noReply(host);
  return t.pingFailed;
}

function fmt(v, unit) {
  const n = num(v);
  return n === null ? "--" : (Math.round(n * 10) / 10) + (unit || "");
}

function triggerLabel(t, trig) {
  if (trig === "schedule" || trig === "auto") return t.auto;
  if (trig === "mcp") return t.mcp;
  if (trig === "card" || trig === "bar") return t.card;
  return t.manual;
}

function clock(ms) {
  const d = new Date(ms);
  const p = (x) => String(x).padStart(2, "0");
  return p(d.getHours()) + ":" + p(d.getMinutes());
}

export default {
  async scheduled(env) {
    if (env.offline) {
      await load();
      $vantle.invalidate();
      return;
    }
    await ping(env, false);
  },
  render(env) {
    const t = env.lang === "zh" ? T.zh : T.en;
    const host = targetHost(env);
    const st = status(t, latest);
    const resolved = $vantle.command.resolve ? $vantle.command.resolve(CMD_ID, latest || undefined) : null;
    const f = (resolved && resolved.fields) || {};
    const pr = resolved && resolved.primary;
    const label = (k, d) => (f[k] && f[k].label) || d;
    // The value alone: the unit is drawn beside it.
    const heroValue = pr && pr.value ? pr.value : fmt(ex(latest).avgMs);
    const heroUnit = pr && pr.unit ? pr.unit : "ms";
    const tone = latest && !latest.ok ? "danger" : (pr && pr.color) || st.tone;
    const variant = pr && pr.variant;
    const pingNow = () => ping(env, true);
    const choose = (x) => { picked = x; draft = x; ping(env, true); };
    const points = history.slice(0, 20).reverse()
      .map((r) => num(ex(r).avgMs)).filter((v) => v !== null).map((y, x) => ({ x, y }));
    const avg = num(ex(latest).avgMs);
    const recent = history.slice(0, 4);
    const failure = latest && !latest.ok ? whyFailed(t, latest) : "";
    const markIcon = mark === "ok" ? "check" : mark === "fail" ? "x" : "";
    return {
      tray: {
        title: st.title,
        icon: "lucide:activity",
        iconTemplate: true,
        tooltip: host + " · " + st.label + (avg === null ? "" : " · " + fmt(avg, " ms")),
        error: failure,
        menu: [
          { label: t.pingNow, onClick: pingNow },
          { separator: true },
          ...PRESETS.map((x) => ({ label: x, onClick: () => choose(x) })),
        ],
      },
      panel: h("Column", { preferredWidth: 300, preferredHeight: 440, padding: [10, 16, 16, 16], gap: 12,
                           shortcuts: { "CmdOrCtrl+R": pingNow } },
        $ui.topBar({ icon: "activity", title: t.title, subtitle: host, onRefresh: pingNow, loading: spinning }),
        // below the top bar everything scrolls: a shorter window (the floating
        // bar's flyout) keeps the recent runs within reach
        h("Scroll", { grow: 1, minHeight: 0 }, h("Column", { fillWidth: true, gap: 12 },
        h("Segmented", { value: PRESETS.includes(host) ? host : "", options: PRESETS.map((x) => ({ value: x, label: x })),
                         onChange: (v) => choose(String(v)) }),
        h("Row", { fillWidth: true, gap: 8, alignItems: "center" },
          h("Input", { value: draft || host, placeholder: t.host, onChange: (v) => { draft = String(v); },
                       onSubmit: (v) => { const s = String(v).trim(); if (s) choose(s); } }),
          h("Button", { variant: "primary", icon: markIcon || undefined,
                        onClick: () => { const s = draft.trim(); if (s) choose(s); else pingNow(); } }, t.ping)),
        $ui.staleError(runError || failure),
        $ui.hero({
          value: heroValue, unit: heroUnit, label: st.label, tone, icon: "activity", iconSize: 36,
          iconColor: tone, dot: { tone, animation: (pr && pr.animation) || "none" },
          secondary: latest ? clock(latest.t) : t.none,
          metrics: [
            { icon: "arrow-down", value: fmt(ex(latest).minMs, " ms"), tooltip: label("minMs", t.min) },
            { icon: "arrow-up", value: fmt(ex(latest).maxMs, " ms"), tooltip: label("maxMs", t.max) },
            { icon: "waves", value: fmt(ex(latest).jitterMs, " ms"), tooltip: label("jitterMs", t.jitter) },
            { icon: "wifi-off", value: fmt(ex(latest).lossPct, "%"), tooltip: label("lossPct", t.lossShort) },
          ],
        }),
        (variant === "matrix" || variant === "bar") && avg !== null
          ? h("Progress", { value: Math.min(avg, 200), max: 200, style: variant, height: 10, color: tone }) : null,
        points.length >= 2
          ? h("Chart", { type: "area", height: 36, curve: "monotone", series: [{ color: "accent", points }] }) : null,
        $ui.divider(),
        h("Column", { fillWidth: true, gap: 6 },
          h("Text", { fontSize: 11, fontWeight: 600, textColor: "textMuted" }, t.recent),
          recent.length === 0 ? h("Text", { fontSize: 12, textColor: "textMuted" }, t.none) : null,
          recent.map((r) => h("Row", { key: String(r.id), fillWidth: true, gap: 8, alignItems: "center" },
            h("Text", { fontSize: 12, fontWeight: 500, singleLine: true, shrink: 1 },
              String((r.params && r.params.host) || host)),
            h("Text", { fontSize: 11, textColor: "textMuted", singleLine: true }, triggerLabel(t, r.trigger)),
            h("Spacer", {}),
            h("Text", { fontSize: 11, textColor: "textMuted", fontFeatures: "tnum", singleLine: true }, clock(r.t)),
            h("Text", { fontSize: 12, fontFeatures: "tnum", singleLine: true,
                        textColor: r.ok && num(ex(r).avgMs) !== null ? "text" : "danger" },
              r.ok && num(ex(r).avgMs) !== null ? fmt(ex(r).avgMs, " ms") : t.failed))))))),
    };
  },
};
]]></script>
</bar>
)XML";

// Replaces each occurrence of from in s, working in place from left to right. The search resumes
// after the inserted text, so a replacement that itself contains the marker is not expanded again
// and the loop ends. A marker that does not occur leaves s as it was, with no error, so a misspelt
// marker would stay in the bundle unnoticed. Precondition: from must not be empty, because an
// empty pattern matches at every position and the loop would never finish.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  // The step is to.size(), not from.size(), because at that point the string already holds the new
  // text. For example, with the six-character marker @HOST@ found at 10 and an eleven-character
  // host, the next search starts at 21, the first character after the host.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

}  // namespace

// Returns the finished bundle, the same string on each call. The reference points at a
// function-local static, so callers may hold it while the program runs and need not copy it. The
// script relies on three things set up here: DEFAULT_HOST is the fallback when the host input is
// blank and nothing was picked, PRESETS feeds both the tray menu and the segmented control, and
// the input's default attribute is the same host as DEFAULT_HOST.
const std::string& vfPingBundle() {
  // The lambda runs once, on the first call, and C++ makes that initialisation safe when several
  // threads arrive together. The hosts are therefore read a single time: a later change in what
  // cmdrun returns would not reach the text.
  static const std::string text = [] {
    // An editable copy, since the template is a constant view. The template is a raw literal, so
    // quotes and sequences such as \n in the script reach the script engine exactly as typed and
    // need no C++ escaping.
    std::string s(bundleHead);
    // Made an array from the start, so an empty list of hosts still dumps as [] and the script's
    // PRESETS.map and PRESETS.includes find an array.
    Json presets = Json::array();
    // Each view becomes a std::string, so the JSON value does not depend on the storage behind the
    // view. The order of the hosts is kept and is the order of the menu entries and of the
    // segments.
    for (std::string_view h : cmdrun::PresetPingHosts()) presets.push_back(std::string(h));
    // Fills two places: the default attribute of the host input and the DEFAULT_HOST string in the
    // script. The text goes in as it is, once inside an XML attribute and once inside a
    // double-quoted JavaScript string, so the host must be free of quotes, backslashes, ampersands
    // and angle brackets. An ordinary host name or IP address meets that.
    replaceAll(s, "@HOST@", cmdrun::DefaultPingHost());
    // The dumped JSON array is also a valid JavaScript array literal, so the marker stands in the
    // script without quotes around it; two hosts a and b become ["a","b"]. The script sits in a
    // CDATA section, so these quotes need no XML escaping, but a host must not contain the
    // sequence that closes CDATA. Running after the host pass means that preset text is never
    // searched for the host marker.
    replaceAll(s, "@PRESETS@", presets.dump());
    return s;
  }();
  return text;
}

}  // namespace vf
