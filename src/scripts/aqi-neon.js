// Air quality: the US AQI, PM2.5 and PM10 of a chosen city as neon progress
// bars, each coloured by the air-quality level of its reading.

// The public service this card reads.
const AIR = "https://air-quality-api.open-meteo.com/v1/air-quality";

const CITIES = [
  {zh: "北京", en: "Beijing", lat: 39.9042, lon: 116.4074},
  {zh: "上海", en: "Shanghai", lat: 31.2304, lon: 121.4737},
  {zh: "广州", en: "Guangzhou", lat: 23.1291, lon: 113.2644},
  {zh: "深圳", en: "Shenzhen", lat: 22.5431, lon: 114.0579},
  {zh: "杭州", en: "Hangzhou", lat: 30.2741, lon: 120.1551},
  {zh: "成都", en: "Chengdu", lat: 30.5728, lon: 104.0668},
  {zh: "武汉", en: "Wuhan", lat: 30.5928, lon: 114.3055},
  {zh: "西安", en: "Xi'an", lat: 34.3416, lon: 108.9398},
  {zh: "南京", en: "Nanjing", lat: 32.0603, lon: 118.7969},
  {zh: "重庆", en: "Chongqing", lat: 29.563, lon: 106.5516},
  {zh: "香港", en: "Hong Kong", lat: 22.3193, lon: 114.1694},
];
const place = (c) => "latitude=" + c.lat + "&longitude=" + c.lon;

// Upper bounds of the six levels (US EPA) for each reading, and the bar's full scale.
const SCALES = {
  aqi: {bounds: [50, 100, 150, 200, 300], max: 300},
  pm25: {bounds: [9, 35.4, 55.4, 125.4, 225.4], max: 150},
  pm10: {bounds: [54, 154, 254, 354, 424], max: 300},
};
const LEVEL_COLORS = [["#22C55E", "#4ADE80"], ["#FACC15", "#FDE047"], ["#FB923C", "#FDBA74"],
  ["#EF4444", "#F87171"], ["#A855F7", "#C084FC"], ["#9F1239", "#E11D48"]];

const TEXT = {
  zh: {
    name: "空气质量", description: "美国 AQI、PM2.5 与 PM10，按等级着色的霓虹进度条", category: "生活", city: "城市",
    levels: ["优", "良", "对敏感人群不健康", "不健康", "非常不健康", "危险"], noData: "暂时取不到空气质量",
  },
  en: {
    name: "Air quality", description: "US AQI, PM2.5 and PM10 as neon bars coloured by level", category: "Life", city: "City",
    levels: ["Good", "Moderate", "Unhealthy for sensitive groups", "Unhealthy", "Very unhealthy", "Hazardous"], noData: "No air-quality reading right now",
  },
};

function text(lang) { return TEXT[lang === "en" ? "en" : "zh"]; }
function level(kind, v) {
  const i = SCALES[kind].bounds.findIndex((b) => v <= b);
  return i < 0 ? 5 : i;
}

export function meta(arg) {
  const t = text(arg.lang);
  const lang = arg.lang === "en" ? "en" : "zh";
  return {
    name: t.name,
    description: t.description,
    version: "1.0.0",
    icon: "wind",
    category: t.category,
    needs: ["network"],
    vars: [{key: "city", label: t.city, default: place(CITIES[0]), options: CITIES.map((c) => ({value: place(c), label: c[lang]}))}],
    sources: {air: AIR + "?{city}&current=us_aqi,pm2_5,pm10&timezone=auto"},
  };
}

export function render(ctx) {
  const t = text(ctx.lang);
  const lang = ctx.lang === "en" ? "en" : "zh";
  const city = CITIES.find((c) => place(c) === ctx.vars.city) || CITIES[0];
  const answer = ctx.sources.air;
  const cur = answer && answer.current;
  if (!cur || typeof cur.us_aqi !== "number") {
    const why = answer && typeof answer.error === "string" ? answer.error : t.noData;
    return {title: t.name, icon: "wind", big: "--", sub: city[lang] + " · " + why};
  }
  const readings = [
    {kind: "aqi", name: "US AQI", value: cur.us_aqi, unit: ""},
    {kind: "pm25", name: "PM2.5", value: cur.pm2_5, unit: "µg/m³"},
    {kind: "pm10", name: "PM10", value: cur.pm10, unit: "µg/m³"},
  ].filter((r) => typeof r.value === "number");
  const items = readings.map((r) => {
    const [color, to] = LEVEL_COLORS[level(r.kind, r.value)];
    return {name: r.name, value: Math.round(r.value * 10) / 10, max: SCALES[r.kind].max, unit: r.unit, color, to};
  });
  const aqiLevel = level("aqi", cur.us_aqi);
  const time = typeof cur.time === "string" ? cur.time.slice(11, 16) : "";
  return {
    title: t.name,
    icon: "wind",
    big: String(Math.round(cur.us_aqi)),
    sub: city[lang] + " · " + t.levels[aqiLevel] + (time ? " · " + time : ""),
    progressBar: {style: "neon", height: 10, glow: 1, items},
    stats: readings.map((r) => ({label: r.name, value: String(Math.round(r.value)), sub: t.levels[level(r.kind, r.value)]})),
  };
}
