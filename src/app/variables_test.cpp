/*
 * Exercises the app's handling of script variables: the run key suffix, storing a value, resetting
 * a script's data and the reset's two-press confirmation. The tests add scripts, put state
 * straight into the app's maps, cache and samples, call the app's methods and check both what
 * changed and what had to stay.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_test_fixture.h"
#include "internal/base/crypto.h"
#include "internal/base/text.h"
#include "internal/engine/request.h"

namespace vf {
namespace {

using testing::appTest;

using Variables = appTest;

// One dimension and three kinds of variable: city is free text, unit is a choice of three and pw
// is a password.
const char* varsScript =
    "export function meta() { return {name: 'V',\n"
    "  dims: [{key: 'days', options: [{value: 7}, {value: 30}]}],\n"
    "  vars: [{key: 'city', default: 'Oslo'},\n"
    "         {key: 'unit', default: 'a', options: [{value: 'a'}, {value: 'b'}, {value: 'c'}]},\n"
    "         {key: 'pw', type: 'password'}]}; }\n"
    "export function render() { return {}; }\n";

TEST_F(Variables, RunKeysCarryEffectiveValuesAndOnlyADigestOfPasswords) {
  const store::Script s = addScript("w", varsScript);
  auto [meta, err] = a->metaOf(s);
  ASSERT_FALSE(err) << err->Message();
  // A MAC under this install's key, never the bare digest another install
  // (or a dictionary) would give.
  const std::string digest = engine::SecretStandIn(a->envRef().macKey, "secret");
  EXPECT_NE(digest, text::HexEncode(crypto::SHA256("secret").substr(0, 8)));
  EXPECT_FALSE(a->envRef().macKey.empty());
  struct row {
    std::map<std::string, std::string> stored;
    std::string want;
  };
  // With nothing stored the defaults apply and pw stays empty. A stored empty city is kept and
  // does not fall back to Oslo, while "gone" is not an option of unit and gives way to the default
  // a.
  for (const row& r : {
           row{{}, "w|days=7|city=Oslo|unit=a|pw="},
           row{{{"city", "Paris"}, {"unit", "c"}, {"pw", "secret"}}, "w|days=7|city=Paris|unit=c|pw=" + digest},
           row{{{"city", ""}, {"unit", "gone"}}, "w|days=7|city=|unit=a|pw="},
       }) {
    a->set.ScriptVars["w"] = r.stored;
    EXPECT_EQ(a->runKeyOf("w", {{"days", 7}}, s, meta), r.want);
  }
  EXPECT_EQ(digest.size(), 16u);

  const store::Script plain = addScript("p", "export function meta() { return {name: 'P'}; }\n"
                                             "export function render() { return {}; }\n");
  EXPECT_EQ(a->runKeyOf("p", {}, plain, a->metaOf(plain).first), "p");
}

TEST_F(Variables, SetVarStoresTheValueAndRunsTheScriptAgain) {
  const store::Script s = addScript("w", varsScript);
  // Run keys carry a suffix after the script id, so changing a variable of w has to drop
  // "w|days=7" along with the draft run and leave the run of v alone.
  a->runs["w|days=7"] = runState{};
  a->runs["draft"] = runState{};
  a->runs["v"] = runState{};
  a->setVar("city", "Paris", s);
  a->setVar("pw", "hunter2", s);
  EXPECT_EQ(a->store->Settings().ScriptVars["w"]["city"], "Paris");
  EXPECT_TRUE(a->set.PasswordVars["w"].contains("pw"));
  EXPECT_THAT(a->runs, ::testing::SizeIs(1));
  EXPECT_TRUE(a->runs.contains("v"));

  // Read back from disk, since the settings in memory hold the plain value.
  const std::string data = Must(files::ReadFile(a->store->Path()));
  EXPECT_THAT(data, ::testing::Not(::testing::HasSubstr("hunter2")));  // a secret never reaches data.json
}

// The reset removes the cached answers of every option of the choice
// variable (with the current free values), the script's results and
// pictures and its feed samples, and nothing else.
TEST_F(Variables, ResetRemovesExactlyTheScriptsData) {
  const std::string base = server.url("/v");
  const store::Script s = addScript(
      "w", "export function meta() { return {name: 'R', feeds: ['f-one'],\n"
           "  vars: [{key: 'unit', default: 'a', options: [{value: 'a'}, {value: 'b'}, {value: 'c'}]},\n"
           "         {key: 'city', default: 'x'}],\n"
           "  sources: {v: '" + base + "?u={unit}&c={city}'}}; }\n"
           "export function render() { return {}; }\n");
  // The reset combines each option of unit with the current city y, so three addresses have to go
  // although only unit b is in use.
  a->set.ScriptVars["w"] = {{"unit", "b"}, {"city", "y"}};
  const auto at = clock.Now();
  // Each option with the current city; an earlier city's answers are not found.
  const std::vector<std::string> mine = {base + "?u=a&c=y", base + "?u=b&c=y", base + "?u=c&c=y"};
  const std::vector<std::string> others = {base + "?u=a&c=x", "http://other.example/v"};
  for (const auto& k : mine) Must(a->cache->Put(k, R"({"n":1})", at));
  for (const auto& k : others) Must(a->cache->Put(k, R"({"n":1})", at));
  // Results and pictures are filed under a script id, so they are removed by owner and not by
  // address; the entry of "other" has to survive.
  Must(a->cache->PutResultOf("w", "r1", "{}", at));
  Must(a->cache->PutBlob("w", "http://img/1.png", "png"));
  Must(a->cache->PutResultOf("other", "r1", "{}", at));
  Must(a->samples->Append("f-one", feed::Sample{.T = 1, .Values = {1}}));
  Must(a->samples->Append("f-two", feed::Sample{.T = 1, .Values = {1}}));
  a->runs["w"] = runState{};

  ASSERT_TRUE(a->resetData(s));
  for (const auto& k : mine) {
    EXPECT_FALSE(a->cache->Get(k)) << k;
    EXPECT_TRUE(a->cache->History(k, 0).empty()) << k;
  }
  for (const auto& k : others) EXPECT_TRUE(a->cache->Get(k)) << k;
  EXPECT_FALSE(a->cache->GetResultOf("w", "r1"));
  EXPECT_FALSE(a->cache->BlobPath("w", "http://img/1.png"));
  EXPECT_TRUE(a->cache->GetResultOf("other", "r1"));
  EXPECT_FALSE(Must(a->samples->Latest("f-one")));
  EXPECT_TRUE(Must(a->samples->Latest("f-two")));
  EXPECT_TRUE(a->forced["w"]);
  EXPECT_FALSE(a->runs.contains("w"));
}

TEST_F(Variables, ResetNeedsASecondClickOnTheSameScript) {
  const store::Script w = addScript("w", varsScript);
  const store::Script v = addScript("v", varsScript);
  a->clickReset(w);
  EXPECT_EQ(a->confirmReset, "w");
  EXPECT_EQ(a->status, "再点一次「确认重置」才会清空这个脚本的数据");
  a->clickReset(v);  // arming another script disarms the first
  EXPECT_EQ(a->confirmReset, "v");
  // Emptied so that the check after the next press can show that it only armed the reset again and
  // cleared no data.
  a->forced.clear();
  a->clickReset(w);
  EXPECT_EQ(a->confirmReset, "w");
  EXPECT_FALSE(a->forced.contains("w"));
  // The second press in a row on the same script resets it and disarms the confirmation.
  a->clickReset(w);
  EXPECT_EQ(a->confirmReset, "");
  EXPECT_EQ(a->status, "已重置，下次打开会重新取数");
  EXPECT_TRUE(a->forced["w"]);
}

}  // namespace
}  // namespace vf
