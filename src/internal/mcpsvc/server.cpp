/*
 * Speaks JSON-RPC for the tool server: it decodes one message, carries out the method and builds
 * the reply. Serve reads messages line by line and passes each to HandleContext, which answers the
 * protocol methods itself and sends tools/call on to callCtx. There the name and, in read-only
 * mode, the arguments are checked before a ToolCall is built and offered to the two tool families
 * in turn. Failures of the protocol become an error member, while failures of a tool travel inside
 * a normal result.
 */
#include <chrono>
#include <istream>
#include <ostream>
#include <set>
#include <streambuf>

#include "internal/base/crypto.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/mcpsvc/mcpsvc.h"
#include "internal/mcpsvc/mcpsvc_internal.h"
#include "internal/mcpsvc/saved.h"
#include "version.h"

namespace vf::mcpsvc {

namespace {

// These three are error codes defined by JSON-RPC 2.0; clients tell the cases apart by number, so
// they must not be changed.
constexpr int codeParse = -32700;
constexpr int codeInvalidParams = -32602;
constexpr int codeMethodNotFound = -32601;

struct rpcError {
  int Code = 0;
  std::string Message;
};

struct request {
  // An explicit null id is still an id: the optional then holds a JSON null, and a reply is sent
  // with id null.
  std::optional<Json> ID;  // absent: a notification
  std::string Method;
  std::optional<Json> Params;
};

// A text member: a string, or null for the empty text; anything else fails.
bool readText(const Json& v, std::string& out) {
  // Null leaves out as it was, so the caller's variable must start empty for null to read as the
  // empty text.
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

std::optional<request> decodeRequest(std::string_view msg) {
  auto parsed = json::Parse(msg);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  request req;
  std::string jsonrpc;
  // Keys match in any case, so an object may hold both method and Method; the match visited later
  // overwrites the earlier one. Unknown keys are ignored.
  for (auto it = parsed->begin(); it != parsed->end(); ++it) {
    const std::string& k = it.key();
    if (text::EqualFold(k, "jsonrpc")) {
      if (!readText(it.value(), jsonrpc)) return std::nullopt;
    } else if (text::EqualFold(k, "id")) {
      req.ID = it.value();
    } else if (text::EqualFold(k, "method")) {
      if (!readText(it.value(), req.Method)) return std::nullopt;
    } else if (text::EqualFold(k, "params")) {
      req.Params = it.value();
    }
  }
  return req;
}

struct callParams {
  std::string Name;
  std::optional<Json> Arguments;
};

std::optional<callParams> decodeCallParams(const Json& params) {
  callParams p;
  // Null params give an empty name, which callCtx then rejects as an unknown tool. Params of
  // another type than object are refused by the next line and end as "bad params".
  if (params.is_null()) return p;
  if (!params.is_object()) return std::nullopt;
  for (auto it = params.begin(); it != params.end(); ++it) {
    if (text::EqualFold(it.key(), "name")) {
      if (!readText(it.value(), p.Name)) return std::nullopt;
    } else if (text::EqualFold(it.key(), "arguments")) {
      p.Arguments = it.value();
    }
  }
  return p;
}

// A failed tool still yields a result: the error message takes the place of the text and isError
// marks it, so the client can read what went wrong. On success isError is left out.
Json envelope(const Result<std::string>& outcome) {
  Json item = Json::object();
  item["type"] = "text";
  item["text"] = outcome ? *outcome : outcome.error().Message();
  Json res = Json::object();
  res["content"] = Json::array({std::move(item)});
  if (!outcome) res["isError"] = true;
  return res;
}

// The tools that write to the data folder.
const std::set<std::string, std::less<>>& writeTools() {
  // A new tool that writes has to be listed here to be refused by name in read-only mode. The
  // transparent std::less<> lets contains() take a string_view without building a string.
  static const std::set<std::string, std::less<>> names = {
      "plugin_save",     "plugin_delete",   "icon_add",          "table_save",       "table_append",
      "tray_set",        "bar_save",        "bar_delete",        "bar_cookies_set",  "bar_cookies_clear",
      "bar_storage_set", "bar_storage_clear", "feed_save",       "feed_delete",      "cmd_save",
      "cmd_style_set",   "cmd_delete",      "cmd_run",           "cmd_history_clear", "cred_save",
      "cred_import",     "cred_delete",     "cred_sync_cdp",     "cred_login",       "cred_cancel",
  };
  return names;
}

// Read-only mode also refuses what runs a local command, hands out a secret
// or acts as the user: the key of a read-only server must not be a way to do
// any of them.
bool runsCommand(std::string_view name) { return name == "cmd_test"; }

bool revealsSecrets(std::string_view name, const Args& args) {
  static const std::set<std::string, std::less<>> names = {"cmd_list", "cmd_get", "feed_list", "feed_get",
                                                           "cred_get", "bar_get"};
  if (name == "bar_cookies_get") return args.Bool("includeValues");
  // A sandbox run that may execute saved command tasks runs local programs.
  // Over a component's saved cookies and storage the run is the user's
  // session: the client's own code could show their values, and the real
  // network, a click or inputs of the client's choosing act with it. A mock
  // still answers, so such a run stays testable offline.
  if (name == "bar_run" || name == "bar_preview") {
    // Order matters. Running commands is refused whatever the other arguments are; after that, a
    // run without saved state is let through. With saved state, a plain run of the stored
    // component passes, while one with actionID "x" or a non-empty inputs object is refused. An
    // actionID of only spaces counts as none.
    if (args.Bool("allowCommands")) return true;
    if (!args.Bool("useSavedState")) return false;
    const Json* inputs = args.Get("inputs");
    return !args.Str("source").empty() || args.Bool("allowNetwork") || !args.Trimmed("actionID").empty() ||
           (inputs && inputs->is_object() && !inputs->empty());
  }
  return names.contains(name) && args.Bool("includeSecrets");
}

const std::set<std::string, std::less<>>& toolNames() {
  // Built on the first call and kept, because AllTools builds every tool description anew and
  // callCtx needs only the names. The set of tools must therefore stay the same while the program
  // runs.
  static const std::set<std::string, std::less<>> names = [] {
    std::set<std::string, std::less<>> out;
    for (const Tool& t : AllTools()) out.insert(t.Name);
    return out;
  }();
  return names;
}

const char* typeName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::array: return "array";
    case Json::value_t::string: return "string";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "number";
    // Covers null and object too, but callCtx handles both before it asks for a name.
    default: return "value";
  }
}

}  // namespace

