// The card's pager, actions, menu, sheet and quick entry over a real app:
// the action texts, page normalisation, swipes, menu and sheet entries,
// removal and the weight entry, asserting on data.json where they store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/app_test_fixture.h"
#include "app/drawn_test_fixture.h"
#include "app/view_dims.h"
#include "home/card_menu.h"
#include "home/card_pager.h"
#include "home/full/modes.h"
#include "home/grid.h"
#include "home/quick_entry.h"
#include "home/views.h"
#include "internal/platform/browser.h"
#include "internal/platform/clipboard.h"
#include "internal/ui/headless.h"
#include "internal/ui/menus.h"
#include "look/skin.h"
#include "shell/routes.h"

namespace vf {
namespace {

// Reads the file from disk on each call, so the asserts see what was really saved and not the
// app's copy in memory. A missing or malformed file makes parse throw, which fails the test.
nlohmann::json dataJSON(const std::filesystem::path& dir) {
  std::ifstream in(dir / "data.json");
  return nlohmann::json::parse(in);
}

using testing::resultOf;

// Fixture for the action texts. It swaps the two platform functions for recorders, so a test can
// compare what would have been copied or opened without touching the real clipboard or browser.
struct CardActions : testing::drawnAppTest {
  void SetUp() override {
    drawnAppTest::SetUp();
    // The single dimension "n" has the values 7, 1000000 and 0.5 at indices 0, 1 and 2. The
    // set_view cases below expect these indices, so reordering the options breaks them.
    script = addScript("p", R"(export function meta(){return {name:'P', dims:[{key:'n', label:'N', options:[{value:7,label:'七'},{value:1000000,label:'百万'},{value:0.5,label:'半'}]}]}}
export function render(ctx){return {big: String(ctx.page)}})");
    copied.clear();
    opened.clear();
    savedCopy = platform::copyToClipboard;
    savedOpen = platform::openURL;
    // Both recorders capture this fixture object, so they must not stay installed once the test is
    // over.
    platform::copyToClipboard = [this](std::string_view t) { copied.push_back(std::string(t)); };
    platform::openURL = [this](std::string_view u) -> Result<void> {
      opened.push_back(std::string(u));
      return {};
    };
  }
  // Puts the platform functions back before the base fixture goes down. gtest builds a new fixture
  // object for each test, and a recorder left in place would write to a destroyed one.
  void TearDown() override {
    platform::copyToClipboard = savedCopy;
    platform::openURL = savedOpen;
    drawnAppTest::TearDown();
  }
  // Runs one action text against script "p" with a pager of total 5.
  void act(const std::string& text, bool wrap = true, int64_t total = 5) {
    // A throwaway window is enough here: the action needs a frame to run in, and its effects are
    // read afterwards from the app and the recorders.
    ui::Headless h({.size = {100, 100}});
    engine::Pager pg{.Total = total, .Wrap = wrap};
    h.Frame([&](ui::Frame& f) {
      // A total of 0 passes a null pager, which is how a test asks for a card without pages.
      dispatchCardAction(f, *a, script, nullptr, total > 0 ? &pg : nullptr, {.Action = text});
    });
  }
  // Looks before indexing, so reading the page does not add an entry to the map. A script with no
  // entry counts as being on page 0.
  int64_t page() { return a->carouselIdx.contains("p") ? a->carouselIdx["p"] : 0; }

