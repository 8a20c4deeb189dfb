// Calendar: a month calendar that the host draws, with the lunar date,
// solar terms and holidays of the chosen day. The host fills the title,
// the day, its lunar date and the holiday stats; no network.

const TEXT = {
  zh: {name: "日历", description: "月历视图，带农历、节气与节假日", category: "时间"},
  en: {name: "Calendar", description: "Month calendar with lunar dates, solar terms and holidays", category: "Time"},
};

export function meta(arg) {
  const t = TEXT[arg.lang === "en" ? "en" : "zh"];
  return {name: t.name, description: t.description, version: "1.0.0", icon: "calendar-days", category: t.category};
}

export function render(ctx) {
  return {icon: "calendar-days", chart: {type: "calendar"}};
}
