// An imported table file read as CSV/TSV/text (UTF-8 or GBK) and as JSON,
// then split into header and rows and drawn as a table card, as the table
// import does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/table/datatable.h"
#include "internal/table/table.h"

using namespace vf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // ZIP archives go to the XLSX reader, which has its own target.
  if (bytes.starts_with("PK")) return 0;
  for (std::string_view name : {"data.csv", "data.json"}) {
    auto rows = table::Parse(name, bytes);
    if (!rows) continue;
    table::Table t = table::Header(std::move(*rows));
    for (size_t i = 0; i < t.Columns.size(); ++i) (void)table::SummarizeColumn(t.Rows, int64_t(i));
    (void)table::TableCard(t.Columns, t.Rows, [](std::string_view s) { return std::string(s); });
    (void)table::WriteCSV(t.Columns, t.Rows);
    (void)table::WriteJSON(t.Columns, t.Rows);
  }
  return 0;
}
