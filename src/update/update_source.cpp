/*
 * Fetches release data, update manifests and update files through a mirror, falling back to the
 * release host when the mirror fails. Manifest finds the newest tag, reads that release's manifest
 * and records the size and signature of the files it lists; Open then uses that record to check a
 * mirrored copy. A file not yet recorded is therefore fetched from the release host directly. The
 * record is shared between calls and guarded by a mutex. All transfers go through one injected get
 * function that streams the body into a sink.
 */
#include "update/update_source.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "internal/base/crypto.h"
#include "internal/base/format.h"
#include "internal/base/json.h"
#include "internal/base/text.h"
#include "look/tr.h"
#include "version.h"

#ifndef VF_UPDATE_PUBLIC_KEY
// The value is the base64 form of an Ed25519 public key, which the mirrorSource constructor
// decodes.
#define VF_UPDATE_PUBLIC_KEY ""
#endif

namespace vf::update {

namespace {

using namespace std::chrono_literals;

// 1,048,576 bytes: the most that readSmall keeps of a JSON body in memory.
constexpr int64_t smallLimit = 1 << 20;

void logUpdate(const std::string& text) { std::fprintf(stderr, "vellumfield: update: %s\n", text.c_str()); }

std::string hostName(std::string_view base) {
  if (auto at = base.find("://"); at != std::string_view::npos) base.remove_prefix(at + 3);
  return std::string(base.substr(0, base.find_first_of(":/")));
}

struct manifestFile {
  std::string URL;
  int64_t Size = 0;
  std::string Signature;
  // Defined further down because its body needs fileFields, which has to be declared first.
  static Result<manifestFile> fromJson(const Json& j);
};
struct manifest {
  std::string URL;
  int64_t Size = 0;
  std::string Signature;
  std::vector<manifestFile> Deltas;
};

constexpr auto fileFields = [](auto& c, auto& x) {
  c.Field("url", x.URL).Field("size", x.Size).Field("signature", x.Signature);
};
Result<manifestFile> manifestFile::fromJson(const Json& j) { return json::Read<manifestFile>(j, "delta", fileFields); }

constexpr auto manifestFields = [](auto& c, auto& x) {
  c.Field("url", x.URL).Field("size", x.Size).Field("signature", x.Signature).Field("deltas", x.Deltas);
};

// A path segment that names one thing: letters, digits and "-._~+" only,
// and neither "." nor "..", so nothing a URL or a path reads specially.
bool plainSegment(std::string_view s) {
  // These need their own test: all_of is true for empty text, and both dot names consist of
  // allowed characters.
  if (s.empty() || s == "." || s == "..") return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '+';
  });
}

// The tag of the release data: an object's tag_name, else the first element's.
std::string releaseTag(const Json& data) {
  if (data.is_object()) {
    // An empty tag_name counts as absent. When no tag is found the result is empty, which
    // plainSegment then refuses in Manifest.
    if (const Json* t = json::Field(data, "tag_name"); t && t->is_string() && !t->get<std::string>().empty())
      return t->get<std::string>();
  }
  if (data.is_array() && !data.empty() && data.front().is_object()) {
    if (const Json* t = json::Field(data.front(), "tag_name"); t && t->is_string()) return t->get<std::string>();
  }
  return {};
}

}  // namespace

// The closing slash matters to the prefix tests below: without it, a repository whose name merely
// begins with this one's would match too.
std::string config::releasePrefix() const { return releaseHost + "/" + owner + "/" + repo + "/releases/download/"; }
std::string config::apiPrefix() const { return apiHost + "/repos/" + owner + "/" + repo + "/"; }
std::string config::mirrorBase() const { return mirrorHost + "/"; }

std::string config::mirrored(std::string_view url) const {
  // Only this repository's downloads and API calls have a mirror address, which is the mirror's
  // base followed by the whole original URL. Anything else gives empty text, which Open takes as
  // no mirror.
  if (!url.starts_with(releasePrefix()) && !url.starts_with(apiPrefix())) return {};
  return mirrorBase() + std::string(url);
}

