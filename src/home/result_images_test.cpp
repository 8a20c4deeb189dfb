// Result images on the interface side: the bitmap cache's keys, sizes and
// remembered failures, the carousel's kept images, positions and rows, and a
// card whose script returns pictures served by a loopback fake.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <filesystem>

#include "app/app_test_fixture.h"
#include "app/drawn_test_fixture.h"
#include "home/result_images.h"
#include "home/views.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/ui/headless.h"
#include "look/skin.h"
#include "look/tr.h"

namespace vf {
namespace {

// A w x h picture's bytes in the format (PNG, JPEG...).
std::string picture(int w, int h, const char* format, QColor c = QColor(40, 120, 200)) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format, 80);
  return out.toStdString();
}

struct ResultImages : testing::drawnAppTest {
  void SetUp() override {
    drawnAppTest::SetUp();
    folder = std::filesystem::temp_directory_path() / ("vf-result-images-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    drawnAppTest::TearDown();
  }
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = (folder / name).string();
    EXPECT_TRUE(files::WriteFileAtomic(path, bytes));
    return path;
  }
  // Draws the carousel of images for script "c" at 300 x 120.
  void carousel(ui::Headless& h, const std::vector<engine::Image>& images) {
    h.Frame([&](ui::Frame& f) {
      applySkin(f);
      ui::Column root(f, {.width = 320});
      imageCarousel(f, *a, images, 300, 120, script);
    });
  }
  // Draws the rows under the kept image at idx for the result.
  void rows(ui::Headless& h, const std::vector<engine::Image>& kept, int64_t idx, const engine::Result& res) {
    h.Frame([&](ui::Frame& f) {
      applySkin(f);
      ui::Column root(f, {.width = 320});
      carouselRowsForResult(f, *a, kept, idx, script, res);
    });
  }

  std::filesystem::path folder;
  store::Script script{.ID = "c"};
};

TEST_F(ResultImages, BitmapCacheKeysSizesAndFailures) {
  const std::string big = file("big.jpg", picture(4000, 3000, "JPEG"));
  const std::string small = file("small.png", picture(500, 300, "PNG"));
  struct Case {
    std::string path;
    int limit;
    int w, h;
    std::string key;
  } cases[] = {
      {big, 960, 960, 720, big},
      {big, 1920, 1920, 1440, "1920:" + big},
      {small, 960, 500, 300, small},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ui::Image img = bitmapOfMax(*a, c.path, c.limit);
    ASSERT_FALSE(img.Empty());
    EXPECT_EQ(img.Width(), c.w);
    EXPECT_EQ(img.Height(), c.h);
    EXPECT_TRUE(a->home.bitmaps.contains(c.key));
  }
  EXPECT_EQ(a->home.bitmaps.size(), 3u);

  // Looked up again without touching the file.
  std::filesystem::remove(big);
  EXPECT_EQ(bitmapOfMax(*a, big, 960).Width(), 960);

  // A file missing at first, or not a picture, stays none for the run.
  const std::string late = (folder / "late.png").string();
  EXPECT_TRUE(bitmapOfMax(*a, late, 960).Empty());
  file("late.png", picture(50, 50, "PNG"));
  EXPECT_TRUE(bitmapOfMax(*a, late, 960).Empty());
  EXPECT_TRUE(bitmapOfMax(*a, file("junk.jpg", picture(400, 300, "JPEG").substr(0, 120)), 960).Empty());
}