  store::Script script;
  std::vector<std::string> copied, opened;
  std::function<void(std::string_view)> savedCopy;
  std::function<Result<void>(std::string_view)> savedOpen;
};

TEST_F(CardActions, PageTexts) {
  struct Case {
    const char* text;
    bool wrap;
    int64_t start, want;
  };
  // The total is 5, so with wrapping -1 becomes page 4 and next from 4 becomes 0. Without wrapping
  // -1 stops at 0 and next stays at 4. Spaces around the text or the number are ignored, while an
  // empty or non-numeric page, or a capital in "Page", leaves the page as it was.
  for (const Case& c : std::vector<Case>{
           {"page:set:-1", true, 0, 4},
           {"page:set:-1", false, 2, 0},
           {"page:set: 2 ", true, 0, 2},
           {"page:set:x", true, 3, 3},
           {"page:set:", true, 3, 3},
           {"page:next", false, 4, 4},
           {"page:next", true, 4, 0},
           {"page:prev", true, 0, 4},
           {"  page:prev  ", false, 2, 1},
           {"Page:next", true, 1, 1},
       }) {
    SCOPED_TRACE(c.text);
    a->carouselIdx["p"] = c.start;
    act(c.text, c.wrap);
    EXPECT_EQ(page(), c.want);
  }
  // without a pager page actions do nothing
  a->carouselIdx["p"] = 1;
  // The last argument makes the pager null, so page 1 must survive even though wrapping is on.
  act("page:next", true, 0);
  EXPECT_EQ(page(), 1);
}

// A page change drops the card's stored run, so that render is called again with the new ctx.page.
// An action that ends on the same page must keep the run, or pressing next on the last page would
// run the script for nothing.
TEST_F(CardActions, UnchangedPageRunsNothing) {
  ensureCard(script);
  // The key is taken once, before the page is touched, so both checks below look for the same
  // stored run.
  const std::string key = keyOf(script);
  ASSERT_TRUE(a->runs.contains(key));
  a->carouselIdx["p"] = 4;
  act("page:next", false);  // the last page without wrapping
  EXPECT_TRUE(a->runs.contains(key));
  // With wrapping, next from page 4 of 5 lands on 0. That is a real change, so the run goes.
  act("page:next", true);
  EXPECT_FALSE(a->runs.contains(key));
  EXPECT_EQ(page(), 0);
}

TEST_F(CardActions, CopyOpenAndVariables) {
  // The text after "copy:" is taken as it stands: the leading space is kept, and an empty text is
  // still copied and reported in the status.
  act("copy: w");
  act("copy:");
  EXPECT_EQ(copied, (std::vector<std::string>{" w", ""}));
  EXPECT_EQ(a->status, "已复制");
  // Each of these fails for its own reason: a local file, a web scheme with no host, a script URL,
  // a word with no scheme and a scheme other than http or https. None may reach openURL.
  for (const char* refused : {"open_url:file:///etc/passwd", "open_url:https://", "open_url:javascript:alert(1)",
                              "open_url:word", "open_url:ftp://host/x"})
    act(refused);
  EXPECT_TRUE(opened.empty());
  // The spaces around the address are trimmed and the scheme is matched without regard to case,
  // but the address is passed on with its capitals intact.
  act("open_url: HTTPS://example.com/a ");
  EXPECT_EQ(opened, (std::vector<std::string>{"HTTPS://example.com/a"}));
  // Replaces the recorder with an opener that fails, to show that its error message becomes the
  // status. TearDown still restores the function saved in SetUp.
  platform::openURL = [](std::string_view) -> Result<void> { return Error("no browser"); };
  act("open_url:http://example.com");
  EXPECT_EQ(a->status, "no browser");

  // Without an equals sign nothing is stored, not even an empty entry for the script. With one,
  // the name and the value are each trimmed.
  act("set_var:novalue");
  EXPECT_FALSE(a->set.ScriptVars.contains("p"));
  act("set_var:  city = 北京 ");
  EXPECT_EQ(a->set.ScriptVars["p"]["city"], "北京");
}

TEST_F(CardActions, CopyShowsAToastThatGoes) {
  ui::Headless h({.size = {400, 300}, .clock = &clock});
  // The action fires in the first frame and later frames only redraw the toasts. Without this flag
  // each frame would raise a new toast and the last check could never pass.
  bool fire = true;
  ui::View v = [&](ui::Frame& f) {
    if (fire) dispatchCardAction(f, *a, script, nullptr, nullptr, {.Action = "copy:x"});
    fire = false;
    ui::Toasts(f, ui::Color::Hex(0x111111), ui::Color::Hex(0xFFFFFF));
  };
  h.Frame(v);
  h.Frame(v);
  EXPECT_TRUE(h.FindText("已复制"));
  // The window runs on the fixture's clock, so moving it three seconds outlasts the toast without
  // any real waiting.
  clock.Advance(std::chrono::seconds(3));
  h.Frame(v);
  EXPECT_FALSE(h.FindText("已复制"));
}

TEST_F(CardActions, SetViewMatchesPrintedValueOrLabel) {
  struct Case {
    const char* value;
    int64_t want;  // -1: unchanged
  };
  // A value matches by its label or by the number as it is printed, not by numeric equality. So
  // 1000000 is found as "1e+06" but not as "1000000", and 7 as "7" but not as "7.0".
  for (const Case& c : std::vector<Case>{{"7", 0}, {"7.0", -1}, {"1e+06", 1}, {"1000000", -1}, {"百万", 1},
                                         {"0.5", 2}, {"半", 2}, {"8", -1}}) {
    SCOPED_TRACE(c.value);
    a->dims["p"] = {-5};  // out of range: reset to the first option by any change
    // Cases that must change nothing start from option 2, a valid index, so a wrong reset to the
    // first option would show up.
    if (c.want < 0) a->dims["p"] = {2};
    act(std::string("set_view: n = ") + c.value);
    EXPECT_EQ(a->dims["p"], std::vector<int64_t>{c.want < 0 ? 2 : c.want});
  }
  a->dims["p"] = {2};
  // Neither an unknown dimension key nor a text without an equals sign may move the choice.
  act("set_view:other=7");
  act("set_view:n7");
  EXPECT_EQ(a->dims["p"], std::vector<int64_t>{2});
}

TEST_F(CardActions, StoredPageNormalisedByThePager) {
  for (bool wrap : {true, false}) {
    // Page 7 lies outside a total of 5, as when a script returns fewer pages than before. With
    // wrapping 7 mod 5 gives index 2, shown as "3 / 5"; without it the index stops at 4, shown as
    // "5 / 5".
    a->carouselIdx["p"] = 7;
    ui::Headless h({.size = {320, 80}});
    h.Frame([&](ui::Frame& f) {
      applySkin(f);
      renderCardPager(f, *a, pal(f), script, {.Total = 5, .Label = "第几页", .Wrap = wrap});
    });
    EXPECT_TRUE(h.FindText(wrap ? "3 / 5" : "5 / 5")) << wrap;
    // Drawing also writes the corrected index back, so later actions count from a page that
    // exists.
    EXPECT_EQ(a->carouselIdx["p"], wrap ? 2 : 4);
  }
  // a total of one shows only the label; none and no label shows nothing
  ui::Headless h({.size = {320, 80}});
  h.Frame([&](ui::Frame& f) { renderCardPager(f, *a, pal(f), script, {.Total = 1, .Label = "只有一页"}); });
  EXPECT_TRUE(h.FindText("只有一页"));
  EXPECT_FALSE(h.FindText("1 / 1"));
}

TEST_F(CardActions, DotsUpToTenThenABar) {
  // Indices start at 0, so "pg-dot:p:9" is the tenth dot. With 10 pages it is there; with 11 the
  // dots give way to the bar.
  for (int64_t total : {10, 11}) {
    ui::Headless h({.size = {320, 40}});
    h.Frame([&](ui::Frame& f) {
      ui::Column c(f, {.width = 300});
      renderPagerProgress(f, *a, "p", total - 1, total, false, pal(f));
    });
    EXPECT_EQ(bool(h.RectOf("pg-dot:p:9")), total == 10);
    EXPECT_EQ(bool(h.RectOf("pg-bar")), total == 11);
    if (total == 11) {
      // The page passed in is the last one, so the bar must fill the column's 300 pixels.
      EXPECT_NEAR(h.RectOf("pg-bar")->w, 300, 0.5);
    }
  }
}

TEST_F(CardActions, SwipeOf32PixelsPagesAndSwallowsTheClick) {
  // One distance on either side of the limit: 31 pixels leaves page 0, and 32 to the left moves to
  // page 1.
  for (float dist : {31.f, 32.f}) {
    SCOPED_TRACE(dist);
    a->carouselIdx["p"] = 0;
    // The flag set by a swipe would otherwise carry over into the next distance.
    a->cardUI.pagerDragSwiped.clear();
    bool clicked = false;
    ui::Headless h({.size = {300, 200}});
    ui::View v = [&](ui::Frame& f) {
      ui::Column card(f, {.key = "card", .width = 300, .height = 200, .sense = ui::Sense::Drag});
      handleCardPagerDrag(*a, card, 3, false, script);
      if (card.Clicked()) clicked = true;
    };
    h.Frame(v);
    h.Press({200, 100});
    h.Frame(v);
    // The pointer moves in four steps with a frame after each, because the drag handler reads the
    // movement while the card is being drawn.
    for (int i = 1; i <= 4; ++i) {
      h.Move({200 - dist * float(i) / 4, 100});
      h.Frame(v);
    }
    h.Release({200 - dist, 100});
    h.Frame(v);
    h.Frame(v);
    // The total is 3 without wrapping, so one swipe past the limit gives page 1, and the distance
    // beyond the limit does not add more pages.
    EXPECT_EQ(page(), dist >= 32 ? 1 : 0);
    EXPECT_EQ(a->cardUI.pagerDragSwiped["p"], dist >= 32);
    // The drag offset must return to 0 after release whether or not the page changed, or the card
    // would stay shifted.
    EXPECT_EQ(a->cardUI.pagerDragX["p"], 0);
  }
}

TEST_F(CardActions, DefaultImageInteractions) {
  // The first image has an address and a local file, the second has neither but names a source
  // page. Together they cover both sets of default actions.
  const std::vector<engine::Image> imgs{{.URL = "https://i/1.png", .Caption = "一", .Local = "/tmp/1.png"},
                                        {.URL = "", .Caption = "二", .Source = "https://src"}};
  auto [pg, acts] = defaultImageInteractions(imgs, 0);
  EXPECT_EQ(pg.Total, 2);
  EXPECT_TRUE(pg.ShowProgress && pg.Drag && pg.Wrap);
  EXPECT_EQ(pg.Label, "一");
  ASSERT_EQ(acts.size(), 2u);
  EXPECT_EQ(acts[0].Action, "save_image");
  EXPECT_EQ(acts[1].Action, "copy:https://i/1.png");
  // A single image has nothing to page through, so progress and drag are off. With no address to
  // copy or file to save, opening the source is the one action left.
  auto [pg2, acts2] = defaultImageInteractions({imgs[1]}, 0);
  EXPECT_FALSE(pg2.ShowProgress || pg2.Drag);
  ASSERT_EQ(acts2.size(), 1u);
  EXPECT_EQ(acts2[0].Action, "open_url:https://src");
}

// ---- menu, sheet, removal ----

struct CardMenu : testing::drawnAppTest {
  // Flattens the entries to strings, a dash for a separator and a star before a selected entry, so
  // one comparison checks text, order and state together.
  std::vector<std::string> texts(const std::vector<cardMenuEntry>& es) {
    std::vector<std::string> out;
    for (const auto& e : es) out.push_back(e.separator ? "—" : e.selected ? "*" + e.text : e.text);
    return out;
  }
};

TEST_F(CardMenu, EntriesPerCase) {
  const store::Script s = addScript("m", "export function meta(){return {name:'M'}}\nexport function render(){return {}}");
  const engine::WidgetSpec line = engine::WidgetSpecs().at("line"), barh = engine::WidgetSpecs().at("barh");
  // The order is the size class: index 0 is small and 4 is mini. The loop below puts the star on
  // the entry whose index equals the case's class.
  const std::vector<std::string> sizes{"小", "中", "大", "宽", "迷你"};
  struct Case {
    const char* name;
    const char* result;
    const engine::WidgetSpec* spec;
    bool menubar, inBar, legendHidden;
    int cls;
    std::vector<std::string> tail;  // after the five sizes
  };
  // The legend entry needs more than one series, and the menu bar entry needs the script's meta to
  // allow it. Both share one separator, while the type swap has its own. The first case meets none
  // of these conditions, so its list ends after the sizes.
  for (const Case& c : std::vector<Case>{
           {"one series, no bar", R"({"chart":{"type":"line","series":[{"points":[1,2]}]}})", &line, false, false, false, 4,
            {}},
           {"two series", R"({"chart":{"type":"line","series":[{"points":[1]},{"points":[2]}]}})", &line, false,
            false, false, 0, {"—", "隐藏图例"}},
           {"legend hidden, in bar", R"({"chart":{"type":"line","series":[{"points":[1]},{"points":[2]}]}})", &line,
            true, true, true, 2, {"—", "显示图例", "*从菜单栏移除"}},
           {"menu bar only", R"({"chart":{"type":"line","series":[{"points":[1]}]}})", &line, true, false, false, 1,
            {"—", "在菜单栏显示"}},
           {"barh swaps to donut",
            R"({"chart":{"type":"barh","series":[{"name":"a","points":[3,1]}],"labels":["x","y"]}})", &barh, false,
            false, false, 3, {"—", "切换为 环形占比"}},
       }) {
    SCOPED_TRACE(c.name);
    // The run state is built by hand from a JSON result, so the menu is tested without running the
    // script.
    runState st;
    st.res = resultOf(c.result);
    engine::Meta meta{.Menubar = c.menubar};
    a->set.MenuBar = c.inBar ? std::vector<std::string>{"m"} : std::vector<std::string>{};
    a->set.LegendHidden["m"] = c.legendHidden;
    std::vector<std::string> want;
    for (size_t i = 0; i < sizes.size(); ++i) want.push_back((int(i) == c.cls ? "*" : "") + sizes[i]);
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(texts(cardMenuEntries(*a, st, s, meta, st.res, *c.spec, c.cls)), want);
  }
}

TEST_F(CardMenu, SheetRowsFollowSizeAndType) {
  const store::Script s = addScript(
      "sh", "export function meta(){return {name:'SH'}}\nexport function render(){return "
            "{chart:{type:'barh',series:[{name:'a',points:[3,1]},{name:'b',points:[1,2]}],labels:['x','y']}}}");
  ensureCard(s);
  openCardSheet(*a, "sh");
  struct Case {
    int64_t sizeRow;  // setSize row: 0 small .. 4 mini
    const char* next;
  };
  // Walks the full cycle, including the step from mini back to small. The row names the size a tap
  // would switch to, not the present one.
  for (const Case& c : std::vector<Case>{{0, "中"}, {1, "大"}, {2, "宽"}, {3, "迷你"}, {4, "小"}}) {
    setSize(*a, "sh", c.sizeRow);
    const auto rows = cardSheetRows(*a);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1].text, std::string("切换大小：") + c.next);
  }
  auto rowTexts = [&] {
    std::vector<std::string> out;
    for (const auto& r : cardSheetRows(*a)) out.push_back(r.text);
    return out;
  };
  // horizontal bars are not plotted (no legend row); the swap offers the donut
  std::vector<std::string> t = rowTexts();
  // The loop above ended on mini, so the size row now offers small. Two series are not enough for
  // a legend row here, because the barh widget is not a plot.
  EXPECT_EQ(t, (std::vector<std::string>{"刷新数据", "切换大小：小", "切换为 环形占比", "编辑", "从首页移除"}));
  // tapping the swap stores the view; the next sheet offers the native type, whose tap clears it
  for (const auto& r : cardSheetRows(*a))
    if (r.text == "切换为 环形占比") r.onTap();
  EXPECT_EQ(a->styles["sh"], "view:donut");
  // The swap must reach the file and not just the app's map, so both are checked.
  EXPECT_EQ(dataJSON(dir_)["settings"]["cardStyles"]["sh"], "view:donut");
  for (const auto& r : cardSheetRows(*a))
    if (r.text == "切换为 横向柱状图") r.onTap();
  // Going back to the result's own type removes the entry instead of storing "view:barh". With no
  // styles left, the whole cardStyles key is left out of the file.
  EXPECT_FALSE(a->styles.contains("sh"));
  EXPECT_FALSE(dataJSON(dir_)["settings"].contains("cardStyles"));
  // the last row is destructive; a script that is gone closes the sheet
  EXPECT_TRUE(cardSheetRows(*a).back().destructive);
  // The sheet still holds the id when its script goes. Asking for the rows then returns none and
  // clears the open flag as a side effect.
  Must(a->store->ForgetScript("sh"));
  EXPECT_TRUE(cardSheetRows(*a).empty());
  EXPECT_FALSE(a->cardUI.sheetOpen);
}

