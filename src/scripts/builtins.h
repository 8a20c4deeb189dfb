#pragma once
// The widget scripts the program carries, embedded at build time from
// src/scripts/<id>.js.

#include <string>
#include <vector>

namespace vf::scripts {

struct Builtin {
  std::string ID;
  std::string Source;  // the module text
};

// The thirteen built-in scripts in their fixed order (the order in which
// they are seeded and brought up to date). A script file the build lost is a
// fault of the program: it stops with "missing builtin script <id>: ...".
// Built once; safe from any thread.
const std::vector<Builtin>& Builtins();

}  // namespace vf::scripts
