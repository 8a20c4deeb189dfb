// World clock: the time in several cities, as an analogue dial, a digital
// readout, a world list or a dot-matrix clock. Works offline: daylight saving
// is worked out here for the cities that observe it.

const TEXT = {
  zh: {
    name: "世界时钟", description: "多个城市的当前时间，表盘、数字、世界列表与点阵样式", category: "时间",
    style: "样式", styles: ["世界", "表盘", "数字", "点阵"], local: "本地",
    week: ["周日", "周一", "周二", "周三", "周四", "周五", "周六"],
    styleMenu: "表盘样式", refresh: "立即刷新", dayAhead: "+1 天", dayBehind: "−1 天",
  },
  en: {
    name: "World clock", description: "Time in several cities as a dial, digits, a world list or a dot matrix", category: "Time",
    style: "Style", styles: ["World", "Analog", "Digital", "Matrix"], local: "Local",
    week: ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"],
    styleMenu: "Clock style", refresh: "Refresh now", dayAhead: "+1 day", dayBehind: "−1 day",
  },
};
const STYLES = ["world", "analog", "digital", "matrix"];

// Standard offsets in hours and the daylight-saving rule each city follows.
const CITIES = [
  {zh: "北京", en: "Beijing", tag: "BJS", std: 8},
  {zh: "伦敦", en: "London", tag: "LON", std: 0, dst: "eu"},
  {zh: "纽约", en: "New York", tag: "NYC", std: -5, dst: "us"},
  {zh: "东京", en: "Tokyo", tag: "TYO", std: 9},
  {zh: "悉尼", en: "Sydney", tag: "SYD", std: 10, dst: "au"},
];

function text(lang) { return TEXT[lang === "en" ? "en" : "zh"]; }
function pad(n) { return String(n).padStart(2, "0"); }

// The day of the month of the n-th Sunday (n = -1: the last) of a month.
function sunday(year, month, n) {
  if (n > 0) {
    const first = new Date(Date.UTC(year, month, 1)).getUTCDay();
    return 1 + ((7 - first) % 7) + 7 * (n - 1);
  }
  const lastDay = new Date(Date.UTC(year, month + 1, 0));
  return lastDay.getUTCDate() - lastDay.getUTCDay();
}

// The city's offset from UTC in hours at the instant t (ms).
function offsetAt(city, t) {
  const y = new Date(t).getUTCFullYear();
  const hour = 3600000;
  if (city.dst === "eu") {  // last Sunday of March 01:00 UTC to last Sunday of October 01:00 UTC
    const on = Date.UTC(y, 2, sunday(y, 2, -1), 1), off = Date.UTC(y, 9, sunday(y, 9, -1), 1);
    return city.std + (t >= on && t < off ? 1 : 0);
  }
  if (city.dst === "us") {  // second Sunday of March 02:00 to first Sunday of November 02:00, local time
    const on = Date.UTC(y, 2, sunday(y, 2, 2), 2) - city.std * hour;
    const off = Date.UTC(y, 10, sunday(y, 10, 1), 2) - (city.std + 1) * hour;
    return city.std + (t >= on && t < off ? 1 : 0);
  }
  if (city.dst === "au") {  // first Sunday of October 02:00 to first Sunday of April 03:00, local time
    const on = Date.UTC(y, 9, sunday(y, 9, 1), 2) - city.std * hour;
    const off = Date.UTC(y, 3, sunday(y, 3, 1), 3) - (city.std + 1) * hour;
    return city.std + (t >= on || t < off ? 1 : 0);
  }
  return city.std;
}

function clockAt(t, offsetHours) {
  const d = new Date(t + offsetHours * 3600000);
  return {hm: pad(d.getUTCHours()) + ":" + pad(d.getUTCMinutes()), day: Math.floor((t + offsetHours * 3600000) / 86400000)};
}

export function meta(arg) {
  const t = text(arg.lang);
  return {
    name: t.name,
    description: t.description,
    version: "1.0.0",
    icon: "clock",
    category: t.category,
    dims: [{key: "style", label: t.style, options: t.styles.map((label, i) => ({value: i, label}))}],
    menubar: true,
    // The dial keeps time by itself; the city lines and the tray title are
    // texts of a run, so runs follow the clock while it is on screen: once
    // a minute, on the minute, when those texts change.
    live: {sources: [], every: 60},
  };
}

export function render(ctx) {
  const t = text(ctx.lang);
  const lang = ctx.lang === "en" ? "en" : "zh";
  const idx = Math.max(0, Math.min(STYLES.length - 1, Math.round(Number(ctx.view.style ?? 0))));
  const local = new Date(ctx.now + ctx.tzOffset * 1000);
  const localDay = Math.floor((ctx.now + ctx.tzOffset * 1000) / 86400000);
  const zones = CITIES.map((c) => ({label: c[lang], offset: offsetAt(c, ctx.now)}));
  const rows = zones.map((z, i) => {
    const c = clockAt(ctx.now, z.offset);
    const shift = c.day > localDay ? " " + t.dayAhead : c.day < localDay ? " " + t.dayBehind : "";
    // the bar cuts a title past 12 characters: long names go by their city code there
    const tray = z.label.length + 6 > 12 ? CITIES[i].tag : z.label;
    return {label: z.label, tray, hm: c.hm, shift, offset: z.offset};
  });
  // The tray shows the first city whose clock differs from the local one.
  const away = rows.find((r) => r.offset * 3600 !== ctx.tzOffset) || rows[0];
  const localHM = pad(local.getUTCHours()) + ":" + pad(local.getUTCMinutes());
  const date = local.getUTCFullYear() + "-" + pad(local.getUTCMonth() + 1) + "-" + pad(local.getUTCDate());
  return {
    title: t.name,
    icon: "clock",
    big: localHM,
    sub: date + " " + t.week[local.getUTCDay()],
    lines: rows.map((r) => r.label + " " + r.hm + r.shift),
    chart: {type: "clock", clock: {style: STYLES[idx], zones, seconds: STYLES[idx] === "analog"}},
    menubar: {
      title: away.tray + " " + away.hm,
      tooltip: rows.map((r) => r.label + " " + r.hm + r.shift).join("\n"),
      click: "menu",
      icon: "dot",
      refreshSec: 30,
    },
    menu: rows.map((r) => ({label: r.label + "  " + r.hm + r.shift, copy: r.hm}))
      .concat([
        {label: "", separator: true},
        {label: t.styleMenu, items: t.styles.map((label, i) => ({label, action: "set_dim:style=" + i, checked: i === idx}))},
        {label: t.refresh, action: "refresh"},
      ]),
  };
}
