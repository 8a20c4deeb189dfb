#pragma once
// Set-up of the tests that draw the program headless over a real app: the
// GUI application and pixel font, the default skin in the light theme, and
// the folder where pictures are kept as test artefacts.

#include <filesystem>
#include <string>
#include <string_view>

#include "app/app_test_fixture.h"
#include "internal/ui/headless.h"
#include "look/pixel_font.h"
#include "look/skin.h"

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

class drawnAppTest : public appTest {
 protected:
  void SetUp() override {
    ui::EnsureGuiApp();
    static bool font = [] { return registerPixelFont().has_value(); }();
    ASSERT_TRUE(font);
    appTest::SetUp();
    setSkin("");
    setThemeMode("light");
  }
  // Frames of view until every request it started has been answered.
  void showPage(ui::Headless& h, const ui::View& view) {
    h.Settle(view);
    EXPECT_TRUE(settle());
    h.Settle(view);
  }
  // Clicks the middle of the keyed element, then frames until still.
  void clickKey(ui::Headless& h, const ui::View& view, std::string_view key) {
    auto r = h.RectOf(key);
    ASSERT_TRUE(r) << key;
    h.Click({r->x + r->w / 2, r->y + r->h / 2});
    h.Settle(view);
  }
  void TearDown() override {
    setSkin("");
    setThemeMode("system");
    appTest::TearDown();
  }
};

}  // namespace vf::testing
