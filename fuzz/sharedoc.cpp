// A share document as the import panel and the community page read it,
// before the source is compiled (which needs the app): its fields, then the
// document written again from them, which must read back to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/share_text.h"

using namespace vf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = readShareDoc(text);
  if (!doc) return 0;
  auto back = readShareDoc(shareDoc(doc->name, doc->icon, doc->source));
  if (!back || back->format != shareFormat || back->name != doc->name || back->icon != doc->icon ||
      back->source != doc->source)
    std::abort();
  return 0;
}