TEST_F(CardMenu, SheetOfALoadingOrFailedCardHasNoLegendOrSwap) {
  const store::Script s = addScript("bad", "export function meta(){return {name:'B'}}\nexport function render(){throw new Error('x')}");
  ensureCard(s);
  // Opens the sheet by setting its state directly. The render function throws, so the run ends in
  // an error and gives no result from which a legend or swap row could be made.
  a->cardUI.sheetScriptID = "bad";
  a->cardUI.sheetOpen = true;
  std::vector<std::string> t;
  for (const auto& r : cardSheetRows(*a)) t.push_back(r.text);
  EXPECT_EQ(t, (std::vector<std::string>{"刷新数据", "切换大小：大", "编辑", "从首页移除"}));
}

TEST_F(CardMenu, NextSwapType) {
  EXPECT_EQ(nextSwapType({"barh", "donut"}, "barh"), "donut");
  EXPECT_EQ(nextSwapType({"barh", "donut"}, "donut"), "barh");
  // A current type that is not among the options falls back to the first one.
  EXPECT_EQ(nextSwapType({"barh", "donut"}, "line"), "barh");
}

TEST_F(CardMenu, RemovalInACustomViewAndTheOverview) {
  addScript("r1", "export function meta(){return {name:'R'}}\nexport function render(){return {big:'1'}}");
  // The script is listed twice on purpose: one removal has to take out both entries and leave "x".
  a->set.HomeViews.push_back({.ID = "mine", .Name = "Mine", .Scripts = {"r1", "x", "r1"}});
  selectHomeView(*a, "mine");
  EXPECT_EQ(removeText(*a), "从当前视图移除");
  removeFromHome(*a, *a->store->Script("r1"));
  auto data = dataJSON(dir_);
  EXPECT_EQ(data["settings"]["homeViews"].back()["scripts"], nlohmann::json::array({"x"}));
  EXPECT_EQ(a->status, "已从当前视图移除");
  // Leaving a custom view does not take the script off the home page, so its Home flag stays set.
  EXPECT_TRUE(a->store->Script("r1")->Home);

  selectHomeView(*a, "overview");
  EXPECT_EQ(removeText(*a), "从首页移除");
  removeFromHome(*a, *a->store->Script("r1"));
  EXPECT_FALSE(a->store->Script("r1")->Home);
  for (const auto& sc : dataJSON(dir_)["scripts"])
    if (sc["id"] == "r1") {
      // Reads a missing "home" as false, so the check holds whether the file writes the flag or
      // leaves it out.
      EXPECT_FALSE(sc.value("home", false));
    }
  EXPECT_EQ(a->status, "已从首页移除，在「编辑」里可以再显示");
}

