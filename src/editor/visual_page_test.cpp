// The visual mode of the component page drawn headless: the content and
// style tabs of every template, English and classic looks, a hand-written
// script's sections, the template grid, swaps and the edit cycle of a panel.
#include "editor/visual_page.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/drawn_test_fixture.h"
#include "editor/visual_config.h"
#include "editor/visual_defaults.h"
#include "internal/ui/headless.h"
#include "look/tr.h"
#include "menubar/bar_page.h"
#include "menubar/instances.h"

namespace vf {
namespace {

struct VisualPage : testing::routePageTest {
  // A stored visual script of type in lang, open in the visual mode.
  void openVisual(const std::string& id, const std::string& type, std::string_view lang = "zh") {
    // Goes through the rendered source instead of setting the config directly, so the page has to
    // read the config back from the script. The fixture's clock supplies the time for the
    // defaults.
    addScript(id, renderVisualScript(defaultVisualConfig(type, lang, clock.Now())));
    a->editor.editMode = 0;
    openRoute("/edit/" + id);
  }
  void save(ui::Headless& h, const std::string& name) {
    // A failed assertion leaves only this helper; the calling test is marked as failed but carries
    // on.
    ASSERT_TRUE(h.Picture().SavePNG(testing::artefactDir() + "/" + name + ".png"));
  }
};

TEST_F(VisualPage, ContentAndStyleTabsOfEveryTemplate) {
  for (const visualTemplate& t : visualTemplates()) {
    SCOPED_TRACE(std::string(t.type));
    // All templates share one app, so each script gets an ID of its own.
    const std::string id = "v-" + std::string(t.type);
    openVisual(id, std::string(t.type));
    ui::Headless h({.size = {1280, 800}});
    show(h);
    ASSERT_TRUE(a->visual.cfg);
    EXPECT_TRUE(h.FindText(t.name));  // the header chip
    EXPECT_TRUE(h.FindText("内容"));
    EXPECT_TRUE(h.RectOf("vis-name"));
    save(h, "visual-" + id + "-content");
    // Taken after the content tab was drawn and compared after the style tab, so it catches a
    // style tab that writes its defaults into the script.
    const std::string source = a->draft.Source;
    a->visual.tab = 1;
    show(h);
    save(h, "visual-" + id + "-style");
    // These four types have no style panel, and its absence is checked as strictly as its presence
    // is for the others.
    const bool hasStyle = t.type != "kv" && t.type != "checklist" && t.type != "countdown" && t.type != "bento";
    EXPECT_EQ(h.RectOf("vis-panel").has_value(), hasStyle);
    EXPECT_EQ(a->draft.Source, source);  // drawing alone writes nothing
    a->visual.tab = 0;
  }
}

TEST_F(VisualPage, EnglishClassicAndHandWritten) {
  for (const char* type : {"kv", "bento"}) {
    // The language is global to the interface while the "en" passed to openVisual selects the
    // default content, so both are set. It goes back to "zh" because later checks look for Chinese
    // labels.
    setLang("en");
    openVisual(std::string("en-") + type, type, "en");
    ui::Headless h({.size = {1280, 800}});
    show(h);
    EXPECT_TRUE(h.FindText("Content"));
    save(h, std::string("visual-en-") + type + "-content");
    setLang("zh");
  }
  setSkin("mac9");
  openVisual("classic", "progressBar");
  {
    ui::Headless h({.size = {1280, 800}});
    show(h);  // opening the component resets the tab
    // Set only after the first show, which would otherwise put the tab back to the content.
    a->visual.tab = 1;
    show(h);
    EXPECT_TRUE(h.FindText("进度条风格"));
    save(h, "visual-classic-progressBar-style");
  }
  setSkin("");

  // The script sets a shown title and says nothing about actions, which is what the caption "固定标题
  // · 悬浮按钮" further down reflects.
  addScript("hand", "export function meta() { return { name: 'H', icon: 'star', sources: {} }; }\n"
                    "export function render() { return { title: 'H', big: '1', layout: { title: 'show' } }; }\n");
  a->editor.editMode = 0;
  a->mainWindow.router.Push("/edit/hand");
  ui::Headless h({.size = {1280, 1400}});
  show(h);
  EXPECT_FALSE(a->visual.cfg);
  // The flags are set directly instead of clicking the headers, and take effect with the next
  // show.
  a->visual.layoutOpen = a->visual.advOpen = true;
  a->visual.tplOpen = true;
  show(h);
  EXPECT_TRUE(h.FindText("卡片显示"));
  EXPECT_TRUE(h.FindText("固定标题 · 悬浮按钮"));
  EXPECT_TRUE(h.FindText("高级设置"));
  EXPECT_TRUE(h.FindText("改用可视化模板…"));
  // Six rows of two in the grid, the eleventh card alone in the last.
  std::vector<float> rowsAt;
  for (const visualTemplate& t : visualTemplates()) {
    auto r = h.RectOf(t.type);
    ASSERT_TRUE(r) << t.type;
    // Relies on visualTemplates being in grid order: the two cards of a row share one y, so each
    // row is counted once.
    if (rowsAt.empty() || rowsAt.back() != r->y) rowsAt.push_back(r->y);
  }
  EXPECT_EQ(rowsAt.size(), 6u);
  // Compares a card's width with that of a card in a full row. Without the spacer a lone card
  // would grow over the whole row.
  EXPECT_NEAR(h.RectOf("bento")->w, h.RectOf("line")->w, 1);
  save(h, "visual-handwritten-sections");

  // A layout choice patches the hand-written source.
  auto r = h.RectOf("lay-actions");
  ASSERT_TRUE(r);
  // Three quarters across is the middle of the second of two segments: in a control 200 wide that
  // is 150, inside the half from 100 to 200. It picks position 1, the always shown buttons.
  h.Click({r->x + r->w * 0.75f, r->y + r->h / 2});
  show(h);
  EXPECT_THAT(a->draft.Source, ::testing::HasSubstr(R"(actions: "always")"));

  // A template card turns the draft visual.
  click(h, "kv");
  // Asserted before the config is read, since a hand-written draft has none until the template is
  // applied.
  ASSERT_TRUE(a->visual.cfg);
  EXPECT_EQ(a->visual.cfg->Type, "kv");
  EXPECT_EQ(a->status, "已应用模板，修改后点「保存」生效");
}

TEST_F(VisualPage, SwapsAndTheEditCycle) {
  openVisual("s", "kv");
  ui::Headless h({.size = {1280, 800}});
  show(h);
  type(h, "vis-big", "!");
  // Read back from the draft's source and not from a.visual, which shows that typing reached the
  // script. The default value is 99.98%.
  EXPECT_EQ(parseVisualConfig(a->draft.Source)->Big, "!99.98%");  // the caret went in at the start
  click(h, "vswap:table");
  EXPECT_EQ(a->visual.cfg->Type, "table");
  EXPECT_EQ(a->status, "已切换组件并保留已有数据");
  // The swap replaced the config, so the table's own controls have to be drawn before they can be
  // looked up.
  show(h);
  // Fixes the starting point for the limit: one more column makes six, where the add button
  // disappears.
  ASSERT_EQ(a->visual.cfg->Table.Columns.size(), 5u);
  ASSERT_TRUE(h.RectOf("vt-add-col"));
  click(h, "vt-add-col");
  EXPECT_EQ(a->visual.cfg->Table.Columns.size(), 6u);
  EXPECT_FALSE(h.RectOf("vt-add-col"));  // six columns: no more
}

TEST_F(VisualPage, NumberFieldsAndTheTrayClick) {
  openVisual("c", "clock");
  ui::Headless h({.size = {1280, 800}});
  show(h);
  // Replaces what the number field under key holds and presses Return.
  auto retype = [&](std::string_view key, std::string_view text) {
    auto r = h.RectOf(key);
    ASSERT_TRUE(r) << key;
    h.Click({r->x + 12, r->y + r->h / 2});
    h.Frame(page);
    h.KeyPress(ui::Key('A'), ui::ModCtrl);
    h.Type(text);
    h.KeyPress(ui::Key::Return);
    show(h);
  };
  retype("offset", "15");
  // 15 is over the upper limit and is stored as 14, while the 5.5 below is in range and keeps its
  // fraction.
  EXPECT_EQ(parseVisualConfig(a->draft.Source)->Clock.Zones[0].Offset, 14);
  retype("offset", "5.5");
  EXPECT_EQ(parseVisualConfig(a->draft.Source)->Clock.Zones[0].Offset, 5.5);

  openVisual("b", "bento");
  show(h);
  retype("bpl:0", "12.7");
  // Latency is a whole number and the fraction is cut off: 12.7 becomes 12, not 13.
  EXPECT_EQ(parseVisualConfig(a->draft.Source)->Bento.Probes->Items[0].Latency, 12);

  // A tray click the choice does not know shows as the first choice and stays.
  visualConfig kv = defaultVisualConfig("kv", "zh", clock.Now());
  // The menu bar panel is drawn only for a config with this turned on; without it the click choice
  // would not appear at all.
  kv.Menubar = true;
  kv.MenuBarCfg = engine::MenuBar{.Click = "x"};
  addScript("tray", renderVisualScript(kv));
  a->mainWindow.router.Push("/edit/tray");
  show(h);
  // The third tab holds the menu bar panel.
  a->visual.tab = 2;
  show(h);
  EXPECT_TRUE(h.FindText("展开菜单"));
  // Holds because the choice works on a local position and writes the config only when the user
  // picks something.
  EXPECT_EQ(parseVisualConfig(a->draft.Source)->MenuBarCfg->Click, "x");
}

TEST_F(VisualPage, PlacementAndCookieSectionsFollowTheMetadataAndSavedCookies) {
  const std::string render = "export function render() { return {title: 'T', big: '1'}; }\n";
  auto meta = [&](const std::string& m) { return "export function meta() { return " + m + "; }\n" + render; };
  visualConfig onBar = defaultVisualConfig("kv", "zh", clock.Now());
  onBar.Menubar = true;
  // One script and what its page should show. The cookie panel has the same key in both places, so
  // the two cookie columns are told apart by the caption and by position.
  struct row {
    const char* id;
    std::string source;
    bool cookie;  // one saved before drawing
    bool placement, cookiesOutside, cookiesInside;
  };
  // The broken script names a menu bar and a source, yet shows neither section because it does not
  // compile. Saved cookies move the panel out of the advanced section, even with no source
  // declared. The form of a visual script has no cookie panel, saved cookies or not.
  for (const row& r : std::vector<row>{
           {"menubar", meta("{name: 'M', menubar: true}"), false, true, false, false},
           {"plain", meta("{name: 'P'}"), false, false, false, false},
           {"broken", "export function meta() { return {menubar: true, sources: {a: 'https://a.test'}}; }\n"
                      "export function render( {",
            false, false, false, false},
           {"sourced", meta("{name: 'S', sources: {a: 'https://a.test/x'}}"), false, false, false, true},
           {"saved", meta("{name: 'C', sources: {a: 'https://a.test/x'}}"), true, false, true, false},
           {"saved-nosrc", meta("{name: 'N'}"), true, false, true, false},
           {"visual-bar", renderVisualScript(onBar), false, true, false, false},
           {"visual-bar-saved", renderVisualScript(onBar), true, true, false, false},
       }) {
    SCOPED_TRACE(r.id);
    addScript(r.id, r.source);
    if (r.cookie) {
      // Imported before the page is opened, so the first draw already finds them.
      ASSERT_TRUE(importBarCookies(*a, r.id, "https://a.test/", "k=1"));
    }
    a->editor.editMode = 0;
    openRoute(std::string("/edit/") + r.id);
    ui::Headless h({.size = {1280, 1600}});
    show(h);
    // Unfolds the advanced section, as a cookie panel inside it is not drawn while it is folded.
    a->visual.advOpen = true;
    show(h);
    EXPECT_EQ(h.RectOf("bar-placement").has_value(), r.placement);
    const auto cookies = h.RectOf(std::string("bar-cookies:") + r.id);
    EXPECT_EQ(cookies.has_value(), r.cookiesOutside || r.cookiesInside);
    const bool visual = a->visual.cfg.has_value();
    // Only pages without a config have the advanced section, so its caption is checked for them
    // alone.
    if (!visual) {
      EXPECT_EQ(h.FindText("平台 / 菜单栏 / Cookie / 模板").has_value(), r.cookiesInside);
      EXPECT_EQ(h.FindText("平台 / 菜单栏 / 模板").has_value(), !r.cookiesInside);
    }
    if (cookies) {
      // inside: between the advanced header and its template button; outside: above the layout section
      const auto adv = h.RectOf(std::string("vis-adv:") + r.id);
      ASSERT_TRUE(adv);
      // Lower than the header means inside the section; a panel in the open is drawn before it and
      // so has the smaller y.
      EXPECT_EQ(cookies->y > adv->y, r.cookiesInside);
    }
    if (r.placement && !visual) {
      EXPECT_LT(h.RectOf("bar-placement")->y, h.RectOf(std::string("vis-adv:") + r.id)->y);
    }
    // The script without a source has no URL for the form to start from, so it is left out.
    if (cookies && r.id != std::string("saved-nosrc")) {
      EXPECT_EQ(a->editor.barCookieURL, "https://a.test/x");  // the form starts from the declared source
    }
  }
}

TEST(CookieSourceURL, TheFirstNonBlankSourceInKeyOrderTrimmed) {
  engine::Meta m;
  // No sources give an empty URL, not an error.
  EXPECT_EQ(firstSourceURL(m), "");
  // Added out of order on purpose of the check: in key order a comes first but is blank, so b is
  // taken and its surrounding spaces are dropped, and c is not reached.
  m.Sources["c"].URL = "https://c.test";
  m.Sources["a"].URL = "   ";
  m.Sources["b"].URL = " https://b.test/x ";
  EXPECT_EQ(firstSourceURL(m), "https://b.test/x");
}

}  // namespace
}  // namespace vf
