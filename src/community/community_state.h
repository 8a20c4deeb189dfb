#pragma once
// The state of the community page, held by the app as `comm`. Interface
// thread only; background tasks get copies and answer through post.

#include <optional>
#include <string>
#include <vector>

#include "internal/community/client.h"

namespace vf {

struct commState {
  bool loaded = false;   // a list request was started in this run; refresh clears it
  bool loading = false;  // a list request is running
  std::vector<community::Script> items;
  std::optional<Error> err;  // the last list request's error, told in the language of the frame
  bool busy = false;  // a sign-in, sign-up, upload or download is running
  std::string note;      // the account card's message line; empty hides it
  // The inputs of the account card and of the upload.
  std::string authUser, authPass, uploadDesc;
  community::Limits limits;  // tests shorten them
};

}  // namespace vf
