#pragma once
// Runs local programs with limits: argv or a shell line, environment, working
// folder, standard input, capped output, and a time limit that kills the
// whole process group (children included).

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace vf::proc {

struct Command {
  // Program and arguments; used when Shell is empty. Argv[0] is looked up on PATH
  // when it has no "/" (the PATH of the final environment if it has one, else
  // this process's); a relative path with "/" is taken from Dir.
  std::vector<std::string> Argv;
  // A shell line run by "/bin/sh -c".
  std::string Shell;
  // Extra variables on top of the inherited environment (or of nothing when
  // InheritEnv is false); later entries win.
  std::vector<std::pair<std::string, std::string>> Env;
  bool InheritEnv = true;
  std::string Dir;
  std::string Stdin;
  // Bytes kept of each stream; the rest is read and dropped. Zero: unlimited.
  size_t MaxStdout = 1 << 20;
  size_t MaxStderr = 1 << 20;
  // Zero: no limit other than the context.
  std::chrono::milliseconds Timeout{0};
};

struct Output {
  int ExitCode = -1;  // -1 when killed by a signal
  int Signal = 0;
  std::string Stdout;
  std::string Stderr;
  bool StdoutTruncated = false;
  bool StderrTruncated = false;
  bool TimedOut = false;  // the Timeout or the context's deadline ended it
  bool Canceled = false;  // the context was cancelled
  std::chrono::nanoseconds Duration{0};
  int Pid = 0;  // also the id of the process group the command ran in
};

inline const Error ErrNotFound = Sentinel("exec: executable file not found in $PATH");

// Starts the command in a new process group and waits for it and for its
// output to end. When the limit (Timeout or the context) ends first, the
// whole group is killed; after the program exits, output still held open by
// its children is read up to the same limit. A program that ran is a success
// whatever its exit; an error means it could not start (missing program Is
// ErrNotFound; a context already done gives its error). Blocks; safe from
// any thread.
Result<Output> Run(const Context& ctx, const Command& cmd);

// The full path of a program on this process's PATH (or the given path when
// it contains "/" and is executable); an empty PATH entry means ".". A
// missing program Is ErrNotFound.
Result<std::string> LookPath(std::string_view name);

}  // namespace vf::proc
