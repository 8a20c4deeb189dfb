// IP & Network: the exit IPv4 address with its location and IP properties,
// a 12-round connectivity matrix to well-known sites, and the split-routing
// summary (which exit each site sees), all from the host's network probe.

const TEXT = {
  zh: {
    name: "IP 与网络看板", description: "出口 IP、归属地与 IP 属性，12 轮连通性矩阵与分流出口", category: "网络",
    view: "明细", views: ["分流", "延迟"], exit: "出口 IP", probes: "连通性", exits: "分流出口", timeout: "超时",
    split: "分流明细", splitDesc: "各站点看到的出口 IP", latency: "延迟明细", latencyDesc: "每个目标 12 轮探测",
    cols: {site: "站点", type: "类型", ip: "IP", geo: "位置", ms: "延迟", name: "目标", ok: "成功", min: "最快", max: "最慢"},
    types: {domestic: "国内", international: "国外"}, risk: {high: "高风险", dc: "机房", low: "低风险"},
    details: {isp: "运营商", asn: "ASN", prop: "IP 属性", source: "来源"}, sites: (n) => n + " 个站点",
    noData: "还没有探测结果", probeFailed: "网络探测失败", copyIP: "复制出口 IP", refresh: "立即刷新", reachable: (a, b) => a + "/" + b + " 可达",
  },
  en: {
    name: "IP & Network", description: "Exit IP, location and IP properties, a 12-round connectivity matrix and split routing", category: "Network",
    view: "Details", views: ["Split", "Latency"], exit: "Exit IP", probes: "Connectivity", exits: "Split exits", timeout: "Timeout",
    split: "Split routing", splitDesc: "The exit IP each site sees", latency: "Latency", latencyDesc: "12 rounds per target",
    cols: {site: "Site", type: "Type", ip: "IP", geo: "Location", ms: "Latency", name: "Target", ok: "OK", min: "Min", max: "Max"},
    types: {domestic: "Domestic", international: "International"}, risk: {high: "High risk", dc: "Datacenter", low: "Low risk"},
    details: {isp: "ISP", asn: "ASN", prop: "IP type", source: "Source"}, sites: (n) => n + (n === 1 ? " site" : " sites"),
    noData: "No probe reading yet", probeFailed: "Network probe failed", copyIP: "Copy exit IP", refresh: "Refresh now", reachable: (a, b) => a + "/" + b + " reachable",
  },
};

function text(lang) { return TEXT[lang === "en" ? "en" : "zh"]; }
function str(v) { return typeof v === "string" ? v : ""; }
// The address with its last part hidden, for the card's masking toggle.
function mask(ip) {
  if (ip.includes(".")) return ip.split(".").slice(0, 2).join(".") + ".*.*";
  if (ip.includes(":")) return ip.split(":").slice(0, 2).join(":") + ":*";
  return ip;
}
// The board paints six brand marks by key and guesses the rest from the
// name; an icon name it does not know would only give a letter badge.
const BRANDS = ["github", "taobao", "weixin", "youtube", "bytedance", "cloudflare"];
function brandIcon(icon) { return BRANDS.includes(str(icon).toLowerCase()) ? str(icon) : ""; }
function ms(v) { return typeof v === "number" && v >= 0 ? v + " ms" : ""; }

export function meta(arg) {
  const t = text(arg.lang);
  return {
    name: t.name,
    description: t.description,
    version: "1.1.1",
    icon: "globe",
    category: t.category,
    defaultSize: "wide",
    needs: ["network"],
    dims: [{key: "detail", label: t.view, options: t.views.map((label, i) => ({value: i, label}))}],
    netprobe: {rounds: 12, includeRisk: true, includeSplit: true},
    menubar: true,
  };
}

