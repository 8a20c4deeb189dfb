/*
 * Draws the page that lists the vault's credentials and turns clicks on it into calls to the
 * credential manager. credentialsPage takes a fresh list of records per frame, draws a card for
 * each and then the edit form when it is open. What the user types, which panel is open and the
 * current note live in a.credForm, so they outlast a frame. New and Edit fill that state, the form
 * writes into it, and saveCredForm builds a spec from it, saves it, and then imports a typed
 * secret. Clear and Delete run after the frame, because the cards still draw the records they
 * change.
 */
#include "credentials/credentials_page.h"

#include <charconv>
#include <functional>
#include <set>
#include <vector>

#include "app/app.h"
#include "app/grants.h"
#include "app/render_context.h"
#include "app/spec_view.h"
#include "app/refresh_controls.h"
#include "app/slug.h"
#include "credentials/credentials.h"
#include "internal/bar/bar.h"
#include "menubar/instances.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/caps/caps.h"
#include "internal/cred/manager.h"
#include "internal/platform/browser.h"
#include "internal/platform/webview.h"
#include "look/kit.h"
#include "look/page_width.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/tr.h"

namespace vf {

namespace {

// The parts of a comma-separated list, trimmed, blanks dropped.
std::vector<std::string> commaList(std::string_view s) {
  // The parts own their text, so the list stays valid after the form field is edited. " a, ,b "
  // gives "a" and "b", and a blank input gives an empty list.
  std::vector<std::string> out;
  for (std::string_view part : text::Split(s, ",")) {
    std::string_view t = text::TrimSpace(part);
    if (!t.empty()) out.emplace_back(t);
  }
  return out;
}

bool blank(std::string_view s) { return text::TrimSpace(s).empty(); }

// Turns a stored value into the index a choice control needs. A value that the table lacks gives
// 0, the same as the first entry, so the caller cannot tell the two apart. The function at goes
// the other way.
template <size_t N>
int64_t indexIn(const std::array<std::string_view, N>& table, std::string_view v) {
  for (size_t i = 0; i < N; i++) {
    if (table[i] == v) return static_cast<int64_t>(i);
  }
  return 0;
}

template <size_t N>
std::string_view at(const std::array<std::string_view, N>& table, int64_t i) {
  // The sign is tested before the cast to size_t, since a negative index would turn into a huge
  // one. Any index outside the table gives the first entry, so the table must not be empty.
  return i >= 0 && static_cast<size_t>(i) < N ? table[static_cast<size_t>(i)] : table[0];
}

// Called anew for each draw, so the labels follow the interface language.
template <size_t N>
std::vector<std::string> translated(const std::array<std::string_view, N>& labels) {
  std::vector<std::string> out;
  for (std::string_view l : labels) out.push_back(tr(l));
  return out;
}

// A chip whose text may wrap: notes and errors can be long.
void noteChip(ui::Frame& f, std::string_view text, ui::Color ink, ui::Color background) {
  ui::Row r(f, {.padding = {3, 9}, .align = ui::Align::Center, .background = background, .radius = 10});
  // Keeps the chip as wide as its text instead of letting the parent column stretch it.
  r.AlignSelf(ui::Align::Start);
  ui::Text(f, text, {.size = f.Theme().sizeCaption, .weight = 600, .color = ink});
}

// A row of many choices: on a phone it scrolls sideways rather than run past
// the card (the classic skin draws a drop-down as a segmented row).
void sideways(ui::Frame& f, bool compact, std::string_view key, const std::function<void()>& control) {
  if (!compact) {
    control();
    return;
  }
  // The scroll area takes the control's key with "-row" added, so the two never share a key. The
  // zero minimum width lets it become narrower than its content, which is what makes it scroll.
  ui::Scroll row(f, {.key = std::string(key) + "-row", .minWidth = 0, .shrink = 1, .fillWidth = true},
                 ui::ScrollAxis::Horizontal);
  control();
}

// Closes the form; a secret typed into it goes with it.
void closeCredForm(credForm& c) {
  // The id, name and other plain fields keep their text. That does no harm, because newCredential
  // and editCredRecord fill them again before the form is next shown.
  c.open = false;
  c.editing.clear();
  c.rec = {};
  c.secret.clear();
  c.secretUser.clear();
  c.secretPass.clear();
  // A note written elsewhere on the page stays. A caller that wants to leave a note of its own has
  // to set it after this call.
  if (c.noteAt == "form") c.note.clear();
}

// Asks the manager for the credential as it is now, not as the page last listed it. The manager
// must exist, so callers test a.credMgr first. Nothing is returned when no such credential is
// stored.
std::optional<cred::Spec> storedSpec(app& a, const std::string& id) {
  std::optional<cred::Record> r = a.credMgr->Get(id);
  return r ? std::optional(r->Spec) : std::nullopt;
}

void newCredential(credForm& c) {
  c.open = true;
  c.editing.clear();
  c.rec = {};
  // Editing and adding share these fields, so a text field added to the form belongs in this list
  // too. Otherwise a new credential would start with text from the last one edited.
  for (std::string* s : {&c.id, &c.name, &c.origin, &c.domains, &c.pickCookies, &c.loginURL, &c.readyURL,
                         &c.readyCookies, &c.headerName, &c.headerPrefix, &c.cdpURL, &c.secret, &c.secretUser,
                         &c.secretPass}) {
    s->clear();
  }
  c.typeIdx = 0;
  c.providerIdx = 0;
  c.refreshOn = "401,403";
}

// Two sources count as busy: the refresh state that a login from this page reports to, and the
// manager's own view, which also covers a login that a script's request started.
bool busyOf(app& a, const std::string& id) {
  return a.isRefreshing("cred:" + id) || (a.credMgr && a.credMgr->IsAuthenticating(id));
}

// Clear and Delete also drop what the credential's login window kept.
void wipeSession(app& a, const std::string& id) { platform::WipeWebProfile(credSessionName(id), credSessionDir(a, id)); }

void cardHeader(ui::Frame& f, app& a, const palette& p, const cred::Record& r) {
  const cred::Spec& s = r.Spec;
  const auto [statusText, statusColor] = credStatusBadge(r.Status, p);
  // The names shrink rather than wrap below the badge on a narrow card.
  ui::Row head(f, {.gap = 10, .align = ui::Align::Center});
  iconBadge(f, "log-in", 34, statusColor);
  {
    // With a zero minimum width this column gives way first, so the icon and the refresh button
    // keep their size and the chips wrap inside it.
    ui::Column names(f, {.minWidth = 0, .grow = 1, .shrink = 1, .gap = 2});
    {
      ui::Row line(f, {.gap = 6, .align = ui::Align::Center, .wrap = true});
      line.CrossGap(4);
      ui::Text(f, credDisplayName(s), {.size = f.Theme().sizeBody, .weight = 700});
      chip(f, text::ToUpper(s.Type), p.muted, p.chip);
      chip(f, credProvLabel(s.Provider), p.accent, p.accentSoft);
      chip(f, statusText, statusColor, statusColor.Alpha(0.13f));
    }
    std::string idLine = "id " + s.ID;
    // The origin and the owning script are both optional. With neither, the line is just "id " and
    // the id, with no separator left over.
    for (const std::string& part : {s.Origin, s.SourcePlugin}) {
      if (!part.empty()) idLine += " · " + part;
    }
    ui::Text(f, idLine, {.size = f.Theme().sizeCaption, .color = p.muted, .family = "monospace"});
  }
  refreshIconButton(f, a, "cred-spin:" + s.ID, "cred:" + s.ID, tr("登录状态"), true, 26, 14,
                    {p.hover, p.muted, p.accent, p.down, p.up}, nullptr);
}

void secretSummary(ui::Frame& f, const palette& p, const cred::Record& r) {
  if (!r.HasSecret) {
    ui::Text(f, tr("尚未导入或登录获取凭据；遇到 401/403 时将自动拉起预设认证方式。"),
             {.size = f.Theme().sizeCaption, .color = p.muted});
    return;
  }
  std::string line;
  // Cookies win over a token preview, so one kind is named even if the record carries both. A
  // secret with neither still shows its time of change, and with no time either the line is left
  // out.
  if (r.CookieCount > 0) {
    line = trCount("已保存 %d 条授权 Cookie（%s）", r.CookieCount, text::Join(r.CookieNames, ", "));
  } else if (!r.TokenPreview.empty()) {
    line = tr("已保存凭据摘要：") + r.TokenPreview;
  }
  if (r.UpdatedAt > 0) line += " · " + fmtTime(r.UpdatedAt);
  if (!line.empty()) ui::Text(f, line, {.size = f.Theme().sizeSmall, .color = p.text});
}

// Maps a credential id to the scripts and components that declare it. Finding this out means
// parsing sources, too much for each card in each frame, so the result is kept until the store's
// generation changes. The returned reference points into a.credForm and its content is replaced by
// the next rebuild.
const std::map<std::string, std::vector<credForm::declarer>>& declarersOf(app& a) {
  credForm& c = a.credForm;
  const uint64_t gen = a.store->Generation();
  if (c.declarersAt == gen) return c.declarers;
  c.declarers.clear();
  for (const store::Script& s : a.store->Scripts()) {
    // Tables are passed over. A component that does not parse, or a script whose metadata gives an
    // error, adds no entry and does not stop the scan.
    if (s.IsTable()) continue;
    std::vector<cred::Spec> specs;
    if (s.IsBar()) {
      if (auto spec = bar::Parse(s.Source)) specs = spec->Credentials;
    } else if (auto [meta, err] = a.metaOf(s); !err) {
      specs = declaredCredentials(meta);
    }
    const std::string name = s.Name.empty() ? s.ID : s.Name;
    // The normalised id is the key, so that the lookup by a stored record's id finds it. A source
    // that declares two credentials appears under both.
    for (const cred::Spec& spec : specs) c.declarers[spec.Normalized().ID].push_back({s.ID, name, s.IsBar()});
  }
  // Holds the generation read before the scan, so a change of the store during the scan makes the
  // next call rebuild.
  c.declarersAt = gen;
  return c.declarers;
}

// Who else may use the credential: every script or component that declares
// it or holds an approval for it, the owner aside, with the approval's state
// and the button that gives or revokes it.
void sharingRows(ui::Frame& f, app& a, const cred::Record& r) {
  const std::string& id = r.Spec.ID;
  std::vector<credForm::declarer> users;
  auto add = [&](const credForm::declarer& d) {
    // The owner is left out, and a source already in the list is not added twice.
    if (d.id == r.Spec.SourcePlugin) return;
    for (const credForm::declarer& u : users)
      if (u.id == d.id) return;
    users.push_back(d);
  };
  // Declarers go in before the holders of approvals. A script found in both ways thus keeps its
  // readable name and its component flag, while one known from an approval alone is shown by its
  // id.
  const auto& all = declarersOf(a);
  if (auto it = all.find(id); it != all.end())
    for (const credForm::declarer& d : it->second) add(d);
  for (const auto& [scriptID, needs] : a.set.Grants)
    if (caps::contains(needs, credNeed(id))) add({scriptID, scriptID, false});
  for (const credForm::declarer& u : users) {
    const bool on = credentialApproved(a.set, u.id, id);
    if (!grantToggleRow(f, "cred-share:" + id + ":" + u.id, format(tr("%s 使用这个凭据"), u.name), on)) continue;
    // The users were gathered into a list of their own first, so changing the grants here does not
    // disturb a loop over them. The new state is the opposite of the one just drawn.
    setGrant(*a.store, a.set, u.id, credNeed(id), !on);
    if (u.bar) {
      refreshBar(a, u.id);
    } else {
      a.invalidate(u.id);
    }
  }
}

// The question before a login replaces a typed secret: what goes, and that
// it is not kept.
void replaceQuestion(ui::Frame& f, app& a, const palette& p, const cred::Record& r) {
  credForm& c = a.credForm;
  const std::string& id = r.Spec.ID;
  const bool basic = r.Spec.Type == "basic";
  ui::Column box(f, {.key = "cred-replace:" + id, .fillWidth = true, .padding = 12, .gap = 10,
                     .background = p.warn.Alpha(0.10f), .radius = 10});
  ui::Text(f,
           format(basic ? tr("登录会用登录得到的凭据替换已保存的用户名和密码（%s），原值不再保留。")
                        : tr("登录会用登录得到的凭据替换已保存的 Token（%s），原 Token 不再保留。"),
                  r.TokenPreview),
           {.size = f.Theme().sizeSmall, .color = p.text});
  ui::Row buttons(f, {.gap = 8, .wrap = true});
  buttons.CrossGap(8);
  if (primaryBtn(f, "cred-replace-yes:" + id, tr("登录并替换")).clicked) {
    // The provider is the one chosen when the question was raised. The login is started directly,
    // because requestCredentialLogin would find the typed secret still there and ask again.
    const std::string provider = c.replaceProvider;
    c.replaceID.clear();
    acquireCredentialAsync(a, provider, r.Spec);
  }
  if (btn(f, "cred-replace-no:" + id, tr("保留原值")).clicked) c.replaceID.clear();
}

void cardActions(ui::Frame& f, app& a, const cred::Record& r, bool busy) {
  credForm& c = a.credForm;
  const cred::Spec& s = r.Spec;
  const std::string& id = s.ID;
  ui::Row actions(f, {.gap = 8, .align = ui::Align::Center, .wrap = true});
  actions.CrossGap(8);
  // On a mobile platform no login can be started from the card, which leaves import, edit, clear
  // and delete.
  if (caps::Platform() != "mobile") {
    const bool login = primaryBtn(f, "cred-login:" + id, busy ? tr("登录中…") : tr("内置登录")).clicked;
    const bool browser = btn(f, "cred-browser:" + id, tr("浏览器授权")).clicked;
    const bool ego = btn(f, "cred-ego:" + id, tr("Ego/CDP 同步")).clicked;
    // Each button is drawn before the choice is made, so a click on one never makes another vanish
    // for a frame. While a login runs the buttons stay visible, but a click on them starts
    // nothing.
    const std::string provider = login ? "webview" : browser ? "browser" : ego ? "ego" : "";
    if (!busy && !provider.empty()) requestCredentialLogin(a, provider, s);
  }
  if (busy && btn(f, "cred-stop:" + id, tr("终止")).clicked) cancelCredential(a, s);
  const bool importOpen = c.importID == id;
  if (btn(f, "cred-import:" + id, importOpen ? tr("收起导入") : tr("手动导入")).clicked) {
    if (importOpen) {
      c.importID.clear();
    } else {
      // There is one importID for the whole page, so opening this panel closes the one on another
      // card. The inputs are emptied, so that text pasted for one credential cannot be saved into
      // another, and the header fields start from the credential's own.
      c.importID = id;
      c.importFmtIdx = 0;
      c.importText.clear();
      c.importUser.clear();
      c.importPass.clear();
      c.importHName = s.HeaderName;
      c.importHPref = s.HeaderPrefix;
    }
  }
  if (btn(f, "cred-edit:" + id, tr("编辑")).clicked) editCredRecord(a, r);
  if (r.HasSecret && btn(f, "cred-clear:" + id, tr("清空")).clicked && a.credMgr) {
    // The id is captured by copy, since the records belong to the frame and are gone when this
    // runs.
    f.AfterFrame([&a, id](ui::Frame&) {  // the card still draws the record
      credForm& c = a.credForm;
      c.noteAt.clear();  // a card's outcome shows at the top of the page
      if (auto done = a.credMgr->ClearSecret(id); !done) {
        c.note = trErr(done.error());
      } else {
        // The login window's session goes only after the secret is cleared. If clearing fails,
        // both are left as they were and the error is shown.
        wipeSession(a, id);
        c.note = tr("已清空凭据 ") + id;
      }
    });
  }
  // The first click only arms the button, and the deletion needs the confirming step.
  if (confirmBtn(f, "cred-del:" + id, tr("删除"), tr("确认删除")).step == confirmStep::confirmed && a.credMgr) {
    f.AfterFrame([&a, id](ui::Frame&) {
      credForm& c = a.credForm;
      if (auto done = a.credMgr->Delete(id); !done) {
        c.note = trErr(done.error());
        c.noteAt.clear();
      } else {
        wipeSession(a, id);
        // The import panel and the edit form are closed if they belong to the deleted credential,
        // as they would otherwise work on an id that no longer exists. The note follows
        // closeCredForm, which may clear one.
        if (c.importID == id) c.importID.clear();
        if (c.editing == id) closeCredForm(c);
        c.note = tr("已删除凭据 ") + id;
        c.noteAt.clear();
        // Remembered so that credentialsPage can drop the note once a credential with this id is
        // stored again.
        c.noteDeleted = id;
      }
    });
  }
}

}  // namespace

std::pair<std::string, ui::Color> credStatusBadge(std::string_view status, const palette& p) {
  if (status == cred::StatusError) return {tr("需重新登录"), p.up};
  if (status == cred::StatusReady) return {tr("已就绪"), p.down};
  if (status == cred::StatusExpired) return {tr("已过期"), p.warn};
  if (status == cred::StatusAuthenticating) return {tr("登录中…"), p.accent};
  // A status that is none of the four above, the empty one included, reads as not configured.
  return {tr("未配置"), p.muted};
}

// Finds the label by position, so credProviders and credProviderLabels must list the providers in
// the same order. A provider not listed is shown by its raw name.
std::string credProvLabel(std::string_view provider) {
  for (size_t i = 0; i < credProviders.size(); i++) {
    if (credProviders[i] == provider) return tr(credProviderLabels[i]);
  }
  return std::string(provider);
}

std::string credBackendLabel(const app& a) {
  if (!a.credMgr) return tr("凭据库不可用");
  const std::string name = a.credMgr->BackendName();
  if (name == "file-encrypted") return tr("密钥存于数据文件夹的密钥文件（AES-256-GCM）");
  if (name == "memory") return tr("内存加密会话");
  // Every backend name other than the two above is described as the system's key store, so a new
  // kind of backend needs a line of its own here.
  return tr("密钥存于系统密钥库（AES-256-GCM）");
}

void credCard(ui::Frame& f, app& a, bool compact, const palette& p, const cred::Record& r) {
  const std::string& id = r.Spec.ID;
  // Read once per card, so that the banner and the action buttons agree within a frame.
  const bool busy = busyOf(a, id);
  skinCard card(f, {.key = "cred-card:" + id, .padding = 16, .gap = 10});
  cardHeader(f, a, p, r);
  secretSummary(f, p, r);
  sharingRows(f, a, r);
  if (!r.LastError.empty()) ui::Text(f, r.LastError, {.size = f.Theme().sizeCaption, .color = p.up});
  // The banner shows for as long as an address is held for this credential, whatever its status.
  // Its stop button needs a running login as well.
  if (auto it = a.credBrowserURL.find(id); it != a.credBrowserURL.end()) {
    ui::Row banner(f, {.gap = 8, .align = ui::Align::Center, .wrap = true});
    banner.CrossGap(8);
    noteChip(f, tr("等待系统浏览器完成授权或粘贴凭据回传"), p.accent, p.accentSoft);
    if (btn(f, "cred-handoff:" + id, tr("打开本地回传页")).clicked && a.win) (void)platform::openURL(it->second);
    if (busy && btn(f, "cred-banner-stop:" + id, tr("终止")).clicked) cancelCredential(a, r.Spec);
  }
  if (a.credForm.replaceID == id) replaceQuestion(f, a, p, r);
  cardActions(f, a, r, busy);
  // Tested after the action row is drawn, so a click on the import button opens or closes the
  // panel within the same frame.
  if (a.credForm.importID == id) credImportPanel(f, a, compact, p, r.Spec);
}

void credImportPanel(ui::Frame& f, app& a, bool compact, const palette& p, const cred::Spec& spec) {
  credForm& c = a.credForm;
  // The index is used directly on the table below, so one out of range is first set back to the
  // first format.
  if (c.importFmtIdx < 0 || static_cast<size_t>(c.importFmtIdx) >= credImportFormats.size()) c.importFmtIdx = 0;
  const std::string_view format = credImportFormats[static_cast<size_t>(c.importFmtIdx)];
  ui::Column panel(f, {.key = "cred-imp:" + spec.ID, .fillWidth = true, .padding = 12, .gap = 10,
                       .background = p.chip, .radius = 10});
  {
    ui::Row head(f, {.gap = 8, .align = ui::Align::Center, .wrap = true});
    ui::Text(f, tr("导入格式"), {.size = f.Theme().sizeCaption, .color = p.muted});
    sideways(f, compact, "cred-imp-fmt",
             [&] { dropdown(f, "cred-imp-fmt", c.importFmtIdx, translated(credImportLabels)); });
  }
  if (format == "basic") {
    ui::Row row(f, {.gap = 8, .wrap = true});
    row.CrossGap(8);
    textInput(f, "cred-imp-user", c.importUser, tr("用户名")).el.Width(180);
    passwordInput(f, "cred-imp-pass", c.importPass, tr("密码")).el.Width(180);
  } else {
    if (format == "token") {
      ui::Row row(f, {.gap = 8, .wrap = true});
      row.CrossGap(8);
      textInput(f, "cred-imp-hname", c.importHName, "Authorization").el.Width(200);
      textInput(f, "cred-imp-hpref", c.importHPref, tr("前缀，如 Bearer")).el.Width(160);
    }
    // The box shows four lines of text, and the 12 is the padding of 6 above and below. With a
    // small text size of 12, a line is 18 and the box 84 high.
    const float line = f.Theme().sizeSmall * 1.5f;
    ui::Column area(f, {.width = compact ? 290.f : 420.f, .height = line * 4 + 12, .maxWidth = ui::Infinite,
                        .shrink = 1, .padding = 6, .background = p.card, .radius = 6, .border = 1,
                        .borderColor = p.border, .clip = true});
    ui::TextField(f, c.importText,
                  {.key = "cred-imp-ta:" + spec.ID,
                   .placeholder = tr("粘贴 Cookie 字符串、curl 命令、Netscape cookies.txt 或 Token 值"),
                   .size = f.Theme().sizeSmall, .family = "monospace", .multiline = true})
        .el.Grow(1)
        .FillWidth();
  }
  {
    ui::Row buttons(f, {.gap = 8});
    if (primaryBtn(f, "cred-imp-save", tr("保存并加密")).clicked && a.credMgr) {
      // All the inputs are handed over, even those the chosen format does not show, and the format
      // tells the manager which to use. An empty or malformed input is left for it to refuse.
      auto r = a.credMgr->ImportManual(spec.ID, format, c.importText, c.importUser, c.importPass, c.importHName,
                                       c.importHPref);
      if (!r) {
        // On failure the panel stays open with its text, so the user can correct it and try again.
        c.note = trErr(r.error());
        c.noteAt = "import";
      } else {
        c.importID.clear();
        c.importText.clear();
        c.importUser.clear();
        c.importPass.clear();
        // Qualified because the local variable format hides the function of that name.
        c.note = vf::format(tr("凭据 %s 已导入并加密保存"), credDisplayName(spec));
        c.noteAt.clear();
      }
    }
    if (btn(f, "cred-imp-cancel", tr("取消")).clicked) {
      c.importID.clear();
      if (c.noteAt == "import") c.note.clear();
    }
  }
  noteHere(f, c.note, c.noteAt, "import");
}

void credEditFormCard(ui::Frame& f, app& a, bool compact) {
  credForm& c = a.credForm;
  const palette p = pal(f);
  const float w = compact ? 290.f : 400.f;
  sectionTitle(f, c.editing.empty() ? tr("新建凭据") : tr("编辑凭据"));
  skinCard card(f, {.key = "cred-form", .padding = 18, .gap = 12});
  // Saving as new drops the old id and the record state, so saveCredForm takes the path of a new
  // credential and makes an id from the name.
  if (c.rec.gone && goneRecordNote(f, "cred-gone", c.editing).saveAsNew) {
    c.editing.clear();
    c.id.clear();
    c.rec = {};
    saveCredForm(a);
  }
  // Return in any of the form's fields saves it, as the Save button does.
  bool submit = false;
  // Builds the drawing function for one text field. It holds a reference to the form's string and
  // a view of the placeholder, which may be a temporary as in the name field below, so it must run
  // before the statement that creates it ends.
  auto input = [&](std::string_view key, std::string& v, std::string_view placeholder, float width) {
    return [&f, &submit, key, &v, placeholder, width] {
      ui::FieldResult r = textField(f, key, v, placeholder);
      r.el.Width(width).AlignSelf(ui::Align::Start);
      submit = submit || r.submitted;
    };
  };
  field(f, tr("名称"), "", input("cred-f-name", c.name, tr("例如 ") + "GitHub", w));
  // The id is fixed once a credential is stored: when editing it is plain text, and only a new one
  // gets an input.
  if (!c.editing.empty()) {
    field(f, "id", "", [&] { ui::Text(f, c.editing, {.size = f.Theme().sizeSmall, .color = p.muted, .family = "monospace"}); });
  } else {
    field(f, "id", tr("留空则自动生成；小写字母、数字和连字符"), input("cred-f-id", c.id, "github", w));
  }
  field(f, tr("凭据类型"), "", [&] {
    std::vector<std::string> labels(credTypeLabels.begin(), credTypeLabels.end());
    sideways(f, compact, "cred-f-type", [&] { segmented(f, "cred-f-type", c.typeIdx, labels); });
  });
  // Cookies come from a sign-in session; every other type carries a value
  // typed here, so each type shows only the fields it uses.
  const std::string_view type = at(credTypes, c.typeIdx);
  const bool cookie = type == "cookie";
  field(f, tr("目标源站 Origin（可选）"), tr("用于自动附加请求凭据、默认登录页及模板插值；支持留空并配合下方域名匹配"),
        input("cred-f-origin", c.origin, "https://github.com", w));
  field(f, tr("匹配域名（可选，逗号分隔）"), tr("除目标源站外也使用这个凭据的域名，例如子域名或接口域名"),
        input("cred-f-domains", c.domains, ".github.com", w));
  if (type == "basic") {
    field(f, tr("用户名与密码（可选）"), tr("保存时加密；留空则保留已保存的值"), [&] {
      ui::Row row(f, {.gap = 8, .wrap = true});
      row.CrossGap(8);
      ui::FieldResult user = textField(f, "cred-f-user", c.secretUser, tr("用户名"));
      user.el.Width(180);
      ui::FieldResult pass = passwordInput(f, "cred-f-pass", c.secretPass, tr("密码"));
      pass.el.Width(180);
      submit = submit || user.submitted || pass.submitted;
    });
  } else if (!cookie) {
    field(f, tr("Token 值（可选）"), tr("保存时加密；留空则保留已保存的值"), [&] {
      ui::FieldResult r = passwordInput(f, "cred-f-secret", c.secret, tr("粘贴 Token 值"));
      r.el.Width(w).AlignSelf(ui::Align::Start);
      submit = submit || r.submitted;
    });
    // A bearer token gets no header fields.
    if (type != "bearer") {
      field(f, tr("请求头"), tr("名称留空时为 Authorization；前缀原样写在值前，末尾的空格也算"), [&] {
        ui::Row row(f, {.gap = 8, .wrap = true});
        row.CrossGap(8);
        ui::FieldResult name = textField(f, "cred-f-hname", c.headerName, "Authorization");
        name.el.Width(200);
        ui::FieldResult prefix = textField(f, "cred-f-hpref", c.headerPrefix, tr("前缀，如 Bearer"));
        prefix.el.Width(160);
        submit = submit || name.submitted || prefix.submitted;
      });
    }
  }
  if (cookie) {
    field(f, tr("提取 Cookie 名（可选，逗号分隔）"), tr("留空保留登录会话中的全部 Cookie，也可指定需要的 Cookie 名"),
          input("cred-f-cookies", c.pickCookies, "SSO_TOKEN, csrf_token", w));
  }
  field(f, tr("认证提供器"), "",
        [&] {
          sideways(f, compact, "cred-f-provider",
                   [&] { dropdown(f, "cred-f-provider", c.providerIdx, translated(credProviderLabels)); });
        });
  field(f, tr("登录地址 Login URL（可选）"), tr("留空时使用 Origin；支持 {callbackUrl} 与 {state}"),
        input("cred-f-login", c.loginURL, "https://github.com/login", w));
  if (cookie) {
    field(f, tr("完成判定 URL 包含（可选）"), "", input("cred-f-ready-url", c.readyURL, "/bridge/", w));
    field(f, tr("完成判定必需 Cookie 名（可选，逗号分隔）"), "",
          input("cred-f-ready-cookies", c.readyCookies, "user_session", w));
  }
  field(f, tr("触发自动刷新的 HTTP 状态码"), "", input("cred-f-refresh", c.refreshOn, "401,403", 160));
  if (cookie) {
    field(f, tr("CDP 调试地址（可选）"), tr("默认 http://127.0.0.1:9222"),
          input("cred-f-cdp", c.cdpURL, "http://127.0.0.1:9222", w));
  }
  {
    ui::Row buttons(f, {.gap = 8});
    // Runs after all the fields are drawn, so the save sees what was typed into each of them in
    // this frame. A click and Return together still save once.
    if (primaryBtn(f, "cred-f-save", tr("保存")).clicked || submit) saveCredForm(a);
    if (btn(f, "cred-f-cancel", tr("取消")).clicked) closeCredForm(c);
  }
  noteHere(f, c.note, c.noteAt, "form");
}

// Tells the open form whether the credential it edits is still in the vault. A form for a new
// credential has nothing to lose and is passed over.
void seeGoneCredential(app& a) {
  credForm& c = a.credForm;
  if (c.open && !c.editing.empty() && a.credMgr) c.rec.see(a.credMgr->Get(c.editing).has_value());
}

void saveCredForm(app& a) {
  if (!a.credMgr) return;
  credForm& c = a.credForm;
  const bool editing = !c.editing.empty();
  // Gone (deleted, or stored anew elsewhere): the form says so and keeps its text.
  if (editing && !c.rec.holds(storedSpec(a, c.editing))) return;
  cred::Spec s;
  s.Name = text::TrimSpace(c.name);
  // An edit keeps its id, a typed id comes next, and a blank one is made from the name and the
  // current time in whole seconds: 1700000000123 ms becomes 1700000000.
  if (!c.editing.empty()) s.ID = c.editing;
  else if (!blank(c.id)) s.ID = text::TrimSpace(c.id);
  else s.ID = slugOf(s.Name, UnixMs(a.clock.Now()) / 1000, "cred");
  s.Type = at(credTypes, c.typeIdx);
  s.Provider = at(credProviders, c.providerIdx);
  s.Origin = text::TrimSpace(c.origin);
  s.LoginURL = text::TrimSpace(c.loginURL);
  s.Cookies = commaList(c.pickCookies);
  s.HeaderName = text::TrimSpace(c.headerName);
  s.HeaderPrefix = c.headerPrefix;  // a trailing blank is part of the prefix
  s.CDPURL = text::TrimSpace(c.cdpURL);
  s.Domains = commaList(c.domains);
  // With both fields blank the credential has no ready condition at all, which is not the same as
  // an empty one. Either field alone is enough to create it.
  if (!blank(c.readyURL) || !blank(c.readyCookies)) {
    s.Ready = cred::ReadyCondition{.URLIncludes = std::string(text::TrimSpace(c.readyURL)),
                                   .HasCookies = commaList(c.readyCookies)};
  }
  if (!blank(c.refreshOn)) {
    for (std::string_view part : text::Split(c.refreshOn, ",")) {
      std::string_view t = text::TrimSpace(part);
      int64_t n = 0;
      auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
      // The whole part must be a number from 100 to 599, and others are dropped without a message.
      // "401, 403x, 99, 503" keeps 401 and 503.
      if (ec == std::errc() && end == t.data() + t.size() && !t.empty() && n >= 100 && n <= 599) {
        s.RefreshOn.push_back(n);
      }
    }
  }
  // Another process may have deleted it since the vault was last read.
  const cred::Spec* was = editing && c.rec.base ? &*c.rec.base : nullptr;
  // A new credential is added, while an edit passes Add::No along with the spec the form was
  // opened on.
  auto saved = a.credMgr->SaveSpec(s, editing ? cred::Add::No : cred::Add::Yes, was);
  if (!saved && Is(saved.error(), cred::ErrGone)) {
    // Makes the form show the gone notice with its offer to save as new, instead of an ordinary
    // error. The typed text stays.
    c.rec.gone = true;
    return;
  }
  if (!saved) {
    c.note = trErr(saved.error());
    c.noteAt = "form";
    return;
  }
  // A value typed into the form goes into the vault the way a manual import does.
  const bool basic = s.Type == "basic";
  // The spec is saved first because the import finds the credential by its id. Blank inputs skip
  // this step and leave a stored secret alone. The password is tested for empty rather than blank,
  // since spaces can be part of one.
  if (s.Type != "cookie" && (basic ? !blank(c.secretUser) || !c.secretPass.empty() : !blank(c.secret))) {
    const std::string_view format = basic ? "basic" : s.Type == "bearer" ? "bearer" : "token";
    auto stored = a.credMgr->ImportManual(s.ID, format, text::TrimSpace(c.secret), text::TrimSpace(c.secretUser),
                                          c.secretPass, s.HeaderName, s.HeaderPrefix);
    if (!stored) {
      // Without this, a second Save of a new credential would try to add the same id again. The
      // record state is reopened on what was just stored, so the next save compares against that.
      c.editing = s.ID;  // the record is saved: the form now edits it
      if (std::optional<cred::Spec> now = storedSpec(a, s.ID)) c.rec.open(*now);
      c.note = trErr(stored.error());
      c.noteAt = "form";
      return;
    }
  }
  closeCredForm(c);
  // Set after the form closes, because closing clears a note that belongs to the form. The empty
  // noteAt places it at the top of the page.
  c.note = tr("已保存凭据 ") + s.ID;
  c.noteAt.clear();
}

void editCredRecord(app& a, const cred::Record& r) {
  credForm& c = a.credForm;
  const cred::Spec& s = r.Spec;
  c.open = true;
  c.editing = s.ID;
  // Keeps the vault's current spec as the base for later checks, or the drawn one if the vault has
  // none or cannot be reached.
  c.rec.open(a.credMgr ? storedSpec(a, s.ID).value_or(s) : s);
  // A stored secret is never put into the form. The fields start empty, and leaving them so keeps
  // the saved value.
  c.secret.clear();
  c.secretUser.clear();
  c.secretPass.clear();
  c.id = s.ID;
  c.name = s.Name;
  c.origin = s.Origin;
  c.loginURL = s.LoginURL;
  c.headerName = s.HeaderName;
  c.headerPrefix = s.HeaderPrefix;
  c.cdpURL = s.CDPURL;
  // A credential that sets only AllowedDomains shows those here, and saving the form then stores
  // them as Domains.
  c.domains = text::Join(s.Domains.empty() ? s.AllowedDomains : s.Domains, ", ");
  c.pickCookies = text::Join(s.Cookies, ", ");
  c.typeIdx = indexIn(credTypes, s.Type);
  c.providerIdx = indexIn(credProviders, s.Provider);
  c.readyURL = s.Ready ? s.Ready->URLIncludes : "";
  c.readyCookies = s.Ready ? text::Join(s.Ready->HasCookies, ", ") : "";
  // The codes become text that saveCredForm can read back: 401 and 403 give "401,403", and an
  // empty list gives a blank field that is saved as an empty list again.
  std::vector<std::string> codes;
  for (int64_t n : s.RefreshOn) codes.push_back(std::to_string(n));
  c.refreshOn = text::Join(codes, ",");
}

void credentialsPage(ui::Frame& f, app& a, bool compact) {
  credForm& c = a.credForm;
  const palette p = pal(f);
  pageIn(f, compact, false, [&] {
    pageHead(f, nullptr, tr("凭据管理"),
             tr("统一管理插件与菜单栏组件的登录态、Token 与 Cookie；敏感凭据以 AES-256-GCM 加密保存"),
             c.open ? std::function<void()>{}
                    : std::function<void()>([&] {
                        if (primaryBtn(f, "cred-new", tr("+ 新建凭据")).clicked) newCredential(c);
                      }),
             f.Theme().sizePageTitle);
    hint(f, tr("内置登录窗为每个凭据提供独立隔离会话，支持多步骤单点登录与弹窗跳转；下方标签说明加密密钥保存在哪里。"));
    // The cards draw from this one list for the whole frame. Without a manager it is empty and the
    // page still works, showing the reason instead.
    const std::vector<cred::Record> records = a.credMgr ? a.credMgr->List() : std::vector<cred::Record>{};
    {
      ui::Row chips(f, {.gap = 8, .align = ui::Align::Center, .wrap = true});
      chips.CrossGap(8);
      if (a.credMgr) chip(f, credBackendLabel(a), p.accent, p.accentSoft);
      else chip(f, credBackendLabel(a), p.up, p.up.Alpha(0.12f));
      if (!records.empty()) {
        int64_t ready = 0;
        for (const cred::Record& r : records) {
          // A ready status without a stored secret does not count. Three credentials, two of them
          // ready and one of those without a secret, show 1 of 3.
          if (r.Status == cred::StatusReady && r.HasSecret) ready++;
        }
        chip(f, format(tr("已就绪 %d / 共 %d"), ready, static_cast<int64_t>(records.size())), p.down,
             p.down.Alpha(0.12f));
      }
    }
    // A deletion's note stops being true once the credential is stored again.
    if (!c.noteDeleted.empty() && c.note == tr("已删除凭据 ") + c.noteDeleted && a.credMgr &&
        a.credMgr->Get(c.noteDeleted))
      c.note.clear();
    // Without a vault the start-up reason stands in for the note.
    const std::string note = c.noteAt.empty() && !c.note.empty() ? c.note : a.credMgr ? "" : a.credInitErr;
    if (!note.empty()) noteChip(f, note, a.credMgr ? p.accent : p.up, a.credMgr ? p.accentSoft : p.up.Alpha(0.12f));
    if (records.empty() && !c.open) {
      skinCard box(f, {.key = "cred-empty"});
      empty(f, "log-in", tr("还没有凭据"),
            tr("脚本在 meta().credentials 或 .bar 在 <credentials> 中声明后会自动出现在这里，也可点击右上角手动新建。"));
    }
    for (const cred::Record& r : records) credCard(f, a, compact, p, r);
    // Comes after the cards, so a click on a card's edit button shows the form in the same frame.
    if (c.open) credEditFormCard(f, a, compact);
  });
}

}  // namespace vf
