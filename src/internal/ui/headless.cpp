/*
 * Runs a view through a Host with a QImage as the paint target, so frames can be driven and
 * inspected with no window. The input helpers only hand events to the host; the next Frame acts on
 * them, paints into an image kept between calls and renews what the queries answer. Resize and
 * SetDark likewise change only the options that Frame reads. So call Frame or Settle after input
 * and before reading a picture, text or rectangle.
 */
#include "internal/ui/headless.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>

#include "internal/ui/changed_rows.h"
#include "internal/ui/image_internal.h"
#include "internal/ui/ui_internal.h"

namespace vf::ui {

void EnsureGuiApp() {
  if (QCoreApplication::instance()) return;
  // A platform already named in the environment is kept. This must come before the constructor
  // below, which is where Qt picks its platform plugin.
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QGuiApplication keeps references to argc and argv, so they need static storage to stay valid
  // as long as it does.
  static int argc = 1;
  static char name[] = "vellumfield";
  static char* argv[] = {name, nullptr};
  // Qt's application object lives for the rest of the process and is never
  // destroyed: at exit Qt's thread storage is gone before static destructors
  // run, and tearing down the font database then crashes.
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

struct Headless::Impl {
  QImage img;
  ChangedRows rows;
  bool changed = false;
};

// The host keeps a reference to the clock, so one passed in the options must outlive this object.
Headless::Headless(HeadlessOptions o)
    : o_(o), host_(o.clock ? *o.clock : vf::SystemClock()), impl_(std::make_unique<Impl>()) {
  EnsureGuiApp();
}

// Defined here because unique_ptr can only destroy Impl where the type is complete.
Headless::~Headless() = default;

void Headless::Frame(const View& view) {
  // Picture size in device pixels: 800 x 600 at scale 1.5 gives 1200 x 900. The floor of 1 keeps
  // the image from being null when a side rounds to 0.
  const int w = std::max(1, int(std::lround(o_.size.w * o_.scale)));
  const int h = std::max(1, int(std::lround(o_.size.h * o_.scale)));
  bool kept = !o_.whole;
  // Also taken on the first frame, when the null image has width 0. New pixels are uninitialised
  // and hold no earlier frame, so kept must be off and the whole picture painted.
  if (impl_->img.width() != w || impl_->img.height() != h) {
    kept = false;
    impl_->img = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    // An inch is 0.0254 m, so 96 dots per inch become 3780 per metre.
    const int dpm = int(std::lround(LogicalDpi() / 0.0254));
    impl_->img.setDotsPerMeterX(dpm);
    impl_->img.setDotsPerMeterY(dpm);
    impl_->img.setDevicePixelRatio(o_.scale);
  }
  {
    QPainter p(&impl_->img);
    host_.RunFrame({.size = o_.size, .scale = o_.scale, .systemDark = o_.dark, .safeArea = o_.safeArea, .clear = true, .kept = kept},
                   view, &p);
  }
  // When the host repainted nothing, the row comparison is skipped and the frame counts as
  // unchanged.
  if (o_.compare) impl_->changed = !host_.Repainted().empty() && !impl_->rows.Compare(impl_->img).Empty();
}

bool Headless::Changed() const { return impl_->changed; }

const std::vector<Rect>& Headless::Repainted() const { return host_.Repainted(); }

int Headless::Settle(const View& view, int maxFrames) {
  int n = 0;
  // One frame runs even if maxFrames is 0. Only a delay of exactly 0 goes on: a later wish, such
  // as a tooltip's wait, or none (-1) ends the loop.
  do {
    Frame(view);
    n++;
  } while (n < maxFrames && host_.NextFrameDelay() == 0);
  return n;
}

void Headless::Resize(ui::Size size) { o_.size = size; }
void Headless::SetDark(bool dark) { o_.dark = dark; }

Image Headless::Picture() const {
  // A deep copy, so later frames leave the returned picture as it was.
  QImage copy = impl_->img.copy();
  copy.setDevicePixelRatio(1);
  return WrapQImage(std::move(copy));
}

const std::vector<LaidText>& Headless::Texts() const { return host_.Texts(); }

std::optional<LaidText> Headless::FindText(std::string_view text) const {
  for (const LaidText& t : host_.Texts())
    if (t.text == text) return t;
  return std::nullopt;
}

std::optional<Rect> Headless::RectOf(std::string_view key) const { return host_.RectOfKey(key); }

void Headless::Click(Point p, int button, uint8_t mods) {
  // The move comes first, so the press finds the pointer already at p.
  host_.PointerMove(p, mods);
  host_.PointerDown(p, button, mods);
  host_.PointerUp(p, button, mods);
}
void Headless::Move(Point p) { host_.PointerMove(p); }
void Headless::Press(Point p, int button, uint8_t mods, int clicks) { host_.PointerDown(p, button, mods, clicks); }
void Headless::Release(Point p, int button, uint8_t mods) { host_.PointerUp(p, button, mods); }
void Headless::KeyPress(Key key, uint8_t mods, std::string text) { host_.KeyDown(key, mods, std::move(text)); }

void Headless::Type(std::string_view text) {
  QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
  for (qsizetype i = 0; i < s.size(); i++) {
    // Characters beyond U+FFFF take two UTF-16 units; both go into one event, since half a pair
    // can't become valid UTF-8.
    QString ch = s.mid(i, s[i].isHighSurrogate() ? 2 : 1);
    if (s[i].isHighSurrogate()) i++;
    // ASCII gets a key code in upper case: "a" is sent as key 0x41 with text "a". Anything else
    // has key 0 and only its text.
    uint32_t code = ch.size() == 1 && ch[0].unicode() < 0x80 ? uint32_t(ch[0].toUpper().unicode()) : 0;
    host_.KeyDown(Key(code), 0, ch.toStdString());
  }
}

}  // namespace vf::ui
