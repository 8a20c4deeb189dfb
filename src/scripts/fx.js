// Live FX: ten currencies against the yuan. The chosen currency gets an
// intraday chart (refreshed live every 30 s) and 7, 30 and 90-day charts;
// every rate service has fallbacks that answer in their own shapes.

// The public services this card reads, in one place.
const YAHOO = "https://query1.finance.yahoo.com/v8/finance/chart/";
const YAHOO_2 = "https://query2.finance.yahoo.com/v8/finance/chart/";
const FRANKFURTER = "https://api.frankfurter.app/";
const ER_API = "https://open.er-api.com/v6/latest/CNY";
const CURRENCY_API = "https://cdn.jsdelivr.net/npm/@fawazahmed0/currency-api@latest/v1/currencies/cny.json";
const HEADERS = {"User-Agent": "Mozilla/5.0 (compatible; Vellumfield)", "Accept": "application/json"};

const CURRENCIES = [
  {code: "USD", zh: "美元", en: "US dollar"},
  {code: "EUR", zh: "欧元", en: "Euro"},
  {code: "JPY", zh: "日元", en: "Japanese yen", per: 100},
  {code: "GBP", zh: "英镑", en: "Pound sterling"},
  {code: "HKD", zh: "港币", en: "Hong Kong dollar"},
  {code: "AUD", zh: "澳元", en: "Australian dollar"},
  {code: "CAD", zh: "加元", en: "Canadian dollar"},
  {code: "CHF", zh: "瑞士法郎", en: "Swiss franc"},
  {code: "SGD", zh: "新加坡元", en: "Singapore dollar"},
  {code: "KRW", zh: "韩元", en: "Korean won", per: 100},
];
const RANGES = [0, 7, 30, 90];

const TEXT = {
  zh: {
    name: "实时汇率", description: "十种货币兑人民币，日内与 7、30、90 天走势", category: "金融",
    range: "区间", ranges: ["日内", "7 天", "30 天", "90 天"], base: "币种", baseHelp: "折算成人民币的外币",
    vsClose: "较昨收", high: "最高", low: "最低", change: "区间涨跌", noData: "暂时取不到汇率",
    perUnit: (n) => n > 1 ? "每 " + n + " 单位" : "", copy: "复制读数", refresh: "立即刷新", updated: "更新于",
  },
  en: {
    name: "Live FX", description: "Ten currencies against the yuan: intraday, 7, 30 and 90 days", category: "Finance",
    range: "Range", ranges: ["Intraday", "7 d", "30 d", "90 d"], base: "Currency", baseHelp: "The currency priced in yuan",
    vsClose: "vs prev. close", high: "High", low: "Low", change: "Change", noData: "No exchange rates right now",
    perUnit: (n) => n > 1 ? "per " + n : "", copy: "Copy reading", refresh: "Refresh now", updated: "Updated",
  },
};

function text(lang) { return TEXT[lang === "en" ? "en" : "zh"]; }
function pad(n) { return String(n).padStart(2, "0"); }
function fixed(v) { return v >= 100 ? v.toFixed(2) : v.toFixed(4); }
function signed(v, digits) { return (v >= 0 ? "+" : "−") + Math.abs(v).toFixed(digits); }
function failed(answer) { return !answer || typeof answer !== "object" || typeof answer.error === "string"; }

// Closing prices (and the session's quote) from a chart answer, or from a
// time-series answer of the fallback service.
function series(answer) {
  if (failed(answer)) return null;
  const r = answer.chart && answer.chart.result && answer.chart.result[0];
  if (r) {
    const ts = r.timestamp || [];
    const close = ((r.indicators && r.indicators.quote && r.indicators.quote[0]) || {}).close || [];
    const points = [];
    ts.forEach((s, i) => { if (typeof close[i] === "number") points.push({t: s * 1000, v: close[i]}); });
    const m = r.meta || {};
    return {points, price: m.regularMarketPrice, prev: m.chartPreviousClose ?? m.previousClose};
  }
  if (answer.rates && typeof answer.rates === "object" && answer.base !== "CNY") {
    const points = Object.keys(answer.rates).sort()
      .filter((d) => answer.rates[d] && typeof answer.rates[d].CNY === "number")
      .map((d) => ({t: Date.parse(d + "T00:00:00Z"), v: answer.rates[d].CNY}));
    return {points};
  }
  return null;
}

// Yuan per unit of each currency, from any of the three rate services.
function yuanRates(answer) {
  if (failed(answer)) return {};
  let perYuan = {};
  if (answer.rates && typeof answer.rates === "object") perYuan = answer.rates;
  else if (answer.cny && typeof answer.cny === "object") {
    for (const k of Object.keys(answer.cny)) perYuan[k.toUpperCase()] = answer.cny[k];
  }
  const out = {};
  for (const c of CURRENCIES) {
    const r = perYuan[c.code];
    if (typeof r === "number" && r > 0) out[c.code] = 1 / r;
  }
  return out;
}

