#pragma once
// Shared inside the table package only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/table/table.h"

namespace vf::table {

// Go's strconv.ParseFloat(s, 64): decimal or hex-float syntax, inf/infinity
// with a sign, nan without; no surrounding blanks; overflow is no number.
std::optional<double> parseFloat(std::string_view s);

// How Rect sees one row: its width (cells up to the last one that is not
// blank after trimming, capped at MaxColumns) and whether any cell within the
// first MaxColumns is not blank (otherwise Rect drops the row).
struct rowShape {
  size_t width = 0;
  bool kept = false;
};
rowShape shapeOf(const Row& row);
// Rect with the width already known over every input row, dropped ones too.
std::vector<Row> rectWithWidth(std::vector<Row> rows, size_t width);

// Turns file bytes into text: UTF-8 (byte-order mark dropped), else GBK.
Result<std::string> decode(std::string_view data);
// GBK bytes to UTF-8; unmapped bytes become U+FFFD.
Result<std::string> decodeGBK(std::string_view data);

// The separator of delimited text, from its first line.
char delimiter(std::string_view text);

// The XLSX pieces that are worth testing alone.
bool isDateFormat(std::string_view code);
double roundSig(double v, int digits);
// A serial date (days since 30 December 1899, local midnight); nullopt when
// it is not finite or far outside any calendar a sheet uses.
std::optional<Instant> serialTime(double serial);
// Go's path.Clean for the relative targets of workbook relationships.
std::string cleanPath(std::string_view p);

}  // namespace vf::table
