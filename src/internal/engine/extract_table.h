#pragma once
// Any result as a data table: the part of the result that carries its data,
// laid out by a fixed recipe per widget type, with column titles in English
// for the language "en" and Chinese otherwise. Pure; safe from any thread.

#include <optional>
#include <string_view>

#include "internal/engine/result.h"

namespace vf::engine {

// The table of r, or nothing when r holds nothing to tabulate. Picks, first
// match wins: the progress bar's items; the chart's data by its type (the
// series for line-like and unknown types); the stats; the images.
std::optional<TableSpec> ExtractTable(std::string_view lang, const Result& r);

}  // namespace vf::engine
