// End-to-end test of the MCP service with the official TypeScript SDK client.
//
//   node e2e.mjs stdio <e2e_host>       the test host over standard input and output
//   node e2e.mjs http <e2e_host>        the test host over HTTP with a bearer key
//   node e2e.mjs app <vellumfield>      "vellumfield --mcp-stdio" itself
//
// VF_MCP_SDK_PREFIX is the npm prefix that holds @modelcontextprotocol/sdk.
// Exits 0 on success, 77 when the SDK is not installed, 1 on a failure.

import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { pathToFileURL } from "node:url";

const [mode, program] = process.argv.slice(2);
const prefix = process.env.VF_MCP_SDK_PREFIX || "";
const sdk = join(prefix, "node_modules/@modelcontextprotocol/sdk/dist/esm");
if (!prefix || !existsSync(join(sdk, "client/index.js"))) {
  console.log("skip: @modelcontextprotocol/sdk is not installed (run tools/setup.sh)");
  process.exit(77);
}
if (!program || !existsSync(program)) {
  console.log(`skip: ${program} is not built`);
  process.exit(77);
}
const load = (p) => import(pathToFileURL(join(sdk, p)).href);
const { Client } = await load("client/index.js");
const { StdioClientTransport } = await load("client/stdio.js");
const { StreamableHTTPClientTransport } = await load("client/streamableHttp.js");

function check(cond, what) {
  if (!cond) throw new Error("check failed: " + what);
}
function text(res) {
  check(Array.isArray(res.content) && res.content.length === 1 && res.content[0].type === "text", "one text item");
  return res.content[0].text;
}
async function call(client, name, args = {}) {
  const res = await client.callTool({ name, arguments: args });
  if (res.isError) throw new Error(`${name} failed: ${text(res)}`);
  return text(res);
}
const timings = {};
async function timed(label, fn) {
  const t0 = process.hrtime.bigint();
  const r = await fn();
  timings[label] = Number(process.hrtime.bigint() - t0) / 1e6;
  return r;
}

const widget = `export function meta(a) {
  return { name: a.lang === "en" ? "Coin" : "币价", version: "1.0.0", icon: "coins",
           platforms: ["desktop"], needs: ["network"], sources: { px: "https://api.example.com/px" } };
}
export function render(ctx) {
  const px = ctx.sources.px;
  return { title: "BTC", big: px && px.price != null ? String(px.price) : "--",
           chart: { type: "line", series: [{ name: "p", points: [1, 2, 3] }] } };
}`;

// A component that logs in through a mock, which sets a cookie, and stores
// what it got.
const fetcher = `<bar id="e2e-fetch" title="Fetch">
<permissions><network origin="https://api.example.com"/></permissions>
<script><![CDATA[
let got = "--";
export default {
  async scheduled() {
    try {
      got = String((await (await fetch("https://api.example.com/login")).json()).v);
      await fetch("https://api.example.com/me");
    } catch (e) { got = e.message; }
    $vantle.storage.set("n", got);
    $vantle.invalidate();
  },
  render() { return { tray: { title: got }, panel: h("Column", {}, h("Text", {}, "v=" + got)) }; },
};]]></script></bar>`;

// The PNG's pixel size from its header.
function pngSize(path) {
  const b = readFileSync(path);
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
}

