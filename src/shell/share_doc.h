#pragma once
// Share documents: the plain text in which a script travels between users
// (copied, shared or downloaded from the community), and the import/export
// panel of the component pages. Interface thread only.

#include <functional>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/store/store.h"
#include "internal/ui/ui.h"
#include "shell/share_text.h"

namespace vf {

class app;

// A component bundle: after trimming, it begins "<bar" and holds "</bar>".
bool isBarSource(std::string_view text);
// A bundle's share text is its source; a script's is its document, with the
// icon of its metadata when the source compiles.
std::string exportScript(const store::Script& s);
// A share document or a bare module source, proven to compile: a record with
// only name, source and home set.
Result<store::Script> parseScript(std::string_view text);
// Stores the text as a new script ("import-" + the clock in nanoseconds) and
// opens it in the editor. Bundles go to the menubar hosting's importer, which
// asks the user before one replaces their component. done runs with the
// outcome: at once, or once the user answered (never when they cancel).
void importScript(app& a, std::string_view text, std::string_view origin, std::string_view communityID,
                  std::function<void(const Result<void>&)> done);
// The import or export panel while a.tables.panel is "import" or "export".
void transferPanel(ui::Frame& f, app& a);

}  // namespace vf
