// The update source against loopback servers standing in for the release
// host and the mirror, with a key pair made by the test.
#include "update/update_source.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <stdlib.h>

#include "internal/base/crypto.h"
#include "internal/base/files.h"
#include "internal/base/text.h"
#include "internal/net/server.h"
#include "look/tr.h"
#include "shell/settings_page.h"

namespace vf::update {
namespace {

// Each instance generates its own random key, so two instances never verify each other's
// signatures. The "other key" case relies on this: it signs with a second keyPair while the
// configuration holds the first one's public key.
struct keyPair {
  keyPair() {
    EVP_PKEY_CTX* c = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(c);
    // Keygen allocates the key because the member starts as nullptr; its default initializer has
    // already run when this body starts. The object then owns the key until the destructor frees
    // it.
    EVP_PKEY_keygen(c, &key);
    EVP_PKEY_CTX_free(c);
  }
  ~keyPair() { EVP_PKEY_free(key); }
  std::string publicBase64() const {
    unsigned char pub[32];
    // n goes in as the buffer's capacity and comes back as the number of bytes written, so the
    // Base64 text covers exactly the raw key.
    size_t n = sizeof pub;
    EVP_PKEY_get_raw_public_key(key, pub, &n);
    return text::Base64Encode(std::string_view(reinterpret_cast<char*>(pub), n));
  }
  // The signature of the file's SHA-256 digest, in Base64.
  std::string sign(std::string_view file) const {
    // The digest is itself the message that gets signed. Signing the file's bytes directly would
    // give a signature that the source refuses.
    const std::string digest = crypto::SHA256(file);
    EVP_MD_CTX* m = EVP_MD_CTX_new();
    // Ed25519 hashes internally, so OpenSSL wants a null digest type here and accepts only the
    // one-shot EVP_DigestSign, not the update and final calls.
    EVP_DigestSignInit(m, nullptr, nullptr, nullptr, key);
    unsigned char sig[64];
    size_t n = sizeof sig;
    EVP_DigestSign(m, sig, &n, reinterpret_cast<const unsigned char*>(digest.data()), digest.size());
    EVP_MD_CTX_free(m);
    return text::Base64Encode(std::string_view(reinterpret_cast<char*>(sig), n));
  }
  EVP_PKEY* key = nullptr;
};

// Canned answers by path; counts hits.
struct host {
  host() {
    auto s = std::make_unique<httplib::Server>();
    // One route catches every GET path and the map decides the answer, so a test can add or
    // replace replies while the server runs. The handler captures this, so the host must stay at
    // one address; its mutex already makes it immovable.
    s->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      // The handler runs on the server's threads while the test thread calls put and hit, so the
      // maps and agent are touched under mu.
      std::lock_guard lock(mu);
      hits[req.path]++;
      agent = req.get_header_value("User-Agent");
      // httplib leaves the query out of req.path: a request for "/a?b=1" is looked up, and
      // counted, as "/a". Paths without a reply still count as hits, so a test can also prove that
      // a missing file was asked for.
      auto it = replies.find(req.path);
      if (it == replies.end()) {
        res.status = 404;
        return;
      }
      res.status = 200;
      res.set_content(it->second, "application/octet-stream");
    });
    // The route is registered before this line because ownership of the server moves away here.
    server = Must(net::LoopbackServer::Start(std::move(s)));
  }
  void put(const std::string& path, std::string body) {
    std::lock_guard lock(mu);
    replies[path] = std::move(body);
  }
  int hit(const std::string& path) {
    std::lock_guard lock(mu);
    // operator[] creates a zero entry for a path never requested, so asking about it yields 0 and
    // needs no special case.
    return hits[path];
  }
  std::mutex mu;
  std::map<std::string, std::string> replies;
  std::map<std::string, int> hits;
  std::string agent;
  // Declared last so that it is destroyed first, before the mutex and the maps that its handler
  // uses.
  std::unique_ptr<net::LoopbackServer> server;
};

