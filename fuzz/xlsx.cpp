// An imported .xlsx workbook: the archive, its XML parts and the first
// worksheet. Zip bombs and deep XML must stay under the fuzzer's memory cap.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/table/datatable.h"
#include "internal/table/table.h"

using namespace vf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto rows = table::Parse("book.xlsx", bytes);
  if (!rows) return 0;
  table::Table t = table::Header(std::move(*rows));
  (void)table::TableCard(t.Columns, t.Rows, [](std::string_view s) { return std::string(s); });
  return 0;
}
