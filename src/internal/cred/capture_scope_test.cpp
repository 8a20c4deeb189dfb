#include "internal/cred/capture_scope.h"

#include <gtest/gtest.h>

namespace vf::cred {
namespace {

// A consent given for one capture covers another only when that one reads
// nothing more: no other credential, provider or endpoint, no new site.
TEST(CaptureScope, CoversOnlyWhatReadsNoMore) {
  const Spec given{.ID = "c", .Origin = "https://App.example/", .Provider = "cdp",
                   .CDPURL = "http://127.0.0.1:9333/", .Domains = {"b.example", ".A.example"}};
  struct Case {
    const char* name;
    std::function<void(Spec&)> change;
    bool covered;
  };
  const std::vector<Case> cases = {
      {"the same", [](Spec&) {}, true},
      {"written otherwise", [](Spec& s) { s.Domains = {" a.example", "B.EXAMPLE", "a.example"}; }, true},
      {"a domain dropped", [](Spec& s) { s.Domains = {"a.example"}; }, true},
      {"the origin dropped", [](Spec& s) { s.Origin.clear(); }, true},
      {"a domain added", [](Spec& s) { s.Domains.push_back("c.example"); }, false},
      {"a domain moved up", [](Spec& s) { s.Domains = {"example", "b.example"}; }, false},
      {"another origin", [](Spec& s) { s.Origin = "https://other.example"; }, false},
      {"the origin's scheme", [](Spec& s) { s.Origin = "http://app.example"; }, false},
      {"no site at all", [](Spec& s) { s.Origin.clear(), s.Domains.clear(); }, false},
      {"another provider", [](Spec& s) { s.Provider = "ego"; }, false},
      {"another endpoint", [](Spec& s) { s.CDPURL = "http://127.0.0.1:9222"; }, false},
      {"the default endpoint", [](Spec& s) { s.CDPURL.clear(); }, false},
      {"another credential", [](Spec& s) { s.ID = "d"; }, false},
  };
  const CaptureScope g = CaptureScope::Of(given);
  EXPECT_EQ(g.Sites(), (std::vector<std::string>{"app.example", "a.example", "b.example"}));
  for (const Case& c : cases) {
    Spec s = given;
    c.change(s);
    EXPECT_EQ(g.Covers(CaptureScope::Of(s)), c.covered) << c.name;
  }
  // The stored form reads back as it was; a bare credential id, as grants
  // kept it before, is no scope.
  EXPECT_EQ(CaptureScope::Parse(g.Key()), g);
  EXPECT_EQ(CaptureScope::Of({.ID = "d", .Provider = "ego"}).Endpoint, DefaultCDPEndpoint);
  for (const char* bare : {"c", "", "{\"id\":\"c\",\"provider\":\"cdp\",\"endpoint\":\"e\"}", "[1]"}) {
    EXPECT_FALSE(CaptureScope::Parse(bare)) << bare;
  }
  // Without any site a scope covers only another without any.
  const CaptureScope all = CaptureScope::Of({.ID = "c", .Provider = "cdp"});
  EXPECT_TRUE(all.Covers(all));
  EXPECT_FALSE(all.Covers(g));
}

}  // namespace
}  // namespace vf::cred
