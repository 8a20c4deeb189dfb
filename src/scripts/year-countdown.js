// Year & milestones: how long until the next year, the end of this month,
// the end of this quarter and the next weekend, each with an elapsed-time
// bar from the start of its period. Works offline, in the local time zone.

const TEXT = {
  zh: {
    name: "年度与节日倒计时", description: "距新年、月末、季末与周末还有多久", category: "时间",
    style: "样式", styles: ["渐变", "霓虹", "纯色"],
    year: (y) => y + " 新年", month: "本月结束", quarter: (q) => "第 " + q + " 季度结束", weekend: "周末",
    weekendNow: "周末进行中，下一个周末", passed: (p) => "已过 " + p + "%",
    days: (n) => n + " 天", hours: (n) => n + " 小时", yearSub: (y, p) => y + " 年已过 " + p + "%",
  },
  en: {
    name: "Year & milestones", description: "Time left until the new year, the month's end, the quarter's end and the weekend", category: "Time",
    style: "Style", styles: ["Gradient", "Neon", "Solid"],
    year: (y) => "New Year " + y, month: "End of month", quarter: (q) => "End of Q" + q, weekend: "Weekend",
    weekendNow: "It's the weekend; next one", passed: (p) => p + "% gone",
    days: (n) => n + (n === 1 ? " day" : " days"), hours: (n) => n + " h", yearSub: (y, p) => p + "% of " + y + " gone",
  },
};
const STYLES = ["gradient", "neon", "solid"];
const DAY = 86400000;

function text(lang) { return TEXT[lang === "en" ? "en" : "zh"]; }
function pad(n) { return String(n).padStart(2, "0"); }

export function meta(arg) {
  const t = text(arg.lang);
  return {
    name: t.name,
    description: t.description,
    version: "1.0.0",
    icon: "hourglass",
    category: t.category,
    dims: [{key: "style", label: t.style, options: t.styles.map((label, i) => ({value: i, label}))}],
  };
}

export function render(ctx) {
  const t = text(ctx.lang);
  const style = STYLES[Math.max(0, Math.min(2, Math.round(Number(ctx.view.style ?? 0))))];
  const tz = ctx.tzOffset * 1000;
  // Local midnight of a calendar day (month may overflow, as Date.UTC allows).
  const at = (y, m, d) => Date.UTC(y, m, d) - tz;
  // Plain dates: the widget reads them as local midnight and shows them as written.
  const stamp = (ms) => {
    const d = new Date(ms + tz);
    return d.getUTCFullYear() + "-" + pad(d.getUTCMonth() + 1) + "-" + pad(d.getUTCDate());
  };
  // Whole days left, cut like the widget's own rows, so headline, rows and
  // tiles never disagree; under a day, whole hours (at least 1).
  const left = (ms) => {
    const minutes = Math.max(0, Math.floor((ms - ctx.now) / 60000));
    const days = Math.floor(minutes / 1440);
    return days >= 1 ? t.days(days) : t.hours(Math.max(1, Math.floor(minutes / 60)));
  };
  const now = new Date(ctx.now + tz);
  const y = now.getUTCFullYear(), m = now.getUTCMonth(), dow = now.getUTCDay();
  const today = at(y, m, now.getUTCDate());
  const q = Math.floor(m / 3);

  const monday = today - ((dow + 6) % 7) * DAY;
  const weekendNow = dow === 6 || dow === 0;
  const saturday = monday + 5 * DAY + (weekendNow ? 7 * DAY : 0);

  const spans = [
    {label: t.year(y + 1), start: at(y, 0, 1), target: at(y + 1, 0, 1), color: "#A855F7", to: "#EC4899"},
    {label: t.month, start: at(y, m, 1), target: at(y, m + 1, 1), color: "#38BDF8", to: "#6366F1"},
    {label: t.quarter(q + 1), start: at(y, 3 * q, 1), target: at(y, 3 * q + 3, 1), color: "#22C55E", to: "#14B8A6"},
    {label: weekendNow ? t.weekendNow : t.weekend, start: saturday - 5 * DAY, target: saturday, color: "#FB923C", to: "#EF4444"},
  ];
  const share = (s) => Math.max(0, Math.min(100, ((ctx.now - s.start) / (s.target - s.start)) * 100));
  const yearShare = share(spans[0]).toFixed(1);
  return {
    title: t.name,
    icon: "hourglass",
    big: left(spans[0].target),
    sub: t.yearSub(y, yearShare),
    chart: {
      type: "countdown",
      countdown: spans.map((s) => ({
        label: s.label,
        target: stamp(s.target),
        start: stamp(s.start),
        note: t.passed(share(s).toFixed(0)),
        color: s.color,
        to: s.to,
        style,
      })),
    },
    stats: spans.slice(1).map((s) => ({label: s.label, value: left(s.target), sub: t.passed(share(s).toFixed(0))})),
  };
}