// ---- quick entry ----

TEST_F(CardMenu, WeightInJinRoundTrip) {
  store::Settings set = a->store->Settings();
  // One 斤 is half a kilogram, so the stored 65 kg appears as 130 in the field and must be
  // converted back to 65 when saved.
  set.WeightUnit = "斤";
  Must(a->store->SetSettings(set));
  // The app holds its own copy of the settings beside the store's, so both are set.
  a->set = set;
  Must(a->store->Append("weight", {.T = 1000, .V = 65}));
  // Counted before the click, so the check for one new point does not depend on what the fixture
  // had already stored.
  const size_t before = a->store->Series("weight").size();
  // The time ends in 123 ms, so rounding to seconds would be noticed in the saved point.
  clock.Set(std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000123)));
  ui::Headless h({.size = {600, 80}});
  ui::View v = [&](ui::Frame& f) {
    applySkin(f);
    quickEntryWidth(f, *a, "w", 0, "weight", "体重", "kg", 0);
  };
  h.Settle(v);
  // The field's key is the script id and the metric joined by a bar, and its starting value comes
  // from the last stored point.
  EXPECT_EQ(a->cardUI.quick["w|weight"], 130);
  EXPECT_TRUE(h.FindText("体重（斤）"));
  h.Click({h.FindText("记录")->rect.x + 4, h.FindText("记录")->rect.y + 4});
  h.Settle(v);
  const auto pts = dataJSON(dir_)["metrics"]["weight"];
  ASSERT_EQ(pts.size(), before + 1);
  EXPECT_EQ(pts.back()["t"], nlohmann::json(int64_t(1700000000123)));
  // Checked on its own because a JSON number compares equal across integer and floating types, so
  // the line above would also accept a float.
  EXPECT_TRUE(pts.back()["t"].is_number_integer());
  EXPECT_EQ(pts.back()["v"], 65);
  // in kg the same entry of another script shows 65 and stores as typed
  set.WeightUnit = "kg";
  Must(a->store->SetSettings(set));
  Must(recordMetric(*a, "weight", 66.5));
  EXPECT_EQ(a->store->Series("weight").back().V, 66.5);
}

