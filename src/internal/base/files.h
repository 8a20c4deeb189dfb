#pragma once
// File helpers. Whole-file writes are atomic: a temporary file in the same
// folder, fsync, rename, so a reader sees the old file or the new one whole.

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "internal/base/error.h"

namespace vf::files {

// Reads a whole file. A missing file fails with an error that Is(ErrNotExist).
Result<std::string> ReadFile(const std::filesystem::path& path);

// Whether a write waits for the disk. Durable data (settings, credentials)
// must survive a crash of the machine; data that can be fetched or computed
// again (caches) need not: a reader still sees the old file or the new one
// whole, but after a crash the file may be missing or empty.
enum class Durability { Durable, Volatile };

// Writes data whole and atomically with the given mode (the mode is set even
// when the file already existed). Creates no folders. A durable write syncs
// the file before the rename and the folder after it.
Result<void> WriteFileAtomic(const std::filesystem::path& path, std::string_view data,
                             mode_t mode = 0644, Durability durability = Durability::Durable);

// Appends data to a file, creating it with `mode` when missing.
Result<void> AppendFile(const std::filesystem::path& path, std::string_view data,
                        mode_t mode = 0644);

// Creates the folder and its parents; sets `mode` on the ones it creates and
// on the last one.
Result<void> MkdirAll(const std::filesystem::path& path, mode_t mode = 0755);

bool Exists(const std::filesystem::path& path);

// The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
Result<std::filesystem::path> UserConfigDir();
// The user's home folder ($HOME).
Result<std::filesystem::path> UserHomeDir();

// "<op> <path>: <reason>" in Go's lower-case style from an errno value; a
// missing file Is(ErrNotExist).
Error SysError(std::string_view op, const std::filesystem::path& path, int err);

// Owns a file descriptor: closes it on scope exit unless released.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now and reports close's error (0 when fine).
  int close();

 private:
  int fd_;
};

// Writes everything, through partial writes and signals; 0 or errno.
int WriteAll(int fd, std::string_view data);

// A fresh folder under the system's temporary folder, removed with its content
// when the object goes; for tests and scratch work. path() is empty when the
// folder could not be made.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "vf");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline const Error ErrNotExist = Sentinel("file does not exist");

}  // namespace vf::files
