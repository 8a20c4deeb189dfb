// The component full page over a real app: key stepping, pin clamping and
// hidden series, the mode bar, swap options and picker values, the raw
// inspector's texts and JSON, the information rows, and pictures of the
// page in both skins, themes, languages and widths (kept as artefacts).
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "app/drawn_test_fixture.h"
#include "app/components.h"
#include "home/card_menu.h"
#include "home/full/full_view.h"
#include "home/full/info_block.h"
#include "home/full/inspect.h"
#include "home/full/modes.h"
#include "internal/ui/headless.h"
#include "look/skin.h"
#include "shell/routes.h"

namespace vf {
namespace {

using testing::artefact;
using testing::centre;
using testing::resultOf;

// Builds a script's source by joining text. The result is a JavaScript expression and meta is bare
// fields without braces, such as "icon:'wallet'", added after the name. Nothing is escaped, so a
// name must not hold a single quote.
std::string resultScript(const std::string& name, const std::string& result, const std::string& meta = "") {
  return "export function meta(){return {name:'" + name + "'" + (meta.empty() ? "" : ", " + meta) +
         "}}\nexport function render(){return " + result + "}\n";
}

// One appearance to draw the page in. The name becomes part of the picture's file name, so it must
// differ between looks; an empty skin stands for the default one.
struct Look {
  const char* name;
  const char* skin;
  const char* mode;
  const char* lang;
  float w, h;
};

// Runs the real window view over the fixture's app. Tests set state in the app directly, draw, and
// then look for texts and keyed rectangles in the drawn frame.
struct FullPage : testing::drawnAppTest {
  void wear(const Look& l) {
    setSkin(l.skin);
    setThemeMode(l.mode);
    setLang(l.lang);
    // A new window state gives each look its own navigation. The rest of the app, a->full
    // included, carries over, so tests reset there what they depend on.
    a->mainWindow = mainWindowState();
  }
  // Reads the app anew on each draw, so state changed between two draws shows in the next one.
  ui::View v = [this](ui::Frame& f) { view(f, *a); };
  void open(ui::Headless& h, const std::string& id) {
    a->goTo("/full/" + id);
    h.Settle(v);
  }
  // The inspected point of a script's full page, made as -1 (no point) on first use. The key has
  // the prefix "full:", whereas pins go by the bare id.
  int& sel(const std::string& id) { return a->home.sels.try_emplace("full:" + id, -1).first->second; }
  int& pin(const std::string& id) { return a->full.pinnedSels.try_emplace(id, -1).first->second; }
};

TEST_F(FullPage, KeysStepThroughFivePoints) {
  addScript("five", resultScript("five", "{big:'9', chart:{type:'line', series:[{name:'a', points:[1,2,3,4,5]}]}}"));
  ui::Headless h({.size = {1280, 800}});
  open(h, "five");
  struct Step {
    ui::Key key;
    int from, want;
  };
  // From no point (-1), Left enters at the last of the five and Right at the first. At either end
  // a step stays put: Right from 4 gives 4 and Left from 0 gives 0.
  for (const Step& s : std::vector<Step>{{ui::Key::Left, -1, 4},
                                         {ui::Key::Right, -1, 0},
                                         {ui::Key::Home, 2, 0},
                                         {ui::Key::End, 2, 4},
                                         {ui::Key::Right, 4, 4},
                                         {ui::Key::Left, 3, 2},
                                         {ui::Key::Left, 0, 0},
                                         {ui::Key::End, -1, 4}}) {
    // Both start from the same point, as a key is expected to move the selection and the pin
    // together; setting them also keeps the rows independent of each other.
    sel("five") = pin("five") = s.from;
    h.host().PointerMove({5, 795});  // the pointer away from the chart
    h.KeyPress(s.key);
    h.Frame(v);
    EXPECT_EQ(sel("five"), s.want) << int(s.key) << " from " << s.from;
    EXPECT_EQ(pin("five"), s.want);
  }
  // End puts the last point's value in the headline
  EXPECT_TRUE(h.FindText("5.00"));
}

TEST_F(FullPage, PinBeyondAShrunkChartMovesToItsLastPoint) {
  addScript("six", resultScript("six", "{big:'x', chart:{type:'line', series:[{points:[1,2,3,4,5,6.5]}]}}"));
  ui::Headless h({.size = {1280, 800}});
  // Set before the first draw, as a chart that once had ten or more points would leave it. Six
  // points allow positions 0 to 5, so 9 must become 5, whose value 6.5 reads "6.50" in the
  // headline.
  pin("six") = 9;
  open(h, "six");
  EXPECT_EQ(pin("six"), 5);
  EXPECT_EQ(sel("six"), 5);
  EXPECT_TRUE(h.FindText("6.50"));
  EXPECT_TRUE(h.FindText("取消固定"));
  h.Click(centre(*h.RectOf("unpin:six")));
  h.Settle(v);
  // pin() makes a missing entry -1, so this holds whether the click resets the pin or removes it.
  // The headline then goes back to the big text.
  EXPECT_EQ(pin("six"), -1);
  EXPECT_TRUE(h.FindText("x"));
}

TEST_F(FullPage, HidingSeries) {
  // Copied out, because the result it comes from is gone at the end of the statement.
  const engine::Chart c =
      *resultOf(R"({"chart":{"series":[{"name":"a","points":[1]},{"name":"b","points":[2]}]}})").Chart;
  struct Case {
    std::set<int> hidden;
    std::vector<std::string> names;
  };
  // Hiding both series gives both back, since a chart without series is not allowed; the other
  // rows drop just the hidden position.
  for (const Case& k : std::vector<Case>{{{}, {"a", "b"}}, {{0}, {"b"}}, {{1}, {"a"}}, {{0, 1}, {"a", "b"}}}) {
    std::vector<std::string> got;
    for (const auto& s : withoutHidden(c, k.hidden).Series) got.push_back(s.Name);
    EXPECT_EQ(got, k.names);
  }
  std::set<int> hidden;
  // Hiding 0 leaves {0}. Hiding 1 as well would leave none of the two visible and is refused, and
  // toggling 0 again shows it and empties the set.
  toggleSeries(hidden, 0, 2);
  toggleSeries(hidden, 1, 2);  // the last visible one stays
  EXPECT_EQ(hidden, std::set<int>{0});
  toggleSeries(hidden, 0, 2);
  EXPECT_TRUE(hidden.empty());
}

TEST_F(FullPage, HeroTextOfTheInspectedPoint) {
  const engine::Result r = resultOf(
      R"({"big":"B","chart":{"type":"candle","candles":[{"o":1,"h":3,"l":0.5,"c":2.25}]}})");
  int i = 0, none = -1, out = 3;
  // A candle's value is its close, here 2.25. There is one candle, so both -1 and 3 are outside
  // and give the big text.
  EXPECT_EQ(heroText(&i, r), "2.25");
  EXPECT_EQ(heroText(&none, r), "B");
  EXPECT_EQ(heroText(&out, r), "B");
  const engine::Result p = resultOf(
      R"({"big":"B","chart":{"type":"panels","panels":[{"series":[{"points":[1]},{"points":[7,8]}]}]}})");
  // Position 1 exists only in the panel's longer series, {7, 8}; the first series has a single
  // point. So the headline must come from the longer one.
  int one = 1;
  EXPECT_EQ(heroText(&one, p), "8.00");
}

TEST_F(FullPage, SwapOptionsAndPickerValues) {
  struct Swap {
    const char* result;
    std::vector<std::string> want;
  };
  // Each list that is not empty starts with the result's own type, which componentSwapPicker
  // relies on to clear the style at position 0. A plotted line and a bare big text offer nothing.
  for (const Swap& c : std::vector<Swap>{
           {R"({"chart":{"type":"line","series":[{"points":[1]}]}})", {}},
           {R"({"chart":{"type":"barh","series":[{"points":[3,1]}]}})", {"barh", "donut"}},
           {R"({"progressBar":{"items":[{"name":"a","value":1,"max":2}]}})", {"progressBar", "progressRing"}},
           {R"({"chart":{"type":"gauge","gauge":{"used":1,"limit":4}}})", {"gauge", "progressBar"}},
           {R"({"chart":{"type":"table","table":{"columns":[{"key":"a"},{"key":"b"}],"rows":[["1","2"]]}}})",
            {"table", "kv"}},
           {R"({"big":"1"})", {}},
       }) {
    EXPECT_EQ(visualSwapOptions(resultOf(c.result)), c.want) << c.result;
  }
  const engine::ProgressBar neon{.Style = {.Style = "neon"}}, plain{};
  EXPECT_EQ(progressBarStyleValue(neon, ""), "neon");
  EXPECT_EQ(progressBarStyleValue(plain, ""), "solid");
  EXPECT_EQ(styleUnderView("view:progressBar", "segmented"), "view:progressBar:segmented");
  EXPECT_EQ(styleUnderView("", "segmented"), "segmented");
  engine::ClockSpec zones{.Zones = {{.Label = "UTC"}}};
  EXPECT_EQ(clockStyleOptions(&zones).size(), 4u);
  EXPECT_EQ(clockStyleOptions(nullptr).size(), 3u);
  // Without a clock there is no "world" option, yet clockStyleValue passes the stored "world"
  // through unchanged; optionIndex then settles on the first option.
  EXPECT_EQ(optionIndex(clockStyleOptions(nullptr), clockStyleValue(nullptr, "world")), 0);
  const engine::Chart ring = *resultOf(R"({"chart":{"type":"progressRing","progress":[{"name":"a","value":1}]}})").Chart;
  EXPECT_EQ(matrixStyleValue(ring, ""), "gradient");
  const engine::Chart candle = *resultOf(R"({"chart":{"type":"candle"}})").Chart;
  EXPECT_EQ(chartStyleValue(candle, "ohlc"), "ohlc");
  std::vector<styleOption> candleOpts{{"candle", ""}, {"hollow", ""}, {"close", ""}};
  // chartStyleValue accepts "ohlc" for candles even where the options on offer lack it, so the
  // picker shows the first one.
  EXPECT_EQ(optionIndex(candleOpts, "ohlc"), 0);
  EXPECT_EQ(effectiveFullMode(1, false), 0);
  EXPECT_EQ(effectiveFullMode(1, true), 1);
}

TEST_F(FullPage, SetCardStyleKeepsMemoryAndSettingsInStep) {
  setCardStyle(*a, "s", "view:donut");
  EXPECT_EQ(a->styles["s"], "view:donut");
  // Read from the store and not from a->set, which shows that the save was accepted.
  EXPECT_EQ(a->store->Settings().CardStyles["s"], "view:donut");
  setCardStyle(*a, "s", "");
  // Asked with contains, as [] would create the very entry that must be gone.
  EXPECT_FALSE(a->styles.contains("s"));
  EXPECT_FALSE(a->store->Settings().CardStyles.contains("s"));
}

TEST_F(FullPage, RawTypeTextAndJSON) {
  struct Case {
    const char* result;
    const char* type;
  };
  // A progress bar wins over a chart beside it, the type "progress" reads as "progressBar", a
  // chart without a type counts as a line, and a result without a widget has no type, which
  // rawTypeText shows as a dash.
  for (const Case& c : std::vector<Case>{
           {R"({"chart":{"type":"line"},"progressBar":{"items":[{"name":"a","value":1}]}})", "progressBar"},
           {R"({"chart":{"type":"progress"}})", "progressBar"},
           {R"({"chart":{}})", "line"},
           {R"({"big":"1"})", ""}}) {
    EXPECT_EQ(rawType(resultOf(c.result)), c.type) << c.result;
  }
  EXPECT_EQ(rawTypeText(resultOf(R"({"big":"1"})")), "—");
  EXPECT_EQ(rawTypeText(resultOf(R"({"chart":{"type":"donut"}})")), "环形占比 (donut)");
  // The characters <, > and & are there to pin down how the JSON writes them; the log line added
  // below must not appear in it.
  engine::Result r = resultOf(R"({"big":"<1>","sub":"IP & Network","chart":{"type":"line","series":[{"name":"a","points":[1,2.5]}]}})");
  r.Logs = {"a log line"};
  r.DataAt = 1700000000000;
  const std::string got = rawJSON(r);
  EXPECT_EQ(got.find("a log line"), std::string::npos);
  // The path is relative, so the test has to run from the directory that holds home. A file that
  // cannot be opened reads as empty and fails the comparison, since the text compared with it ends
  // in a newline.
  std::ifstream in("home/testdata/raw_result.json");
  const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got + "\n", golden);
}

TEST_F(FullPage, RawSourcesInByteOrder) {
  engine::Meta m;
  // Filled as b, a, c and expected as a, b, c. Fallbacks are only counted: the two of a give "+2".
  m.Sources["b"] = {.URL = "https://b"};
  m.Sources["a"] = {.URL = "https://a", .Fallbacks = {{.URL = "https://a2"}, {.URL = "https://a3"}}};
  m.Sources["c"] = {.URL = "https://c"};
  EXPECT_EQ(rawSourceLines(m),
            (std::vector<std::string>{"a: https://a（+2 个备选源）", "b: https://b", "c: https://c"}));
}

TEST_F(FullPage, InformationRows) {
  auto titles = [&](const store::Script& s, const engine::Meta& m) {
    std::vector<std::string> out;
    for (const row& r : infoRows(*a, s, m)) out.push_back(r.title);
    return out;
  };
  const store::Script plain{.ID = "u1", .Home = true, .Origin = "user"};
  EXPECT_EQ(titles(plain, {}), (std::vector<std::string>{"来源", "平台", "图标", "首页显示", "数据"}));
  engine::Meta probe;
  probe.NetProbe = engine::NetProbeConfig{};
  probe.Feeds = {"f1", "f2"};
  // Finds a row by its title, because optional rows shift the positions. "(none)" tells a missing
  // row from one with an empty note.
  auto noteOf = [&](const std::string& title) {
    for (const row& r : infoRows(*a, plain, probe))
      if (r.title == title) return r.note;
    return std::string("(none)");
  };
  EXPECT_EQ(noteOf("数据源"), "f1、f2");
  // The rounds are not set yet, so the text shows the default of 12; the 3 set below replaces it.
  EXPECT_EQ(noteOf("网络探测"), "12 轮连通性 + 网站分流");
  probe.NetProbe->Rounds = 3;
  EXPECT_EQ(noteOf("网络探测"), "3 轮连通性 + 网站分流");
  // The prefix is "plugin-" with its hyphen: "pluginx" does not count as a plugin and is described
  // by its origin instead.
  EXPECT_EQ(originText({.ID = "plugin-x"}, {.Version = "2"}), "本地插件 · plugin-x · v2");
  EXPECT_EQ(originText({.ID = "pluginx", .Origin = "user"}, {}), "自建");
  EXPECT_EQ(onOff(true), "是");
}

// The status line of the full page speaks of what was done on that page: a
// removal on the board does not follow the user to another card.
TEST_F(FullPage, StatusLineOfAnotherPageStaysBehind) {
  addScript("kept", resultScript("Kept", "{big:'1'}"));
  addScript("gone", resultScript("Gone", "{big:'2'}"));
  ui::Headless h({.size = {1280, 800}});
  removeFromHome(*a, *a->store->Script("gone"));
  const std::string removed = a->status;
  // Stops here on an empty text, as the search for it below would then prove nothing.
  ASSERT_FALSE(removed.empty());
  open(h, "kept");
  EXPECT_FALSE(h.FindText(removed));
  // One set on the page itself shows there.
  a->status = tr("已复制 JSON");
  h.Settle(v);
  EXPECT_TRUE(h.FindText(tr("已复制 JSON")));
}

// "Reset data" asks once more as every confirmation does: armed (the icon
// shown active on a phone), it drops the arming and its line on Escape,
// which then goes nowhere else, on a press elsewhere, after seconds and with
// its page; the second click of a double click resets nothing. A deliberate
// press after the armed label showed resets.
TEST_F(FullPage, ResetDataConfirmsLikeEveryConfirmation) {
  using namespace std::chrono_literals;
  addScript("rs", resultScript("Rs", "{big:'1'}"));
  const std::string asked = tr("再点一次「确认重置」才会清空这个脚本的数据"), done = tr("已重置，下次打开会重新取数");
  // One width on each side of 640: the wide page has a labelled button, the phone an icon with
  // another key.
  for (const float w : {1280.f, 390.f}) {
    SCOPED_TRACE(w);
    const bool phone = w < 640;
    const std::string key = phone ? "reset-icon:rs" : "reset:rs";
    a->mainWindow = mainWindowState();
    a->status.clear();
    // Shares the fixture's clock, so advancing it lets the arming run out without waiting.
    ui::Headless h({.size = {w, 800}, .clock = &clock});
    // Puts a page before the script's in the history, so an Escape that goes back has somewhere to
    // go and shows in the router's index.
    a->goTo("/");
    h.Settle(v);
    open(h, "rs");
    const int index = a->mainWindow.router.Index();
    // Looks the rectangle up for each press, since the armed label can change the button's size.
    // The ASSERT leaves only this lambda and not the test.
    auto press = [&] {
      ASSERT_TRUE(h.RectOf(key));
      h.Click(centre(*h.RectOf(key)));
      h.Settle(v);
    };
    // A phone shows no label to look for, so there the status line alone tells that the button is
    // armed.
    auto armed = [&] { return a->status == asked && (phone || h.FindText(tr("确认重置"))); };
    // The ways to disarm run one after another in the same window, so each has to end on the
    // script's page, ready for the next press.
    const std::vector<std::pair<const char*, std::function<void()>>> drops{
        {"Escape",
         [&] {
           h.KeyPress(ui::Key::Escape);
           h.Settle(v);
           EXPECT_EQ(a->mainWindow.router.Index(), index) << "the Escape went back as well";
         }},
        {"a press elsewhere",
         [&] {
           h.Click(centre(h.FindText("Rs")->rect));
           h.Settle(v);
         }},
        {"seconds", [&] {
           clock.Advance(6s);
           h.Settle(v);
         }},
        {"the page left and came back", [&] {
           a->goTo("/");
           h.Settle(v);
           // Goes back to the earlier history entry and does not open the page anew, so index
           // still holds for the last check.
           a->mainWindow.router.Back(1);
           h.Settle(v);
         }},
    };
    for (const auto& [name, drop] : drops) {
      SCOPED_TRACE(name);
      pause();
      press();  // arms, never resets
      EXPECT_TRUE(armed());
      drop();
      EXPECT_FALSE(h.FindText(tr("确认重置")));
      // On a phone this is the check that counts, as the label is not expected there even while
      // armed.
      EXPECT_NE(a->status, asked);
      EXPECT_EQ(a->mainWindow.router.Current(), "/full/rs");
    }
    pause();
    press();
    ASSERT_TRUE(armed());
    // One second is well within the arming time, so the press below meets an armed button and is
    // ignored for being the second of a double click, not for want of arming.
    clock.Advance(1s);
    const ui::Point p = centre(*h.RectOf(key));
    h.Press(p, 1, 0, 2);  // a double click's second
    h.Release(p);
    h.Settle(v);
    EXPECT_TRUE(armed());
    pause();
    press();
    EXPECT_EQ(a->status, done);
    EXPECT_FALSE(h.FindText(tr("确认重置")));
    h.KeyPress(ui::Key::Escape);  // nothing armed: the window's Back
    h.Settle(v);
    // One step back shows that the reset left nothing armed that would take the Escape for itself.
    EXPECT_EQ(a->mainWindow.router.Index(), index - 1);
  }
}

TEST_F(FullPage, UnknownScript) {
  ui::Headless h({.size = {1280, 800}});
  // An id without a script still opens the page, which then shows a message in place of a card.
  open(h, "nope");
  EXPECT_TRUE(h.FindText("没有这个脚本"));
}

// ---- pictures ----

const std::vector<Look> looks{{"desktop-default-light-zh", "", "light", "zh", 1400, 900},
                              {"desktop-default-dark-en", "", "dark", "en", 1400, 900},
                              {"desktop-classic-zh", "mac9", "light", "zh", 1400, 900},
                              {"desktop-default-light-1280-en", "", "light", "en", 1280, 800},
                              {"phone-default-light-zh", "", "light", "zh", 390, 844},
                              {"phone-default-dark-en", "", "dark", "en", 390, 844},
                              {"phone-classic-zh", "mac9", "light", "zh", 390, 844}};

TEST_F(FullPage, TwoSeriesChartPinnedWithOneSeriesHidden) {
  addScript("two", resultScript("two",
                                "{big:'128', sub:'近五天', chart:{type:'line', labels:['一','二','三','四','五'], "
                                "series:[{name:'收入', points:[3,1,4,1,5]},{name:'支出', points:[2,7,1,8,2]}]}}",
                                "icon:'wallet', inputs:[{metric:'spend', label:'花费', unit:'元', step:1}]"));
  for (const Look& l : looks) {
    SCOPED_TRACE(l.name);
    wear(l);
    pin("two") = 2;
    // With no selection of its own, the page has to take the inspected point from the pin.
    sel("two") = -1;
    // Hides the second series. Position 2 of the first holds 4, hence the "4.00" below; the hidden
    // series has 1 there.
    a->full.hiddenSeries["two"] = {1};
    ui::Headless h({.size = {l.w, l.h}});
    open(h, "two");
    ASSERT_TRUE(h.Picture().SavePNG(artefact(std::string("full-chart-") + l.name)));
    EXPECT_TRUE(h.FindText("4.00"));  // the pinned point of the first series
    // The chip of the hidden series stays in the legend, or there would be no way to bring that
    // series back by itself.
    EXPECT_TRUE(h.RectOf("leg:two:1"));
    EXPECT_TRUE(h.FindText(l.lang == std::string("en") ? "Show all" : "全部显示"));
  }
  setLang("zh");
}

TEST_F(FullPage, ProgressPickersRawTableAndInformation) {
  addScript("prog", resultScript("prog",
                                 "{big:'3/4', sub:'本周', progressBar:{items:[{name:'阅读', value:3, max:4},"
                                 "{name:'跑步', value:1, max:2}]}, lines:['第一行说明'], stats:[{label:'完成', value:'4'}]}",
                                 "sources:{b:'https://b.example/x', a:'https://a.example/y'}"));
  for (const Look& l : looks) {
    SCOPED_TRACE(l.name);
    wear(l);
    // The look before this one ended in raw mode with the information open, and wear() does not
    // reset a->full.
    a->full.modes["prog"] = 0;
    a->full.aboutOpen = false;
    ui::Headless h({.size = {l.w, l.h}});
    open(h, "prog");
    ASSERT_TRUE(h.Picture().SavePNG(artefact(std::string("full-progress-") + l.name)));
    // Both pickers are expected together: the bar has styles, and its data can also be shown as a
    // ring.
    EXPECT_TRUE(h.RectOf("bar-style"));
    EXPECT_TRUE(h.RectOf("view-pick"));
    // the data table, then the raw mode with the information block open
    a->full.modes["prog"] = 1;
    h.Settle(v);
    ASSERT_TRUE(h.Picture().SavePNG(artefact(std::string("full-table-") + l.name)));
    a->full.modes["prog"] = 2;
    a->full.aboutOpen = true;
    h.Settle(v);
    ASSERT_TRUE(h.Picture().SavePNG(artefact(std::string("full-raw-") + l.name)));
    EXPECT_TRUE(h.RectOf("raw-json:prog"));
    EXPECT_TRUE(h.FindText("a: https://a.example/y"));
  }
  // The status text is compared in Chinese below.
  setLang("zh");
  a->full.modes["prog"] = 2;
  ui::Headless h({.size = {1400, 900}});
  open(h, "prog");
  h.Click(centre(*h.RectOf("copy-json")));
  h.Settle(v);
  EXPECT_EQ(a->status, "已复制 JSON");
  // the information block's link folds it for every page
  h.Click(centre(*h.RectOf("about-toggle")));
  h.Settle(v);
  EXPECT_FALSE(a->full.aboutOpen);
}

TEST_F(FullPage, PickingTheDonutStoresTheView) {
  addScript("bars", resultScript("bars", "{big:'5', chart:{type:'barh', labels:['x','y'], series:[{points:[3,2]}]}}"));
  ui::Headless h({.size = {1400, 900}});
  open(h, "bars");
  // The label of the second view option. Picking it takes position 1 of "barh" and "donut" and so
  // stores "view:donut".
  const auto donut = h.FindText("环形占比");
  ASSERT_TRUE(donut);
  h.Click(centre(donut->rect));
  h.Settle(v);
  // Reads the file on disk, so the choice is shown to have been saved and not just held in memory.
  std::ifstream in(dir_ / "data.json");
  EXPECT_EQ(nlohmann::json::parse(in)["settings"]["cardStyles"]["bars"], "view:donut");
  ASSERT_TRUE(h.Picture().SavePNG(artefact("full-swapped-donut")));
  // the board's card takes the same view
  const engine::Result res = resultOf(R"({"chart":{"type":"barh","labels":["x","y"],"series":[{"points":[3,2]}]}})");
  EXPECT_EQ(resolveComponent(a->styles["bars"], res).view->Type(), "donut");
  // The bar type is the result's own and stays on offer as the first option; picking it erases the
  // entry and does not store "view:barh".
  h.Click(centre(h.FindText("横向柱状图")->rect));
  h.Settle(v);
  EXPECT_FALSE(a->styles.contains("bars"));
}

}  // namespace
}  // namespace vf
