// 7-day weather: daily highs and lows of a chosen city from a free weather
// service. When the service cannot be reached and nothing is cached, the card
// shows sample data and says so.

// The public service this card reads.
const FORECAST = "https://api.open-meteo.com/v1/forecast";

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
// The variable's value is the query that places the city.
const place = (c) => "latitude=" + c.lat + "&longitude=" + c.lon;

const TEXT = {
  zh: {
    name: "七日天气", description: "所选城市未来七天的最高与最低气温", category: "生活",
    city: "城市", high: "最高", low: "最低", sample: "示例数据", why: (e) => "（网络不可用：" + e + "）",
    week: ["周日", "周一", "周二", "周三", "周四", "周五", "周六"], today: "今天", tomorrow: "明天",
    codes: {0: "晴", 1: "晴间多云", 2: "多云", 3: "阴", 45: "雾", 48: "雾凇", 51: "毛毛雨", 53: "毛毛雨", 55: "毛毛雨",
      56: "冻毛毛雨", 57: "冻毛毛雨", 61: "小雨", 63: "中雨", 65: "大雨", 66: "冻雨", 67: "冻雨", 71: "小雪", 73: "中雪",
      75: "大雪", 77: "米雪", 80: "阵雨", 81: "阵雨", 82: "强阵雨", 85: "阵雪", 86: "阵雪", 95: "雷阵雨", 96: "雷阵雨伴冰雹", 99: "雷阵雨伴冰雹"},
  },
  en: {
    name: "7-day weather", description: "Daily highs and lows of the chosen city for the next seven days", category: "Life",
    city: "City", high: "High", low: "Low", sample: "Sample data", why: (e) => " (network unavailable: " + e + ")",
    week: ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"], today: "Today", tomorrow: "Tomorrow",
    codes: {0: "Clear", 1: "Mostly clear", 2: "Partly cloudy", 3: "Overcast", 45: "Fog", 48: "Rime fog", 51: "Drizzle", 53: "Drizzle",
      55: "Drizzle", 56: "Freezing drizzle", 57: "Freezing drizzle", 61: "Light rain", 63: "Rain", 65: "Heavy rain", 66: "Freezing rain",
      67: "Freezing rain", 71: "Light snow", 73: "Snow", 75: "Heavy snow", 77: "Snow grains", 80: "Showers", 81: "Showers",
      82: "Heavy showers", 85: "Snow showers", 86: "Snow showers", 95: "Thunderstorm", 96: "Thunderstorm, hail", 99: "Thunderstorm, hail"},
  },
};

function text(lang) { return TEXT[lang === "en" ? "en" : "zh"]; }
function pad(n) { return String(n).padStart(2, "0"); }
function deg(v) { return Math.round(v) + "°"; }

// Seven plausible days for the season, used only when nothing was fetched.
function sample(ctx) {
  const day = new Date(ctx.now + ctx.tzOffset * 1000);
  const season = Math.cos(((day.getUTCMonth() + 0.5) / 12) * 2 * Math.PI);  // 1 in winter, -1 in summer
  const out = {time: [], temperature_2m_max: [], temperature_2m_min: [], weather_code: []};
  for (let i = 0; i < 7; i++) {
    const d = new Date(Date.UTC(day.getUTCFullYear(), day.getUTCMonth(), day.getUTCDate() + i));
    out.time.push(d.toISOString().slice(0, 10));
    const mid = 17 - 12 * season + 2 * Math.sin(i);
    out.temperature_2m_max.push(Math.round((mid + 5) * 10) / 10);
    out.temperature_2m_min.push(Math.round((mid - 4) * 10) / 10);
    out.weather_code.push([0, 1, 2, 3, 61, 2, 1][i]);
  }
  return out;
}

export function meta(arg) {
  const t = text(arg.lang);
  const lang = arg.lang === "en" ? "en" : "zh";
  return {
    name: t.name,
    description: t.description,
    version: "1.0.0",
    icon: "cloud-sun",
    category: t.category,
    needs: ["network"],
    vars: [{key: "city", label: t.city, default: place(CITIES[0]), options: CITIES.map((c) => ({value: place(c), label: c[lang]}))}],
    sources: {
      forecast: FORECAST + "?{city}&daily=temperature_2m_max,temperature_2m_min,weather_code&timezone=auto&forecast_days=7",
    },
  };
}

export function render(ctx) {
  const t = text(ctx.lang);
  const lang = ctx.lang === "en" ? "en" : "zh";
  const city = CITIES.find((c) => place(c) === ctx.vars.city) || CITIES[0];
  const answer = ctx.sources.forecast;
  const fetched = answer && answer.daily && Array.isArray(answer.daily.time) && answer.daily.time.length > 0;
  const daily = fetched ? answer.daily : sample(ctx);
  const n = Math.min(7, daily.time.length);
  const highs = [], lows = [], labels = [], days = [];
  for (let i = 0; i < n; i++) {
    const hi = daily.temperature_2m_max[i], lo = daily.temperature_2m_min[i];
    if (typeof hi !== "number" || typeof lo !== "number") continue;
    const d = new Date(daily.time[i] + "T00:00:00Z");
    const code = (daily.weather_code || [])[i];
    highs.push(hi);
    lows.push(lo);
    labels.push(pad(d.getUTCMonth() + 1) + "-" + pad(d.getUTCDate()) + " " + t.week[d.getUTCDay()]);
    days.push({name: i === 0 ? t.today : i === 1 ? t.tomorrow : t.week[d.getUTCDay()], hi, lo, sky: t.codes[code] || ""});
  }
  if (days.length === 0) return {title: t.name, icon: "cloud-sun", big: "--", sub: city[lang]};
  const why = answer && typeof answer.error === "string" ? t.why(answer.error) : "";
  const note = fetched ? "" : " · " + t.sample + why;
  return {
    title: fetched ? t.name : t.name + " · " + t.sample,
    icon: "cloud-sun",
    big: deg(days[0].hi) + " / " + deg(days[0].lo),
    sub: city[lang] + " · " + days[0].sky + note,
    chart: {
      type: "line",
      labels,
      series: [
        {name: t.high, color: "#FF8A65", points: highs},
        {name: t.low, color: "#4FC3F7", points: lows},
      ],
    },
    stats: days.slice(0, 3).map((d) => ({label: d.name, value: deg(d.hi) + " / " + deg(d.lo), sub: d.sky})),
  };
}
