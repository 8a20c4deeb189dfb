// The keyboard's focus and the description assistive technology reads:
// Tab order, activation, arrows in composite controls, overlays taking and
// giving back the focus, names, values and states, and actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "internal/ui/components.h"
#include "internal/ui/headless.h"
#include "internal/ui/menus.h"
#include "internal/ui/ui.h"

namespace vf::ui {
namespace {

const AccessNode* described(const Host& h, std::string_view name) {
  for (const AccessNode& a : h.Description())
    if (a.name == name) return &a;
  return nullptr;
}

std::string focusedName(const Host& h) {
  for (const AccessNode& a : h.Description())
    if (a.states & AFocused) return a.name;
  return "";
}

// Presses key n times, a frame after each.
template <class V>
void keys(Headless& h, V& view, Key key, int n = 1) {
  for (int i = 0; i < n; i++) {
    h.KeyPress(key, key == Key::Backtab ? ModShift : 0, key == Key::Space ? " " : "");
    h.Frame(view);
  }
}

// A small form: two buttons, a segmented control, a switch, a select and an input.
struct Form {
  int saves = 0, cancels = 0;
  int64_t seg = 0;
  bool on = false;
  std::string choice = "a";
  std::string text;
  bool showCancel = true;
  void operator()(Frame& f) {
    Column root(f, {.padding = 8, .gap = 6, .align = Align::Start});
    Text(f, "Settings", {.size = 15});
    if (Button(f, "Save").clicked) saves++;
    if (showCancel && Button(f, "Cancel").clicked) cancels++;
    Segmented(f, seg, {"Day", "Week", "Month"}, {.key = "range"});
    Switch(f, on, "sw").el.AccessName("Dark mode");
    Select(f, choice, {{"a", "Alpha"}, {"b", "Beta"}, {"c", "Gamma"}}, {.key = "pick", .width = 120});
    Input(f, text, {.key = "name", .placeholder = "Name"});
  }
};

TEST(Keyboard, TabWalksEveryControlInReadingOrderAndEnterActivates) {
  Headless h({.size = {400, 400}});
  h.host().SetDescribing(true);
  Form form;
  auto view = [&](Frame& f) { form(f); };
  h.Frame(view);
  std::vector<std::string> order;
  for (int i = 0; i < 9; i++) {
    keys(h, view, Key::Tab);
    order.push_back(focusedName(h.host()));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Save", "Cancel", "Day", "Week", "Month", "Dark mode", "Alpha", "Name",
                                             "Save"}));
  EXPECT_TRUE(h.host().FocusVisible());
  keys(h, view, Key::Backtab);
  EXPECT_EQ(focusedName(h.host()), "Name");
  // Enter and Space press the control with the focus; a pointer press hides the ring
  keys(h, view, Key::Tab);
  keys(h, view, Key::Return);
  keys(h, view, Key::Space);
  EXPECT_EQ(form.saves, 2);
  h.Click({390, 390});
  h.Frame(view);
  EXPECT_FALSE(h.host().FocusVisible());
  // typing after Tab reaches the field, and Tab then leaves it
  keys(h, view, Key::Tab, 8);
  ASSERT_EQ(focusedName(h.host()), "Name");
  // (typed, Tab and typed again before one frame: each key where it was typed)
  h.Type("ab");
  h.KeyPress(Key::Tab);
  h.Type("c");
  h.Settle(view);
  EXPECT_EQ(form.text, "ab");
  EXPECT_EQ(focusedName(h.host()), "Save");
}

