// Node's side of engine_bench's BM_FreshRender: the same widget, the same
// render context, a fresh `vm` context per render, on one thread.
//
//   node --experimental-vm-modules bench/engine_bench_node.mjs
//
// Two ways, both reported:
//   module  the widget as an ES module (vm.SourceTextModule, compiled from
//           cached data per render), as engine_bench runs it;
//   script  the widget's exports rewritten as plain functions and compiled
//           once (vm.Script), run in each fresh context: Node's cheapest way.
// Instructions per render: run under callgrind with RENDERS=100 and
// RENDERS=300 (and WAY=module for the module way) and divide the difference
// by 200.
// The host side is kept small in Node's favour: the context text is parsed by
// the host's JSON.parse and the result only stringified and parsed back
// (engine_bench also decodes and finishes it).
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

// The widget is read out of engine_bench.cpp, so both run the same source.
const benchSource = readFileSync(new URL('./engine_bench.cpp', import.meta.url), 'utf8');
const widget = benchSource.match(/const char\* widget = R"\(([\s\S]*?)\)";/)[1];

// What engine::RenderContext writes for engine_bench's input.
const ctxText = JSON.stringify({
  now: 0, lang: 'en', theme: 'light', dark: false, platform: {kind: '', os: ''}, granted: {}, tzOffset: 0,
  view: {}, page: 0, feeds: {}, commands: {}, credentials: {}, usage: {}, metrics: {}, settings: {},
  sources: {r: {points: [7.11, 7.12, 7.10, 7.13, 7.15, 7.14, 7.16, 7.18, 7.17, 7.19]}},
  sourceInfo: {}, history: {}, vars: {}, netprobe: {},
});

function newLog() {
  const lines = [];
  return {lines, log: (...args) => { if (lines.length < 300) lines.push(args.map(a => `${a}`).join(' ')); }};
}

const script = new vm.Script(widget.replace(/export function/g, 'function'), {filename: 'bench.js'});

function renderScript() {
  const {log} = newLog();
  const context = vm.createContext({log});
  script.runInContext(context);
  const out = context.render(JSON.parse(ctxText));
  return JSON.parse(JSON.stringify(out));
}

let cachedData;
async function renderModule() {
  const {log} = newLog();
  const context = vm.createContext({log});
  const m = new vm.SourceTextModule(widget, {context, identifier: 'bench.js', cachedData});
  if (!cachedData) cachedData = m.createCachedData();
  await m.link(() => { throw new Error('scripts must be self-contained'); });
  await m.evaluate();
  const out = m.namespace.render(JSON.parse(ctxText));
  return JSON.parse(JSON.stringify(out));
}

// As engine_bench: repetitions of at least half a second each; the median
// of the repetitions' means.
async function measure(name, render) {
  for (let i = 0; i < 200; i++) await render();
  const reps = [];
  for (let r = 0; r < 5; r++) {
    let n = 0;
    const start = process.hrtime.bigint();
    let elapsed = 0n;
    while (elapsed < 500_000_000n) {
      for (let i = 0; i < 50; i++) await render();
      n += 50;
      elapsed = process.hrtime.bigint() - start;
    }
    reps.push(Number(elapsed) / 1e6 / n);
  }
  reps.sort((a, b) => a - b);
  console.log(`${name.padEnd(8)} median ${reps[2].toFixed(3)} ms  (min ${reps[0].toFixed(3)}, max ${reps[4].toFixed(3)})`);
}

// RENDERS=n WAY=script|module: only n renders, for counting instructions
// (valgrind --tool=callgrind) with two values of n.
if (process.env.RENDERS) {
  const render = process.env.WAY === 'module' ? renderModule : renderScript;
  for (let i = 0; i < Number(process.env.RENDERS); i++) await render();
  process.exit(0);
}

console.log(`node ${process.version}, fresh vm context per render`);
await measure('script', renderScript);
if (vm.SourceTextModule) await measure('module', renderModule);
else console.log('module   skipped: run with --experimental-vm-modules');
