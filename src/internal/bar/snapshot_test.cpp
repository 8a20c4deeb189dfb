/*
 * Hand-written JSON trees stand in for what a script's render returned, and the tests compare what
 * ExtractSnapshot makes of them. The fn helper plants function markers, whose indexes must come
 * back in the action map under fresh ids. The later tests pass values on to the readers of a
 * snapshot, CollectActions, CollectTexts and AsString. Much of the checking is about what gets
 * dropped: values of the wrong shape vanish without an error, so the expected lists are shorter
 * than the inputs.
 */
#include "internal/bar/snapshot.h"

#include <gtest/gtest.h>

namespace vf::bar {
namespace {

// A script function in the host view.
Json fn(int64_t i) { return Json{{std::string(FunctionMarker), i}}; }

// A bare array or string counts as content only inside a node's children; at the top level it
// gives no tray, no panel and no actions.
TEST(SnapshotTest, ShapesThatGiveNothing) {
  for (const Json& v : {Json(nullptr), Json::array({1}), Json("text"), Json(3)}) {
    Extracted e = ExtractSnapshot(v);
    EXPECT_FALSE(e.Snap.Tray);
    EXPECT_FALSE(e.Snap.Panel);
    EXPECT_TRUE(e.Actions.empty());
  }
}

// With neither a tray nor a panel key, an object that has a type is taken as the panel itself. Its
// string children become the node's Text.
TEST(SnapshotTest, NodeReturnedDirectlyIsThePanel) {
  Extracted e = ExtractSnapshot(Json{{"type", "Text"}, {"children", "hi"}});
  EXPECT_FALSE(e.Snap.Tray);
  ASSERT_TRUE(e.Snap.Panel);
  EXPECT_EQ(e.Snap.Panel->Text, "hi");
}

// Eleven menu entries go in and eight come out. The empty string, the number 7 and the object with
// only a disabled flag are dropped, while an item with a handler but no label stays. Dropped
// entries use up no action id.
TEST(SnapshotTest, TrayMenuAndActionNumbering) {
  Json v = {
      {"tray",
       {{"title", 42},
        {"iconTemplate", "yes"},
        {"menu", Json::array({"Open", " - ", "SEPARATOR", "", 7,
                              Json{{"label", "Two"}, {"onClick", fn(0)}, {"disabled", true}},
                              Json{{"onClick", fn(1)}},
                              Json{{"label", "Str"}, {"onClick", "notfn"}},
                              Json{{"disabled", true}},
                              Json{{"type", "Separator"}, {"label", "x"}},
                              Json{{"separator", true}}})}}},
      {"panel",
       {{"type", "Button"},
        {"props", {{"onClick", fn(2)}, {"tooltip", "tip"}}},
        {"children", "Go"}}},
  };
  Extracted e = ExtractSnapshot(v);
  ASSERT_TRUE(e.Snap.Tray);
  const TraySpec& t = *e.Snap.Tray;
  // A numeric title goes through the AsString rule, so 42 becomes "42".
  EXPECT_EQ(t.Title, "42");
  // The string "yes" is not a boolean, so the field keeps its default of true; the last line of
  // this test shows that a real false is honoured.
  EXPECT_TRUE(t.IconTemplate);
  // A dash with spaces around it and the word in capitals both count as separators, and a
  // separator drops its label, as the "x" entry shows. "Str" stays as an item without an action
  // because its onClick is not a function marker.
  std::vector<MenuItemSpec> want = {
      {.Label = "Open"},
      {.Separator = true},
      {.Separator = true},
      {.Label = "Two", .ActionID = "act-1", .Disabled = true},
      {.ActionID = "act-2"},
      {.Label = "Str"},
      {.Separator = true},
      {.Separator = true},
  };
  EXPECT_EQ(t.Menu, want);
  // One counter serves the tray and then the panel, so the button follows the two menu items as
  // act-3.
  EXPECT_EQ(e.Snap.Panel->OnClickID, "act-3");
  EXPECT_EQ(e.Actions, (ActionMap{{"act-1", 0}, {"act-2", 1}, {"act-3", 2}}));
  // Menu items come before panel nodes, and a disabled item is still listed. The button's text
  // comes from its children and its tooltip from its props.
  EXPECT_EQ(CollectActions(e.Snap),
            (std::vector<ActionInfo>{{"act-1", "MenuItem", "Two", ""},
                                     {"act-2", "MenuItem", "", ""},
                                     {"act-3", "Button", "Go", "tip"}}));

  EXPECT_FALSE(ExtractSnapshot(Json{{"tray", {{"iconTemplate", false}}}}).Snap.Tray->IconTemplate);
}

// Each odd value here has one place in the result where it would show if it were kept: Props, the
// ids, or the number of children.
TEST(SnapshotTest, NodesPropsAndText) {
  Json v = {{"panel",
             {{"type", "Column"},
              {"text", "ignored"},
              {"gap", 4},
              {"props",
               {{"z", nullptr},
                {"style", {{"a", nullptr}, {"n", 2}, {"f", fn(9)}}},
                {"list", Json::array({1, nullptr, "x"})},
                {"render", fn(0)},
                {"onChange", fn(1)},
                {"shortcuts", {{"CmdOrCtrl+R", fn(2)}, {"X", "no"}}}}},
              {"children",
               Json::array({Json{{"type", "Text"}, {"children", Json::array({"a", 1.5, "b", 2})}},
                            Json::array({"s", 1.5, Json::array({true, nullptr})}),
                            Json{{"type", ""}, {"children", Json{{"type", "Text"}}}},
                            Json{{"type", true}},
                            Json{{"children", "no type"}},
                            1e21})}}}};
  Extracted e = ExtractSnapshot(v);
  ASSERT_TRUE(e.Snap.Panel);
  const Node& n = *e.Snap.Panel;
  EXPECT_EQ(n.Text, "");
  // Nulls and functions are removed inside nested objects and arrays too, so style keeps only n.
  // The gap written beside props, not in it, is not picked up.
  EXPECT_EQ(n.Props, (Json{{"list", Json::array({1, "x"})}, {"style", {{"n", 2}}}}));
  // The function under render gets no id, so the first id goes to onChange, which has function
  // index 1. Ids follow the handlers that are kept, not the function indexes.
  EXPECT_EQ(n.OnChangeID, "act-1");
  EXPECT_EQ(n.Shortcuts, (std::map<std::string, std::string>{{"CmdOrCtrl+R", "act-2"}}));
  // One node comes from the Text, two from the nested array ("s" and 1.5) and one from 1e21, which
  // makes four. An object with an empty, non-string or absent type is dropped together with its
  // children.
  ASSERT_EQ(n.Children.size(), 4u);
  // Strings and numbers among a Text node's children are joined into its own Text, with no
  // separator and no child nodes.
  EXPECT_EQ(n.Children[0].Text, "a1.5b2");
  EXPECT_TRUE(n.Children[0].Children.empty());
  EXPECT_EQ(n.Children[1].Text, "s");
  EXPECT_EQ(n.Children[2].Text, "1.5");
  EXPECT_EQ(n.Children[3].Text, "1000000000000000000000");
  EXPECT_EQ(n.toJson()["props"].dump(), R"({"list":[1,"x"],"style":{"n":2}})");
}

// Booleans and null give the empty string, not "true" or "null". A whole number held as a double
// loses its fraction, so 2.0 reads "2".
TEST(SnapshotTest, AsString) {
  struct Case {
    Json v;
    const char* want;
  };
  const Case cases[] = {{"s", "s"}, {-3, "-3"}, {0.1, "0.1"}, {1e21, "1000000000000000000000"},
                        {2.0, "2"}, {1e-7, "0.0000001"}, {true, ""}, {nullptr, ""}};
  for (const Case& c : cases) EXPECT_EQ(AsString(c.v), c.want) << c.v.dump();
}

// Texts come out in tree order, trimmed, and blank ones are left out, like the subtitle here. A
// Segmented option shows its label, or its value when it has none: "b" appears as "B", while "a"
// appears as itself.
TEST(SnapshotTest, CollectTexts) {
  Json v = {{"type", "Column"},
            {"children",
             Json::array({Json{{"type", "Text"}, {"children", "  hello  "}},
                          Json{{"type", "ListRow"},
                               {"props", {{"title", "T"}, {"subtitle", " "}, {"value", 3}}}},
                          Json{{"type", "Ring"}, {"props", {{"label", "L"}, {"sublabel", "S"}}}},
                          Json{{"type", "Segmented"},
                               {"props",
                                {{"options", Json::array({Json{{"value", "a"}},
                                                          Json{{"value", "b"}, {"label", "B"}},
                                                          " c "})}}}}})}};
  Extracted e = ExtractSnapshot(v);
  EXPECT_EQ(CollectTexts(e.Snap.Panel.get()),
            (std::vector<std::string>{"hello", "T", "3", "L", "S", "a", "B", "c"}));
  EXPECT_TRUE(CollectTexts(nullptr).empty());
}

}  // namespace
}  // namespace vf::bar
