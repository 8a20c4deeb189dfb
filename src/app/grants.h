#pragma once
// Permission grants: the sensitive needs of a script ("files", "exec",
// "key") run only after the user granted them, once per script. A built-in
// whose source is untouched is trusted and needs no grant. Grants live in
// the settings ("grants": script id to the needs granted, in the order they
// were given).
//
// Everything here runs on the interface thread; the store carries its own
// lock. meta is null for a script whose metadata cannot be had.

#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/engine/meta.h"
#include "internal/store/store.h"
#include "app/spec_view.h"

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

// A need that needs no grant is granted; a trusted script has every need.
bool granted(const store::Settings& set, std::string_view need, const store::Script& s);
// The needs of needsOf that are not granted, in that order.
std::vector<std::string> missingGrants(const store::Settings& set, const store::Script& s,
                                       const std::vector<std::string>& needs);
// The grant-requiring needs of needsOf that are granted, in that order.
std::vector<std::string> grantedList(const store::Settings& set, const store::Script& s,
                                     const std::vector<std::string>& needs);

// Grants or revokes one need in set and saves it through the store. When the
// save fails set becomes the store's settings (which keep the change) and
// nothing is reported. The caller drops the runs of the script and of the
// editor's draft so they run again under the new grants. Blocks on the store.
void setGrant(store::Store& st, store::Settings& set, const std::string& id, const std::string& need, bool grant);

// "需要授权：" and the labels of the needs joined by "、", then how to grant them.
Error errNeedsGrant(const std::vector<std::string>& needs);

// The permission rows of the script's spec panel for its needs; none for a
// trusted script.
std::vector<grantRow> grantRows(const store::Settings& set, const store::Script& s,
                                const std::vector<std::string>& needs);

}  // namespace vf
