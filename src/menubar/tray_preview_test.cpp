// Tray previews: the cadence text, the strip and the menu list.
#include "menubar/tray_preview.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "internal/ui/headless.h"
#include "look/pixel_font.h"
#include "look/skin.h"
#include "look/tr.h"

namespace vf {
namespace {

// Checks the cadence text against a table, then draws the strip and the menu list headless under
// several skins, languages and widths. Each look sets the skin and language, settles a frame,
// saves a picture through the artefact helper and searches the drawn text. Skin and language are
// set outside the headless window, so they carry over from look to look and are put back at the
// end.
std::string artefact(const std::string& name) {
  std::string dir = VF_TEST_ARTIFACTS;
  std::filesystem::create_directories(dir);
  return dir + "/" + name + ".png";
}

TEST(TrayPreview, RefreshCadence) {
  const std::vector<std::pair<int64_t, std::string>> cases = {{0, ""},    {-5, ""},   {45, "45s"}, {59, "59s"},
                                                              {60, "1m"}, {61, "1m1s"}, {90, "1m30s"}, {120, "2m"}};
  // The seconds are streamed into the message, so a failing case can be told from the others in
  // the loop.
  for (const auto& [sec, want] : cases) EXPECT_EQ(formatRefreshCadence(sec), want) << sec;
}

TEST(TrayPreview, StripAndMenuInEveryLook) {
  ui::EnsureGuiApp();
  ASSERT_TRUE(registerPixelFont());
  // One entry for each path of the list: label with action, separator, blank label that must
  // vanish, and a label too long for the row.
  const std::vector<engine::MenuEntry> entries = {
      {.Label = "复制读数", .Action = "copy_headline"},
      {.Separator = true},
      {.Label = "   ", .Action = "ghost"},
      {.Label = "立即刷新并且显示一个很长很长的菜单项名称", .Action = "refresh"},
  };
  struct Look {
    const char* name;
    const char* skin;
    bool dark;
    const char* lang;
    float w;
  };
  for (const Look& l : std::vector<Look>{{"default-light-zh", "", false, "zh", 360},
                                         {"default-dark-en", "", true, "en", 360},
                                         {"classic-zh", "mac9", false, "zh", 360},
                                         {"default-light-en-narrow", "", false, "en", 220}}) {
    // Names the look in each failure message below, as all looks share the same checks.
    SCOPED_TRACE(l.name);
    setSkin(l.skin);
    setLang(l.lang);
    ui::Headless h({.size = {l.w, 200}});
    h.SetDark(l.dark);
    struct drawn {
      bool degraded;
      int64_t sec;
      std::string title;
    };
    h.Settle([&](ui::Frame& f) {
      applySkin(f);
      // Read after applySkin, so the palette belongs to the look under test.
      const palette p = pal(f);
      ui::Column page(f, {.fillWidth = true, .fillHeight = true, .padding = 12, .gap = 10, .background = p.canvas});
      renderTrayPreviewBar(f, "activity", "23ms", "tip", false, 90, p);
      {
        // The strip has a fixed key, so the second one gets a keyed parent of its own to keep the
        // two apart.
        ui::Column second(f, {.key = "second", .fillWidth = true});
        // The opposite of the first strip: no icon, a blank title, degraded, and 0 seconds, which
        // draws no cadence.
        renderTrayPreviewBar(f, "", "  ", "", true, 0, p);
      }
      renderMenuEntriesPreview(f, entries, p);
      EXPECT_FALSE(renderMenuEntriesPreview(f, {}, p).Valid());
    });
    ASSERT_TRUE(h.Picture().SavePNG(artefact(std::string("tray-preview-") + l.name)));
    // The first strip was given 90 seconds.
    EXPECT_TRUE(h.FindText("1m30s"));
    EXPECT_TRUE(h.FindText("23ms"));
    EXPECT_TRUE(h.FindText("--"));  // a blank title
    EXPECT_TRUE(h.FindText("copy_headline"));
    EXPECT_FALSE(h.FindText("ghost"));  // a blank label takes no row
    // Looked up through tr, so the same check holds in both languages.
    EXPECT_TRUE(h.FindText(tr("菜单栏预览")));
  }
  setSkin("");
  setLang("zh");
}

}  // namespace
}  // namespace vf
