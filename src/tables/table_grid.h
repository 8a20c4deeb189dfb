#pragma once
// The editable grid of the desktop table editor and the phone editor's row
// cards, over the draft's table. Both edit the draft in place every frame and
// invalidate the "draft" run after any change. Interface thread.

#include <cstddef>
#include <vector>

#include "internal/store/store.h"
#include "internal/table/table.h"
#include "internal/ui/ui.h"

namespace vf {

class app;

// Most column names the editors make.
inline constexpr size_t MaxTableColumns = 40;

// Pages of count rows, at least one.
size_t pageCount(size_t count, size_t perPage);
// The stored positions of the rows with a cell holding the filter (trimmed,
// case-insensitive); every position for an empty filter.
std::vector<size_t> gridRows(const std::vector<table::Row>& rows, std::string_view filter);
// Sorts rows stably by the time of their first cell; rows without one first.
void sortByTime(std::vector<table::Row>& rows);

// The grid of the draft's table at the width the form was given.
void tableGrid(ui::Frame& f, app& a, store::Script& draft, bool bound, float width);

// The phone editor of a table draft.
void phoneTable(ui::Frame& f, app& a, store::Script& draft);

}  // namespace vf