TEST_F(CardMenu, FailedSavesSayWhy) {
  // data.json replaced by a folder with something in it: no write can land
  std::filesystem::remove(dir_ / "data.json");
  std::filesystem::create_directories(dir_ / "data.json" / "x");
  ui::Headless h({.size = {600, 80}});
  ui::View v = [&](ui::Frame& f) {
    applySkin(f);
    quickEntryWidth(f, *a, "w", 0, "steps", "步数", "步", 1);
  };
  h.Settle(v);
  h.Click({h.FindText("记录")->rect.x + 4, h.FindText("记录")->rect.y + 4});
  h.Settle(v);
  EXPECT_TRUE(a->status.starts_with("保存失败：")) << a->status;
  // Cleared so that the second check cannot pass on the message left by the first failure.
  a->status.clear();
  setCardStyle(*a, "w", "area");
  EXPECT_TRUE(a->status.starts_with("保存失败：")) << a->status;
  EXPECT_EQ(a->styles["w"], "area");  // shown until the program ends
}

TEST_F(CardMenu, CompactEntryWidths) {
  // from 210 up the label stands beside the field, cut to fit
  for (const float width : {210.f, 230.f}) {
    ui::Headless h({.size = {300, 60}});
    h.Settle([&](ui::Frame& f) {
      applySkin(f);
      ui::Column c(f, {.width = width});
      quickEntryWidth(f, *a, "c", width, "steps", "步数", "步", 0);
    });
    bool label = false;
    // Matches the start of the text alone, since the label may have been cut to fit.
    for (const ui::LaidText& t : h.Texts()) label = label || t.text.starts_with("步");
    EXPECT_TRUE(label) << width;
  }
  // 209 is one pixel under the limit. From there down the label is gone, but the button must still
  // be drawn, even at a width of 100.
  for (auto [width, field] : std::vector<std::pair<float, float>>{{209, 108}, {100, 60}}) {
    ui::Headless h({.size = {300, 60}});
    h.Settle([&](ui::Frame& f) {
      applySkin(f);
      ui::Column c(f, {.width = width});
      quickEntryWidth(f, *a, "c", width, "steps", "步数", "步", 0);
    });
    EXPECT_FALSE(h.FindText("步数（步）"));
    EXPECT_TRUE(h.FindText("记录"));
  }
  // A phone's half-width card: a value such as 643.01 is not cut by the
  // button beside it; the button goes under the field.
  a->cardUI.quick["c|steps"] = 643.01;
  for (auto [width, under] : std::vector<std::pair<float, bool>>{{145, true}, {200, false}}) {
    ui::Headless h({.size = {300, 120}});
    h.Settle([&](ui::Frame& f) {
      applySkin(f);
      ui::Column c(f, {.width = width});
      quickEntryWidth(f, *a, "c", width, "steps", "步数", "步", 0);
    });
    const auto value = h.FindText("643.01"), button = h.FindText("记录");
    ASSERT_TRUE(value && button) << width;
    // The button counts as under the field when its top is at or below the bottom of the value's
    // text. That must hold at 145 and must not at 200.
    EXPECT_EQ(button->rect.y >= value->rect.y + value->rect.h, under) << width;
    if (under) {
      EXPECT_LE(value->rect.x + value->rect.w, width) << "the value runs past the card";
    }
  }
}

