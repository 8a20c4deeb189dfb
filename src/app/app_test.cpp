/*
 * Checks how the app starts on its data folder, saves settings, chooses home scripts and decides
 * between light and dark, along with a few free helpers. The App tests begin with an app the
 * fixture has already opened on a new temporary folder, so a test that needs a second start opens
 * it again on the same folder. The helper tests use plain TEST and need no app.
 */
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_test_fixture.h"
#include "scripts/builtins.h"
#include "look/skin.h"

namespace vf {
namespace {

using testing::appTest;

using App = appTest;

// Inode and modification time stand beside the bytes so that a rewrite with identical content can
// still be noticed.
struct fileStamp {
  std::string data;
  ino_t ino = 0;
  int64_t mtimeNs = 0;
  bool operator==(const fileStamp&) const = default;
};

fileStamp stampOf(const std::filesystem::path& p) {
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0) return {};
  return {Must(files::ReadFile(p)), st.st_ino, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

// The first start installs the built-ins; the second changes nothing.
TEST_F(App, AFreshDataFolderIsSeededOnceAndLeftAloneAfter) {
  const auto path = dir_ / "data.json";
  const fileStamp first = stampOf(path);
  ASSERT_FALSE(first.data.empty());
  const auto stored = a->store->Scripts();
  for (const scripts::Builtin& b : scripts::Builtins()) {
    auto s = a->store->Script(b.ID);
    ASSERT_TRUE(s) << b.ID;
    EXPECT_TRUE(s->Home) << b.ID;
    EXPECT_EQ(s->Origin, "builtin") << b.ID;
    EXPECT_EQ(s->Source, b.Source) << b.ID;
  }
  // The built-in widget scripts, data tables and component, nothing else.
  size_t tables = 0, bars = 0;
  for (const auto& s : stored) {
    tables += s.IsTable() ? 1 : 0;
    bars += s.IsBar() ? 1 : 0;
  }
  EXPECT_EQ(tables, 2u);
  EXPECT_EQ(bars, 1u);
  EXPECT_EQ(stored.size(), scripts::Builtins().size() + tables + bars);
  EXPECT_FALSE(a->store->Series("weight").empty());

  // SetUp made the first start; open() closes that app and starts another on the same folder.
  open();
  EXPECT_EQ(stampOf(path), first);
}

TEST_F(App, ABrokenDataFileStopsTheStart) {
  a.reset();
  Must(files::WriteFileAtomic(dir_ / "data.json", "{not json"));
  auto r = newApp(dir_, {.clock = &clock, .secrets = secrets_});
  ASSERT_FALSE(r);
}

TEST_F(App, SaveSettingsWritesAndRunsEveryCardAgain) {
  // The finished run has to leave runs, so the card runs again, while shown keeps its "1".
  a->runs["w"] = runState{.res = engine::Result{.Big = "1"}};
  a->set.WeightUnit = "lb";
  a->saveSettings();
  EXPECT_EQ(a->store->Settings().WeightUnit, "lb");
  EXPECT_TRUE(a->runs.empty());
  EXPECT_EQ(a->shown.at("w").res.Big, "1");
}

TEST_F(App, HomeScriptsAreTheMarkedOnesThatRunHere) {
  for (const auto& s : a->store->Scripts()) Must(a->store->ForgetScript(s.ID));
  addScript("here", "export function meta() { return {name: 'H'}; }\nexport function render() { return {}; }\n");
  addScript("phone", "export function meta() { return {name: 'P', platforms: ['mobile']}; }\n"
                     "export function render() { return {}; }\n");
  // Built by hand because addScript sets Home, and this script must stay unmarked.
  store::Script off{.ID = "off", .Name = "off", .Source = "export function meta() { return {name: 'O'}; }"};
  Must(a->store->SaveScript(off));
  std::vector<std::string> ids;
  for (const auto& s : a->homeScripts()) ids.push_back(s.ID);
  EXPECT_THAT(ids, ::testing::ElementsAre("here"));
}

TEST(OriginOf, PluginsThenStoredThenBuiltinIds) {
  struct row {
    store::Script s;
    std::string want;
  };
  // A plugin- id beats a stored Origin; with no Origin the id decides.
  for (const row& r : {
           row{{.ID = "plugin-x", .Origin = "user"}, "plugin"},
           row{{.ID = "mine", .Origin = "community"}, "community"},
           row{{.ID = scripts::Builtins().front().ID}, "builtin"},
           row{{.ID = "vf-ping"}, "builtin"},
           row{{.ID = "mine"}, "user"},
       }) {
    EXPECT_EQ(originOf(r.s), r.want) << r.s.ID;
  }
}

TEST(ClampF, LowThenHigh) {
  EXPECT_EQ(clampF(5, 0, 1), 1.0f);
  EXPECT_EQ(clampF(-1, 0, 1), 0.0f);
  EXPECT_EQ(clampF(0.5, 2, 1), 1.0f);  // low above high gives high
  // Comparisons with NaN are false, so neither bound replaces it.
  EXPECT_TRUE(std::isnan(clampF(std::nan(""), 0, 1)));
}

TEST(FmtTime, MonthDayHourMinuteInLocalTime) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer getenv returned.
  const std::string saved = old ? old : "";
  ::setenv("TZ", "UTC-8", 1);
  ::tzset();
  // POSIX reverses the sign: "UTC-8" is eight hours ahead of UTC, so the epoch reads 08:00.
  EXPECT_EQ(fmtTime(0), "01-01 08:00");
  EXPECT_EQ(fmtTime(1'700'000'000'000), "11-15 06:13");
  if (old) ::setenv("TZ", saved.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

TEST_F(App, EffectiveDarkFollowsSkinThenThemeMode) {
  struct row {
    const char *skin, *mode;
    bool lastDark, want;
  };
  // A skin beats the mode, and an empty mode falls back to lastDark.
  for (const row& r : {row{"mac9", "dark", true, false}, row{"", "dark", false, true}, row{"", "light", true, false},
                       row{"", "", true, true}, row{"", "", false, false}}) {
    setSkin(r.skin);
    setThemeMode(r.mode);
    a->lastDark = r.lastDark;
    EXPECT_EQ(a->effectiveDark(), r.want) << r.skin << " " << r.mode;
  }
  // TearDown does not reset the skin or mode, so later tests would inherit them.
  setSkin("");
  setThemeMode("");
}

}  // namespace
}  // namespace vf
