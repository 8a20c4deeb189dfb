#pragma once
// Data tables over the store: a stored script of kind "table" carries a table
// instead of code. A table bound to a metric series keeps no rows in the
// store; its rows are made from the series on every read (weights in the
// unit the settings ask for) and its edits go back as the whole series.
//
// THREAD SAFETY: the store carries its own lock and tr may be called from any
// thread, so every function here is safe on any thread. tableResult runs on
// a run worker; the rest run on the interface thread or at start-up.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/engine/meta.h"
#include "internal/engine/result.h"
#include "internal/store/store.h"
#include "internal/table/datatable.h"

namespace vf {

// The metadata of a data table; nothing is compiled. No I/O.
engine::Meta tableMeta(const store::Script& s);

// The card of a data table: a line chart of its numeric columns with the
// last value as the big number. Reads the store (series, settings).
engine::Result tableResult(store::Store& st, const store::Script& s);

// The column names and rows of a table record: a bound table's rows are its
// own when it carries any, else the series'. No record: nothing.
table::Table tableData(store::Store& st, const std::optional<store::Table>& t);

// The two column names of a table bound to the metric, in the settings' unit.
std::vector<std::string> boundColumns(store::Store& st, std::string_view metric);

// The metric series as rows of minute text and two-decimal text.
std::vector<table::Row> boundRows(store::Store& st, std::string_view metric);

// Replaces the names and rows of a bound table by those of its series; a
// table without metric (or a script without table) is left alone.
void loadBound(store::Store& st, store::Script& s);

// The rows of a bound table as points to store, sorted by time, and how many
// rows did not read.
table::BoundPoints pointsOf(store::Store& st, const store::Table& t);

// Saves each built-in table that the store lacks, bound to its metric and
// without rows; stored records are never changed. Blocks on the store's
// file writes and returns the first failed one.
[[nodiscard]] Result<void> ensureBuiltinTables(store::Store& st);

}  // namespace vf