bool config::releaseFile(std::string_view url) const {
  const std::string prefix = releasePrefix();
  if (!prefix.starts_with("https://") || !url.starts_with(prefix)) return false;
  url.remove_prefix(prefix.size());
  const size_t slash = url.find('/');
  // Exactly a tag and a file name may remain: "v1/app.zip" passes, while "v1" has no slash and
  // "v1/a/b" leaves a slash in the second segment.
  return slash != std::string_view::npos && plainSegment(url.substr(0, slash)) &&
         plainSegment(url.substr(slash + 1));
}

config defaultConfig() {
  config c;
  c.publicKey = VF_UPDATE_PUBLIC_KEY;
  return c;
}

std::string updateSourceName(std::string_view value) {
  if (value == "github") return "GitHub";
  if (value == "zorv") return hostName(defaultConfig().mirrorHost) + (currentLang() == "en" ? " mirror" : " 镜像");
  return tr("自动");
}

// An empty setting follows the interface language: Chinese takes the mirror, any other language
// does not. An explicit "github" gets null whatever the language.
void applyUpdateSource(std::string_view value, platform::Updater& u) {
  if (value == "zorv" || (value.empty() && currentLang() == "zh")) u.SetSource(newMirrorSource());
  else u.SetSource(nullptr);
}

Result<net::Response> updateHTTPGet(const Context& ctx, const std::string& url, std::chrono::milliseconds deadline,
                                    const std::function<bool(std::string_view)>& sink) {
  // The deadline covers the whole exchange, body included, so callers size it to what they fetch:
  // 20 seconds for JSON, up to 30 minutes for a file.
  const Context c = WithTimeout(ctx, deadline);
  net::Request req{.URL = url, .MaxBody = INT64_MAX, .BodySink = sink};
  req.Header.Set("User-Agent", std::string("vellumfield/") + (*Version ? Version : "dev"));
  // Only the deadline limits the exchange.
  static const std::shared_ptr<net::Client> client =
      std::make_shared<net::Client>(net::ClientOptions{.Timeout = std::chrono::milliseconds(0), .MaxBody = 0});
  auto resp = client->Do(c, req);
  if (!resp) return std::unexpected(resp.error());
  if (resp->StatusCode != 200) return Errorf("GET %s: %s", url, resp->Status);
  return resp;
}

mirrorSource::mirrorSource(config cfg, getFunc get) : cfg_(std::move(cfg)), get_(std::move(get)) {
  std::string key;
  // A key that does not decode to 32 bytes, the length of an Ed25519 public key, leaves pub_
  // empty. fetchVerified then refuses every mirrored file and Open turns to the release host.
  if (text::Base64Decode(cfg_.publicKey, key) && key.size() == 32) pub_ = std::move(key);
}

std::shared_ptr<mirrorSource> newMirrorSource() {
  return std::make_shared<mirrorSource>(defaultConfig(), [](const Context& ctx, const std::string& url,
                                                            std::chrono::milliseconds d,
                                                            const std::function<bool(std::string_view)>& sink) {
    return updateHTTPGet(ctx, url, d, sink);
  });
}

Result<std::string> mirrorSource::readSmall(const Context& ctx, const std::string& url) {
  std::vector<std::string> errs;
  // The mirror goes first. The body is declared inside the loop, so a partial answer from it never
  // runs into the direct one.
  for (const std::string& at : {cfg_.mirrored(url), url}) {
    std::string body;
    auto got = get_(ctx, at, 20s, [&body](std::string_view part) {
      // Keeps just what still fits: with 1,048,000 bytes held, a part of 4,096 adds 576, and the
      // false returned below asks for no more. The subtraction cannot wrap, as the body never
      // passes the limit.
      body.append(part.substr(0, size_t(smallLimit) - body.size()));
      return int64_t(body.size()) < smallLimit;
    });
    // An answer that is not JSON counts as a failure as well, so an HTML page sent with status 200
    // leads on to the next address. It also lets Manifest parse the result again with Must.
    std::optional<Error> err;
    if (!got) err = got.error();
    else if (!json::Parse(body)) err = Errorf("%s: not JSON", at);
    if (!err) return body;
    logUpdate(err->Message());
    errs.push_back(err->Message());
  }
  return Error(text::Join(errs, "\n"));
}