export function render(ctx) {
  const t = text(ctx.lang);
  const en = ctx.lang === "en";
  const probe = ctx.netprobe || {};
  const hero = probe.hero || {};
  const ip = str(hero.ip);
  if (!ip && !(Array.isArray(probe.probes) && probe.probes.length)) {
    // The host reports one failure, in English; say it in the card's language.
    const why = probe.error === "network probe failed" ? t.probeFailed : str(probe.error) || t.noData;
    return {title: t.name, icon: "globe", big: "--", sub: why,
      menubar: {title: "IP --", tooltip: why}, menu: [{label: t.refresh, action: "refresh"}]};
  }
  const geo = (x) => str(en ? x.geoEn : x.geoZh) || [x.country, x.region, x.city].filter((s) => typeof s === "string" && s).join(" ");
  const property = (x) => str(en ? x.propertyEn : x.propertyZh);
  const risk = hero.risk || null;
  let badge = "", badgeColor = "";
  if (risk) {
    if (risk.is_abuser || risk.is_tor || risk.is_proxy || risk.is_vpn) { badge = t.risk.high; badgeColor = "#EF4444"; }
    else if (risk.is_datacenter) { badge = t.risk.dc; badgeColor = "#FB923C"; }
    else { badge = t.risk.low; badgeColor = "#22C55E"; }
  }
  const details = [];
  if (hero.isp) details.push({label: t.details.isp, value: str(hero.isp)});
  if (risk && risk.asn) details.push({label: t.details.asn, value: "AS" + risk.asn, sub: str(risk.asOrganization)});
  if (property(hero)) details.push({label: t.details.prop, value: property(hero)});
  if (hero.source) details.push({label: t.details.source, value: str(hero.source)});

  const probes = (Array.isArray(probe.probes) ? probe.probes : []).map((p) => {
    const ok = typeof p.medianMs === "number" && p.medianMs >= 0;
    return {
      name: str(en ? p.enName || p.name : p.name), icon: brandIcon(p.icon), flag: str(p.flag), tag: str(t.types[p.tag] || p.tag),
      latency: ok ? p.medianMs : -1, minMs: ok ? p.minMs : -1, maxMs: ok ? p.maxMs : -1,
      success: p.success || 0, total: p.total || 0, status: ok ? "ok" : "err", text: ok ? "" : t.timeout,
      dots: Array.isArray(p.dots) ? p.dots : [], url: str(p.url),
    };
  });
  const exits = Array.isArray(probe.exits) ? probe.exits : [];
  const splits = Array.isArray(probe.splits) ? probe.splits : [];
  // A pill's details name the sites behind that exit with what each measured;
  // the address itself stays in the pill, where hiding IPs reaches it.
  const siteLine = (name) => {
    const s = splits.find((x) => x.name === name);
    if (!s) return "—";
    return [str(t.types[s.type] || s.type), ms(s.latencyMs)].filter(Boolean).join(" · ") || "—";
  };
  const pills = exits.map((x) => ({
    flag: str(x.countryCode), value: str(x.ip), masked: mask(str(x.ip)), sub: geo(x) + (x.count ? " · " + t.sites(x.count) : ""),
    badge: property(x), mono: true, copy: str(x.ip),
    details: (Array.isArray(x.sites) ? x.sites : []).map((s) => ({label: str(s), value: siteLine(s)})),
  }));
  const view = Math.round(Number(ctx.view.detail ?? 0)) === 1 ? 1 : 0;
  const c = t.cols;
  const detailTable = view === 0 && splits.length > 0
    ? {columns: [{title: c.site}, {title: c.type}, {title: c.ip, format: "badge"}, {title: c.geo}, {title: c.ms, align: "right", format: "number"}],
      rows: splits.map((s) => [str(s.name), str(t.types[s.type] || s.type), str(s.ip) || "—", str(en ? s.geoEn : s.geoZh), ms(s.latencyMs) || "—"]),
      searchable: true, striped: true}
    : {columns: [{title: c.name}, {title: c.ms, align: "right", format: "number"}, {title: c.min, align: "right"}, {title: c.max, align: "right"}, {title: c.ok, align: "right"}],
      rows: probes.map((p) => [p.name, ms(p.latency) || t.timeout, ms(p.minMs), ms(p.maxMs), p.success + "/" + p.total]),
      striped: true};
  const reachable = probes.filter((p) => p.latency >= 0);
  const fastest = reachable.length ? Math.min(...reachable.map((p) => p.latency)) : -1;
  const cc = str(hero.countryCode).toUpperCase();
  return {
    title: t.name,
    icon: "globe",
    big: ip || "--",
    sub: [geo(hero), property(hero)].filter(Boolean).join(" · "),
    chart: {
      type: "bento",
      bento: {
        maskable: true,
        hero: {label: t.exit, flag: str(hero.countryCode), value: ip || "--", masked: mask(ip), location: geo(hero),
          meta: property(hero), badge, badgeColor, copy: ip, details},
        probes: {title: t.probes, columns: 3, items: probes},
        pills: {title: t.exits, columns: 2, items: pills},
        detailTitle: view === 0 && splits.length > 0 ? t.split : t.latency,
        detailDesc: view === 0 && splits.length > 0 ? t.splitDesc : t.latencyDesc,
        detailTable,
      },
    },
    stats: [
      {label: t.probes, value: t.reachable(reachable.length, probes.length), sub: fastest >= 0 ? fastest + " ms" : ""},
      {label: t.exits, value: String(exits.length), sub: ""},
    ],
    menubar: {
      title: (cc ? cc + " " : "") + (fastest >= 0 ? fastest + "ms" : t.timeout),
      tooltip: [ip, geo(hero)].filter(Boolean).join("\n"),
      click: "menu",
      icon: reachable.length === probes.length ? "dot" : "pulse",
      refreshSec: 300,
    },
    menu: [{label: t.copyIP, copy: ip}]
      .concat(exits.filter((x) => x.ip && x.ip !== ip).map((x) => ({label: str(x.ip), sub: geo(x), copy: str(x.ip)})))
      .concat([{label: "", separator: true}, {label: t.refresh, action: "refresh"}]),
  };
}
