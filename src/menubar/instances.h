#pragma once
// Component instances in the app: the one live instance per stored
// component, the parsed-bundle cache, placements, input values, manual and periodic
// refresh, the built-in component, import, removal and cookies.
//
// Every surface (tray item, flyout, floating bar, dock, overlay, home card,
// "/bar" page, MCP tools) gets its instance through ensureBarInstance and
// never builds one. Everything here runs on the interface thread unless
// said otherwise.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/bar/bar.h"
#include "internal/bar/instance.h"
#include "internal/base/clock.h"
#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/cred/capture_scope.h"
#include "internal/engine/meta.h"
#include "internal/store/settings.h"
#include "internal/store/store.h"

namespace vf {

class app;
class ticker;

// ---- the built-in component ----

// The id of the built-in ping monitor.
inline constexpr std::string_view vfPingID = "vf-ping";
// The built-in ping monitor's bundle text.
const std::string& vfPingBundle();
// The built-in component whose source is the shipped bundle byte for byte.
bool trustedBar(const store::Script& s);
// Whether the component may run and read command tasks: trusted, or granted
// "exec" for every command id its stored bundle declares now.
bool barExecGranted(const store::Settings& set, const store::Script& s);
// What the component's browser captures read: a cred::CaptureScope per
// credential it declares with provider "cdp" or "ego", in order. Its
// "cookies" grant is given for these and covers no more.
std::vector<cred::CaptureScope> barCaptureScopes(const bar::Spec& spec);
// Seeds the built-in components when absent, repairs their kind and origin
// and upgrades an old vf-ping text. Blocks on the store. Fails with the
// parse error ("builtin bar: %w") or a save error.
Result<void> ensureBuiltinBars(store::Store& st);

// ---- lists, placements, icons ----

// The stored components, in store order.
std::vector<store::Script> barScripts(app& a);
// Every component, then every widget script (no table) whose metadata
// declares menubar use, in store order. Kept until the store changes: copy
// what must outlive a change.
const std::vector<store::Script>& menuManageScripts(app& a);
// The placement every reader uses: the stored record, or the defaults of a
// component or a widget script.
store::BarPlacement effectiveBarPlacement(const store::Settings& set, const store::Script& s);
// Whether the item is shown anywhere besides the "/bar" page.
bool menuItemActive(app& a, const store::Script& s);
// The name under which the icon set draws a component icon ("sparkles"
// when it has none). Any thread.
std::string barIconName(std::string_view icon);
// Stores all nine values (an empty mode as "panel"), saves, closes the
// overlay when it shows a disabled id, and syncs the tray and floating bar.
void setBarPlacement(app& a, const std::string& id, store::BarPlacement p);

// ---- parsed bundles, metadata, inputs ----

// The parsed bundle through its cache: a map lookup and a byte compare
// when the source is unchanged. The pointer lives until the next change of
// the cache for that id.
Result<const bar::Spec*> barSpecOf(app& a, const store::Script& s);
// Puts a parsed bundle into that cache for the stored id, its credentials
// owned by that id.
const bar::Spec* cacheBarSpec(app& a, const std::string& id, const std::string& source, bar::Spec spec);
// The card metadata of a component (also for one that does not parse).
engine::Meta barMeta(app& a, const store::Script& s);
// The declared defaults overlaid by every stored value of the id (password
// values from the secret store).
std::map<std::string, std::string> barInputValues(const store::Settings& set, const std::string& id,
                                                  const bar::Spec& spec);
// Stores one input value (a password input's value goes to the secret
// store), saves, and hands the new inputs to the live instance.
void setBarInput(app& a, const std::string& id, const std::string& name, const std::string& value);

// ---- instances ----

// What ensureBarInstance gives: the instance (null on error or while it is
// being built), the parsed bundle (null when the bundle does not parse), and
// the error.
struct barInstance {
  bar::Instance* inst = nullptr;
  const bar::Spec* spec = nullptr;
  std::optional<Error> err;
  bool building = false;  // a build is under way; its end syncs the surfaces