TEST_F(ResultImages, CarouselShowsKeptImagesAtTheNormalisedPosition) {
  const std::string p1 = file("1.png", picture(60, 40, "PNG", Qt::red));
  const std::string p2 = file("2.png", picture(60, 40, "PNG", Qt::green));
  const std::string p3 = file("3.png", picture(60, 40, "PNG", Qt::blue));
  const std::vector<engine::Image> three{{.URL = "u1", .Caption = "一", .Local = p1},
                                         {.URL = "u2", .Caption = "二", .Local = p2},
                                         {.URL = "u3", .Caption = "三", .Local = p3}};
  for (int64_t stored : {-1, 5}) {
    SCOPED_TRACE(stored);
    a->carouselIdx["c"] = stored;
    ui::Headless h({.size = {320, 260}});
    carousel(h, three);
    EXPECT_EQ(a->carouselIdx["c"], 2);
    EXPECT_TRUE(h.FindText("三"));
    EXPECT_TRUE(h.FindText("3 / 3"));
    auto r = h.RectOf("carousel-img:c");
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->w, 300, 0.5);
    EXPECT_NEAR(r->h, 120, 0.5);
    const ui::Color px = h.Picture().Pixel(int(r->x + r->w / 2), int(r->y + r->h / 2));
    EXPECT_GT(px.b, 200);
    EXPECT_LT(px.r, 60);
  }

  // Only the second kept: one picture, no pager; none kept: nothing at all.
  {
    a->carouselIdx["c"] = 4;
    ui::Headless h({.size = {320, 260}});
    carousel(h, {{.URL = "u1"}, three[1], {.URL = "u3"}});
    EXPECT_EQ(a->carouselIdx["c"], 0);
    EXPECT_TRUE(h.FindText("二"));
    EXPECT_FALSE(h.RectOf("pg-next:c"));
    EXPECT_TRUE(h.FindText(tr("保存")));
  }
  {
    ui::Headless h({.size = {320, 260}});
    carousel(h, {{.URL = "u1"}, {.URL = "u2", .Caption = "二"}});
    EXPECT_FALSE(h.RectOf("carousel"));
    EXPECT_FALSE(h.FindText("二"));
    EXPECT_FALSE(h.FindText(tr("保存")));
  }
  // A kept copy that does not decode shows the placeholder.
  {
    ui::Headless h({.size = {320, 260}});
    carousel(h, {{.URL = "u9", .Local = file("bad.png", "not a picture")}});
    EXPECT_TRUE(h.FindText(tr("图片不能显示")));
  }
}

TEST_F(ResultImages, RowsTakeTheResultsOwnPagerAndActions) {
  std::vector<engine::Image> five;
  for (int i = 0; i < 5; ++i)
    five.push_back({.URL = "u" + std::to_string(i), .Caption = "图" + std::to_string(i), .Local = "/k" + std::to_string(i)});
  engine::Result res;
  res.Pager = engine::Pager{.Total = 2};
  res.Actions = {{.ID = "mine", .Label = "我的", .Action = "copy:x"}};

  a->carouselIdx["c"] = 0;
  for (int step = 0; step < 5; ++step) {
    SCOPED_TRACE(step);
    ui::Headless h({.size = {320, 200}});
    const int64_t idx = a->carouselIdx["c"];
    rows(h, five, idx, res);
    EXPECT_TRUE(h.FindText(format("%d / 5", step + 1)));
    EXPECT_TRUE(h.FindText("图" + std::to_string(step)));  // the empty label takes the caption
    EXPECT_TRUE(h.FindText("我的"));
    EXPECT_FALSE(h.FindText(tr("保存")));
    EXPECT_FALSE(h.FindText(tr("复制链接")));
    auto next = h.RectOf("pg-next:c");
    ASSERT_TRUE(next);
    h.Click({next->x + next->w / 2, next->y + next->h / 2});
    rows(h, five, idx, res);
  }
  EXPECT_EQ(a->carouselIdx["c"], 4);  // the own pager does not wrap

  // Without its own, the defaults of the image.
  a->carouselIdx["c"] = 1;
  ui::Headless h({.size = {320, 200}});
  rows(h, five, 1, engine::Result{});
  EXPECT_TRUE(h.FindText(tr("保存")));
  EXPECT_TRUE(h.FindText(tr("复制链接")));
  EXPECT_TRUE(h.FindText("2 / 5"));
}

