// The community page over a real app and a loopback community server: the
// list requested once per run, the account, uploads and imports, and the
// page drawn in both skins and widths.
#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/drawn_test_fixture.h"
#include "community/community_page.h"
#include "internal/base/files.h"
#include "internal/net/server.h"
#include "look/tr.h"
#include "shell/routes.h"
#include "shell/settings_page.h"

namespace vf {
namespace {

using testing::artefactDir;

const std::string moduleSource = "export function meta() { return {name: 'Clock', icon: 'clock'}; }\n"
                                 "export function render() { return {big: '1'}; }\n";

// Answers each path with a canned reply and remembers what it was sent.
struct communityServer {
  communityServer() {
    auto s = std::make_unique<httplib::Server>();
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu);
      hits[req.path]++;
      bodies[req.path] = req.body;
      auto it = replies.find(req.path);
      if (it == replies.end()) {
        res.status = 404;
        return;
      }
      res.status = it->second.first;
      res.set_content(it->second.second, "application/json");
    };
    s->Get(R"(/.*)", handle);
    s->Post(R"(/.*)", handle);
    server = Must(net::LoopbackServer::Start(std::move(s)));
  }
  void reply(const std::string& path, std::string body, int status = 200) {
    std::lock_guard lock(mu);
    replies[path] = {status, std::move(body)};
  }
  int hit(const std::string& path) {
    std::lock_guard lock(mu);
    return hits[path];
  }
  std::string body(const std::string& path) {
    std::lock_guard lock(mu);
    return bodies[path];
  }

  std::mutex mu;
  std::map<std::string, std::pair<int, std::string>> replies;
  std::map<std::string, int> hits;
  std::map<std::string, std::string> bodies;
  std::unique_ptr<net::LoopbackServer> server;
};

std::string scriptList(int n) {
  std::string items;
  for (int i = 0; i < n; i++) {
    if (i) items += ",";
    items += R"({"id":"s)" + std::to_string(i) + R"(","name":"Script )" + std::to_string(i) +
             R"(","icon":"clock","description":"Shows the time in a big font.","author_name":"kim","downloads":)" +
             std::to_string(i * 7) + "}";
  }
  return R"({"scripts":[)" + items + "]}";
}

struct Community : testing::drawnAppTest {
  void SetUp() override {
    drawnAppTest::SetUp();
    useLoop();
    a->comm.limits = {.request = std::chrono::milliseconds(2000), .context = std::chrono::milliseconds(3000)};
    comm.reply("/api/scripts", scriptList(7));
    a->mainWindow.router.Push("/community");
  }
  void setAddress() { a->set.CommunityURL = comm.server->BaseURL(); }
  void show(ui::Headless& h) { showPage(h, page); }
  void click(ui::Headless& h, std::string_view key) { clickKey(h, page, key); }

  communityServer comm;
  ui::View page = [this](ui::Frame& f) { view(f, *a); };
};

TEST_F(Community, TheListIsRequestedOncePerRunAndAgainAfterRefresh) {
  // No address: the globe empty state and no request, whatever "刷新" does.
  ui::Headless h({.size = {1280, 800}});
  show(h);
  EXPECT_TRUE(h.FindText(tr("还没有连接社区")));
  click(h, "refresh");
  h.Settle(page);
  EXPECT_EQ(comm.hit("/api/scripts"), 0);

  setAddress();
  h.Settle(page);
  ASSERT_TRUE(settle());
  h.Settle(page);
  EXPECT_EQ(comm.hit("/api/scripts"), 1);
  EXPECT_EQ(a->comm.items.size(), 7u);
  h.Settle(page);
  EXPECT_EQ(comm.hit("/api/scripts"), 1);

  // A failure empties the list and shows its text, without an empty state.
  comm.reply("/api/scripts", "", 502);
  click(h, "refresh");
  h.Settle(page);
  ASSERT_TRUE(settle());
  h.Settle(page);
  EXPECT_EQ(comm.hit("/api/scripts"), 2);
  EXPECT_TRUE(a->comm.items.empty());
  ASSERT_TRUE(a->comm.err);
  EXPECT_EQ(a->comm.err->Message(), "社区返回 502 Bad Gateway");
  EXPECT_TRUE(h.FindText("社区返回 502 Bad Gateway"));
  EXPECT_FALSE(h.FindText(tr("社区里还没有脚本")));
}

