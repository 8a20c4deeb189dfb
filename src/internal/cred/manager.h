#pragma once
// The credential manager: the one in-process owner of every credential record
// and every decrypted secret. It mirrors both in memory and writes them
// through to the vault.
//
// THREAD SAFETY: every method may be called from any thread. Queries hold the
// shared lock for their whole run, read memory only and return copies.
// Writers change memory under the exclusive lock; the vault write of a secret
// happens before that lock is taken and the records file is written after it
// is released, so readers never wait for the disk. Lock order: the change
// lock, the vault's files lock, the manager's lock, the vault's, a backend's.
// OnChange is never called with a lock held and may call back into the manager.
//
// SHARED FILES: the app and the --mcp-stdio process each keep a manager over
// one data folder. Every change runs whole under the vault's files lock:
// memory is first brought up to date with the files when either changed on
// disk since this manager read or wrote it, then the one change is applied
// and written, so no manager overwrites another's records or secrets.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/clock.h"
#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/cred/capture.h"
#include "internal/cred/cred.h"
#include "internal/cred/vault.h"
#include "internal/net/http.h"

namespace vf::cred {

class AuthTransport;

// Whether a login may start during the refresh pause that follows a failed one.
enum class Force { No, Yes };

// Whether a save may store a credential under an id that has none. The form
// open on a stored credential saves with Add::No: one that another page or
// process deleted since is not brought back (ErrGone).
enum class Add { Yes, No };

// Who started a login. The user's own click is the consent that a browser
// capture of a component's credential otherwise needs a grant for; it
// belongs to the one call it was given with and reaches only the provider
// that call starts: a call that joins a running login, and every later one,
// carries its own.
enum class StartedBy { Source, User };

// Called after a successful re-login of a wrapped client, before the retry.
using AcquiredFunc = std::function<void(const Spec& spec, const SecretPayload& payload)>;

// Whether the user approved a credential (by id) for one script or component.
using Approval = std::function<bool(std::string_view credID)>;

// Who uses a credential: the stored id of a script or component and the
// user's approvals for it. Secrets reach it only for credentials it owns (the
// record's SourcePlugin) or that the user approved for it. An empty Source
// applies no rule: every listed credential is used.
struct Consumer {
  std::string Source;
  Approval Approved;
};

// Login callbacks of the host and its change notification; any may be empty.
struct LoginHandlers {
  using Login = std::function<Result<SecretPayload>(const Context& ctx, const Spec& spec)>;
  // A browser capture also learns who started its login.
  using Capture = std::function<Result<SecretPayload>(const Context& ctx, const Spec& spec, StartedBy by)>;
  // So does the web-view login: one the user asked for waits for their Done.
  Capture WebView;
  Login Browser;
  Capture Ego;
  Capture CDP;
  // Called with a credential id after a change of it was stored.
  std::function<void(const std::string& id)> OnChange;
};

// What scripts and components see of a record and its secret (never the password).
RuntimeData BuildRuntimeData(const Record& record, const SecretPayload& secret, bool hasSecret);
// The same without any secret value: what a source that may not use the
// credential sees.
RuntimeData StatusOnly(RuntimeData d);

// What a capture by reads of a credential without sites: every cookie only
// for the user's own capture of a credential the user made; none for a
// source's capture, nor for a credential a script or component declared
// (its declarer deleted or not), whose code, or a later declarer's, would
// then hold every cookie of the browser.
inline WithoutSites UnscopedFor(StartedBy by, const Spec& spec) {
  return by == StartedBy::User && !spec.Declared() ? WithoutSites::ReadAll : WithoutSites::Refuse;
}

class Manager {
 public:
  // Opens the vault in dataDir with the backend (none: the key file) and loads
  // it. Blocking. Fails with the vault's error.
  static Result<std::unique_ptr<Manager>> NewManager(const std::filesystem::path& dataDir,
                                                     std::shared_ptr<SecretBackend> backend,
                                                     LoginHandlers handlers);
  // The records alone, as the records file keeps them, over a vault that
  // writes nothing (Vault::ReadOnly): the vault key is never asked for and
  // no secret is read (GetSecret and runtime values find none), no login,
  // and every change fails with ErrReadOnlyVault.
  static Result<std::unique_ptr<Manager>> OpenReadOnly(const std::filesystem::path& dataDir,
                                                       std::shared_ptr<SecretBackend> backend);
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Replaces records and secrets from the vault (after another process wrote
  // it). Blocking; on error memory stays as it was. Sends no notification.
  Result<void> Reload();
  void SetHandlers(LoginHandlers handlers);
  std::string BackendName() const;
  // The change counter; it moves on every stored change. The specs do not
  // affect the answer.
  uint64_t Revision(const std::vector<Spec>& specs = {}) const;

  // Records the credentials that a script or component (sourceID, its stored
  // id) declares; the source is the declarer whatever SourcePlugin the specs
  // name. Invalid specs are skipped. The first declarer owns a new record; an
  // owned record changes only through its owner, and an ownerless one is
  // taken by a declarer only while it holds no secret. Other sources share
  // the credential as stored, and only with the user's approval (MayUse).
  // Touches the files only when something would change in memory.
  void RegisterSpecs(std::string_view sourceID, const std::vector<Spec>& specs);

  // Whether source may use the secret of credential id: it owns the record,
  // or approved (may be empty) says the user approved it.
  bool MayUse(std::string_view id, std::string_view source, const Approval& approved) const;
  // The specs of the list that who may use, in order (all of them for an
  // empty Source).
  std::vector<Spec> Usable(const Consumer& who, const std::vector<Spec>& specs) const;
  // Takes fresh values of the credential's own cookies from a response it was
  // sent with: an existing cookie keeps its domain and path. Nothing is
  // written when no value changed, and no change is announced (the consumers
  // already hold the session). False when nothing was stored.
  bool KeepCookies(std::string_view id, const std::vector<StoredCookie>& fresh);

  std::vector<Record> List() const;  // sorted by id
  std::optional<Record> Get(std::string_view id) const;
  std::optional<SecretPayload> GetSecret(std::string_view id) const;
  // Keyed by normalised id; a listed spec without record shows "missing".
  std::map<std::string, cred::Status> StatusMap(const std::vector<Spec>& specs) const;
  std::optional<RuntimeData> RuntimeDataOf(std::string_view id) const;
  std::map<std::string, RuntimeData> RuntimeDataMap(const std::vector<Spec>& specs) const;

  // Replaces "{cred.<id>.token}", "{cred.<id>.header}", "{cred.<id>.cookieHeader}"
  // and "{cred.<id>.cookie.<name>}" for the listed (declared) credentials that
  // have a secret. Placeholders of any other credential stay as written.
  std::string ExpandTemplate(std::string_view text, const std::vector<Spec>& specs) const;

  // Stores a spec given by the user; its Validate error is returned unchanged.
  // With was, the stored record's spec must still be *was (as the form read
  // it): one deleted, or stored anew or changed since, fails with ErrGone.
  Result<Record> SaveSpec(const Spec& spec, Add add = Add::Yes, const Spec* was = nullptr);
  // Hands the record of id from owner from to owner to, when from owns it
  // now; true when it moved. For repairs of records kept under an older
  // identity of their owner. Blocking.
  Result<bool> MoveOwner(std::string_view id, std::string_view from, std::string_view to);
  // Makes every record owned by source ownerless, for a source that is
  // deleted: records and secrets stay, still declared (Spec::Declared), and a
  // later declarer of the same id shares them only with the user's approval.
  // Blocking.
  Result<void> Disown(std::string_view source);
  // Settles who made each record kept before that was recorded: a script or
  // component when it names one or declared(id) finds one that declares it,
  // else the user. Records that know already keep it. Blocking.
  Result<void> SettleCreators(const std::function<bool(const std::string& id)>& declared);
  // Stores a secret for a known id; cookie secrets keep only the credential's wanted
  // cookies ("cred: no matching cookies to save" when none is left).
  Result<Record> SaveSecret(std::string_view id, SecretPayload secret);
  // Parses pasted input (ParseManualImport) and stores it with SaveSecret.
  Result<Record> ImportManual(std::string_view id, std::string_view format, std::string_view text,
                              std::string_view username, std::string_view password,
                              std::string_view headerName, std::string_view headerPrefix);
  // Removes the secret; the record stays, "missing". No error for an unknown id.
  Result<void> ClearSecret(std::string_view id);
  // Removes the secret and the record. No error for an unknown id.
  Result<void> Delete(std::string_view id);

  // ---- logins ----

  // Logs the credential in through its provider (spec.Provider and
  // spec.CDPURL, when set, override the stored ones for this login only) and
  // stores the secret; one that ends with ErrNothingCaptured leaves the
  // record as it was. A spec without record is registered first. Joins a
  // running login of the same id; without Force::Yes a refresh pause after a
  // failed login refuses at once with that failure's text ("credential
  // refresh cooling down" without one). status is the HTTP status that caused
  // the login (0: none). Blocks on the caller's thread for the provider, up to
  // InteractiveTimeout; a cancelled login ends with an error that wraps Canceled.
  // by goes to the provider of a login this call starts, never to a joined one.
  Result<SecretPayload> Acquire(const Context& ctx, const Spec& spec, int64_t status, Force force,
                                StartedBy by = StartedBy::Source);
  // Reads a credential's cookies from a running browser now ("ego", the
  // default, or "cdp"; endpoint overrides the DevTools address) and returns
  // the stored record. Blocks like Acquire.
  Result<Record> SyncCookies(const Context& ctx, std::string_view id, std::string_view provider,
                             std::string_view endpoint);
  bool IsAuthenticating(std::string_view id) const;
  // Tells the running login of id to stop; false when none runs. Does not wait.
  bool Cancel(std::string_view id);
  // Cancel for every running login; returns how many there were.
  int64_t CancelAll();

  // Upper bound of one login (300 s; 0 or less means 300 s).
  std::chrono::nanoseconds InteractiveTimeout() const;
  void SetInteractiveTimeout(std::chrono::nanoseconds d);
  // Refresh pause after a failed login (3 s; 0 or less: none).
  void SetCooldown(std::chrono::nanoseconds d);
  // The clock of refresh pauses, secret times and cookie expiry; it must
  // outlive the manager.
  void SetClock(const Clock& clock);

  // ---- request transport ----

  // A transport that puts the secret of the first declared credential whose
  // stored spec matches the URL on every request, and on a refusal the credential spec
  // lists logs in once and repeats the request once. Only credentials that who
  // may use take part, decided afresh for every attempt; Set-Cookie lines of
  // such a credential's cookies go to the vault (KeepCookies) and are taken
  // out of the response. client: the transport to
  // send through (none: the process's default client); a net::Client's own
  // timeout becomes the bound of each attempt (15 s for any other transport).
  // The manager must outlive the returned transport.
  std::shared_ptr<AuthTransport> WrapClient(std::shared_ptr<net::RoundTripper> client,
                                            const std::vector<Spec>& specs, AcquiredFunc onAcquired = {},
                                            Consumer who = {});
  // Applies the secret of the first spec (its stored form when recorded) that
  // matches req.URL. Returns that spec, or none, and whether a secret was applied.
  std::pair<std::optional<Spec>, bool> ApplyRequest(net::Request& req, const std::vector<Spec>& specs) const;
  // Whether a request to url goes out with one of the specs' credentials (now,
  // or after a re-login): ApplyRequest's match, on the same stored records.
  bool Carries(std::string_view url, const std::vector<Spec>& specs) const;

 private:
  // The spec ApplyRequest applies to url: the first that matches, in its
  // stored form when recorded. mu_ held.
  std::optional<Spec> matchLocked(std::string_view url, const std::vector<Spec>& specs) const;
  friend class AuthTransport;
  friend size_t loginJoiners(const Manager& m, std::string_view id);

  // One running login; joiners wait on done.
  struct inflightAuth {
    std::mutex mu;  // guards done; payload and err are written before done is raised
    std::condition_variable cv;
    bool done = false;
    CancelFunc cancel;
    std::string provider;
    Clock::time_point startedAt;
    bool cancelledByUser = false;  // guarded by Manager::mu_
    size_t joiners = 0;            // guarded by Manager::mu_
    SecretPayload payload;
    std::optional<Error> err;
  };

  static Result<SecretPayload> waitForLogin(const Context& ctx, const std::shared_ptr<inflightAuth>& login);
  static Result<SecretPayload> dispatchProvider(const Context& ctx, const LoginHandlers& handlers,
                                                const Spec& spec, StartedBy by);
  // The stored (or declared) spec that a refusal of url with status belongs to.
  std::optional<Spec> matchAuthFailure(const std::vector<Spec>& specs, std::string_view url,
                                       int64_t status) const;

  Manager(std::unique_ptr<Vault> vault, LoginHandlers handlers, bool recordsOnly = false)
      : recordsOnly_(recordsOnly), vault_(std::move(vault)), handlers_(std::move(handlers)) {}

  std::vector<Record> sortedRecordsLocked() const;
  // Replaces records and secrets by what the files hold; true when a record
  // kept a summary of its secret (HasSecret, cookie count and names, token
  // preview) that the secret no longer matches, as one kept before records
  // held it does.
  Result<bool> reloadLocked(const Vault::FilesLock& files);
  // Runs one change: holds changeMu_ and the files lock, reloads when a file
  // changed on disk, runs apply (which changes memory under mu_ and tells
  // whether the records changed) and then writes the records file. An error
  // of apply is returned as it is and nothing is written.
  Result<void> change(const std::function<Result<bool>(const Vault::FilesLock& files)>& apply);
  // The records merge of RegisterSpecs; with Apply::No it only tells whether
  // anything would change.
  enum class Apply { No, Yes };
  bool registerLocked(const std::string& source, const std::vector<Spec>& specs, Apply apply);
  // SaveSecret of the payload that make builds from the stored record.
  // Announced through OnChange unless quiet.
  Result<Record> storeSecret(std::string_view id,
                             const std::function<Result<SecretPayload>(const Record&)>& make,
                             bool quiet = false);
  void notify(const std::string& id) const;
  Result<void> removeSecret(std::string_view id, bool dropRecord);

  // Serialises this manager's changes and reloads, so that the files and
  // memory always agree; taken before the files lock and mu_.
  std::mutex changeMu_;
  // Records only: the summary the records file keeps stands for the secret.
  const bool recordsOnly_;
  mutable std::shared_mutex mu_;  // guards records_ through clock_; vault_ is fixed
  std::unique_ptr<Vault> vault_;
  std::map<std::string, Record, std::less<>> records_;
  std::map<std::string, SecretPayload, std::less<>> secrets_;
  LoginHandlers handlers_;
  uint64_t revision_ = 0;
  std::map<std::string, std::shared_ptr<inflightAuth>, std::less<>> inFlight_;
  std::map<std::string, Clock::time_point, std::less<>> cooldownUntil_;
  std::chrono::nanoseconds interactiveTimeout_ = std::chrono::seconds(300);
  std::chrono::nanoseconds cooldown_ = std::chrono::seconds(3);
  const Clock* clock_ = &SystemClock();
};

}  // namespace vf::cred
