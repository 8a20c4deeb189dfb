/*
 * Drives the JSON-RPC server from the outside in: whole messages through HandleContext and Serve,
 * single tool calls through callCtx, then the argument and text helpers underneath. Protocol
 * replies are mostly compared as exact strings, so member order, escaping and the closing line
 * feed are part of what is pinned. Each test that needs a Server builds its own, so no state
 * passes between tests and they can run in any order.
 */
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/base/json.h"
#include "internal/mcpsvc/mcpsvc.h"
#include "internal/mcpsvc/mcpsvc_internal.h"
#include "internal/mcpsvc/testutil_test.h"

namespace vf::mcpsvc {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// One request with its complete expected reply. The name goes to SCOPED_TRACE alone, so that a
// failure in the loop shows which row it came from.
struct RPCCase {
  const char* name;
  std::string msg;
  std::optional<std::string> reply;  // nullopt: no reply
};

// The rows fix two rules. A message without an id gets no reply, not even for an unknown method,
// while a null id counts as an id and is echoed. A message that is not one object with members of
// the right types gets the -32700 reply.
TEST(HandleContext, ProtocolTable) {
  Server s;
  s.DataDir = "/nonexistent-mcp-test";
  // Shared by the rows that fail to parse. The id is null even where the message carried a usable
  // one, as in the row with id 1 and the number 5 as method.
  const std::string badJSON = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"bad JSON"}})";
  const std::vector<RPCCase> cases = {
      {"ping", R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"jsonrpc":"2.0","id":1,"result":{}})"},
      {"initialize ignores params", R"({"jsonrpc":"2.0","id":"a","method":"initialize","params":{"protocolVersion":"1999"}})",
       R"({"jsonrpc":"2.0","id":"a","result":{"protocolVersion":"2024-11-05","capabilities":{"tools":{}},"serverInfo":{"name":"vellumfield","version":"0.1.10"}}})"},
      {"member names ignore case", R"({"JSONRPC":"2.0","Id":7,"METHOD":"ping","extra":1})",
       R"({"jsonrpc":"2.0","id":7,"result":{}})"},
      {"id null is still an id", R"({"id":null,"method":"ping"})", R"({"jsonrpc":"2.0","id":null,"result":{}})"},
      {"object id written back", R"({"id":{"k":[1,2.5]},"method":"ping"})",
       R"({"jsonrpc":"2.0","id":{"k":[1,2.5]},"result":{}})"},
      {"not JSON", "this is not json", badJSON},
      {"batch", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", badJSON},
      {"scalar", R"("ping")", badJSON},
      {"method of wrong type", R"({"id":1,"method":5})", badJSON},
      {"jsonrpc of wrong type", R"({"jsonrpc":2,"id":1,"method":"ping"})", badJSON},
      {"method is case sensitive", R"({"id":1,"method":"PING"})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"method \"PING\" is not supported"}})"},
      {"method name escaped", R"({"id":1,"method":"a<\"b"})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"method \"a\u003c\\\"b\" is not supported"}})"},
      {"notification", R"({"jsonrpc":"2.0","method":"ping"})", std::nullopt},
      {"notifications/ without id", R"({"method":"notifications/initialized"})", std::nullopt},
      {"notifications/ with id", R"({"id":2,"method":"notifications/initialized"})", R"({"jsonrpc":"2.0","id":2})"},
      {"error without id", R"({"method":"tools/call"})", std::nullopt},
      {"unknown without id", R"({"method":"nope"})", std::nullopt},
      {"tools/call without params", R"({"id":3,"method":"tools/call"})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"bad params"}})"},
      {"tools/call name is a number", R"({"id":3,"method":"tools/call","params":{"name":5}})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"bad params"}})"},
      {"tools/call params a list", R"({"id":3,"method":"tools/call","params":[1]})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"bad params"}})"},
      {"tools/call params null", R"({"id":3,"method":"tools/call","params":null})",
       R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"type":"text","text":"没有这个工具："}],"isError":true}})"},
      {"unknown tool", R"({"id":3,"method":"tools/call","params":{"NAME":"nope"}})",
       R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"type":"text","text":"没有这个工具：nope"}],"isError":true}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = s.HandleContext(Context::Background(), c.msg);
    // Presence is compared first, so both optionals are known to hold a value when they are
    // dereferenced below. ASSERT leaves the test function, so a mismatch here also skips the
    // remaining rows.
    ASSERT_EQ(got.has_value(), c.reply.has_value()) << got.value_or("<none>");
    if (got) {
      EXPECT_EQ(*got, *c.reply);
    }
  }
}