// ---- cards drawn on the board ----

using testing::artefact;
using testing::centre;

struct BoardCard : testing::drawnAppTest {
  // Draws the whole app view, not a single card, so clicks pass through the real board and router.
  ui::View v = [this](ui::Frame& f) { view(f, *a); };
  // One large card on its own view: a script on the loopback server whose
  // card text shows the page it was given.
  void pagedCard() {
    server.answer("/v", R"({"value": 1})");
    addScript("pg", "export function meta(){return {name:'分页', sources:{v:'" + server.url("/v") +
                        "'}}}\nexport function render(ctx){return {big: 'p' + ctx.page, sub: '第 ' + (ctx.page + 1) + ' 页',"
                        " pager:{total:3, drag:true, showProgress:true, label:'翻页'},"
                        " actions:[{id:'c', label:'复制', action:'copy:x'},{id:'n', label:'下一页', action:'page:next', style:'primary'}],"
                        " chart:{type:'line', series:[{name:'a', points:[1,3,2]},{name:'b', points:[2,1,3]}]}}}");
    store::HomeView hv{.ID = "one", .Name = "One", .Scripts = {"pg"}, .SizeMode = 1};
    // The box is 8 columns wide and 400 high. It is stored under the view's "medium" preset, the
    // same one the size entry changes in the context menu test.
    hv.SizeBoxes["medium"]["pg"] = {8, 400};
    a->set.HomeViews.push_back(hv);
    selectHomeView(*a, "one");
  }
  // The hero's number glides for 350 ms: the clock is moved past it.
  bool shows(ui::Headless& h, const std::string& text) {
    // Settles first so that the new run's number is in place and its glide has begun, then again
    // after the clock has moved, when the glide is over.
    h.Settle(v);
    clock.Advance(std::chrono::seconds(1));
    h.Settle(v);
    return h.FindText(text).has_value();
  }
};