TEST(Keyboard, ArrowsMoveInsideCompositeControlsAndOverlaysTakeTheFocus) {
  Headless h({.size = {400, 400}});
  h.host().SetDescribing(true);
  Form form;
  auto view = [&](Frame& f) { form(f); };
  h.Frame(view);
  keys(h, view, Key::Tab, 3);
  ASSERT_EQ(focusedName(h.host()), "Day");
  keys(h, view, Key::Right, 2);
  EXPECT_EQ(focusedName(h.host()), "Month");
  keys(h, view, Key::Right);  // round to the first
  keys(h, view, Key::Left);
  keys(h, view, Key::Return);
  EXPECT_EQ(form.seg, 2);
  // the select opens on Enter with its option shown focused; Down and Enter pick the next
  keys(h, view, Key::Tab, 2);
  ASSERT_EQ(focusedName(h.host()), "Alpha");
  keys(h, view, Key::Return);
  h.Frame(view);
  const AccessNode* list = nullptr;
  for (const AccessNode& a : h.host().Description())
    if (a.role == Role::ListBox) list = &a;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->children.size(), 3u);
  EXPECT_EQ(focusedName(h.host()), "Alpha");
  // Tab stays inside the open list
  keys(h, view, Key::Tab, 3);
  EXPECT_EQ(focusedName(h.host()), "Alpha");
  keys(h, view, Key::Down);
  keys(h, view, Key::Return);
  h.Frame(view);
  EXPECT_EQ(form.choice, "b");
  // closed, the focus is back on the select, which reads its new value
  const AccessNode* combo = nullptr;
  for (const AccessNode& a : h.host().Description())
    if (a.role == Role::ComboBox) combo = &a;
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(combo->states & AFocused);
  EXPECT_EQ(combo->value, "Beta");
  EXPECT_TRUE(combo->states & ACollapsed);
  // Esc closes it again and gives the focus back
  keys(h, view, Key::Return);
  h.Frame(view);
  keys(h, view, Key::Escape);
  h.Frame(view);
  EXPECT_EQ(form.choice, "b");
  EXPECT_EQ(focusedName(h.host()), "Beta");
}

TEST(Description, RolesNamesValuesStatesAndStableIdentities) {
  Headless h({.size = {400, 400}});
  Form form;
  form.on = true;
  form.text = "Ada";
  auto view = [&](Frame& f) { form(f); };
  h.Frame(view);
  EXPECT_TRUE(h.host().Description().empty());  // nothing is described while nobody reads
  h.host().SetDescribing(true);
  h.Frame(view);
  struct Want {
    std::string name;
    Role role;
    std::string value;
    uint32_t states;
  };
  for (const Want& w : std::vector<Want>{{"Settings", Role::Text, "", 0},
                                         {"Save", Role::Button, "", AFocusable},
                                         {"Week", Role::Radio, "", AFocusable},
                                         {"Day", Role::Radio, "", AChecked | ASelected},
                                         {"Dark mode", Role::Switch, "", AChecked},
                                         {"Alpha", Role::ComboBox, "Alpha", ACollapsed},
                                         {"Name", Role::TextInput, "Ada", AEditable | AFocusable}}) {
    SCOPED_TRACE(w.name);
    const AccessNode* a = described(h.host(), w.name);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role, w.role);
    EXPECT_EQ(a->value, w.value);
    EXPECT_EQ(a->states & w.states, w.states);
  }
  const AccessNode* save = described(h.host(), "Save");
  EXPECT_TRUE(save->actions & ActionBit(AccessAction::Press));
  const uint64_t saveId = save->id;
  // one element stays one object across frames; its label's text is not read twice
  form.showCancel = false;
  h.Frame(view);
  EXPECT_EQ(described(h.host(), "Save")->id, saveId);
  EXPECT_EQ(described(h.host(), "Cancel"), nullptr);
  EXPECT_EQ(std::count_if(h.host().Description().begin(), h.host().Description().end(),
                          [](const AccessNode& a) { return a.name == "Save"; }),
            1);
  // a password field never shows its text
  std::string secret = "hunter2";
  auto pw = [&](Frame& f) { Input(f, secret, {.key = "pw", .placeholder = "Password", .password = true}); };
  h.Frame(pw);
  const AccessNode* p = described(h.host(), "Password");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->states & APassword);
  EXPECT_EQ(p->value, "");
}

