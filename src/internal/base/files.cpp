/*
 * Wraps POSIX file calls so that failures come back as errors naming the operation and the path,
 * with ENOENT recognisable as ErrNotExist. Reads go through one open descriptor, so content and
 * identity belong to the same file. Atomic writes fill a temporary file beside the target and
 * rename it into place. Descriptors, locks and temporary files are held by move-only owners that
 * let go in their destructors.
 */
#include "internal/base/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "internal/base/text.h"

namespace vf::files {
namespace {

namespace fs = std::filesystem;


// Returns 12 hex digits. In the fallback the counter fills the low 24 bits and the process id the
// bits above, written lowest byte first: process 1 with counter 5 gives 050000010000.
std::string randomSuffix() {
  unsigned char b[6];
  if (getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) {
    // Uniqueness is all we need here; O_EXCL catches a clash.
    static std::atomic<uint64_t> counter{0};
    uint64_t v = static_cast<uint64_t>(getpid()) << 24 ^ counter.fetch_add(1);
    for (unsigned char& c : b) {
      c = static_cast<unsigned char>(v);
      v >>= 8;
    }
  }
  return text::HexEncode(std::string_view(reinterpret_cast<char*>(b), sizeof b));
}

// The mode matters only when flags hold O_CREAT. O_CLOEXEC is added here so that no caller can
// forget it.
int openRetry(const fs::path& path, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

FileID IDOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size,
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

Result<FileID> StatID(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return SysError("stat", path, errno);
  return IDOf(st);
}

// Lowers only the first letter: "No such file or directory" becomes "open /x: no such file or
// directory". Wrap adds the identity of ErrNotExist without adding its text. Callers pass errno as
// a value, so later calls cannot change it.
Error SysError(std::string_view op, const fs::path& path, int err) {
  std::string reason = std::error_code(err, std::generic_category()).message();
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  std::string msg = std::string(op) + " " + path.string() + ": " + reason;
  if (err == ENOENT) return Wrap(std::move(msg), ErrNotExist);
  return Error(std::move(msg));
}

// An error from close is lost here; code that has to know about it calls close() first.
UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

// Gives up the number before closing, so the destructor cannot close it a second time, when it may
// already belong to another open file.
int UniqueFd::close() {
  int fd = release();
  return ::close(fd) == 0 ? 0 : errno;
}

// A short write is normal: if 4 of 10 bytes are taken, the next round offers the other 6. Empty
// data makes no system call and returns 0.
int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

Result<FileContent> ReadFileWithID(const fs::path& path) {
  UniqueFd fd(openRetry(path, O_RDONLY));
  if (fd.get() < 0) return SysError("open", path, errno);
  FileContent out;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return SysError("stat", path, errno);
  out.id = IDOf(st);
  // The size is only a hint to avoid regrowing. The loop reads until end of file, so a file that
  // reports size 0 or grows meanwhile is still read to its end.
  if (S_ISREG(st.st_mode) && st.st_size > 0) out.data.reserve(static_cast<size_t>(st.st_size));
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SysError("read", path, errno);
    }
    if (n == 0) break;
    out.data.append(buf, static_cast<size_t>(n));
  }
  return out;
}

Result<std::string> ReadFile(const fs::path& path) {
  FileContent c = VF_TRY(ReadFileWithID(path));
  return std::move(c.data);
}

Result<void> WriteFileAtomic(const fs::path& path, std::string_view data, mode_t mode, Durability durability) {
  VF_TRY(WriteFileAtomicID(path, data, mode, durability));
  return Ok();
}

Result<FileID> WriteFileAtomicID(const fs::path& path, std::string_view data, mode_t mode, Durability durability) {
  // A bare file name has no parent, so the temporary file goes into the current folder. It must
  // share the target's folder because rename cannot cross file systems.
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const fs::path tmp = dir / ("." + path.filename().string() + ".tmp-" + randomSuffix());

  // O_EXCL refuses a name that is already taken, and 0600 keeps the content private until the
  // final mode is set.
  int raw = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (raw < 0) return SysError("open", tmp, errno);
  UniqueFd fd(raw);
  // Until the rename, any failure leaves the old file as it was.
  auto fail = [&](std::string_view op, const fs::path& p, int err) {
    // close() leaves the descriptor at -1, so a failure after the close below skips this step and
    // only removes the temporary file.
    if (fd.get() >= 0) fd.close();
    ::unlink(tmp.c_str());
    return SysError(op, p, err);
  };
  if (int err = WriteAll(fd.get(), data)) return fail("write", tmp, err);
  // Synced before the rename; otherwise a crash could leave the new name pointing at content that
  // never reached the disk.
  if (durability == Durability::Durable && ::fsync(fd.get()) != 0) return fail("sync", tmp, errno);
  // fchmod, unlike the open mode, is not narrowed by the umask.
  if (::fchmod(fd.get(), mode) != 0) return fail("chmod", tmp, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail("stat", tmp, errno);
  // Closed before the rename, so that a write error reported only by close still leaves the old
  // file in place.
  if (int err = fd.close()) return fail("close", tmp, err);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("rename", path, errno);
  if (durability == Durability::Volatile) return IDOf(st);

  // Make the rename itself durable.
  int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return SysError("open", dir, errno);
  UniqueFd dfd(d);
  // EINVAL and ENOTSUP are let through because some file systems cannot sync a folder. Other
  // errors are returned, though the new file is already in place by then.
  if (::fsync(dfd.get()) != 0 && errno != EINVAL && errno != ENOTSUP) {
    return SysError("sync", dir, errno);
  }
  return IDOf(st);  // a rename keeps the inode, the size and the modification time
}

Result<void> AppendFile(const fs::path& path, std::string_view data, mode_t mode) {
  int raw = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode);
  if (raw < 0) return SysError("open", path, errno);
  UniqueFd fd(raw);
  if (int err = WriteAll(fd.get(), data)) return SysError("write", path, err);
  if (int err = fd.close()) return SysError("close", path, err);
  return Ok();
}

Result<void> MkdirAll(const fs::path& path, mode_t mode) {
  if (path.empty()) return SysError("mkdir", path, ENOENT);
  // Mostly the folder is there already, as asked: one look, not a walk from the root.
  struct stat leaf {};
  // The mode has to match as well, or the chmod at the end would be skipped.
  if (::stat(path.c_str(), &leaf) == 0 && S_ISDIR(leaf.st_mode) && (leaf.st_mode & 07777) == mode) return Ok();
  fs::path cur;
  // Normalising first turns "a//b/../c/" into "a/c/", so no folder is made for b.
  for (const fs::path& part : path.lexically_normal()) {
    if (part.empty()) continue;  // a trailing separator
    cur /= part;
    if (part == "." || part == "..") continue;
    if (::mkdir(cur.c_str(), mode) == 0) {
      // mkdir narrows the mode by the umask; chmod does not.
      if (::chmod(cur.c_str(), mode) != 0) return SysError("chmod", cur, errno);
      continue;
    }
    // Saved because the stat below may overwrite errno.
    int err = errno;
    struct stat st {};
    // Whatever mkdir complained about, a folder that exists is good enough. This also covers "/"
    // and a folder that another process made in the meantime.
    if (::stat(cur.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return SysError("mkdir", cur, ENOTDIR);
      continue;
    }
    return SysError("mkdir", cur, err);
  }
  if (::chmod(path.c_str(), mode) != 0) return SysError("chmod", path, errno);
  return Ok();
}

namespace {
// Waits in flock until the lock is free, starting again after a signal. If locking fails, fd
// closes the file on the way out.
Result<UniqueFd> lockOpen(const fs::path& path, int flags, mode_t mode, int how) {
  UniqueFd fd(openRetry(path, flags, mode));
  if (fd.get() < 0) return SysError("open", path, errno);
  while (::flock(fd.get(), how) != 0) {
    if (errno != EINTR) return SysError("lock", path, errno);
  }
  return fd;
}
}  // namespace

// The mode applies only when the file is created, and the umask narrows it.
Result<FileLock> LockFile(const fs::path& path, mode_t mode) {
  return FileLock(VF_TRY(lockOpen(path, O_RDWR | O_CREAT, mode, LOCK_EX)));
}

Result<FileLock> LockFileShared(const fs::path& path) {
  return FileLock(VF_TRY(lockOpen(path, O_RDONLY, 0, LOCK_SH)));
}

// Follows symbolic links, so a dangling link gives false, as does a path that may not be searched.
bool Exists(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Result<fs::path> UserConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) {
    fs::path p(xdg);
    // A relative value is an error rather than a reason to fall back to $HOME; an empty one counts
    // as unset.
    if (!p.is_absolute()) return Error("files: path in $XDG_CONFIG_HOME is relative");
    return p;
  }
  const char* home = std::getenv("HOME");
  if (!home || !*home) return Error("files: neither $XDG_CONFIG_HOME nor $HOME are defined");
  return fs::path(home) / ".config";
}

Result<fs::path> UserHomeDir() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return Error("files: $HOME is not defined");
  return fs::path(home);
}