export function meta(arg) {
  const t = text(arg.lang);
  const lang = arg.lang === "en" ? "en" : "zh";
  const chart = (host, range, interval) => ({url: host + "{base}CNY=X?range=" + range + "&interval=" + interval, headers: HEADERS});
  return {
    name: t.name,
    description: t.description,
    version: "1.0.0",
    icon: "banknote",
    category: t.category,
    needs: ["network"],
    dims: [{key: "range", label: t.range, options: RANGES.map((value, i) => ({value, label: t.ranges[i]}))}],
    vars: [{
      key: "base", label: t.base, default: "USD", help: t.baseHelp,
      options: CURRENCIES.map((c) => ({value: c.code, label: c[lang] + " " + c.code})),
    }],
    sources: {
      intraday: [chart(YAHOO, "1d", "5m"), chart(YAHOO_2, "1d", "5m")],
      daily: [chart(YAHOO, "3mo", "1d"), FRANKFURTER + "{start}..{end}?from={base}&to=CNY"],
      rates: [ER_API, FRANKFURTER + "latest?from=CNY", CURRENCY_API],
    },
    live: {sources: ["intraday"], every: 30},
    menubar: true,
  };
}

export function render(ctx) {
  const t = text(ctx.lang);
  const lang = ctx.lang === "en" ? "en" : "zh";
  const base = CURRENCIES.find((c) => c.code === ctx.vars.base) || CURRENCIES[0];
  const per = base.per || 1;
  const range = RANGES.includes(Number(ctx.view.range)) ? Number(ctx.view.range) : 0;
  const intraday = series(ctx.sources.intraday);
  const daily = series(ctx.sources.daily);
  const rates = yuanRates(ctx.sources.rates);
  const local = (ms) => new Date(ms + ctx.tzOffset * 1000);

  const dailyPoints = daily ? daily.points : [];
  const intradayPoints = intraday ? intraday.points : [];
  let price = intraday && typeof intraday.price === "number" ? intraday.price : undefined;
  if (price === undefined && intradayPoints.length) price = intradayPoints[intradayPoints.length - 1].v;
  if (price === undefined && dailyPoints.length) price = dailyPoints[dailyPoints.length - 1].v;
  if (price === undefined) price = rates[base.code];
  let prev = intraday && typeof intraday.prev === "number" ? intraday.prev : undefined;
  if (prev === undefined && dailyPoints.length > 1) prev = dailyPoints[dailyPoints.length - 2].v;
  if (price !== undefined) rates[base.code] = price;

  const pair = base.code + "/CNY";
  if (price === undefined) {
    const why = [ctx.sources.intraday, ctx.sources.daily, ctx.sources.rates].find((a) => a && typeof a.error === "string");
    return {title: t.name, icon: "banknote", big: "--", sub: pair + " · " + (why ? why.error : t.noData),
      menubar: {title: base.code + " --", tooltip: t.noData}, menu: [{label: t.refresh, action: "refresh"}]};
  }

  let points = intradayPoints, label = (p) => { const d = local(p.t); return pad(d.getUTCHours()) + ":" + pad(d.getUTCMinutes()); };
  if (range > 0 || points.length < 2) {
    const from = ctx.now - (range || 7) * 86400000;
    points = dailyPoints.filter((p) => p.t >= from);
    label = (p) => { const d = local(p.t); return pad(d.getUTCMonth() + 1) + "-" + pad(d.getUTCDate()); };
  }
  const values = points.map((p) => p.v * per);
  const shown = price * per;
  const lines = CURRENCIES.filter((c) => rates[c.code] !== undefined)
    .map((c) => c.code + " " + fixed(rates[c.code] * (c.per || 1)) + (c.per ? " /" + c.per : ""));
  const stats = values.length ? [
    {label: t.high, value: fixed(Math.max(...values)), sub: t.ranges[RANGES.indexOf(range)]},
    {label: t.low, value: fixed(Math.min(...values)), sub: t.ranges[RANGES.indexOf(range)]},
    {label: t.change, value: signed((values[values.length - 1] / values[0] - 1) * 100, 2) + "%", sub: pair},
  ] : [];
  let sub = pair + (per > 1 ? " · " + t.perUnit(per) : "");
  if (prev !== undefined && prev > 0) {
    sub += " · " + t.vsClose + " " + signed((price - prev) * per, shown >= 100 ? 2 : 4) + " (" + signed((price / prev - 1) * 100, 2) + "%)";
  }
  const info = ctx.sourceInfo.intraday || {};
  const updated = info.t ? local(info.t) : null;
  return {
    title: t.name,
    icon: "banknote",
    big: fixed(shown),
    sub,
    lines,
    chart: {type: "line", labels: points.map(label), series: [{name: pair, color: "#38BDF8", points: values}]},
    stats,
    menubar: {
      title: base.code + " " + fixed(shown),
      tooltip: pair + " " + fixed(shown) + (updated ? "\n" + t.updated + " " + pad(updated.getUTCHours()) + ":" + pad(updated.getUTCMinutes()) : ""),
      mono: true,
      click: "menu",
      icon: prev !== undefined && price < prev ? "down" : "up",
      refreshSec: 60,
    },
    menu: [{label: t.copy, action: "copy_headline"}, {label: "", separator: true}]
      .concat(CURRENCIES.map((c) => ({
        label: c[lang] + " " + c.code,
        badge: rates[c.code] !== undefined ? fixed(rates[c.code] * (c.per || 1)) : "--",
        action: "set_var:base=" + c.code,
        checked: c.code === base.code,
      })))
      .concat([{label: "", separator: true}, {label: t.refresh, action: "refresh"}]),
  };
}
