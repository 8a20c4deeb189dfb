#pragma once
// File helpers. Whole-file writes are atomic: a temporary file in the same
// folder, fsync, rename, so a reader sees the old file or the new one whole.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <sys/stat.h>
#include <sys/types.h>

#include "internal/base/error.h"

namespace vf::files {

// What tells one version of a file from another on disk: a file written
// whole and renamed in place is a new inode, and an edit in place changes the
// size or the modification time (which alone can miss an edit made within the
// clock's granularity, so every field counts).
struct FileID {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  bool operator==(const FileID&) const = default;
};
FileID IDOf(const struct stat& st);
// The identity of the file at path now. A missing file Is(ErrNotExist).
Result<FileID> StatID(const std::filesystem::path& path);

// Reads a whole file. A missing file fails with an error that Is(ErrNotExist).
Result<std::string> ReadFile(const std::filesystem::path& path);
// A whole file and the identity of the very file that was read, even when
// another writer renames a new one into place meanwhile.
struct FileContent {
  std::string data;
  FileID id;
};
Result<FileContent> ReadFileWithID(const std::filesystem::path& path);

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
// WriteFileAtomic that also tells the identity of the file it wrote.
Result<FileID> WriteFileAtomicID(const std::filesystem::path& path, std::string_view data,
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
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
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

// An exclusive advisory lock (flock) on a lock file, held until the object
// goes. Open files, not processes, own such locks, so two holders in one
// process exclude each other as two processes do. The descriptor is not
// inherited by child processes, which would otherwise keep the lock.
class FileLock {
 public:
  FileLock(FileLock&&) = default;
  FileLock& operator=(FileLock&&) = default;

 private:
  friend Result<FileLock> LockFile(const std::filesystem::path& path, mode_t mode);
  friend Result<FileLock> LockFileShared(const std::filesystem::path& path);
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;  // closing it releases the lock
};
// Takes the lock on path, creating the file with mode when missing; blocks
// until no other holder remains. Fails with the open or lock error.
Result<FileLock> LockFile(const std::filesystem::path& path, mode_t mode);
// A reader's lock: shared, on a lock file that is there already (never made;
// ErrNotExist when missing). Blocks while a LockFile holder remains.
Result<FileLock> LockFileShared(const std::filesystem::path& path);

// Makes a fresh folder (mode 0700) under the system's temporary folder, named
// prefix + "-" + random characters, and returns its path; it stays after use.
Result<std::filesystem::path> MkdirTemp(std::string_view prefix);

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

// An open file in the system's temporary folder, named from a pattern whose
// last "*" becomes random characters; closed and deleted when the object goes.
class TempFile {
 public:
  static Result<TempFile> Create(std::string_view pattern);
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  ~TempFile();
  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_.get(); }
  Result<void> Write(std::string_view data);
  // Moves the read and write position back to the start.
  Result<void> Rewind();
  // The rest of the file from the current position.
  Result<std::string> ReadRest();

 private:
  TempFile(UniqueFd fd, std::filesystem::path path) : fd_(std::move(fd)), path_(std::move(path)) {}
  void drop();
  UniqueFd fd_;
  std::filesystem::path path_;
};

inline const Error ErrNotExist = Sentinel("file does not exist");

}  // namespace vf::files
