// The web interfaces of a component: fetch and its companions, URL,
// URLSearchParams and ReadableStream, over host functions that this module
// takes off the global scope before any component code runs.
const hostFetch = globalThis.__barFetch, hostAbort = globalThis.__barAbort, hostURL = globalThis.__barParseURL;
delete globalThis.__barFetch;
delete globalThis.__barAbort;
delete globalThis.__barParseURL;
const lower = (k) => String(k).toLowerCase();

// ---- UTF-8 (the engine has no TextEncoder) ----

function utf8Encode(s) {
  const out = [];
  for (const ch of String(s)) {
    let cp = ch.codePointAt(0);
    if (cp >= 0xd800 && cp <= 0xdfff) cp = 0xfffd;
    if (cp < 0x80) out.push(cp);
    else if (cp < 0x800) out.push(0xc0 | (cp >> 6), 0x80 | (cp & 63));
    else if (cp < 0x10000) out.push(0xe0 | (cp >> 12), 0x80 | ((cp >> 6) & 63), 0x80 | (cp & 63));
    else out.push(0xf0 | (cp >> 18), 0x80 | ((cp >> 12) & 63), 0x80 | ((cp >> 6) & 63), 0x80 | (cp & 63));
  }
  return new Uint8Array(out);
}

// Invalid sequences become U+FFFD.
function utf8Decode(bytes) {
  let out = "";
  for (let i = 0; i < bytes.length; ) {
    const b = bytes[i];
    const need = b < 0x80 ? 0 : b >= 0xc2 && b < 0xe0 ? 1 : b >= 0xe0 && b < 0xf0 ? 2 : b >= 0xf0 && b < 0xf5 ? 3 : -1;
    if (need < 0) { out += "\ufffd"; i++; continue; }
    let cp = need === 0 ? b : b & (0x3f >> need);
    let ok = true, j = 1;
    for (; j <= need; j++) {
      const c = bytes[i + j];
      if (c === undefined || (c & 0xc0) !== 0x80) { ok = false; break; }
      cp = (cp << 6) | (c & 63);
    }
    if (ok && ((need === 2 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) || (need === 3 && (cp < 0x10000 || cp > 0x10ffff)))) ok = false;
    if (!ok) { out += "\ufffd"; i += Math.max(1, j); continue; }
    out += String.fromCodePoint(cp);
    i += need + 1;
  }
  return out;
}

// ---- ReadableStream ----

const internal = Symbol("stream");

function settleWaiters(st) {
  while (st.waiting.length && st.queue.length) st.waiting.shift().resolve({ value: st.queue.shift(), done: false });
  if (st.state === "closed" && !st.queue.length) for (const w of st.waiting.splice(0)) w.resolve({ value: undefined, done: true });
  if (st.state === "errored") for (const w of st.waiting.splice(0)) w.reject(st.error);
  if (st.state !== "readable") {
    for (const w of st.onEnd.splice(0)) {
      if (st.state === "errored") w.reject(st.error);
      else w.resolve();
    }
  }
}

function pullIfWanted(st) {
  if (!st.started || st.pulling || st.state !== "readable" || !st.waiting.length || st.queue.length) return;
  if (typeof st.source.pull !== "function") return;
  st.pulling = true;
  Promise.resolve()
    .then(() => st.source.pull(st.controller))
    .then(() => { st.pulling = false; pullIfWanted(st); }, (e) => { st.pulling = false; failStream(st, e); });
}

function failStream(st, e) {
  if (st.state !== "readable") return;
  st.state = "errored";
  st.error = e;
  st.queue.length = 0;
  settleWaiters(st);
}