// The hosts keep their https names; the source's downloads go to the
// loopback servers that stand in for them, and an address of any other host
// is refused without a request.
constexpr std::string_view releaseName = "https://release.test";
constexpr std::string_view mirrorName = "https://mirror.test";

struct UpdateSource : ::testing::Test {
  void SetUp() override {
    // Temporary files go to a folder of this test, so leftovers show.
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    // Release files and API answers share one loopback server. Their paths cannot collide: the
    // API's start with "/repos/o/r/", the files' with "/o/r/releases/download/".
    cfg.releaseHost = cfg.apiHost = std::string(releaseName);
    cfg.mirrorHost = std::string(mirrorName);
    cfg.owner = "o";
    cfg.repo = "r";
    cfg.publicKey = keys.publicBase64();
  }
  // Returned as a temporary built in place, since the mutex inside mirrorSource rules out a move.
  // The source takes its own copy of cfg, so a later change to cfg reaches only sources made
  // afterwards. The lambda keeps this, so a source must not outlive the fixture.
  mirrorSource source() {
    return mirrorSource(cfg, [this](const Context& c, const std::string& url, std::chrono::milliseconds d,
                                    const std::function<bool(std::string_view)>& sink) -> Result<net::Response> {
      for (const auto& [name, h] : {std::pair{mirrorName, &mirror}, std::pair{releaseName, &release}}) {
        if (url.starts_with(std::string(name) + "/")) {
          return updateHTTPGet(c, h->server->BaseURL() + url.substr(name.size()), d, sink);
        }
      }
      std::lock_guard lock(mu);
      elsewhere.push_back(url);
      return Error("not a test host: " + url);
    });
  }
  // The mirror's path for a path of the release host.
  std::string viaMirror(const std::string& path) { return "/" + std::string(releaseName) + path; }
  // Serves release v1 with one full file on both hosts; returns its address.
  std::string publish(const std::string& file, const std::string& mirrorFile, const std::string& signature) {
    const std::string url = cfg.releasePrefix() + "v1/app.exe";
    // The size is that of the genuine file, even when the mirror serves something else, so a
    // longer mirror file contradicts its own manifest.
    const std::string m = R"({"version":"1.0.0","url":")" + url + R"(","size":)" + std::to_string(file.size()) +
                          R"(,"signature":")" + signature + R"(","deltas":[]})";
    // Both hosts get the same release data and manifest, differing only in the path prefix. Either
    // can therefore answer Manifest, and the hit counts show which one did.
    for (host* h : {&release, &mirror}) {
      const std::string prefix = h == &mirror ? "/" + std::string(releaseName) : "";
      h->put(prefix + "/repos/o/r/releases/latest", R"({"tag_name":"v1"})");
      h->put(prefix + "/o/r/releases/download/v1/update-windows-amd64.json", m);
    }
    // The release host gets the genuine file and the mirror gets mirrorFile, so the bytes read
    // back tell a fallback from a mirror download when the two differ.
    release.put("/o/r/releases/download/v1/app.exe", file);
    mirror.put(viaMirror("/o/r/releases/download/v1/app.exe"), mirrorFile);
    return url;
  }

  // The variable belongs to the whole process; unsetting it keeps later tests from writing into
  // this test's folder.
  void TearDown() override { ::unsetenv("TMPDIR"); }

  files::TempDir tmp{"vf-update-test"};
  keyPair keys;
  host release, mirror;
  config cfg;
  Context ctx = Context::Background();
  std::mutex mu;
  std::vector<std::string> elsewhere;  // addresses of other hosts asked for; guarded by mu
};

