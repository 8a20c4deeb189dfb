// The real program under Xvfb with one card on its board: a right click
// and 大 store a larger box, a weight typed into the card's quick entry and
// 记录 reach data.json, and End on the full page moves the headline to the
// last point. Where to click comes from the same board drawn headless over
// the same data folder at the window's size.
//
// Needs Xvfb, xdotool and ImageMagick's import; skipped when one is missing.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/drawn_test_fixture.h"
#include "internal/ui/headless.h"
#include "shell/routes.h"
#include "shell/xvfb_fixture.h"

namespace vf {
namespace {

using namespace std::chrono_literals;
using namespace testing;

nlohmann::json dataOf(const std::filesystem::path& dir) {
  std::ifstream in(dir / "data.json");
  return nlohmann::json::parse(in, nullptr, false);
}

class CardWindow : public ::testing::Test {
 protected:
  void SetUp() override { ui::EnsureGuiApp(); }
  // The board (or the route) drawn headless over the data folder as it is now.
  std::unique_ptr<app> mirror(const std::string& route = "/") {
    auto a = Must(newApp(dir, {.secrets = std::make_shared<cred::MemoryBackend>()}));
    setLang("zh");
    if (route != "/") a->goTo(route);
    return a;
  }
  std::optional<ui::Rect> rectIn(app& a, const std::string& key, const std::function<void(ui::Headless&)>& input = {}) {
    ui::Headless h({.size = {1280, 800}});
    ui::View v = [&](ui::Frame& f) { view(f, a); };
    h.Settle(v);
    if (input) {
      input(h);
      h.Settle(v);
    }
    return h.RectOf(key);
  }
  bool click(const ui::Point& p, int button = 1) {
    return run("xdotool", {"mousemove", "--window", wid, QString::number(int(p.x)), QString::number(int(p.y)), "click",
                           QString::number(button)},
               env)
        .has_value();
  }
  // The part r of the screen once two shots in a row agree (the program
  // has drawn what it was asked to); empty when it never settles.
  QImage waitStill(const QRect& r) {
    QImage last, now;
    waitFor([&] {
      now = screenshot(env, "card-window-settling.png").copy(r);
      const bool still = !now.isNull() && now == last;
      last = now;
      return still;
    }, 60s);
    return now;
  }
  std::filesystem::path dir;
  QProcessEnvironment env;
  QString wid;
};

using testing::centre;

TEST_F(CardWindow, MenuQuickEntryAndKeysInTheRealProgram) {
#ifndef VF_BINARY
  GTEST_SKIP() << "the program's path is not known to this build";
#else
  if (!haveTools()) GTEST_SKIP() << "Xvfb, xdotool or import is missing";
  if (!std::filesystem::exists(VF_BINARY)) GTEST_SKIP() << "build vellumfield first";
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  dir = data.path().toStdString();
  {
    // seeded once here; only the weight log stays on the board
    auto a = mirror();
    for (store::Script s : a->store->Scripts()) {
      s.Home = s.ID == "weight";
      Must(a->store->SaveScript(s));
    }
  }
  Xvfb x;
  ASSERT_TRUE(x.Start());
  env = x.Env();
  env.insert("VELLUMFIELD_DATA", data.path());
  env.insert("VELLUMFIELD_LANG", "zh");
  runningProgram prog;
  ASSERT_TRUE(prog.Start(VF_BINARY, env)) << "no window appeared";
  wid = prog.Window();
  ASSERT_TRUE(run("xdotool", {"windowmove", wid, "0", "0", "windowsize", wid, "1280", "800"}, env));

  // right click, 大: the box of the card grows in data.json
  auto board = mirror();
  const auto card = rectIn(*board, "card:weight");
  ASSERT_TRUE(card);
  const ui::Point at{card->x + 30, card->y + 30};
  const auto entry = rectIn(*board, "entry:2", [&](ui::Headless& h) { h.Click(at, 2); });
  ASSERT_TRUE(entry);
  const QRect entryRect(int(entry->x), int(entry->y), int(entry->w), int(entry->h));
  // Drawn at the window's new size: the card's right edge is where the mirror has it.
  const int right = int(card->x + card->w), middle = int(card->y + card->h / 2);
  ASSERT_TRUE(waitFor([&] {
    const QImage shot = screenshot(env, "card-window-board.png");
    return frameDrawn(shot) && !near(shot.pixelColor(right - 3, middle), shot.pixelColor(right + 3, middle), 4);
  }, 60s)) << "the board was not drawn at the window's size";
  const QImage beforeMenu = waitStill(entryRect);
  const nlohmann::json before = dataOf(dir)["settings"].value("cardBoxes", nlohmann::json::object());
  ASSERT_TRUE(click(at, 3));
  ASSERT_TRUE(waitFor([&] {
    const QImage now = screenshot(env, "card-window-menu.png");
    return !now.isNull() && now.copy(entryRect) != beforeMenu;
  }, 60s)) << "the card's menu did not open";
  ASSERT_TRUE(click(centre(*entry)));
  EXPECT_TRUE(waitFor([&] { return dataOf(dir)["settings"].value("cardBoxes", nlohmann::json::object()) != before; }, 60s));
  screenshot(env, "card-window-large.png");

  // a weight in the quick entry, then 记录
  board = mirror();
  const auto field = rectIn(*board, "value"), record = rectIn(*board, "record");
  ASSERT_TRUE(field && record);
  const QRect fieldRect(int(field->x), int(field->y), int(field->w), int(field->h));
  const QImage unfocused = waitStill(fieldRect);  // the larger box laid out
  const size_t points = dataOf(dir)["metrics"]["weight"].size();
  ASSERT_TRUE(click(centre(*field)));
  ASSERT_TRUE(waitFor([&] {
    const QImage now = screenshot(env, "card-window-entry.png");
    return !now.isNull() && now.copy(fieldRect) != unfocused;
  }, 60s)) << "the quick entry did not take the focus";
  ASSERT_TRUE(run("xdotool", {"key", "--window", wid, "ctrl+a"}, env));
  ASSERT_TRUE(run("xdotool", {"type", "--window", wid, "71.5"}, env));
  ASSERT_TRUE(click(centre(*record)));
  EXPECT_TRUE(waitFor([&] {
    const auto w = dataOf(dir)["metrics"]["weight"];
    return w.size() == points + 1 && w.back()["v"] == 71.5;
  }, 60s));

  // the full page: End puts the last point in the headline
  auto page = mirror("/full/weight");
  const auto hero = rectIn(*page, "hero");
  ASSERT_TRUE(hero);
  const QRect r(int(hero->x), int(hero->y), int(hero->w), 60);
  const QImage onBoard = screenshot(env, "card-window-before-full.png").copy(r);
  ASSERT_TRUE(click({card->x + card->w / 2, card->y + 20}));
  ASSERT_TRUE(waitFor([&] {
    const QImage now = screenshot(env, "card-window-full.png");
    return !now.isNull() && now.copy(r) != onBoard;
  }, 60s)) << "the full page did not open";
  const QImage first = waitStill(r);
  ASSERT_TRUE(run("xdotool", {"key", "--window", wid, "End"}, env));
  EXPECT_TRUE(waitFor([&] {
    const QImage now = screenshot(env, "card-window-full-end.png");
    return !now.isNull() && now.copy(r) != first;
  }, 60s)) << "the headline did not change after End";
#endif
}

}  // namespace
}  // namespace vf
