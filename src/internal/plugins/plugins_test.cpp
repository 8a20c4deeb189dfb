/*
 * Exercises plugin storage on a real disk: saving, listing, deleting, icon handling, change
 * fingerprints and the choice of data folder, plus SVG validation on plain strings. Fixture tests
 * work in a fresh folder under /tmp that is removed afterwards, and they build their input either
 * through the functions under test or by writing plugin.json and script.js by hand. Table-driven
 * tests compare error messages, so rewording one of those user-visible texts breaks a test here.
 * The aliases of the fixture only give the tests separate suite names.
 */
#include "internal/plugins/plugins.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "internal/base/files.h"

namespace vf::plugins {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const Context bg = Context::Background();

// Its meta() names the plugin "Demo" and has no menubar entry, so it serves both the name fallback
// in ListTest and the refused tray case in SaveTest.
const char* goodScript = R"(export function meta() { return {name: "Demo", version: "1"}; }
export function render() { return {big: "1"}; })";
const char* trayScript = R"(export function meta() { return {name: "Tray", menubar: true}; }
export function render() { return {big: "1"}; })";

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/plugins_test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  void write(const fs::path& rel, std::string_view text) {
    // Creating the parents first lets a test name a nested path inside an empty folder.
    Must(files::MkdirAll((dir / rel).parent_path()));
    Must(files::WriteFileAtomic(dir / rel, text));
  }
  // A plugin folder written by hand.
  void plugin(const std::string& folder, const std::string& manifest, std::string_view script = goodScript) {
    // Going around Save lets tests store manifests that Save refuses, such as an id with a
    // capital.
    write("plugins/" + folder + "/plugin.json", manifest);
    write("plugins/" + folder + "/script.js", script);
  }

  fs::path dir;
};

using SaveTest = TempDir;

// The case with position 201 carries source that is not JavaScript and still expects the position
// message, so the manifest checks must come before the script is run.
TEST_F(SaveTest, ChecksInOrder) {
  std::string zh60, zh61;
  // The character takes three bytes in UTF-8, so 60 of them are 180 bytes. That this name passes
  // and 61 characters fail shows that the limit counts characters, not bytes.
  for (int i = 0; i < 60; ++i) zh60 += "字";
  zh61 = zh60 + "字";
  struct Case {
    const char* what;
    Manifest m;
    std::string source;
    std::string want;  // "" passes
  } cases[] = {
      {"id with a capital",
       {.ID = "Demo", .Name = "x"},
       goodScript,
       "插件 id 只能用小写字母、数字和连字符，2 到 40 个字符"},
      {"id of one character",
       {.ID = "a", .Name = "x"},
       goodScript,
       "插件 id 只能用小写字母、数字和连字符，2 到 40 个字符"},
      {"id that climbs out",
       {.ID = "../x", .Name = "x"},
       goodScript,
       "插件 id 只能用小写字母、数字和连字符，2 到 40 个字符"},
      {"position 201",
       {.ID = "demo", .Name = "x", .Position = 201},
       "not even js",
       "首页位置是 1 到 200 的数字，1 是第一张；不写就排在最后"},
      {"negative position",
       {.ID = "demo", .Name = "x", .Position = -1},
       goodScript,
       "首页位置是 1 到 200 的数字，1 是第一张；不写就排在最后"},
      {"unknown size",
       {.ID = "demo", .Name = "x", .Size = "huge"},
       goodScript,
       "默认尺寸要是 mini、small、medium、large、wide 之一"},
      {"blank name", {.ID = "demo", .Name = "  "}, goodScript, "插件名称为 1 到 60 个字"},
      {"61 characters", {.ID = "demo", .Name = zh61}, goodScript, "插件名称为 1 到 60 个字"},
      {"bad icon", {.ID = "demo", .Name = "x", .Icon = "Star"}, goodScript, "图标名只能用小写字母、数字和连字符"},
      {"syntax error", {.ID = "demo", .Name = "x"}, "export function meta( {", "脚本无法运行：demo.js:1:"},
      {"no render",
       {.ID = "demo", .Name = "x"},
       "export function meta() { return {}; }",
       "脚本无法运行：脚本需要导出 render(ctx)"},
      {"tray without meta",
       {.ID = "demo", .Name = "x", .Menubar = true},
       goodScript,
       "要放进菜单栏，脚本的 meta() 里要写 menubar: true"},
      {"60 characters", {.ID = "demo", .Name = zh60}, goodScript, ""},
      {"tray", {.ID = "tray", .Name = "x", .Menubar = true}, trayScript, ""},
  };
  for (const Case& c : cases) {
    auto r = Save(bg, dir, c.m, c.source);
    if (c.want.empty()) {
      // The streamed operands are evaluated only when the expectation fails, so error() is not
      // called on a success.
      EXPECT_TRUE(r) << c.what << ": " << r.error().Message();
    } else {
      ASSERT_FALSE(r) << c.what;
      // Matching a prefix lets the syntax error case stop at "demo.js:1:" and leave the script
      // engine's own wording open.
      EXPECT_THAT(r.error().Message(), ::testing::StartsWith(c.want)) << c.what;
    }
  }
  // The id "../x" joined to dir/plugins would resolve to dir/x.
  EXPECT_FALSE(fs::exists(dir / "x"));  // nothing escaped the plugins folder
}

