// Saving and sharing result images: the offered file name, the copy, and the
// save's outcomes through a dialog that the tests answer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "app/app_test_fixture.h"
#include "home/image_save.h"
#include "internal/base/files.h"
#include "internal/platform/file_dialog.h"
#include "look/tr.h"

namespace vf {
namespace {

const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
const std::string jpeg = "\xFF\xD8\xFF\xE0rest";
const std::string gif = "GIF89a rest";
// The length is given because the literal holds NUL bytes, at which a plain conversion would stop
// after "RIFF": 4 + 4 + 8 + 4 = 20.
const std::string webp = std::string("RIFF\0\0\0\0WEBPVP8 rest", 20);

TEST(ImageFilename, CaptionAndExtension) {
  std::string seventy;
  // Each of these characters takes three bytes in UTF-8, so a limit counted in bytes would cut the
  // name far short of 64 characters.
  for (int i = 0; i < 70; ++i) seventy += "图";
  std::string sixtyFour;
  for (int i = 0; i < 64; ++i) sixtyFour += "图";
  struct Case {
    std::string caption, bytes, url, want;
  } cases[] = {
      {"a/b: c?", png, "", "a-b- c.png"},
      {"", jpeg, "https://h/x.png", "wallpaper.jpg"},  // the bytes win over the URL
      {seventy, gif, "", sixtyFour + ".gif"},
      {"  日出 · 海边  ", webp, "", "日出-海边.webp"},
      {"x", "not a picture", "https://h/p/photo.JPEG?s=a.gif", "x.jpeg"},
      {"x", "not a picture", "https://h/a.gif", "x.jpg"},
      {"x", "not a picture", "https://h/dir.png/file", "x.jpg"},  // a slash after the dot
      {"x", "not a picture", "https://h/file", "x.jpg"},
      {"a\\b<c>|d\"", "", "https://h/a.webp", "a-bcd.webp"},
      {" *?<>| ", "", "https://h/a.png", "wallpaper.png"},
      {"GIF87a", "BM not sniffed as ours", "", "GIF87a.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(imageFilename({.URL = c.url, .Caption = c.caption}, c.bytes), c.want);
  }
}

// Replaces the platform's save dialog with one that counts its calls, keeps the options it was
// given and returns the answer a test has set. The kept copy is named "kept.bin", so a ".png" in a
// proposed name can only come from its bytes or the URL.
struct ImageSave : testing::appTest {
  void SetUp() override {
    appTest::SetUp();
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir = std::filesystem::temp_directory_path() / ("vf-image-save-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    kept = (dir / "kept.bin").string();
    // The NUL, the 0xff byte and the reversed line ending would show up a copy made through C
    // strings or in a text mode.
    ASSERT_TRUE(files::WriteFileAtomic(kept, png + std::string("\0\xff\n\r", 4) + "tail", 0600));
    savedDialog = platform::saveFileDialog;
    savedCopy = platform::saveFileCopy;
    platform::saveFileDialog = [this](const Context&, const platform::saveFileOptions& o) -> Result<std::string> {
      ++dialogs;
      asked = o;
      return answer;
    };
  }
  void TearDown() override {
    // The hooks are global and the fake dialog captures this fixture, so they must be put back
    // before it is destroyed.
    platform::saveFileDialog = savedDialog;
    platform::saveFileCopy = savedCopy;
    unsetenv("VELLUMFIELD_OS");
    std::filesystem::remove_all(dir);
    appTest::TearDown();
  }
  std::filesystem::path dir;
  std::string kept;
  int dialogs = 0;
  platform::saveFileOptions asked;
  // An empty path stands for a cancelled dialog, which is what a test gets unless it sets an
  // answer.
  Result<std::string> answer = std::string();
  decltype(platform::saveFileDialog) savedDialog;
  decltype(platform::saveFileCopy) savedCopy;
};

TEST_F(ImageSave, WritesAnIdenticalCopyWhereTheUserChose) {
  const std::string target = (dir / "chosen").string();  // no extension added
  answer = target;
  // The URL says ".jpg" while the bytes are PNG, so the "海- 边.png" expected below also shows that
  // the signature wins.
  saveImageFile(*a, {.URL = "https://h/a.jpg", .Caption = "海: 边", .Local = kept});
  ASSERT_TRUE(settle());
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(asked.title, tr("保存图片"));
  EXPECT_EQ(asked.proposed, "海- 边.png");
  ASSERT_EQ(asked.filters.size(), 1u);
  EXPECT_EQ(asked.filters[0].name, tr("图片文件"));
  EXPECT_EQ(asked.filters[0].exts, (std::vector<std::string>{"jpg", "jpeg", "png", "webp"}));
  EXPECT_EQ(a->status, tr("已保存到 ") + target);
  // The two fallbacks differ, so that two failed reads do not compare as equal.
  EXPECT_EQ(files::ReadFile(target).value_or(""), files::ReadFile(kept).value_or("-"));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The kept copy was written with 0600, so the target's mode comes from the open call, less what
  // the process umask removes.
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // Over a longer file: truncated, not appended to.
  ASSERT_TRUE(files::WriteFileAtomic(target, std::string(4096, 'z')));
  // The kept copy has 12 + 4 + 4 = 20 bytes; without truncation 4076 of the old "z" bytes would
  // remain after it.
  saveImageFile(*a, {.Local = kept});
  ASSERT_TRUE(settle());
  EXPECT_EQ(files::ReadFile(target).value_or(""), files::ReadFile(kept).value_or("-"));
}

TEST_F(ImageSave, CancelFailuresAndNoKeptCopy) {
  struct Case {
    const char* name;
    std::string local;
    Result<std::string> answer;
    // Zero means the save ended before asking: with no kept copy, or one that cannot be read, the
    // user is not sent through a dialog in vain.
    int dialogs;
    std::string statusPrefix;  // "" : the status stays "before"
  } cases[] = {
      {"cancelled", kept, std::string(), 1, ""},
      {"no kept copy", "", std::string("/tmp/never"), 0, tr("图片不能显示")},
      {"kept copy unreadable", (dir / "gone.png").string(), std::string("/tmp/never"), 0, tr("保存失败：")},
      {"dialog failed", kept, Error("no display"), 1, tr("保存失败：") + "no display"},
      {"target unwritable", kept, (dir / "no" / "such" / "x.png").string(), 1, tr("保存失败：")},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs = 0;
    answer = c.answer;
    a->status = "before";
    saveImageFile(*a, {.URL = "u", .Local = c.local});
    ASSERT_TRUE(settle());
    EXPECT_EQ(dialogs, c.dialogs);
    if (c.statusPrefix.empty()) {
      EXPECT_EQ(a->status, "before");
    }
    else EXPECT_TRUE(a->status.starts_with(c.statusPrefix)) << a->status;
  }
  // Two rows offer this path as an answer but must fail before the dialog, so nothing may have
  // written it.
  EXPECT_FALSE(files::Exists("/tmp/never"));
}

TEST_F(ImageSave, PhonesUseTheirOwnSave) {
  // Must be set before the save starts, since the platform is looked up while the task is being
  // built.
  setenv("VELLUMFIELD_OS", "android", 1);
  std::string gotPath, gotName;
  platform::saveFileCopy = [&](const Context&, const std::string& path, const std::string& name) -> Result<std::string> {
    gotPath = path;
    gotName = name;
    return std::string("/storage/Pictures/x.png");
  };
  saveImageFile(*a, {.Caption = "猫", .Local = kept});
  ASSERT_TRUE(settle());
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(gotPath, kept);
  EXPECT_EQ(gotName, "猫.png");
  // The path shown is the one the phone's save returned, as the app did not choose it.
  EXPECT_EQ(a->status, tr("已保存到 ") + "/storage/Pictures/x.png");
}

}  // namespace
}  // namespace vf
