/*
 * Checks two things: the labels, notes and support messages derived from a script's spec, and the
 * rules by which needs are granted, scoped and revoked. The SpecView tests work on values built in
 * place, switching the reported system through an environment variable where it matters. The
 * GrantsTest tests get a fresh store in a temporary directory and a settings copy, which setGrant
 * and adoptGrantScopes change and save through that store. Where saving matters, a second store
 * opened on the same directory is compared with the copy.
 */
#include "app/grants.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "internal/base/text.h"
#include "scripts/builtins.h"
#include "app/spec_view.h"

namespace vf {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Acts as another system for the length of a test.
class osAs {
 public:
  // The variable belongs to the whole process, and the destructor unsets it instead of restoring
  // an earlier value. Keep each instance in its own block and do not nest them: the inner one's
  // end would also cancel the outer one.
  explicit osAs(const char* os) { ::setenv("VELLUMFIELD_OS", os, 1); }
  ~osAs() { ::unsetenv("VELLUMFIELD_OS"); }
};

engine::Meta metaWith(std::vector<std::string> platforms, std::vector<std::string> needs) {
  engine::Meta m;
  m.Platforms = std::move(platforms);
  m.Needs = std::move(needs);
  return m;
}

// Sets the system list directly, skipping the resolution that specOf does from metadata, so a test
// can use lists such as the empty one.
spec::Resolved withOS(std::vector<std::string> os) {
  spec::Resolved r;
  r.OS = std::move(os);
  return r;
}

TEST(SpecView, Labels) {
  // All five systems give no label, and the three desktop or two mobile ones collapse into a group
  // name. Any other mix tested here is listed by name.
  EXPECT_EQ(platformLabel(withOS({"macos", "windows", "linux", "android", "ios"})), "");
  EXPECT_EQ(platformLabel(withOS({"macos", "windows", "linux"})), "仅电脑");
  EXPECT_EQ(platformLabel(withOS({"android", "ios"})), "仅手机");
  EXPECT_EQ(platformLabel(withOS({"ios"})), "仅 iOS");
  EXPECT_EQ(platformLabel(withOS({"macos", "android"})), "仅 macOS、Android");
  EXPECT_EQ(needLabel("exec"), "运行本机程序");
  EXPECT_EQ(needLabel("teleport"), "teleport");
  EXPECT_EQ(originLabel("plugin"), "本地插件");
  EXPECT_EQ(originLabel("user"), "自建");
  EXPECT_EQ(originLabel("other"), "自建");
  EXPECT_EQ(osName("beos"), "beos");
}

TEST(SpecView, SupportAndItsError) {
  const spec::Resolved anywhere = specOf(nullptr);  // metadata that cannot be had
  const engine::Meta filesMeta = metaWith({"desktop"}, {"files"}), linuxMeta = metaWith({"linux"}, {});
  const spec::Resolved files = specOf(&filesMeta);
  const spec::Resolved linuxOnly = specOf(&linuxMeta);
  {
    osAs os("android");
    EXPECT_TRUE(supported(anywhere));  // so the script's own error reaches the card
    EXPECT_FALSE(supported(files));
    // With a need behind the restriction the message gives that need as the reason; the Linux case
    // below has none, so it lists the systems.
    EXPECT_EQ(errUnsupported(files).Message(), "这个组件只能在电脑上使用：它要读电脑上的文件。");
  }
  {
    osAs os("windows");
    EXPECT_TRUE(supported(files));
    EXPECT_FALSE(supported(linuxOnly));
    EXPECT_EQ(errUnsupported(linuxOnly).Message(), "这个组件只能在这些系统上使用：Linux");
  }
  EXPECT_EQ(errUnsupported(withOS({})).Message(), "这个组件不能在任何设备上使用，它的 meta() 有矛盾。");
  EXPECT_EQ(platformLabel(anywhere), "");
  EXPECT_THAT(anywhere.Needs, IsEmpty());
}

TEST(SpecView, NotesChipsAndCaption) {
  const engine::Meta files = metaWith({"desktop"}, {"files"});
  const store::Script plugin{.ID = "plugin-x", .Origin = "plugin"};
  EXPECT_EQ(scriptNote(plugin, specOf(&files)), "本地插件 · 仅电脑 · 读本机文件");
  // A table's note is only its kind and origin: the same spec that adds platform and files text to
  // the plugin above adds nothing here.
  EXPECT_EQ(scriptNote({.ID = "t", .Origin = "builtin", .Kind = "table"}, specOf(&files)), "数据表 · 内置");
  EXPECT_EQ(scriptNote({.ID = "b", .Kind = "bar"}, specOf(nullptr)), "组件 · 自建");

  // No platforms are declared, yet the chips below expect the desktop-only one: the "exec" need
  // alone narrows the systems.
  engine::Meta m = metaWith({}, {"network", "exec"});
  m.Version = "1.2";
  m.Description = "  reads things  ";
  EXPECT_THAT(specInfoChips(plugin, m),
              ElementsAre(specChip{"本地插件", chipTone::accent}, specChip{"v1.2", chipTone::neutral},
                          specChip{"仅电脑", chipTone::warn}, specChip{"联网", chipTone::neutral},
                          specChip{"运行本机程序", chipTone::warn}));
  EXPECT_THAT(specInfoChips(plugin, {}),
              ElementsAre(specChip{"本地插件", chipTone::accent}, specChip{"电脑与手机", chipTone::neutral}));
  EXPECT_EQ(specSummaryCaption(plugin, m), "本地插件 · v1.2 · reads things");

  // A mobile-only script that declares a command leaves no system it could run on, which gives
  // both the unsupported text and the problems.
  engine::Meta contradicted = metaWith({"mobile"}, {});
  contradicted.Commands = {"c"};
  specAlerts alerts = specInfoAlerts(contradicted, {});
  EXPECT_EQ(alerts.unsupported, "这个组件不能在任何设备上使用，它的 meta() 有矛盾。");
  ASSERT_EQ(alerts.problems.size(), 2u);
  // The sign takes three bytes in UTF-8 and the space one, hence a prefix of 4.
  EXPECT_EQ(alerts.problems[0].substr(0, 4), "⚠ ");
}

TEST(SpecView, DeleteAndRestore) {
  EXPECT_FALSE(deletableDraft({.ID = "weight"}));  // a built-in
  // The "plugin-" id decides here, even though the origin says "user".
  EXPECT_FALSE(deletableDraft({.ID = "plugin-x", .Origin = "user"}));
  EXPECT_TRUE(deletableDraft({.ID = "mine", .Origin = "user"}));
  EXPECT_TRUE(deletableDraft({.ID = "other", .Origin = "community"}));
  // Relies on "cal" being second in the built-in list; reordering that list breaks this line.
  EXPECT_EQ(builtinSource("cal"), scripts::Builtins()[1].Source);
  EXPECT_FALSE(builtinSource("mine"));
}

class GrantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/grants_test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    st = Must(store::Store::Open(dir, nullptr));
    set = st->Settings();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::filesystem::path dir;
  std::unique_ptr<store::Store> st;
  store::Settings set;
};