Json DisplayInfo::toJson() const {
  return json::Writer()
      .Put("id", ID)
      .Put("label", Label)
      .Put("kind", Kind)
      .Put("internal", Internal)
      .Put("primary", Primary)
      .PutOmitEmpty("width", Width)
      .PutOmitEmpty("height", Height)
      .Done();
}

Json Tool::toJson() const {
  return json::Writer().Put("name", Name).Put("description", Description).Put("inputSchema", InputSchema).Done();
}

std::vector<Tool> AllTools() {
  std::vector<Tool> all;
  // The order here is the order of tools/list. Both functions return fresh lists, so their
  // elements can be moved out.
  for (auto family : {Tools, extraTools}) {
    auto tools = family();
    all.insert(all.end(), std::make_move_iterator(tools.begin()), std::make_move_iterator(tools.end()));
  }
  return all;
}

Result<std::string> Server::callCtx(const Context& ctx, std::string_view name, const Json* rawArgs) const {
  if (!toolNames().contains(name)) return Errorf("没有这个工具：%s", name);
  // Read once and used for all the checks and for the ToolCall, so a single call is judged by one
  // mode from start to end.
  const bool ro = readOnly();
  if (ro && (writeTools().contains(name) || runsCommand(name))) return readOnlyError(name);

  Args args;
  // Missing and null arguments both mean an empty set; any other value that is not an object is an
  // error that names its type.
  if (rawArgs && !rawArgs->is_null()) {
    if (!rawArgs->is_object()) {
      return Error(format("arguments are not an object: cannot read a JSON %s as an object", typeName(*rawArgs)));
    }
    args = Args(*rawArgs);
  }
  // Has to wait until the arguments are decoded, since the same tool may be allowed or refused
  // depending on its flags.
  if (ro && revealsSecrets(name, args)) return readOnlyError(name);

  // In read-only mode the saved state a tool reaches holds no secret, so
  // no argument of any tool can bring one out.
  const ToolCall call(*this, ro);
  // A family returns nothing when the name is not one of its own, and the next is tried. An error
  // from a tool is also an answer and ends the search.
  if (auto r = callPlugin(call, name, args)) return std::move(*r);
  if (auto r = callExtraCtx(call, ctx, name, args)) return std::move(*r);
  return Errorf("没有这个工具：%s", name);
}