  explicit operator bool() const { return inst != nullptr; }
};

// The live instance of a stored component, built on first use and rebuilt
// when the stored source changed (a map lookup and a byte compare when not).
// With an event loop the build runs on a background task (building is set
// until it ends and its end syncs the surfaces); without one it runs in
// place. A failed build is kept for its source: the same source is built
// again only after barBuildRetryFirst, doubling with every failure up to
// barBuildRetryLast; a changed source is built at once.
barInstance ensureBarInstance(app& a, const store::Script& s);
inline constexpr std::chrono::seconds barBuildRetryFirst{30};
inline constexpr std::chrono::seconds barBuildRetryLast{15 * 60};
// The live instance of the id, or null; never builds one.
bar::Instance* liveBarInstance(app& a, std::string_view id);
// Closes the live instance of the id and forgets it (its spec stays cached).
void dropBarInstance(app& a, const std::string& id);
// A manual refresh with a visible refresh state under the id.
void refreshBar(app& a, const std::string& id);
// Runs the action on the live instance; never builds one. An empty action
// id does nothing.
void invokeBarAction(app& a, const std::string& id, const std::string& actionID);
// Unexpired cookies in the component's jar; 0 when it cannot be opened.
int barCookieCount(app& a, const std::string& id);
// Brings the tray items and the floating bar up to date (the surfaces' call).
void syncBarMenuBar(app& a);
// Passes the application's appearance to every live instance.
void syncBarAppearance(app& a);
// Every live instance draws again in the interface language; none runs.
void syncBarLanguage(app& a);
// Closes the instance of the id and forgets everything the surfaces hold of
// it: parsed bundle, flyout, tray item, overlay and page selection.
void forgetBarComponent(app& a, const std::string& id);
// After the data file was read again: a component that is gone is
// forgotten; one whose source changed loses its instance (the next sync
// makes a new one where it is placed); the others reread their cookies and
// storage and get the offline flag, inputs and language anew.
void reloadBarInstances(app& a);
// Quit: the floating bar, flyouts, tray items and every instance close.
void closeBarInstances(app& a);

// ---- the refresh loop ----

inline constexpr std::chrono::seconds barLoopPeriod{15};
// One pass: nothing while offline; otherwise every placed, enabled component
// whose period has passed since its last refresh (recorded in last) runs.
void refreshBarsDue(app& a, Clock::time_point tick, std::map<std::string, Clock::time_point>& last);
// Posts one pass per tick until ctx ends, the menu bar's scripts' pass
// (refreshMenuBarDue) with it: one wake of the interface thread for both.
// Its own task; touches no app state.
void barLoop(app& a, const Context& ctx, ticker& t);

// ---- import, removal, cookies ----

// What an import does with a stored user component of the bundle's id.
enum class barClash { replace, beside };
// Parses and stores a component under the bundle's id, with "-<ns>" appended
// when a widget script or the built-in has that id, or a user component and
// clash is beside. A replaced component keeps its state. Selects it.
Result<store::Script> importBarSource(app& a, const std::string& text, barClash clash);
// An import the user brought in (pasted, a file, a template, a download). A
// stored user component of the bundle's id is replaced only when the user
// says so: the replace prompt opens (menubarState::replaceAsk) and done runs
// with the import the answer makes, never when the prompt is cancelled.
// Without such a component, or when the text does not parse, done runs at once.
void importBarAsking(app& a, const std::string& text, std::function<void(const Result<store::Script>&)> done);
// The replace prompt's answer; nullopt cancels it and stores nothing.
void answerBarReplace(app& a, std::optional<barClash> answer);
// Lets the user pick a bundle file and imports it. Nothing without a window.
void openBarFileDialog(app& a);
// Removes a component and all that belongs to it (app::forgetScript), then
// moves the page's selection on and the menu bar along.
Result<void> deleteBarComponent(app& a, const std::string& id);
// A curl command line or a Cookie header into the jar of a component or a
// widget script; the number of cookies stored.
Result<int> importBarCookies(app& a, const std::string& id, const std::string& targetURL, const std::string& text);
Result<void> clearBarCookies(app& a, const std::string& id);
// Hands each credential whose owner is the bundle id of exactly one stored
// component, stored under another id (a suffixed import), to that component,
// when it declares the credential and no script stored under the old owner
// does. Records of any other owner stay; running it again changes nothing.
// False when a record could not be written, or there is no vault. Blocks on
// the vault; interface thread.
bool adoptSuffixedCredentialOwners(app& a);
// Settles who made each credential recorded before that was kept: one that a
// stored script or component declares counts as declared, so it stays scoped
// once that is deleted; any other is the user's. Blocks on the vault;
// interface thread.
void settleCredentialCreators(app& a);

// ---- commands ----

// The command bridge of one component: Run, History and Latest (running a
// task and reading its output) need the "exec" grant of the component (the
// trusted built-in excepted); Style needs only the declaration, which the
// instance checks. Any thread.
class barCommandBridge : public bar::CommandBridge {
 public:
  barCommandBridge(app& a, std::string id) : a_(a), id_(std::move(id)) {}
  Result<std::vector<cmdrun::Record>> History(std::string_view id, int limit) override;
  Result<std::optional<cmdrun::Record>> Latest(std::string_view id) override;
  Result<cmdrun::Record> Run(const Context& ctx, std::string_view id,
                             const std::map<std::string, std::string>& params) override;
  std::optional<cmdrun::DisplayStyle> Style(std::string_view id) override;

 private:
  Result<void> execGranted();
  app& a_;
  const std::string id_;
};

// Live components that declare the command re-render with its new record;
// stored ones without an instance are refreshed.
void refreshBarCommandConsumers(app& a, const std::string& commandID);

// Fills the app's hooks and run-environment slots for components. Once,
// while the app is built.
void installMenubar(app& a);

}  // namespace vf