TEST_F(SaveTest, WritesManifestAndScript) {
  Manifest m{.ID = "demo", .Name = "Demo <1>", .Home = true, .Size = "wide"};
  ASSERT_TRUE(Save(bg, dir, m, goodScript));
  EXPECT_EQ(
      Must(files::ReadFile(dir / "plugins/demo/plugin.json")),
      "{\n  \"id\": \"demo\",\n  \"name\": \"Demo \\u003c1\\u003e\",\n  \"home\": true,\n  \"size\": \"wide\"\n}\n");
  EXPECT_EQ(Must(files::ReadFile(dir / "plugins/demo/script.js")), goodScript);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "plugins/demo/plugin.json").c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // Reading back must undo the escaping of the name, so the manifest compares equal as a whole.
  auto back = readPlugin(bg, dir / "plugins/demo");
  ASSERT_TRUE(back) << back.error().Message();
  EXPECT_EQ(back->Manifest, m);
}

using ListTest = TempDir;

// A data folder without a plugins folder is a normal state: the listing is empty with no error,
// and the shared icons folder is still reported although it does not exist.
TEST_F(ListTest, NoFolder) {
  Listing l = List(bg, dir);
  EXPECT_THAT(l.Plugins, IsEmpty());
  EXPECT_FALSE(l.Err);
  EXPECT_THAT(IconDirs(dir), ElementsAre(dir / "icons"));
  EXPECT_EQ(Fingerprint(dir), "");
}

// Broken folders are collected into Err while the good ones are still returned. zeta is written
// first but expected second, so the order does not follow creation.
TEST_F(ListTest, OneBrokenPluginHidesNoOther) {
  // The unknown key must not make the manifest fail to parse.
  plugin("zeta", R"({"id": "zeta", "name": "", "unknown": 1})");  // the name comes from meta()
  plugin("alpha", R"({"id": "alpha", "name": "A", "home": true})");
  write("plugins/readme.txt", "a file beside the plugins");
  plugin("wrong", R"({"id": "Wrong", "name": "x"})");
  Listing l = List(bg, dir);
  ASSERT_EQ(l.Plugins.size(), 2u);
  EXPECT_EQ(l.Plugins[0].Manifest.ID, "alpha");
  EXPECT_TRUE(l.Plugins[0].Manifest.Home);
  EXPECT_EQ(l.Plugins[1].Manifest.Name, "Demo");
  EXPECT_EQ(l.Plugins[1].Source, goodScript);
  EXPECT_EQ(l.Plugins[1].Dir, dir / "plugins/zeta");
  ASSERT_TRUE(l.Err);
  // Comparing the whole message also proves that the loose readme.txt is passed over without a
  // complaint.
  EXPECT_EQ(l.Err->Message(), "wrong：plugin.json 的 id 要和文件夹名一样");

  plugin("bad-json", "{");
  Must(files::MkdirAll(dir / "plugins/empty"));
  plugin("no-render", R"({"id": "no-render", "name": "x"})", "export function meta() { return {}; }");
  plugin("typed", R"({"id": "typed", "name": 5})");
  l = List(bg, dir);
  EXPECT_EQ(l.Plugins.size(), 2u);
  ASSERT_TRUE(l.Err);
  const std::string& msg = l.Err->Message();
  EXPECT_THAT(msg, HasSubstr("bad-json：plugin.json 格式不对：json:"));
  // The separators inside the expected pieces pin down the joining: "empty" has one on both sides,
  // "no-render" one after it and "wrong" one before it.
  EXPECT_THAT(msg, HasSubstr("；empty：没有 plugin.json；"));
  EXPECT_THAT(msg, HasSubstr("no-render：脚本需要导出 render(ctx)；"));
  EXPECT_THAT(msg, HasSubstr("typed：plugin.json 格式不对：json: cannot unmarshal"));
  EXPECT_THAT(msg, HasSubstr("；wrong："));
}

