// A script pasted into the import panel or downloaded from the community, as
// the import reads it: a share document or a bare module source, then
// compiled, which runs its meta(). What compiles must export to a document
// that imports to the same name and source.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/base/json.h"
#include "internal/engine/engine.h"
#include "shell/share_text.h"
#include "watchdog.h"

using namespace vf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = readShareText(text);
  if (!doc) return 0;
  static fuzz::Watchdog watchdog;
  auto compiled = engine::CompileLang(watchdog.Start(), doc->name, doc->source, "");
  watchdog.Stop();
  if (!compiled) return 0;
  // Bytes that are not UTF-8 are written as replacement characters (as the
  // engine read them): compare with the texts as written.
  auto asWritten = [](const std::string& s) { return json::Parse(json::Dump(Json(s)))->get<std::string>(); };
  auto back = readShareText(shareDoc(doc->name, compiled->Meta.Icon, doc->source));
  if (!back || back->name != asWritten(doc->name) || back->source != asWritten(doc->source)) std::abort();
  return 0;
}