TEST_F(BoardCard, PagerButtonsDotsAndSwipeRunTheScriptAgain) {
  pagedCard();
  ui::Headless h({.size = {1280, 800}, .clock = &clock});
  // The outcome is kept and asserted after the picture is saved, so a failing run still leaves an
  // image to look at.
  const bool first = shows(h, "p0");
  ASSERT_TRUE(h.Picture().SavePNG(artefact("card-pager-actions")));
  ASSERT_TRUE(first);
  // The rectangles are optional and are dereferenced below, so a missing control stops the test
  // here.
  ASSERT_TRUE(h.RectOf("pg-next:pg") && h.RectOf("pg-prev:pg") && h.RectOf("pg-dot:pg:2") && h.RectOf("card:pg"));
  h.Click(centre(*h.RectOf("pg-next:pg")));
  EXPECT_TRUE(shows(h, "p1"));
  h.Click(centre(*h.RectOf("pg-prev:pg")));
  EXPECT_TRUE(shows(h, "p0"));
  h.Click(centre(*h.RectOf("pg-dot:pg:2")));
  EXPECT_TRUE(shows(h, "p2"));
  // a 40 px swipe to the right goes back a page and opens nothing
  const ui::Rect card = *h.RectOf("card:pg");
  const ui::Point from{card.x + card.w / 2, card.y + 60};
  h.Press(from);
  h.Frame(v);
  // Four steps of 10 pixels make 40, over the 32 pixel limit. Moving right goes back, from page 2
  // to page 1.
  for (int i = 1; i <= 4; ++i) {
    h.Move({from.x + 10.f * float(i), from.y});
    h.Frame(v);
  }
  h.Release({from.x + 40, from.y});
  EXPECT_TRUE(shows(h, "p1"));
  EXPECT_EQ(a->mainWindow.router.Current(), "/");
  // The flag that swallows the click after a swipe must be used up, or the next real click on the
  // card would be lost.
  EXPECT_FALSE(a->cardUI.pagerDragSwiped.contains("pg"));
  // the action buttons carry out their texts
  h.Click(centre(*h.RectOf("cact:pg:1:n")));
  EXPECT_TRUE(shows(h, "p2"));
}

// A script that shows a failed fetch's message: the card says what failed in
// the interface language; the message itself is listed on the full page.
// A card that waits for the user's permission is not drawn as a failure.
TEST_F(BoardCard, ACardWaitingForAGrantIsNotAFailure) {
  std::string closed;
  {
    // The server is stopped as the block ends, which leaves an address on this machine where
    // nothing is listening. Connecting to it fails without needing a network.
    auto gone = Must(net::LoopbackServer::Start(std::make_unique<httplib::Server>()));
    closed = gone->BaseURL() + "/x";
  }
  addScript("gone", "export function meta(){return {name:'gone', sources:{v:'" + closed +
                        "'}}}\nexport function render(ctx){ throw new Error('broken'); }");
  feed::Source feed;
  feed.ID = "f-local";
  // An exec feed runs a local command, so the card has to wait for permission before it can
  // render.
  feed.Request.URL = "exec:uptime";
  Must(a->store->SaveFeed(feed));
  addScript("wait", "export function meta(){return {name:'wait', feeds:['f-local']}}\n"
                    "export function render(){return {big:'ran'}}");
  store::HomeView hv{.ID = "two", .Name = "Two", .Scripts = {"gone", "wait"}, .SizeMode = 1};
  hv.SizeBoxes["medium"]["gone"] = {8, 300};
  hv.SizeBoxes["medium"]["wait"] = {8, 300};
  a->set.HomeViews.push_back(hv);
  selectHomeView(*a, "two");
  a->goTo("/");
  ui::Headless h({.size = {1280, 800}, .clock = &clock});
  showPage(h, v);
  ASSERT_TRUE(h.Picture().SavePNG(artefact("card-waiting-for-grant")));
  // The two messages are picked out by their text so that their colours can be compared. The test
  // does not depend on the actual palette values.
  std::optional<ui::LaidText> failed, waiting;
  for (const ui::LaidText& t : h.Texts()) {
    if (t.text.find("broken") != std::string::npos) failed = t;
    if (t.text.starts_with("需要授权")) waiting = t;
  }
  ASSERT_TRUE(failed && waiting);
  EXPECT_NE(waiting->color, failed->color) << "drawn in the failure colour";
  // The waiting script would show "ran" if its render had gone ahead without permission.
  EXPECT_FALSE(h.FindText("ran"));
}

