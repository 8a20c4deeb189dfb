// Patching the settings of hand-written scripts: icon, menubar, platforms
// and the layout line, the inserted meta field, and the nested layout block
// whose patched script must still compile.
#include "editor/source_patch.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/engine.h"

namespace vf {
namespace {

using ::testing::HasSubstr;

// Compares the whole output, so text around a setting that should stay untouched is checked along
// with the setting itself.
TEST(SourcePatch, SettingsReplacedEverywhereOrInserted) {
  struct patchCase {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; each one fixes the
    // patch and its argument.
    std::string (*patch)(std::string_view);
    const char* in;
    const char* want;
  };
  // The first case mixes a double with a single quote and has a blank before the colon, which must
  // survive. The second has a helper with its own "return {" above meta, which must be passed
  // over. Where neither the setting nor a place to insert it is found, the input itself is
  // expected back.
  const patchCase cases[] = {
      {"icon in meta and render, either quote",
       [](std::string_view t) { return patchIcon(t, "bell"); },
       "export function meta() { return { icon: 'star' }; }\nexport function render() { return {icon : \"star'}; }",
       "export function meta() { return { icon: \"bell\" }; }\nexport function render() { return {icon : \"bell\"}; }"},
      {"icon missing: inserted after meta's return {",
       [](std::string_view t) { return patchIcon(t, "bell"); },
       "function f() { return {}; }\nexport function meta() {\n  return { name: 'x' };\n}",
       "function f() { return {}; }\nexport function meta() {\n  return {\n    icon: \"bell\", name: 'x' };\n}"},
      {"return{ without a blank takes nothing",
       [](std::string_view t) { return patchIcon(t, "bell"); },
       "export function meta() { return{ name: 'x' }; }", "export function meta() { return{ name: 'x' }; }"},
      {"no meta takes nothing", [](std::string_view t) { return patchIcon(t, "bell"); },
       "export function render() { return { title: 'x' }; }", "export function render() { return { title: 'x' }; }"},
      {"myicon is another word", [](std::string_view t) { return patchIcon(t, "bell"); },
       "export function meta() { return { myicon: 'a' }; }",
       "export function meta() { return {\n    icon: \"bell\", myicon: 'a' }; }"},
      {"menubar flipped", [](std::string_view t) { return patchMenubar(t, true); },
       "export function meta() { return { menubar:false }; }", "export function meta() { return { menubar:true }; }"},
      {"menubar inserted", [](std::string_view t) { return patchMenubar(t, false); },
       "export function meta() { return { }; }", "export function meta() { return {\n    menubar: false, }; }"},
      {"platforms to every device", [](std::string_view t) { return patchPlatforms(t, 0); },
       "export function meta() { return { platforms: ['desktop'] }; }",
       "export function meta() { return { platforms: [\"desktop\", \"mobile\"] }; }"},
      {"platforms over lines", [](std::string_view t) { return patchPlatforms(t, 2); },
       "export function meta() { return { platforms: [\n'desktop',\n'mobile'] }; }",
       "export function meta() { return { platforms: [\"mobile\"] }; }"},
  };
  for (const patchCase& tc : cases) EXPECT_EQ(tc.patch(tc.in), tc.want) << tc.what;
}

// The texts are fragments and need not compile, since the reader only looks for the block.
TEST(SourcePatch, LayoutReadAsWritten) {
  struct readCase {
    const char* text;
    engine::Layout want;
  };
  // In the nested case the block being read ends after 'cover' }, so the title behind it is not
  // seen. With two blocks only the first counts, which gives "hide" and not "show".
  const readCase cases[] = {
      {"return { layout: { title: 'show', summary: \"hide\", stats: 'hide' } };",
       {.Summary = "hide", .Stats = "hide", .Title = "show"}},
      {"layout: { title: t, summary: s }", {}},  // variables read as nothing
      {"no block here", {}},
      {"layout: {\n  legend: 'hide',\n  actions: 'always'\n}", {.Legend = "hide", .Actions = "always"}},
      // A nested brace ends the block being read.
      {"layout: { image: { fit: 'cover' }, title: 'show' }", {}},
      {"a: { layout: { legend: 'hide' } }, b: { layout: { legend: 'show' } }", {.Legend = "hide"}},
  };
  for (const readCase& tc : cases) {
    // Compared as JSON, so a mismatch prints both layouts as readable text.
    EXPECT_EQ(parseLayoutFromSource(tc.text).toJson(), tc.want.toJson()) << tc.text;
  }
}

TEST(SourcePatch, LayoutLineReplacesWholeBlocks) {
  // Five different values, so two fields written in each other's place would show.
  const engine::Layout l{.Legend = "hide", .Summary = "top", .Stats = "bottom", .Actions = "hover", .Title = "show"};
  // The order is the one patchScriptLayout writes, not that of the initializer above.
  const std::string line =
      R"(layout: { title: "show", summary: "top", actions: "hover", legend: "hide", stats: "bottom" })";
  struct layoutCase {
    const char* what;
    std::string in;
    std::string want;
  };
  // In the nested case a plain count of braces would take the one in 'c}' for a close and stop
  // before title, leaving half of the old block behind. Without a block the line goes into b, the
  // last function, while a stays as it was.
  const layoutCase cases[] = {
      {"two blocks, one line each", "a = { layout: {title: 'x'} };\nb = { layout:{ } };",
       "a = { " + line + " };\nb = { " + line + " };"},
      {"nested braces and a brace in a string",
       "r = { layout: { image: { fit: 'c}' }, title: \"{\" }, big: 1 };", "r = { " + line + ", big: 1 };"},
      {"none: after the last return {", "function a() { return {x: 1}; }\nfunction b() { return {y: 2}; }",
       "function a() { return {x: 1}; }\nfunction b() { return {\n    " + line + ",y: 2}; }"},
      {"none and no return {", "const x = 1;", "const x = 1;"},
  };
  for (const layoutCase& tc : cases) EXPECT_EQ(patchScriptLayout(tc.in, l), tc.want) << tc.what;
}

// Goes beyond comparing text: a wrongly cut block would leave stray braces, which only compiling
// and running the script can prove absent.
TEST(SourcePatch, NestedLayoutStillCompiles) {
  // The first closing brace after layout sits inside the note string, two levels deep, so stopping
  // there would break the object.
  const std::string src = R"(export function meta() { return { name: "n" }; }
export function render(ctx) {
  return {
    title: "t",
    layout: { summary: "hide", image: { fit: "cover", note: "}" } },
    big: "1",
  };
}
)";
  const std::string out = patchScriptLayout(
      src, {.Legend = "show", .Summary = "top", .Stats = "bottom", .Actions = "always", .Title = "hide"});
  // The indentation before the block and the comma and line after it belong to the source, so they
  // show that only the block was replaced.
  EXPECT_THAT(out, HasSubstr("    layout: { title: \"hide\", summary: \"top\", actions: \"always\", legend: \"show\", "
                             "stats: \"bottom\" },\n    big: \"1\","));
  const Context bg = Context::Background();
  engine::Script s = Must(engine::CompileLang(bg, "patched.js", out, "zh"));
  engine::RunOutput r = s.Run(bg, {});
  // Stops the test on a failed run, since the result is read next.
  ASSERT_FALSE(r.Err) << r.Err->Message();
  ASSERT_TRUE(r.Result.Layout);
  // The old block had no actions value, so this one can only come from the patched line.
  EXPECT_EQ(r.Result.Layout->Actions, "always");
  // big stands after the block, so its value shows that the rest of the object survived.
  EXPECT_EQ(r.Result.Big, "1");
}

}  // namespace
}  // namespace vf