// Bad arguments come back as a tool result with isError set, not as a JSON-RPC error object. The
// prefix alone is checked, which leaves the wording after the colon free to change.
TEST(HandleContext, ArgumentsMustBeAnObject) {
  Server s;
  auto got = s.HandleContext(Context::Background(),
                             R"({"id":1,"method":"tools/call","params":{"name":"feed_list","arguments":[1]}})");
  ASSERT_TRUE(got);
  auto j = Must(json::Parse(*got));
  EXPECT_EQ(j["result"]["isError"], true);
  EXPECT_THAT(j["result"]["content"][0]["text"].get<std::string>(), StartsWith("arguments are not an object: "));
}

TEST(HandleContext, NestingBeyondTheLimitIsBadJSON) {
  Server s;
  // Brackets are balanced and the text is well-formed JSON, so the depth of 20000 is the one thing
  // that can get it refused.
  std::string deep = R"({"id":)" + std::string(20000, '[') + std::string(20000, ']') + R"(,"method":"ping"})";
  auto got = s.HandleContext(Context::Background(), deep);
  ASSERT_TRUE(got);
  EXPECT_THAT(*got, HasSubstr("-32700"));
  // Brackets inside strings do not count.
  std::string inString = R"({"id":")" + std::string(20000, '[') + R"(","method":"ping"})";
  got = s.HandleContext(Context::Background(), inString);
  ASSERT_TRUE(got);
  EXPECT_THAT(*got, HasSubstr(R"("result":{})"));
}

// The arguments are a list, which would be refused as not an object. Getting the read-only message
// instead shows that the read-only check comes first.
TEST(CallTool, ReadOnlyRefusesBeforeArgumentsAreRead) {
  Server s;
  int asked = 0;
  s.ReadOnly = [&] {
    ++asked;
    return true;
  };
  const Json broken = Json::array({1});
  for (const char* name : {"plugin_save", "feed_save", "cmd_run", "cred_cancel", "cmd_test", "bar_delete"}) {
    auto r = s.callCtx(Context::Background(), name, &broken);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().Message(), std::string("MCP 服务器现在是只读的，不能执行 ") + name);
  }
  // Secret reads are refused only when they ask for secrets.
  const Json secrets = Json{{"includeSecrets", true}};
  // The text "true" is not the boolean true, so this call does not ask for secrets. It may still
  // fail for another reason, which is why the check below looks at the message and not at success.
  const Json secretsText = Json{{"includeSecrets", "true"}};
  for (const char* name : {"cmd_list", "cmd_get", "feed_list", "feed_get", "cred_get"}) {
    auto r = s.callCtx(Context::Background(), name, &secrets);
    ASSERT_FALSE(r) << name;
    EXPECT_THAT(r.error().Message(), HasSubstr("只读")) << name;
    r = s.callCtx(Context::Background(), name, &secretsText);
    if (!r) {
      EXPECT_THAT(r.error().Message(), ::testing::Not(HasSubstr("只读"))) << name;
    }
  }
  // A read tool never asks.
  asked = 0;
  (void)s.callCtx(Context::Background(), "nope", nullptr);
  // An unknown tool name with null arguments must return without consulting the callback. The
  // result is dropped because the counter is what is tested.
  EXPECT_EQ(asked, 0);
}

// Six input lines give three replies: the two blank lines and the notification produce no output,
// and garbage is answered without ending the loop. Reaching the end of input counts as success.
TEST(Serve, LinesRepliesAndEndOfInput) {
  Server s;
  std::istringstream in(
      "\n"
      "   \t \n"
      "{\"id\":1,\"method\":\"ping\"}\r\n"
      "garbage\n"
      "{\"method\":\"ping\"}\n"
      "  {\"id\":2,\"method\":\"ping\"}  ");  // last line without a line feed
  std::ostringstream out;
  auto r = s.Serve(in, out);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(out.str(),
            "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"bad JSON\"}}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}\n");
}

TEST(Serve, LineLimit) {
  Server s;
  // A line of exactly 8 MiB with its line feed is read; one byte more ends Serve.
  std::string fits(MaxMessageBytes - 1, ' ');
  // The request is 24 characters long and replaces 24 spaces, so the size stays at MaxMessageBytes
  // - 1 and the line feed fills the last byte. The remaining spaces are trailing blanks.
  fits.replace(0, 24, R"({"id":1,"method":"ping"})");
  std::istringstream in(fits + "\n");
  std::ostringstream out;
  ASSERT_TRUE(s.Serve(in, out));
  EXPECT_EQ(out.str(), "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n");

  // The extra space makes the line one byte too long. The valid request after it must stay
  // unanswered, which shows that Serve stops there and does not skip to the next line.
  std::istringstream tooLong(fits + " \n{\"id\":2,\"method\":\"ping\"}\n");
  std::ostringstream out2;
  auto r = s.Serve(tooLong, out2);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().Message(), HasSubstr("too long"));
  EXPECT_EQ(out2.str(), "");
}

