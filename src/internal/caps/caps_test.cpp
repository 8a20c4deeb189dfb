/*
 * Checks how the acting system is chosen and how words map to systems and families. The first test
 * passes values straight to resolveOS, so it needs no environment; the second sets real variables
 * and goes through OS() and Platform(). That test changes process-wide state and clears both
 * variables by its end.
 */
#include "internal/caps/caps.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "internal/caps/caps_internal.h"

namespace vf::caps {
namespace {

TEST(CapsTest, ResolveOS) {
  struct Case {
    std::string os, platform, native, want;
  };
  const std::vector<Case> cases = {
      {"IOS", "", "windows", "ios"},
      {"linux", "mobile", "windows", "linux"},  // a known OS wins over the platform
      {" ios", "", "linux", "linux"},           // not trimmed: names no OS
      {"beos", "", "macos", "macos"},
      {"", "Mobile", "windows", "android"},
      {"", "desktop", "windows", "windows"},
      {"", "desktop", "ios", "macos"},
      {"", "mobile", "android", "android"},
      {"", "tablet", "linux", "linux"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveOS(c.os, c.platform, c.native), c.want) << c.os << "|" << c.platform << "|" << c.native;
  }
}

TEST(CapsTest, OSAndPlatformReadTheEnvironmentEachTime) {
  // Cleared first, because an inherited platform value would change the later result with no OS
  // set.
  unsetenv("VELLUMFIELD_PLATFORM");
  setenv("VELLUMFIELD_OS", "IOS", 1);
  EXPECT_EQ(OS(), "ios");
  EXPECT_EQ(Platform(), "mobile");
  unsetenv("VELLUMFIELD_OS");
  // With both variables unset the native name shows through, so this expects a build whose
  // nativeOS is linux.
  EXPECT_EQ(OS(), "linux");
  EXPECT_EQ(Platform(), "desktop");
  setenv("VELLUMFIELD_PLATFORM", "mobile", 1);
  EXPECT_EQ(OS(), "android");
  unsetenv("VELLUMFIELD_PLATFORM");
}

TEST(CapsTest, WordsAndGroups) {
  EXPECT_EQ(Expand("desktop"), (std::vector<std::string>{"macos", "windows", "linux"}));
  EXPECT_EQ(Expand("mobile"), (std::vector<std::string>{"android", "ios"}));
  EXPECT_EQ(Expand("ios"), std::vector<std::string>{"ios"});
  EXPECT_TRUE(Expand("Desktop").empty());
  EXPECT_TRUE(Expand("web").empty());
  EXPECT_EQ(GroupOf("linux"), "desktop");
  EXPECT_EQ(GroupOf("ios"), "mobile");
  // A family word is not a member of its own list.
  EXPECT_EQ(GroupOf("mobile"), "");
  EXPECT_TRUE(ValidNeed("exec"));
  EXPECT_FALSE(ValidNeed("Exec"));
  EXPECT_FALSE(contains({"a", "b"}, "A"));
}

}  // namespace
}  // namespace vf::caps