Result<std::filesystem::path> MkdirTemp(std::string_view prefix) {
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string tmpl = (base / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the X characters in tmpl itself, so afterwards tmpl is the real path.
  if (!::mkdtemp(tmpl.data())) return SysError("mkdir temp", tmpl, errno);
  return std::filesystem::path(tmpl);
}

TempDir::TempDir(std::string_view prefix) {
  if (auto dir = MkdirTemp(prefix)) path_ = std::move(*dir);
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

// The pattern "a-*.json" splits into "a-" and ".json" and becomes "a-XXXXXX.json". Without a star
// the random part goes at the end.
Result<TempFile> TempFile::Create(std::string_view pattern) {
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string name(pattern);
  std::string suffix;
  if (auto star = name.rfind('*'); star != std::string::npos) {
    suffix = name.substr(star + 1);
    name.resize(star);
  }
  std::string tmpl = (base / (name + "XXXXXX" + suffix)).string();
  // mkostemps needs the length of the suffix, 5 for ".json", to find the X characters in front of
  // it.
  int fd = ::mkostemps(tmpl.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) return SysError("create temp", tmpl, errno);
  return TempFile(UniqueFd(fd), tmpl);
}

TempFile::TempFile(TempFile&& other) noexcept : fd_(std::move(other.fd_)), path_(std::move(other.path_)) {
  // A moved-from path need not be empty, and the old object's destructor would then delete the
  // file this one now owns.
  other.path_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    // The file held so far is closed and deleted before the other one is taken over.
    drop();
    fd_ = std::move(other.fd_);
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

TempFile::~TempFile() { drop(); }

// An empty path means nothing is owned, as after a move, so nothing is deleted. Errors are ignored
// because the destructor has no way to report them.
void TempFile::drop() {
  fd_.close();
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove(path_, ec);
  path_.clear();
}

Result<void> TempFile::Write(std::string_view data) {
  if (int err = WriteAll(fd_.get(), data)) return SysError("write", path_, err);
  return Ok();
}

Result<void> TempFile::Rewind() {
  if (::lseek(fd_.get(), 0, SEEK_SET) < 0) return SysError("seek", path_, errno);
  return Ok();
}

// Reading and writing share one position, so right after Write() this returns an empty string
// unless Rewind() comes in between.
Result<std::string> TempFile::ReadRest() {
  std::string out;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd_.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SysError("read", path_, errno);
    }
    if (n == 0) return out;
    out.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace vf::files
