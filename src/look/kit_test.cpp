// The widget kit and the page container.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "internal/base/clock.h"
#include "internal/ui/headless.h"
#include "internal/ui/menus.h"
#include "look/kit.h"
#include "look/page_width.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/skin_mac9.h"

namespace vf {
namespace {

ui::Point centre(const ui::Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

// Skin, theme and page width are set outside any one test's objects, so TearDown puts them back
// for the next test. SetUp picks the light theme rather than "system", so colours do not depend on
// the machine. A test that needs another skin or theme sets it itself, before its first frame.
struct Kit : ::testing::Test {
  void SetUp() override {
    ui::EnsureGuiApp();
    setSkin("");
    setThemeMode("light");
  }
  void TearDown() override {
    setSkin("");
    setThemeMode("system");
    setPageWidth("");
  }
};

TEST_F(Kit, DeltaChipAndSign) {
  // One chip: the two arguments, the exact text and the direction that decides its colour.
  struct Case {
    double change;
    std::optional<double> pct;
    const char* text;
    int dir;  // 1 up, -1 down, 0 neither
  };
  // The pairs at 0.004 and 0.005 sit on either side of the neutral limit. Where a percentage is
  // given, change has a different magnitude, so a chip that showed the wrong one of the two would
  // fail on its text.
  for (const Case& c : std::vector<Case>{{1, 0.004, "— 0.00%", 0},
                                         {-1, -0.004, "— 0.00%", 0},
                                         {1, 0.005, "▲ 0.01%", 1},
                                         {-1, -12.345, "▼ 12.35%", -1},
                                         {1, 1.234, "▲ 1.23%", 1},
                                         // from a base at or below zero: the difference, no percentage
                                         {1.4, std::nullopt, "▲ 1.40", 1},
                                         {-0.25, std::nullopt, "▼ 0.25", -1},
                                         {0, std::nullopt, "— 0.00", 0}}) {
    ui::Headless h({.size = {300, 100}});
    h.Frame([&](ui::Frame& f) {
      applySkin(f);
      ui::Column root(f, {.align = ui::Align::Start});
      deltaChip(f, c.change, c.pct);
    });
    auto t = h.FindText(c.text);
    ASSERT_TRUE(t) << c.text;
    palette p;
    // The palette can only be read inside a frame, so a second one runs just to fetch the colours
    // to compare with.
    h.Frame([&](ui::Frame& f) {
      applySkin(f);
      p = pal(f);
    });
    EXPECT_EQ(t->color, c.dir > 0 ? p.up : c.dir < 0 ? p.down : p.muted) << c.text;
  }
  // 2.675 has no exact binary form and is stored slightly low, hence 2.67 and not 2.68.
  EXPECT_EQ(sign(2.675), "2.67%");
  EXPECT_EQ(sign(-0.5), "0.50%");
}

// The view writes each control's result into variables outside it, so the checks after a frame see
// what that frame reported. The two segmented controls share tab on purpose: a choice in one is
// the starting point of the other.
TEST_F(Kit, ControlsInBothSkins) {
  for (const char* skin : {"", "mac9"}) {
    SCOPED_TRACE(skin);
    setSkin(skin);
    bool on = false;
    int64_t tab = 0;
    ui::Control swc, seg, paper, button;
    ui::Headless h({.size = {500, 300}});
    auto v = [&](ui::Frame& f) {
      applySkin(f);
      ui::Column root(f, {.padding = 10, .gap = 10, .align = ui::Align::Start});
      swc = sw(f, "sw", on);
      seg = segmented(f, "seg", tab, {"甲", "乙"});
      paper = paperSegmented(f, "paper", tab, {"小", "中", "大"});
      button = btn(f, "ok", "确定");
    };
    // This first frame gives the controls their rectangles; the clicks below are aimed at them.
    h.Frame(v);
    // sw flips the bool on a click and reports it, in the classic skin through the check box
    for (bool want : {true, false}) {
      // A click is only input until the next frame runs the view, so every click here is followed
      // by one.
      h.Click(centre(*h.RectOf("sw")));
      h.Frame(v);
      EXPECT_TRUE(swc.changed);
      EXPECT_EQ(on, want);
    }
    // A frame without input shows that changed lasts for a single frame.
    h.Frame(v);
    EXPECT_FALSE(swc.changed);
    h.Click(centre(h.FindText("乙")->rect));
    h.Frame(v);
    EXPECT_TRUE(seg.changed);
    EXPECT_EQ(tab, 1);
    h.Click(centre(h.FindText("乙")->rect));  // the chosen tab again
    h.Frame(v);
    EXPECT_FALSE(seg.changed);
    // "中" is at position 1, which the click on "乙" already stored in the shared tab, so this click
    // changes nothing.
    h.Click(centre(h.FindText("中")->rect));  // the chosen segment
    h.Frame(v);
    EXPECT_FALSE(paper.changed);
    h.Click(centre(h.FindText("大")->rect));
    h.Frame(v);
    EXPECT_TRUE(paper.changed);
    EXPECT_EQ(tab, 2);
    // None of the clicks so far may have reached the button.
    EXPECT_FALSE(button.clicked);
    h.Click(centre(*h.RectOf("ok")));
    h.Frame(v);
    EXPECT_TRUE(button.clicked);
  }
}

// The items are found by their labels and the bar by the control's key: 26 px of item plus 2 px of
// padding above and below makes 30.
TEST_F(Kit, DefaultSegmentedItemsAre26High) {
  int64_t idx = 0;
  ui::Headless h({.size = {400, 200}});
  h.Frame([&](ui::Frame& f) {
    applySkin(f);
    ui::Column root(f, {.padding = 10, .align = ui::Align::Start});
    segmented(f, "seg", idx, {"甲", "乙"});
  });
  EXPECT_NEAR(h.RectOf("甲")->h, 26, 0.01);
  EXPECT_NEAR(h.RectOf("seg")->h, 30, 0.01);  // with the bar's 2 px padding
}

// A disabled button on a card that opens on a click takes the press: the
// card does not open.
TEST_F(Kit, DisabledButtonOnAClickableCardKeepsTheCardShut) {
  for (const char* skin : {"", "mac9"}) {
    SCOPED_TRACE(skin);
    setSkin(skin);
    bool opened = false, clicked = false;
    ui::Headless h({.size = {400, 300}});
    auto v = [&](ui::Frame& f) {
      applySkin(f);
      ui::Column root(f, {.padding = 20, .align = ui::Align::Start});
      skinCard card(f, {.key = "card", .width = 240, .height = 160, .padding = 16, .align = ui::Align::Start,
                        .sense = ui::Sense::Click});
      // The toolkit's button is used directly because btn takes no disabled option.
      clicked = ui::Button(f, "删除", {.key = "delete", .disabled = true}).clicked;
      // The card is asked after the button is drawn inside it, and opened is never reset, so one
      // stray click would show in the checks below.
      if (card.Clicked()) opened = true;
    };
    h.Frame(v);
    h.Click(centre(*h.RectOf("delete")));
    h.Frame(v);
    EXPECT_FALSE(clicked);
    EXPECT_FALSE(opened);
    // The card spans 20 to 260 across and 20 to 180 down, so this point is inside it, while the
    // button sits in its top left corner. It proves the card was clickable all along.
    h.Click({200, 150});  // the card itself still opens
    h.Frame(v);
    EXPECT_TRUE(opened);
  }
}

// A confirming button takes only a deliberate second press: what comes
// between the arming press and the next one decides whether that one
// confirms or arms again.
TEST_F(Kit, ConfirmTakesOnlyADeliberateSecondPress) {
  using namespace std::chrono_literals;
  // What happens between the two presses, and whether the second press then confirms (true) or
  // merely arms the button again (false).
  struct between {
    const char* name;
    std::function<void(ui::Headless&, FakeClock&, const std::function<void()>&)> act;
    bool confirms;
  };
  auto at = [](ui::Headless& h, std::string_view key) { return centre(*h.RectOf(key)); };
  // A pause of 1 s lies between confirmGuard (0.5 s) and confirmHold (5 s), so nothing but act
  // decides the outcome. Three minutes is far past the hold, so the button disarms by itself.
  const std::vector<between> cases = {
      {"a pause", [](ui::Headless&, FakeClock& c, auto&) { c.Advance(1s); }, true},
      {"Escape",
       [](ui::Headless& h, FakeClock& c, auto& frame) {
         h.KeyPress(ui::Key::Escape);
         frame();
         // The cases that disarm wait 1 s too. Otherwise the guard could be what stops the next
         // press, and the case would prove nothing about disarming.
         c.Advance(1s);
       },
       false},
      {"a press on another button",
       [&](ui::Headless& h, FakeClock& c, auto& frame) {
         h.Click(at(h, "other"));
         frame();
         c.Advance(1s);
       },
       false},
      {"a press on nothing",
       [](ui::Headless& h, FakeClock& c, auto& frame) {
         // This is near the bottom right corner of the 400 by 200 window, away from both buttons,
         // which start at the top left.
         h.Click({390, 190});
         frame();
         c.Advance(1s);
       },
       false},
      {"a frame without the button (another page)", [](ui::Headless&, FakeClock& c, auto&) { c.Advance(1s); }, false},
      {"a wait of minutes", [](ui::Headless&, FakeClock& c, auto&) { c.Advance(3min); }, false},
  };
  for (const between& b : cases) {
    SCOPED_TRACE(b.name);
    FakeClock clock;
    ui::Headless h({.size = {400, 200}, .clock = &clock});
    bool drawn = true;
    int confirmed = 0;
    const ui::View view = [&](ui::Frame& f) {
      applySkin(f);
      ui::Row root(f, {.padding = 20, .gap = 12, .align = ui::Align::Start});
      // When drawn is false, confirmBtn is not called at all; that is how the button leaves the
      // page and loses its armed state.
      if (drawn && confirmBtn(f, "del", "删除", "确认删除").step == confirmStep::confirmed) confirmed++;
      btn(f, "other", "其他");
    };
    auto frame = [&] { h.Settle(view); };
    frame();
    h.Click(at(h, "del"));
    frame();
    ASSERT_TRUE(h.FindText("确认删除"));
    // The case is recognised by the start of its name. If it is renamed, the button is never taken
    // away, the case becomes a plain pause and its expectation fails.
    if (std::string_view(b.name).starts_with("a frame without")) {
      drawn = false;
      frame();
      drawn = true;
      frame();
    }
    b.act(h, clock, frame);
    frame();
    // The label tells the state before the second press: still armed where that press should
    // confirm, back to the first label where it should not.
    EXPECT_EQ(h.FindText("确认删除").has_value(), b.confirms) << "armed before the press";
    // The same press has two outcomes. It confirms, giving a count of 1 and the plain label again,
    // or it arms, giving a count of 0 and the armed label.
    h.Click(at(h, "del"));
    frame();
    EXPECT_EQ(confirmed, b.confirms ? 1 : 0);
    EXPECT_EQ(h.FindText("确认删除").has_value(), !b.confirms) << "armed again by the press";
  }
}

// A press too soon after arming is not taken, and the button stays armed
// for a later one: the second click of a double click, a press within the
// guard, and a press that began before the armed label was drawn.
TEST_F(Kit, ConfirmIgnoresAPressTooSoon) {
  using namespace std::chrono_literals;
  // A way to press too early; press gets the button's centre and a function that runs exactly one
  // frame.
  struct soon {
    const char* name;
    std::function<void(ui::Headless&, FakeClock&, ui::Point, const std::function<void()>&)> press;
  };
  const std::vector<soon> cases = {
      {"the second click of a double click",
       [](ui::Headless& h, FakeClock& c, ui::Point p, auto& frame) {
         // The wait is longer than the guard, so only being the second click of a double click can
         // make this press fail.
         c.Advance(1s);  // the platform's interval decides what a double click is
         h.Press(p, 1, 0, 2);
         h.Release(p);
         frame();
       }},
      {"a press within the guard",
       [](ui::Headless& h, FakeClock& c, ui::Point p, auto& frame) {
         // 200 ms is under the 0.5 s guard, and this is an ordinary single click, so the guard
         // alone has to reject it.
         c.Advance(200ms);
         h.Click(p);
         frame();
       }},
      {"a press that began before the label showed",
       [](ui::Headless& h, FakeClock& c, ui::Point p, auto& frame) {
         // The button goes down before the armed label is drawn and comes up a second later. The
         // guard has passed by the release, so it is the start of the press that must count.
         h.Press(p);
         c.Advance(1s);
         frame();
         h.Release(p);
         frame();
       }},
  };
  for (const soon& s : cases) {
    SCOPED_TRACE(s.name);
    FakeClock clock;
    ui::Headless h({.size = {400, 200}, .clock = &clock});
    int confirmed = 0;
    const ui::View view = [&](ui::Frame& f) {
      applySkin(f);
      ui::Row root(f, {.padding = 20, .align = ui::Align::Start});
      if (confirmBtn(f, "del", "删除", "确认删除").step == confirmStep::confirmed) confirmed++;
    };
    // Single frames are used instead of Settle because the last case depends on which frame first
    // shows the armed label.
    h.Frame(view);
    const ui::Point p = centre(*h.RectOf("del"));
    h.Click(p);
    h.Frame(view);  // arms: this frame still shows "删除"
    // This case has to press while "删除" is still what was drawn last, so it skips the extra frame
    // that shows the armed label in the other cases. It too is picked by the start of its name.
    if (std::string_view(s.name).starts_with("a press that began")) {
      s.press(h, clock, p, [&] { h.Frame(view); });
    } else {
      h.Frame(view);
      s.press(h, clock, p, [&] { h.Frame(view); });
    }
    h.Frame(view);
    EXPECT_EQ(confirmed, 0);
    EXPECT_TRUE(h.FindText("确认删除"));
    // A last, proper press confirms at once, which shows that the ignored one did not disarm the
    // button: a disarmed one would only arm here and leave the count at 0. At most 2 s pass in
    // total, well inside the 5 s hold.
    clock.Advance(1s);
    h.Click(p);
    h.Frame(view);
    EXPECT_EQ(confirmed, 1);
  }
}

// An armed confirmation takes the first Escape, as an open menu does: the
// window's own Escape (the shell's Back) sees only the next one. A menu open
// over it takes one before it.
TEST_F(Kit, AnArmedConfirmationTakesTheFirstEscape) {
  FakeClock clock;
  ui::Headless h({.size = {400, 200}, .clock = &clock});
  bool menu = false, shortcut = false;
  const ui::View view = [&](ui::Frame& f) {
    applySkin(f);
    ui::Row root(f, {.padding = 20, .gap = 12, .align = ui::Align::Start});
    // The shortcut is asked for before the confirming button is drawn, so the button's claim on
    // Escape has to hold whatever the order within the view.
    shortcut = f.Shortcut(ui::Key::Escape);
    confirmBtn(f, "del", "删除", "确认删除");
    ui::Row target(f, {.key = "target", .width = 80, .height = 30, .sense = ui::Sense::Click});
    ui::ContextMenu(f, "menu", target, menu, {.width = 120, .padding = 6},
                    [&] { ui::Text(f, "Entry", {.key = "entry"}); });
  };
  auto escape = [&] {
    h.KeyPress(ui::Key::Escape);
    h.Frame(view);
    // The value is saved after the one frame that handles the key, because Settle runs the view
    // again and overwrites shortcut.
    const bool seen = shortcut;
    h.Settle(view);
    return seen;
  };
  h.Settle(view);
  h.Click(centre(*h.RectOf("del")));
  h.Settle(view);
  ASSERT_TRUE(h.FindText("确认删除"));
  EXPECT_FALSE(escape());
  EXPECT_FALSE(h.FindText("确认删除")) << "still armed";
  EXPECT_TRUE(escape()) << "the next Escape is the window's";
  h.Click(centre(*h.RectOf("del")));
  h.Settle(view);
  // The menu is opened through its variable, without a press, since a press outside the button
  // would disarm it. From here three Escapes go in turn to the menu, the confirmation and the
  // window.
  menu = true;
  h.Settle(view);
  ASSERT_TRUE(h.RectOf("entry"));
  EXPECT_FALSE(escape());
  EXPECT_FALSE(menu);
  EXPECT_TRUE(h.FindText("确认删除")) << "the menu's Escape disarmed it";
  EXPECT_FALSE(escape());
  EXPECT_FALSE(h.FindText("确认删除"));
  EXPECT_TRUE(escape());
}

TEST_F(Kit, DarkPaperSegmentAndNavRowBorders) {
  setThemeMode("dark");
  int64_t idx = 0;
  ui::Headless h({.size = {400, 200}});
  h.Frame([&](ui::Frame& f) {
    applySkin(f);
    // The black background keeps what lies behind the controls fixed for the pixel checks.
    ui::Column root(f, {.padding = 20, .gap = 10, .align = ui::Align::Start, .background = ui::Color::Hex(0)});
    paperSegmented(f, "paper", idx, {"AAAA", "BBBB"});
    navRow(f, "nav", "settings", "设置", true, nullptr, 212);
  });
  ui::Image img = h.Picture();
  auto a = h.FindText("AAAA");
  ASSERT_TRUE(a);
  // Four pixels left of the label is still inside its segment, so this reads the fill of the
  // chosen one, idx being 0.
  EXPECT_EQ(img.Pixel(int(a->rect.x) - 4, int(a->rect.y + a->rect.h / 2)), ui::Color::Hex(0x2C2C30));
  // a selected navigation row has no border in a dark theme: its edge is the row colour
  auto row = h.RectOf("nav");
  ASSERT_TRUE(row);
  // The pixel on the row's top edge is compared with one 3 px further in; a 1 px border would make
  // them differ. At 100 px from the left both are clear of the rounded corner.
  const ui::Color edge = img.Pixel(int(row->x + 100), int(row->y));
  const ui::Color inside = img.Pixel(int(row->x + 100), int(row->y + 3));
  EXPECT_EQ(edge, inside);
}

// The same two stackable rows are drawn wide and narrow. Only the one with a control has two
// layouts; the other must appear in both modes.
TEST_F(Kit, GroupRowsStackInNarrowMode) {
  for (bool narrow : {false, true}) {
    ui::Headless h({.size = {600, 400}});
    h.Frame([&](ui::Frame& f) {
      applySkin(f);
      ui::Column root(f, {.padding = 10});
      group(f, "", narrow,
            {row{.title = "堆叠", .note = "说明", .control = [&] { ui::Box(f, {.key = "ctl", .width = 80, .height = 20}); },
                 .stack = true},
             row{.title = "无控件", .stack = true}});
    });
    auto title = h.FindText("堆叠");
    auto ctl = h.RectOf("ctl");
    ASSERT_TRUE(title && ctl);
    if (narrow) {
      EXPECT_GT(ctl->y, title->rect.Bottom());  // below the title
    }
    else EXPECT_NEAR(ctl->Right(), 600 - 10 - 1 - 16, 0.5);  // at the right of the row, inside the card
    EXPECT_TRUE(h.FindText("无控件"));
  }
}

// A row that does not stack keeps its control beside the title, however
// little room that leaves the title.
TEST_F(Kit, AnUnstackedRowKeepsItsControlBesideTheTitle) {
  // Of 360 px, the page padding, border and card padding leave 306; the 220 px control and the 16
  // px gap leave 70 for the title. narrow is true, but stack keeps its default of false.
  ui::Headless h({.size = {360, 300}});
  h.Frame([&](ui::Frame& f) {
    applySkin(f);
    ui::Column root(f, {.padding = 10});
    group(f, "", true,
          {row{.title = "标题", .note = "一句说明", .control = [&] { ui::Box(f, {.key = "ctl", .width = 220, .height = 20}); }}});
  });
  auto title = h.FindText("标题");
  auto ctl = h.RectOf("ctl");
  ASSERT_TRUE(title && ctl);
  EXPECT_LT(ctl->y, title->rect.Bottom());
  EXPECT_GT(ctl->x, title->rect.x);
}

TEST_F(Kit, ClassicTextInputsKeepStateByKey) {
  setSkin("mac9");
  std::string a = "first", b = "second";
  bool swapped = false;
  ui::Headless h({.size = {400, 200}});
  auto v = [&](ui::Frame& f) {
    applySkin(f);
    ui::Column root(f, {.padding = 10, .gap = 10});
    // Only the drawing order changes. Each key stays tied to its own string, so state kept by
    // position instead of by key would send the later typing to the wrong field.
    for (const char* key : swapped ? std::vector<const char*>{"b", "a"} : std::vector<const char*>{"a", "b"})
      textInput(f, key, *key == 'a' ? a : b, "");
  };
  h.Frame(v);
  h.Click(centre(h.FindText("first")->rect));
  h.Frame(v);
  // The click lands in the middle of the text, so the caret has to go to the end before "!" is
  // typed.
  h.KeyPress(ui::Key::End);
  h.Type("!");
  h.Frame(v);
  EXPECT_EQ(a, "first!");
  swapped = true;  // the fields change places; the focus stays with a's field
  h.Frame(v);
  h.Type("?");
  h.Frame(v);
  // The "?" at the very end shows that both the focus and the caret moved along with the field.
  EXPECT_EQ(a, "first!?");
  EXPECT_EQ(b, "second");
}

TEST_F(Kit, PageContainerCapsAndContentWidth) {
  // A page width setting, whether the page asks to fill, and the content width expected in a
  // window of that width.
  struct Case {
    const char* setting;
    bool fill;
    float window, want;
  };
  // Without a setting, fill decides between the 1120 cap and the window less 48. An unknown word
  // such as "huge" acts like no setting, while a known one wins over fill: "comfortable" stays at
  // 1120 even on a filling page.
  for (const Case& c : std::vector<Case>{{"", false, 2000, 1120},
                                         {"", true, 2000, 2000 - 48},
                                         {"huge", false, 2000, 1120},
                                         {"full", false, 2000, 2000 - 48},
                                         {"comfortable", true, 2000, 1120},
                                         {"wide", false, 2000, 1600}}) {
    setPageWidth(c.setting);
    ui::Headless h({.size = {c.window, 600}});
    h.Frame([&](ui::Frame& f) {
      applySkin(f);
      ui::Column root(f);
      pageIn(f, false, c.fill, [&] { ui::Box(f, {.key = "content", .height = 10}); });
    });
    auto r = h.RectOf("content");
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->w, c.want, 0.5) << c.setting << " " << c.fill;
    EXPECT_NEAR(r->x + r->w / 2, c.window / 2, 0.5) << "centred";
  }
  // The width given to contentW, the page's modes and the content width expected from them.
  struct WCase {
    float width;
    bool compact, collapsed, fill;
    float want;
  };
  setPageWidth("");
  // The filling rows show what is taken off: 280 normally (1600 to 1320), 94 when collapsed (1600
  // to 1506) and 32 when compact (390 to 358). At 1400 the result is 1120 either way, as 1400 less
  // 280 equals the cap. A width of 0 gives 680.
  for (const WCase& c : std::vector<WCase>{{1400, false, false, false, 1120},
                                           {1400, false, false, true, 1120},
                                           {1600, false, false, true, 1320},
                                           {1600, false, false, false, 1120},
                                           {1600, false, true, true, 1506},
                                           {0, false, false, false, 680},
                                           {390, true, false, true, 358}}) {
    ui::Headless h({.size = {400, 400}});
    float got = 0;
    // contentW has no fill parameter, yet its result depends on it, so pageIn has to run first to
    // record the page's choice. The page needs no content for that.
    h.Frame([&](ui::Frame& f) { pageIn(f, c.compact, c.fill, nullptr); });
    got = contentW(c.width, c.compact, c.collapsed);
    EXPECT_NEAR(got, c.want, 0.01) << c.width << " fill " << c.fill;
  }
}

}  // namespace
}  // namespace vf
