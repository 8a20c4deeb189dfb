// The full page's image gallery: stage heights, the badges, arrows and
// thumbnails, zooming, the caption row's buttons, and the page of a
// wallpaper script whose pictures (made by ImageMagick) a loopback fake
// serves, pictured in both skins and themes at desktop and phone sizes.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/drawn_test_fixture.h"
#include "home/full/gallery.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/platform/browser.h"
#include "internal/platform/clipboard.h"
#include "internal/ui/picture_test_util.h"
#include "internal/ui/headless.h"
#include "look/skin.h"
#include "look/tr.h"

namespace vf {
namespace {

using testing::centre;

using testing::magick;

// The double click of a user on p, with the frames between.
void doubleClick(ui::Headless& h, const ui::View& v, ui::Point p) {
  h.Click(p);
  h.Settle(v);
  h.Press(p, 1, 0, 2);
  h.Release(p);
  h.Settle(v);
}

struct Gallery : testing::drawnAppTest {
  void SetUp() override {
    drawnAppTest::SetUp();
    dir = std::filesystem::temp_directory_path() / ("vf-gallery-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    a->mainWindow.width = 1400;
    a->mainWindow.height = 900;
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    drawnAppTest::TearDown();
  }
  std::string kept(const std::string& name, const std::string& colour) {
    const std::string path = (dir / name).string();
    magick(dir, "-size 160x90 xc:'" + colour + "'", name);
    return path;
  }
  std::filesystem::path dir;
  store::Script script{.ID = "g"};
  engine::Result res;
  ui::View v = [this](ui::Frame& f) {
    applySkin(f);
    ui::Column root(f, {.width = 1120});
    imageGalleryFull(f, *a, false, script, res);
  };
};

TEST_F(Gallery, StageHeights) {
  struct Case {
    float w, h;
    bool compact, collapsed;
    float want;
  } cases[] = {
      {1400, 900, false, false, 630},   // 9/16 of 1120
      {1400, 700, false, false, 460},   // the window height less 240
      {390, 844, true, false, 220},     // 9/16 of 358 is below the phone's least
      {800, 900, true, false, 320},     // and 9/16 of 768 above its most
      {1400, 900, false, true, 660},    // collapsed sidebar: 1306 wide
      {0, 0, false, false, 382.5f},     // unmeasured: 960 wide, at most 420
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    a->mainWindow.width = c.w;
    a->mainWindow.height = c.h;
    a->set.SidebarCollapsed = c.collapsed;
    EXPECT_FLOAT_EQ(galleryStageHeight(*a, c.compact), c.want);
  }
}

TEST_F(Gallery, ArrowsThumbnailsAndZoom) {
  res.Title = "壁纸";
  res.Images = {{.URL = "u0", .Caption = "红", .Local = kept("0.png", "#dc2626")},
                {.URL = "u1"},  // no kept copy: not shown
                {.URL = "u2", .Caption = "绿", .Local = kept("2.png", "#16a34a")},
                {.URL = "u3", .Local = kept("3.png", "#2563eb")}};
  ui::Headless h({.size = {1400, 900}});
  h.Settle(v);
  EXPECT_NEAR(h.RectOf("gallery-stage")->h, 630, 0.5);
  EXPECT_TRUE(h.FindText("1 / 3"));
  EXPECT_TRUE(h.FindText("红"));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(h.RectOf(format("thumb:g:%d", i)));

  // The arrows wrap at both ends; a thumbnail picks its image; an image
  // without a caption takes the result's title.
  struct Step {
    const char* key;
    const char* counter;
    const char* caption;
  } steps[] = {{"gallery-prev", "3 / 3", "壁纸"}, {"gallery-next", "1 / 3", "红"}, {"thumb:g:1", "2 / 3", "绿"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    h.Click(centre(*h.RectOf(s.key)));
    h.Settle(v);
    EXPECT_TRUE(h.FindText(s.counter));
    EXPECT_TRUE(h.FindText(s.caption));
  }
  EXPECT_EQ(a->carouselIdx["g"], 1);

  // A double click zooms to 2x; the badge's click returns to 1x.
  const ui::Rect stage = *h.RectOf("gallery-stage");
  doubleClick(h, v, centre(stage));
  EXPECT_FLOAT_EQ(a->full.galleryZoom.scale, 2);
  ASSERT_TRUE(h.FindText("2.0×"));
  h.Click(centre(*h.RectOf("gallery-zoom-reset")));
  h.Settle(v);
  EXPECT_FALSE(h.FindText("2.0×"));
  EXPECT_FLOAT_EQ(a->full.galleryZoom.scale, 1);

  // Leaving and coming back to the same image keeps the zoom; another image
  // starts unzoomed.
  doubleClick(h, v, {stage.x + 100, stage.y + 100});
  h.Settle([](ui::Frame&) {});
  h.Settle(v);
  EXPECT_TRUE(h.FindText("2.0×"));
  h.Click(centre(*h.RectOf("gallery-next")));
  h.Settle(v);
  EXPECT_FALSE(h.FindText("2.0×"));
  EXPECT_FLOAT_EQ(a->full.galleryZoom.scale, 1);
}

TEST_F(Gallery, OneImageAndTheCaptionRow) {
  std::string copied = "-", opened;
  auto savedCopy = platform::copyToClipboard;
  auto savedOpen = platform::openURL;
  platform::copyToClipboard = [&](std::string_view t) { copied = std::string(t); };
  platform::openURL = [&](std::string_view u) -> Result<void> {
    opened = std::string(u);
    return Error("no browser");
  };

  res.Sub = "副标题";
  res.Images = {{.Caption = "坏图", .Source = "file:///etc/passwd", .Local = (dir / "bad.png").string()}};
  ASSERT_TRUE(files::WriteFileAtomic(res.Images[0].Local, "not a picture"));
  ui::Headless h({.size = {1400, 900}});
  h.Settle(v);
  EXPECT_TRUE(h.FindText(tr("图片不能显示")));
  EXPECT_TRUE(h.FindText("1 / 1"));
  EXPECT_TRUE(h.FindText("副标题"));
  EXPECT_FALSE(h.RectOf("gallery-prev"));
  EXPECT_FALSE(h.RectOf("thumb:g:0"));
  EXPECT_TRUE(h.RectOf("gallery-save"));
  EXPECT_FALSE(h.RectOf("gallery-share"));  // desktop

  // An empty URL is still copied; the status then replaces the subtitle.
  h.Click(centre(*h.RectOf("gallery-copy")));
  h.Settle(v);
  EXPECT_EQ(copied, "");
  EXPECT_EQ(a->status, tr("已复制"));
  EXPECT_TRUE(h.FindText(tr("已复制")));
  EXPECT_FALSE(h.FindText("副标题"));

  // A source that is not a web address opens nothing; a web one that fails
  // shows the error.
  h.Click(centre(*h.RectOf("gallery-source")));
  h.Settle(v);
  EXPECT_EQ(opened, "");
  res.Images[0].Source = "https://example.com/p";
  h.Settle(v);
  h.Click(centre(*h.RectOf("gallery-source")));
  h.Settle(v);
  EXPECT_EQ(opened, "https://example.com/p");
  EXPECT_EQ(a->status, "no browser");

  // No kept images: nothing at all.
  res.Images = {{.URL = "u", .Caption = "远方"}};
  h.Settle(v);
  EXPECT_FALSE(h.RectOf("gallery"));
  EXPECT_FALSE(h.FindText("远方"));
  platform::copyToClipboard = savedCopy;
  platform::openURL = savedOpen;
}

// A wallpaper script's pictures from the loopback fake, through the run
// pipeline's kept copies, on its full page.
struct GalleryPage : testing::routePageTest {
  void SetUp() override {
    routePageTest::SetUp();
    dir = std::filesystem::temp_directory_path() / ("vf-gallery-page-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    server.answer("/big.jpg", magick(dir, "-size 4000x3000 gradient:'#1e3a8a-#f59e0b'", "big.jpg"));
    // stored 300 x 200 with its left third blue; upright it is 200 x 300, blue on top
    server.answer("/turned.jpg",
                  testing::withOrientation6(magick(
                      dir, "-size 300x200 xc:'#dc2626' -fill '#2563eb' -draw 'rectangle 0,0 99,199'", "turned.jpg")));
    server.answer("/shot.png", magick(dir, "-size 800x500 pattern:checkerboard -scale 400%", "shot.png"));
    server.answer("/c.webp", magick(dir, "-size 600x600 radial-gradient:'#a855f7-#0ea5e9'", "c.webp"));
    server.answer("/cut.jpg", magick(dir, "-size 400x300 xc:'#f97316'", "cut.jpg").substr(0, 160));
    server.answer("/v", R"({"value": 1})");
    std::string images;
    for (auto [path, caption] : {std::pair{"/big.jpg", "晨雾"}, {"/turned.jpg", "竖拍"}, {"/shot.png", "棋盘"},
                                 {"/c.webp", "紫色"}, {"/cut.jpg", "残缺"}}) {
      images += std::string(images.empty() ? "" : ",") + "{url:'" + server.url(path) + "', caption:'" + caption +
                "', source:'https://example.com/p'}";
    }
    addScript("wp", "export function meta(){return {name:'壁纸', sources:{v:'" + server.url("/v") +
                        "'}}}\nexport function render(ctx){return {title:'今日壁纸', sub:'五张', images:[" + images +
                        "]}}");
    openRoute("/full/wp");
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    routePageTest::TearDown();
  }
  std::filesystem::path dir;
};

TEST_F(GalleryPage, KeptPicturesUprightAndZoomedInEveryLook) {
  ui::Headless h({.size = {1400, 900}});
  show(h);
  ASSERT_TRUE(h.RectOf("gallery-stage"));
  EXPECT_TRUE(h.FindText(format(tr("共 %d 张"), 5)));
  EXPECT_TRUE(h.FindText("1 / 5"));
  EXPECT_NEAR(h.RectOf("gallery-stage")->h, 630, 0.5);

  // The kept copies sit in the data folder's cache; the turned photo is
  // decoded upright; the truncated one shows the placeholder.
  const std::string cacheDir = (a->dataDir / "cache").string();
  for (int i = 0; i < 5; ++i) {
    h.Click(centre(*h.RectOf(format("thumb:wp:%d", i))));
    show(h);
    EXPECT_TRUE(h.FindText(format("%d / 5", i + 1)));
    EXPECT_EQ(h.FindText(tr("图片不能显示")).has_value(), i == 4) << i;
  }
  int stages = 0, turned = 0, large = 0, broken = 0;
  for (const auto& [key, img] : a->home.bitmaps) {
    if (!key.starts_with("1920:")) continue;
    ++stages;
    EXPECT_TRUE(key.substr(5).starts_with(cacheDir)) << key;
    if (img.Empty()) ++broken;
    if (img.Width() == 1920) large += img.Height() == 1440;  // never decoded whole
    if (img.Width() != 200) continue;
    ++turned;
    EXPECT_EQ(img.Height(), 300);
    EXPECT_GT(img.Pixel(100, 20).b, 180);  // the blue third is on top
    EXPECT_GT(img.Pixel(100, 280).r, 180);
  }
  EXPECT_EQ(stages, 5);
  EXPECT_EQ(turned, 1);
  EXPECT_EQ(large, 1);
  EXPECT_EQ(broken, 1);

  struct Look {
    const char* name;
    const char* skin;
    const char* mode;
    float w, h;
  } looks[] = {{"default-light", "", "light", 1400, 900},     {"default-dark", "", "dark", 1400, 900},
               {"classic-light", "mac9", "light", 1400, 900}, {"classic-dark", "mac9", "dark", 1400, 900},
               {"default-light-phone", "", "light", 390, 844}, {"default-dark-phone", "", "dark", 390, 844},
               {"classic-light-phone", "mac9", "light", 390, 844}, {"classic-dark-phone", "mac9", "dark", 390, 844}};
  for (const Look& l : looks) {
    SCOPED_TRACE(l.name);
    setSkin(l.skin);
    setThemeMode(l.mode);
    a->carouselIdx["wp"] = 1;
    a->full.galleryZoom = {};  // the same image keeps its zoom from the look before
    ui::Headless p({.size = {l.w, l.h}});
    show(p);
    const ui::Rect stage = *p.RectOf("gallery-stage");
    EXPECT_NEAR(stage.h, l.w > 1000 ? 630 : 220, 0.5);
    doubleClick(p, page, {stage.x + stage.w / 2, stage.y + stage.h / 3});
    show(p);
    EXPECT_TRUE(p.FindText("2.0×"));
    EXPECT_TRUE(p.RectOf("thumb:wp:4"));
    ASSERT_TRUE(p.Picture().SavePNG(testing::artefactDir() + "/gallery-" + l.name + ".png"));
  }
}

}  // namespace
}  // namespace vf