TEST_F(ResultImages, CoverOfKeptDecodablePictures) {
  const std::string good = file("g.png", picture(80, 60, "PNG"));
  const std::string bad = file("b.png", "not a picture");
  auto imgs = [](std::vector<std::string> locals) {
    engine::Result r;
    for (size_t i = 0; i < locals.size(); ++i) r.Images.push_back({.URL = "u" + std::to_string(i), .Local = locals[i]});
    return r;
  };
  struct Case {
    const char* name;
    bool flag;
    engine::Result res;
    int64_t stored;
    bool cover;
    size_t shown;
    int64_t idx;
  } cases[] = {
      {"only the second kept", true, imgs({"", good, ""}), 0, true, 1, 0},
      {"-1 of four wraps to the last", true, imgs({good, good, good, good}), -1, true, 4, 3},
      {"beyond the end wraps", true, imgs({good, good, good}), 5, true, 3, 2},
      {"flag clear", false, imgs({good}), 0, false, 0, 0},
      {"nothing kept", true, imgs({"", ""}), 0, false, 0, 0},
      {"shown one does not decode", true, imgs({good, bad}), 1, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    a->carouselIdx["c"] = c.stored;
    auto cv = coverOf(*a, c.flag, script, c.res);
    ASSERT_EQ(cv.has_value(), c.cover);
    if (!cv) continue;
    EXPECT_EQ(cv->shown.size(), c.shown);
    EXPECT_EQ(cv->idx, c.idx);
    EXPECT_EQ(a->carouselIdx["c"], c.idx);
    EXPECT_EQ(cv->bm.Width(), 80);
  }
}

// Two cards whose scripts return pictures from the loopback fake: the
// pipeline keeps copies in the data folder's cache; the one asking for
// inline images shows the carousel, the other becomes a cover card.
struct ImageCards : testing::routePageTest {
  void SetUp() override {
    routePageTest::SetUp();
    server.answer("/a.png", picture(800, 500, "PNG", QColor(220, 120, 40)));
    server.answer("/big.jpg", picture(4000, 3000, "JPEG", QColor(60, 140, 90)));
    server.answer("/c.webp", picture(600, 600, "WEBP", QColor(90, 60, 160)));
    server.answer("/cut.jpg", picture(400, 300, "JPEG").substr(0, 120));
    server.answer("/v", R"({"value": 1})");
    const std::string meta = "export function meta(){return {name:'图片', sources:{v:'" + server.url("/v") + "'}}}\n";
    auto img = [&](const char* path, const char* caption, const char* extra = "") {
      return "{url:'" + server.url(path) + "', caption:'" + caption + "'" + extra + "}";
    };
    addScript("im", meta + "export function render(ctx){return {big: '2 张', layout:{image:'inline'}, images:[" +
                        img("/a.png", "橙色") + "," + img("/big.jpg", "绿色", ", local:'/etc/hostname'") + "]}}");
    addScript("cv", meta + "export function render(ctx){return {big: '封面', sub: '四张图', images:[" +
                        img("/big.jpg", "大图") + "," + img("/a.png", "橙色") + "," + img("/c.webp", "紫色") + "," +
                        img("/cut.jpg", "残缺") + "]}}");
    store::HomeView hv{.ID = "one", .Name = "One", .Scripts = {"im", "cv"}, .SizeMode = 1};
    hv.SizeBoxes["medium"]["im"] = {6, 360};
    hv.SizeBoxes["medium"]["cv"] = {6, 360};
    a->set.HomeViews.push_back(hv);
    selectHomeView(*a, "one");
    openRoute("/");
  }
};

TEST_F(ImageCards, InlineCarouselAndCoverCard) {
  ui::Headless h({.size = {1280, 800}, .clock = &clock});
  show(h);
  h.Move({2, 790});
  show(h);
  ASSERT_TRUE(h.Picture().SavePNG(testing::artefactDir() + "/image-cards-overlay-hidden.png"));
  ASSERT_TRUE(h.RectOf("carousel-img:im"));
  EXPECT_TRUE(h.FindText("橙色"));
  EXPECT_TRUE(h.FindText("1 / 2"));
  ASSERT_TRUE(h.RectOf("cover-img"));
  EXPECT_FALSE(h.FindText("四张图"));  // the overlay is hidden

  const std::string cacheDir = (a->dataDir / "cache").string();
  ASSERT_FALSE(a->home.bitmaps.empty());
  for (const auto& [key, img] : a->home.bitmaps) EXPECT_TRUE(key.starts_with(cacheDir)) << key;  // never the script's path

  // Hovered, the overlay shows the texts and the picture's pager; a swipe
  // pages the pictures.
  const ui::Rect card = *h.RectOf("cover-img");
  h.Move({card.x + card.w / 2, card.y + card.h / 2});
  show(h);
  ASSERT_TRUE(h.Picture().SavePNG(testing::artefactDir() + "/image-cards-overlay-shown.png"));
  EXPECT_TRUE(h.FindText("四张图"));
  EXPECT_TRUE(h.FindText("大图"));
  EXPECT_TRUE(h.FindText("1 / 4"));
  ASSERT_TRUE(h.RectOf("pg-next:cv"));
  h.Click({h.RectOf("pg-next:cv")->x + 4, h.RectOf("pg-next:cv")->y + 4});
  show(h);
  EXPECT_TRUE(h.FindText("橙色"));
  EXPECT_EQ(a->carouselIdx["cv"], 1);

  // The truncated picture does not decode: the card drops its cover.
  a->carouselIdx["cv"] = 3;
  show(h);
  EXPECT_FALSE(h.RectOf("cover-img"));
  EXPECT_TRUE(h.FindText("封面"));
  a->carouselIdx["cv"] = 0;

  drawLooks("image-cards", 800, nullptr);
}

}  // namespace
}  // namespace vf
