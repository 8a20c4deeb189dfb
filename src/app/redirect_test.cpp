// A secret travels only where its request was built to go: a widget script's
// source that a server redirects keeps every secret on a hop within its
// origin and drops each one on a hop to another host.

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_test_fixture.h"
#include "internal/net/hop_server_test.h"

namespace vf {
namespace {

using testing::appTest;

using Redirects = appTest;

// Each case runs once per hop kind. The script's source points at site; the redirect lands under
// /landing/ on site for "same" and on other for "away", and the test reads what each server saw
// there.
TEST_F(Redirects, ASecretLeavesNoOriginItWasBuiltFor) {
  ASSERT_TRUE(a->credMgr);
  // Two loopback addresses make two different hosts; other comes first because site takes its
  // address.
  net::HopServer other("127.0.0.2");
  net::HopServer site("127.0.0.1", &other);
  const std::string origin = site.URL("");
  struct Case {
    std::string name;
    std::string credential;  // declared, with secret below
    cred::SecretPayload secret;
    std::string headers;  // of the source
    std::string extra;    // more of meta
    std::string password;
    std::string sent;  // what reaches the site on its own hops
  };
  // In the template case the credential's own origin is not the site, so the expected header has
  // to come from the sourceHeaders template. The password case declares no credential and goes
  // through a variable instead.
  const Case cases[] = {
      {"custom", "{id: 'CRED', type: 'token', origin: '" + origin + "', headerName: 'X-Api-Key'}",
       {.Type = "token", .Token = "custom-secret"}, "", "", "", "X-Api-Key: custom-secret"},
      {"bearer", "{id: 'CRED', type: 'bearer', origin: '" + origin + "'}",
       {.Type = "bearer", .Token = "bearer-secret"}, "", "", "", "Authorization: Bearer bearer-secret"},
      {"cookie", "{id: 'CRED', type: 'cookie', origin: '" + origin + "', cookies: ['sid']}",
       {.Type = "cookie", .Cookies = {{.Name = "sid", .Value = "cookie-secret", .Path = "/"}}}, "", "", "",
       "Cookie: sid=cookie-secret"},
      {"template", "{id: 'CRED', type: 'token', origin: 'https://elsewhere.example'}",
       {.Type = "token", .Token = "template-secret"}, "", ", sourceHeaders: {v: {'PRIVATE-TOKEN': '{cred.CRED.token}'}}",
       "", "Private-Token: template-secret"},
      {"password", "", {}, ", headers: {'X-Pass': '{pw}'}", ", vars: [{key: 'pw', type: 'password'}]",
       "password-secret", "X-Pass: password-secret"},
  };
  for (const Case& c : cases) {
    for (const char* hop : {"same", "away"}) {
      SCOPED_TRACE(c.name + " " + hop);
      const std::string id = c.name + "-" + hop;
      // For the custom case and "same" this gives /same/custom-same, so no two runs share a path
      // or a landing entry.
      const std::string path = "/" + std::string(hop) + "/" + id;
      std::string meta = "{name: 'T', sources: {v: {url: '" + site.URL(path) + "'" + c.headers + "}}" + c.extra;
      if (!c.credential.empty()) meta += ", credentials: [" + c.credential + "]";
      meta += "}";
      // Each script declares a credential of its own.
      for (size_t at; (at = meta.find("CRED")) != std::string::npos;) meta.replace(at, 4, id);
      // A source without a value is rendered as JSON, so a failed fetch shows its details in the
      // mismatch with "landed" below.
      const store::Script s = addScript(id, "export function meta() { return " + meta +
                                                "; }\n"
                                                "export function render(ctx) { return {big: ctx.sources.v.value || "
                                                "JSON.stringify(ctx.sources.v)}; }\n");
      if (!c.credential.empty()) {
        auto [m, err] = a->metaOf(s);
        ASSERT_FALSE(err) << err->Message();
        const auto specs = declaredCredentials(m);
        // The secret is saved under the ID parsed from the script's meta, after its spec has been
        // registered.
        a->credMgr->RegisterSpecs(id, specs);
        Must(a->credMgr->SaveSecret(specs.front().ID, c.secret));
      }
      if (!c.password.empty()) a->setVar("pw", c.password, s);
      const runState& st = ensureCard(*a->store->Script(id));
      ASSERT_FALSE(st.err) << st.err->Message();
      EXPECT_EQ(st.res.Big, "landed");
      // Takes all that follows the header name: "X-Api-Key: custom-secret" gives "custom-secret",
      // and the cookie case gives "sid=cookie-secret".
      const std::string secret = c.sent.substr(c.sent.find(": ") + 2);
      EXPECT_THAT(site.Seen(path), ::testing::HasSubstr(c.sent));
      if (std::string_view(hop) == "same") {
        EXPECT_THAT(site.Seen("/landing/" + id), ::testing::HasSubstr(c.sent));
      } else {
        // Proves that the second host really received a request; without it, the absence check
        // below would also pass on an empty record.
        EXPECT_THAT(other.Seen("/landing/" + id), ::testing::HasSubstr("Host: "));
        EXPECT_THAT(other.Seen("/landing/" + id), ::testing::Not(::testing::HasSubstr(secret)));
      }
    }
  }
}

}  // namespace
}  // namespace vf