TEST_F(BoardCard, AFailedFetchIsToldByKindWithItsMessageOnTheFullPage) {
  server.answer("/busy", "{}", 503);
  std::string closed;
  {
    auto gone = Must(net::LoopbackServer::Start(std::make_unique<httplib::Server>()));
    closed = gone->BaseURL() + "/x";
  }
  // One server answers with status 503 and the other cannot be reached. Both scripts print
  // ctx.sources.v.error, so the card shows how each kind of failure is worded.
  for (const auto& [id, url] : {std::pair{"busy", server.url("/busy")}, std::pair{"gone", closed}}) {
    addScript(id, std::string("export function meta(){return {name:'") + id + "', sources:{v:'" + url +
                      "'}}}\nexport function render(ctx){return {big:'--', sub:'" + id +
                      " · ' + ctx.sources.v.error}}");
  }
  store::HomeView hv{.ID = "two", .Name = "Two", .Scripts = {"busy", "gone"}, .SizeMode = 1};
  hv.SizeBoxes["medium"]["busy"] = {8, 300};
  hv.SizeBoxes["medium"]["gone"] = {8, 300};
  a->set.HomeViews.push_back(hv);
  selectHomeView(*a, "two");
  struct Case {
    const char* lang;
    std::string busy, gone;
  };
  for (const Case& c : {Case{"zh", "busy · 服务器返回 HTTP 503", "gone · 连不上服务器"},
                        Case{"en", "busy · The server answered HTTP 503", "gone · Cannot reach the server"}}) {
    SCOPED_TRACE(c.lang);
    setLang(c.lang);
    a->saveSettings();  // the language changed: run again
    // The previous language ended on the full page, so the app goes back to the board first.
    a->goTo("/");
    ui::Headless h({.size = {1280, 800}, .clock = &clock});
    showPage(h, v);
    EXPECT_TRUE(h.FindText(c.busy));
    EXPECT_TRUE(h.FindText(c.gone));
    // The raw message contains the server's address, so finding the address on the board would
    // mean that the message had leaked onto a card.
    for (const ui::LaidText& t : h.Texts()) EXPECT_EQ(t.text.find("127.0.0.1"), std::string::npos) << t.text;
    // the full page has both: what failed and the message
    a->goTo("/full/gone");
    showPage(h, v);
    EXPECT_TRUE(h.FindText(c.gone));
    bool listed = false;
    // Compares the start of the message alone, since what follows the address is the system's own
    // wording.
    for (const ui::LaidText& t : h.Texts()) listed |= t.text.starts_with("gone · Get \"" + closed + "\": ");
    EXPECT_TRUE(listed);
  }
  // The language is not part of the app object, so it is set back for the tests that follow.
  setLang("zh");
}

TEST_F(BoardCard, ContextMenuAndActionSheet) {
  pagedCard();
  for (const char* skin : {"", "mac9"}) {
    setSkin(skin);
    ui::Headless h({.size = {1280, 800}});
    h.Settle(v);
    const ui::Rect card = *h.RectOf("card:pg");
    // Button 2 is the secondary one, which opens the context menu where a normal click would open
    // the card.
    h.Click({card.x + 40, card.y + 40}, 2);
    h.Settle(v);
    ASSERT_TRUE(h.Picture().SavePNG(artefact(std::string("card-context-menu") + (*skin ? "-classic" : ""))));
    for (const char* text : {"小", "中", "大", "宽", "迷你", "隐藏图例"}) EXPECT_TRUE(h.FindText(text)) << text;
    // 小 shrinks the card: the box of the view's preset changes in data.json
    h.Click(centre(*h.RectOf("entry:0")));
    h.Settle(v);
    EXPECT_FALSE(a->cardUI.cardMenus["pg"]);
    EXPECT_EQ(dataJSON(dir_)["settings"]["homeViews"].back()["sizeBoxes"]["medium"]["pg"]["height"], 128);
    // Back to large, so that the second skin starts from the same card. The phone part relies on
    // it too: its sheet offers 宽, the size after large.
    setSize(*a, "pg", 2);
  }
  setSkin("");
  // the phone: a long press opens the sheet
  setenv("VELLUMFIELD_PLATFORM", "mobile", 1);
  for (const char* mode : {"light", "dark"}) {
    setThemeMode(mode);
    // A new window state keeps nothing from the desktop part or from the previous theme.
    a->mainWindow = mainWindowState();
    ui::Headless h({.size = {390, 844}, .clock = &clock});
    h.Settle(v);
    const ui::Rect card = *h.RectOf("card:pg");
    // The press is held while the clock moves on a second, with a frame on each side, so the card
    // sees a long press and not a tap.
    h.Press({card.x + 40, card.y + 40});
    h.Frame(v);
    clock.Advance(std::chrono::seconds(1));
    h.Frame(v);
    h.Release({card.x + 40, card.y + 40});
    h.Settle(v);
    EXPECT_TRUE(a->cardUI.sheetOpen) << mode;
    // Letting go after a long press must not also count as a click that opens the card.
    EXPECT_EQ(a->mainWindow.router.Current(), "/");
    ASSERT_TRUE(h.Picture().SavePNG(artefact(std::string("card-action-sheet-") + mode)));
    for (const char* text : {"刷新数据", "切换大小：宽", "隐藏图例", "编辑", "分享脚本", "从首页移除", "取消"})
      EXPECT_TRUE(h.FindText(text)) << text;
    h.Click(centre(h.FindText("取消")->rect));
    h.Settle(v);
    EXPECT_FALSE(a->cardUI.sheetOpen);
  }
  // The variable belongs to the whole process, so later tests would otherwise run as a phone.
  unsetenv("VELLUMFIELD_PLATFORM");
}

}  // namespace
}  // namespace vf
