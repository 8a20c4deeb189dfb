// Layout, text and painting of the element tree, checked on headless frames.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "internal/ui/headless.h"
#include "internal/ui/image.h"
#include "internal/ui/ui.h"
#include "internal/ui/ui_internal.h"

namespace vf::ui {
namespace {

void expectRect(const std::optional<Rect>& r, Rect want, const char* what) {
  ASSERT_TRUE(r.has_value()) << what;
  EXPECT_NEAR(r->x, want.x, 0.51) << what << " x";
  EXPECT_NEAR(r->y, want.y, 0.51) << what << " y";
  EXPECT_NEAR(r->w, want.w, 0.51) << what << " w";
  EXPECT_NEAR(r->h, want.h, 0.51) << what << " h";
}

TEST(Layout, RowsAndColumnsFlex) {
  Headless h({.size = {1000, 600}});
  h.Frame([](Frame& f) {
    Row root(f, {.key = "root", .padding = {10, 20}, .gap = 8});
    Box(f, {.key = "fixed", .width = 232, .shrink = 0});
    {
      Column page(f, {.key = "page", .minWidth = 0, .grow = 1, .gap = 4});
      Box(f, {.key = "a", .height = 30});
      Box(f, {.key = "b", .width = 100, .height = 20}).AlignSelf(Align::End);
      Box(f, {.key = "c", .minHeight = 0, .grow = 1});
    }
    Box(f, {.key = "side", .width = 100, .height = 50}).AlignSelf(Align::Center);
  });
  expectRect(h.RectOf("root"), {0, 0, 1000, 600}, "root");
  expectRect(h.RectOf("fixed"), {20, 10, 232, 580}, "fixed stretches across");
  // 1000 - 40 padding - 232 - 100 - 2 gaps of 8
  expectRect(h.RectOf("page"), {260, 10, 612, 580}, "page grows");
  expectRect(h.RectOf("a"), {260, 10, 612, 30}, "a");
  expectRect(h.RectOf("b"), {772, 44, 100, 20}, "b at the end, capped");
  expectRect(h.RectOf("c"), {260, 68, 612, 522}, "c takes the rest");
  expectRect(h.RectOf("side"), {880, 275, 100, 50}, "side centred");
}

TEST(Layout, ShrinkRespectsContentUnlessMinWidthZero) {
  Headless h({.size = {300, 100}});
  h.Frame([](Frame& f) {
    Column root(f);
    {
      Row r(f, {.key = "r1"});
      Text(f, "averyveryverylongunbreakableword", {.key = "t1", .noWrap = true});
      Box(f, {.key = "b1", .width = 200});
    }
    {
      Row r(f, {.key = "r2"});
      Text(f, "averyveryverylongunbreakableword", {.key = "t2", .singleLine = true}).MinWidth(0).Grow();
      Box(f, {.key = "b2", .width = 200, .shrink = 0});
    }
  });
  auto t1 = h.RectOf("t1"), b1 = h.RectOf("b1");
  ASSERT_TRUE(t1 && b1);
  // the no-wrap text keeps its width; the box shrinks instead
  EXPECT_GT(t1->w, 150);
  EXPECT_LT(b1->w, 200);
  auto t2 = h.RectOf("t2"), b2 = h.RectOf("b2");
  ASSERT_TRUE(t2 && b2);
  EXPECT_NEAR(b2->w, 200, 0.5);
  EXPECT_NEAR(t2->w, 100, 0.5);
}

TEST(Layout, WrapJustifyStackAbsoluteScroll) {
  Headless h({.size = {400, 300}});
  h.Frame([](Frame& f) {
    Column root(f);
    {
      Row w(f, {.key = "wrap", .width = 250, .gap = 10, .wrap = true});
      for (const char* k : {"w1", "w2", "w3"}) Box(f, {.key = k, .width = 100, .height = 20});
    }
    {
      Row j(f, {.key = "just", .width = 300, .height = 10, .justify = Align::SpaceBetween});
      for (const char* k : {"j1", "j2", "j3"}) Box(f, {.key = k, .width = 50});
    }
    {
      Stack s(f, {.key = "stack", .width = 100, .height = 100, .padding = 10});
      Box(f, {.key = "under"});
      Box(f, {.key = "abs", .width = 20, .height = 20}).Absolute(Auto, 5, 5, Auto);
    }
    {
      Scroll sc(f, {.key = "scroll", .height = 50});
      for (const char* k : {"s1", "s2", "s3"}) Box(f, {.key = k, .height = 40});
    }
  });
  expectRect(h.RectOf("w1"), {0, 0, 100, 20}, "w1");
  expectRect(h.RectOf("w2"), {110, 0, 100, 20}, "w2");
  expectRect(h.RectOf("w3"), {0, 30, 100, 20}, "w3 wraps");
  expectRect(h.RectOf("wrap"), {0, 0, 250, 50}, "wrap row height");
  expectRect(h.RectOf("j2"), {125, 50, 50, 10}, "space between");
  expectRect(h.RectOf("j3"), {250, 50, 50, 10}, "last at the end");
  expectRect(h.RectOf("under"), {10, 70, 80, 80}, "stack child fills the content box");
  expectRect(h.RectOf("abs"), {75, 135, 20, 20}, "absolute from right and bottom");
  expectRect(h.RectOf("scroll"), {0, 160, 400, 50}, "scroll area");
  expectRect(h.RectOf("s3"), {0, 240, 400, 40}, "content beyond the area");

  // the wheel scrolls by the delta, clamped to the content
  h.host().Wheel({100, 180}, 0, 500);
  h.Frame([](Frame& f) {
    Column root(f);
    Box(f, {.height = 160});
    Scroll sc(f, {.key = "scroll", .height = 50});
    for (const char* k : {"s1", "s2", "s3"}) Box(f, {.key = k, .height = 40});
  });
  expectRect(h.RectOf("s1"), {0, 90, 400, 40}, "scrolled by 70 (120 - 50)");
}

TEST(Text, LaysOutCJKEllipsisAndTabularFigures) {
  Headless h({.size = {400, 200}});
  h.Frame([](Frame& f) {
    Column root(f, {.align = Align::Start});
    Text(f, "观澜台 Vellumfield", {.key = "cjk", .size = 13.5f});
    Text(f, "一段很长很长很长很长很长很长很长很长很长很长的说明文字", {.key = "cut", .singleLine = true}).Width(120);
    Text(f, "1111", {.key = "ones", .tabular = true});
    Text(f, "0000", {.key = "zeros", .tabular = true});
    Text(f, "一段会换行的中文说明文字一段会换行的中文说明文字", {.key = "wrap", .size = 12}).Width(100);
  });
  auto cjk = h.FindText("观澜台 Vellumfield");
  ASSERT_TRUE(cjk);
  EXPECT_GT(cjk->rect.w, 60);
  EXPECT_GT(cjk->rect.h, 13);
  EXPECT_NEAR(h.RectOf("cut")->w, 120, 0.5);
  EXPECT_NEAR(h.RectOf("ones")->w, h.RectOf("zeros")->w, 0.01);
  auto wrap = h.RectOf("wrap");
  EXPECT_GT(wrap->h, 3 * 12);  // several lines at width 100
}

// A change of look (here the language) leaves the texts shaped before it in
// the cache until ShedCaches: the next frame keeps only what it shows.
TEST(Text, ShedCachesKeepsOnlyTheTextsOfTheNextFrame) {
  Headless h({.size = {400, 200}});
  const FrameState* st = nullptr;
  const auto shown = [&](const std::vector<const char*>& texts) {
    return [&st, texts](Frame& f) {
      st = &f.state();
      Column root(f, {.padding = 8, .background = Color::Hex(0xFFFFFF), .radius = 6});
      for (const char* t : texts) Text(f, t);
    };
  };
  const std::vector<const char*> zh{"设置", "外观", "语言"}, en{"Settings", "Appearance", "Language"};
  h.Frame(shown(zh));
  h.Frame(shown(en));
  ASSERT_TRUE(st);
  EXPECT_EQ(st->texts.size(), 6u);  // recently shown texts stay for a while
  ShedCaches();
  h.Frame(shown(zh));
  EXPECT_EQ(st->texts.size(), 3u);
  h.Frame(shown(en));
  EXPECT_EQ(st->texts.size(), 6u);  // one shed drops once
  EXPECT_TRUE(h.FindText("Language"));
}

// A centred text given exactly its measured width paints on the one line
// its height was laid out for, whatever the font's design metrics.
TEST(Text, ATextGivenItsOwnWidthPaintsOnOneLine) {
  for (const char* text : {"Not connected to the community yet", "No scripts in the community yet",
                           "还没有连接社区", "Widget manager"}) {
    SCOPED_TRACE(text);
    Headless h({.size = {600, 120}});
    h.Frame([&](Frame& f) {
      Column root(f, {.padding = 20, .align = Align::Center, .background = Color::Hex(0xFFFFFF)});
      Text(f, text, {.key = "t", .size = 14, .weight = 500, .color = Color::Hex(0x000000),
                     .align = TextAlign::Center});
    });
    auto r = h.RectOf("t");
    ASSERT_TRUE(r);
    const Image img = h.Picture();
    int ink = 0;
    for (int y = int(std::ceil(r->y + r->h)) + 1; y < 110; y++)
      for (int x = 0; x < 600; x++) ink += img.Pixel(x, y).r < 128;
    EXPECT_EQ(ink, 0) << "a second line below the laid-out box";
  }
}

TEST(Paint, BackgroundsBordersCornersAndCanvas) {
  Headless h({.size = {100, 100}});
  h.Frame([](Frame& f) {
    Stack root(f, {.background = Color::Hex(0xFFFFFF)});
    Box(f, {.width = 40, .height = 40, .background = Color::Hex(0xFF0000), .border = 2,
            .borderColor = Color::Hex(0x0000FF)}).Absolute(10, Auto, Auto, 10);
    Box(f, {.width = 40, .height = 40, .background = Color::Hex(0x00FF00), .radius = 20}).Absolute(50, Auto, Auto, 50);
    Canvas(f, {.width = 10, .height = 10}, [](Painter& p, Rect r) {
      p.FillRect(r, Color::Hex(0x123456));
    }).Absolute(0, Auto, Auto, 80);
  });
  Image img = h.Picture();
  EXPECT_EQ(img.Pixel(30, 30), Color::Hex(0xFF0000));
  EXPECT_EQ(img.Pixel(10, 30), Color::Hex(0x0000FF));  // border
  EXPECT_EQ(img.Pixel(70, 70), Color::Hex(0x00FF00));
  EXPECT_EQ(img.Pixel(51, 51), Color::Hex(0xFFFFFF));  // rounded corner left out
  EXPECT_EQ(img.Pixel(85, 5), Color::Hex(0x123456));
  auto png = img.EncodePNG();
  ASSERT_TRUE(png);
  EXPECT_EQ(png->substr(1, 3), "PNG");
}

// A rounded clip whose children stay clear of its corners and edges is drawn
// as a rectangle: the picture must be the one the rounded clip gives, also
// where a clip inside it cuts what a child draws. A
// painter that fills nothing visible but reaches a corner forces the rounded
// clip, so the two frames differ only in how they clip.
TEST(Paint, RoundedClipCutsExactlyWhereChildrenReach) {
  const Color bg = Color::Hex(0x203040), cut = Color::Hex(0xFF0000);
  auto frame = [&](const std::function<void(Frame&)>& extra) {
    Headless h({.size = {160, 140}});
    h.Frame([&](Frame& f) {
      Stack root(f, {.background = bg});
      Column box(f, {.width = 130.4f, .height = 110.3f, .padding = 14, .gap = 4, .background = Color::Hex(0xF4F4F4),
                     .radius = 18, .clip = true});
      box.Absolute(10.6f, Auto, Auto, 10.3f);
      Text(f, "Ag 42 测试", {.size = 20, .color = Color::Hex(0x111111)});
      Canvas(f, {.width = 80, .height = 10}, [](Painter& p, Rect r) {
        Path track;
        track.AddRoundedRect(r, Corners(5));
        p.StrokePath(track, {.width = 1}, Brush::Solid(Color::Hex(0x3366FF, 0x40)));
      });
      // a clip of its own that cuts what it draws, on a fractional edge
      Canvas(f, {.width = 60, .height = 8}, [](Painter& p, Rect r) {
        p.Save();
        p.ClipRect({r.x, r.y + 0.4f, r.w, r.h - 2.7f});
        p.FillRect(r, Color::Hex(0x22AA55));
        p.Restore();
      });
      extra(f);
    });
    return h.Picture();
  };
  const Image plain = frame([](Frame&) {});
  const Image forced = frame([](Frame& f) {
    Canvas(f, {.width = 4, .height = 4}, [](Painter& p, Rect) { p.FillRect({0, 0, 160, 140}, Color()); });
  });
  int differ = 0;
  for (int y = 0; y < 140; y++)
    for (int x = 0; x < 160; x++) differ += plain.Pixel(x, y) != forced.Pixel(x, y);
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(plain.Pixel(11, 11), bg);

  // What reaches a corner is cut there: a painter beyond its box, a box
  // filling the clip, a shadow, a text set against the corner.
  const std::vector<std::pair<const char*, std::function<void(Frame&)>>> reaching = {
      {"painter", [&](Frame& f) { Canvas(f, {.width = 4, .height = 4}, [&](Painter& p, Rect) { p.FillRect({0, 0, 160, 140}, cut); }); }},
      {"box", [&](Frame& f) { Box(f, {.width = 200, .height = 200, .background = cut}).Absolute(0, Auto, Auto, 0); }},
      {"shadow", [&](Frame& f) {
         Box(f, {.width = 40, .height = 30, .background = cut}).Absolute(14, Auto, Auto, 14).AddShadow({.spread = 14, .color = cut});
       }},
      {"text", [&](Frame& f) { Text(f, "███", {.size = 60, .color = cut}).Absolute(-40, Auto, Auto, -30); }},
  };
  for (const auto& [what, extra] : reaching) {
    const Image img = frame(extra);
    EXPECT_EQ(img.Pixel(11, 11), bg) << what;
  }
}

// A text painted the same way again is copied from its kept painting: the
// pixels match painting it, at fractional positions, wrapped, centred, in
// tabular figures, in a translucent colour and over the window's edge.
TEST(Paint, TextPictureMatchesDirectDrawing) {
  auto view = [](Color bg) {
    return [bg](Frame& f) {
      Column root(f, {.padding = {3.3f, 5.7f}, .gap = 2.6f, .background = bg});
      Text(f, "Ag 42 测试 fractional", {.size = 13.5f, .color = Color::Hex(0x1A2B3C)});
      Text(f, "a wrapped line that runs on to a second and a third", {.size = 12, .color = Color::Hex(0x224466, 0x99)});
      Text(f, "centred", {.size = 15, .weight = 600, .color = Color::Hex(0xAA3311), .align = TextAlign::Center});
      Text(f, "1,234.50 kg", {.size = 20, .color = Color::Hex(0x111111), .tabular = true});
      Text(f, "a line that runs on past the window's right edge", {.size = 14, .noWrap = true});
    };
  };
  auto worst = [](const Image& a, const Image& b) {
    int w = 0;
    for (int y = 0; y < 160; y++)
      for (int x = 0; x < 220; x++) {
        const Color p = a.Pixel(x, y), q = b.Pixel(x, y);
        w = std::max({w, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
      }
    return w;
  };
  const Color paper = Color::Hex(0xF7F3EA), ink = Color::Hex(0x2A2F3A);
  Headless h({.size = {220, 160}});
  h.Frame(view(paper));
  const Image direct = h.Picture();
  for (int frame = 2; frame <= 4; frame++) {
    h.Frame(view(paper));
    EXPECT_EQ(worst(direct, h.Picture()), 0) << "frame " << frame;
  }
  // over other pixels the kept painting is not used
  Headless fresh({.size = {220, 160}});
  fresh.Frame(view(ink));
  h.Frame(view(ink));
  EXPECT_EQ(worst(fresh.Picture(), h.Picture()), 0);
}

// Tall fills go to Qt in bands of whole rows: the pixels are those of one
// fill, at fractional edges and in a translucent colour.
TEST(Paint, TallFillMatchesOneFill) {
  const Color paper = Color::Hex(0xFFFFFF), tint = Color::Hex(0x3366AA, 0x90);
  Headless h({.size = {120, 400}});
  h.Frame([&](Frame& f) {
    Stack root(f, {.width = 120, .height = 400, .background = paper});
    Box(f, {.width = 50.5f, .height = 330.7f, .background = tint}).Absolute(7.6f, Auto, Auto, 10.3f);
  });
  const Image got = h.Picture();
  QImage want(120, 400, QImage::Format_ARGB32_Premultiplied);
  want.fill(QColor(255, 255, 255));
  {
    QPainter p(&want);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(10.3, 7.6, 50.5, 330.7), QColor(tint.r, tint.g, tint.b, tint.a));
  }
  int differ = 0;
  for (int y = 0; y < 400; y++)
    for (int x = 0; x < 120; x++) {
      const QColor w = QColor::fromRgba(want.pixel(x, y));
      const Color g = got.Pixel(x, y);
      differ += g.r != w.red() || g.g != w.green() || g.b != w.blue();
    }
  EXPECT_EQ(differ, 0);
}

// A box whose picture has an opaque middle gets that middle as a fill and
// the ring around it from the picture: the pixels are those of blending the
// whole picture, at fractional positions, in tall pictures drawn in bands,
// under a clip, and over a background that is not one colour. A picture with
// an inset shadow or a translucent background has no such middle.
TEST(Paint, BoxMiddleFillMatchesTheWholePicture) {
  const Color card = Color::Hex(0xFBFAF7), line = Color::Hex(0x202840, 0x30), shade = Color::Hex(0x000000, 0x40);
  auto view = [&](Frame& f) {
    Stack root(f, {.width = 420, .height = 360, .background = Color::Hex(0x2B3440)});
    Box(f, {.width = 420, .height = 120, .background = Color::Hex(0x88AACC, 0x80)}).Absolute(0, Auto, Auto, 0);
    Box(f, {.width = 150.5f, .height = 170.3f, .background = card, .radius = 14, .border = 1, .borderColor = line})
        .Absolute(12.7f, Auto, Auto, 10.3f)
        .AddShadow({.y = 4, .blur = 12, .color = shade});
    Box(f, {.width = 120, .height = 90.5f, .background = card, .radius = 8}).Absolute(20.5f, Auto, Auto, 180.5f);
    Box(f, {.width = 110.25f, .height = 100, .background = card, .radius = 10, .border = 2, .borderColor = line})
        .Absolute(130.75f, Auto, Auto, 300.4f)
        .AddShadow({.x = 3, .y = 3, .spread = 24, .color = shade, .inset = true});
    Column clip(f, {.width = 200.6f, .height = 150.2f, .clip = true});
    clip.Absolute(200.2f, Auto, Auto, 60.6f);
    Box(f, {.width = 260, .height = 220, .background = card, .radius = 16, .border = 1, .borderColor = line})
        .AddShadow({.blur = 20, .spread = 2, .color = shade});
  };
  auto draw = [&](bool filled) {
    SetFilledMiddles(filled);
    Headless h({.size = {420, 360}});
    h.Frame(view);
    return h.Picture();
  };
  const Image whole = draw(false), filled = draw(true);
  SetFilledMiddles(true);
  int differ = 0;
  for (int y = 0; y < 360; y++)
    for (int x = 0; x < 420; x++) differ += whole.Pixel(x, y) != filled.Pixel(x, y);
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(filled.Pixel(85, 100), card);
}

TEST(Paint, PathsTrimAndRecord) {
  Path line;
  line.MoveTo(0, 0).LineTo(100, 0);
  EXPECT_NEAR(line.Length(), 100, 0.01);
  EXPECT_NEAR(line.Trimmed(0.25f, 0.5f).Length(), 25, 0.01);
  Path circle;
  circle.AddCircle(0, 0, 10);
  EXPECT_NEAR(circle.Length(), 2 * 3.14159 * 10, 0.2);
  Path sector;
  sector.AddAnnularSector(0, 0, 5, 10, 0, 90);
  // outer quarter arc, inner quarter arc back, two radial edges
  EXPECT_NEAR(sector.Length(), 3.14159 * 10 / 2 + 3.14159 * 5 / 2 + 10, 0.2);

  RecordingPainter p;
  p.Fill(circle, Brush::Sweep({0, 0}, 0, {{0, Color::Hex(0xFF0000)}, {1, Color::Hex(0x00FF00)}}));
  p.RequestFrames(30);
  ASSERT_EQ(p.calls.size(), 1u);
  EXPECT_NE(p.calls[0].find("sweep #FF0000FF #00FF00FF"), std::string::npos);
  EXPECT_EQ(p.requestedFps, 30);
}

// The Qt painter's disc shortcut covers the disc's area around its centre,
// at a fractional centre and at the sizes LED dots use.
TEST(Paint, FillCircleCoversTheDisc) {
  EnsureGuiApp();
  const float cx = 15.4f, cy = 16.7f;
  for (float r : {1.3f, 4.5f, 9.6f}) {
    const Image img = RenderImage(32, 32, 1, [&](Painter& p) { p.FillCircle(cx, cy, r, Color::Hex(0x22C55E)); });
    double sum = 0, mx = 0, my = 0;
    for (int y = 0; y < 32; y++)
      for (int x = 0; x < 32; x++) {
        const double a = img.Pixel(x, y).a / 255.0;
        sum += a, mx += a * (x + 0.5), my += a * (y + 0.5);
      }
    EXPECT_NEAR(sum / (3.14159265 * r * r), 1, 0.03) << r;
    EXPECT_NEAR(mx / sum, cx, 0.05) << r;
    EXPECT_NEAR(my / sum, cy, 0.05) << r;
  }
  RecordingPainter rec;
  rec.FillCircle(1, 2, 3, Color::Hex(0xFF0000));
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].rfind("fill path", 0), 0u);  // recorded as the path it stands for
}

TEST(Color, AlphaAndMix) {
  EXPECT_EQ(Color::Hex(0x23537A).Alpha(0.12f).a, 0x1F);
  EXPECT_EQ(Color::Hex(0x000000, 0).Alpha(2).a, 0);
  EXPECT_EQ(Color::Hex(0xFFFFFF).Alpha(1.5f).a, 255);
  EXPECT_EQ(Color::Hex(0x000000).Mix(Color::Hex(0xFFFFFF), 0.5f), Color::Hex(0x808080));
}

}  // namespace
}  // namespace vf::ui

