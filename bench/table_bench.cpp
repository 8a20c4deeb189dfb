// Table import: a 100,000-row CSV (rows past the cap are only measured) and a
// 20,000-row workbook shaped like LibreOffice's output, with 1,000 shared
// strings or with a million (a workbook whose other sheets hold many).

#include <benchmark/benchmark.h>

#include <map>

#include "internal/base/format.h"
#include "internal/table/table.h"
#include "internal/table/zipfixture.h"

namespace {

std::string bigCSV(int rows) {
  std::string csv = "编号,名称,日期,数量,价格,备注\n";
  for (int i = 1; i <= rows; ++i)
    csv += vf::format("%d,商品 %d,2024-%02d-%02d,%d,\"%d,%03d.50\",note %d\n", i, i, i % 12 + 1,
                      i % 28 + 1, i % 97, i % 9, i % 1000, i);
  return csv;
}

std::string bigWorkbook(int rows, int strings = 1000) {
  const std::string ns = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
  std::string shared = "<sst " + ns + ">";
  for (int i = 0; i < strings; ++i) shared += vf::format("<si><t xml:space=\"preserve\">商品 %d</t></si>", i);
  shared += "</sst>";
  std::string sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><worksheet " + ns +
                      "><sheetData>";
  for (int r = 1; r <= rows; ++r) {
    sheet += vf::format(
        "<row r=\"%d\" customFormat=\"false\" ht=\"12.8\" hidden=\"false\">"
        "<c r=\"A%d\" s=\"0\" t=\"n\"><v>%d</v></c>"
        "<c r=\"B%d\" s=\"0\" t=\"s\"><v>%d</v></c>"
        "<c r=\"C%d\" s=\"1\" t=\"n\"><v>%d</v></c>"
        "<c r=\"D%d\" s=\"0\" t=\"n\"><v>%d.25</v></c>"
        "<c r=\"E%d\" s=\"0\" t=\"b\"><v>%d</v></c>"
        "<c r=\"F%d\" s=\"0\" t=\"inlineStr\"><is><t>note %d</t></is></c></row>",
        r, r, r, r, r % 1000, r, 45292 + r % 365, r, r % 97, r, r % 2, r, r);
  }
  sheet += "</sheetData></worksheet>";
  const std::string styles = "<styleSheet " + ns +
                             R"(><numFmts><numFmt numFmtId="165" formatCode="yyyy\-mm\-dd"/></numFmts>)"
                             R"(<cellXfs><xf numFmtId="164"/><xf numFmtId="165"/></cellXfs></styleSheet>)";
  return vf::table::testing::Zip({
      {"xl/workbook.xml",
       "<workbook " + ns +
           " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId2\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       R"(<Relationships><Relationship Id="rId2" Target="worksheets/sheet1.xml"/></Relationships>)"},
      {"xl/sharedStrings.xml", shared},
      {"xl/styles.xml", styles},
      {"xl/worksheets/sheet1.xml", sheet},
  });
}

void BM_ImportCSV100k(benchmark::State& state) {
  static const std::string csv = bigCSV(100000);
  for (auto _ : state) {
    auto rows = vf::table::Parse("big.csv", csv);
    if (!rows || rows->size() != vf::table::MaxRows) state.SkipWithError("unexpected rows");
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * csv.size()));
}
BENCHMARK(BM_ImportCSV100k)->Unit(benchmark::kMillisecond);

// 20,000 rows; the argument is the number of shared strings.
void BM_ImportXLSX20k(benchmark::State& state) {
  static std::map<int64_t, std::string> made;  // the benchmark is entered more than once
  auto it = made.find(state.range(0));
  if (it == made.end())
    it = made.emplace(state.range(0), bigWorkbook(20000, static_cast<int>(state.range(0)))).first;
  const std::string& xlsx = it->second;
  for (auto _ : state) {
    auto rows = vf::table::Parse("big.xlsx", xlsx);
    if (!rows || rows->size() != 20000) state.SkipWithError("unexpected rows");
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xlsx.size()));
}
BENCHMARK(BM_ImportXLSX20k)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Worksheets of 64 MiB that pack into about 64 KB and hold one row beside
// markup that is no row: 0 empty tags, 1 white space, 2 a comment left open,
// 3 an attribute value left open. Each reads as an error or the one row.
void BM_ImportXLSXMarkupBomb(benchmark::State& state) {
  static std::map<int64_t, std::string> made;
  auto it = made.find(state.range(0));
  if (it == made.end()) {
    const size_t n = 64u << 20;
    std::string filler;
    switch (state.range(0)) {
      case 0: for (size_t i = 0; i < n / 4; ++i) filler += "<x/>"; break;
      case 1: filler.assign(n, ' '); break;
      case 2: filler = "<!--" + std::string(n, ' '); break;
      default: filler = "<x a=\"" + std::string(n, ' '); break;
    }
    const std::string sheet =
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + filler + "</sheetData></worksheet>";
    it = made.emplace(state.range(0), vf::table::testing::Zip({{"xl/worksheets/sheet1.xml", sheet}})).first;
  }
  const std::string& xlsx = it->second;
  for (auto _ : state) {
    auto rows = vf::table::Parse("bomb.xlsx", xlsx);
    benchmark::DoNotOptimize(rows);
  }
  state.counters["archive_kb"] = static_cast<double>(xlsx.size()) / 1024;
}
BENCHMARK(BM_ImportXLSXMarkupBomb)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