Result<std::string> mirrorSource::Manifest(const Context& ctx, bool newest) {
  auto data = readSmall(ctx, cfg_.apiPrefix() + (newest ? "releases?per_page=1" : "releases/latest"));
  if (!data) return std::unexpected(data.error());
  const std::string tag = releaseTag(Must(json::Parse(*data)));
  // The tag becomes part of a URL below, so it is checked before use.
  if (!plainSegment(tag)) return Error("update: no published release");
  auto bytes = readSmall(ctx, cfg_.releasePrefix() + tag + "/update-" + cfg_.target + ".json");
  if (!bytes) return std::unexpected(bytes.error());
  auto m = json::Read<manifest>(Must(json::Parse(*bytes)), "manifest", manifestFields);
  if (!m) return std::unexpected(m.error());
  // Built apart and moved in under the lock, so an Open running meanwhile sees either the old list
  // or the new one. A failure above leaves the old list in place.
  std::map<std::string, mirrorFile> listed;
  listed[m->URL] = {m->Size, m->Signature};
  for (const manifestFile& d : m->Deltas) listed[d.URL] = {d.Size, d.Signature};
  {
    std::lock_guard lock(mu_);
    files_ = std::move(listed);
  }
  return std::move(*bytes);
}

Result<files::TempFile> mirrorSource::Open(const Context& ctx, const std::string& url) {
  if (!cfg_.releaseFile(url)) return Errorf("update: %s is not a release file under %s", url, cfg_.releasePrefix());
  // The entry is copied out so that the lock is not held during a download that may take many
  // minutes.
  std::optional<mirrorFile> entry;
  {
    std::lock_guard lock(mu_);
    if (auto it = files_.find(url); it != files_.end()) entry = it->second;
  }
  if (const std::string mirror = cfg_.mirrored(url); entry && !mirror.empty()) {
    auto got = fetchVerified(ctx, mirror, entry->size, entry->signature);
    if (got) return got;
    logUpdate("mirror failed, using GitHub: " + got.error().Message());
  }
  // The release host's file as it comes: the updater verifies what it installs.
  auto created = files::TempFile::Create("vellumfield-update-*");
  if (!created) return std::unexpected(created.error());
  files::TempFile file = std::move(*created);
  // The sink can only answer whether to go on, so the reason for a failed write is kept here for
  // after the transfer.
  std::optional<Error> writeErr;
  auto got = get_(ctx, url, 30min, [&](std::string_view part) {
    if (auto w = file.Write(part); !w) writeErr = w.error();
    return !writeErr;
  });
  if (!got) return std::unexpected(got.error());
  if (writeErr) return *writeErr;
  VF_TRY(file.Rewind());
  return file;
}

Result<files::TempFile> mirrorSource::fetchVerified(const Context& ctx, const std::string& url, int64_t size,
                                                    std::string_view signature) {
  auto created = files::TempFile::Create("vellumfield-update-*");
  if (!created) return std::unexpected(created.error());
  files::TempFile file = std::move(*created);
  // Hashing goes along with writing, which saves reading the file again. The signature is checked
  // against this SHA-256 digest, not against the file's bytes.
  crypto::SHA256Stream hash;
  int64_t copied = 0;
  std::optional<Error> writeErr;
  // One byte past the size is read, so that a longer file shows.
  auto got = get_(ctx, url, 15min, [&](std::string_view part) {
    // With size 10 and 8 bytes copied, a part of 5 is cut to 3; copied becomes 11 and the transfer
    // stops. The lower bound of 0 keeps a negative count from turning into a huge size_t.
    part = part.substr(0, size_t(std::max<int64_t>(0, size + 1 - copied)));
    hash.Update(part);
    copied += int64_t(part.size());
    if (auto w = file.Write(part); !w) writeErr = w.error();
    return !writeErr && copied <= size;
  });
  if (!got) return std::unexpected(got.error());
  if (writeErr) return *writeErr;
  if (copied != size) return Errorf("%s: %d bytes, want %d", url, copied, size);
  std::string sig;
  // The order counts: decoding fills sig before it is used, and an empty key is refused before the
  // verification is tried.
  if (!text::Base64Decode(signature, sig) || pub_.empty() || !crypto::VerifyEd25519(pub_, hash.Final(), sig))
    return Errorf("%s: bad signature", url);
  // Writing left the position at the end; the caller gets the file ready to be read from its
  // start.
  VF_TRY(file.Rewind());
  return file;
}

}  // namespace vf::update
