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
  // when it has no "/".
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
};

inline const Error ErrNotFound = Sentinel("exec: executable file not found in $PATH");

// Starts the command and waits for it and its process group. A program that
// ran is a success whatever its exit; an error means it could not start
// (missing program Is ErrNotFound). Blocks; safe from any thread.
Result<Output> Run(const Context& ctx, const Command& cmd);

// The full path of a program on PATH (or the given path when it contains "/"
// and is executable).
Result<std::string> LookPath(std::string_view name);

}  // namespace vf::proc