TEST_F(GrantsTest, TrustAndNeeds) {
  const scripts::Builtin& b = scripts::Builtins()[0];
  store::Script builtin{.ID = b.ID, .Source = b.Source, .Origin = "builtin"};
  store::Script changed = builtin;
  changed.Source += " ";
  // The shipped source under another id: origin and text alone do not earn trust.
  store::Script claimed{.ID = "mine", .Source = b.Source, .Origin = "builtin"};
  EXPECT_TRUE(trusted(builtin));
  EXPECT_TRUE(trusted({.ID = b.ID, .Source = b.Source}));  // stored before origins existed
  EXPECT_FALSE(trusted(changed));
  EXPECT_FALSE(trusted(claimed));

  const std::vector<std::string> needs = {"network", "files", "exec"};
  EXPECT_THAT(missingGrants(set, builtin, needs), IsEmpty());
  // "network" is left out because it asks for no grant, while the other two count as granted
  // through trust, with nothing stored.
  EXPECT_THAT(grantedList(set, builtin, needs), ElementsAre("files", "exec"));
  EXPECT_THAT(missingGrants(set, changed, needs), ElementsAre("files", "exec"));
  EXPECT_THAT(grantedList(set, changed, {"network"}), IsEmpty());

  // Grants are keyed by id, which the edited copy shares with the built-in. No scope is given,
  // which suffices because the checks below declare no commands.
  setGrant(*st, set, changed.ID, "exec", true);
  EXPECT_THAT(missingGrants(set, changed, needs), ElementsAre("files"));
  EXPECT_EQ(errNeedsGrant(missingGrants(set, changed, needs)).Message(),
            "需要授权：读本机文件。到「编辑」里这个脚本的说明处授权后才能运行。");
  EXPECT_TRUE(Is(errNeedsGrant({"exec"}), ErrNeedsGrant));  // a card draws it as waiting, not failed
  EXPECT_EQ(errNeedsGrant({"files", "exec", "key"}).Message(),
            "需要授权：读本机文件、运行本机程序、需要密钥。到「编辑」里这个脚本的说明处授权后才能运行。");

  EXPECT_THAT(grantRows(set, builtin, needs), IsEmpty());
  EXPECT_THAT(grantRows(set, changed, needs),
              ElementsAre(grantRow{"files", "读本机文件", false, {"未授权", chipTone::warn}, "授权"},
                          grantRow{"exec", "运行本机程序", true, {"已授权", chipTone::down}, "撤销"}));
}

TEST_F(GrantsTest, SetGrantKeepsOrderAndSaves) {
  setGrant(*st, set, "s", "files", true);
  setGrant(*st, set, "s", "exec", true);
  setGrant(*st, set, "s", "files", true);  // again: moved to the end, once
  EXPECT_THAT(set.Grants.at("s"), ElementsAre("exec", "files"));
  // Reads the settings back through a second store, so the grants must have reached the disk and
  // not just the copy in memory.
  EXPECT_EQ(Must(store::Store::Open(dir, nullptr))->Settings().Grants, set.Grants);
  setGrant(*st, set, "s", "exec", false);
  setGrant(*st, set, "s", "files", false);
  // Revoking the last need removes the script's entry instead of leaving an empty list.
  EXPECT_FALSE(set.Grants.contains("s"));
}

