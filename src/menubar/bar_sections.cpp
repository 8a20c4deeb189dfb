// The inspector sections of a component: inputs, credentials, cookies and
// source.
#include <algorithm>

#include "app/app.h"
#include "app/grants.h"
#include "app/refresh_controls.h"
#include "app/spec_view.h"
#include "app/view_dims.h"
#include "credentials/credentials.h"
#include "credentials/credentials_page.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/cred/capture_scope.h"
#include "internal/net/url.h"
#include "internal/platform/browser.h"
#include "internal/ui/menus.h"
#include "look/icons.h"
#include "look/kit.h"
#include "look/row_label.h"
#include "look/tr.h"
#include "menubar/bar_page.h"
#include "menubar/instances.h"
#include "shell/settings_window.h"

namespace vf {

void barSectionTitle(ui::Frame& f, std::string_view title, const palette& p) {
  ui::Text(f, title, {.size = f.Theme().sizeCaption, .weight = 600, .color = p.muted, .letterSpacing = 0.3f});
}

// Callers whose rows bring their own padding pass 0 for both numbers; the sections here pass 12
// with a gap of 8 to 12.
ui::Style barSectionCard(const palette& p, float padding, float gap) {
  return {.fillWidth = true, .padding = padding, .gap = gap, .background = p.card, .radius = 12, .border = 1,
          .borderColor = p.border};
}

// ---- inputs ----

bool barInputOn(std::string_view v) { return text::ToLower(v) == "true" || v == "1"; }

// A value that matches no option gives 0, so the first option is shown for it. The loop does not
// stop at a match, so the last of several equal values wins: for options a, b, b the value b gives
// 2.
int64_t barSelectIndex(const bar::InputSpec& in, std::string_view v) {
  int64_t idx = 0;
  for (size_t i = 0; i < in.Options.size(); i++)
    if (in.Options[i].Value == v) idx = int64_t(i);
  return idx;
}

// Switches and dropdowns store a change at once. Text and password inputs work on a draft kept in
// the app by component id and input name, which reaches setBarInput only on submit.
void barInputsSection(ui::Frame& f, app& a, const std::string& id, const palette& p, const bar::Spec& spec) {
  const std::map<std::string, std::string> values = barInputValues(a.set, id, spec);
  std::map<std::string, std::string>& drafts = a.barInputDrafts[id];
  ui::Column sec(f, {.key = "bar-inputs", .fillWidth = true, .gap = 6});
  barSectionTitle(f, tr("输入参数"), p);
  ui::Column card(f, barSectionCard(p, 12, 12));
  for (const bar::InputSpec& in : spec.Inputs) {
    auto it = values.find(in.Name);
    // An input without a value reads as the empty string: a switch shows off and a dropdown falls
    // back through barSelectIndex.
    const std::string cur = it == values.end() ? std::string() : it->second;
    ui::Column item(f, {.key = "bar-in:" + id + ":" + in.Name, .fillWidth = true, .gap = 5});
    {
      ui::Row head(f, {.fillWidth = true, .gap = 6, .align = ui::Align::Center});
      // Built-in components write their labels as interface texts.
      ui::Text(f, tr(in.Label), {.size = f.Theme().sizeSmall, .weight = 500});
      if (in.Required) ui::Text(f, tr("必填"), {.size = f.Theme().sizeCaption, .color = p.faint});
    }
    rowLabel named(tr(in.Label));
    if (in.Type == "boolean") {
      bool on = barInputOn(cur);
      // Stores one of two fixed spellings, even if the old value was "1" or "TRUE", which
      // barInputOn also accepts.
      if (sw(f, "value", on).changed) setBarInput(a, id, in.Name, on ? "true" : "false");
    } else if (in.Type == "select") {
      // With no options there is nothing to choose from, so just the label and any help text are
      // drawn.
      if (!in.Options.empty()) {
        std::vector<std::string> labels;
        for (const bar::InputOption& o : in.Options) labels.push_back(tr(o.Label));
        const int64_t shown = barSelectIndex(in, cur);
        int64_t idx = shown;
        // labels has one entry for each option, so the check against its size also covers the
        // index into in.Options. Choosing the shown entry again writes nothing.
        if (dropdown(f, "value", idx, labels).changed && idx != shown && idx >= 0 && idx < int64_t(labels.size()))
          setBarInput(a, id, in.Name, in.Options[size_t(idx)].Value);
      }
    } else {
      // try_emplace seeds the draft from the current value only when there is none yet. Assigning
      // here would wipe what the user typed on the next frame.
      std::string& draft = drafts.try_emplace(in.Name, cur).first->second;
      ui::Row row(f, {.fillWidth = true, .gap = 6, .align = ui::Align::Center});
      bool submit = false;
      {
        ui::Column field(f, {.minWidth = 0, .grow = 1});
        submit = in.Type == "password" ? passwordInput(f, "value", draft, in.Default).submitted
                                       : textField(f, "value", draft, in.Default).submitted;
      }
      // The draft test comes first, so the apply button exists only while there is something to
      // apply. Submitting from the field itself works even when the draft equals the stored value.
      if (draft != cur && primaryBtn(f, "apply", tr("应用")).clicked) submit = true;
      if (submit) setBarInput(a, id, in.Name, draft);
    }
    if (!in.Help.empty()) ui::Text(f, tr(in.Help), {.size = f.Theme().sizeCaption, .color = p.faint});
  }
}

// ---- credentials ----

void barCredentialsSection(ui::Frame& f, app& a, const std::string& id, const palette& p, const bar::Spec& spec) {
  // Without a credential manager the whole section is left out, title included.
  if (!a.credMgr) return;
  cred::Manager& m = *a.credMgr;
  // Writes nothing unless a declaration changed.
  m.RegisterSpecs(id, spec.Credentials);
  const std::map<std::string, cred::Status> statuses = m.StatusMap(spec.Credentials);
  ui::Column sec(f, {.key = "bar-creds:" + id, .fillWidth = true, .gap = 6});
  barSectionTitle(f, tr("凭据提供器"), p);
  ui::Column card(f, barSectionCard(p, 12, 10));
  for (const cred::Spec& c : spec.Credentials) {
    auto it = statuses.find(c.ID);
    // A credential missing from the status map gets a default Status, so its row is still drawn.
    const cred::Status st = it == statuses.end() ? cred::Status{} : it->second;
    const std::string key = "cred:" + c.ID;
    // Any one of three signs makes the row busy: its key in the refreshing set, a refresh state of
    // running, or a login in progress at the manager. The key carries the "cred:" prefix, so it
    // differs from a plain component id.
    const bool busy = a.refreshing.contains(key) || a.refreshStateOf(key).phase == refreshPhase::running ||
                      m.IsAuthenticating(c.ID);
    ui::Column item(f, {.key = "bar-cred-item:" + c.ID, .fillWidth = true, .gap = 6});
    {
      ui::Row head(f, {.fillWidth = true, .gap = 6, .align = ui::Align::Center, .wrap = true});
      ui::Text(f, credDisplayName(c), {.size = f.Theme().sizeSmall, .weight = 600}).Grow().MinWidth(0);
      const auto [badge, color] = credStatusBadge(st.Status, p);
      chip(f, badge, color, color.Alpha(0.13f));
    }
    ui::Text(f, c.Origin, {.size = f.Theme().sizeCaption, .color = p.muted, .family = "monospace"});
    if (!st.LastError.empty()) ui::Text(f, st.LastError, {.size = f.Theme().sizeCaption, .color = p.up});
    {
      ui::Row buttons(f, {.fillWidth = true, .gap = 6, .wrap = true});
      buttons.CrossGap(6);
      // On mobile neither login button is drawn; the button to the credentials page stays.
      if (!a.mainWindow.mobile) {
        // A login that would replace a typed secret is asked on the credentials page.
        if (primaryBtn(f, "webview", busy ? tr("登录中…") : tr("内置登录")).clicked && !busy &&
            requestCredentialLogin(a, "webview", c))
          openCredentials(a);
        // The button call comes first in the chain so that it is drawn on every frame. busy only
        // stops the click from taking effect, and the login request is made only after both tests
        // pass.
        if (btn(f, "browser", tr("浏览器授权")).clicked && !busy && requestCredentialLogin(a, "browser", c))
          openCredentials(a);
      }
      // Here busy comes first, the other way round from the login buttons, so the stop button
      // exists only while there is something to stop.
      if (busy && btn(f, "bar-cred-stop:" + c.ID, tr("终止")).clicked) cancelCredential(a, c);
      if (btn(f, "open", tr("去凭据管理")).clicked) openCredentials(a);
    }
    // Another source's credential reaches this component only with the
    // user's approval, kept and revoked like "exec".
    if (auto rec = m.Get(c.ID); rec && rec->Spec.SourcePlugin != id) {
      const bool on = credentialApproved(a.set, id, c.ID);
      if (grantToggleRow(f, "bar-grant-cred", needLabel(credNeed(c.ID)), on)) {
        // The grant is stored before refreshBar, so the refresh starts with the new decision in
        // place, whether it was given or taken back.
        setGrant(*a.store, a.set, id, credNeed(c.ID), !on);
        refreshBar(a, id);
      }
    }
  }
}

// ---- cookies ----

std::string barDefaultCookieURL(const bar::Spec& spec) {
  // Proposes the first declared permission as the cookie address and ignores the others. The first
  // "*." is cut out, so *.a.test becomes a.test; with no permissions the result is empty.
  if (spec.Permissions.empty()) return "";
  std::string u = spec.Permissions.front();
  if (size_t i = u.find("*."); i != std::string::npos) u.erase(i, 2);
  return u;
}

std::string firstSourceURL(const engine::Meta& meta) {
  for (const auto& [name, src] : meta.Sources) {
    // Surrounding blanks are removed first, so a source holding only spaces is skipped and the
    // next one is tried. The trimmed text is what gets returned.
    if (std::string u = text::Trimmed(src.URL); !u.empty()) return u;
  }
  return "";
}

void barCookiesSection(ui::Frame& f, app& a, const std::string& id, const palette& p, const bar::Spec& spec) {
  componentCookiesSection(f, a, id, barDefaultCookieURL(spec), p);
}

// The default address comes from the caller, so this section does not need a bar::Spec. What the
// user types, the open flag and the last result are held in a.editor between frames.
void componentCookiesSection(ui::Frame& f, app& a, const std::string& id, const std::string& defaultURL,
                             const palette& p) {
  editorState& e = a.editor;
  const int count = barCookieCount(a, id);
  const std::string status = count == 0 ? tr("未保存 Cookie") : trCount("已保存 %d 条 Cookie", count);
  // The default goes in only while the field is empty, so an address the user typed is kept.
  if (e.barCookieURL.empty() && !defaultURL.empty()) e.barCookieURL = defaultURL;
  ui::Column card(f, {.key = "bar-cookies:" + id, .fillWidth = true, .padding = {10, 12}, .gap = 10,
                      .background = p.card, .radius = 12, .border = 1, .borderColor = p.border});
  {
    // In the narrow inspector column the button goes under the title rather
    // than cutting the count.
    ui::Row head(f, {.fillWidth = true, .gap = 8, .align = ui::Align::Center, .wrap = true});
    {
      ui::Column names(f, {.minWidth = 0, .grow = 1, .gap = 2});
      ui::Text(f, tr("Cookie 会话"), {.size = f.Theme().sizeSmall, .weight = 550});
      ui::Text(f, status,
               {.key = "bar-ck-status", .size = f.Theme().sizeCaption, .color = p.muted, .singleLine = true});
    }
    if (btn(f, "bar-ck-manage", e.barCookieOpen ? tr("收起") : tr("管理 Cookie")).clicked) {
      e.barCookieOpen = !e.barCookieOpen;
      // The note tells the result of the last import or clear; dropping it on each toggle keeps an
      // old result from showing up when the form is opened again.
      e.barCookieNote.clear();
    }
  }
  if (!e.barCookieOpen) return;
  textInput(f, "bar-ck-url:" + id, e.barCookieURL, tr("目标地址（粘贴 curl 时可留空）"));
  textArea(f, "bar-ck-in:" + id, e.barCookieInput, tr("粘贴 curl 命令或 Cookie 字符串（如 a=1; b=2）"), 3);
  {
    ui::Row actions(f, {.fillWidth = true, .gap = 8, .align = ui::Align::Center, .wrap = true});
    if (primaryBtn(f, "bar-ck-import", tr("导入并刷新")).clicked) {
      // On failure the pasted text stays in the field so it can be corrected, and the error
      // becomes the note. Only a successful import empties the input.
      if (auto r = importBarCookies(a, id, e.barCookieURL, e.barCookieInput); !r) {
        e.barCookieNote = r.error().Message();
      } else {
        e.barCookieInput.clear();
        e.barCookieNote = trCount("已导入 %d 条 Cookie", *r);
        ui::ShowToast(f, e.barCookieNote);
      }
    }
    if (count > 0 && btn(f, "bar-ck-clear", tr("清空 Cookie")).clicked) {
      // The work runs after this call has returned, so the id is copied into the callback and the
      // note is looked up again from the app.
      f.AfterFrame([&a, id = std::string(id)](ui::Frame& f) {  // the section still reads the jar
        auto& note = a.editor.barCookieNote;
        if (auto r = clearBarCookies(a, id); !r) {
          note = r.error().Message();
        } else {
          note = tr("已清空 Cookie");
          ui::ShowToast(f, note);
        }
      });
    }
  }
  if (!e.barCookieNote.empty())
    ui::Text(f, trMsg(e.barCookieNote), {.key = "bar-ck-note", .size = f.Theme().sizeCaption, .color = p.muted});
}

// ---- source ----

std::string barPermissionLabel(const std::string& perm) {
  // Shows only the host of a permission that parses as a URL with one; any other permission is
  // shown exactly as declared.
  auto u = net::ParseURL(perm);
  return u && !u->Host.empty() ? u->Host : perm;
}

namespace {

// A bundle that declares command ids runs the user's command tasks only with
// the "exec" grant; one whose credentials are read from the user's browser
// captures them only with the "cookies" grant, whose row names the sites
// read. Each grant covers what the bundle declares now. The trusted
// built-in needs none.
void barGrantRows(ui::Frame& f, app& a, const store::Script& s, const bar::Spec& spec) {
  if (trustedBar(s)) return;
  if (!spec.CommandPerms.empty()) {
    // The same command list is used for asking and for storing, so the switch shows the state for
    // what the bundle declares at this moment.
    const bool on = granted(a.set, "exec", s, spec.CommandPerms);
    if (grantToggleRow(f, "bar-grant-exec", needLabel("exec"), on))
      setGrant(*a.store, a.set, s.ID, "exec", !on, spec.CommandPerms);
  }
  // captures holds the scope keys and is what the grant is stored for; sites serves only the
  // label. Sites are kept once, in order of first appearance: scopes reading a, b and b, c give
  // two keys but the label names a, b, c.
  std::vector<std::string> captures, sites;
  for (const cred::CaptureScope& scope : barCaptureScopes(spec)) {
    captures.push_back(scope.Key());
    for (const std::string& site : scope.Sites()) {
      if (std::find(sites.begin(), sites.end(), site) == sites.end()) sites.push_back(site);
    }
  }
  if (captures.empty()) return;
  const bool on = granted(a.set, "cookies", s, captures);
  // Scopes can exist without naming a site; the row then falls back to the general wording for
  // "cookies".
  const std::string label =
      sites.empty() ? needLabel("cookies") : format(tr("读取 %s 的浏览器 Cookie"), text::Join(sites, tr("、")));
  if (grantToggleRow(f, "bar-grant-cookies", label, on)) setGrant(*a.store, a.set, s.ID, "cookies", !on, captures);
}

}  // namespace

void barSourceSection(ui::Frame& f, app& a, const palette& p, const store::Script& s, const bar::Spec& spec) {
  bool& open = a.menubar.page.barSourceOpen;
  ui::Column sec(f, {.key = "bar-source", .fillWidth = true, .gap = 6});
  barSectionTitle(f, tr("来源"), p);
  ui::Column card(f, barSectionCard(p, 12, 8));
  {
    ui::Row head(f, {.fillWidth = true, .gap = 6, .align = ui::Align::Center});
    // A spec without a version is shown as 1.0.0; this affects the text only and nothing is
    // written back.
    const std::string version = spec.Version.empty() ? "1.0.0" : spec.Version;
    ui::Text(f, format("%s · v%s", originLabel(originOf(s)), version),
             {.key = "bar-src-head", .size = f.Theme().sizeSmall, .weight = 500})
        .Grow()
        .MinWidth(0);
    if (!spec.License.empty()) chip(f, spec.License, p.muted, p.chip);
    if (btn(f, "bar-src-toggle", open ? tr("收起") : tr("展开")).clicked) open = !open;
  }
  // Drawn before the fold check below, so the grant switches stay in reach while the section is
  // collapsed.
  barGrantRows(f, a, s, spec);
  if (!open) return;
  if (!spec.Description.empty())
    ui::Text(f, spec.Description, {.size = f.Theme().sizeCaption, .color = p.muted});
  if (!spec.Permissions.empty()) {
    std::vector<std::string> hosts;
    for (const std::string& perm : spec.Permissions) hosts.push_back(barPermissionLabel(perm));
    ui::Text(f, tr("联网权限：") + text::Join(hosts, ", "),
             {.key = "bar-src-net", .size = f.Theme().sizeCaption, .color = p.faint});
  }
  if (!spec.CommandPerms.empty())
    ui::Text(f, tr("命令权限：") + text::Join(spec.CommandPerms, ", "),
             {.key = "bar-src-cmd", .size = f.Theme().sizeCaption, .color = p.faint});
  ui::Row foot(f, {.fillWidth = true, .padding = {2, 0, 0, 0}, .gap = 6, .align = ui::Align::Center});
  ui::Spacer(f);
  // The address test comes first, so a homepage that fails it gets no button and can never reach
  // openURL. The result of opening is dropped on purpose.
  if (safeURL(spec.Homepage) &&
      ghostIconBtn(f, "bar-src-home", icon("globe"), spec.Homepage).clicked)
    (void)platform::openURL(spec.Homepage);
  refreshGhostButton(f, a, "bar-src-ref:" + s.ID, s.ID, [&] { refreshBar(a, s.ID); });
}

}  // namespace vf
