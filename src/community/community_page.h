#pragma once
// The community page ("/community"): the approved scripts of the community
// server, downloaded and imported by anyone, and the account through which a
// signed-in user uploads the script open in the editor. Every exchange runs
// on a background task with copies of what it needs; the answers are applied
// on the interface thread. The sign-in token lives only in the settings'
// secret and is never shown.

#include <string>

#include "internal/community/client.h"
#include "internal/ui/ui.h"

namespace vf {

class app;

// A client for the address in the settings, made afresh for each exchange.
community::Client communityClient(const app& a);
// Starts the list request once per run (again after a refresh), when an
// address is set.
void loadCommunity(app& a);
// Signs up (reg) or in with the inputs of the account card.
void authenticate(app& a, bool reg);
// Forgets the token at once; the server is told afterwards, if it can be.
void logout(app& a);
// Uploads the editor's draft; data tables are refused.
void uploadDraft(app& a);
// Downloads one script and imports it, unless another exchange is running.
void importFromCommunity(app& a, const std::string& id);

// The columns of the list: one when compact, else two, or three above 940 px.
int communityColumns(float contentWidth, bool compact);

void communityCard(ui::Frame& f, app& a, float width, const community::Script& s);
// The page view (route "/community").
void communityView(ui::Frame& f, app& a, bool compact);

}  // namespace vf
