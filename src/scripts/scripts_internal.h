#pragma once
// The table of embedded script files, generated at build time by cmake/embed_text.cmake.

#include <span>
#include <string_view>

namespace vf::scripts {

struct EmbeddedFile {
  std::string_view Name;  // "scripts/<id>.js"
  std::string_view Text;
};

// Every *.js of src/scripts, sorted by name.
std::span<const EmbeddedFile> EmbeddedFiles();

}  // namespace vf::scripts
