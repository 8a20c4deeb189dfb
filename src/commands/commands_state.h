#pragma once
// The state of the commands page and its form, held by the app as `cmdForm`.
// Interface thread only; runs and tests get copies and answer through post.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/form_record.h"
#include "internal/cmdrun/cmdrun.h"

namespace vf {

// A task's runs as its card shows them, read off the interface thread.
struct cmdHistoryView {
  std::vector<cmdrun::Record> recent;  // newest first, at most 20
  int64_t count = 0;
};

struct cmdFormState {
  std::string name, id, desc;
  int64_t shellIdx = 0;
  std::string customShell;  // used only while shellIdx lies outside the shell list
  std::string workDir;
  std::string command, paramsText, extractText;
  int64_t everyIdx = 0;
  int64_t keptEvery = 0;  // the interval kept while everyIdx lies outside the schedule list
  std::string timeoutText;
  std::string note;  // the status line of the commands page
  // Where the note was caused and is shown: "" the page's status line, "form"
  // beside the form's buttons, "card:<id>" on that task's card. A form note
  // keeps the inputs it was about and is dropped once they change.
  std::string noteAt, noteInputs;
  std::string noteDeleted;  // the task a deletion's note names: once stored again, the note is not true
  bool open = false;
  std::string editing;
  formRecord<cmdrun::Spec> rec;  // the stored task the form edits
  bool testing = false;
  std::optional<cmdrun::Record> testResult;
  // Cells that a card's inputs and its run button share, per task id and
  // parameter key; they live until the program ends or the task is saved.
  std::map<std::string, std::map<std::string, std::shared_ptr<std::string>>> runParams;
  std::map<std::string, std::map<std::string, std::shared_ptr<int64_t>>> selectIdx;
  std::map<std::string, bool> expandedHist, expandedRaw;
  // Per task id; read again after every run, clear and delete, kept across resets.
  std::map<std::string, cmdHistoryView> history;
};

}  // namespace vf
