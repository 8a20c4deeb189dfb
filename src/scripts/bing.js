// Bing wallpapers: the search engine's daily pictures, read in two pages of
// eight and shown as a carousel of up to 16 distinct images. Every image is
// returned, so the host keeps each one on disk.

// The public service this card reads.
const BING = "https://www.bing.com";
const MAX_IMAGES = 16;

const TEXT = {
  zh: {
    name: "必应壁纸", description: "必应每日壁纸，最近 16 张轮播", category: "图片", market: "zh-CN",
    prev: "上一张", next: "下一张", save: "保存", about: "了解详情", none: "暂时没有壁纸",
  },
  en: {
    name: "Bing wallpapers", description: "Bing's daily wallpapers, the latest 16 as a carousel", category: "Pictures", market: "en-US",
    prev: "Previous", next: "Next", save: "Save", about: "About", none: "No wallpapers right now",
  },
};

function text(lang) { return TEXT[lang === "en" ? "en" : "zh"]; }

export function meta(arg) {
  const t = text(arg.lang);
  return {
    name: t.name,
    description: t.description,
    version: "1.0.0",
    icon: "image",
    category: t.category,
    needs: ["network"],
    sources: {
      // idx is how many days back a page starts and a page holds at most 8.
      // A first page value of 0 would read as 1, so the pages run 8 then 0.
      archive: {
        url: BING + "/HPImageArchive.aspx?format=js&n=8&mkt=" + t.market,
        paging: {param: "idx", start: 8, step: -8, pages: 2, items: "images"},
      },
    },
  };
}

export function render(ctx) {
  const t = text(ctx.lang);
  const answer = ctx.sources.archive;
  const list = Array.isArray(answer) ? answer : [];
  const seen = new Set();
  const images = [];
  for (const im of list.slice().sort((a, b) => String(b.startdate).localeCompare(String(a.startdate)))) {
    const base = im && (im.urlbase || im.url);
    if (typeof base !== "string" || seen.has(base)) continue;
    seen.add(base);
    const url = im.urlbase ? BING + im.urlbase + "_1920x1080.jpg" : (base.startsWith("http") ? base : BING + base);
    const caption = String(im.title || im.copyright || "");
    const source = typeof im.copyrightlink === "string" && im.copyrightlink.startsWith("http") ? im.copyrightlink : "";
    images.push({url, caption, source, copyright: String(im.copyright || ""), date: String(im.startdate || "")});
    if (images.length === MAX_IMAGES) break;
  }
  if (images.length === 0) {
    const why = answer && typeof answer.error === "string" ? answer.error : t.none;
    return {title: t.name, icon: "image", big: "--", sub: why};
  }
  const n = images.length;
  const page = ((Math.trunc(ctx.page || 0) % n) + n) % n;
  const cur = images[page];
  const day = /^\d{8}$/.test(cur.date) ? cur.date.slice(0, 4) + "-" + cur.date.slice(4, 6) + "-" + cur.date.slice(6) : "";
  const actions = [
    {id: "prev", label: t.prev, icon: "chevron-left", action: "page:prev"},
    {id: "next", label: t.next, icon: "chevron-right", action: "page:next"},
    {id: "save", label: t.save, icon: "download", action: "save_image"},
  ];
  if (cur.source) actions.push({id: "about", label: t.about, icon: "external-link", action: "open_url:" + cur.source});
  return {
    title: cur.caption || t.name,
    icon: "image",
    big: "",
    sub: [day, cur.copyright].filter(Boolean).join(" · "),
    lines: images.map((im) => im.caption),
    images: images.map((im) => ({url: im.url, caption: im.caption, source: im.source})),
    pager: {key: "bing", index: page, total: n, showProgress: true, drag: true, wrap: true},
    actions,
  };
}
