#pragma once
// The command form: a task's name, id, description, shell, command,
// parameter and extraction-rule lines (or their JSON-array form), schedule
// and timeout; saving, the test run, editing and deleting.

#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/ui/ui.h"

namespace vf {

class app;

inline constexpr const char* cmdShells[] = {"sh", "bash", "zsh", "pwsh", "psh", "exec"};
inline constexpr int64_t cmdEveryChoices[] = {0, 10, 30, 60, 300};
inline constexpr const char* cmdEveryLabels[] = {"仅手动", "10 秒", "30 秒", "1 分钟", "5 分钟"};

// Parameter lines ("key | label | type | default | opt1,opt2") or a JSON array.
Result<std::vector<cmdrun::Param>> parseParamsSpec(std::string_view text);
std::string formatParamsSpec(const std::vector<cmdrun::Param>& params);
// Rule lines ("name | kind | rule | type") or a JSON array.
Result<std::vector<cmdrun::ExtractRule>> parseExtractSpec(std::string_view text);
std::string formatExtractSpec(const std::vector<cmdrun::ExtractRule>& rules);
// The text the form shows for a task's parameters or rules: the lines when
// they read back to exactly the same records, else the JSON array, which
// carries every field.
std::string paramsTextOf(const std::vector<cmdrun::Param>& params);
std::string extractTextOf(const std::vector<cmdrun::ExtractRule>& rules);

// The task the form describes; test: for a test run (a taken id is no
// obstacle). The error's text is the message to show.
Result<cmdrun::Spec> formCommandSpec(app& a, bool test);
void saveCommandForm(app& a);
void testCommandForm(app& a);
// Opens the form on a stored task.
void editCommand(app& a, const cmdrun::Spec& spec);
// Removes the task and its history.
void deleteCommand(app& a, const std::string& id);
// Opens an empty form (test result and confirmation cleared, note and cells kept).
void openNewCommandForm(app& a);
// Closes the form; the note and the per-card cells stay.
void resetCommandForm(app& a);
// Marks the form gone once the task it edits is no longer stored, whichever
// page or process deleted it: it keeps what was typed and refuses to save.
void seeGoneCommand(app& a);
// Stores what the form holds as a new task (the id made from the name).
void saveCommandAsNew(app& a);

void cmdAddForm(ui::Frame& f, app& a, bool compact);

}  // namespace vf
