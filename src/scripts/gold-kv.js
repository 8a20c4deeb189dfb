// Store gold: live gold prices of banks' gold accounts and of jewellery
// brands' shop counters, against the exchange's spot price, as a status
// panel. The bank and brand quotes refresh live every 15 s.

// The public quote service this card reads, and the quotes it asks for. The
// service answers "var quote_json = {...}" with one object per quote code.
const QUOTES = "https://api.jijinhao.com/quoteCenter/realTime.htm?codes=";
const HEADERS = {Referer: "https://quote.cngold.org/"};
const SPOT = [{code: "JO_9753", zh: "上金所 Au99.99", en: "SGE Au99.99"}];
const BANKS = [
  {code: "JO_42660", zh: "工商银行 积存金", en: "ICBC gold account"},
  {code: "JO_42657", zh: "建设银行 易存金", en: "CCB gold account"},
  {code: "JO_42658", zh: "中国银行 积存金", en: "BOC gold account"},
  {code: "JO_42659", zh: "农业银行 存金通", en: "ABC gold account"},
];
const BRANDS = [
  {code: "JO_42625", zh: "周大福", en: "Chow Tai Fook"},
  {code: "JO_42626", zh: "老凤祥", en: "Lao Feng Xiang"},
  {code: "JO_42627", zh: "周生生", en: "Chow Sang Sang"},
  {code: "JO_42628", zh: "六福珠宝", en: "Luk Fook"},
  {code: "JO_42629", zh: "菜百首饰", en: "Cai Bai"},
];
const codes = (list) => QUOTES + list.map((q) => q.code).join(",");

const TEXT = {
  zh: {
    name: "门市金价", description: "银行积存金与金店门市金价，每 15 秒刷新", category: "金融",
    view: "显示", views: ["全部", "银行", "品牌"], unit: "元/克", banks: "银行均价", brands: "品牌均价",
    premium: "品牌溢价", vsSpot: "较上金所", noData: "暂时取不到金价", copy: "复制读数", refresh: "立即刷新", gold: "金",
  },
  en: {
    name: "Store gold", description: "Bank gold accounts and jewellers' counter prices, every 15 s", category: "Finance",
    view: "Show", views: ["All", "Banks", "Brands"], unit: "CNY/g", banks: "Banks avg", brands: "Brands avg",
    premium: "Brand premium", vsSpot: "vs SGE", noData: "No gold prices right now", copy: "Copy reading", refresh: "Refresh now", gold: "Au",
  },
};

function text(lang) { return TEXT[lang === "en" ? "en" : "zh"]; }
function num(v) { const n = typeof v === "string" ? Number(v) : v; return typeof n === "number" && Number.isFinite(n) && n > 0 ? n : undefined; }
function signed(v, digits) { return (v >= 0 ? "+" : "−") + Math.abs(v).toFixed(digits); }
function avg(list) { return list.length ? list.reduce((a, q) => a + q.price, 0) / list.length : undefined; }

// The quotes of one answer, in the order asked for; unknown codes are skipped.
function quotes(answer, list, lang) {
  if (!answer || typeof answer !== "object" || typeof answer.error === "string") return [];
  const out = [];
  for (const q of list) {
    const a = answer[q.code];
    const p = a && num(a.q63 ?? a.q1);
    if (p === undefined) continue;
    const change = typeof a.q70 === "number" ? a.q70 : undefined;
    let pct = typeof a.q80 === "number" ? a.q80 : undefined;
    if (pct === undefined && change !== undefined && p - change > 0) pct = (change / (p - change)) * 100;
    const name = lang === "zh" && typeof a.showName === "string" && a.showName ? a.showName : q[lang];
    out.push({name, price: p, pct});
  }
  return out;
}

export function meta(arg) {
  const t = text(arg.lang);
  return {
    name: t.name,
    description: t.description,
    version: "1.0.0",
    icon: "coins",
    category: t.category,
    needs: ["network"],
    dims: [{key: "view", label: t.view, options: t.views.map((label, i) => ({value: i, label}))}],
    sources: {
      spot: {url: codes(SPOT), headers: HEADERS},
      banks: {url: codes(BANKS), headers: HEADERS},
      brands: {url: codes(BRANDS), headers: HEADERS},
    },
    live: {sources: ["banks", "brands"], every: 15},
    menubar: true,
  };
}

export function render(ctx) {
  const t = text(ctx.lang);
  const lang = ctx.lang === "en" ? "en" : "zh";
  const view = Math.round(Number(ctx.view.view ?? 0));
  const spot = quotes(ctx.sources.spot, SPOT, lang)[0];
  const banks = quotes(ctx.sources.banks, BANKS, lang);
  const brands = quotes(ctx.sources.brands, BRANDS, lang);
  const shown = view === 1 ? banks : view === 2 ? brands : banks.concat(brands);
  const head = spot || banks[0] || brands[0];
  if (!head) {
    const why = [ctx.sources.spot, ctx.sources.banks, ctx.sources.brands].find((a) => a && typeof a.error === "string");
    return {title: t.name, icon: "coins", big: "--", sub: why ? why.error : t.noData,
      menubar: {title: t.gold + " --", tooltip: t.noData}, menu: [{label: t.refresh, action: "refresh"}]};
  }
  // Rising prices are red and falling ones green, as Chinese quotes show them.
  const tone = (pct) => pct === undefined ? "" : pct >= 0 ? "#EF4444" : "#22C55E";
  const kv = shown.map((q) => ({
    label: q.name,
    value: q.price.toFixed(2),
    sub: spot && q !== spot ? t.vsSpot + " " + signed(q.price - spot.price, 2) : t.unit,
    badge: q.pct !== undefined ? signed(q.pct, 2) + "%" : "",
    color: tone(q.pct),
  }));
  const stats = [];
  const bankAvg = avg(banks), brandAvg = avg(brands);
  if (bankAvg !== undefined) stats.push({label: t.banks, value: bankAvg.toFixed(2), sub: t.unit});
  if (brandAvg !== undefined) stats.push({label: t.brands, value: brandAvg.toFixed(2), sub: t.unit});
  if (brandAvg !== undefined && spot) stats.push({label: t.premium, value: signed(brandAvg - spot.price, 2), sub: t.unit});
  const all = [head].concat(shown.filter((q) => q !== head));
  return {
    title: t.name,
    icon: "coins",
    big: head.price.toFixed(2),
    sub: head.name + " · " + t.unit + (head.pct !== undefined ? " · " + signed(head.pct, 2) + "%" : ""),
    lines: all.map((q) => q.name + " " + q.price.toFixed(2)),
    chart: {type: "kv", kv},
    stats,
    menubar: {
      title: t.gold + " " + head.price.toFixed(2),
      tooltip: all.map((q) => q.name + " " + q.price.toFixed(2)).join("\n"),
      mono: true,
      click: "menu",
      icon: head.pct !== undefined && head.pct < 0 ? "down" : "up",
      refreshSec: 60,
    },
    menu: [{label: t.copy, action: "copy_headline"}, {label: "", separator: true}]
      .concat(all.map((q) => ({label: q.name, badge: q.price.toFixed(2), copy: q.price.toFixed(2)})))
      .concat([
        {label: "", separator: true},
        {label: t.view, items: t.views.map((label, i) => ({label, action: "set_dim:view=" + i, checked: i === view}))},
        {label: t.refresh, action: "refresh"},
      ]),
  };
}
