#include "internal/bar/bar_internal.h"

namespace vf::bar {

namespace {

// The JSON text of a render value, every function replaced by a marker that
// holds its index in the list kept beside it. The engine's own JSON writer
// walks the tree: far cheaper than a walk in script plus a conversion per
// value. Captures what it uses before any component code runs.
constexpr std::string_view readerSource = R"JS(
const stringify = JSON.stringify;
export function read(v) {
  const fns = [];
  const text = stringify(v, (k, x) =>
    typeof x === "function" ? { "\u0001fn": fns.push(x) - 1 } : typeof x === "bigint" ? String(x) : x);
  return [text === undefined ? "null" : text, fns];
}
)JS";

constexpr int maxDepth = 64;

bool tooDeep(const Json& v, int depth) {
  if (!v.is_structured()) return false;
  if (depth > maxDepth) return true;
  for (const Json& e : v)
    if (tooDeep(e, depth + 1)) return true;
  return false;
}

}  // namespace

Result<js::Value> loadRenderReader(js::Runtime& rt, const Context& ctx) {
  js::Module helper = VF_TRY(rt.Compile(ctx, "bar-host.js", readerSource));
  VF_TRY(rt.Load(ctx, helper));
  return rt.Export(helper, "read");
}

Result<RenderRead> readRender(js::Runtime& rt, const Context& ctx, const js::Value& reader,
                              const js::Value& out) {
  js::Value marked = VF_TRY(rt.Call(ctx, reader, js::Value(), std::span(&out, 1)));
  std::string text = VF_TRY(rt.ToString(VF_TRY(rt.Get(marked, "0"))));
  js::Value fnList = VF_TRY(rt.Get(marked, "1"));
  Json host = VF_TRY(json::Parse(text));
  if (tooDeep(host, 0)) return Error("render result nested too deeply");
  RenderRead read{ExtractSnapshot(host), {}};
  size_t maxIndex = 0;
  for (const auto& [id, i] : read.Ex.Actions) maxIndex = std::max(maxIndex, i + 1);
  for (size_t i = 0; i < maxIndex; ++i) read.Fns.push_back(VF_TRY(rt.Get(fnList, std::to_string(i))));
  return read;
}

}  // namespace vf::bar
