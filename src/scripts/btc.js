// Crypto: spot price of a chosen coin in USDT, a live price line built from a
// ticker asked every 5 s (its last 180 answers), daily candles and the
// perpetual contract's funding rate.

// The public services this card reads; the second host of each pair mirrors
// the first's market data.
const SPOT = "https://api.binance.com/api/v3/";
const SPOT_MIRROR = "https://data-api.binance.vision/api/v3/";
const FUTURES = "https://fapi.binance.com/fapi/v1/";

const COINS = ["BTC", "ETH", "SOL", "BNB", "XRP", "DOGE"];
const HISTORY = 180;

const TEXT = {
  zh: {
    name: "加密货币", description: "现价、实时走势、日 K 与资金费率", category: "金融",
    coin: "币种", view: "视图", views: ["实时", "日 K"], high: "24h 最高", low: "24h 最低", funding: "资金费率",
    volume: "24h 成交额", noData: "暂时取不到行情", change: "24h",
  },
  en: {
    name: "Crypto", description: "Spot price, live line, daily candles and funding rate", category: "Finance",
    coin: "Coin", view: "View", views: ["Live", "Daily"], high: "24h high", low: "24h low", funding: "Funding",
    volume: "24h volume", noData: "No market data right now", change: "24h",
  },
};

function text(lang) { return TEXT[lang === "en" ? "en" : "zh"]; }
function pad(n) { return String(n).padStart(2, "0"); }
function num(v) { const n = typeof v === "string" ? Number(v) : v; return typeof n === "number" && Number.isFinite(n) ? n : undefined; }
function price(v) { return v >= 1000 ? v.toFixed(1) : v >= 1 ? v.toFixed(3) : v.toFixed(5); }
function compact(v) {
  if (v >= 1e9) return (v / 1e9).toFixed(2) + "B";
  if (v >= 1e6) return (v / 1e6).toFixed(2) + "M";
  return v.toFixed(0);
}

export function meta(arg) {
  const t = text(arg.lang);
  const pair = "?symbol={coin}USDT";
  const mirrored = (path) => [SPOT + path, SPOT_MIRROR + path];
  return {
    name: t.name,
    description: t.description,
    version: "1.0.0",
    icon: "bitcoin",
    category: t.category,
    needs: ["network"],
    dims: [{key: "view", label: t.view, options: t.views.map((label, i) => ({value: i, label}))}],
    vars: [{key: "coin", label: t.coin, default: "BTC", options: COINS.map((c) => ({value: c, label: c}))}],
    sources: {
      spot: mirrored("ticker/24hr" + pair),
      ticker: mirrored("ticker/price" + pair),
      daily: mirrored("klines" + pair + "&interval=1d&limit=90"),
      funding: FUTURES + "premiumIndex" + pair,
    },
    history: ["ticker"],
    historyLimit: HISTORY,
    live: {sources: ["ticker"], every: 5},
  };
}

export function render(ctx) {
  const t = text(ctx.lang);
  const coin = COINS.includes(ctx.vars.coin) ? ctx.vars.coin : COINS[0];
  const view = Math.round(Number(ctx.view.view ?? 0)) === 1 ? 1 : 0;
  const local = (ms) => new Date(ms + ctx.tzOffset * 1000);
  const spot = ctx.sources.spot || {};
  const ticker = ctx.sources.ticker || {};
  const funding = ctx.sources.funding || {};

  // Past ticker answers, oldest first, then the current one when newer.
  const line = [];
  for (const h of ctx.history.ticker || []) {
    const p = num(h.v && h.v.price);
    if (p !== undefined && (!h.v.symbol || h.v.symbol === coin + "USDT")) line.push({t: h.t, v: p});
  }
  const now = num(ticker.price) ?? num(spot.lastPrice);
  const at = (ctx.sourceInfo.ticker && ctx.sourceInfo.ticker.t) || ctx.now;
  if (now !== undefined && (line.length === 0 || line[line.length - 1].t < at)) line.push({t: at, v: now});
  const live = line.slice(-HISTORY);

  const candles = (Array.isArray(ctx.sources.daily) ? ctx.sources.daily : [])
    .filter((k) => Array.isArray(k) && k.length >= 5)
    .map((k) => ({t: k[0], o: num(k[1]), h: num(k[2]), l: num(k[3]), c: num(k[4])}))
    .filter((k) => [k.o, k.h, k.l, k.c].every((v) => v !== undefined));

  if (now === undefined && candles.length === 0) {
    const why = [spot, ticker].find((a) => typeof a.error === "string" || typeof a.msg === "string");
    return {title: coin + "/USDT", icon: "bitcoin", big: "--", sub: why ? String(why.error || why.msg) : t.noData};
  }
  const last = now ?? candles[candles.length - 1].c;
  const pct = num(spot.priceChangePercent);
  const stats = [];
  const high = num(spot.highPrice), low = num(spot.lowPrice), volume = num(spot.quoteVolume), rate = num(funding.lastFundingRate);
  if (high !== undefined) stats.push({label: t.high, value: price(high), sub: "USDT"});
  if (low !== undefined) stats.push({label: t.low, value: price(low), sub: "USDT"});
  if (rate !== undefined) stats.push({label: t.funding, value: (rate * 100).toFixed(4) + "%", sub: coin + "USDT"});
  if (volume !== undefined) stats.push({label: t.volume, value: compact(volume), sub: "USDT"});

  let chart;
  if (view === 1 && candles.length > 0) {
    const label = (ms) => { const d = local(ms); return pad(d.getUTCMonth() + 1) + "-" + pad(d.getUTCDate()); };
    chart = {type: "candle", labels: candles.map((k) => label(k.t)), candles: candles.map((k) => ({o: k.o, h: k.h, l: k.l, c: k.c}))};
  } else {
    const label = (ms) => { const d = local(ms); return pad(d.getUTCHours()) + ":" + pad(d.getUTCMinutes()) + ":" + pad(d.getUTCSeconds()); };
    const pts = live.length > 1 ? live : candles.map((k) => ({t: k.t, v: k.c}));
    chart = {type: "line", labels: pts.map((p) => label(p.t)), series: [{name: coin + "/USDT", color: "#FFB74D", points: pts.map((p) => p.v)}]};
  }
  return {
    title: coin + "/USDT",
    icon: "bitcoin",
    big: price(last),
    sub: pct !== undefined ? t.change + " " + (pct >= 0 ? "+" : "−") + Math.abs(pct).toFixed(2) + "%" : "USDT",
    chart,
    stats,
  };
}