TEST_F(Community, ColumnsFillTheContentWidth) {
  struct Case {
    float width;
    bool compact;
    int cols;
  };
  for (const Case& c : std::vector<Case>{{1000, false, 3}, {941, false, 3}, {940, false, 2}, {900, false, 2},
                                         {1000, true, 1}}) {
    EXPECT_EQ(communityColumns(c.width, c.compact), c.cols) << c.width << " " << c.compact;
  }
  setAddress();
  for (float w : {1280.f, 900.f, 390.f}) {
    SCOPED_TRACE(w);
    ui::Headless h({.size = {w, 800}});
    show(h);
    auto first = h.RectOf("s0"), list = h.RectOf("scripts");
    ASSERT_TRUE(first && list);
    const int cols = communityColumns(list->w, a->mainWindow.compact);
    EXPECT_NEAR(first->w, (list->w - 16 * float(cols - 1)) / float(cols), 0.5);
    EXPECT_NEAR(h.RectOf("s1")->y == first->y ? 2 : 1, cols == 1 ? 1 : 2, 0);
  }
}

TEST_F(Community, SignInKeepsTheTokenSecretAndSignOutAlwaysSucceeds) {
  setAddress();
  comm.reply("/api/auth/login", R"({"token":"tok-123"})");
  a->comm.authUser = "kim_1";
  a->comm.authPass = "password1";
  authenticate(*a, false);
  ASSERT_TRUE(settle());
  EXPECT_EQ(a->comm.note, "已登录：kim_1");
  EXPECT_EQ(a->comm.authPass, "");
  EXPECT_EQ(a->set.Username, "kim_1");
  const std::string data = Must(files::ReadFile(a->store->Path()));
  EXPECT_EQ(data.find("tok-123"), std::string::npos);
  EXPECT_EQ(a->store->Settings().Token, "tok-123");

  ui::Headless h({.size = {1280, 800}});
  show(h);
  EXPECT_TRUE(h.FindText("已登录：kim_1"));
  EXPECT_FALSE(h.FindText("tok-123"));

  // The server is gone: signing out still signs out.
  a->set.CommunityURL = "http://127.0.0.1:1";
  logout(*a);
  EXPECT_EQ(a->comm.note, "已退出");
  EXPECT_EQ(a->store->Settings().Token, "");
  EXPECT_EQ(a->store->Settings().Username, "");
  ASSERT_TRUE(settle());

  // Failures are shown as the client words them.
  setAddress();
  comm.reply("/api/auth/register", R"({"error":"name taken"})", 409);
  authenticate(*a, true);
  ASSERT_TRUE(settle());
  EXPECT_EQ(a->comm.note, "name taken");
  a->set.CommunityURL = "";
  authenticate(*a, false);
  EXPECT_EQ(a->comm.note, "先在「设置」里填写社区地址");
}

// The account card's note says what is true now, in the interface language:
// asking for the address goes once it is set; a server that cannot be
// reached reads as the app's own words (never the transport's English inside
// a Chinese line), and a note already shown goes with a language switch.
TEST_F(Community, NotesStayTrueAndInTheInterfaceLanguage) {
  ui::Headless h({.size = {1280, 800}});
  authenticate(*a, false);
  show(h);
  ASSERT_TRUE(h.FindText("先在「设置」里填写社区地址"));
  setAddress();
  show(h);
  EXPECT_FALSE(h.FindText("先在「设置」里填写社区地址"));

  // A port nothing listens on.
  std::string closed;
  {
    communityServer gone;
    closed = gone.server->BaseURL();
  }
  a->set.CommunityURL = closed;
  a->comm.loaded = false;
  a->comm.authUser = "kim_1";
  a->comm.authPass = "password1";
  authenticate(*a, false);
  ASSERT_TRUE(settle());
  show(h);
  ASSERT_TRUE(settle());
  show(h);
  ASSERT_TRUE(a->comm.err);
  for (const std::string& line : {a->comm.note, trFailure(*a->comm.err)}) {
    EXPECT_EQ(line, tr("连不上服务器")) << line;
  }
  EXPECT_TRUE(h.FindText(tr("连不上服务器")));
  applyLanguage(*a, "en");
  show(h);
  EXPECT_TRUE(a->comm.note.empty()) << a->comm.note;
  EXPECT_FALSE(h.FindText("连不上服务器"));
  EXPECT_TRUE(h.FindText(tr("连不上服务器")));  // the list's error, told again in English
  applyLanguage(*a, "zh");
}

TEST_F(Community, UploadsTheDraftButNeverATable) {
  setAddress();
  comm.reply("/api/scripts", R"({"id":"n1","message":"已提交，等待审核"})");
  a->draft = {.ID = "t", .Name = "Weights", .Kind = "table"};
  a->set.Token = "tok";
  uploadDraft(*a);
  EXPECT_EQ(a->comm.note, "数据表不能上传到社区，只有脚本可以");

  a->draft = {.ID = "c", .Name = "Clock", .Source = moduleSource};
  a->set.Token = "";
  uploadDraft(*a);
  EXPECT_EQ(a->comm.note, "上传需要先登录");
  EXPECT_EQ(comm.hit("/api/scripts"), 0);

  a->set.Token = "tok";
  a->comm.uploadDesc = "A clock";
  uploadDraft(*a);
  EXPECT_TRUE(a->comm.busy);
  ASSERT_TRUE(settle());
  EXPECT_FALSE(a->comm.busy);
  EXPECT_EQ(a->comm.note, "已提交，等待审核");
  const Json sent = Must(json::Parse(comm.body("/api/scripts")));
  EXPECT_EQ(sent.value("icon", ""), "clock");
  EXPECT_EQ(sent.value("source", ""), moduleSource);
  EXPECT_EQ(a->comm.uploadDesc, "A clock");
}