TEST_F(UpdateSource, AVerifiedMirrorFileIsServedAndDeletedWhenDropped) {
  const std::string body(100'000, 'x');
  const std::string url = publish(body, body, keys.sign(body));
  mirrorSource s = source();
  auto m = s.Manifest(ctx, false);
  ASSERT_TRUE(m) << m.error().Message();
  EXPECT_NE(m->find("app.exe"), std::string::npos);
  EXPECT_EQ(release.hit("/repos/o/r/releases/latest"), 0);  // the mirror answered
  // Kept outside the inner block so the path can still be checked once f, which owns the file, has
  // been destroyed.
  std::filesystem::path kept;
  {
    auto f = s.Open(ctx, url);
    ASSERT_TRUE(f) << f.error().Message();
    kept = f->path();
    EXPECT_TRUE(kept.filename().string().starts_with("vellumfield-update-"));
    EXPECT_EQ(*f->ReadRest(), body);
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
  EXPECT_EQ(release.hit("/o/r/releases/download/v1/app.exe"), 0);
  // The agent stays empty when the release host was never contacted, which is allowed here; if it
  // was contacted, the header must be right.
  EXPECT_TRUE(release.agent.empty() || release.agent.starts_with("vellumfield/"));
  EXPECT_TRUE(mirror.agent.starts_with("vellumfield/"));
}

TEST_F(UpdateSource, AMirrorFileThatFailsItsCheckFallsBackToTheReleaseHost) {
  keyPair other;
  const std::string body = "the real file";
  struct Case {
    const char* name;
    std::string mirrorFile, signature, want;
  };
  const std::string mirrorURL = cfg.mirrored(cfg.releasePrefix() + "v1/app.exe");
  // The first case carries a valid signature for the genuine body, so only the size can fail it:
  // 13 bytes expected, 14 received, giving "14 bytes, want 13". The other three serve the right
  // bytes and fail on the signature alone.
  for (const Case& c : {Case{"one byte longer", body + "!", keys.sign(body),
                             mirrorURL + ": " + std::to_string(body.size() + 1) + " bytes, want " +
                                 std::to_string(body.size())},
                        Case{"other key", body, other.sign(body), mirrorURL + ": bad signature"},
                        Case{"not Base64", body, "%%%", mirrorURL + ": bad signature"},
                        Case{"no signature", body, "", mirrorURL + ": bad signature"}}) {
    SCOPED_TRACE(c.name);
    const std::string url = publish(body, c.mirrorFile, c.signature);
    mirrorSource s = source();
    // Called directly because Open hides this error: it falls back to the release host and
    // succeeds.
    auto verified = s.fetchVerified(ctx, mirrorURL, int64_t(body.size()), c.signature);
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().Message(), c.want);
    ASSERT_TRUE(s.Manifest(ctx, false));
    // The hosts live through the whole loop and their counts add up, so each case compares against
    // its own starting value.
    const int before = release.hit("/o/r/releases/download/v1/app.exe");
    auto f = s.Open(ctx, url);
    ASSERT_TRUE(f) << f.error().Message();
    EXPECT_EQ(*f->ReadRest(), body);
    EXPECT_EQ(release.hit("/o/r/releases/download/v1/app.exe"), before + 1);
  }
  // No temporary file is left behind by the failures.
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST_F(UpdateSource, ReleaseDataFallsBackAndBadTagsAreRefused) {
  const std::string body = "f";
  const std::string url = publish(body, body, keys.sign(body));
  // The mirror answers an HTML page with 200: the release host is asked next.
  mirror.put(viaMirror("/repos/o/r/releases/latest"), "<html>busy</html>");
  mirrorSource s = source();
  ASSERT_TRUE(s.Manifest(ctx, false));
  EXPECT_EQ(release.hit("/repos/o/r/releases/latest"), 1);

  struct Case {
    const char* name;
    std::string data;
  };
  // An empty first tag is not skipped in favour of the "v1" after it. "v1%2F..%2F.." holds no
  // literal slash yet is refused too, since the tag becomes a segment of the download address.
  for (const Case& c : {Case{"empty first tag", R"([{"tag_name":""},{"tag_name":"v1"}])"},
                        Case{"slash", R"({"tag_name":"v1/x"})"}, Case{"no tag", R"({"name":"x"})"},
                        Case{"parent", R"({"tag_name":".."})"}, Case{"escaped", R"({"tag_name":"v1%2F..%2F.."})"}}) {
    SCOPED_TRACE(c.name);
    mirror.put(viaMirror("/repos/o/r/releases?per_page=1"), c.data);
    mirror.put(viaMirror("/repos/o/r/releases"), c.data);
    auto m = s.Manifest(ctx, true);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().Message(), "update: no published release");
  }

  // Both hosts fail: both errors, in the order tried.
  cfg.apiHost = std::string(releaseName) + "/missing";
  // A new source is needed to pick up the changed apiHost; s keeps its earlier copy. Neither host
  // has a reply under "/missing", so both answer 404.
  mirrorSource broken = source();
  auto m = broken.Manifest(ctx, false);
  ASSERT_FALSE(m);
  EXPECT_NE(m.error().Message().find('\n'), std::string::npos);
  EXPECT_NE(m.error().Message().find("404"), std::string::npos);

  // An address the last manifest did not list comes from the release host only.
  release.put("/o/r/releases/download/v1/other.bin", "other");
  // s still works with the configuration from before the apiHost change, and releasePrefix does
  // not depend on apiHost, so this address remains a valid release file. Only the manifest entry
  // is lacking.
  auto f = s.Open(ctx, cfg.releasePrefix() + "v1/other.bin");
  ASSERT_TRUE(f);
  EXPECT_EQ(*f->ReadRest(), "other");
  EXPECT_EQ(mirror.hit(viaMirror("/o/r/releases/download/v1/other.bin")), 0);
  (void)url;
}

// The manifest is not signed and may come from the mirror: whatever address
// it names, the source opens only https files under the release prefix.
TEST_F(UpdateSource, OnlyReleaseFilesOverHTTPSAreOpened) {
  const std::string body = "the real file";
  const std::string good = publish(body, body, keys.sign(body));
  struct Case {
    const char* name;
    std::string url;
  };
  const std::string tail = "/o/r/releases/download/v1/app.exe";
  // Each address breaks one part of the rule: scheme, host, repository, folder, path segments,
  // query or file name. The parent segments and the query begin with the correct release prefix,
  // so a prefix comparison alone would let them through.
  for (const Case& c : {Case{"plain http", "http://release.test" + tail},
                        Case{"other host", "https://elsewhere.test" + tail},
                        Case{"host with the release host as prefix", "https://release.test.elsewhere.test" + tail},
                        Case{"other repository", "https://release.test/o/other/releases/download/v1/app.exe"},
                        Case{"outside the downloads", "https://release.test/o/r/releases/app.exe"},
                        Case{"parent segments", "https://release.test/o/r/releases/download/v1/../../../../x/app.exe"},
                        Case{"escaped parent", "https://release.test/o/r/releases/download/%2e%2e/app.exe"},
                        Case{"query", good + "?u=http://elsewhere.test/app.exe"},
                        Case{"no file name", "https://release.test/o/r/releases/download/v1/"}}) {
    SCOPED_TRACE(c.name);
    // Listed by the manifest, as an attacker's mirror would list it.
    const std::string m = R"({"version":"1.0.0","url":")" + c.url + R"(","size":)" + std::to_string(body.size()) +
                          R"(,"signature":")" + keys.sign(body) + R"(","deltas":[]})";
    // Only the mirror's manifest is replaced. The mirror is asked first, so this is the one the
    // source reads.
    mirror.put(viaMirror("/o/r/releases/download/v1/update-windows-amd64.json"), m);
    mirrorSource s = source();
    // Manifest succeeds even with such an address in it; the refusal comes from Open.
    ASSERT_TRUE(s.Manifest(ctx, false));
    const int mirrorHits = mirror.hit(viaMirror("/o/r/releases/download/v1/app.exe"));
    const int releaseHits = release.hit("/o/r/releases/download/v1/app.exe");
    auto f = s.Open(ctx, c.url);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().Message(),
              "update: " + c.url + " is not a release file under https://release.test/o/r/releases/download/");
    EXPECT_EQ(mirror.hit(viaMirror("/o/r/releases/download/v1/app.exe")), mirrorHits);
    EXPECT_EQ(release.hit("/o/r/releases/download/v1/app.exe"), releaseHits);
    // Taken only after Open has returned: the download function locks the same mutex for an
    // unknown host, so holding it during the call could deadlock.
    std::lock_guard lock(mu);
    EXPECT_EQ(elsewhere, std::vector<std::string>{});
    elsewhere.clear();
  }

  // The release file itself still comes, from the mirror when it checks out.
  publish(body, body, keys.sign(body));
  // A new source with an empty file list, so the entry for the good address comes from the
  // manifest just published.
  mirrorSource s = source();
  ASSERT_TRUE(s.Manifest(ctx, false));
  auto f = s.Open(ctx, good);
  ASSERT_TRUE(f) << f.error().Message();
  EXPECT_EQ(*f->ReadRest(), body);
}