class ReadableStreamDefaultController {
  #st;
  constructor(st) { this.#st = st; }
  get desiredSize() { return this.#st.state === "readable" ? 1 - this.#st.queue.length : this.#st.state === "closed" ? 0 : null; }
  enqueue(chunk) {
    if (this.#st.state !== "readable" || this.#st.closing) throw new TypeError("stream is not readable");
    this.#st.queue.push(chunk);
    settleWaiters(this.#st);
  }
  close() {
    if (this.#st.state !== "readable" || this.#st.closing) throw new TypeError("stream is not readable");
    this.#st.closing = true;
    this.#st.state = "closed";
    settleWaiters(this.#st);
  }
  error(e) { failStream(this.#st, e); }
}

class ReadableStreamDefaultReader {
  #st;
  constructor(stream) {
    const st = stream[internal];
    if (st.reader) throw new TypeError("ReadableStream is locked");
    st.reader = this;
    this.#st = st;
  }
  read() {
    const st = this.#st;
    if (!st || st.reader !== this) return Promise.reject(new TypeError("reader released"));
    st.disturbed = true;
    return new Promise((resolve, reject) => {
      st.waiting.push({ resolve, reject });
      settleWaiters(st);
      pullIfWanted(st);
    });
  }
  releaseLock() {
    const st = this.#st;
    if (!st || st.reader !== this) return;
    for (const w of st.waiting.splice(0)) w.reject(new TypeError("reader released"));
    st.reader = null;
  }
  cancel(reason) { return this.#st ? cancelStream(this.#st, reason) : Promise.resolve(); }
  get closed() {
    const st = this.#st;
    if (st.state === "closed") return Promise.resolve();
    if (st.state === "errored") return Promise.reject(st.error);
    return new Promise((resolve, reject) => { st.onEnd.push({ resolve, reject }); });
  }
}

function cancelStream(st, reason) {
  st.disturbed = true;
  if (st.state === "errored") return Promise.reject(st.error);
  if (st.state === "closed" && !st.queue.length) return Promise.resolve();
  st.state = "closed";
  st.queue.length = 0;
  settleWaiters(st);
  return Promise.resolve(typeof st.source.cancel === "function" ? st.source.cancel(reason) : undefined).then(() => undefined);
}

class ReadableStream {
  constructor(source) {
    const st = {
      source: source == null ? {} : source, queue: [], waiting: [], onEnd: [], state: "readable", error: undefined,
      reader: null, started: false, pulling: false, closing: false, disturbed: false,
    };
    Object.defineProperty(this, internal, { value: st });
    st.controller = new ReadableStreamDefaultController(st);
    Promise.resolve()
      .then(() => (typeof st.source.start === "function" ? st.source.start(st.controller) : undefined))
      .then(() => { st.started = true; pullIfWanted(st); }, (e) => failStream(st, e));
  }
  get locked() { return this[internal].reader !== null; }
  getReader() { return new ReadableStreamDefaultReader(this); }
  cancel(reason) {
    if (this.locked) return Promise.reject(new TypeError("ReadableStream is locked"));
    return cancelStream(this[internal], reason);
  }
  async *[Symbol.asyncIterator]() {
    const reader = this.getReader();
    try {
      for (;;) {
        const { value, done } = await reader.read();
        if (done) return;
        yield value;
      }
    } finally {
      reader.releaseLock();
    }
  }
}

// ---- URLSearchParams and URL ----

const loneSurrogates = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;
const formEncode = (s) =>
  encodeURIComponent(String(s).replace(loneSurrogates, "\ufffd"))
    .replace(/[!'()~]/g, (c) => "%" + c.charCodeAt(0).toString(16).toUpperCase())
    .replace(/%20/g, "+");
function percentDecode(s) {
  const bytes = [];
  for (let i = 0; i < s.length; ) {
    if (s[i] === "%" && /^[0-9a-fA-F]{2}$/.test(s.slice(i + 1, i + 3))) {
      bytes.push(parseInt(s.slice(i + 1, i + 3), 16));
      i += 3;
      continue;
    }
    const ch = String.fromCodePoint(s.codePointAt(i));
    for (const b of utf8Encode(ch === "+" ? " " : ch)) bytes.push(b);
    i += ch.length;
  }
  return utf8Decode(bytes);
}
// Set by URLSearchParams' static block: re-reads a query, links a URL.
let resetParams, linkParams;

class URLSearchParams {
  #list = [];
  #onChange = null;
  static {
    resetParams = (p, query) => { p.#parse(query); };
    linkParams = (p, fn) => { p.#onChange = fn; };
  }
  constructor(init) {
    if (init == null) return;
    if (init instanceof URLSearchParams) this.#list = [...init].map(([k, v]) => [k, v]);
    else if (typeof init === "object" && typeof init[Symbol.iterator] === "function") {
      for (const pair of init) {
        const p = [...pair];
        if (p.length !== 2) throw new TypeError("each pair must have two entries");
        this.#list.push([String(p[0]), String(p[1])]);
      }
    } else if (typeof init === "object") {
      for (const k of Object.keys(init)) this.#list.push([k, String(init[k])]);
    } else {
      this.#parse(String(init));
    }
  }
  #parse(s) {
    this.#list = [];
    if (s.startsWith("?")) s = s.slice(1);
    for (const part of s.split("&")) {
      if (!part) continue;
      const eq = part.indexOf("=");
      this.#list.push(eq < 0 ? [percentDecode(part), ""] : [percentDecode(part.slice(0, eq)), percentDecode(part.slice(eq + 1))]);
    }
  }
  #changed() { if (this.#onChange) this.#onChange(this.toString()); }
  get size() { return this.#list.length; }
  append(k, v) { this.#list.push([String(k), String(v)]); this.#changed(); }
  delete(k, v) {
    k = String(k);
    this.#list = this.#list.filter(([a, b]) => a !== k || (v !== undefined && b !== String(v)));
    this.#changed();
  }
  get(k) { const e = this.#list.find(([a]) => a === String(k)); return e ? e[1] : null; }
  getAll(k) { return this.#list.filter(([a]) => a === String(k)).map(([, b]) => b); }
  has(k, v) { return this.#list.some(([a, b]) => a === String(k) && (v === undefined || b === String(v))); }
  set(k, v) {
    k = String(k);
    const i = this.#list.findIndex(([a]) => a === k);
    if (i < 0) this.#list.push([k, String(v)]);
    else this.#list = this.#list.filter(([a], j) => a !== k || j === i).map((e, j) => (e[0] === k ? [k, String(v)] : e));
    this.#changed();
  }
  sort() {
    this.#list = this.#list.map((e, i) => [e, i]).sort((x, y) => (x[0][0] < y[0][0] ? -1 : x[0][0] > y[0][0] ? 1 : x[1] - y[1])).map(([e]) => e);
    this.#changed();
  }
  forEach(cb, self) { for (const [k, v] of this.#list.slice()) cb.call(self, v, k, this); }
  entries() { return this.#list.map(([k, v]) => [k, v])[Symbol.iterator](); }
  keys() { return this.#list.map(([k]) => k)[Symbol.iterator](); }
  values() { return this.#list.map(([, v]) => v)[Symbol.iterator](); }
  [Symbol.iterator]() { return this.entries(); }
  toString() { return this.#list.map(([k, v]) => formEncode(k) + "=" + formEncode(v)).join("&"); }
}

const defaultPorts = { "http:": "80", "https:": "443", "ws:": "80", "wss:": "443", "ftp:": "21" };
const encodePart = (s, keep) => String(s).replace(loneSurrogates, "\ufffd").replace(keep, (c) => encodeURIComponent(c));

class URL {
  #p;
  #params;
  constructor(url, base) {
    const p = hostURL(String(url), base === undefined ? null : String(base));
    if (p === null) throw new TypeError("Invalid URL: " + String(url));
    this.#set(p);
  }
  static canParse(url, base) {
    return hostURL(String(url), base === undefined ? null : String(base)) !== null;
  }
  #set(p) {
    if (defaultPorts[p.protocol] === p.port) p.port = "";
    this.#p = p;
    if (!this.#params) {
      this.#params = new URLSearchParams(p.search);
      linkParams(this.#params, (q) => { this.#p.search = q; });
    } else {
      resetParams(this.#params, p.search);
    }
  }
  get href() {
    const p = this.#p;
    if (p.opaque) return p.protocol + p.opaque + this.search + this.hash;
    const user = p.username || p.password ? p.username + (p.password ? ":" + p.password : "") + "@" : "";
    return p.protocol + "//" + user + this.host + p.pathname + this.search + this.hash;
  }
  set href(v) {
    const p = hostURL(String(v), null);
    if (p === null) throw new TypeError("Invalid URL: " + String(v));
    this.#set(p);
  }
  get origin() { return this.#p.protocol in defaultPorts && !this.#p.opaque ? this.#p.protocol + "//" + this.host : "null"; }
  get protocol() { return this.#p.protocol; }
  set protocol(v) { const s = String(v).replace(/:.*$/, "").toLowerCase(); if (/^[a-z][a-z0-9+.-]*$/.test(s)) this.#p.protocol = s + ":"; }
  get username() { return this.#p.username; }
  set username(v) { this.#p.username = encodePart(v, /[^A-Za-z0-9\-._~!$&'()*+,;=]/gu); }
  get password() { return this.#p.password; }
  set password(v) { this.#p.password = encodePart(v, /[^A-Za-z0-9\-._~!$&'()*+,;=]/gu); }
  get host() { return this.#p.hostname + (this.#p.port ? ":" + this.#p.port : ""); }
  set host(v) {
    const m = /^([^:/?#]*|\[[^\]]*\])(?::(\d*))?/.exec(String(v));
    if (!m || !m[1]) return;
    this.#p.hostname = m[1].toLowerCase();
    if (m[2] !== undefined) this.port = m[2];
  }
  get hostname() { return this.#p.hostname; }
  set hostname(v) { const h = String(v).toLowerCase(); if (h && !/[\s/?#@]/.test(h)) this.#p.hostname = h; }
  get port() { return this.#p.port; }
  set port(v) {
    const d = /^\d*/.exec(String(v))[0];
    if (d === "" && String(v) !== "") return;
    this.#p.port = d === "" || defaultPorts[this.#p.protocol] === String(Number(d)) ? "" : String(Number(d));
  }
  get pathname() { return this.#p.pathname; }
  set pathname(v) {
    if (this.#p.opaque) return;
    let s = encodePart(v, /[^A-Za-z0-9\-._~!$&'()*+,;=:@/%]/gu);
    if (!s.startsWith("/")) s = "/" + s;
    this.#p.pathname = s;
  }
  get search() { return this.#p.search ? "?" + this.#p.search : ""; }
  set search(v) {
    let s = String(v);
    if (s.startsWith("?")) s = s.slice(1);
    this.#p.search = encodePart(s, /[^A-Za-z0-9\-._~!$&'()*+,;=:@/?%]/gu);
    resetParams(this.#params, this.#p.search);
  }
  get searchParams() { return this.#params; }
  get hash() { return this.#p.hash ? "#" + this.#p.hash : ""; }
  set hash(v) {
    let s = String(v);
    if (s.startsWith("#")) s = s.slice(1);
    this.#p.hash = encodePart(s, /[^A-Za-z0-9\-._~!$&'()*+,;=:@/?%#]/gu);
  }
  toString() { return this.href; }
  toJSON() { return this.href; }
}

// ---- fetch ----

class Headers {
  #m = new Map();
  constructor(init) {
    if (init == null) return;
    if (init instanceof Headers) init.forEach((v, k) => this.append(k, v));
    else if (Array.isArray(init)) for (const [k, v] of init) this.append(k, v);
    else for (const k of Object.keys(init)) this.append(k, init[k]);
  }
  append(k, v) { const o = this.#m.get(lower(k)); this.#m.set(lower(k), o === undefined ? String(v) : o + ", " + v); }
  set(k, v) { this.#m.set(lower(k), String(v)); }
  get(k) { const v = this.#m.get(lower(k)); return v === undefined ? null : v; }
  has(k) { return this.#m.has(lower(k)); }
  delete(k) { this.#m.delete(lower(k)); }
  entries() { return [...this.#m.entries()].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0))[Symbol.iterator](); }
  keys() { return [...this.entries()].map((e) => e[0])[Symbol.iterator](); }
  values() { return [...this.entries()].map((e) => e[1])[Symbol.iterator](); }
  forEach(cb, self) { for (const [k, v] of this.entries()) cb.call(self, v, k, this); }
  [Symbol.iterator]() { return this.entries(); }
}

// Reads a whole stream of texts and byte arrays as one text.
async function streamText(stream) {
  const reader = stream.getReader();
  let text = "";
  let bytes = [];
  for (;;) {
    const { value, done } = await reader.read();
    if (done) break;
    if (typeof value === "string") {
      text += utf8Decode(bytes) + value;
      bytes = [];
    } else if (value instanceof Uint8Array || value instanceof ArrayBuffer) {
      for (const b of new Uint8Array(value)) bytes.push(b);
    } else {
      throw new TypeError("stream chunks must be strings or Uint8Array");
    }
  }
  return text + utf8Decode(bytes);
}

class Response {
  #text;
  #stream = null;
  #used = false;
  constructor(body, init = {}) {
    if (body instanceof ReadableStream) {
      this.#stream = body;
      this.#text = null;
    } else {
      this.#text = body == null ? null : String(body);
    }
    this.status = init.status ?? 200;
    this.statusText = init.statusText ?? "";
    this.headers = new Headers(init.headers);
    this.url = "";
    this.redirected = false;
  }
  get ok() { return this.status >= 200 && this.status < 300; }
  // The body as a stream of UTF-8 bytes; made on first use.
  get body() {
    if (this.#stream === null && this.#text !== null) {
      const bytes = utf8Encode(this.#text);
      this.#stream = new ReadableStream({ start(c) { if (bytes.length) c.enqueue(bytes); c.close(); } });
    }
    return this.#stream;
  }
  get bodyUsed() { return this.#used || (this.#stream !== null && this.#stream[internal].disturbed); }
  async text() {
    if (this.bodyUsed || (this.#stream !== null && this.#stream.locked)) throw new TypeError("body stream already read");
    this.#used = true;
    if (this.#stream !== null) return streamText(this.#stream);
    return this.#text ?? "";
  }
  async json() { return JSON.parse(await this.text()); }
  clone() {
    if (this.bodyUsed) throw new TypeError("body stream already read");
    if (this.#stream !== null && this.#text === null) throw new TypeError("a streamed body cannot be cloned");
    const r = new Response(this.#text, this);
    r.url = this.url;
    r.redirected = this.redirected;
    return r;
  }
}

class Request {
  constructor(input, init = {}) {
    const base = input instanceof Request ? input : null;
    this.url = base ? base.url : String(input);
    this.method = String(init.method ?? (base ? base.method : "GET")).toUpperCase();
    this.headers = new Headers(init.headers ?? (base ? base.headers : undefined));
    const body = init.body !== undefined ? init.body : base ? base.body : null;
    if (body instanceof URLSearchParams && !this.headers.has("content-type"))
      this.headers.set("content-type", "application/x-www-form-urlencoded;charset=UTF-8");
    this.body = body != null ? String(body) : null;
    this.signal = init.signal ?? (base ? base.signal : null);
  }
}

class AbortSignal {
  constructor() { this.aborted = false; this.reason = undefined; this.onabort = null; this._listeners = []; }
  addEventListener(type, fn) { if (type === "abort") this._listeners.push(fn); }
  removeEventListener(type, fn) { this._listeners = this._listeners.filter((f) => f !== fn); }
  throwIfAborted() { if (this.aborted) throw this.reason; }
}

class AbortController {
  constructor() { this.signal = new AbortSignal(); }
  abort(reason) {
    const s = this.signal;
    if (s.aborted) return;
    s.aborted = true;
    if (reason === undefined) { reason = new Error("This operation was aborted"); reason.name = "AbortError"; }
    s.reason = reason;
    const ev = { type: "abort", target: s };
    for (const f of s._listeners) f(ev);
    if (typeof s.onabort === "function") s.onabort(ev);
  }
}

function fetch(input, init) {
  const req = new Request(input, init ?? {});
  return new Promise((resolve, reject) => {
    const sig = req.signal;
    if (sig && sig.aborted) return reject(sig.reason);
    const headers = [];
    req.headers.forEach((v, k) => headers.push([k, v]));
    let done = false, id;
    try {
      id = hostFetch(req.url, req.method, JSON.stringify(headers), req.body ?? "", (err, r) => {
        if (done) return;
        done = true;
        if (err !== null) return reject(new TypeError(err));
        const res = new Response(r.body, { status: r.status, statusText: r.statusText, headers: r.headers });
        res.url = r.url;
        res.redirected = r.redirected;
        resolve(res);
      });
    } catch (e) {
      // refused before it left: the origin gate, or too many in flight
      done = true;
      return reject(new TypeError(e && e.message !== undefined ? e.message : String(e)));
    }
    if (sig) sig.addEventListener("abort", () => {
      if (done) return;
      done = true;
      hostAbort(id);
      reject(sig.reason);
    });
  });
}

Object.assign(globalThis, {
  Headers, Request, Response, AbortController, AbortSignal, fetch, URL, URLSearchParams, ReadableStream,
});
