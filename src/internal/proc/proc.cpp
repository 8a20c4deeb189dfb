/*
 * Starts one program with posix_spawn and serves its pipes from a single poll loop until it has
 * exited and both outputs have ended, or until a limit cuts it short. Run resolves the program
 * against the child's environment and folder, then hands the pid to Child, which owns the process
 * from there on. The loop sleeps on an eventfd signalled by the context, the child's pidfd, the
 * stdin pipe and the two output streams. Reaping comes last, after any group kill. Descriptors,
 * signal mask and context hook belong to scope objects, so early returns release them.
 */
#include "internal/proc/proc.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "internal/base/format.h"

extern char** environ;

namespace vf::proc {
namespace {

using Clock = std::chrono::steady_clock;

// Sole owner of one descriptor, with -1 for none. A move empties the source, because closing the
// same number twice could hit a file that another thread has opened in between.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Takes the code as an argument because posix_spawn returns its error instead of setting errno.
std::string errnoText(int err) { return std::strerror(err); }

// Wrapping the sentinel lets callers test for a missing program with Is, whatever reason the text
// gives.
Error notFound(std::string_view name, std::string_view why) {
  return Wrap(format("exec: %q: %s", name, why), ErrNotFound);
}

// Go's rule: an executable regular file.
int checkExecutable(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a program is judged by its target.
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EACCES;
  // AT_EACCESS checks with the effective ids, which are the ones that count when a program is
  // executed.
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

// Relative PATH entries are taken from `base` (the child's folder), where the
// child will run the relative path we return.
Result<std::string> lookPathIn(std::string_view name, std::string_view pathList,
                               const std::string& base = "") {
  std::string n(name);
  if (n.find('/') != std::string::npos) {
    int err = checkExecutable(n);
    if (err == 0) return n;
    // Only a path that does not exist becomes ErrNotFound. A file that exists but cannot run, or a
    // folder, gives an ordinary error.
    if (err == ENOENT || err == ENOTDIR) return notFound(n, errnoText(err));
    return Errorf("exec: %q: %s", n, errnoText(err));
  }
  if (!n.empty()) {
    size_t start = 0;
    for (;;) {
      // Splits the list at colons, where an empty entry means the current folder: for "/a::/b" the
      // candidates are "/a/n", "./n" and "/b/n".
      size_t end = pathList.find(':', start);
      std::string_view dir = pathList.substr(start, end == std::string_view::npos ? end : end - start);
      std::string full = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + n;
      bool relative = full[0] != '/';
      // The check runs in this process and needs the base, but the result is returned without it
      // because the child changes folder before it executes. With base "/work" and entry "bin",
      // "/work/bin/tool" is tested and "bin/tool" returned.
      if (checkExecutable(relative && !base.empty() ? base + "/" + full : full) == 0) return full;
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  // Candidates that exist but cannot run were skipped, so they end here too, as does an empty
  // name.
  return notFound(n, "executable file not found in $PATH");
}

// The environment the child gets, as "K=V" entries.
std::vector<std::string> buildEnv(const Command& cmd) {
  std::vector<std::string> env;
  std::unordered_map<std::string, size_t> at;
  // Replaces an entry in place, so a key keeps its first position and its last value: A=1, B=2,
  // A=3 gives A=3, B=2.
  auto put = [&](std::string key, std::string entry) {
    auto it = at.find(key);
    if (it != at.end()) {
      env[it->second] = std::move(entry);
    } else {
      at.emplace(std::move(key), env.size());
      env.push_back(std::move(entry));
    }
  };
  if (cmd.InheritEnv) {
    for (char** e = environ; e && *e; ++e) {
      std::string_view kv(*e);
      put(std::string(kv.substr(0, kv.find('='))), std::string(kv));
    }
  }
  // Added after the inherited variables, so that these override them.
  for (const auto& [k, v] : cmd.Env) put(k, k + "=" + v);
  return env;
}

// Requiring "=" right after the key keeps PATHX from matching PATH. "PATH=" gives an empty string,
// not nullopt, and Run falls back to its own PATH only on nullopt.
std::optional<std::string> envValue(const std::vector<std::string>& env, std::string_view key) {
  for (const auto& kv : env) {
    if (kv.size() > key.size() && kv.compare(0, key.size(), key) == 0 && kv[key.size()] == '=') {
      return kv.substr(key.size() + 1);
    }
  }
  return std::nullopt;
}

// The pointers borrow from v, which must stay alive and unchanged until the spawn call returns.
// The final null ends the array, as exec requires.
std::vector<char*> cstrings(std::vector<std::string>& v) {
  std::vector<char*> out;
  out.reserve(v.size() + 1);
  for (auto& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Returns the read end first. Close-on-exec is set in the same call, so a child spawned by another
// thread at that moment cannot inherit an end and hold back the EOF.
Result<std::pair<Fd, Fd>> makePipe() {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return Errorf("proc: pipe: %s", errnoText(errno));
  return std::pair<Fd, Fd>{Fd(p[0]), Fd(p[1])};
}

// Applied only to the parent's ends. The child's ends are separate open files and stay blocking,
// as ordinary programs expect.
void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Wakes the poll loop when the context ends. Shared with the context's hook,
// which may still be running on the cancelling thread after Run removed it.
struct Waker {
  Fd fd{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  // The counter is not read back, so a wake that comes before poll is not lost: the descriptor
  // simply stays readable.
  void wake() const {
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(fd.get(), &one, sizeof one);
  }
};

// Removes the hook on every way out of Run. It keeps a reference, so the context must outlive it.
class HookGuard {
 public:
  HookGuard(const Context& ctx, uint64_t id) : ctx_(ctx), id_(id) {}
  ~HookGuard() { ctx_.RemoveHook(id_); }
  HookGuard(const HookGuard&) = delete;
  HookGuard& operator=(const HookGuard&) = delete;

 private:
  const Context& ctx_;
  uint64_t id_;
};

// Keeps SIGPIPE from a write to a closed stdin pipe off this thread: the
// write then fails with EPIPE. A SIGPIPE we raised is taken back before the
// mask is restored, so it never reaches the process.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // Noted beforehand so that the destructor does not swallow a SIGPIPE that was already waiting
    // for someone else.
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    // The mask belongs to the calling thread, so the object must be destroyed on the thread that
    // created it.
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SigpipeBlock() {
    if (raised_ && !wasPending_) {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGPIPE);
      struct timespec zero = {0, 0};
      // The zero timeout makes this return at once if no signal is pending; only an interruption
      // repeats it.
      while (sigtimedwait(&set, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;
  void raised() { raised_ = true; }

 private:
  sigset_t old_;
  bool wasPending_ = false;
  bool raised_ = false;
};

// Owns a started child: kills its group and reaps it if Run leaves early.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    // After reap() the id may belong to an unrelated process, so nothing may be signalled any
    // more.
    if (reaped_) return;
    killGroup();
    reap();
  }

  pid_t pid() const { return pid_; }
  bool exited() const { return exited_; }

  // The child stays a zombie until reap(), so its id cannot be reused as a
  // group id while we may still signal the group.
  bool pollExited() {
    if (exited_) return true;
    // With WNOHANG, waitid also returns 0 when the child is still running. si_pid then stays zero,
    // which tells the two cases apart.
    siginfo_t info{};
    int r;
    do {
      r = ::waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    if (r == 0 && info.si_pid == pid_) exited_ = true;
    return exited_;
  }

  // The negative id addresses the group, which carries the child's pid because Run spawns it with
  // group 0. Call it before reap(); after the child has exited it still reaches descendants in the
  // group.
  void killGroup() {
    ::kill(-pid_, SIGKILL);
    if (!exited_) ::kill(pid_, SIGKILL);  // in case it left the group
  }

  int reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return status;
  }

 private:
  pid_t pid_;
  bool exited_ = false;
  bool reaped_ = false;
};

// Collects one output pipe. The pointers lead into Run's Output, which must outlive the stream,
// and a closed fd marks the stream as finished.
struct Stream {
  Fd fd;
  std::string* out;
  size_t max;
  bool* truncated;

  // Reads what is there, at most `rounds` buffers so a fast writer cannot
  // keep the loop from its deadline; returns false at EOF or on error.
  bool drain(int rounds) {
    char buf[65536];
    for (int i = 0; i < rounds; ++i) {
      ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n > 0) {
        size_t keep = static_cast<size_t>(n);
        if (max != 0) {
          // With max 1000, 900 bytes stored and 300 read, room is 100: 100 are kept and the flag
          // is set. Filling the cap exactly leaves it clear. Reading goes on past the cap so that
          // the child does not block on a full pipe.
          size_t room = out->size() < max ? max - out->size() : 0;
          if (keep > room) {
            keep = room;
            *truncated = true;
          }
        }
        out->append(buf, keep);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      fd.reset();
      return false;
    }
    // The rounds are used up with data perhaps left over; the next poll reports the pipe again.
    return true;
  }
};

class SpawnAttrs {
 public:
  SpawnAttrs() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnAttrs() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnAttrs(const SpawnAttrs&) = delete;
  SpawnAttrs& operator=(const SpawnAttrs&) = delete;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
};

}  // namespace

Result<std::string> LookPath(std::string_view name) {
  const char* path = ::getenv("PATH");
  return lookPathIn(name, path ? path : "");
}

Result<Output> Run(const Context& ctx, const Command& cmd) {
  if (auto e = ctx.Err()) return *e;

  std::vector<std::string> argv;
  if (!cmd.Shell.empty()) {
    argv = {"/bin/sh", "-c", cmd.Shell};
  } else {
    argv = cmd.Argv;
  }
  if (argv.empty() || argv[0].empty()) return Error("proc: empty command");

  std::vector<std::string> env = buildEnv(cmd);
  std::string program = argv[0];
  // The search happens here because it must use the child's PATH and folder, while posix_spawnp
  // would search this process's PATH.
  if (program.find('/') == std::string::npos) {
    std::optional<std::string> path = envValue(env, "PATH");
    if (!path) {
      const char* own = ::getenv("PATH");
      path = own ? own : "";
    }
    program = VF_TRY(lookPathIn(program, *path, cmd.Dir));
  }
  if (!cmd.Dir.empty()) {
    // Checked up front, because a failed folder change inside the spawn would return the same
    // ENOENT as a missing program.
    struct stat st;
    if (::stat(cmd.Dir.c_str(), &st) != 0) return Errorf("proc: dir %q: %s", cmd.Dir, errnoText(errno));
    if (!S_ISDIR(st.st_mode)) return Errorf("proc: dir %q: %s", cmd.Dir, errnoText(ENOTDIR));
  }

  auto waker = std::make_shared<Waker>();
  if (!waker->fd.valid()) return Errorf("proc: eventfd: %s", errnoText(errno));

  auto [outRead, outWrite] = VF_TRY(makePipe());
  auto [errRead, errWrite] = VF_TRY(makePipe());
  Fd inRead, inWrite;
  if (!cmd.Stdin.empty()) std::tie(inRead, inWrite) = VF_TRY(makePipe());

  SpawnAttrs sa;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&sa.attr, 0);
  // The empty mask and default handlers keep the child from inheriting signals that this process
  // blocks or ignores.
  posix_spawnattr_setsigmask(&sa.attr, &none);
  posix_spawnattr_setsigdefault(&sa.attr, &all);
  if (inRead.valid()) {
    // Copies made by dup2 lose close-on-exec, so descriptors 0 to 2 survive while the original
    // pipe ends close.
    posix_spawn_file_actions_adddup2(&sa.actions, inRead.get(), 0);
  } else {
    posix_spawn_file_actions_addopen(&sa.actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&sa.actions, outWrite.get(), 1);
  posix_spawn_file_actions_adddup2(&sa.actions, errWrite.get(), 2);
  if (!cmd.Dir.empty()) posix_spawn_file_actions_addchdir_np(&sa.actions, cmd.Dir.c_str());

  std::vector<char*> cargv = cstrings(argv);
  std::vector<char*> cenv = cstrings(env);

  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program.c_str(), &sa.actions, &sa.attr, cargv.data(), cenv.data());
  if (rc != 0) {
    if (rc == ENOENT && cmd.Shell.empty()) return notFound(argv[0], errnoText(rc));
    return Errorf("exec: %q: %s", argv[0], errnoText(rc));
  }
  Child child(pid);
  // The child holds its own copies now. A write end left open here would keep the outputs from
  // reaching EOF, and an open read end would hide that the child stopped reading.
  inRead.reset();
  outWrite.reset();
  errWrite.reset();

  Output out;
  out.Pid = pid;

  std::optional<Clock::time_point> deadline;
  // The earlier of the two limits wins: a Timeout of 300 ms under a context with 100 ms left stops
  // at 100. It counts from before the spawn.
  if (cmd.Timeout > std::chrono::milliseconds::zero()) deadline = start + cmd.Timeout;
  if (auto d = ctx.Deadline(); d && (!deadline || *d < *deadline)) deadline = *d;

  uint64_t hookId = ctx.OnDone([waker] { waker->wake(); });
  HookGuard hook(ctx, hookId);

  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

  std::optional<SigpipeBlock> sigpipe;
  size_t written = 0;
  if (inWrite.valid()) {
    setNonBlocking(inWrite.get());
    sigpipe.emplace();
  }
  Stream streams[2] = {{std::move(outRead), &out.Stdout, cmd.MaxStdout, &out.StdoutTruncated},
                       {std::move(errRead), &out.Stderr, cmd.MaxStderr, &out.StderrTruncated}};
  for (auto& s : streams) setNonBlocking(s.fd.get());

  bool killed = false;
  for (;;) {
    child.pollExited();
    // Both conditions are needed: descendants may hold the pipes after the exit, and a program may
    // close its outputs and run on.
    if (child.exited() && !streams[0].fd.valid() && !streams[1].fd.valid()) break;

    if (auto e = ctx.Err()) {
      if (Is(*e, DeadlineExceeded)) {
        out.TimedOut = true;
      } else {
        out.Canceled = true;
      }
      killed = true;
      break;
    }
    int timeoutMs = -1;
    if (deadline) {
      auto left = *deadline - Clock::now();
      if (left <= Clock::duration::zero()) {
        out.TimedOut = true;
        killed = true;
        break;
      }
      // Rounded up, since 0.4 ms cut to 0 would make poll return at once and spin until the
      // deadline.
      auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      timeoutMs = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
    }
    // Without a pidfd (old kernels) the child's exit is noticed by polling.
    if (!pidfd.valid() && !child.exited() && (timeoutMs < 0 || timeoutMs > 10)) timeoutMs = 10;

    pollfd fds[5];
    int n = 0;
    fds[n++] = {waker->fd.get(), POLLIN, 0};
    // Slots shift with what is open, so -1 marks an absent one. Without pidfd and stdin, stdout is
    // slot 1 and stderr slot 2.
    int pidIdx = -1, inIdx = -1, outIdx[2] = {-1, -1};
    // The pidfd of an exited child stays readable; keeping it in the set would turn the wait for
    // remaining output into a busy loop.
    if (pidfd.valid() && !child.exited()) {
      pidIdx = n;
      fds[n++] = {pidfd.get(), POLLIN, 0};
    }
    if (inWrite.valid()) {
      inIdx = n;
      fds[n++] = {inWrite.get(), POLLOUT, 0};
    }
    for (int i = 0; i < 2; ++i) {
      if (!streams[i].fd.valid()) continue;
      outIdx[i] = n;
      fds[n++] = {streams[i].fd.get(), POLLIN, 0};
    }
    int r = ::poll(fds, static_cast<nfds_t>(n), timeoutMs);
    if (r < 0) {
      if (errno == EINTR) continue;
      // Not expected with valid descriptors; end it rather than spin.
      killed = true;
      break;
    }
    if (pidIdx >= 0 && fds[pidIdx].revents) child.pollExited();
    if (inIdx >= 0 && fds[inIdx].revents) {
      while (written < cmd.Stdin.size()) {
        ssize_t w = ::write(inWrite.get(), cmd.Stdin.data() + written, cmd.Stdin.size() - written);
        if (w > 0) {
          written += static_cast<size_t>(w);
          continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // EPIPE: the child stopped reading; the rest of the input is dropped.
        if (w < 0 && errno == EPIPE) sigpipe->raised();
        written = cmd.Stdin.size();
      }
      // Closing the pipe gives the child its EOF; programs that read to the end would otherwise
      // wait forever.
      if (written >= cmd.Stdin.size()) inWrite.reset();
    }
    for (int i = 0; i < 2; ++i) {
      // Any event counts, because a hang-up may arrive without POLLIN. Sixteen buffers of 64 KiB
      // limit a stream to 1 MiB per pass.
      if (outIdx[i] >= 0 && fds[outIdx[i]].revents) streams[i].drain(16);
    }
  }

  inWrite.reset();
  if (killed) {
    child.killGroup();
    // Keep what was already written; a child that left the group may still
    // hold the pipes, so do not wait for EOF.
    for (auto& s : streams) {
      if (s.fd.valid()) s.drain(16);
      s.fd.reset();
    }
  }
  int status = child.reap();
  out.Duration = Clock::now() - start;
  // A child that exited before the limit keeps its own code: "sleep 30 & exit 4" reports 4 with
  // TimedOut set, as only the sleeping descendant was killed.
  if (WIFEXITED(status)) {
    out.ExitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    out.ExitCode = -1;
    out.Signal = WTERMSIG(status);
  }
  return out;
}

}  // namespace vf::proc
