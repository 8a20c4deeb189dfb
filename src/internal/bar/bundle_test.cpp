/*
 * Exercises the bar source parser, the permission checks and the folder functions, mostly with
 * tables of input and expected result. The parsing and permission tests work on text alone. The
 * adopt and sweep tests build a real tree under the temp directory, call the function and then
 * look at what is left on disk, clearing the tree before and after. Expected folder names are
 * spelled out, so a change to the encoding that would orphan stored state shows up here.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "internal/bar/bar.h"
#include "internal/base/files.h"

namespace vf::bar {
namespace {

using namespace std::chrono_literals;

// Packs the odd cases into one source: text before the root, padded and blank attributes, a
// credential declared twice, an input without a name, mixed script content and a second top-level
// element.
const char* kBundle = R"(
  <?xml version="1.0"?>
  <!-- leading comment -->
  <bar protocol-version="1" version=" 2 " id=" demo " title="  " refresh="30s">
    <permissions>
      <network origin=" https://api.example.com "/>
      <network origin=""/>
      <command id="net-ping"/>
      <storage/>
    </permissions>
    <credentials>
      <credential id="acct" origin="HTTPS://Login.Example.org/" domains=".d1.example, D2.example"
                  header-prefix="Bearer " refresh-on="401, 999, x"/>
      <credential id="acct" origin="https://login.example.org" domains=".d1.example,d2.example"/>
    </credentials>
    <inputs>
      <input name="city" type=" Number " required=" 1 ">
        <option value="a"/>
        <option value="b" label=" B "/>
      </input>
      <input name=" " type="string"/>
      <input name="flag" required="TRUE"/>
      <input name="no" required="yes"/>
    </inputs>
    <script apis="fetch, ,storage"><![CDATA[export default { render() { return a < b && c; } }]]> &amp; tail</script>
  </bar>
  <other/>)";

TEST(BundleTest, ParseFillsTheRecord) {
  auto r = Parse(kBundle);
  ASSERT_TRUE(r) << r.error().Message();
  const Spec& s = *r;
  EXPECT_EQ(s.ID, "demo");
  // The title is blank, so the id stands in for it.
  EXPECT_EQ(s.Title, "demo");
  // The version is not trimmed, unlike the id.
  EXPECT_EQ(s.Version, " 2 ");
  // The CDATA piece keeps its raw < and &&, while the entity in the text after it is decoded. Both
  // end up in one body.
  EXPECT_EQ(s.Script, "export default { render() { return a < b && c; } } & tail");
  EXPECT_EQ(s.ScriptAPIs, (std::vector<std::string>{"fetch", "storage"}));
  EXPECT_TRUE(s.StoragePerm);
  EXPECT_FALSE(s.ClipboardPerm);
  // A blank network origin is dropped by the same helper that fills this list.
  EXPECT_EQ(s.CommandPerms, std::vector<std::string>{"net-ping"});
  // Credential origin and domains join once, even when declared twice.
  EXPECT_EQ(s.Permissions,
            (std::vector<std::string>{"https://api.example.com", "https://login.example.org",
                                      "https://d1.example", "https://d2.example"}));
  // The list of credentials itself is not deduplicated; just the origins drawn from it are.
  ASSERT_EQ(s.Credentials.size(), 2u);
  EXPECT_EQ(s.Credentials[0].SourcePlugin, "demo");
  EXPECT_EQ(s.Credentials[0].HeaderPrefix, "Bearer ");
  // 999 is out of range and x is no number, so one code of three is left.
  EXPECT_EQ(s.Credentials[0].RefreshOn, (std::vector<int64_t>{401}));

  // Four inputs are declared, and the one with a blank name is skipped, so flag is at index 1 and
  // no at index 2.
  ASSERT_EQ(s.Inputs.size(), 3u);
  EXPECT_EQ(s.Inputs[0].Type, "number");
  EXPECT_TRUE(s.Inputs[0].Required);
  EXPECT_EQ(s.Inputs[0].Options,
            (std::vector<InputOption>{{"a", "a"}, {"b", " B "}}));
  // "TRUE" counts in spite of its case; "yes" further down does not.
  EXPECT_TRUE(s.Inputs[1].Required);
  EXPECT_EQ(s.Inputs[1].Type, "string");
  EXPECT_EQ(s.Inputs[1].Label, "flag");
  EXPECT_FALSE(s.Inputs[2].Required);

  Json j = s.toJson();
  // The script stays out of the JSON, and a permission that is false is omitted instead of being
  // written as false.
  EXPECT_FALSE(j.contains("script"));
  EXPECT_FALSE(j.contains("clipboard"));
  EXPECT_EQ(j["storage"], true);
}

// Only the start of each message is compared, because the XML cases go on with the parser's own
// words and an offset.
TEST(BundleTest, ParseErrors) {
  struct Case {
    const char* src;
    const char* prefix;
  };
  // One case for each early return that text can reach: blank source, cut-off XML, wrong root,
  // blank id, blank script. The order of checks matters little here, as each source has a single
  // fault.
  const Case cases[] = {
      {"  \n ", "empty .bar source"},
      {"<bar id='x'><script>1</scr", "invalid .bar xml: "},
      {"<other id='x'><script>1</script></other>", "invalid .bar xml: "},
      {"<bar id=' '><script>1</script></bar>", ".bar missing id attribute"},
      {"<bar id='x'><script apis=''>  </script></bar>", ".bar missing <script> body"},
  };
  for (const Case& c : cases) {
    auto r = Parse(c.src);
    ASSERT_FALSE(r) << c.src;
    EXPECT_TRUE(r.error().Message().starts_with(c.prefix)) << r.error().Message();
  }
}

// The declaration case is false here even though Parse takes such a source, as kBundle shows. The
// last line checks that leading blank lines do not trouble Parse either.
TEST(BundleTest, IsBarSource) {
  EXPECT_TRUE(IsBarSource("\n\n <bar id='x'></bar>"));
  EXPECT_FALSE(IsBarSource("<?xml version='1.0'?><bar id='x'></bar>"));
  EXPECT_FALSE(IsBarSource("<bar id='x'>"));
  EXPECT_TRUE(Parse("\n\n<bar id='x'><script>1</script></bar>"));
}

// The pairs to note are "-5s" against "-5": the first is a duration and is raised to 10s, the
// second is no positive count and falls back to 15 minutes. "1.5s" is valid but under the floor,
// and "2.5m" is 2.5 * 60 = 150 seconds.
TEST(BundleTest, RefreshDuration) {
  struct Case {
    const char* text;
    std::chrono::nanoseconds want;
  };
  const Case cases[] = {
      {"30s", 30s}, {"5", 10s},    {"0", 10s},     {"30", 30s},    {"-5s", 10s}, {"-5", 15min},
      {"abc", 15min}, {"", 15min}, {"90m", 90min}, {"1h30m", 90min}, {"1.5s", 10s}, {"2.5m", 150s},
  };
  for (const Case& c : cases) {
    // A fresh Spec for each case, since Refresh is the one field the function reads.
    Spec s;
    s.Refresh = c.text;
    EXPECT_EQ(RefreshDuration(s), c.want) << c.text;
  }
}

TEST(BundleTest, OriginAllowed) {
  struct Case {
    const char* url;
    std::vector<std::string> origins;
    const char* err;  // nullptr: allowed
  };
  const std::vector<std::string> wild{"https://*.example.com"};
  // The wildcard rows show its limits: any depth below example.com matches, but not the bare
  // domain, a name that merely ends alike, another scheme or another port.
  const Case cases[] = {
      {"https://x.example.com/path", wild, nullptr},
      {"https://a.b.example.com", wild, nullptr},
      {"https://example.com", wild, "network origin https://example.com not permitted"},
      {"https://xexample.com", wild, "network origin https://xexample.com not permitted"},
      {"http://x.example.com", wild, "network origin http://x.example.com not permitted"},
      {"https://x.example.com:8443", wild,
       "network origin https://x.example.com:8443 not permitted"},
      {"https://example.com", {"https://example.com:443"}, nullptr},
      {"http://127.0.0.1:8080/a", {"http://127.0.0.1:8080"}, nullptr},
      {"http://127.0.0.1:8081/a", {"http://127.0.0.1:8080"},
       "network origin http://127.0.0.1:8081 not permitted"},
      {"https://EXAMPLE.com/", {"https://example.com/ignored/path"}, nullptr},
      {"https://x.example.com", {"https://*."}, "network origin https://x.example.com not permitted"},
      {"ftp://example.com", {"ftp://example.com"}, "scheme not allowed: ftp"},
      {"file:///etc/passwd", {}, "scheme not allowed: file"},
      {"https://", {"https://"}, "missing host"},
      {"https://a.com", {"*"}, "network origin https://a.com not permitted"},
  };
  // ASSERT_FALSE comes before error() is read, so a case that is wrongly permitted stops the test
  // there.
  for (const Case& c : cases) {
    auto r = OriginAllowed(c.url, c.origins);
    if (!c.err) {
      EXPECT_TRUE(r) << c.url << ": " << r.error().Message();
    } else {
      ASSERT_FALSE(r) << c.url;
      EXPECT_EQ(r.error().Message(), c.err);
    }
  }
  // The bracket of the IPv6 host is not closed, so parsing fails before the scheme is looked at.
  // Only the prefix is checked, as the rest comes from the URL parser.
  auto bad = OriginAllowed("http://[::1", {});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Message().starts_with("invalid url: "));
}

// Blanks around ids and entries do not matter, case does, and "*" does not help a blank id.
TEST(BundleTest, CommandAllowed) {
  EXPECT_TRUE(CommandAllowed("anything", {"  *  "}));
  EXPECT_EQ(CommandAllowed("  ", {"*"}).error().Message(), "command id is required");
  EXPECT_TRUE(CommandAllowed(" net-ping ", {"net-ping"}));
  EXPECT_EQ(CommandAllowed("Net-Ping", {"net-ping"}).error().Message(),
            "command \"Net-Ping\" is not permitted in <permissions>");
}

TEST(BundleTest, ComponentDataDir) {
  // Without a data directory the file paths have to be empty as well, not a bare file name.
  EXPECT_EQ(ComponentDataDir("", "x", "h1"), "");
  EXPECT_EQ(CookiesPath("", "x", "h1"), "");
  EXPECT_EQ(ComponentDataDir("/d", "my-bar", ""), "/d/bars/my-bar");
  EXPECT_EQ(ComponentDataDir("/d", "my-bar", "0a1b"), "/d/bars/my-bar/0a1b");
  EXPECT_EQ(StoragePath("/d", "my-bar", ""), "/d/bars/my-bar/storage.json");
  EXPECT_EQ(CookiesPath("/d", "my-bar", "0a1b"), "/d/bars/my-bar/0a1b/cookies.json");
  // Every byte outside the safe set is written out, nothing trimmed: no two
  // ids share a folder, and none leaves bars/.
  struct Case {
    std::string id, name;
  };
  // "a/b" and "a%2Fb" are the telling pair: since '%' is itself escaped, the second becomes
  // "a%252Fb" and cannot meet the first. In ".." the leading dot alone is escaped, which is enough
  // to make it an ordinary name.
  const std::vector<Case> cases = {
      {" my-bar ", "%20my-bar%20"}, {"my-bar", "my-bar"},   {"a/b", "a%2Fb"},
      {"a\\b", "a%5Cb"},            {"..", "%2E."},           {".", "%2E"},
      {"x..y", "x..y"},             {"", "%"},                {"a%2Fb", "a%252Fb"},
      {"com.example.w", "com.example.w"}, {"天气", "%E5%A4%A9%E6%B0%94"}, {"bad-18d36a5a94d8dc42", "bad-18d36a5a94d8dc42"},
  };
  std::set<std::string> names;
  for (const Case& c : cases) {
    EXPECT_EQ(FolderName(c.id), c.name) << c.id;
    EXPECT_EQ(ComponentDataDir("/d", c.id, ""), "/d/bars/" + c.name) << c.id;
    // A holder read from the file never leaves the id's folder either.
    EXPECT_EQ(ComponentDataDir("/d", "x", c.id), c.id.empty() ? "/d/bars/x" : "/d/bars/x/" + c.name) << c.id;
    names.insert(c.name);
  }
  // A set drops repeats, so equal sizes prove that the names are all different.
  EXPECT_EQ(names.size(), cases.size());
  const std::string longID(300, 'a');
  // One '~' and 64 hex digits of the digest.
  EXPECT_EQ(FolderName(longID).size(), 65u);
  // The two ids share their first 300 bytes, so a name made by cutting off the tail would fail
  // here.
  EXPECT_NE(FolderName(longID), FolderName(longID + "a"));
  // Whatever the id, its folder can be made: the bound is on the encoded
  // name (a Chinese character takes 9 bytes there, 3 in the id).
  files::TempDir dir;
  std::string han;
  // 29 characters at 9 bytes each are 261 in the encoded name, over the limit of 200, though the
  // id has just 87 bytes.
  for (int i = 0; i < 29; i++) han += "天";
  // The last four sit on both sides of the limit: 200 and 201 plain letters, then 66 and 67
  // percent signs, which encode to 198 and 201.
  for (const std::string& id : {han, han + han + han, std::string(200, 'a'), std::string(201, 'a'),
                                std::string(66, '%'), std::string(67, '%')}) {
    SCOPED_TRACE(id.size());
    const std::string name = FolderName(id);
    // 255 bytes is the usual limit for one file name.
    EXPECT_LE(name.size(), 255u);
    // The set still holds the names from the table above, so these must differ from those as well.
    EXPECT_TRUE(names.insert(name).second);
    EXPECT_TRUE(files::MkdirAll(ComponentDataDir(dir.path().string(), id, "0a1b")));
  }
}

// State kept in the id's folder before holders moves into the holder's
// folder once; a holder's own file is never overwritten.
TEST(BundleTest, AdoptHolderStateMovesOnce) {
  // The process id keeps test runs at the same time out of each other's tree.
  const std::filesystem::path d = std::filesystem::temp_directory_path() / ("vf-adopt-" + std::to_string(::getpid()));
  std::filesystem::remove_all(d);
  Must(files::MkdirAll(d / "bars/x"));
  Must(files::WriteFileAtomic(d / "bars/x/cookies.json", "old cookies"));
  Must(files::WriteFileAtomic(d / "bars/x/storage.json", "old storage"));
  Must(files::MkdirAll(d / "bars/x/h1"));
  // The holder has its own storage but no cookies, so one call has to move one file and leave the
  // other.
  Must(files::WriteFileAtomic(d / "bars/x/h1/storage.json", "the holder's"));
  Must(AdoptHolderState(d.string(), "x", "h1"));
  EXPECT_EQ(Must(files::ReadFile(CookiesPath(d.string(), "x", "h1"))), "old cookies");
  EXPECT_EQ(Must(files::ReadFile(StoragePath(d.string(), "x", "h1"))), "the holder's");
  // The cookies were moved, not copied.
  EXPECT_FALSE(files::Exists(d / "bars/x/cookies.json"));
  Must(AdoptHolderState(d.string(), "y", "h1"));  // nothing to move
  // With nothing to move, no folder is created either.
  EXPECT_FALSE(files::Exists(d / "bars/y"));
  std::filesystem::remove_all(d);
}

// A folder an earlier build named for an id (trimmed, or "bad-<hash>" for an
// unsafe one) moves to the id's name now only for the one id that claims it:
// a name that is another stored id's own stays that id's, and a name two ids
// claim goes to neither, so no id takes another's jar.
TEST(BundleTest, LegacyFoldersGoOnlyToTheOneIdThatNamedThem) {
  // Each case starts from a wiped tree, since they reuse the same folder names.
  const std::filesystem::path d = std::filesystem::temp_directory_path() / ("vf-legacy-" + std::to_string(::getpid()));
  const std::string hashed = "bad-18d36a5a94d8dc42";  // how "../victim" was named
  struct Case {
    const char* name;
    std::string folder;
    std::vector<std::string> ids;
    std::string owner;  // whose folder it is afterwards ("" none's: left where it was)
  };
  // In the second and fourth case the old name is also the current name of another id in the list.
  // In the last, " a" and "a " both trim to "a", and since neither can be preferred the folder
  // stays.
  const std::vector<Case> cases = {
      {"an unsafe id", hashed, {"../victim"}, "../victim"},
      {"an unsafe id beside the id that spells its old name", hashed, {"../victim", hashed}, hashed},
      {"a padded id", "a", {" a"}, " a"},
      {"a padded id beside the id itself", "a", {" a", "a"}, "a"},
      {"two padded ids", "a", {" a", "a "}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(d);
    Must(files::MkdirAll(d / "bars" / c.folder / "h1"));
    Must(files::WriteFileAtomic(d / "bars" / c.folder / "h1" / "cookies.json", "the jar"));
    Must(AdoptLegacyFolders(d.string(), c.ids));
    for (const std::string& id : c.ids) {
      const bool owns = id == c.owner;
      // Checked for every id in the case, so a jar that reached the wrong id fails as clearly as
      // one that was not moved.
      EXPECT_EQ(files::Exists(CookiesPath(d.string(), id, "h1")), owns) << id;
    }
    // The old folder remains when it has no owner, or when it already carries its owner's current
    // name.
    EXPECT_EQ(files::Exists(d / "bars" / c.folder), c.owner.empty() || FolderName(c.owner) == c.folder);
    Must(AdoptLegacyFolders(d.string(), c.ids));  // once: nothing moves again
    if (!c.owner.empty()) {
      EXPECT_EQ(Must(files::ReadFile(CookiesPath(d.string(), c.owner, "h1"))), "the jar");
    }
  }
  std::filesystem::remove_all(d);
}

// The holders an id has folders for, the newest first; the sweep frees the
// folders of holders a stored id no longer has, and keeps an id not stored
// (a data.json put back later may hold it).
TEST(BundleTest, HoldersOnDiskAndTheSweep) {
  const std::filesystem::path d = std::filesystem::temp_directory_path() / ("vf-sweep-" + std::to_string(::getpid()));
  std::filesystem::remove_all(d);
  // Five folders for the outcomes: x with a current and a former holder, gone without a stored id,
  // new without a holder yet, and y with a folder of a former holder alone.
  for (const char* dir : {"x/h1", "x/h2", "gone/h1", "new/h9", "y/h1"}) Must(files::MkdirAll(d / "bars" / dir));
  Must(files::WriteFileAtomic(d / "bars/x/storage.json", "before holders"));
  // The folders are made moments apart, so h1 is set back an hour to make the order certain.
  std::filesystem::last_write_time(d / "bars/x/h1", std::filesystem::file_time_type::clock::now() - 1h);
  EXPECT_EQ(HoldersOnDisk(d.string(), "x"), (std::vector<std::string>{"h2", "h1"}));
  // An id without a folder gives an empty list, not an error.
  EXPECT_TRUE(HoldersOnDisk(d.string(), "none").empty());

  // The id gone is left out of the map on purpose, and new is given with an empty holder.
  SweepFolders(d.string(), {{"x", "h1"}, {"new", ""}, {"y", "h2"}});
  EXPECT_TRUE(files::Exists(d / "bars/x/h1"));
  EXPECT_FALSE(files::Exists(d / "bars/x/h2"));
  EXPECT_TRUE(files::Exists(d / "bars/x/storage.json"));  // adopted by AdoptHolderState, not swept
  EXPECT_TRUE(files::Exists(d / "bars/gone/h1"));
  EXPECT_TRUE(files::Exists(d / "bars/new/h9"));  // not adopted yet: all may be its
  // The folder goes although y's current holder h2 has none on disk; the stored holder decides,
  // not what exists.
  EXPECT_FALSE(files::Exists(d / "bars/y/h1"));
  std::filesystem::remove_all(d);
}

}  // namespace
}  // namespace vf::bar
