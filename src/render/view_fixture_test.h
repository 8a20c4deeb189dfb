#pragma once
// The set-up of headless view tests: a GUI application, the default skin in
// light mode and Chinese texts; the process-wide look is restored afterwards.

#include <gtest/gtest.h>

#include "internal/ui/headless.h"
#include "look/skin.h"
#include "look/tr.h"

namespace vf {

struct ViewTest : ::testing::Test {
  void SetUp() override {
    ui::EnsureGuiApp();
    setSkin("");
    setThemeMode("light");
    setLang("zh");
  }
  void TearDown() override {
    setSkin("");
    setThemeMode("system");
    setLang("zh");
  }
};

}  // namespace vf
