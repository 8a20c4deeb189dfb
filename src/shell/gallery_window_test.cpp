// The real program under Xvfb with the wallpaper card, its pictures (made by
// ImageMagick) served by a loopback fake through the test upstream: the card
// shows its cover, a click opens the gallery, and a double click on the
// stage zooms it to 2.0x. Where to click and where the zoom badge appears
// come from the same pages drawn headless over the same data folder.
//
// Needs Xvfb, xdotool and ImageMagick; skipped when one is missing.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>

#include <httplib.h>

#include "app/drawn_test_fixture.h"
#include "internal/net/server.h"
#include "internal/ui/headless.h"
#include "internal/ui/picture_test_util.h"
#include "shell/routes.h"
#include "shell/xvfb_fixture.h"

namespace vf {
namespace {

using namespace std::chrono_literals;
using namespace testing;


// The wallpaper service: its two archive pages from the scripts' recorded
// answers, and picture N of the archive as pictures[N % 5].
std::unique_ptr<net::LoopbackServer> wallpaperFake(std::vector<std::string> pictures) {
  const std::filesystem::path rec = std::filesystem::path(__FILE__).parent_path().parent_path() / "scripts/testdata";
  auto s = std::make_unique<httplib::Server>();
  s->Get(R"(/.*)", [rec, pictures = std::move(pictures)](const httplib::Request& req, httplib::Response& res) {
    for (const char* page : {"idx=0", "idx=8"}) {
      if (req.target.find(page) == std::string::npos) continue;
      res.set_content(Must(files::ReadFile(rec / (std::string("bing-idx") + (page + 4) + ".json"))),
                      "application/json; charset=utf-8");
      return;
    }
    const std::string id = req.get_param_value("id");  // "OHR.Pic<N>_..."
    if (req.path == "/www.bing.com/th" && id.starts_with("OHR.Pic")) {
      res.set_content(pictures[size_t(std::atoi(id.c_str() + 7)) % pictures.size()], "image/jpeg");
      return;
    }
    res.status = 404;
  });
  return Must(net::LoopbackServer::Start(std::move(s)));
}

class GalleryWindow : public ::testing::Test {
 protected:
  void SetUp() override { ui::EnsureGuiApp(); }
  void TearDown() override { ::unsetenv("VELLUMFIELD_TEST_UPSTREAM"); }
  // The page drawn headless over the data folder at the window's size, after input.
  std::optional<ui::Rect> rectIn(const std::string& route, const std::string& key,
                                 const std::function<void(ui::Headless&, const ui::View&)>& input = {}) {
    auto a = Must(newApp(dir, {.secrets = std::make_shared<cred::MemoryBackend>()}));
    setLang("zh");
    if (route != "/") a->goTo(route);
    ui::Headless h({.size = {1280, 800}});
    ui::View v = [&](ui::Frame& f) { view(f, *a); };
    h.Settle(v);
    h.Settle(v);
    if (input) {
      input(h, v);
      h.Settle(v);
    }
    return h.RectOf(key);
  }
  std::filesystem::path dir;
};

TEST_F(GalleryWindow, CoverGalleryAndDoubleClickZoomInTheRealProgram) {
#ifndef VF_BINARY
  GTEST_SKIP() << "the program's path is not known to this build";
#else
  if (!haveTools()) GTEST_SKIP() << "Xvfb, xdotool or import is missing";
  if (!std::filesystem::exists(VF_BINARY)) GTEST_SKIP() << "build vellumfield first";
  QTemporaryDir data, pics;
  ASSERT_TRUE(data.isValid() && pics.isValid());
  dir = data.path().toStdString();
  const std::filesystem::path pd = pics.path().toStdString();
  std::vector<std::string> pictures{
      magick(pd, "-size 4000x3000 gradient:'#1e3a8a-#f59e0b'", "big.jpg"),
      withOrientation6(magick(pd, "-size 300x200 xc:'#dc2626' -fill '#2563eb' -draw 'rectangle 0,0 99,199'", "t.jpg")),
      magick(pd, "-size 800x500 pattern:checkerboard -scale 400%", "shot.png"),
      magick(pd, "-size 600x600 radial-gradient:'#a855f7-#0ea5e9'", "c.webp"),
      magick(pd, "-size 400x300 xc:'#f97316'", "cut.jpg").substr(0, 160)};
  for (const std::string& p : pictures) ASSERT_GT(p.size(), 100u) << "convert failed";
  auto fake = wallpaperFake(pictures);
  ::setenv("VELLUMFIELD_TEST_UPSTREAM", fake->BaseURL().c_str(), 1);  // the headless mirrors too
  {
    auto a = Must(newApp(dir, {.secrets = std::make_shared<cred::MemoryBackend>()}));
    for (store::Script s : a->store->Scripts()) {
      s.Home = s.ID == "bing";
      Must(a->store->SaveScript(s));
    }
  }
  Xvfb x;
  ASSERT_TRUE(x.Start());
  auto env = x.Env();
  env.insert("VELLUMFIELD_DATA", data.path());
  env.insert("VELLUMFIELD_LANG", "zh");
  env.insert("VELLUMFIELD_TEST_UPSTREAM", QString::fromStdString(fake->BaseURL()));
  runningProgram prog;
  ASSERT_TRUE(prog.Start(VF_BINARY, env)) << "no window appeared";
  const QString wid = prog.Window();
  ASSERT_TRUE(run("xdotool", {"windowmove", wid, "0", "0", "windowsize", wid, "1280", "800"}, env));
  const auto click = [&](ui::Point p, QStringList extra = {}) {
    return run("xdotool", QStringList{"mousemove", "--window", wid, QString::number(int(p.x)), QString::number(int(p.y)),
                                      "click"} + extra + QStringList{"1"},
               env)
        .has_value();
  };

  // The board: the card is covered by the first picture (the gradient).
  const auto cover = rectIn("/", "cover-img");
  ASSERT_TRUE(cover);
  const QPoint mid(int(cover->x + cover->w / 2), int(cover->y + cover->h / 2));
  QImage board;
  EXPECT_TRUE(waitFor([&] {
    board = screenshot(env, "gallery-window-board.png");
    if (board.isNull()) return false;
    // the middle of the gradient, not the page around the card
    const QColor page = board.pixelColor(mid.x(), int(cover->y + cover->h + 40));
    return !near(board.pixelColor(mid), page, 40) && !near(board.pixelColor(mid), QColor(0xFF, 0xFF, 0xFF), 40);
  }, 20s)) << "the card shows no cover";

  // A click opens the full page with the gallery.
  ASSERT_TRUE(click({cover->x + 20, cover->y + cover->h / 2}));
  const auto stage = rectIn("/full/bing", "gallery-stage");
  ASSERT_TRUE(stage);
  const ui::Point at{stage->x + stage->w / 2, stage->y + stage->h / 2};
  const auto badge = rectIn("/full/bing", "gallery-zoom-reset", [&](ui::Headless& h, const ui::View& v) {
    h.Click(at);
    h.Settle(v);
    h.Press(at, 1, 0, 2);
    h.Release(at);
  });
  ASSERT_TRUE(badge) << "no zoom badge after a double click on the headless page";
  const QColor stageBg(0x0B, 0x0F, 0x19);
  QImage before;
  ASSERT_TRUE(waitFor([&] {
    before = screenshot(env, "gallery-window-page.png");
    return !before.isNull() && near(before.pixelColor(int(stage->x + 4), int(stage->y + stage->h - 4)), stageBg, 12);
  }, 20s)) << "the gallery's stage is not shown";

  // A double click on the stage: the zoom badge "2.0×" appears.
  ASSERT_TRUE(click(at, {"--repeat", "2", "--delay", "80"}));
  const QRect b(int(badge->x), int(badge->y), int(badge->w), int(badge->h));
  QImage after;
  EXPECT_TRUE(waitFor([&] {
    after = screenshot(env, "gallery-window-zoomed.png");
    return !after.isNull() && after.copy(b) != before.copy(b);
  }, 10s)) << "no zoom badge after the double click";
  // The badge is a dark pill with white text over the picture.
  int white = 0;
  for (int y = b.top(); y <= b.bottom(); ++y)
    for (int x = b.left(); x <= b.right(); ++x) white += near(after.pixelColor(x, y), QColor(0xFF, 0xFF, 0xFF), 40);
  EXPECT_GT(white, 10);
#endif
}

}  // namespace
}  // namespace vf
