// What a user does with the keyboard alone, through the real window view:
// Tab and Shift+Tab to a control, Enter, Space, the arrows, Escape and the
// context-menu key. No row sends a pointer event.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/drawn_test_fixture.h"
#include "home/views.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/cred/manager.h"
#include "look/skin.h"
#include "look/tr.h"

namespace vf::testing {
namespace {

using ui::Key;

// The helpers read the focus from the accessibility description of the last drawn frame, so a test
// turns describing on before its first show. They move the focus only by key presses and draw
// after each press; reading the state before that draw would show the frame from before the key.
class KeyboardOnly : public routePageTest {
 protected:
  void SetUp() override {
    routePageTest::SetUp();
    a->set.Offline = true;  // the built-in cards answer at once
    Must(a->store->SetSettings(a->set));
  }
  // Points into the host's description, so callers read it before they press the next key. Null
  // when no element has the focus.
  static const ui::AccessNode* focused(ui::Headless& h) {
    for (const ui::AccessNode& n : h.host().Description())
      if (n.states & ui::AFocused) return &n;
    return nullptr;
  }
  // Whether the focus is on the element keyed key (or, for a text area, on
  // the field in the keyed box).
  static bool focusOn(ui::Headless& h, std::string_view key) {
    const ui::AccessNode* n = focused(h);
    if (!n) return false;
    if (const ui::AccessNode* at = describedAs(h, key); at && n->id == at->id) return true;
    // The fallback is for text input alone: a button inside a keyed card must not count as the
    // card itself having the focus.
    if (n->role != ui::Role::TextInput) return false;
    const ui::Point c = centre(n->rect);
    // The centre of the focused field is tested against each box drawn under the key, edges
    // included. A field from x 100 to 300 has its centre at 200, so a box from 90 to 310 matches
    // while a neighbour starting at 320 does not.
    for (const ui::Rect& r : h.RectsOf(key))
      if (c.x >= r.x && c.x <= r.Right() && c.y >= r.y && c.y <= r.Bottom()) return true;
    return false;
  }
  // Without a focus this gives an empty string, which equals none of the names the rows look for.
  static std::string focusedName(ui::Headless& h) {
    const ui::AccessNode* n = focused(h);
    return n ? n->name : "";
  }
  // A select's choices count as a menu here too. The whole window is searched, so a page with a
  // list box of its own would read as having a menu open.
  static bool menuOpen(ui::Headless& h) {
    for (const ui::AccessNode& n : h.host().Description())
      if (n.role == ui::Role::Menu || n.role == ui::Role::ListBox) return true;
    return false;
  }
  void key(ui::Headless& h, Key k, uint8_t mods = 0) {
    // Space also carries the text it types; the other keys pass an empty text.
    h.KeyPress(k, mods, k == Key::Space ? " " : "");
    show(h);
  }
  // Tab (Shift+Tab when back) until at says the focus is where it wants.
  bool tabUntil(ui::Headless& h, const std::function<bool()>& at, const std::string& what, bool back = false) {
    // The test comes before the press, so a control that already has the focus costs no Tab. The
    // bound turns a missing control into a failure instead of an endless trip round the window.
    for (int i = 0; i < 300; i++) {
      if (at()) return true;
      if (back) h.KeyPress(Key::Backtab, ui::ModShift);
      else h.KeyPress(Key::Tab);
      // The focus must be settled and described again before at reads it on the next turn.
      h.Settle(page);
    }
    // This failure does not stop the test: the false lets the row give up its remaining keys, and
    // later rows still run.
    ADD_FAILURE() << "the focus never reached " << what << " (it is on '" << focusedName(h) << "')";
    return false;
  }
  bool tabTo(ui::Headless& h, std::string_view k, bool back = false) {
    return tabUntil(h, [&] { return focusOn(h, k); }, std::string(k), back);
  }
  bool tabToName(ui::Headless& h, const std::string& name, bool back = false) {
    return tabUntil(h, [&] { return focusedName(h) == name; }, name, back);
  }
  // Arrows (Down) until the focus, inside an open menu, reads as name.
  bool arrowTo(ui::Headless& h, const std::string& name) {
    // An entry already focused needs no press, and 20 presses are the limit when the name is not
    // in the menu.
    for (int i = 0; i < 20 && focusedName(h) != name; i++) key(h, Key::Down);
    EXPECT_EQ(focusedName(h), name);
    // Callers press Return only on true, so a wrong entry is never chosen by accident.
    return focusedName(h) == name;
  }
  std::string texts(ui::Headless& h) {
    std::string out;
    for (const ui::LaidText& t : h.Texts()) out += t.text + "\n";
    return out;
  }
};

// One flow, run in the order prepare, keys, done. The functions capture the test's locals by
// reference, so rows must not outlive the test body.
struct keyboardRow {
  const char* name;
  std::function<void()> prepare;  // stores what the flow needs and opens its page
  std::function<void(ui::Headless&)> keys;
  std::function<bool()> done;
};

TEST_F(KeyboardOnly, EveryFlowByKeysAlone) {
  const std::string chart =
      "export function meta() { return {name: 'Chart card'}; }\n"
      "export function render() { return {big: '5', chart: {type: 'line', labels: ['a', 'b', 'c'], "
      "series: [{name: 'w', points: [1, 3, 2]}]}}; }\n";
  size_t scriptsBefore = 0;
  // done gets no window, so what can be seen only on screen is noted here by keys and judged
  // afterwards.
  bool menuSeen = false, backOnCard = false, chartStepped = false;
  int overlaysClosed = 0;
  const std::vector<keyboardRow> rows = {
      {"widgets: a new script from a template, saved",
       [&] {
         // Counted just before the flow, because the store already holds other scripts, among them
         // any left by earlier rows.
         scriptsBefore = a->store->Scripts().size();
         openRoute("/edit");
       },
       [&](ui::Headless& h) {
         if (!tabTo(h, "new-script")) return;
         key(h, Key::Return);
         if (!tabTo(h, "kv")) return;
         key(h, Key::Space);
         if (!tabTo(h, "ed-save")) return;
         key(h, Key::Return);
       },
       [&] { return a->store->Scripts().size() == scriptsBefore + 1 && a->visual.cfg && a->visual.cfg->Type == "kv"; }},
      {"settings: the language, then the skin",
       [&] { openRoute("/settings"); },
       [&](ui::Headless& h) {
         if (!tabToName(h, "English")) return;
         key(h, Key::Return);
         // the page now reads in English; the skin's choices are above
         if (!tabToName(h, "Mac OS 9", true)) return;
         key(h, Key::Space);
       },
       [&] { return currentLang() == "en" && a->set.Skin == "mac9"; }},
      {"widgets: a card's menu from the keyboard, Delete",
       [&] {
         addScript("doomed-list", "export function render() { return {big: '1'}; }\n");
         openRoute("/edit");
       },
       [&](ui::Headless& h) {
         if (!tabTo(h, "ecard:doomed-list")) return;
         key(h, ui::Key::F10, ui::ModShift);
         // A failed ASSERT returns from this lambda only; the loop still checks done for the row.
         ASSERT_TRUE(menuOpen(h));
         if (arrowTo(h, "删除")) key(h, Key::Return);
       },
       [&] { return !a->store->Script("doomed-list"); }},
      {"editor: Delete, then the confirmation",
       [&] {
         addScript("doomed-ed", "export function render() { return {big: '1'}; }\n");
         openRoute("/edit/doomed-ed");
       },
       [&](ui::Headless& h) {
         if (!tabTo(h, "ed-del:doomed-ed")) return;
         key(h, Key::Return);
         EXPECT_TRUE(a->store->Script("doomed-ed"));  // asked again first
         // The second Return goes to whatever has the focus, so the focus has to have moved to the
         // confirmation by itself.
         EXPECT_EQ(focusedName(h), "确认删除");
         pause();  // a confirmation takes no press that comes as fast as a double click
         key(h, Key::Return);
       },
       [&] { return !a->store->Script("doomed-ed"); }},
      {"home: a card's menu opens and closes, and the focus returns",
       [&] {
         addScript("menu-card", "export function render() { return {big: '7'}; }\n");
         openRoute("/");
       },
       [&](ui::Headless& h) {
         if (!tabUntil(h, [&] { return focusedName(h).find("menu-card") != std::string::npos; }, "the card")) return;
         // The full name is kept so that Escape must bring the focus back to this very card, not
         // just to some card.
         const std::string card = focusedName(h);
         key(h, ui::Key::Menu);
         menuSeen = menuOpen(h) && focusedName(h) != card;
         key(h, Key::Escape);
         backOnCard = !menuOpen(h) && focusedName(h) == card;
       },
       [&] { return menuSeen && backOnCard; }},
      {"home: the scale popover and a view tab's menu open and close, the focus returning",
       [&] { openRoute("/"); },
       [&](ui::Headless& h) {
         overlaysClosed = 0;
         if (!tabTo(h, "scale-btn")) return;
         key(h, Key::Return);
         EXPECT_TRUE(a->home.scalePopoverOpen);
         EXPECT_FALSE(focusOn(h, "scale-btn")) << "the focus stayed outside the open popover";
         key(h, Key::Escape);
         // Each overlay that closes with the focus back on its opener adds 1, so done expects 2.
         overlaysClosed += !a->home.scalePopoverOpen && focusOn(h, "scale-btn");
         if (!tabUntil(h, [&] { return focusOn(h, "hview:" + activeHomeView(*a)->ID); }, "the view tab")) return;
         key(h, ui::Key::F10, ui::ModShift);
         EXPECT_TRUE(menuOpen(h));
         key(h, Key::Escape);
         overlaysClosed += !menuOpen(h) && focusOn(h, "hview:" + activeHomeView(*a)->ID);
       },
       [&] { return overlaysClosed == 2; }},
      {"credentials: a select opens and closes; the new form saves on Return",
       [&] { openRoute("/credentials"); },
       [&](ui::Headless& h) {
         if (!tabTo(h, "cred-new")) return;
         key(h, Key::Return);
         if (!tabTo(h, "cred-f-provider")) return;
         key(h, Key::Return);
         EXPECT_TRUE(menuOpen(h));
         key(h, Key::Escape);
         EXPECT_FALSE(menuOpen(h));
         EXPECT_TRUE(focusOn(h, "cred-f-provider"));
         // Backwards, since the name field comes before the provider in the Tab order.
         if (!tabTo(h, "cred-f-name", true)) return;
         h.Type("Keyed");
         h.KeyPress(Key::Tab);  // leaves the field: the next keys go elsewhere
         h.Type("x");
         show(h);
         // Had Tab stayed in the field, the x would have made this "Keyedx".
         EXPECT_EQ(a->credForm.name, "Keyed");
         if (!tabTo(h, "cred-f-name", true)) return;
         key(h, Key::Return);
       },
       [&] {
         for (const auto& c : a->credMgr->List())
           if (c.Spec.Name == "Keyed") return true;
         return false;
       }},
      {"commands: Tab leaves the command's text, Return in the name saves",
       [&] { openRoute("/commands"); },
       [&](ui::Headless& h) {
         if (!tabTo(h, "add")) return;
         key(h, Key::Return);
         if (!tabTo(h, "command")) return;
         h.Type("true");
         if (!tabTo(h, "name", true)) return;
         h.Type("Keyed command");
         key(h, Key::Return);
       },
       [&] {
         // Both fields are compared whole: a Shift+Tab taken as text by the command field, or a
         // name typed into it, would break the match.
         for (const cmdrun::Spec& c : a->store->Commands())
           if (c.Name == "Keyed command" && c.Command == "true") return true;
         return false;
       }},
      {"home: a card's full page, its chart stepped with the arrows",
       [&] {
         addScript("chart-card", chart);
         openRoute("/");
       },
       [&](ui::Headless& h) {
         // the arrows move along the board
         if (!tabUntil(h, [&] { return focusedName(h).find("chart-card") != std::string::npos ||
                                       focusedName(h).find("Chart card") != std::string::npos; },
                       "the chart card"))
           return;
         key(h, Key::Return);
         ASSERT_EQ(a->mainWindow.router.Current(), "/full/chart-card");
         if (!tabTo(h, "plot")) return;
         key(h, Key::Right);
         // The points are 1, 3, 2. After the first Right the page must show a 3 somewhere, and the
         // second Right must change the texts.
         const std::string first = texts(h);
         key(h, Key::Right);
         chartStepped = texts(h) != first && first.find('3') != std::string::npos;
       },
       [&] { return chartStepped; }},
  };
  for (const keyboardRow& row : rows) {
    SCOPED_TRACE(row.name);
    row.prepare();
    // Each row gets a new window, so the focus starts afresh, but the app and its store are
    // shared: rows use IDs of their own for the scripts they add.
    ui::Headless h({.size = {1280, 860}, .clock = &clock});
    h.host().SetDescribing(true);
    show(h);
    row.keys(h);
    show(h);
    EXPECT_TRUE(row.done());
    // The settings row leaves English and the mac9 skin behind, while later rows look for Chinese
    // labels such as 删除. Restored after each row, whether it passed or not.
    setLang("zh");
    setSkin("");
  }
}

// The board is a list: the arrows step from one card to the next.
TEST_F(KeyboardOnly, ArrowsStepAlongTheBoard) {
  for (const char* id : {"card-a", "card-b", "card-c"})
    addScript(id, "export function render() { return {big: '1'}; }\n");
  openRoute("/");
  ui::Headless h({.size = {1280, 860}, .clock = &clock});
  h.host().SetDescribing(true);
  show(h);
  ASSERT_TRUE(tabUntil(h, [&] { return focusedName(h).find("card-a") != std::string::npos; }, "the first card"));
  // (through the card's own buttons, which Tab reaches too)
  for (int i = 0; i < 4 && focusedName(h).find("card-") == std::string::npos; i++) key(h, Key::Right);
  // Leaves card-a, then the next loop passes controls whose names hold no card ID. The first card
  // reached must be card-b; landing on card-c would mean one was skipped.
  for (int i = 0; i < 4 && focusedName(h).find("card-a") != std::string::npos; i++) key(h, Key::Right);
  for (int i = 0; i < 4 && focusedName(h).find("card-") == std::string::npos; i++) key(h, Key::Right);
  EXPECT_NE(focusedName(h).find("card-b"), std::string::npos) << focusedName(h);
  // and Left back to the first
  for (int i = 0; i < 8 && focusedName(h).find("card-a") == std::string::npos; i++) key(h, Key::Left);
  // The way back may take 8 presses, as many as the two loops of 4 that led away from card-a.
  EXPECT_NE(focusedName(h).find("card-a"), std::string::npos) << focusedName(h);
}

}  // namespace
}  // namespace vf::testing