TEST_F(Community, ADoublePressImportsOnce) {
  setAddress();
  comm.reply("/api/scripts/s1/download", moduleSource);
  ui::Headless h({.size = {1280, 800}});
  show(h);
  auto card = h.RectOf("s1");
  ASSERT_TRUE(card);
  // The second card's button: press it twice before the answer arrives.
  std::optional<ui::Rect> target;
  for (const auto& t : h.Texts())
    if (t.text == tr("下载并导入") && t.rect.y > card->y && t.rect.y < card->y + card->h && t.rect.x > card->x && t.rect.x < card->x + card->w)
      target = t.rect;
  ASSERT_TRUE(target);
  h.Click({target->x + target->w / 2, target->y + target->h / 2});
  h.Settle(page);
  h.Click({target->x + target->w / 2, target->y + target->h / 2});
  h.Settle(page);
  ASSERT_TRUE(settle());
  EXPECT_EQ(comm.hit("/api/scripts/s1/download"), 1);
  EXPECT_EQ(a->comm.note, "已导入，可以在「编辑」里查看");
  EXPECT_EQ(a->mainWindow.router.Current(), "/community");
  int imported = 0;
  for (const store::Script& s : a->store->Scripts())
    if (s.Origin == "community" && s.CommunityID == "s1") imported++;
  EXPECT_EQ(imported, 1);

  comm.reply("/api/scripts/s2/download", "not a script");
  importFromCommunity(*a, "s2");
  ASSERT_TRUE(settle());
  EXPECT_TRUE(a->comm.note.starts_with("下载的内容不能用：")) << a->comm.note;
}

// A download whose bundle has the id of the user's component waits for the
// user's answer; the note tells the outcome only once there is one.
TEST_F(Community, ADownloadThatWouldReplaceAComponentAsksFirst) {
  setAddress();
  const std::string stored = R"(<bar id="mine" title="Mine"><script>export default { render() { return {}; } };</script></bar>)";
  const std::string download = R"(<bar id="mine" title="Mine 2"><script>export default { render() { return {}; } };</script></bar>)";
  Must(a->store->SaveScript({.ID = "mine", .Name = "Mine", .Source = stored, .Origin = "user", .Kind = "bar"}));
  comm.reply("/api/scripts/s1/download", download);
  ui::Headless h({.size = {1280, 800}});
  show(h);
  importFromCommunity(*a, "s1");
  ASSERT_TRUE(settle());
  show(h);
  ASSERT_TRUE(h.RectOf("bar-replace-yes"));
  EXPECT_EQ(a->store->Script("mine")->Source, stored);
  EXPECT_TRUE(a->comm.note.empty()) << a->comm.note;
  click(h, "bar-replace-yes");
  show(h);
  EXPECT_FALSE(h.RectOf("bar-replace-yes"));
  auto s = a->store->Script("mine");
  EXPECT_EQ(s->Source, download);
  EXPECT_EQ(s->Origin, "community");
  EXPECT_EQ(s->CommunityID, "s1");
  EXPECT_EQ(a->comm.note, "已导入，可以在「编辑」里查看");
  EXPECT_EQ(a->mainWindow.router.Current(), "/bar/mine");
}

TEST_F(Community, PicturesInBothSkinsThemesAndWidths) {
  struct Case {
    const char* name;
    const char* skin;
    const char* mode;
    const char* lang;
    float w;
    bool signedIn;
  };
  setAddress();
  for (const Case& c : std::vector<Case>{{"default-light-zh", "", "light", "zh", 1280, false},
                                         {"default-dark-en", "", "dark", "en", 1280, true},
                                         {"classic-zh", "mac9", "light", "zh", 1280, true},
                                         {"classic-en-phone", "mac9", "light", "en", 390, false},
                                         {"default-dark-zh-phone", "", "dark", "zh", 390, true}}) {
    SCOPED_TRACE(c.name);
    setSkin(c.skin);
    setThemeMode(c.mode);
    setLang(c.lang);
    a->set.Token = c.signedIn ? "tok" : "";
    a->set.Username = c.signedIn ? "kim_1" : "";
    a->comm.note = c.signedIn ? tr("已登录：") + "kim_1" : "";
    ui::Headless h({.size = {c.w, 844}});
    show(h);
    ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/community-" + c.name + ".png"));
  }
  setLang("zh");
}

}  // namespace
}  // namespace vf
