#include "internal/bar/bar_internal.h"

namespace vf::bar {

namespace {

// Marks every function of a render value with its index, so the host view
// keeps them. Captures what it uses before any component code runs.
constexpr std::string_view flattenSource = R"JS(
const keys = Object.keys, isArray = Array.isArray;
export function flatten(v) {
  const fns = [];
  const walk = (x, depth) => {
    if (typeof x === "function") { const i = fns.length; fns[i] = x; return { "\u0001fn": i }; }
    if (x === null || typeof x !== "object") return x;
    if (depth > 64) throw new Error("render result nested too deeply");
    if (isArray(x)) {
      const out = [];
      for (let i = 0; i < x.length; i++) out[i] = walk(x[i], depth + 1);
      return out;
    }
    const out = {};
    const ks = keys(x);
    for (let i = 0; i < ks.length; i++) out[ks[i]] = walk(x[ks[i]], depth + 1);
    return out;
  };
  const tree = walk(v, 0);
  return [tree, fns];
}
)JS";

}  // namespace

Result<js::Value> loadRenderReader(js::Runtime& rt, const Context& ctx) {
  js::Module helper = VF_TRY(rt.Compile(ctx, "bar-host.js", flattenSource));
  VF_TRY(rt.Load(ctx, helper));
  return rt.Export(helper, "flatten");
}

Result<RenderRead> readRender(js::Runtime& rt, const Context& ctx, const js::Value& reader,
                              const js::Value& out) {
  js::Value marked = VF_TRY(rt.Call(ctx, reader, js::Value(), std::span(&out, 1)));
  js::Value tree = VF_TRY(rt.Get(marked, "0"));
  js::Value fnList = VF_TRY(rt.Get(marked, "1"));
  Json host = VF_TRY(rt.ToHost(tree));
  RenderRead read{ExtractSnapshot(host), {}};
  size_t maxIndex = 0;
  for (const auto& [id, i] : read.Ex.Actions) maxIndex = std::max(maxIndex, i + 1);
  for (size_t i = 0; i < maxIndex; ++i) read.Fns.push_back(VF_TRY(rt.Get(fnList, std::to_string(i))));
  return read;
}

}  // namespace vf::bar
