#include "internal/platform/file_dialog.h"

#include <optional>
#include <thread>

#include <QApplication>
#include <gtest/gtest.h>

namespace vf::platform {
namespace {

// A task waiting for a dialog while the interface thread takes no more
// events (the app is quitting) must end with its context, or shutdown,
// which cancels and then joins its tasks, hangs.
TEST(FileDialog, AWaitEndsWithItsContextWhenTheInterfaceThreadTakesNoEvents) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "file_dialog_test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::optional<Result<std::vector<std::string>>> got;
  std::thread task([&, ctx = ctx] { got = openFileDialog(ctx, {.title = "t"}); });
  cancel();
  task.join();
  ASSERT_TRUE(got.has_value());
  ASSERT_FALSE(*got);
  EXPECT_TRUE(Is(got->error(), Canceled));
}

}  // namespace
}  // namespace vf::platform
