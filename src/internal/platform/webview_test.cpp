// The program's side of a login window: the helper process is a stand-in
// shell script here, speaking the same lines, so what is relayed, what a
// helper's death reports and what Close and a wipe send are checked without
// a web engine or a display.
#include "internal/platform/webview.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "internal/base/files.h"

namespace vf::platform {
namespace {

std::string fileText(const std::filesystem::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WebViewHelper : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = webViewHelperPath; }
  void TearDown() override { webViewHelperPath = saved_; }

  // A helper that runs body after taking the open line into "open.json".
  void helper(const std::string& body) {
    const std::filesystem::path script = dir.path() / "helper.sh";
    std::ofstream(script) << "#!/bin/sh\ncd '" << dir.path().string() << "'\nread open\necho \"$open\" > open.json\n"
                          << body << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    webViewHelperPath = script.string();
  }
  // Runs the event loop until done holds; the helper is a real process.
  bool pump(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }
  webLoginOptions options() {
    webLoginOptions o{.session = "cred-x", .storage = dir.path() / "session", .title = "Sign in · X",
                      .url = "https://example.com/login", .doneLabel = "Done", .cancelLabel = "Cancel",
                      .sitesNote = "This sign-in keeps cookies of: example.com"};
    o.navigating = [this](const std::string& u) { seen.push_back("navigating " + u); };
    o.navigated = [this](const std::string& u) { seen.push_back("navigated " + u); };
    o.titleChanged = [this](const std::string& t) { seen.push_back("title " + t); };
    o.loadFinished = [this] { seen.push_back("loaded"); };
    o.closed = [this] { seen.push_back("closed"); };
    o.cancelled = [this] { seen.push_back("cancel"); };
    o.lost = [this](const std::string& why) { seen.push_back("lost " + why); };
    o.done = [this] {
      // The cookies sent before Done are there when it is told.
      std::string names;
      for (const cred::StoredCookie& c : cookies()) names += c.Name + "=" + c.Value + ";";
      seen.push_back("done " + names);
    };
    return o;
  }

  int argc = 1;
  char name[16] = "webview_test";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  files::TempDir dir{"webview-test"};
  std::vector<std::string> seen;
  std::function<std::vector<cred::StoredCookie>()> cookies;
  std::string saved_;
};

TEST_F(WebViewHelper, EventsAreRelayedInOrderAndTheHelperEndsTheLogin) {
  helper(R"(echo '{"event":"cookies","cookies":[{"name":"sid","value":"one","domain":"example.com","path":"/"}]}'
echo '{"event":"navigating","url":"https://example.com/a"}'
echo 'not a message'
echo '{"event":"navigated","url":"https://example.com/a"}'
echo '{"event":"title","title":"Signed in"}'
echo '{"event":"loaded"}'
echo '{"event":"cookies","cookies":[{"name":"sid","value":"two","domain":"example.com","path":"/"},{"name":"b","value":"3","domain":"example.com","path":"/"}]}'
echo '{"event":"done"}'
echo '{"event":"title","title":"after the end"}')");
  auto w = newWebLoginWindow(options());
  ASSERT_TRUE(w) << w.error().Message();
  cookies = (*w)->CookieSource();
  ASSERT_TRUE(pump([&] { return !seen.empty() && seen.back().starts_with("done"); }));
  // Nothing follows the end: no title after it, and no loss when the helper exits.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  pump([&] { return std::chrono::steady_clock::now() > until; });
  EXPECT_EQ(seen, (std::vector<std::string>{"navigating https://example.com/a", "navigated https://example.com/a",
                                            "title Signed in", "loaded", "done sid=two;b=3;"}));
  const std::string open = fileText(dir.path() / "open.json");
  for (const char* part : {R"("op":"open")", R"("session":"cred-x")", R"("title":"Sign in · X")",
                           R"("url":"https://example.com/login")", R"("width":980)", R"("done":"Done")",
                           R"("cancel":"Cancel")", R"("sites":"This sign-in keeps cookies of: example.com")"}) {
    EXPECT_NE(open.find(part), std::string::npos) << part << " in " << open;
  }
}

TEST_F(WebViewHelper, AHelperThatDiesIsALostLoginOnce) {
  helper(R"(echo '{"event":"title","title":"Check"}'
kill -9 $$)");
  auto w = newWebLoginWindow(options());
  ASSERT_TRUE(w);
  ASSERT_TRUE(pump([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"title Check", "lost crashed"}));
}

// Close asks the helper to end; a wipe while the login runs goes to the
// helper (the session stays on disk for it to empty); nothing is reported
// after Close, not even the helper's exit.
TEST_F(WebViewHelper, CloseAndWipeAreSentToTheHelper) {
  helper(R"(while read line; do echo "$line" >> ops; case "$line" in *close*) exit 3;; esac; done)");
  std::filesystem::create_directories(dir.path() / "session");
  auto w = newWebLoginWindow(options());
  ASSERT_TRUE(w);
  ASSERT_TRUE(pump([&] { return std::filesystem::exists(dir.path() / "open.json"); }));
  WipeWebProfile("cred-x", dir.path() / "session");
  ASSERT_TRUE(pump([&] { return fileText(dir.path() / "ops").find("wipe") != std::string::npos; }));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "session"));
  (*w)->Close();
  ASSERT_TRUE(pump([&] { return fileText(dir.path() / "ops").find("close") != std::string::npos; }));
  w->reset();
  // With the helper gone, a wipe removes the folder itself.
  ASSERT_TRUE(pump([&] {
    WipeWebProfile("cred-x", dir.path() / "session");
    return !std::filesystem::exists(dir.path() / "session");
  }));
  EXPECT_EQ(fileText(dir.path() / "ops"), "{\"op\":\"wipe\"}\n{\"op\":\"close\"}\n");
  EXPECT_TRUE(seen.empty());
}

TEST_F(WebViewHelper, AHelperMissingOrUnableToStartEndsTheLogin) {
  webViewHelperPath = (dir.path() / "missing").string();
  auto w = newWebLoginWindow(options());
  ASSERT_FALSE(w);
  EXPECT_TRUE(Is(w.error(), ErrNoWebView));

  const std::filesystem::path broken = dir.path() / "broken";
  std::ofstream(broken) << "#!/nonexistent/interpreter\n";
  std::filesystem::permissions(broken, std::filesystem::perms::owner_all);
  webViewHelperPath = broken.string();
  w = newWebLoginWindow(options());
  ASSERT_TRUE(w);
  ASSERT_TRUE(pump([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, std::vector<std::string>{"lost could not start"});
}

}  // namespace
}  // namespace vf::platform
