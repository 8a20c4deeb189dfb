#pragma once
// Permission grants: the sensitive needs of a script ("files", "exec",
// "key") run only after the user granted them, once per script. A built-in
// whose source is untouched is trusted and needs no grant. Grants live in
// the settings ("grants": script id to the needs granted, in the order they
// were given), keyed by the stored script id.
//
// Using a credential that another script or component owns is the need
// "cred:" and the credential's id, granted the same way (an approval).
// A grant covers what the script declared when it was given ("grantScopes":
// for "exec" its command ids, for "cookies" what each browser capture reads,
// cred::CaptureScope keys); a source that now declares more needs it again,
// one that declares the same or less keeps it.
//
// Everything here runs on the interface thread; the store carries its own
// lock. meta is null for a script whose metadata cannot be had.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/cred/cred.h"
#include "internal/engine/meta.h"
#include "internal/store/store.h"
#include "app/spec_view.h"

namespace vf::cred {
class Manager;
}

namespace vf {

// A built-in of origin "builtin" whose source equals the shipped one byte for byte.
bool trusted(const store::Script& s);

// The needs implied by the URLs of the feeds the store holds with these ids:
// the exec scheme needs "exec", the file scheme "files"; in order of first
// appearance. Unknown ids add nothing.
std::vector<std::string> feedNeeds(store::Store& st, const std::vector<std::string>& feedIDs);

// Every need of a script with this metadata: those of its resolved spec,
// then those its feeds imply. None when the metadata fails.
std::vector<std::string> needsOf(store::Store& st, const engine::Meta* meta);
// Those and the credential needs of the script stored as scriptID.
std::vector<std::string> needsOf(store::Store& st, const engine::Meta* meta, const cred::Manager* m,
                                 const std::string& scriptID);

// The need of using credential credID when another source owns it.
std::string credNeed(std::string_view credID);
// Whether a need asks for a grant: "files", "exec", "key" and credential needs.
bool needsGrant(std::string_view need);
// The credential needs of a script: one per declared credential whose record
// is owned by another source or, ownerless, holds a secret (none without a
// manager).
std::vector<std::string> credentialNeeds(const cred::Manager* m, const std::string& scriptID,
                                         const std::vector<cred::Spec>& declared);
// Whether the user approved credential credID for the script stored as id.
bool credentialApproved(const store::Settings& set, const std::string& id, std::string_view credID);

// What a widget script declares for its "exec" grant: the ids of its feeds
// that run programs, then its command ids.
std::vector<std::string> execScope(store::Store& st, const engine::Meta* meta);

// A need that needs no grant is granted; a trusted script has every need.
// declared: what the script declares now for the need (command ids for
// "exec", the capture scope keys of what it would capture for "cookies");
// the grant must cover it. A "cookies" grant covers no empty declaration.
bool granted(const store::Settings& set, std::string_view need, const store::Script& s,
             const std::vector<std::string>& declared = {});
// The needs of needsOf that are not granted, in that order.
std::vector<std::string> missingGrants(const store::Settings& set, const store::Script& s,
                                       const std::vector<std::string>& needs,
                                       const std::vector<std::string>& execDeclared = {});
// The grant-requiring needs of needsOf that are granted, in that order.
std::vector<std::string> grantedList(const store::Settings& set, const store::Script& s,
                                     const std::vector<std::string>& needs,
                                     const std::vector<std::string>& execDeclared = {});

// Grants or revokes one need in set and saves it through the store; a grant
// covers scope, what the script declares for the need now. When the
// save fails set becomes the store's settings (which keep the change) and
// nothing is reported. The caller drops the runs of the script and of the
// editor's draft so they run again under the new grants. Blocks on the store.
void setGrant(store::Store& st, store::Settings& set, const std::string& id, const std::string& need, bool grant,
              const std::vector<std::string>& scope = {});
// Records, for grants given before grants had a scope, what their scripts
// declare now (declared gives it for a script id and need). Blocks on the store.
void adoptGrantScopes(store::Store& st, store::Settings& set,
                      const std::function<std::vector<std::string>(const std::string& id, const std::string& need)>& declared);

// "cookies" grants kept before they named what a capture reads hold bare
// credential ids: each becomes reads(id, credID), what the capture of that
// credential reads now (a capture scope key), or is dropped when reads gives
// none. Scopes already in the stored form stay. Blocks on the store.
void adoptCookieScopes(store::Store& st, store::Settings& set,
                       const std::function<std::optional<std::string>(const std::string& id,
                                                                      const std::string& credID)>& reads);

// A script or component that waits for a grant: not a failure of its own.
inline const Error ErrNeedsGrant = Sentinel("needs a grant");
// "需要授权：" and the labels of the needs joined by "、", then how to grant
// them; Is(err, ErrNeedsGrant) holds.
Error errNeedsGrant(const std::vector<std::string>& needs);

// The permission rows of the script's spec panel for its needs; none for a
// trusted script.
std::vector<grantRow> grantRows(const store::Settings& set, const store::Script& s,
                                const std::vector<std::string>& needs,
                                const std::vector<std::string>& execDeclared = {});

}  // namespace vf