// Were the link followed, the id "real" would not match the folder name "linked" and Err would be
// set. The test wants the link skipped silently, and left out of the icon folders too.
TEST_F(ListTest, LinksAreNotPluginFolders) {
  plugin("real", R"({"id": "real", "name": "x"})");
  Must(files::MkdirAll(dir / "elsewhere/linked"));
  fs::create_directory_symlink(dir / "plugins/real", dir / "plugins/linked");
  Listing l = List(bg, dir);
  ASSERT_EQ(l.Plugins.size(), 1u);
  EXPECT_FALSE(l.Err);
  EXPECT_THAT(IconDirs(dir), ElementsAre(dir / "plugins/real/icons", dir / "icons"));
}

TEST_F(ListTest, Delete) {
  plugin("demo", R"({"id": "demo", "name": "x"})");
  // Joined to the plugins folder, ".." would mean the data folder itself and "" the whole plugins
  // folder, so such ids must be refused and not treated as absent plugins.
  for (const char* bad : {"..", "", "a/b", "Demo"}) {
    auto r = Delete(dir, bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().Message(), "插件 id 不对");
  }
  // Deleting a plugin that does not exist counts as success.
  EXPECT_TRUE(Delete(dir, "gone"));
  EXPECT_TRUE(Delete(dir, "demo"));
  EXPECT_FALSE(fs::exists(dir / "plugins/demo"));
  EXPECT_TRUE(fs::exists(dir / "plugins"));
}

TEST(ValidateSVG, Cases) {
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg"><path d="M0 0"/></svg>)";
  // Writing the SVG over the first bytes of a blank string keeps the length at exactly
  // MaxSVGBytes. Trailing spaces are legal after the root element, so this passes and one more
  // space is too much.
  std::string exact(MaxSVGBytes, ' ');
  exact.replace(0, svg.size(), svg);
  struct Case {
    std::string in;
    std::string want;  // "" passes; a prefix of the error otherwise
  } cases[] = {
      {svg, ""},
      {"<?xml version=\"1.0\"?>\n<!-- icon -->\n" + svg, ""},
      {exact, ""},
      {exact + " ", "SVG 太大，最多 32 KB"},
      {"", "SVG 是空的"},
      {"<svg><SCRIPT>x</SCRIPT></svg>", "SVG 里不能有 <script"},
      {"<svg><foreignObject/></svg>", "SVG 里不能有 <foreignobject"},
      {R"x(<svg><a href="JavaScript:alert(1)"/></svg>)x", "SVG 里不能有 javascript:"},
      {R"(<svg onload="x"/>)", "SVG 里不能有事件属性"},
      {R"(<svg><g ONCLICK="x"/></svg>)", "SVG 里不能有事件属性"},
      {R"(<svg><g xlink:onmouse="x"/></svg>)", "SVG 里不能有事件属性"},
      {R"(<svg><g data-on="x" fill="none"/></svg>)", ""},
      {R"(<svg:svg xmlns:svg="http://www.w3.org/2000/svg"/>)", ""},
      {"<html><svg/></html>", "根元素必须是 svg"},
      {"<!-- nothing -->", "SVG 格式不对"},
      {"<svg><g></svg>", "SVG 格式不对："},
      {"<svg", "SVG 格式不对："},
  };
  // SCRIPT, JavaScript: and ONCLICK show that matching ignores case. For event attributes the name
  // after the namespace prefix counts: xlink:onmouse is refused, while data-on passes.
  for (const Case& c : cases) {
    auto r = ValidateSVG(c.in);
    if (c.want.empty()) {
      EXPECT_TRUE(r) << c.in.substr(0, 60) << ": " << r.error().Message();
    } else {
      ASSERT_FALSE(r) << c.in.substr(0, 60);
      EXPECT_THAT(r.error().Message(), ::testing::StartsWith(c.want)) << c.in.substr(0, 60);
    }
  }
  // The prefix match above would also accept a message that goes on with a colon and details, so
  // the bare text is checked here in full.
  auto empty = ValidateSVG("<!-- nothing -->");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Message(), "SVG 格式不对");
}