TEST(Serve, WriteErrorEndsServe) {
  Server s;
  std::istringstream in("{\"id\":1,\"method\":\"ping\"}\n{\"id\":2,\"method\":\"ping\"}\n");
  std::ostringstream out;
  // With badbit set before the start, the first reply already fails to go out, and Serve has to
  // report that although another request is waiting.
  out.setstate(std::ios::badbit);
  auto r = s.Serve(in, out);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().Message(), HasSubstr("write"));
}

TEST(NewKey, FormAndUniqueness) {
  const std::string a = NewKey(), b = NewKey();
  EXPECT_NE(a, b);
  for (const auto& k : {a, b}) {
    // 44 is the 4 characters of the prefix plus 40 hex digits. The search below starts at position
    // 4 because the prefix itself holds characters that are not hex digits.
    ASSERT_EQ(k.size(), 44u);
    EXPECT_TRUE(k.starts_with("vfk-"));
    EXPECT_EQ(k.find_first_not_of("0123456789abcdef", 4), std::string::npos) << k;
  }
}

// Strings lose their quotes but keep their blanks, and object keys come out sorted. Numbers change
// to exponent form somewhere between 123456 and 1000000 and, at the small end, between 0.0001 and
// 0.000025.
TEST(TextForm, Table) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"("  a b ")", "  a b "},
      {"true", "true"},
      {"false", "false"},
      {"null", "<nil>"},
      {"3", "3"},
      {"2.5", "2.5"},
      {"0.0001", "0.0001"},
      {"0.000025", "2.5e-05"},
      {"123456", "123456"},
      {"1000000", "1e+06"},
      {"1234567", "1.234567e+06"},
      {"-7", "-7"},
      {R"([1,"a",null,[true]])", "[1 a <nil> [true]]"},
      {R"({"b":1,"a":{"z":null,"c":"x"}})", "map[a:map[c:x z:<nil>] b:1]"},
      {"[]", "[]"},
      {"{}", "map[]"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(textForm(Must(json::Parse(in))), want) << in;
  }
}

TEST(ListHelpers, SliceMatrixAndMap) {
  Json rows = Must(json::Parse(R"([[1,"a"],"x",[null]])"));
  // A row that is not a list turns into an empty row and is not dropped, so the rows after it keep
  // their positions.
  EXPECT_EQ(toStringMatrix(&rows), (std::vector<std::vector<std::string>>{{"1", "a"}, {}, {"<nil>"}}));
  Json notList = "x";
  EXPECT_TRUE(toStringSlice(&notList).empty());
  EXPECT_TRUE(toStringMatrix(nullptr).empty());
  Json m = Must(json::Parse(R"({"a":1000000,"b":null,"c":"x"})"));
  auto got = toStringMap(&m);
  ASSERT_TRUE(got);
  // A null value drops its key from the map, unlike in the matrix above, where null becomes the
  // text "<nil>".
  EXPECT_EQ(*got, (std::map<std::string, std::string>{{"a", "1e+06"}, {"c", "x"}}));
  Json empty = Json::object();
  EXPECT_FALSE(toStringMap(&empty));
}

TEST(Args, ReadingRules) {
  Args a(Must(json::Parse(R"({"s":" x ","n":2.9,"neg":-2.9,"b":true,"bs":"true","big":1e300,"null":null})")));
  EXPECT_EQ(a.Str("s"), " x ");
  EXPECT_EQ(a.Trimmed("s"), "x");
  EXPECT_EQ(a.Str("n"), "");
  EXPECT_EQ(a.Int("n"), 2);
  EXPECT_EQ(a.Int("neg"), -2);
  EXPECT_EQ(a.Int("s"), 0);
  // A number beyond the range of int64_t is clamped to the maximum. Fractions are cut towards
  // zero, so 2.9 gives 2 and -2.9 gives -2.
  EXPECT_EQ(a.Int("big"), std::numeric_limits<int64_t>::max());
  EXPECT_TRUE(a.Bool("b"));
  EXPECT_FALSE(a.Bool("bs"));
  EXPECT_TRUE(a.Has("null"));
  EXPECT_FALSE(a.HasValue("null"));
  EXPECT_FALSE(a.Has("S"));  // names are exact
}

}  // namespace
}  // namespace vf::mcpsvc