// The component tools, from a template to a deleted component.
async function barTour(client, dir) {
  const templates = JSON.parse(await call(client, "bar_templates"));
  check(templates.count === 6 && templates.templates[0].id === "native-glass", "bar_templates");
  const tpl = JSON.parse(await call(client, "bar_template_get", { id: "native-glass" }));
  const checked = JSON.parse(await timed("bar_check", () => call(client, "bar_check", { source: tpl.source })));
  check(checked.ok === true && checked.warnings === null, "bar_check: " + JSON.stringify(checked.warnings));
  const saved = await call(client, "bar_save", { source: tpl.source });
  check(saved.startsWith("已保存 .bar 组件 native-glass（"), "bar_save: " + saved);
  const list = JSON.parse(await call(client, "bar_list"));
  check(list.length === 1 && list[0].placement.menuBarMode === "panel", "bar_list");

  const id = "native-glass";
  const set = await call(client, "bar_cookies_set", {
    id, curl: "curl 'https://api.example.com/q' -H 'Cookie: sid=abcdefghij; t=1'",
  });
  check(set === "已为 native-glass 写入 2 条 Cookie（当前共 2 条）", "bar_cookies_set: " + set);
  const cookies = JSON.parse(await call(client, "bar_cookies_get", { id }));
  check(cookies.count === 2 && cookies.cookies[0].value === "ab…ij (10 chars)", "bar_cookies_get masked");
  // The component's state lives in the folder of its holder.
  const holder = JSON.parse(readFileSync(join(dir, "data.json"), "utf8")).scripts.find((s) => s.id === id).holder;
  const state = join(dir, "bars", id, holder);
  check((statSync(join(state, "cookies.json")).mode & 0o777) === 0o600, "cookies.json 0600");
  await call(client, "bar_storage_set", { id, key: "n", value: 1000000 });
  check(JSON.parse(await call(client, "bar_storage_get", { id, key: "n" })).value === "1e+06", "storage 1e+06");

  const before = [readFileSync(join(state, "cookies.json")), readFileSync(join(state, "storage.json"))];
  const run = JSON.parse(await timed("bar_run", () => call(client, "bar_run", {
    source: fetcher, id, useSavedState: true,
    mockFetch: { "https://api.example.com/login": { body: { v: 7 }, setCookie: ["sess=xyz"] }, "*": "{}" },
  })));
  check(run.panelTexts[0] === "v=7" && run.storage.n === "7", "bar_run result");
  check(run.requests.length === 2 && run.requests[1].cookieNames.includes("sess"), "the mocked cookie rode along");
  check(before[0].equals(readFileSync(join(state, "cookies.json"))), "cookies.json untouched");
  check(before[1].equals(readFileSync(join(state, "storage.json"))), "storage.json untouched");

  const out = mkdtempSync(join(tmpdir(), "mcp-e2e-png-"));
  try {
    const shot = JSON.parse(await timed("bar_preview", () => call(client, "bar_preview", { id, outputDir: out })));
    for (const p of [shot.darkPath, shot.lightPath]) {
      const [w, h] = pngSize(p);
      check(w === shot.pixelWidth && h === shot.pixelHeight, `png size ${w}x${h} of ${p}`);
    }
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
  const shown = JSON.parse(await call(client, "menubar_show", { id }));
  check(shown.count === 1 && shown.items[0].kind === "bar" && shown.items[0].cookieCount === 2, "menubar_show");
  check((await call(client, "bar_delete", { id })) === "已删除 .bar 组件 native-glass", "bar_delete");
  check(!existsSync(state), "bars/<id> removed");
}

// The whole tour of the service through one connected client.
async function tour(client, dir) {
  const { tools } = await timed("tools/list", () => client.listTools());
  const names = tools.map((t) => t.name);
  check(names.length === 57, "57 tools: " + names.length);
  check(names[0] === "plugin_list" && names[names.length - 1] === "cred_cancel", "list order: " + names.join(","));
  for (const n of ["script_check", "script_run", "plugin_save", "feed_save", "cmd_save", "table_list", "app_info"]) {
    check(names.includes(n), "tool " + n);
  }
  check(JSON.stringify(tools[0].inputSchema) === '{"type":"object","properties":{},"required":[]}', "schema form");

  // A widget script written, tested and run with the script tools.
  check((await call(client, "script_check", { source: widget })).startsWith("脚本可以运行\n"), "script_check");
  const saved = await call(client, "plugin_save", { id: "coin", name: "Coin", home: true, source: widget });
  check(saved.startsWith("已保存插件 coin，在 "), "plugin_save: " + saved);
  check((await call(client, "plugin_get", { id: "coin" })).endsWith(widget), "plugin_get");
  const run = JSON.parse(
    await timed("script_run", () => call(client, "script_run", { source: widget, mockSources: { px: { price: 42.5 } } })),
  );
  check(run.result.big === "42.5", "script_run big: " + run.result.big);
  check(run.widgetType === "line" && run.meta.name === "币价", "script_run meta and type");

  // A feed and a command.
  check(
    (await call(client, "feed_save", {
      id: "btc", name: "BTC", request: "curl https://api.example.com/p -b 'sid=abcdefgh'",
      extractKind: "json", extractRule: "data.price",
    })) === "已保存数据源 btc（BTC，every=60s，cookies=1）",
    "feed_save",
  );
  const feeds = JSON.parse(await call(client, "feed_list"));
  check(feeds.length === 1 && feeds[0].cookieNames[0] === "sid", "feed_list");
  check(
    (await call(client, "cmd_save", { id: "hello", name: "Hello", command: "echo hi", every: 60 })) ===
      "已保存命令 hello（Hello，shell=sh，every=60s，params=0，extract=0）",
    "cmd_save",
  );
  check(JSON.parse(await call(client, "cmd_list"))[0].spec.id === "hello", "cmd_list");

  // Tables.
  await call(client, "table_save", { id: "log", name: "Log", columns: ["day", "n"], rows: [["mon", 1], ["tue", 2]] });
  const tables = JSON.parse(await call(client, "table_list"));
  check(tables.length === 1 && tables[0].rows === 2, "table_list");

  const info = JSON.parse(await call(client, "app_info"));
  check(info.protocolVersion === "2024-11-05" && info.toolsCount === tools.length, "app_info tools");
  check(info.counts.feeds === 1 && info.counts.commands === 1 && info.counts.tables === 1, "app_info counts");
  check(info.counts.plugins === 1 && info.readOnly === false, "app_info plugins");
  check(info.toolsCount === 57 && info.counts.barTemplates === 6, "app_info bar counts");

  await barTour(client, dir);

  // A tool failure is a result, not a protocol error.
  const bad = await client.callTool({ name: "feed_get", arguments: { id: "nope" } });
  check(bad.isError === true && text(bad) === '没有数据源 "nope"', "tool error");
}

// Raw lines on standard input: no SDK in the way.
async function rawStdio(command, args, env) {
  const child = spawn(command, args, { env, stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout });
  const replies = [];
  lines.on("line", (l) => replies.push(JSON.parse(l)));
  const closed = new Promise((r) => child.on("close", r));
  child.stdin.write("this is not json\n");
  child.stdin.write('[{"jsonrpc":"2.0","id":1,"method":"ping"}]\n');
  child.stdin.write('{"jsonrpc":"2.0","method":"notifications/initialized"}\n\n   \n');
  child.stdin.write('{"jsonrpc":"2.0","id":2,"method":"ping"}\r\n');
  child.stdin.end();
  const code = await closed;
  check(code === 0, "exit code " + code);
  check(replies.length === 3, "three replies: " + JSON.stringify(replies));
  check(replies[0].error.code === -32700 && replies[0].id === null, "not JSON");
  check(replies[1].error.code === -32700, "batch");
  check(replies[2].id === 2 && JSON.stringify(replies[2].result) === "{}", "ping after the rest");
}

async function viaStdio(command, args) {
  const dir = mkdtempSync(join(tmpdir(), "mcp-e2e-"));
  const env = { ...process.env, VELLUMFIELD_DATA: dir };
  try {
    await rawStdio(command, args, env);
    const client = new Client({ name: "vellumfield-e2e", version: "1.0.0" });
    await timed("initialize", () => client.connect(new StdioClientTransport({ command, args, env, stderr: "inherit" })));
    check(client.getServerVersion().name === "vellumfield", "server name");
    if (args[0] === "--mcp-stdio") {
      // one version: what the program prints is what its server reports
      const printed = execFileSync(command, ["--version"], { env, encoding: "utf8" }).trim();
      check(printed === "vellumfield " + client.getServerVersion().version, "version: " + printed);
    }
    await tour(client, dir);
    await client.close();
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

async function viaHTTP(host) {
  const dir = mkdtempSync(join(tmpdir(), "mcp-e2e-"));
  const key = "vfk-" + "0123456789abcdef".repeat(2) + "01234567";
  const child = spawn(host, ["http", key], {
    env: { ...process.env, VELLUMFIELD_DATA: dir },
    stdio: ["pipe", "pipe", "inherit"],
  });
  try {
    const port = await new Promise((resolve, reject) => {
      createInterface({ input: child.stdout }).once("line", resolve);
      child.once("exit", () => reject(new Error("host ended early")));
    });
    const url = `http://127.0.0.1:${port}/mcp`;

    // A wrong key is refused before any method runs.
    const refused = await fetch(url, {
      method: "POST",
      headers: { Authorization: "Bearer vfk-wrong", "Content-Type": "application/json" },
      body: JSON.stringify({ jsonrpc: "2.0", id: 1, method: "tools/call",
        params: { name: "table_save", arguments: { id: "sneaky", name: "S", columns: ["a"] } } }),
    });
    check(refused.status === 401, "wrong key: " + refused.status);
    check(refused.headers.get("www-authenticate") === 'Bearer realm="vellumfield"', "WWW-Authenticate");
    const get = await fetch(url, { headers: { Authorization: `Bearer ${key}` } });
    check(get.status === 405 && get.headers.get("allow") === "POST", "GET gives 405");

    const client = new Client({ name: "vellumfield-e2e", version: "1.0.0" });
    const transport = new StreamableHTTPClientTransport(new URL(url), {
      requestInit: { headers: { Authorization: `Bearer ${key}` } },
    });
    await client.connect(transport);
    await tour(client, dir);
    const tables = JSON.parse(await call(client, "table_list"));
    check(!tables.some((t) => t.id === "sneaky"), "the refused call wrote nothing");
    await client.close();
  } finally {
    child.stdin.end();
    child.kill();
    rmSync(dir, { recursive: true, force: true });
  }
}

try {
  if (mode === "stdio") await viaStdio(program, ["stdio"]);
  else if (mode === "app") await viaStdio(program, ["--mcp-stdio"]);
  else if (mode === "http") await viaHTTP(program);
  else throw new Error("unknown mode " + mode);
  console.log("ok " + mode + " " + JSON.stringify(timings));
  process.exit(0);
} catch (e) {
  console.error("FAIL " + mode + ": " + (e && e.stack ? e.stack : e));
  process.exit(1);
}