// An updater that can update, for the settings group.
struct fakeUpdater final : platform::Updater {
  bool CanUpdate() const override { return can; }
  std::string Available() const override { return available; }
  int64_t LastCheck() const override { return last; }
  void CheckNow() override { checks++; }
  bool AutoCheck() const override { return autoOn; }
  void SetAutoCheck(bool on) override { autoOn = on; }
  void SetSource(std::shared_ptr<platform::UpdateSource> s) override { src = std::move(s); }
  std::shared_ptr<platform::UpdateSource> Source() const override { return src; }
  bool can = true, autoOn = false;
  std::string available;
  int64_t last = 0;
  int checks = 0;
  std::shared_ptr<platform::UpdateSource> src;
};

TEST(UpdateChoice, TheSourceFollowsTheSettingAndTheLanguage) {
  struct Case {
    const char* value;
    const char* lang;
    bool mirror;
  };
  fakeUpdater u;
  // The empty value follows the language, while "github" and "zorv" override it. An unknown value
  // such as "gitee" gets the default feed even in Chinese, unlike the empty value.
  for (const Case& c : {Case{"", "en", false}, Case{"", "zh", true}, Case{"github", "zh", false},
                        Case{"zorv", "en", true}, Case{"gitee", "zh", false}}) {
    SCOPED_TRACE(std::string(c.value) + "/" + c.lang);
    // Set before applyUpdateSource, which reads the language at the moment of the call.
    setLang(c.lang);
    u.src = std::make_shared<mirrorSource>(config{}, getFunc{});  // replaced or cleared by every call
    applyUpdateSource(c.value, u);
    EXPECT_EQ(dynamic_cast<mirrorSource*>(u.src.get()) != nullptr, c.mirror);
    if (!c.mirror) {
      EXPECT_EQ(u.src, nullptr);
    }
  }
  setLang("zh");
  EXPECT_EQ(updateSourceName(""), "自动");
  // An unknown value is labelled like the automatic choice, although applyUpdateSource does not
  // treat it as one.
  EXPECT_EQ(updateSourceName("gitee"), "自动");
  EXPECT_EQ(updateSourceName("github"), "GitHub");
  EXPECT_EQ(updateSourceName("zorv"), "dl.zorv.net 镜像");

  // The states below pile up without being reset, so each line must win over the earlier ones: an
  // updater that cannot update comes before an available version, that before the last check, and
  // that before "never checked".
  u.src.reset();
  EXPECT_EQ(updateLine(u), "还没有检查过。");
  u.last = 1;
  EXPECT_TRUE(updateLine(u).starts_with("上次检查："));
  u.available = "1.2.0";
  EXPECT_EQ(updateLine(u), "有新版本 1.2.0");
  u.can = false;
  EXPECT_EQ(updateLine(u), "这个版本不能自己更新：它是开发版，或由包管理器安装。");
  EXPECT_FALSE(platform::SystemUpdater().CanUpdate());
}

}  // namespace
}  // namespace vf::update
