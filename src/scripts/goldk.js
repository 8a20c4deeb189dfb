// Gold candles: gold prices entered by hand (yuan per gram, the metric
// "gold"), grouped by the host into candles of the chosen period. No network.

const TEXT = {
  zh: {
    name: "金价 K 线", description: "手动录入的金价，按小时、日、周或月聚合成 K 线", category: "金融",
    input: "金价", unit: "元/克", period: "周期", periods: ["日", "周", "月", "小时"],
    empty: "还没有金价记录", hint: "点 + 录入今天的金价",
    last: "较上一笔", high: "最高", low: "最低", count: "笔数",
  },
  en: {
    name: "Gold candles", description: "Gold prices entered by hand, as hourly, daily, weekly or monthly candles", category: "Finance",
    input: "Gold", unit: "CNY/g", period: "Period", periods: ["Day", "Week", "Month", "Hour"],
    empty: "No gold prices yet", hint: "Press + to enter today's price",
    last: "vs previous", high: "High", low: "Low", count: "Entries",
  },
};
// Candle periods in seconds; -1 is one calendar month.
const PERIODS = [86400, 604800, -1, 3600];
const LIMIT = 60;

function text(lang) { return TEXT[lang === "en" ? "en" : "zh"]; }

export function meta(arg) {
  const t = text(arg.lang);
  return {
    name: t.name,
    description: t.description,
    version: "1.0.0",
    icon: "candlestick-chart",
    category: t.category,
    dims: [{key: "period", label: t.period, options: PERIODS.map((value, i) => ({value, label: t.periods[i]}))}],
    inputs: [{metric: "gold", label: t.input, unit: t.unit, step: 0.1}],
  };
}

export function render(ctx) {
  const t = text(ctx.lang);
  const period = PERIODS.includes(Number(ctx.view.period)) ? Number(ctx.view.period) : PERIODS[0];
  const ticks = (ctx.metrics.gold || []).filter((p) => typeof p.v === "number").sort((a, b) => a.t - b.t);
  if (ticks.length === 0) {
    return {title: t.name, icon: "candlestick-chart", big: "--", sub: t.empty + " · " + t.hint};
  }
  const last = ticks[ticks.length - 1].v;
  const prev = ticks.length > 1 ? ticks[ticks.length - 2].v : last;
  const delta = last - prev;
  const values = ticks.map((p) => p.v);
  return {
    title: t.name,
    icon: "candlestick-chart",
    big: last.toFixed(2),
    sub: t.unit + " · " + t.last + " " + (delta >= 0 ? "+" : "−") + Math.abs(delta).toFixed(2),
    chart: {type: "candle", ticks, period, limit: LIMIT},
    stats: [
      {label: t.high, value: Math.max(...values).toFixed(2), sub: t.unit},
      {label: t.low, value: Math.min(...values).toFixed(2), sub: t.unit},
      {label: t.count, value: String(values.length), sub: ""},
    ],
  };
}
