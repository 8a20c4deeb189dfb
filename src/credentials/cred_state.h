#pragma once
// The state of the credentials page, held by the app as `credForm`. Nothing
// of it is saved. Interface thread only.

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "app/form_record.h"
#include "internal/cred/cred.h"

namespace vf {

struct credForm {
  bool open = false;    // the form card is shown
  std::string editing;  // id being edited; empty: a new credential
  formRecord<cred::Spec> rec;  // the stored credential the form edits
  std::string note;        // the status line at the top of the page
  // Where the note was caused and is shown: "" the top of the page, "form"
  // beside the form's buttons, "import" beside the open import panel's.
  std::string noteAt;
  std::string noteDeleted;  // the credential a deletion's note names: once stored again, the note is not true
  std::string id, name, origin, domains, pickCookies, loginURL, readyURL, readyCookies, refreshOn, headerName,
      headerPrefix, cdpURL;
  // The secret typed into the form for a type other than cookie (a token,
  // or a user name and password); saved encrypted with the form, never shown.
  std::string secret, secretUser, secretPass;
  int64_t typeIdx = 0;      // into credTypes
  int64_t providerIdx = 0;  // into credProviders
  std::string importID;     // the card whose import panel is open
  int64_t importFmtIdx = 0;  // into credImportFormats
  std::string importText, importUser, importPass, importHName, importHPref;
  // The card whose login waits for the user's yes to replace a typed secret,
  // and the provider that login takes.
  std::string replaceID, replaceProvider;

  // A script or component that declares a credential.
  struct declarer {
    std::string id, name;
    bool bar = false;
  };
  // Credential id to its declarers, read again when the store changes.
  std::map<std::string, std::vector<declarer>> declarers;
  uint64_t declarersAt = std::numeric_limits<uint64_t>::max();
};

}  // namespace vf
