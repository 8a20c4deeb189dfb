// Share documents: export, parse and import over a real app.
#include "shell/share_doc.h"

#include <gtest/gtest.h>

#include <regex>

#include "app/app_test_fixture.h"
#include "look/tr.h"

namespace vf {
namespace {

// The name holds <, & and > so that the export test sees the HTML-safe escapes, and the final line
// break shows whether a step trimmed the source.
const std::string clockSource =
    "export function meta() { return {name: 'Clock <&>', icon: 'clock'}; }\nexport function render() { return {}; }\n";

struct Share : testing::appTest {};

// The outcome of an import that needs no answer from the user.
Result<void> importNow(app& a, std::string_view text, std::string_view origin, std::string_view communityID) {
  // Starts as an error, so an import that never calls done counts as failed. The callback writes
  // to this local by reference, which works because done runs before importScript returns in these
  // tests.
  Result<void> got = std::unexpected(Error("no outcome"));
  importScript(a, text, origin, communityID, [&](const Result<void>& r) { got = r; });
  return got;
}

TEST_F(Share, ExportWritesTheDocumentAndRoundTrips) {
  const std::string doc = exportScript({.ID = "a", .Name = "My <b>", .Source = clockSource});
  // The name comes from the record, not from meta(), while the icon does come from meta(): "My
  // <b>" stands beside "clock".
  EXPECT_EQ(doc, "{\n  \"format\": \"vellumfield/1\",\n  \"name\": \"My \\u003cb\\u003e\",\n  \"icon\": \"clock\",\n"
                 "  \"source\": \"export function meta() { return {name: 'Clock \\u003c\\u0026\\u003e', icon: 'clock'}; "
                 "}\\nexport function render() { return {}; }\\n\"\n}");
  auto back = parseScript(doc);
  ASSERT_TRUE(back) << back.error().Message();
  EXPECT_EQ(back->Source, clockSource);  // byte for byte, not trimmed
  EXPECT_EQ(back->Name, "My <b>");
  EXPECT_TRUE(back->Home);
  EXPECT_TRUE(back->ID.empty() && back->Origin.empty());

  // a source that does not compile still exports, without an icon
  const std::string broken = exportScript({.Name = "x", .Source = "export function meta( {"});
  EXPECT_EQ(broken.find("\"icon\""), std::string::npos) << broken;
  EXPECT_NE(broken.find("\"source\""), std::string::npos);
  // a bundle is its own share text
  const std::string bar = "<bar name=\"x\">\n</bar>\n";
  EXPECT_EQ(exportScript({.Name = "x", .Source = bar, .Kind = "bar"}), bar);
}

TEST_F(Share, ParseNamesAndErrors) {
  struct Case {
    std::string text;
    std::string name;  // the name, or the beginning of the error
    bool ok;
  };
  const std::string noName = "export function meta() { return {}; }\nexport function render() { return {}; }";
  // The first three cases walk the order in which a name is found: the document's own, then the
  // one meta() returns, then a default. The second also shows that keys match in other letter
  // cases and that a foreign format value is accepted. "{ const x = 1; }" is a valid script block,
  // yet its leading brace makes it a document, so it fails as JSON.
  for (const Case& c : std::vector<Case>{
           {"  \n" + clockSource + "  ", "Clock <&>", true},
           {R"({"FORMAT":"other","Name":"","source":"export function meta() { return {name: 'M'}; }"})", "M", true},
           {noName, "导入的脚本", true},
           {"   ", "没有内容", false},
           {"{ const x = 1; }", "JSON 格式不对：", false},
           {R"({"name":"a","source":"x"} trailing)", "JSON 格式不对：", false},
           {R"({"name":5,"source":"x"})", "JSON 格式不对：", false},
           {"export function meta( {", "脚本无法运行：", false},
       }) {
    SCOPED_TRACE(c.text);
    auto r = parseScript(c.text);
    ASSERT_EQ(r.has_value(), c.ok) << (r ? r->Name : r.error().Message());
    if (c.ok) {
      EXPECT_EQ(r->Name, c.name);
    }
    else EXPECT_TRUE(r.error().Message().starts_with(c.name)) << r.error().Message();
  }
  auto bare = parseScript("\n " + noName + " \n");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->Source, noName);  // a bare source is stored trimmed
}

TEST_F(Share, ImportStoresAndOpens) {
  std::vector<std::string> opened;
  a->hooks.openEditor = [&](const std::string& id) { opened.push_back(id); };
  ASSERT_TRUE(importNow(*a, clockSource, "community", "c-7"));
  ASSERT_EQ(opened.size(), 1u);
  const std::string id = opened[0];
  // Nanoseconds since 1970 take 19 digits for dates from 2001 to 2286.
  EXPECT_TRUE(std::regex_match(id, std::regex(R"(^import-\d{19}$)"))) << id;
  auto stored = a->store->Script(id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Origin, "community");
  EXPECT_EQ(stored->CommunityID, "c-7");
  EXPECT_EQ(a->status, "已导入");
  EXPECT_EQ(a->mainWindow.router.Current(), "/") << "a wide window stays on its page";

  a->mainWindow.compact = true;
  // The ID is built from the clock, so moving it on gives the second import an ID of its own.
  clock.Advance(std::chrono::seconds(1));
  ASSERT_TRUE(importNow(*a, clockSource, "user", ""));
  EXPECT_EQ(a->mainWindow.router.Current(), "/edit/" + opened.back());

  // nothing is stored for text that fails
  const size_t before = a->store->Scripts().size();
  // These two fail on different paths: the first as unreadable JSON, the second as a bundle, since
  // it begins with "<bar" and holds "</bar>". The count taken before them proves that neither left
  // a record.
  EXPECT_FALSE(importNow(*a, "{ nope", "user", ""));
  EXPECT_FALSE(importNow(*a, "<bar></bar>", "user", "")) << "no bundle importer here";
  EXPECT_EQ(a->store->Scripts().size(), before);
}

}  // namespace
}  // namespace vf
