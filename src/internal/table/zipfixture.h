#pragma once
// Builds ZIP archives in memory for the tests and benchmarks of this package
// (workbooks with exactly the parts a case needs). Not part of the library.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>
#include <zip.h>

namespace vf::table::testing {

// The archive bytes of the given (name, content) entries, deflated; aborts on
// a libzip failure, which only a broken test set-up can cause.
inline std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  auto fail = [](const char* what) {
    std::fprintf(stderr, "zipfixture: %s failed\n", what);
    std::abort();
  };
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (!out) fail("zip_source_buffer_create");
  zip_source_keep(out);
  zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &err);
  if (!za) fail("zip_open_from_source");
  for (const auto& [name, data] : entries) {
    zip_source_t* s = zip_source_buffer(za, data.data(), data.size(), 0);
    if (!s || zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8) < 0) fail("zip_file_add");
  }
  if (zip_close(za) < 0) fail("zip_close");
  std::string bytes;
  if (zip_source_open(out) < 0) fail("zip_source_open");
  char buf[65536];
  for (zip_int64_t n; (n = zip_source_read(out, buf, sizeof buf)) > 0;) bytes.append(buf, n);
  zip_source_close(out);
  zip_source_free(out);
  zip_error_fini(&err);
  return bytes;
}

}  // namespace vf::table::testing
