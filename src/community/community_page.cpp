/*
 * Draws the community page and moves scripts between the app and a community server. Each frame,
 * communityView asks for the list if it has not been requested yet, draws the account card, and
 * then shows either a notice or a wrapped grid of script cards. The buttons start requests that
 * run through a.background on a client and copied inputs; a second callback writes the outcome to
 * a.comm, where a later frame picks it up. The user name and token live in a.set and are saved
 * through the store, and a non-empty token is what counts as signed in.
 */
#include "community/community_page.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "look/kit.h"
#include "look/page_width.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/tr.h"
#include "shell/share_doc.h"

namespace vf {

namespace {

constexpr float cardGap = 16;
constexpr float formWidth = 440;

// Gives nothing for a success, so assigning the outcome also clears the error of an earlier
// attempt.
template <class T>
std::optional<Error> errOf(const Result<T>& r) {
  return r ? std::nullopt : std::optional<Error>(r.error());
}

void accountCard(ui::Frame& f, app& a) {
  commState& c = a.comm;
  const palette p = pal(f);
  const bool signedIn = !a.set.Token.empty();
  skinCard card(f, {.key = "account", .padding = 18, .gap = 12});
  {
    ui::Row head(f, {.gap = 10, .align = ui::Align::Center});
    iconBadge(f, "user-round", 28, p.accent);
    ui::Column names(f, {.minWidth = 0, .shrink = 1, .gap = 1});
    ui::Text(f, signedIn ? tr("已登录：") + a.set.Username : tr("未登录"),
             {.size = f.Theme().sizeBody, .weight = 600, .singleLine = true});
    hint(f, signedIn ? tr("上传后需要管理员审核，通过后才会出现在列表里") : tr("登录后可以上传脚本（下载不需要登录）"));
  }
  ui::Box(f, {.height = 1, .fillWidth = true, .background = p.hairline});
  if (signedIn) {
    ui::Column form(f, {.key = "upload", .maxWidth = formWidth, .fillWidth = true, .gap = 12});
    field(f, tr("简介"), "", [&] { textInput(f, "desc", c.uploadDesc, tr("一句话说明这个脚本做什么（可选）")); });
    ui::Row buttons(f, {.gap = 8});
    if (primaryBtn(f, "upload", tr("上传编辑中的脚本")).clicked) uploadDraft(a);
    if (btn(f, "logout", tr("退出登录")).clicked) logout(a);
  } else {
    ui::Column form(f, {.key = "sign-in", .maxWidth = formWidth, .fillWidth = true, .gap = 12});
    field(f, tr("用户名"), "", [&] { textInput(f, "user", c.authUser, tr("3 到 20 位字母、数字或下划线")); });
    bool submitted = false;
    // Submitting from the password field counts as signing in; registering needs its own button.
    field(f, tr("密码"), "", [&] { submitted = passwordInput(f, "pass", c.authPass, tr("至少 8 位")).submitted; });
    ui::Row buttons(f, {.gap = 8});
    const bool login = primaryBtn(f, "login", tr("登录")).clicked;
    const bool signUp = btn(f, "register", tr("注册")).clicked;
    if (login || submitted) authenticate(a, false);
    if (signUp) authenticate(a, true);
  }
  // Once the address is set, asking for it is not true any more.
  if (c.note == tr("先在「设置」里填写社区地址") && communityClient(a).Configured()) c.note.clear();
  if (!c.note.empty()) chip(f, c.note, p.accent, p.accentSoft).AlignSelf(ui::Align::Start);
}

}  // namespace

// Built anew on each call, so a changed address applies from the next request on, while a request
// under way keeps the client it copied.
community::Client communityClient(const app& a) { return community::Client::New(a.set.CommunityURL, a.comm.limits); }

void loadCommunity(app& a) {
  commState& c = a.comm;
  if (c.loading || c.loaded) return;
  const community::Client client = communityClient(a);
  // Leaves before the flags are set, so the list is requested on the first frame after an address
  // has been entered.
  if (!client.Configured()) return;
  // loaded is set when the request starts, not when it succeeds. Otherwise a failed request would
  // be sent again on every frame; this way it waits for the refresh button.
  c.loaded = c.loading = true;
  a.background([client](const Context& ctx) { return client.List(ctx, 50); },
               [&a](Result<std::vector<community::Script>> got) {
                 commState& c = a.comm;
                 c.loading = false;
                 c.err = errOf(got);
                 // A failure empties the list, so scripts from an earlier load do not stand below
                 // the error.
                 c.items = got ? std::move(*got) : std::vector<community::Script>{};
               });
}

// Signs in, or registers when reg is true. Both requests answer with a token, so a new account is
// signed in at once without a second request.
void authenticate(app& a, bool reg) {
  commState& c = a.comm;
  const community::Client client = communityClient(a);
  if (!client.Configured()) {
    c.note = tr("先在「设置」里填写社区地址");
    return;
  }
  c.busy = true;
  a.background(
      [client, reg, user = c.authUser, pass = c.authPass](const Context& ctx) {
        return reg ? client.Register(ctx, user, pass) : client.Login(ctx, user, pass);
      },
      [&a, user = c.authUser](Result<std::string> token) {
        commState& c = a.comm;
        c.busy = false;
        if (!token) {
          c.note = trFailure(token.error());
          return;
        }
        a.set.Username = user;
        a.set.Token = std::move(*token);
        // The password is dropped once a token has arrived. After a failure it stays in the field
        // for another try.
        c.authPass.clear();
        // The token is already in a.set at this point, so a failed save leaves the user signed in
        // for this run of the app, and the note says that it was not kept.
        if (auto saved = a.store->SetSettings(a.set); !saved) c.note = tr("登录成功，但没能保存：") + saved.error().Message();
        else c.note = tr("已登录：") + user;
      });
}

void logout(app& a) {
  commState& c = a.comm;
  // Takes the old values out while clearing them: they are put back if saving fails, and the token
  // is still needed to sign out at the server.
  const std::string token = std::exchange(a.set.Token, "");
  const std::string user = std::exchange(a.set.Username, "");
  if (auto saved = a.store->SetSettings(a.set); !saved) {
    // Still signed in as far as the store knows: so stay signed in here.
    a.set.Token = token;
    a.set.Username = user;
    c.note = saved.error().Message();
    return;
  }
  c.note = tr("已退出");
  const community::Client client = communityClient(a);
  if (!client.Configured() || token.empty()) return;
  // The answer is ignored on purpose: the user is already signed out here, whatever the server
  // says.
  a.background([client, token](const Context& ctx) { return client.Logout(ctx, token).has_value(); }, [](bool) {});
}

void uploadDraft(app& a) {
  commState& c = a.comm;
  const store::Script& d = a.draft;
  if (d.IsTable()) {
    c.note = tr("数据表不能上传到社区，只有脚本可以");
    return;
  }
  if (a.set.Token.empty()) {
    c.note = tr("上传需要先登录");
    return;
  }
  auto [meta, metaErr] = a.metaOf(d);
  c.busy = true;
  a.background(
      [client = communityClient(a), token = a.set.Token, name = d.Name, icon = metaErr ? std::string() : meta.Icon,
       desc = c.uploadDesc, source = d.Source](const Context& ctx) {
        return client.Upload(ctx, token, name, icon, desc, source);
      },
      [&a](Result<community::Uploaded> up) {
        commState& c = a.comm;
        c.busy = false;
        c.note = up ? up->Message : trFailure(up.error());
      });
}

void importFromCommunity(app& a, const std::string& id) {
  commState& c = a.comm;
  if (c.busy) return;
  c.busy = true;
  a.background([client = communityClient(a), id](const Context& ctx) { return client.Download(ctx, id); },
               [&a, id](Result<std::string> text) {
                 commState& c = a.comm;
                 // Cleared when the download ends and before the import begins; the import reports
                 // through its own callback, which writes the final note.
                 c.busy = false;
                 if (!text) {
                   c.note = trFailure(text.error());
                   return;
                 }
                 importScript(a, *text, "community", id, [&a](const Result<void>& done) {
                   a.comm.note = done ? tr("已导入，可以在「编辑」里查看")
                                      : tr("下载的内容不能用：") + done.error().Message();
                 });
               });
}

// The width limit belongs to the lower count: 940 gives two columns, 941 gives three.
int communityColumns(float contentWidth, bool compact) {
  if (compact) return 1;
  return contentWidth > 940 ? 3 : 2;
}

void communityCard(ui::Frame& f, app& a, float width, const community::Script& s) {
  const palette p = pal(f);
  // The script's id as key tells the cards apart, although each has a button called "import".
  // Shrink 0 keeps the given width, so a full row wraps instead of squeezing its cards.
  skinCard card(f, {.key = s.ID, .width = width, .shrink = 0, .padding = 16, .gap = 8});
  {
    ui::Row head(f, {.gap = 10, .align = ui::Align::Center});
    iconBadge(f, s.Icon, 34, p.accent);
    {
      // Grows: the spacer before the chip.
      ui::Column names(f, {.minWidth = 0, .grow = 1, .shrink = 1});
      ui::Text(f, s.Name, {.size = f.Theme().sizeBody, .weight = 700, .singleLine = true});
      ui::Text(f, s.Author, {.size = f.Theme().sizeCaption, .color = p.muted, .singleLine = true});
    }
    chip(f, tr("下载 ") + std::to_string(s.Downloads), p.muted, p.chip);
  }
  if (!s.Description.empty()) ui::Text(f, s.Description, {.size = f.Theme().sizeMeta, .color = p.muted});
  if (btn(f, "import", tr("下载并导入")).clicked && !a.comm.busy) importFromCommunity(a, s.ID);
}

void communityView(ui::Frame& f, app& a, bool compact) {
  commState& c = a.comm;
  const palette p = pal(f);
  loadCommunity(a);
  pageIn(f, compact, false, [&] {
    pageHead(f, nullptr, tr("社区"), tr("下载无需登录，上传需要登录，并等管理员审核"),
             [&] {
               // Only marks the list as outdated; loadCommunity sends the request on the next
               // frame. If one is still running, the mark stays and a new request follows once
               // that one has finished.
               if (btn(f, "refresh", tr("刷新")).clicked) c.loaded = false;
             },
             f.Theme().sizePageTitle);
    accountCard(f, a);
    {
      ui::Row title(f, {.gap = 8, .align = ui::Align::Center});
      sectionTitle(f, tr("已通过审核的脚本"));
      if (c.loading) ui::Text(f, tr("加载中…"), {.size = f.Theme().sizeSmall, .color = p.muted});
    }
    if (c.err) ui::Text(f, trFailure(*c.err), {.key = "err", .size = f.Theme().sizeSmall, .color = p.up});
    if (!communityClient(a).Configured()) {
      skinCard box(f, {.key = "no-address"});
      empty(f, "globe", tr("还没有连接社区"), tr("还没有设置社区地址：到「设置」里填写 Cloudflare Worker 的地址。"));
      // Leaves only the content callback; the heading and account card above are already drawn.
      return;
    }
    // Says that there are no scripts only after a load that succeeded; while loading or after an
    // error, an empty list proves nothing.
    if (c.items.empty() && !c.loading && !c.err) {
      skinCard box(f, {.key = "no-scripts"});
      empty(f, "users", tr("社区里还没有脚本"), tr("第一个上传并通过审核的脚本会出现在这里。"));
      return;
    }
    const float width = contentW(a.mainWindow.width, compact, a.set.SidebarCollapsed);
    const int cols = communityColumns(width, compact);
    // What is left after the gaps is shared evenly: 992 wide with three columns gives (992 - 32) /
    // 3 = 320. The lower bound keeps a very narrow window from yielding a negative width.
    const float cardW = std::max(0.f, (width - cardGap * float(cols - 1)) / float(cols));
    ui::Row list(f, {.key = "scripts", .gap = cardGap, .wrap = true});
    list.CrossGap(cardGap);
    for (const community::Script& s : c.items) communityCard(f, a, cardW, s);
  });
}

}  // namespace vf
