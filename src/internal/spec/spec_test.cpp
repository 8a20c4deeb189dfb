/*
 * Pins Resolve and words to exact results on small hand-built metadata. The lists are mostly
 * compared with ElementsAre, so an extra, missing or reordered entry fails the test. Some tests
 * change m and resolve it again, so their second half keeps the fields set earlier unless m is
 * reset. The expected names and orders mirror the caps tables, and a change there shows up here.
 */
#include "internal/spec/spec.h"

#include <type_traits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vf::spec {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;


// Resolve only asks whether Sources is empty, so one entry is enough to make the network need
// used, whatever its URL.
engine::Meta withSource() {
  engine::Meta m;
  m.Sources["api"].URL = "https://example.test/api";
  return m;
}

TEST(ResolveTest, NothingDeclaredNothingUsed) {
  Resolved r = Resolve(engine::Meta{});
  EXPECT_THAT(r.OS, ElementsAre("macos", "windows", "linux", "android", "ios"));
  EXPECT_THAT(r.Platforms, ElementsAre("desktop", "mobile"));
  EXPECT_THAT(r.Needs, IsEmpty());
  EXPECT_FALSE(r.Declared);
  EXPECT_THAT(r.Problems, IsEmpty());
  EXPECT_FALSE(r.PlatformDependent());
  EXPECT_FALSE(r.DesktopOnly());
  EXPECT_FALSE(r.MobileOnly());

  r = Resolve(withSource());
  EXPECT_THAT(r.Needs, ElementsAre("network"));
  EXPECT_THAT(r.Problems, IsEmpty());
}

TEST(ResolveTest, UsedNeedsMustBeDeclaredOnceAListIsGiven) {
  engine::Meta m = withSource();
  // Present but empty, unlike the absent list in the test above, and that alone turns the used
  // network need into a problem.
  m.Needs = std::vector<std::string>{};
  Resolved r = Resolve(m);
  EXPECT_TRUE(r.Declared);
  EXPECT_THAT(r.Problems, ElementsAre(R"(needs: "network" is used but not declared)"));
}

TEST(ResolveTest, ContradictionsBecomeProblems) {
  engine::Meta m;
  m.Platforms = std::vector<std::string>{"mobile"};
  m.Needs = std::vector<std::string>{"network", "gpu"};
  m.Commands = {"backup"};
  Resolved r = Resolve(m);
  EXPECT_TRUE(r.Declared);
  // The commands bring in a need that rules out android and ios, the very systems "mobile" claims,
  // so the intersection is empty.
  EXPECT_THAT(r.OS, IsEmpty());
  EXPECT_THAT(r.Platforms, IsEmpty());
  // "gpu" is reported and dropped, while "exec" gets in through use alone.
  EXPECT_THAT(r.Needs, ElementsAre("network", "exec"));
  EXPECT_THAT(r.Problems, ElementsAre(R"(needs: "exec" is used but not declared)",
                                      R"(needs: "gpu" is not one of [network files exec key])",
                                      R"(platforms: claims "mobile" but what it uses cannot run there)"));
  EXPECT_TRUE(r.PlatformDependent());
  // False although a desktop need is present, because OS is empty.
  EXPECT_FALSE(r.DesktopOnly());

  m = engine::Meta{};
  // Words are case-sensitive: "Desktop" expands to nothing and so claims nothing. The list itself
  // is not empty, so there is no falling back to all systems.
  m.Platforms = std::vector<std::string>{"Desktop"};
  r = Resolve(m);
  EXPECT_THAT(r.OS, IsEmpty());
  EXPECT_THAT(r.Problems,
              ElementsAre(R"(platforms: "Desktop" is not one of [desktop mobile macos windows linux android ios])"));
}

TEST(ResolveTest, UsageProvidersNarrowTheSystems) {
  engine::Meta m;
  m.Usage = {"claude-code"};
  Resolved r = Resolve(m);
  EXPECT_THAT(r.OS, ElementsAre("macos", "windows", "linux"));
  EXPECT_THAT(r.Platforms, ElementsAre("desktop"));
  EXPECT_THAT(r.Needs, ElementsAre("files"));
  EXPECT_TRUE(r.DesktopOnly());
  EXPECT_TRUE(r.SupportsOS("linux"));
  EXPECT_FALSE(r.SupportsOS("ios"));

  // Usage is still set from above. Each word is judged by itself: "desktop" fits, "ios" is
  // reported and drops out of OS.
  m.Platforms = std::vector<std::string>{"desktop", "ios"};
  r = Resolve(m);
  EXPECT_THAT(r.OS, ElementsAre("macos", "windows", "linux"));
  EXPECT_THAT(r.Problems, ElementsAre(R"(platforms: claims "ios" but what it uses cannot run there)"));
}

TEST(ResolveTest, BadCredentialsAreReportedAndStillUseTheNetwork) {
  engine::Meta m;
  m.Credentials = {Json{{"id", "acct"}, {"type", "magic"}, {"origin", "https://example.test"}}};
  Resolved r = Resolve(m);
  // ASSERT ends the test here on a wrong count, so Problems[0] below is never read from an empty
  // vector.
  ASSERT_EQ(r.Problems.size(), 1u);
  EXPECT_TRUE(r.Problems[0].starts_with("credentials (acct): cred: ")) << r.Problems[0];
  EXPECT_THAT(r.Needs, ElementsAre("network"));

  m.Credentials = {Json{{"id", "acct"}, {"type", "cookie"}, {"origin", "https://example.test"}}};
  EXPECT_THAT(Resolve(m).Problems, IsEmpty());
}

TEST(WordsTest, ShortestWording) {
  EXPECT_THAT(words({"macos", "windows", "linux", "android", "ios"}), ElementsAre("desktop", "mobile"));
  EXPECT_THAT(words({"macos", "windows", "linux", "android"}), ElementsAre("desktop", "android"));
  // Neither family is complete, so both names stay, in table order and not in the order given.
  EXPECT_THAT(words({"ios", "windows"}), ElementsAre("windows", "ios"));
  EXPECT_THAT(words({}), IsEmpty());
}

}  // namespace
}  // namespace vf::spec
