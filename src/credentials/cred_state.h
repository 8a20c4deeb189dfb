#pragma once
// The state of the credentials page, held by the app as `credForm`. Nothing
// of it is saved. Interface thread only.

#include <cstdint>
#include <string>

namespace vf {

struct credForm {
  bool open = false;    // the form card is shown
  std::string editing;  // id being edited; empty: a new credential
  std::string confirm;  // id whose delete waits for the second press
  std::string note;     // the status line at the top of the page
  std::string id, name, origin, domains, pickCookies, loginURL, readyURL, readyCookies, refreshOn, headerName,
      headerPrefix, cdpURL;
  int64_t typeIdx = 0;      // into credTypes
  int64_t providerIdx = 0;  // into credProviders
  std::string importID;     // the card whose import panel is open
  int64_t importFmtIdx = 0;  // into credImportFormats
  std::string importText, importUser, importPass, importHName, importHPref;
};

}  // namespace vf