// A grant covers what was declared when it was given: a source declaring
// more asks again, the same or less keeps it, "*" covers every id.
TEST_F(GrantsTest, ExecGrantCoversWhatWasDeclared) {
  const store::Script s{.ID = "c", .Source = "x", .Origin = "user", .Kind = "bar"};
  struct Case {
    std::vector<std::string> scope, declared;
    bool want;
  };
  // Every declared id must be in the scope, so adding "rm" to "net-ping" fails while declaring
  // nothing passes. A declared "*" is not covered by a single id.
  for (const Case& c : std::vector<Case>{{{"net-ping"}, {"net-ping"}, true},
                                         {{"net-ping"}, {}, true},
                                         {{"net-ping"}, {"net-ping", "rm"}, false},
                                         {{"net-ping"}, {"*"}, false},
                                         {{"*"}, {"net-ping", "rm"}, true},
                                         {{}, {"net-ping"}, false}}) {
    // Nothing is revoked between rows, so each grant must replace the previous scope. The last row
    // shows it: if the "*" of the row before survived, "net-ping" would still be covered.
    setGrant(*st, set, "c", "exec", true, c.scope);
    EXPECT_EQ(granted(set, "exec", s, c.declared), c.want)
        << text::Join(c.scope, ",") << " / " << text::Join(c.declared, ",");
    EXPECT_EQ(missingGrants(set, s, {"exec"}, c.declared).empty(), c.want);
  }
  setGrant(*st, set, "c", "exec", false);
  EXPECT_FALSE(set.GrantScopes.contains("c"));

  // Grants from before scopes cover what their scripts declare at the first start.
  set.Grants["old"] = {"exec", "files"};
  const store::Script old{.ID = "old", .Source = "x", .Origin = "user", .Kind = "bar"};
  // The grant exists but has no recorded scope, so it covers no declared command until adoption
  // fills one in.
  EXPECT_FALSE(granted(set, "exec", old, {"net-ping"}));
  // The "?" answer matches no command checked below, so adoption has to ask with exactly this id
  // and need for the next check to pass.
  adoptGrantScopes(*st, set, [](const std::string& id, const std::string& need) {
    return id == "old" && need == "exec" ? std::vector<std::string>{"net-ping"} : std::vector<std::string>{"?"};
  });
  EXPECT_TRUE(granted(set, "exec", old, {"net-ping"}));
  EXPECT_FALSE(granted(set, "exec", old, {"net-ping", "rm"}));
  EXPECT_EQ(Must(store::Store::Open(dir, nullptr))->Settings().GrantScopes, set.GrantScopes);
}

// Using another source's credential is a need of its own, granted per credential.
TEST_F(GrantsTest, CredentialApprovals) {
  const store::Script w{.ID = "w", .Source = "x", .Origin = "user"};
  EXPECT_TRUE(needsGrant(credNeed("gh")));
  // The prefix without a credential id is not a credential need.
  EXPECT_FALSE(needsGrant("cred:"));
  EXPECT_EQ(needLabel(credNeed("gh")), "使用凭据 gh");
  EXPECT_THAT(missingGrants(set, w, {"network", credNeed("gh")}), ElementsAre("cred:gh"));
  setGrant(*st, set, "w", credNeed("gh"), true);
  EXPECT_TRUE(credentialApproved(set, "w", "gh"));
  EXPECT_FALSE(credentialApproved(set, "w", "other"));
  // An approval holds for one script and one credential; another script does not share it.
  EXPECT_FALSE(credentialApproved(set, "x", "gh"));
  EXPECT_THAT(grantedList(set, w, {credNeed("gh"), credNeed("other")}), ElementsAre("cred:gh"));
}

TEST_F(GrantsTest, FeedNeeds) {
  feed::Source web;
  web.ID = "web";
  web.Request.URL = "https://example.test/x";
  // The program hides in a fallback and its scheme is in capitals; both must still yield "exec".
  web.Fallbacks = {feed::Request{.URL = "EXEC:uptime"}};
  feed::Source file;
  file.ID = "disk";
  file.Request.URL = "file:///var/log/x";
  Must(st->SaveFeed(web));
  Must(st->SaveFeed(file));
  // The order follows the ids asked for, not the order of saving: "disk" gives "files" first,
  // "missing" adds nothing, then "web" gives "exec".
  EXPECT_THAT(feedNeeds(*st, {"disk", "missing", "web"}), ElementsAre("files", "exec"));

  engine::Meta m;
  m.Feeds = {"web"};
  // "network" comes from the resolved spec and so precedes "exec", which the feed's fallback
  // implies.
  EXPECT_THAT(needsOf(*st, &m), ElementsAre("network", "exec"));
  EXPECT_THAT(needsOf(*st, nullptr), IsEmpty());
}

}  // namespace
}  // namespace vf
