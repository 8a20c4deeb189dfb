#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "internal/bar/bar_internal.h"
#include "internal/bar/instance.h"

namespace vf::bar {

std::string_view embeddedText(std::string_view name) {
  for (const EmbeddedFile& f : EmbeddedFiles())
    if (f.Name == name) return f.Text;
  std::fprintf(stderr, "bar: embedded file %.*s is missing from the build\n", static_cast<int>(name.size()),
               name.data());
  std::abort();
}

Result<void> installBarUIKit(js::Runtime& rt) {
  static std::once_flag once;
  static std::optional<Error> syntaxErr;  // written once, inside call_once
  const Context ctx = WithTimeout(Context::Background(), ScriptCallBound);
  const std::string_view source = embeddedText("bar-ui-kit.js");
  std::optional<js::Module> first;
  std::call_once(once, [&] {
    auto m = rt.Compile(ctx, "bar-ui-kit.js", source);
    if (m) {
      first = *m;
    } else if (Is(m.error(), js::ErrSyntax)) {
      syntaxErr = m.error();
    }
  });
  if (syntaxErr) return *syntaxErr;
  // Later runtimes compile from the engine's code cache: no parse.
  js::Module kit = first ? *first : VF_TRY(rt.Compile(ctx, "bar-ui-kit.js", source));
  VF_TRY(rt.Load(ctx, kit));
  // Once per process: compiles every block, and the engine's code cache then
  // keeps that code for every later runtime. Only speed depends on it.
  if (first) (void)rt.CallExport(ctx, kit, "warm", "null");
  return Ok();
}

}  // namespace vf::bar
