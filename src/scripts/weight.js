// Weight log: the metric "weight" entered by hand, drawn as a dot chart.
// Reads no network; the values come from ctx.metrics.weight (kilograms).

const TEXT = {
  zh: {
    name: "体重记录", description: "手动记录体重，按时间画成散点图", category: "生活",
    input: "体重", range: "范围", days: (n) => n + " 天", all: "全部",
    empty: "还没有体重记录", hint: "点 + 记下今天的体重",
    low: "最低", high: "最高", avg: "平均", count: (n) => n + " 条",
    since: (d) => "较 " + d + " 天前", first: "较第一条",
  },
  en: {
    name: "Weight log", description: "Weight entered by hand, drawn as dots over time", category: "Life",
    input: "Weight", range: "Range", days: (n) => n + " days", all: "All",
    empty: "No weight entries yet", hint: "Press + to log today's weight",
    low: "Low", high: "High", avg: "Average", count: (n) => n + (n === 1 ? " entry" : " entries"),
    since: (d) => "vs " + d + " days ago", first: "vs first entry",
  },
};
const KG_PER_LB = 0.45359237;
const DAY = 86400000;

function text(lang) { return TEXT[lang === "en" ? "en" : "zh"]; }
function pad(n) { return String(n).padStart(2, "0"); }
function stamp(t, tz) {
  const d = new Date(t + tz * 1000);
  return pad(d.getUTCMonth() + 1) + "-" + pad(d.getUTCDate()) + " " + pad(d.getUTCHours()) + ":" + pad(d.getUTCMinutes());
}
function signed(v) { return (v > 0 ? "+" : v < 0 ? "−" : "±") + Math.abs(v).toFixed(1); }

export function meta(arg) {
  const t = text(arg.lang);
  return {
    name: t.name,
    description: t.description,
    version: "1.0.0",
    icon: "scale",
    category: t.category,
    dims: [{
      key: "days", label: t.range,
      options: [30, 90, 365].map((n) => ({value: n, label: t.days(n)})).concat([{value: 0, label: t.all}]),
    }],
    inputs: [{metric: "weight", label: t.input, unit: "kg", step: 0.1}],
  };
}

export function render(ctx) {
  const t = text(ctx.lang);
  const lb = ctx.settings.weightUnit === "lb";
  const unit = lb ? "lb" : "kg";
  const conv = (kg) => Math.round((lb ? kg / KG_PER_LB : kg) * 10) / 10;
  const days = Number(ctx.view.days ?? 30);
  const from = days > 0 ? ctx.now - days * DAY : -Infinity;
  const points = (ctx.metrics.weight || [])
    .filter((p) => typeof p.v === "number" && p.t >= from && p.t <= ctx.now + DAY)
    .sort((a, b) => a.t - b.t);
  if (points.length === 0) {
    return {title: t.name, icon: "scale", big: "--", sub: t.empty + " · " + t.hint};
  }
  const values = points.map((p) => conv(p.v));
  const last = values[values.length - 1];
  const delta = last - values[0];
  const avg = values.reduce((a, b) => a + b, 0) / values.length;
  return {
    title: t.name,
    icon: "scale",
    big: last.toFixed(1),
    sub: unit + " · " + (days > 0 ? t.since(days) : t.first) + " " + signed(delta),
    chart: {
      type: "dot",
      labels: points.map((p) => stamp(p.t, ctx.tzOffset)),
      series: [{name: t.input + " (" + unit + ")", color: "#4FC3F7", points: values}],
    },
    stats: [
      {label: t.low, value: Math.min(...values).toFixed(1), sub: unit},
      {label: t.high, value: Math.max(...values).toFixed(1), sub: unit},
      {label: t.avg, value: avg.toFixed(1), sub: t.count(values.length)},
    ],
  };
}
