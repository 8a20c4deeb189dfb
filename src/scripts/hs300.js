// Index daily candles: daily candles of a stock index chosen by a variable
// (the CSI 300 unless changed) from a free market-data service.

// The public service this card reads. fields2 asks for date, open, close,
// high, low, volume and turnover per day; lmt is the number of days.
const KLINE = "https://push2his.eastmoney.com/api/qt/stock/kline/get";

const INDEXES = [
  {id: "1.000300", zh: "沪深300", en: "CSI 300"},
  {id: "1.000001", zh: "上证指数", en: "SSE Composite"},
  {id: "0.399001", zh: "深证成指", en: "SZSE Component"},
  {id: "0.399006", zh: "创业板指", en: "ChiNext"},
  {id: "1.000905", zh: "中证500", en: "CSI 500"},
  {id: "1.000016", zh: "上证50", en: "SSE 50"},
  {id: "1.000688", zh: "科创50", en: "STAR 50"},
];
const COUNTS = [60, 120, 250];

const TEXT = {
  zh: {
    name: "指数日 K", description: "所选指数的日 K 线，默认沪深300", category: "金融",
    index: "指数", days: "天数", count: (n) => n + " 日", open: "开盘", high: "最高", low: "最低", turnover: "成交额",
    money: (v) => (v / 1e8).toFixed(0) + " 亿", noData: "暂时取不到行情",
  },
  en: {
    name: "Index daily candles", description: "Daily candles of the chosen index, the CSI 300 by default", category: "Finance",
    index: "Index", days: "Days", count: (n) => n + " d", open: "Open", high: "High", low: "Low", turnover: "Turnover",
    money: (v) => (v / 1e9).toFixed(1) + " bn", noData: "No market data right now",
  },
};

function text(lang) { return TEXT[lang === "en" ? "en" : "zh"]; }
function signed(v, digits) { return (v >= 0 ? "+" : "−") + Math.abs(v).toFixed(digits); }

export function meta(arg) {
  const t = text(arg.lang);
  const lang = arg.lang === "en" ? "en" : "zh";
  return {
    name: t.name,
    description: t.description,
    version: "1.0.0",
    icon: "candlestick-chart",
    category: t.category,
    needs: ["network"],
    dims: [{key: "days", label: t.days, options: COUNTS.map((value) => ({value, label: t.count(value)}))}],
    vars: [{key: "index", label: t.index, default: INDEXES[0].id, options: INDEXES.map((x) => ({value: x.id, label: x[lang]}))}],
    sources: {
      kline: {
        url: KLINE,
        query: {secid: "{index}", fields1: "f1,f2,f3", fields2: "f51,f52,f53,f54,f55,f56,f57", klt: "101", fqt: "1", end: "20500101", lmt: "250"},
      },
    },
  };
}

export function render(ctx) {
  const t = text(ctx.lang);
  const lang = ctx.lang === "en" ? "en" : "zh";
  const index = INDEXES.find((x) => x.id === ctx.vars.index) || INDEXES[0];
  const count = COUNTS.includes(Number(ctx.view.days)) ? Number(ctx.view.days) : COUNTS[0];
  const answer = ctx.sources.kline;
  const data = answer && answer.data;
  const rows = [];
  for (const line of (data && Array.isArray(data.klines) ? data.klines : [])) {
    const f = String(line).split(",");
    const [o, c, h, l] = [f[1], f[2], f[3], f[4]].map(Number);
    if (f.length < 5 || ![o, c, h, l].every(Number.isFinite)) continue;
    rows.push({date: f[0], o, h, l, c, amount: Number(f[6])});
  }
  const name = (data && typeof data.name === "string" && lang === "zh" && data.name) || index[lang];
  if (rows.length === 0) {
    const why = answer && typeof answer.error === "string" ? answer.error : t.noData;
    return {title: name, icon: "candlestick-chart", big: "--", sub: why};
  }
  const shown = rows.slice(-count);
  const last = rows[rows.length - 1];
  const prevClose = rows.length > 1 ? rows[rows.length - 2].c : (data.preKPrice ?? last.o);
  const change = last.c - prevClose;
  const stats = [
    {label: t.open, value: last.o.toFixed(2), sub: last.date},
    {label: t.high, value: last.h.toFixed(2), sub: ""},
    {label: t.low, value: last.l.toFixed(2), sub: ""},
  ];
  if (Number.isFinite(last.amount) && last.amount > 0) stats.push({label: t.turnover, value: t.money(last.amount), sub: ""});
  return {
    title: name,
    icon: "candlestick-chart",
    big: last.c.toFixed(2),
    sub: signed(change, 2) + " (" + signed((change / prevClose) * 100, 2) + "%) · " + last.date,
    chart: {
      type: "candle",
      labels: shown.map((r) => r.date),
      xLabels: [shown[0].date, shown[shown.length - 1].date],
      candles: shown.map((r) => ({o: r.o, h: r.h, l: r.l, c: r.c})),
    },
    stats,
  };
}
