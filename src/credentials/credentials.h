#pragma once
// Credentials in the app: the vault's key store and the manager at start-up,
// the credentials that scripts declare, the web-view and system-browser
// logins, and what a credential change sets off.
//
// THREAD SAFETY: everything here belongs to the interface thread, except
// onCredentialUpdated (any thread; it only posts) and the two login
// handlers, which run on the task that asked the manager for a credential
// and reach the app only through post.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/cred/manager.h"

namespace vf {

class app;

// The build setting: "1" keeps the vault key in memory for the life of the
// process; anything else uses the system secret store.
extern const std::string_view credMemory;

// The backend for a credMemory value: a fresh MemoryBackend for "1", else
// system (null: the vault's key file).
std::shared_ptr<cred::SecretBackend> secretBackendFor(std::string_view memory,
                                                      std::shared_ptr<cred::SecretBackend> system);
// The vault's backend for this app: secretBackendFor(credMemory, the app's
// secret store). Replaceable for tests.
extern std::function<std::shared_ptr<cred::SecretBackend>(const app& a)> newSecretBackend;

// Opens the manager. A vault that cannot be opened (a locked store, a refused
// prompt, an unreadable vault) leaves credMgr absent, writes no key file, and
// keeps the reason in credInitErr. Blocking.
void initCredentials(app& a);
cred::LoginHandlers credLoginHandlers(app& a);
// Whether a cookie capture from the user's browser may run for the
// credential (spec: as the capture runs it): always for one the user made or
// whose capture the user's own click started (by, from acquireCredentialAsync);
// for one a script or component declared (its owner) only with the owner's
// "cookies" grant covering what the capture reads (the trusted built-ins
// need none). Refused with the needs-grant error. Any thread.
Result<void> browserCaptureAllowed(app& a, const cred::Spec& spec, cred::StartedBy by = cred::StartedBy::Source);
// A change of a credential: posts the re-run of the cards that declare a
// usable one, or a redraw. Any thread.
void onCredentialUpdated(app& a, const std::string& id);
// The name when it holds more than blanks, else the origin's host, else the id.
std::string credDisplayName(const cred::Spec& s);
// What the login window says of the sites whose cookies a sign-in keeps, in
// the interface language; "" for a credential without sites.
std::string loginSitesNote(const cred::Spec& s);

// The login handlers; they block the calling task and must not run on the
// interface thread. The web-view login refuses a credential that a script or
// component declared without sites; it ends with ErrNothingCaptured when Done
// finds nothing to keep, and the ready check waits for the window's first page.
// A login the user asked for ends by itself only at the credential's own
// ready condition; without one, Done ends it.
Result<cred::SecretPayload> openWebViewLogin(app& a, const Context& ctx, const cred::Spec& spec,
                                             cred::StartedBy by = cred::StartedBy::Source);
Result<cred::SecretPayload> openBrowserLogin(app& a, const Context& ctx, const cred::Spec& spec);

// Starts a login of the credential from the interface (provider, when not
// empty, overrides the credential's own for this login); the outcome lands in the
// page's note and the refresh state "cred:<id>".
void acquireCredentialAsync(app& a, const std::string& provider, const cred::Spec& spec);
// A login the user asks for: started at once, unless it would replace a typed
// secret (a token, a user name and password); then the credential's card asks
// first and this returns true.
bool requestCredentialLogin(app& a, const std::string& provider, const cred::Spec& spec);
void cancelCredential(app& a, const cred::Spec& spec);

// The session folder of a credential's web-view logins.
std::string credSessionName(std::string_view id);
std::filesystem::path credSessionDir(const app& a, std::string_view id);

// ---- the ready check of a web-view login (pure) ----

// The first cookie of each domain, path and name of a listing, then those
// the credential keeps of its own sites (all of them when it names none).
std::vector<cred::StoredCookie> loginCookies(const cred::Spec& spec, const std::vector<cred::StoredCookie>& listed);
// Whether the page at url with title is done, given the kept cookies. spec
// is normalised.
bool loginReady(const cred::Spec& spec, std::string_view url, std::string_view title,
                const std::vector<cred::StoredCookie>& kept);

// The one outcome of a login: the first finish wins, later ones are dropped,
// and no sender ever waits. Any thread.
class loginOutcome {
 public:
  // Whether this call delivered the outcome.
  bool finish(Result<cred::SecretPayload> r);
  // The outcome once there is one; waits up to d or until wake.
  std::optional<Result<cred::SecretPayload>> wait(std::chrono::milliseconds d);
  void wake();

 private:
  std::mutex mu_;  // guards out_ and woken_
  std::condition_variable cv_;
  std::optional<Result<cred::SecretPayload>> out_;
  bool woken_ = false;
};

}  // namespace vf
