#pragma once
// The draft: the component open in the editor, a full copy of its stored
// record in app::draft. Every editor surface edits it in place; nothing
// reaches the store before saveDraft. Outcomes go to app::status.
// Interface thread only.

#include <string>
#include <string_view>

#include "app/spec_view.h"
#include "internal/ui/ui.h"

namespace vf {

class app;

// Whether the draft differs from its stored record in name, source or home
// flag; a draft that was never stored is dirty, a plugin's never.
bool draftDirty(app& a);
// The editor's status line; a "saved" or "unsaved" message is left out once
// the draft differs from what it spoke of (the "unsaved" chip says so).
std::string draftStatus(app& a);
// Loads a stored component into the draft and resets the editor. The id
// already open, an empty id and an id not in the store change nothing.
void openEditor(app& a, const std::string& id);
// Starts a new unsaved widget script in the interface language.
void newScript(app& a);
// Stores a copy of the draft (unsaved edits included) as a user component
// on the home board and continues with the copy.
void duplicateDraft(app& a);
// Stores the draft; a menubar bundle must parse first, a plugin's script is
// refused.
void saveDraft(app& a);
// Deletes the draft's component (only user and community ones; the delete
// button asks first). False when nothing was deleted.
bool deleteDraft(app& a);
// After the draft's component was deleted from its own page: the editor
// empties and the route goes back to the list.
void closeDeletedDraft(app& a);
// A built-in's draft gets its shipped source back and is saved.
void restoreDraft(app& a);

// The source a new script starts from, in "en" or Chinese.
std::string starterSource(std::string_view lang);

// After a save, the draft carries the holder the store made at its first
// save: a later save of it is of that holder alone.
void keepHolder(app& a, store::Script& draft);

// The editor forgets a component deleted elsewhere: opening its id again
// loads whatever the store then holds, unless the draft of that id is still
// open (it stays, gone, with what was typed).
void forgetDeleted(app& a, const std::string& id);
// Whether the store no longer holds the draft's script under the draft's
// holder (deleted, or deleted and stored anew), whichever page or process did
// it: the draft stays with what was typed, and its saves are refused.
bool draftGone(app& a);
// Stores a gone draft as a new user component under a new id and goes on
// with it.
void saveDraftAsNew(app& a);
// Drops a gone draft: the editor goes on with what the store holds under
// its id now, or back to the list.
void discardGoneDraft(app& a);
// The note and buttons of a gone draft, for the top of its editor.
void goneDraftNote(ui::Frame& f, app& a);
// Whether the draft lives only in the editor with something typed in it (a
// new one changed since it was made, or a gone one): the list offers it, so
// that going back loses nothing.
bool draftOnlyHere(app& a);
// The status of a save refused because the draft's script is gone.
std::string draftGoneStatus(const store::Script& draft);

}  // namespace vf