std::optional<std::string> Server::HandleContext(const Context& ctx, std::string_view msg) const {
  auto req = decodeRequest(msg);
  if (!req) {
    // The id could not be read, so the reply carries null in its place. This also covers valid
    // JSON that is not an object, and a method that is neither text nor null.
    Json resp = Json::object();
    resp["jsonrpc"] = "2.0";
    resp["id"] = nullptr;
    resp["error"] = Json{{"code", codeParse}, {"message", "bad JSON"}};
    return json::Dump(resp);
  }

  // A notification is carried out like a request; only its reply is dropped.
  std::optional<Json> result;
  std::optional<rpcError> err;
  const std::string& m = req->Method;
  if (m == "ping") {
    result = Json::object();
  } else if (m == "initialize") {
    Json r = Json::object();
    r["protocolVersion"] = ProtocolVersion;
    r["capabilities"] = Json{{"tools", Json::object()}};
    r["serverInfo"] = Json{{"name", ServerName}, {"version", Version}};
    result = std::move(r);
  } else if (m == "tools/list") {
    Json tools = Json::array();
    for (const auto& t : AllTools()) tools.push_back(t.toJson());
    result = Json{{"tools", std::move(tools)}};
  } else if (m == "tools/call") {
    std::optional<callParams> p;
    // Without a params member p stays empty, which gives the same "bad params" as params that
    // cannot be decoded.
    if (req->Params) p = decodeCallParams(*req->Params);
    if (!p) {
      err = rpcError{codeInvalidParams, "bad params"};
    } else {
      const Json* raw = p->Arguments ? &*p->Arguments : nullptr;
      result = envelope(callCtx(ctx, p->Name, raw));
    }
  } else if (m.starts_with("notifications/")) {
    // neither result nor error
  } else {
    err = rpcError{codeMethodNotFound, format("method %q is not supported", m)};
  }

  if (!req->ID) return std::nullopt;
  Json resp = Json::object();
  resp["jsonrpc"] = "2.0";
  // The id goes back exactly as it came, number or text, since the client uses it to match the
  // reply to its request.
  resp["id"] = *req->ID;
  if (err) {
    resp["error"] = Json{{"code", err->Code}, {"message", err->Message}};
  } else if (result) {
    resp["result"] = std::move(*result);
  }
  return json::Dump(resp);
}

Result<void> Server::Serve(std::istream& in, std::ostream& out) const {
  std::streambuf* sb = in.rdbuf();
  if (!sb) return Error("mcp: no input stream");
  std::string line;
  const Context ctx = Context::Background();
  while (true) {
    line.clear();
    bool ended = false;
    while (true) {
      // Kept as an int so that the end of input differs from every byte value. Reading byte by
      // byte lets the size limit stop an endless line before it fills memory.
      int c = sb->sbumpc();
      if (c == std::char_traits<char>::eof()) {
        ended = true;
        break;
      }
      line.push_back(static_cast<char>(c));
      // The line and its line end must fit in 8 MiB.
      if (line.size() > MaxMessageBytes) return Error("mcp: line too long (over 8 MiB)");
      if (c == '\n') break;
    }

    // A view into line, which must not change until the message has been handled. Trimming removes
    // the line end, with or without a carriage return, and blank lines get no reply.
    std::string_view msg = text::TrimSpace(line);
    if (!msg.empty()) {
      if (auto reply = HandleContext(ctx, msg)) {
        reply->push_back('\n');
        out.write(reply->data(), static_cast<std::streamsize>(reply->size()));
        // The client may wait for this reply before it sends more, so it cannot stay in the
        // buffer. The stream is checked after the flush, when a failed write shows.
        out.flush();
        if (!out) return Error("mcp: write error on standard output");
      }
    }
    // Checked only after the message is handled, so a last line without a line end is still
    // answered.
    if (ended) return Ok();
  }
}

std::string NewKey() {
  auto bytes = crypto::RandomBytes(20);
  // Twenty bytes give 40 hex digits, so the key is 44 characters long with its prefix. A result of
  // any other length is not used.
  if (bytes && bytes->size() == 20) return "vfk-" + text::HexEncode(*bytes);
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  return "vfk-" + format("%040x", static_cast<uint64_t>(ns));
}

}  // namespace vf::mcpsvc
