#pragma once
// Set-up of the tests that draw the program headless over a real app: the
// GUI application and pixel font, the default skin in the light theme, the
// folder where pictures are kept as test artefacts, and a page of the main
// window driven as a user would.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_test_fixture.h"
#include "internal/base/text.h"
#include "internal/ui/headless.h"
#include "look/pixel_font.h"
#include "look/skin.h"
#include "look/tr.h"
#include "shell/routes.h"

namespace vf::testing {

// The artefacts folder of the build (a temporary one outside it), created.
inline std::string artefactDir() {
#ifdef VF_TEST_ARTIFACTS
  std::string dir = VF_TEST_ARTIFACTS;
#else
  std::string dir = std::filesystem::temp_directory_path() / "vellumfield-artifacts";
#endif
  std::filesystem::create_directories(dir);
  return dir;
}

// Where the picture called name is kept among the artefacts.
inline std::string artefact(const std::string& name) { return artefactDir() + "/" + name + ".png"; }

// The middle of r, where a test clicks.
inline ui::Point centre(const ui::Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

// The element keyed key as assistive technology reads it: the largest
// described element inside its rectangle (a field's box holds the field).
inline const ui::AccessNode* describedAs(ui::Headless& h, std::string_view key) {
  const ui::AccessNode* best = nullptr;
  for (const ui::Rect& r : h.RectsOf(key)) {
    for (const ui::AccessNode& n : h.host().Description()) {
      const bool inside = n.rect.x >= r.x - 0.5f && n.rect.y >= r.y - 0.5f && n.rect.Right() <= r.Right() + 0.5f &&
                          n.rect.Bottom() <= r.Bottom() + 0.5f && n.rect.w > 0;
      if (inside && (!best || n.rect.w * n.rect.h > best->rect.w * best->rect.h)) best = &n;
    }
    if (best) return best;
  }
  return nullptr;
}

// Whether a laid text shows whole: its lines hold what the text needs on
// one line at its size (in the default skin's family, at weight 400, so a
// bolder text passes a few pixels short).
inline bool shownWhole(const ui::LaidText& t) {
  ui::Headless h({.size = {4000, 100}});
  h.Frame([&](ui::Frame& f) {
    ui::Row r(f, {.align = ui::Align::Start});
    ui::Text(f, t.text, {.key = "t", .size = t.size, .noWrap = true});
  });
  const ui::Rect one = *h.RectOf("t");
  const float lines = std::max(1.f, std::round(t.rect.h / one.h));
  return lines * t.rect.w + 0.5f >= one.w;
}

// A result from its JSON text; bad text stops the test binary.
inline engine::Result resultOf(const std::string& json) { return Must(engine::Result::fromJson(Json::parse(json))); }

class drawnAppTest : public appTest {
 protected:
  void SetUp() override {
    ui::EnsureGuiApp();
    static bool font = [] { return registerPixelFont().has_value(); }();
    ASSERT_TRUE(font);
    appTest::SetUp();
    setSkin("");
    setThemeMode("light");
    // A page that shows the built-in ping component starts it: keep its
    // pings on this machine.
    a->set.ScriptVars["vf-ping"]["host"] = "127.0.0.1";
    a->set.ScriptVars["vf-ping"]["count"] = "1";
  }
  // Frames of view until every request it started has been answered.
  void showPage(ui::Headless& h, const ui::View& view) {
    h.Settle(view);
    EXPECT_TRUE(settle());
    h.Settle(view);
  }
  // Switches the language as the settings do: every card runs again in it,
  // showing what it showed meanwhile.
  void switchLang(std::string_view lang) {
    setLang(lang);
    a->dropAllRuns();
  }
  // Clicks the middle of the keyed element, then frames until still.
  void clickKey(ui::Headless& h, const ui::View& view, std::string_view key) {
    auto r = h.RectOf(key);
    ASSERT_TRUE(r) << key;
    h.Click({r->x + r->w / 2, r->y + r->h / 2});
    h.Settle(view);
  }
  // A user's pause between two presses, longer than a double click: a
  // confirming button takes the second press when the test's window runs on
  // the test's clock (HeadlessOptions::clock = &clock).
  void pause() { clock.Advance(std::chrono::seconds(1)); }
  void TearDown() override {
    setSkin("");
    setThemeMode("system");
    appTest::TearDown();
  }
};

// One look of a page: skin, theme, language and window width.
struct pageLook {
  const char* name;
  const char* skin;
  const char* mode;
  const char* lang;
  float w;
};
// Both skins, light and dark, Chinese and English, desktop and phone.
inline const std::vector<pageLook>& pageLooks() {
  static const std::vector<pageLook> looks{{"default-light-zh", "", "light", "zh", 1280},
                                           {"default-dark-en", "", "dark", "en", 1280},
                                           {"classic-zh", "mac9", "light", "zh", 1280},
                                           {"classic-en-phone", "mac9", "light", "en", 390},
                                           {"default-dark-zh-phone", "", "dark", "zh", 390}};
  return looks;
}

// A page of the main window on a route, driven through the real window
// view with queued posts, as a user would: clicks and typing.
class routePageTest : public drawnAppTest {
 protected:
  void openRoute(const std::string& path) {
    useLoop();
    a->mainWindow.router.Push(path);
  }
  // Frames until every task the page started has answered.
  void show(ui::Headless& h) { showPage(h, page); }
  void click(ui::Headless& h, std::string_view key) {
    clickKey(h, page, key);
    show(h);
  }
  // Focuses the field under key and types text, Return for each line feed.
  void type(ui::Headless& h, std::string_view key, std::string_view text) {
    auto r = h.RectOf(key);
    ASSERT_TRUE(r) << key;
    h.Click({r->x + 12, r->y + r->h / 2});
    h.Frame(page);
    for (std::string_view line : text::Split(text, "\n")) {
      if (line.data() != text.data()) h.KeyPress(ui::Key::Return);
      h.Type(line);
    }
    h.Frame(page);
  }
  bool hasTextStarting(ui::Headless& h, std::string_view prefix) {
    for (const ui::LaidText& t : h.Texts()) {
      if (t.text.starts_with(prefix)) return true;
    }
    return false;
  }
  // Saves one picture per look as <prefix>-<look>.png; prepare sets up the
  // page for a look. The language returns to Chinese afterwards.
  void drawLooks(const std::string& prefix, float height, const std::function<void(const pageLook&)>& prepare) {
    for (const pageLook& l : pageLooks()) {
      SCOPED_TRACE(l.name);
      setSkin(l.skin);
      setThemeMode(l.mode);
      setLang(l.lang);
      if (prepare) prepare(l);
      ui::Headless h({.size = {l.w, height}});
      show(h);
      ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/" + prefix + "-" + l.name + ".png"));
    }
    setLang("zh");
  }

  ui::View page = [this](ui::Frame& f) { view(f, *a); };
};

}  // namespace vf::testing
