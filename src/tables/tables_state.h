#pragma once
// The interface state of the tables: the table widget's view state per state
// key, and the table editor's fields. Held by the app as one member;
// interface thread only, never saved.

#include <cstdint>
#include <map>
#include <string>


namespace vf {

// What one drawn table widget remembers: its filter, its sort and the last
// copy or export note. Created on its key's first draw with columns.
struct tableWidgetState {
  std::string query;
  int64_t sortCol = -1;  // -1: the table record's order
  bool desc = false;
  bool initSet = false;  // SortBy and Desc of the table record applied
  std::string note;
};

struct tablesState {
  // State key ("card:", "full:", "fullmode:", "bento-detail:" + id) to state.
  std::map<std::string, tableWidgetState> tableViews;

  // The editor of the draft's table; reset by afterOpenTable.
  int64_t tablePage = 0;
  int64_t tableAppend = 0;  // import mode: 0 replace, 1 append
  bool tableCols = false;   // the phone editor's column editor is open
  std::string tableFilter;
  int64_t tableSortCol = -1;
  bool tableSortDesc = false;
  // Grows whenever rows move to other positions, so that no input (and no
  // keyboard focus) follows a position onto another row.
  uint64_t rowsEpoch = 0;

  // The paste panel ("paste" while open), its text and its error line. The
  // component editor shares these.
  std::string panel;
  std::string transferText;
  std::string transferErr;
  int64_t editTab = 0;

  // A file picked for the draft with this id, imported when its editor next
  // draws (the dialog answers after frames have passed).
  std::string pickedFor;
  std::string pickedPath;
};

}  // namespace vf