using IconTest = TempDir;

TEST_F(IconTest, AddAndList) {
  const std::string svg = "<svg/>";
  // An empty plugin id selects the shared icons folder.
  EXPECT_EQ(Must(AddIcon(dir, "", "star", svg)), dir / "icons/star.svg");
  // No plugin.json exists for demo at this point; the icon is stored all the same.
  EXPECT_EQ(Must(AddIcon(dir, "demo", "moon", svg)), dir / "plugins/demo/icons/moon.svg");
  write("icons/readme.txt", "not an icon");
  // The upper-case file must be missing from the list below, although its content is a valid SVG.
  write("icons/UPPER.SVG", svg);
  EXPECT_THAT(ListIcons(dir), ElementsAre("moon (demo)", "star"));

  struct Case {
    const char* id;
    const char* name;
    const char* svg;
    const char* want;
  } bad[] = {
      {"", "../up", "<svg/>", "图标名只能用小写字母、数字和连字符"},
      {"", "a.b", "<svg/>", "图标名只能用小写字母、数字和连字符"},
      {"", "ok", "<g/>", "根元素必须是 svg"},
      {"../x", "ok", "<svg/>", "插件 id 不对"},
  };
  for (const Case& c : bad) {
    auto r = AddIcon(dir, c.id, c.name, c.svg);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().Message(), c.want);
  }
  EXPECT_FALSE(fs::exists(dir / "x"));
}

using FingerprintTest = TempDir;

TEST_F(FingerprintTest, SeesEveryChangeOfMetadata) {
  plugin("demo", R"({"id": "demo", "name": "x"})");
  write("plugins/stray.txt", "x");
  const std::string before = Fingerprint(dir);
  EXPECT_THAT(before, HasSubstr((dir / "plugins").string() + ":"));
  // A file's entry holds its path and then its size, here one byte.
  EXPECT_THAT(before, HasSubstr((dir / "plugins/stray.txt").string() + ":1:"));
  EXPECT_EQ(before, Fingerprint(dir));

  // Only the modification time of script.js changes.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 5}};
  // UTIME_OMIT in the first slot leaves the access time alone.
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "plugins/demo/script.js").c_str(), times, 0), 0);
  const std::string touched = Fingerprint(dir);
  EXPECT_NE(touched, before);
  // The time is kept in nanoseconds: 1,600,000,000 s times 10^9 plus 5 ns. Two edits within the
  // same second therefore still differ.
  EXPECT_THAT(touched, HasSubstr(":1600000000000000005"));

  write("icons/star.svg", "<svg/>");
  // This icon lies outside the plugins folder, so the fingerprint has to cover the shared icons as
  // well.
  EXPECT_NE(Fingerprint(dir), touched);
}

TEST(DefaultDataDir, FromTheEnvironment) {
  ::setenv("VELLUMFIELD_DATA", "/somewhere/data", 1);
  // The variable's value is used as it stands, with no folder name added.
  EXPECT_EQ(Must(DefaultDataDir()), fs::path("/somewhere/data"));
  ::setenv("VELLUMFIELD_DATA", "", 1);
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  // An empty variable counts as unset, which leads to the config folder with the application's
  // folder name appended.
  EXPECT_EQ(Must(DefaultDataDir()), fs::path("/cfg/Vellumfield"));
  ::unsetenv("VELLUMFIELD_DATA");
}

}  // namespace
}  // namespace vf::plugins
