#pragma once
// Helpers of this package's reader tests.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "internal/base/error.h"
#include "internal/base/files.h"
#include "internal/table/table.h"

namespace vf::table::testing {

// The bytes of a file under testdata/.
inline std::string fixture(std::string_view name) {
  return Must(files::ReadFile(std::filesystem::path("testdata") / std::string(name)));
}

// The rows of a read that must succeed; a failure fails the test and reads as no rows.
inline std::vector<Row> mustParse(Result<std::vector<Row>> r) {
  if (!r) ADD_FAILURE() << r.error().Message();
  return r ? std::move(*r) : std::vector<Row>{};
}

}  // namespace vf::table::testing