namespace vf::ui {
namespace {

TEST(Images, DecodeAndFit) {
  Headless h({.size = {10, 10}});  // a Qt application for the decoders
  Image src = Image::Filled(40, 20, Color::Hex(0x00FF00));
  auto png = src.EncodePNG();
  ASSERT_TRUE(png);
  auto back = DecodeImage({reinterpret_cast<const uint8_t*>(png->data()), png->size()});
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Width(), 40);
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="4"><rect width="8" height="4" fill="#f00"/></svg>)";
  auto fromSvg = DecodeImage({reinterpret_cast<const uint8_t*>(svg.data()), svg.size()});
  ASSERT_TRUE(fromSvg);
  EXPECT_EQ(fromSvg->Width(), 8);
  const std::string junk = "not an image";
  EXPECT_FALSE(DecodeImage({reinterpret_cast<const uint8_t*>(junk.data()), junk.size()}));

  Headless v({.size = {100, 100}});
  v.Frame([&](Frame& f) {
    Column root(f, {.background = Color::Hex(0xFFFFFF)});
    ImageView(f, *back, {.key = "contain", .width = 40, .height = 40, .fit = Fit::Contain});
    ImageView(f, *back, {.key = "cover", .width = 40, .height = 40, .fit = Fit::Cover});
  });
  Image pic = v.Picture();
  EXPECT_EQ(pic.Pixel(20, 5), Color::Hex(0xFFFFFF));  // letterboxed above
  EXPECT_EQ(pic.Pixel(20, 20), Color::Hex(0x00FF00));
  EXPECT_EQ(pic.Pixel(20, 45), Color::Hex(0x00FF00));  // covers the whole box
}

TEST(Fields, MultilineEditing) {
  Headless h({.size = {300, 200}});
  std::string text;
  auto view = [&](Frame& f) {
    Column root(f, {.padding = 10, .align = Align::Start});
    TextField(f, text, {.key = "notes", .multiline = true}).el.Width(200);
  };
  h.Frame(view);
  auto r = h.RectOf("notes");
  h.Click({r->x + 5, r->y + 5});
  h.Frame(view);
  h.Type("ab");
  h.KeyPress(Key::Return);
  h.Type("cd");
  h.KeyPress(Key::Up);
  h.Type("X");
  h.Frame(view);
  EXPECT_EQ(text, "abX\ncd");
  EXPECT_GT(h.RectOf("notes")->h, 30);  // two lines tall
}

}  // namespace
}  // namespace vf::ui
