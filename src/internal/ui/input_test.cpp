// Interaction: clicks, hover, keyed state, drags, shortcuts, overlays, text
// fields with input methods, components and the router.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "internal/base/clock.h"
#include "internal/ui/components.h"
#include "internal/ui/headless.h"
#include "internal/ui/menus.h"
#include "internal/ui/router.h"
#include "internal/ui/ui.h"

namespace vf::ui {
namespace {

Point centre(const std::optional<Rect>& r) { return {r->x + r->w / 2, r->y + r->h / 2}; }

TEST(Input, ClickHoverKeyedStateAndRelease) {
  Headless h({.size = {300, 200}});
  int clicks = 0;
  bool hovered = false;
  bool showCounter = true;
  int* counterSeen = nullptr;
  auto view = [&](Frame& f) {
    Column root(f, {.align = Align::Start});
    Row b(f, {.key = "button", .width = 100, .height = 30, .sense = Sense::Click});
    {
      Text(f, "label");  // a click on the child reaches the button
    }
    if (b.Clicked()) clicks++;
    hovered = b.Hovered();
    if (showCounter) {
      Column scope(f, {.key = "scope"});
      int& n = f.Keep<int>("n");
      n++;
      counterSeen = &n;
    }
  };
  h.Frame(view);
  h.Click({10, 10});
  h.Frame(view);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(hovered);
  EXPECT_EQ(*counterSeen, 2);
  // a press that leaves the element before release is no click
  h.Press({10, 10});
  h.Release({200, 150});
  h.Frame(view);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(hovered);
  // state not asked for in a frame is released
  showCounter = false;
  h.Frame(view);
  showCounter = true;
  h.Frame(view);
  EXPECT_EQ(*counterSeen, 1);
}

TEST(Input, FocusableElementTakesKeysUntilAnotherPress) {
  Headless h({.size = {300, 200}});
  std::vector<Key> keys;
  bool focused = false;
  auto view = [&](Frame& f) {
    Column root(f, {.align = Align::Start});
    El plot = Box(f, {.key = "plot", .width = 100, .height = 50, .sense = Sense::Focus});
    keys = plot.FocusKeys();
    focused = plot.Focused();
    Box(f, {.key = "other", .width = 100, .height = 50, .sense = Sense::Click});
  };
  h.Frame(view);
  h.KeyPress(Key::Right);
  h.Frame(view);
  EXPECT_TRUE(keys.empty());  // not focused yet
  h.Click({10, 10});
  h.Frame(view);
  EXPECT_TRUE(focused);
  h.KeyPress(Key::Right);
  h.KeyPress(Key::Escape);
  h.Frame(view);
  EXPECT_EQ(keys, (std::vector<Key>{Key::Right, Key::Escape}));
  EXPECT_FALSE(h.host().Ime().enabled);  // no text input for a plot
  h.Click({10, 70});
  h.Frame(view);
  h.KeyPress(Key::Left);
  h.Frame(view);
  EXPECT_FALSE(focused);
  EXPECT_TRUE(keys.empty());
}

// Which element a click reaches. Elements take input from their creation, so
// a press on one never falls through to the card under it, whether the view
// asks about it this frame or not, and a disabled button is never clicked.
TEST(Input, ClicksGoToTheTopmostElementThatTakesInput) {
  enum class Child { Enabled, Disabled, NotAsked, Asked, Inert };
  struct Case {
    const char* name;
    Child child;
    bool onChild;  // the click lands on the child, else on the card beside it
    bool childClicked, cardClicked;
  };
  for (const Case& c : std::vector<Case>{{"enabled button", Child::Enabled, true, true, false},
                                         {"disabled button", Child::Disabled, true, false, false},
                                         {"conditional child, not asked", Child::NotAsked, true, false, false},
                                         {"conditional child, asked", Child::Asked, true, true, false},
                                         {"child without input", Child::Inert, true, false, true},
                                         {"card beside the button", Child::Enabled, false, false, true}}) {
    SCOPED_TRACE(c.name);
    Headless h({.size = {300, 200}});
    bool child = false, card = false;
    auto view = [&](Frame& f) {
      Column root(f, {.align = Align::Start});
      Column box(f, {.key = "card", .width = 200, .height = 100, .padding = 20, .align = Align::Start,
                     .sense = Sense::Click});
      switch (c.child) {
        case Child::Enabled: child = Button(f, "打开", {.key = "child"}).clicked; break;
        case Child::Disabled: child = Button(f, "打开", {.key = "child", .disabled = true}).clicked; break;
        case Child::NotAsked:
        case Child::Asked: {
          El e = Box(f, {.key = "child", .width = 60, .height = 30, .sense = Sense::Click});
          child = c.child == Child::Asked && e.Clicked();
          break;
        }
        case Child::Inert: Box(f, {.key = "child", .width = 60, .height = 30}); break;
      }
      card = box.Clicked();
    };
    h.Frame(view);
    h.Click(c.onChild ? centre(h.RectOf("child")) : Point{180, 80});
    h.Frame(view);
    EXPECT_EQ(child, c.childClicked);
    EXPECT_EQ(card, c.cardClicked);
  }
}

TEST(Input, KeyedScopesKeepStateWithoutAnElement) {
  Headless h({.size = {300, 200}});
  std::vector<std::string> ids{"a", "b"};
  std::vector<int> counts;
  auto view = [&](Frame& f) {
    Column root(f, {.gap = 10});
    counts.clear();
    for (const std::string& id : ids) {
      Keyed k(f, id);
      counts.push_back(++f.Keep<int>("n"));  // state scoped by the id
      Box(f, {.key = "first-" + id, .height = 10});
      Box(f, {.key = "second-" + id, .height = 10});
    }
  };
  h.Frame(view);
  ids = {"b", "a"};  // reordered: each id keeps its own state
  h.Frame(view);
  EXPECT_EQ(counts, (std::vector<int>{2, 2}));
  // no element of its own: the column's gap separates every box
  EXPECT_NEAR(h.RectOf("first-b")->y, 0, 0.01);
  EXPECT_NEAR(h.RectOf("second-b")->y, 20, 0.01);
  EXPECT_NEAR(h.RectOf("first-a")->y, 40, 0.01);
}

TEST(Input, DragReportsMovementAndEnd) {
  Headless h({.size = {300, 200}});
  DragState last;
  float total = 0;
  auto view = [&](Frame& f) {
    Column root(f, {.align = Align::Start});
    El handle = Box(f, {.key = "handle", .width = 50, .height = 50, .sense = Sense::Drag});
    last = handle.Drag();
    total += last.dx;
  };
  h.Frame(view);
  h.Press({10, 10});
  h.Move({15, 10});
  h.Frame(view);
  EXPECT_TRUE(last.started);
  h.Move({40, 12});
  h.Frame(view);
  EXPECT_TRUE(last.active);
  h.Release({40, 12});
  h.Frame(view);
  EXPECT_TRUE(last.ended);
  EXPECT_NEAR(total, 30, 0.01);
}

// A payload reaches only a target of its type under the release, never the
// source itself, and only in the frame of the release.
TEST(Input, DragCarriesATypedPayloadToItsTarget) {
  struct chip {
    std::string name;
  };
  Headless h({.size = {400, 100}});
  std::vector<std::string> log;
  bool over = false;
  auto view = [&](Frame& f) {
    Row root(f, {.gap = 10, .align = Align::Start});
    for (const char* name : {"a", "b"}) {
      El e = Box(f, {.key = name, .width = 80, .height = 80, .sense = Sense::Drag});
      e.DragSource(chip{name});
      if (auto got = e.DropTarget<chip>()) log.push_back(got->name + ">" + name);
      if (std::string(name) == "b") over = e.DragOver<chip>();
    }
    El other = Box(f, {.key = "other", .width = 80, .height = 80});
    if (other.DropTarget<int>()) log.push_back("int");
  };
  h.Frame(view);
  const auto drag = [&](Point from, Point to) {
    h.Press(from);
    h.Frame(view);
    h.Move({(from.x + to.x) / 2, to.y});
    h.Frame(view);
    h.Move(to);
    h.Frame(view);
  };
  drag({10, 10}, {130, 40});  // a over b
  EXPECT_TRUE(over);
  h.Release({130, 40});
  h.Frame(view);
  h.Frame(view);
  EXPECT_EQ(log, std::vector<std::string>{"a>b"});
  EXPECT_FALSE(over);
  drag({10, 10}, {30, 40});  // released on itself
  h.Release({30, 40});
  h.Frame(view);
  drag({10, 10}, {220, 40});  // on a target of another type
  h.Release({220, 40});
  h.Frame(view);
  h.Click({130, 40});  // a click carries nothing
  h.Frame(view);
  EXPECT_EQ(log, std::vector<std::string>{"a>b"});
}

// A pull is deliberate: the page dragged down by its background, or the
// wheel held past the top; a wheel that only overshoots the top (a flick, a
// few notches, the motion that carried the content up) stops there and moves
// nothing, and nothing pulls while the refresh runs.
TEST(Input, PullToRefreshIsDeliberate) {
  using namespace std::chrono_literals;
  struct Step {
    char what;  // 'w' wheel dy; 'p' press, 'm' move to y, 'r' release (at x 100); 'd' scroll down first; 's' settle
    float v = 0;
    int times = 1;
    std::chrono::milliseconds gap = 30ms;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int pulls;
    bool still = false;  // the content never moves
    bool refreshing = false;
  };
  const std::vector<Case> cases = {
      {"a flick of four notches", {{'w', -48, 4, 30ms}, {'s'}}, 0, true},
      {"four notches in two seconds, one at a time", {{'w', -48, 4, 500ms}, {'s'}}, 0, true},
      {"ten quick notches", {{'w', -48, 10, 20ms}, {'s'}}, 0, true},
      {"the motion that carried the content up runs on", {{'d'}, {'w', -48, 30, 100ms}, {'s'}}, 0, true},
      {"held but hardly pushing", {{'w', -5, 15, 100ms}, {'s'}}, 0},
      {"the wheel held past the top", {{'w', -24, 14, 100ms}, {'s'}}, 1},
      {"held while refreshing", {{'w', -24, 14, 100ms}, {'s'}}, 0, false, true},
      {"the page dragged down and let go", {{'p', 100}, {'m', 200}, {'m', 280}, {'r', 280}, {'s'}}, 1},
      {"dragged 100 px", {{'p', 100}, {'m', 200}, {'r', 200}, {'s'}}, 1},
      {"dragged too short", {{'p', 100}, {'m', 190}, {'r', 190}, {'s'}}, 0},
      {"dragged down and back before letting go", {{'p', 100}, {'m', 280}, {'m', 120}, {'r', 120}, {'s'}}, 0},
      {"dragged while scrolled down", {{'d'}, {'s'}, {'p', 100}, {'m', 280}, {'r', 280}, {'s'}}, 0, true},
      {"dragged from a button", {{'p', 20}, {'m', 200}, {'r', 200}, {'s'}}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vf::FakeClock clock;
    Headless h({.size = {200, 400}, .clock = &clock});
    PullRefresh state{.refreshing = c.refreshing};
    int pulls = 0;
    float maxDown = 0;
    auto view = [&](Frame& f) {
      El area = [&] {
        Scroll s(f, {.key = "area", .width = 200, .height = 400});
        Box(f, {.key = "button", .width = 200, .height = 40, .sense = Sense::Click});
        Box(f, {.key = "content", .width = 200, .height = 1000});
        return El(s);
      }();
      if (PullToRefresh(f, area, state)) pulls++;
    };
    h.Settle(view);
    for (const Step& st : c.steps) {
      for (int i = 0; i < st.times; i++) {
        switch (st.what) {
          case 'w': h.host().Wheel({100, 100}, 0, st.v); break;
          case 'd': h.host().Wheel({100, 100}, 0, 400); break;
          case 'p': h.Press({100, st.v}); break;
          case 'm': h.Move({100, st.v}); break;
          case 'r': h.Release({100, st.v}); break;
          case 's': clock.Advance(400ms); break;
        }
        h.Frame(view);
        if (const auto button = h.RectOf("button"); button && !state.refreshing) maxDown = std::max(maxDown, button->y);
        clock.Advance(st.gap);
      }
    }
    h.Settle(view);
    EXPECT_EQ(pulls, c.pulls);
    EXPECT_EQ(state.refreshing, c.refreshing || c.pulls > 0);
    if (c.still) {
      EXPECT_LE(maxDown, 0);
    }
  }
}

// While a pull is under way or the refresh runs, the content moves down and
// the indicator sits in the band above it, never over it; the band goes
// with the refresh.
TEST(Input, PullToRefreshOpensABandAboveTheContent) {
  using namespace std::chrono_literals;
  vf::FakeClock clock;
  Headless h({.size = {200, 300}, .clock = &clock});
  PullRefresh state;
  auto view = [&](Frame& f) {
    El area = [&] {
      Scroll s(f, {.key = "area", .width = 200, .height = 300, .padding = 24});
      Box(f, {.key = "content", .height = 600});
      return El(s);
    }();
    PullToRefresh(f, area, state);
  };
  h.Settle(view);
  EXPECT_NEAR(h.RectOf("content")->y, 24, 0.5);
  h.Press({100, 100});
  h.Frame(view);
  h.Move({100, 280});
  h.Frame(view);
  h.Release({100, 280});
  h.Settle(view);
  clock.Advance(300ms);
  h.Settle(view);
  ASSERT_TRUE(state.refreshing);
  const auto content = h.RectOf("content"), dot = h.RectOf("pull-refresh");
  ASSERT_TRUE(content && dot);
  EXPECT_NEAR(content->y, 24 + PullBand, 0.5);
  EXPECT_GE(dot->y, 0);
  EXPECT_LE(dot->Bottom(), content->y);
  state.refreshing = false;
  h.Settle(view);
  EXPECT_NEAR(h.RectOf("content")->y, 24, 0.5);
  EXPECT_FALSE(h.RectOf("pull-refresh"));
}

// Where letting go refreshes is told while dragging: there the band is wide
// open, and the hint beside the indicator turns from pulling to letting go.
TEST(Input, PullHintsTellWhereLettingGoRefreshes) {
  vf::FakeClock clock;
  Headless h({.size = {200, 300}, .clock = &clock});
  PullRefresh state;
  auto view = [&](Frame& f) {
    El area = [&] {
      Scroll s(f, {.key = "area", .width = 200, .height = 300, .padding = 24});
      Box(f, {.key = "content", .height = 600});
      return El(s);
    }();
    PullToRefresh(f, area, state, {"pull on", "let go"});
  };
  h.Settle(view);
  EXPECT_FALSE(h.FindText("pull on"));
  h.Press({100, 100});
  h.Frame(view);
  struct Step {
    float y;
    const char* hint;
  };
  for (const Step& st : {Step{140, "pull on"}, Step{194, "pull on"}, Step{196, "let go"}, Step{260, "let go"}}) {
    SCOPED_TRACE(st.y);
    h.Move({100, st.y});
    h.Frame(view);
    h.Frame(view);
    EXPECT_TRUE(h.FindText(st.hint));
    EXPECT_FALSE(h.FindText(std::string_view(st.hint) == "let go" ? "pull on" : "let go"));
    const float open = std::min((st.y - 100) * PullDragRatio / PullDistance, 1.f) * PullBand;
    EXPECT_NEAR(h.RectOf("content")->y, 24 + open, 0.5);
  }
  h.Release({100, 260});
  h.Settle(view);
  EXPECT_TRUE(state.refreshing);
  EXPECT_FALSE(h.FindText("let go"));
}

// A wheel motion stays with the area it began scrolling: the page keeps
// scrolling while a nested list comes under a still pointer, and at its end
// the rest of the motion is spent there; once the motion rests the list
// takes the wheel.
TEST(Input, WheelMotionKeepsToTheAreaItScrolls) {
  using namespace std::chrono_literals;
  struct Case {
    const char* what;
    int steps;                      // after the three that bring the list under the pointer
    std::chrono::milliseconds gap;  // before each of those steps
    float page, list;
  };
  for (const Case& c : {Case{"the list passes under the pointer", 3, 20ms, 120, 0},
                        Case{"the page reaches its end", 10, 20ms, 200, 0},
                        Case{"the motion rests between steps", 5, 400ms, 60, 100}}) {
    SCOPED_TRACE(c.what);
    vf::FakeClock clock;
    Headless h({.size = {200, 200}, .clock = &clock});
    Point page, list;
    auto view = [&](Frame& f) {
      Scroll outer(f, {.key = "page", .width = 200, .height = 200});
      Box(f, {.height = 150, .shrink = 0});
      {
        Scroll inner(f, {.key = "list", .width = 200, .height = 100, .shrink = 0});
        Box(f, {.height = 400, .shrink = 0});
        list = inner.Offset();
      }
      Box(f, {.height = 150, .shrink = 0});
      page = outer.Offset();
    };
    // 20 px steps with the pointer still at the window's centre
    const auto wheel = [&](int times, std::chrono::milliseconds gap) {
      for (int i = 0; i < times; i++) {
        clock.Advance(gap);
        h.host().Wheel({100, 100}, 0, 20);
        h.Frame(view);
      }
    };
    h.Frame(view);
    wheel(3, 20ms);  // the list's top, at 150, is now at 90: under the pointer
    h.Frame(view);
    ASSERT_EQ(page.y, 60);
    ASSERT_EQ(list.y, 0);
    wheel(c.steps, c.gap);
    h.Frame(view);
    EXPECT_EQ(page.y, c.page);
    EXPECT_EQ(list.y, c.list);
  }
}

TEST(Input, ShortcutsNeedTheExactModifiers) {
  Headless h;
  struct Case {
    Key key;
    uint8_t mods;
    bool esc, ctrlComma, altW;
  };
  for (const Case& c : std::vector<Case>{{Key::Escape, ModNone, true, false, false},
                                         {Key::Escape, ModShift, false, false, false},
                                         {KeyOf(','), ModCtrl, false, true, false},
                                         {KeyOf(','), ModCtrl | ModShift, false, false, false},
                                         {KeyOf('w'), ModAlt, false, false, true},
                                         {KeyOf('w'), ModNone, false, false, false}}) {
    bool esc = false, comma = false, altw = false;
    h.KeyPress(c.key, c.mods);
    h.Frame([&](Frame& f) {
      esc = f.Shortcut(Key::Escape);
      comma = f.Shortcut(KeyOf(','), ModPrimary);
      altw = f.Shortcut(KeyOf('W'), ModAlt);
    });
    EXPECT_EQ(esc, c.esc);
    EXPECT_EQ(comma, c.ctrlComma);
    EXPECT_EQ(altw, c.altW);
  }
}

struct FieldFixture : ::testing::Test {
  Headless h{{.size = {400, 200}}};
  std::string text;
  FieldResult last;
  View view = [this](Frame& f) {
    Column root(f, {.padding = 10, .align = Align::Start});
    last = TextField(f, text, {.key = "name", .placeholder = "名称"});
    last.el.Width(300);
  };
  void focus() {
    h.Frame(view);
    h.Click(centre(h.RectOf("name")));
    h.Frame(view);
    ASSERT_TRUE(last.focused);
  }
};

TEST_F(FieldFixture, TypingSelectionAndClipboard) {
  focus();
  h.Type("hello wor");
  h.Frame(view);
  EXPECT_EQ(text, "hello wor");
  EXPECT_TRUE(last.changed);
  h.KeyPress(Key::Backspace, ModCtrl);  // deletes the word before the caret
  h.Frame(view);
  EXPECT_EQ(text, "hello ");
  h.KeyPress(Key::Left, ModShift);
  h.KeyPress(Key::Left, ModShift);
  h.KeyPress(KeyOf('x'), ModCtrl);
  h.Frame(view);
  EXPECT_EQ(text, "hell");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "o ");
  h.KeyPress(Key::Home);
  h.KeyPress(KeyOf('v'), ModCtrl);
  h.KeyPress(Key::Return);
  h.Frame(view);
  EXPECT_EQ(text, "o hell");
  EXPECT_TRUE(last.submitted);
  h.KeyPress(KeyOf('z'), ModCtrl);
  h.Frame(view);
  EXPECT_EQ(text, "hell");
  // the caller changing the bound text shows at once
  text = "外部";
  h.Frame(view);
  h.KeyPress(Key::End);
  h.Type("!");
  h.Frame(view);
  EXPECT_EQ(text, "外部!");
}

TEST_F(FieldFixture, InputMethodPreeditAndCommitChinese) {
  focus();
  h.host().InputMethod("", "ni hao", 6);
  h.Frame(view);
  EXPECT_EQ(text, "");  // pre-edit is shown, not stored
  auto ime = h.host().Ime();
  EXPECT_TRUE(ime.enabled);
  EXPECT_GT(ime.caret.x, 10);
  h.host().InputMethod("你好", "");
  h.Frame(view);
  EXPECT_EQ(text, "你好");
  // a commit that replaces the character before the caret
  h.host().InputMethod("们", "", -1, -1, 1);
  h.Frame(view);
  EXPECT_EQ(text, "你们");
  // clicking elsewhere takes the focus away
  h.Click({390, 190});
  h.Frame(view);
  EXPECT_FALSE(last.focused);
  EXPECT_FALSE(h.host().Ime().enabled);
}

TEST(Components, NumberInputParsesLimitsAndSteps) {
  Headless h({.size = {400, 200}});
  double v = 1;
  NumberStyle style{.key = "num", .min = 0, .max = 10, .step = 0};
  Control last;
  auto view = [&](Frame& f) {
    Column root(f, {.padding = 10, .align = Align::Start});
    last = NumberInput(f, v, style);
    last.el.Width(200);
  };
  h.Frame(view);
  EXPECT_NE(h.FindText("1.00"), std::nullopt);
  auto typeAndEnter = [&](const std::string& s) {
    h.Click(centre(h.RectOf("field")));
    h.Frame(view);
    h.KeyPress(KeyOf('a'), ModCtrl);
    if (!s.empty()) h.Type(s);
    else h.KeyPress(Key::Backspace);
    h.KeyPress(Key::Return);
    h.Frame(view);
  };
  struct Case {
    std::string typed;
    double min, max, want;
  };
  for (const Case& c : std::vector<Case>{{"0.125", 0, 10, 0.13},
                                         {"-0.125", 0, 0, -0.13},
                                         {" 42 ", 0, 10, 10},
                                         {"", 0, 10, 10},
                                         {"abc", 0, 10, 10},
                                         {"+2.5", 0, 10, 2.5},  // a leading plus, as the float parser reads it
                                         {"+-1", 0, 10, 2.5},
                                         {"++1", 0, 10, 2.5},
                                         {"+", 0, 10, 2.5},
                                         {"inf", 0, 0, 2.5},  // never a non-finite number
                                         {"nan", 0, 10, 2.5},
                                         {"+7", 0, 10, 7}}) {
    style.min = c.min;
    style.max = c.max;
    typeAndEnter(c.typed);
    EXPECT_DOUBLE_EQ(v, c.want) << c.typed;
  }
  h.KeyPress(Key::Down);  // step 0 counts as 1
  h.Frame(view);
  EXPECT_DOUBLE_EQ(v, 6);
  h.Click({390, 190});  // leave the field
  h.Frame(view);
  h.Frame(view);
  EXPECT_NE(h.FindText("6.00"), std::nullopt);
}

TEST(Components, SegmentedSwitchSelectAndOverlayDismiss) {
  Headless h({.size = {400, 300}});
  int64_t seg = 0;
  bool on = false;
  std::string choice = "a";
  bool segChanged = false, swChanged = false, selChanged = false;
  auto view = [&](Frame& f) {
    Column root(f, {.padding = 10, .gap = 10, .align = Align::Start});
    segChanged = Segmented(f, seg, {"小", "中", "大"}, {.key = "seg"}).changed;
    swChanged = Switch(f, on, "sw").changed;
    selChanged = Select(f, choice, {{"a", "Apple"}, {"b", "Banana"}}, {.key = "sel", .width = 150}).changed;
  };
  h.Frame(view);
  EXPECT_NEAR(h.RectOf("中")->h, 26, 0.01);  // small segmented items
  h.Click(centre(h.RectOf("中")));
  h.Frame(view);
  EXPECT_TRUE(segChanged);
  EXPECT_EQ(seg, 1);
  h.Click(centre(h.RectOf("中")));  // the selected segment again: no change
  h.Frame(view);
  EXPECT_FALSE(segChanged);
  h.Click(centre(h.RectOf("sw")));
  h.Frame(view);
  EXPECT_TRUE(swChanged && on);
  h.Click(centre(h.RectOf("sel")));
  h.Settle(view);
  auto banana = h.FindText("Banana");
  ASSERT_TRUE(banana);
  h.Click({banana->rect.x + 2, banana->rect.y + 2});
  h.Frame(view);
  EXPECT_TRUE(selChanged);
  EXPECT_EQ(choice, "b");
  h.Settle(view);
  EXPECT_FALSE(h.FindText("Apple"));  // the menu closed
  // open again and dismiss with Escape
  h.Click(centre(h.RectOf("sel")));
  h.Settle(view);
  EXPECT_TRUE(h.FindText("Apple"));
  h.KeyPress(Key::Escape);
  h.Settle(view);
  EXPECT_FALSE(h.FindText("Apple"));
}

// A menu with a select open in it: each Esc closes the overlay on top and
// reaches nothing else; with none open it is the window's shortcut again. A
// press outside closes the menu without reaching what lies under it, and a
// flag left set while the menu's owner was not drawn never brings it back.
TEST(Components, OverlaysTakeEscapeTopFirstAndCloseWithTheirOwner) {
  Headless h({.size = {400, 300}});
  bool menu = false, drawn = true, shortcut = false, behindClicked = false;
  std::string choice = "a";
  auto view = [&](Frame& f) {
    Column root(f, {.padding = 10, .gap = 10, .align = Align::Start});
    shortcut = f.Shortcut(Key::Escape);
    behindClicked = Row(f, {.key = "behind", .width = 120, .height = 30, .sense = Sense::Click}).Clicked();
    if (!drawn) return;
    Row target(f, {.key = "target", .width = 120, .height = 30, .sense = Sense::Click});
    ContextMenu(f, "menu", target, menu, {.width = 170, .padding = 6}, [&] {
      Text(f, "Entry", {.key = "entry"});
      Select(f, choice, {{"a", "Apple"}, {"b", "Banana"}}, {.key = "sel", .width = 150});
    });
  };
  auto open = [&] {
    h.Click(centre(h.RectOf("target")), 2);
    h.Settle(view);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(h.RectOf("entry"));
  };
  auto escape = [&] {
    h.KeyPress(Key::Escape);
    h.Frame(view);
    const bool seen = shortcut;
    h.Settle(view);
    return seen;
  };
  h.Frame(view);
  open();
  h.Click(centre(h.RectOf("sel")));
  h.Settle(view);
  ASSERT_TRUE(h.FindText("Banana"));
  EXPECT_FALSE(escape());  // the select closes
  EXPECT_FALSE(h.FindText("Banana"));
  EXPECT_TRUE(menu);
  EXPECT_FALSE(escape());  // then the menu
  EXPECT_FALSE(menu);
  EXPECT_FALSE(h.RectOf("entry"));
  EXPECT_TRUE(escape());  // then the window's own
  // a press outside, over another target
  open();
  h.Click(centre(h.RectOf("behind")));
  h.Frame(view);
  EXPECT_FALSE(behindClicked);
  EXPECT_FALSE(menu);
  h.Settle(view);
  EXPECT_FALSE(h.RectOf("entry"));
  // the owner leaves with the menu open and comes back: no menu, and a press
  // where it stood opens nothing
  open();
  const Rect entry = *h.RectOf("entry");
  drawn = false;
  h.Settle(view);
  EXPECT_FALSE(h.RectOf("entry"));
  drawn = true;
  h.Settle(view);
  EXPECT_FALSE(menu);
  EXPECT_FALSE(h.RectOf("entry"));
  h.Click(centre(entry));
  h.Settle(view);
  EXPECT_FALSE(menu);
  EXPECT_TRUE(escape());
}

TEST(Router, HistoryAndPatterns) {
  Router r;
  EXPECT_FALSE(r.Back());
  r.Push("/edit");
  r.Push("/edit/abc");
  r.Push("/edit/abc");  // the current path again adds nothing
  EXPECT_EQ(r.Entries().size(), 3u);
  EXPECT_TRUE(r.Back(5));
  EXPECT_EQ(r.Current(), "/");
  r.Push("/feeds");  // drops the entries ahead
  EXPECT_EQ(r.Entries().size(), 2u);

  struct Case {
    const char* pattern;
    const char* path;
    bool match;
    const char* id;
  };
  for (const Case& c : std::vector<Case>{{"/", "/", true, ""},
                                         {"/", "/x", false, ""},
                                         {"/edit/{id}", "/edit/abc", true, "abc"},
                                         {"/edit/{id}", "/edit/a/b", false, ""},
                                         {"/edit/{id}", "/edit", false, ""},
                                         {"/bar", "/bar", true, ""},
                                         {"/bar", "/bars", false, ""}}) {
    auto m = MatchRoute(c.pattern, c.path);
    EXPECT_EQ(m.has_value(), c.match) << c.pattern << " " << c.path;
    if (m) {
      EXPECT_EQ(m->Get("id"), c.id);
    }
  }
}

TEST(Components, BackButtonGoesBackAndListsEntries) {
  Headless h({.size = {400, 400}});
  Router r;
  r.SetTitle("首页");
  r.Push("/a");
  r.SetTitle("A");
  r.Push("/b");
  auto view = [&](Frame& f) {
    Column root(f, {.padding = 10, .align = Align::Start});
    BackButton(f, r);
  };
  h.Frame(view);
  h.Click(centre(h.RectOf("back")), 2);  // context menu
  h.Settle(view);
  auto home = h.FindText("首页");
  ASSERT_TRUE(home);
  EXPECT_TRUE(h.FindText("A"));
  h.Click({home->rect.x + 2, home->rect.y + 2});
  h.Frame(view);
  EXPECT_EQ(r.Current(), "/");
  h.Click(centre(h.RectOf("back")));  // disabled at the first entry
  h.Frame(view);
  EXPECT_EQ(r.Current(), "/");
}

TEST(Frame, RepaintRequestsFollowTheClock) {
  vf::FakeClock clock;
  Headless h({.size = {100, 100}, .clock = &clock});
  auto view = [](Frame& f) {
    Canvas(f, {.width = 10, .height = 10}, [](Painter& p, Rect) { p.RequestFrames(30); });
  };
  h.Frame(view);
  EXPECT_NEAR(h.host().NextFrameDelay(), 1.0 / 30, 1e-3);
  h.Frame([](Frame&) {});
  EXPECT_LT(h.host().NextFrameDelay(), 0);
}

// The window asks whether a press would grab a scroll bar before it treats a
// press on its right edge as a resize: only the bar of an area that scrolls
// counts, and only its band along the area's right side.
TEST(Input, ScrollBarIsTheBandOfAnAreaThatScrolls) {
  Headless h({.size = {200, 200}});
  float contentH = 600;
  auto view = [&](Frame& f) {
    Scroll s(f, {.key = "area", .width = 200, .height = 200});
    Box(f, {.width = 200, .height = contentH});
  };
  h.Frame(view);
  struct Case {
    Point p;
    bool bar;
  };
  for (const Case& c : {Case{{197, 100}, true}, Case{{191, 10}, true}, Case{{185, 100}, false}, Case{{20, 100}, false}}) {
    EXPECT_EQ(h.host().IsScrollBar(c.p), c.bar) << c.p.x << "," << c.p.y;
  }
  contentH = 150;  // fits: no bar to grab
  h.Frame(view);
  EXPECT_FALSE(h.host().IsScrollBar({197, 100}));
}

}  // namespace
}  // namespace vf::ui