TEST(Description, ActionsArriveAsInputAndIgnoreElementsThatWent) {
  Headless h({.size = {400, 400}});
  h.host().SetDescribing(true);
  Form form;
  auto view = [&](Frame& f) { form(f); };
  h.Frame(view);
  auto idOf = [&](std::string_view name) { return described(h.host(), name)->id; };
  h.host().Act(idOf("Save"), AccessAction::Press);
  h.host().Act(idOf("Dark mode"), AccessAction::Press);
  h.host().Act(idOf("Name"), AccessAction::SetText, "Grace");
  h.Frame(view);
  h.Frame(view);
  EXPECT_EQ(form.saves, 1);
  EXPECT_TRUE(form.on);
  EXPECT_EQ(form.text, "Grace");
  h.host().Act(idOf("Name"), AccessAction::SetText, "");
  h.Frame(view);
  EXPECT_EQ(form.text, "");
  // pressed in the frame its element went: nothing happens
  const uint64_t cancel = idOf("Cancel");
  form.showCancel = false;
  h.Frame(view);
  h.host().Act(cancel, AccessAction::Press);
  h.host().Act(cancel, AccessAction::Focus);
  h.host().Act(12345, AccessAction::SetText, "x");
  h.Frame(view);
  EXPECT_EQ(form.cancels, 0);
  // a slider and a number input take a value
  double level = 0.5, count = 3;
  auto ranges = [&](Frame& f) {
    Column c(f);
    Slider(f, level, 0, 1, {.key = "level"}).el.AccessName("Level");
    NumberInput(f, count, {.key = "count", .min = 0, .max = 10, .decimals = 0}).el.AccessName("Count");
  };
  h.Frame(ranges);
  const AccessNode* lv = described(h.host(), "Level");
  ASSERT_NE(lv, nullptr);
  EXPECT_TRUE(lv->hasRange);
  h.host().Act(lv->id, AccessAction::SetValue, {}, 0.25);
  for (const AccessNode& a : h.host().Description())
    if (a.role == Role::NumberInput) h.host().Act(a.id, AccessAction::SetValue, {}, 42);
  h.Frame(ranges);
  EXPECT_DOUBLE_EQ(level, 0.25);
  EXPECT_DOUBLE_EQ(count, 10);  // held to its bounds
}

TEST(Keyboard, ArrowsStepFromItemToItemAndShiftF10OpensTheItemsMenu) {
  Headless h({.size = {300, 300}});
  h.host().SetDescribing(true);
  std::map<std::string, bool> menus;
  auto view = [&](Frame& f) {
    Column list(f, {.key = "list", .padding = 8, .gap = 4});
    list.Access(Role::List);
    for (const std::string k : {"one", "two", "three"}) {
      Row item(f, {.key = k, .height = 40, .gap = 4, .sense = Sense::Click});
      item.AccessName(k);
      Button(f, "refresh " + k);
      ContextMenu(f, "menu", item, menus[k], {.padding = 4}, [&] { Button(f, "Remove " + k); });
    }
  };
  h.Frame(view);
  keys(h, view, Key::Tab);
  keys(h, view, Key::Down);
  EXPECT_EQ(focusedName(h.host()), "two");
  keys(h, view, Key::Tab);
  EXPECT_EQ(focusedName(h.host()), "refresh two");
  keys(h, view, Key::Down);  // from inside an item, the next item
  EXPECT_EQ(focusedName(h.host()), "three");
  keys(h, view, Key::Home);
  EXPECT_EQ(focusedName(h.host()), "one");
  // the menu opens at the focused item, takes the focus and gives it back
  h.KeyPress(Key::F10, ModShift);
  h.Frame(view);
  h.Frame(view);
  ASSERT_TRUE(menus["one"]);
  const AccessNode* remove = described(h.host(), "Remove one");
  ASSERT_NE(remove, nullptr);
  EXPECT_TRUE(remove->states & AFocused);
  EXPECT_LT(remove->rect.y, 60);  // beside "one", not at the window's corner of a pointer never there
  EXPECT_GT(remove->rect.y, 8);
  keys(h, view, Key::Escape);
  h.Frame(view);
  EXPECT_FALSE(menus["one"]);
  EXPECT_EQ(focusedName(h.host()), "one");
}

TEST(Keyboard, TabRevealsControlsScrolledOutOfView) {
  Headless h({.size = {200, 120}});
  int last = 0;
  auto view = [&](Frame& f) {
    Scroll s(f, {.key = "list", .height = 120, .gap = 4});
    for (int i = 0; i < 20; i++) {
      const std::string k = "row" + std::to_string(i);
      if (Button(f, k).clicked) last = i;
    }
  };
  h.Frame(view);
  keys(h, view, Key::Tab, 15);
  h.Frame(view);
  ASSERT_TRUE(h.RectOf("row14"));
  const Rect r = *h.RectOf("row14");
  EXPECT_GE(r.y, 0);
  EXPECT_LE(r.Bottom(), 120.5f);
  keys(h, view, Key::Return);
  EXPECT_EQ(last, 14);
}

}  // namespace
}  // namespace vf::ui
