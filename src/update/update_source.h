#pragma once
// Where the updater reads releases: its default feed on the release host, or
// the mirror source, which reads the same release data through a download
// mirror first and falls back to the release host. Every file taken from the
// mirror is checked: exact size, and an Ed25519 signature over its SHA-256
// digest made with the public key built into the application.
//
// THREAD SAFETY: a mirrorSource's Manifest and Open may run on several
// threads at once; applyUpdateSource belongs to the interface thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/base/files.h"
#include "internal/net/http.h"
#include "internal/platform/updater.h"

namespace vf::update {

// The release host, the mirror and the key, in one place. Hosts are
// "scheme://host[:port]" without a final "/".
struct config {
  std::string releaseHost = "https://github.com";
  std::string apiHost = "https://api.github.com";
  std::string owner = "vellumfield";
  std::string repo = "vellumfield";
  std::string mirrorHost = "https://dl.zorv.net";
  std::string target = "windows-amd64";
  std::string publicKey;  // standard Base64 of 32 bytes; the build setting by default

  std::string releasePrefix() const;  // ".../releases/download/"
  std::string apiPrefix() const;      // ".../repos/<owner>/<repo>/"
  std::string mirrorBase() const;     // ".../"
  // The mirror's address for a release or API address; "" for any other.
  std::string mirrored(std::string_view url) const;
  // Whether url is an https address of one release file: the release prefix,
  // a tag and a file name, each a plain path segment.
  bool releaseFile(std::string_view url) const;
};
// The application's configuration.
config defaultConfig();

// The settings' values, in the order the settings offer them.
inline constexpr std::string_view sourceValues[] = {"", "github", "zorv"};
std::string updateSourceName(std::string_view value);
// Gives the updater the mirror source ("zorv", or "" while the interface is
// Chinese) or its default feed.
void applyUpdateSource(std::string_view value, platform::Updater& u = platform::SystemUpdater());

// (context, address, deadline, body sink) -> the response; fails unless 200.
using getFunc = std::function<Result<net::Response>(const Context& ctx, const std::string& url,
                                                    std::chrono::milliseconds deadline,
                                                    const std::function<bool(std::string_view)>& sink)>;
// One GET with the User-Agent "vellumfield/<version>"; the body goes to sink
// when given. A status other than 200 fails "GET <url>: <status>".
Result<net::Response> updateHTTPGet(const Context& ctx, const std::string& url, std::chrono::milliseconds deadline,
                                    const std::function<bool(std::string_view)>& sink = {});

struct mirrorFile {
  int64_t size = 0;
  std::string signature;
};

class mirrorSource final : public platform::UpdateSource {
 public:
  // A key that does not decode to 32 bytes verifies nothing: every mirror
  // file then falls back to the release host.
  mirrorSource(config cfg, getFunc get);
  Result<std::string> Manifest(const Context& ctx, bool newest) override;
  // Opens only release files (config::releaseFile): the manifest that names
  // them may come unsigned from the mirror.
  Result<files::TempFile> Open(const Context& ctx, const std::string& url) override;

  // The download of a mirror file: size + 1 bytes at most, streamed to a
  // temporary file while hashed, then checked; the file is gone on failure.
  Result<files::TempFile> fetchVerified(const Context& ctx, const std::string& url, int64_t size,
                                        std::string_view signature);

 private:
  Result<std::string> readSmall(const Context& ctx, const std::string& url);

  config cfg_;
  std::string pub_;
  getFunc get_;
  std::mutex mu_;
  std::map<std::string, mirrorFile> files_;  // guarded by mu_
};

std::shared_ptr<mirrorSource> newMirrorSource();

}  // namespace vf::update
