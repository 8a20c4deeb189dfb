// Adding, removing and seeding components, and their cookies.
#include <filesystem>
#include <utility>

#include "app/app.h"
#include "internal/base/crypto.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/caps/caps.h"
#include "internal/platform/file_dialog.h"
#include "look/tr.h"
#include "menubar/instances.h"

namespace vf {

// ---- the built-in component ----

namespace {

// Brings bar components into the store, takes them out, and edits their cookie jars.
// ensureBuiltinBars seeds or updates the built-in one. User imports go through importBarAsking,
// which either calls importBarSource at once or parks the text in a.menubar.replaceAsk until
// answerBarReplace takes it up. Cookie edits go through jarOf to the right jar, then
// afterCookieChange runs the owner again. The selection in a.mainWindow.barSelectedID is kept in
// step with imports and removals.
struct builtinBar {
  const std::string* text;
  bool home;
};

// Holds the address of the text vfPingBundle returns by reference, not a copy, so that string must
// outlive the list. Home is set everywhere but on mobile.
std::vector<builtinBar> builtinBars() { return {{&vfPingBundle(), caps::Platform() != "mobile"}}; }

// The two markers place a stored text in time: one that has the CMD_ID line but no resolve call
// predates the current way of finding the command.
constexpr std::string_view pingMarker = R"(const CMD_ID = "net-ping";)";
constexpr std::string_view resolveMarker = "$vantle.command.resolve";

// SHA-256 of the texts the ping monitor shipped with before this one. A stored
// copy that is byte for byte one of them was never edited: it takes the
// current text, and with it the trust that only the current text has.
bool formerPingText(std::string_view source) {
  static constexpr std::string_view shipped[] = {
      "fb5dc0233c2ac6deada12775bd8d5aac0d3e63763b2308241a435b80d376b7c5",
      "3fe7ee41570648fa93a621ac9d12bd55574e937387c48a4882d6feb331406454",
      "08f3cb73f8e28d72e4f3b692e4a7a6985efdbee563a5d0b079cf9aab7cb8b821",
      "e56e107520ecf1a57973ffb69f78bca145eb649955ba90a5c382d5270179a25c",
      "df46b3d9b49bc0bd5397575b2ecb4881ba05ddc52dc3c7ea3bc37a04e6e7021d",
      "a1738866db045f8d33b22266395e402bb011be505b099ab0f8bc6b5e0db2756c",
  };
  const std::string digest = crypto::SHA256Hex(source);
  for (std::string_view d : shipped) {
    if (d == digest) return true;
  }
  return false;
}

}  // namespace

// All four conditions must hold, and the source is compared whole. One changed byte gives false,
// as does the same text stored under another id or with origin "user".
bool trustedBar(const store::Script& s) {
  return s.ID == vfPingID && s.Origin == "builtin" && s.IsBar() && s.Source == vfPingBundle();
}

// Can run again without effect: a stored entry that needs no change is not saved. The first parse
// or save failure ends the loop and is returned.
Result<void> ensureBuiltinBars(store::Store& st) {
  for (const builtinBar& b : builtinBars()) {
    auto spec = bar::Parse(*b.text);
    if (!spec) return vf::Errorf("builtin bar: %w", spec.error());
    std::optional<store::Script> stored = st.Script(spec->ID);
    if (!stored) {
      VF_TRY(st.SaveScript(store::Script{.ID = spec->ID, .Name = spec->Title, .Source = *b.text, .Home = b.home,
                                         .Origin = "builtin", .Kind = "bar"}));
      continue;
    }
    store::Script s = *stored;
    bool changed = false;
    // An entry with another kind or no origin is brought into the present form. An origin that is
    // already set stays, so one marked "user" is not turned into a built-in and keeps its text
    // below.
    if (s.Kind != "bar" || s.Origin.empty()) {
      s.Kind = "bar";
      if (s.Origin.empty()) s.Origin = "builtin";
      changed = true;
    }
    const bool beforeResolve =
        s.Source.find(resolveMarker) == std::string::npos && s.Source.find(pingMarker) != std::string::npos;
    // Either sign is enough: the markers or a listed digest. Only source and name are replaced in
    // the copy of the stored record, so its other fields, Home among them, carry over.
    if (s.ID == vfPingID && s.Origin == "builtin" && (beforeResolve || formerPingText(s.Source))) {
      s.Source = *b.text;
      s.Name = spec->Title;
      changed = true;
    }
    if (changed) VF_TRY(st.SaveScript(s));
  }
  return Ok();
}

// ---- import ----

Result<store::Script> importBarSource(app& a, const std::string& text, barClash clash) {
  // Parsed before anything is stored, so text that does not parse changes neither the store nor
  // the selection.
  auto spec = bar::Parse(text);
  if (!spec) return std::unexpected(spec.error());
  std::string id = spec->ID;
  if (std::optional<store::Script> old = a.store->Script(id);
      old && (!old->IsBar() || old->Origin == "builtin" || clash == barClash::beside)) {
    // The clock's nanoseconds make the new id: "cpu" at 1500 ns becomes "cpu-1500". The text still
    // declares "cpu", so from here on the stored id is the one to use, not spec->ID.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(a.clock.Now().time_since_epoch()).count();
    id = format("%s-%d", spec->ID, ns);
  }
  store::Script s{.ID = id, .Name = spec->Title, .Source = text, .Origin = "user", .Kind = "bar"};
  VF_TRY(a.store->SaveScript(s));
  // An instance kept from the replaced text would go on running the old code, so it is dropped
  // once the save has succeeded. The next line moves the spec away; it must not be read after
  // that.
  dropBarInstance(a, id);
  cacheBarSpec(a, id, text, std::move(*spec));
  a.mainWindow.barSelectedID = id;
  return s;
}

// done runs before this returns when parsing fails, no user component is in the way, or another
// question is open. Otherwise it is stored and runs from answerBarReplace, possibly many frames
// later, so whatever it captures must live that long.
void importBarAsking(app& a, const std::string& text, std::function<void(const Result<store::Script>&)> done) {
  auto spec = bar::Parse(text);
  if (!spec) return done(std::unexpected(spec.error()));
  std::optional<store::Script> old = a.store->Script(spec->ID);
  // The stored component's credentials, cookies and storage would pass to
  // the new code: only the user hands them over.
  if (!old || !old->IsBar() || old->Origin == "builtin") return done(importBarSource(a, text, barClash::beside));
  // There is one slot for a question. Overwriting it would drop the first import's text and its
  // done without a word, so the second import fails instead.
  if (a.menubar.replaceAsk) return done(std::unexpected(Error(tr("另一个导入正在等你确认"))));
  a.menubar.replaceAsk = menubarState::barReplaceAsk{
      .text = text, .spec = std::move(*spec), .storedName = old->Name, .done = std::move(done)};
}

void answerBarReplace(app& a, std::optional<barClash> answer) {
  // The slot is emptied before the import runs, so done may start another import that asks again,
  // and a second answer finds nothing to do.
  std::optional<menubarState::barReplaceAsk> ask = std::exchange(a.menubar.replaceAsk, std::nullopt);
  // An empty answer means cancel: nothing is stored and done is not called.
  if (!ask || !answer) return;
  Result<store::Script> s = importBarSource(a, ask->text, *answer);
  if (ask->done) ask->done(std::move(s));
}

void openBarFileDialog(app& a) {
  if (!a.win) return;
  struct picked {
    std::string name;
    Result<std::string> bytes = std::string();
  };
  // The first function shows the dialog and reads the file without using a; the second makes all
  // changes to the app. A cancelled dialog comes back as nullopt and is ignored, while a read
  // error travels inside bytes so that it can be shown.
  a.background(
      [](const Context& ctx) -> std::optional<picked> {
        if (!platform::openFileDialog) return std::nullopt;
        auto paths = platform::openFileDialog(
            ctx, {.title = tr("导入 .bar 组件"), .filters = {{"Bar Component", {"bar", "xml"}}}});
        if (!paths || paths->empty() || (*paths)[0].empty()) return std::nullopt;
        const std::filesystem::path p((*paths)[0]);
        return picked{p.filename().string(), files::ReadFile(p)};
      },
      [&a](std::optional<picked> got) {
        if (!got) return;
        menubarState& m = a.menubar;
        if (!got->bytes) {
          m.barImportErr = got->bytes.error().Message();
          return;
        }
        // Copied now because importBarSource has already moved barSelectedID to the new id when
        // the callback runs; reading it there would never show a change.
        const std::string before = a.mainWindow.barSelectedID;
        const std::string name = got->name;
        importBarAsking(a, *got->bytes, [&a, before, name](const Result<store::Script>& s) {
          menubarState& m = a.menubar;
          if (!s) {
            m.barImportErr = format("%s (%s): %v", tr("导入失败"), name, s.error().Message());
            return;
          }
          m.barImportErr.clear();
          m.barImportText.clear();
          m.barImportOpen = false;
          if (s->ID != before && m.surfaces.selectionChanged) m.surfaces.selectionChanged();
          // An import made while in the editor stays there and opens the new component in it; from
          // elsewhere it leads to the component's own page.
          if (a.mainWindow.router.Current().starts_with("/edit")) {
            if (a.hooks.openEditor) a.hooks.openEditor(s->ID);
            a.mainWindow.editorRouteID = s->ID;
            a.goTo("/edit/" + s->ID);
          } else {
            a.goTo("/bar/" + s->ID);
          }
          syncBarMenuBar(a);
        });
      });
}

// ---- removal ----

Result<void> deleteBarComponent(app& a, const std::string& id) {
  // Read before the removal. Only deleting the selected component moves the selection, to the
  // first one left or to none; if forgetScript fails, the selection stays.
  const bool selected = a.mainWindow.barSelectedID == id;
  VF_TRY(a.forgetScript(id));
  if (selected) {
    const std::vector<store::Script> left = barScripts(a);
    a.mainWindow.barSelectedID = left.empty() ? std::string() : left.front().ID;
  }
  syncBarMenuBar(a);
  return Ok();
}

// ---- cookies ----

namespace {

// After a change of a jar: the live instance runs again; a widget script
// (and the editor's draft of it) runs again; a stored component without an
// instance has nothing to run.
void afterCookieChange(app& a, const std::string& id) {
  if (bar::Instance* inst = liveBarInstance(a, id)) {
    // The offline setting is passed on before the refresh, so that this run already goes by it.
    inst->SetOffline(a.set.Offline);
    inst->Refresh();
    return;
  }
  std::optional<store::Script> s = a.store->Script(id);
  if (!s || s->IsBar()) return;
  a.invalidate(id);
  if (a.editor.editorID == id) a.invalidate("draft");
  a.refreshScript(*s);
}

Result<std::shared_ptr<bar::CookieJar>> jarOf(app& a, const std::string& id) {
  // A live instance's own jar is used when it has one: a second jar opened on the same path would
  // not change the cookies the instance holds in memory.
  if (bar::Instance* inst = liveBarInstance(a, id); inst && inst->Cookies()) return inst->Cookies();
  // An id not stored has its jar in the id's folder, which no holder reads.
  std::optional<store::Script> s = a.store->Script(id);
  auto jar = VF_TRY(bar::CookieJar::New(bar::CookiesPath(a.dataDir.string(), id, s ? s->Holder : ""), a.clock));
  return std::shared_ptr<bar::CookieJar>(std::move(jar));
}

}  // namespace

Result<int> importBarCookies(app& a, const std::string& id, const std::string& targetURL, const std::string& text) {
  const std::string t(text::TrimSpace(text));
  if (t.empty()) return std::unexpected(Error(tr("请输入 curl 命令或 Cookie 字符串")));
  auto jar = VF_TRY(jarOf(a, id));
  size_t n = 0;
  if (t.size() > 4 && text::HasPrefixFold(t, "curl ")) {
    n = VF_TRY(jar->ImportCurl(t)).Count;
  } else {
    n = VF_TRY(jar->SetHeader(targetURL, t));
  }
  // Reached only when the jar took the text; a failed import returns earlier and leaves the owner
  // alone.
  afterCookieChange(a, id);
  return static_cast<int>(n);
}

Result<void> clearBarCookies(app& a, const std::string& id) {
  auto jar = VF_TRY(jarOf(a, id));
  VF_TRY(jar->Clear(""));
  afterCookieChange(a, id);
  return Ok();
}

}  // namespace vf
