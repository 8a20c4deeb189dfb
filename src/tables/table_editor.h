#pragma once
// The table editor: operations on the draft's table (create, open, save with
// the write-back of bound tables, import from files and pasted text, copy and
// export) and the desktop form that hosts them. Every edit changes the draft
// only; nothing reaches the store before saveTable. Status texts go to the
// app's status line. Interface thread; the file dialogs run on background
// tasks and come back through post.

#include <filesystem>
#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/store/store.h"
#include "internal/table/table.h"
#include "internal/ui/ui.h"

namespace vf {

class app;

// Most data rows one import takes.
inline constexpr size_t MaxImportRows = 20000;

// A new, unsaved table in the interface language; the caller makes it the
// draft. Resets the editor and sets the status to "未保存".
store::Script newTable(app& a);
// Resets the editor's fields for a table draft just opened or made.
void afterOpenTable(app& a, const store::Script& draft);
// Saves the draft's table; a bound table writes its metric series whole and
// is stored reduced to its metric, then reloaded from the series.
void saveTable(app& a, store::Script& draft);

// Imports rows (Rect, then Header) into the draft: replace or append. Errors
// carry translated texts; the table is unchanged on failure.
[[nodiscard]] Result<void> importRows(app& a, store::Script& draft, std::vector<table::Row> rows);
// The minute merge of a bound table: rows keyed by their minute text.
[[nodiscard]] Result<void> importBound(app& a, store::Table& t, std::vector<table::Row> data);
// Reads and parses a file by its base name, then importRows. Blocks on the read.
[[nodiscard]] Result<void> importFile(app& a, store::Script& draft, const std::filesystem::path& path);
// Opens the file dialog on a background task; the picked file is imported
// into the draft it was picked for by the next frame that draws its editor.
void pickFile(app& a, const store::Script& draft);
// An import picked for this draft and not yet done: done now.
void importPicked(app& a, store::Script& draft);

std::string csvOf(app& a, const store::Script& draft);
std::string jsonOf(app& a, const store::Script& draft);
// "a/b" becomes "a-b.csv"; nothing else changes.
std::string exportName(const std::string& name);
// Makes the CSV now, then asks for a path and writes it with a byte-order mark.
void saveFile(app& a, const store::Script& draft);

// The import bar and the paste panel (drawn while panel is "paste").
void importBar(ui::Frame& f, app& a, store::Script& draft);
void pastePanel(ui::Frame& f, app& a, store::Script& draft);


// The desktop form of a table draft: head, name or binding note, home switch,
// spec information, import bar, paste panel and grid.
void tableForm(ui::Frame& f, app& a, store::Script& draft, float width);

}  // namespace vf
