#pragma once
// The component sandbox: one bundle run for the length of a tool call, with
// in-memory cookies and storage, a recording HTTP transport that answers
// from the agent's mocks, and a recording command bridge. Nothing it does
// reaches the data folder.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/bar/bar.h"
#include "internal/bar/instance.h"
#include "internal/base/json.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/cmdrun/style.h"
#include "internal/mcpsvc/mcpsvc_internal.h"
#include "internal/mcpsvc/saved.h"
#include "internal/net/http.h"

namespace vf::mcpsvc {

struct mockFetchSpec {
  int Status = 200;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::vector<std::string> SetCookie;
  std::string Body;
};
using mockMap = std::map<std::string, mockFetchSpec>;

// Absent or empty: none.
std::optional<mockMap> parseMockFetch(const Json* v);
// The key that answers url: the whole URL, else the longest prefix key, else
// "*"; none when nothing matches ("" never does).
std::optional<std::string> matchMock(const mockMap& mocks, const std::string& url);
// The sandbox time limit from "timeoutMs": a positive number's integer part
// held to 500..15000, else 5000.
std::chrono::milliseconds sandboxTimeout(const Args& args);

struct recordedFetch {
  std::string Method;
  std::string URL;
  bool HasCookie = false;
  std::vector<std::string> CookieNames;
  int Status = 0;
  bool Mocked = false;
  std::string Error;
  Json toJson() const;
};

class barSandboxTransport : public net::RoundTripper {
 public:
  barSandboxTransport(mockMap mocks, bool allowNetwork, std::chrono::milliseconds timeout,
                      std::shared_ptr<net::RoundTripper> base = nullptr)
      : mocks_(std::move(mocks)), allowNetwork_(allowNetwork), timeout_(timeout), base_(std::move(base)) {}
  Result<net::Response> RoundTrip(const Context& ctx, const net::Request& req) override;
  std::vector<recordedFetch> snapshot() const;

 private:
  const mockMap mocks_;
  const bool allowNetwork_;
  const std::chrono::milliseconds timeout_;
  std::shared_ptr<net::RoundTripper> base_;
  mutable std::mutex mu_;  // guards requests_
  std::vector<recordedFetch> requests_;
};

struct recordedCommandCall {
  std::string CommandID;
  std::map<std::string, std::string> Params;
  bool Mocked = false;
  bool OK = false;
  std::string Error;
  Json toJson() const;
};

class barSandboxCommandBridge : public bar::CommandBridge {
 public:
  // saved outlives the bridge.
  barSandboxCommandBridge(const SavedState& saved, std::map<std::string, cmdrun::Record> mocks,
                          std::map<std::string, cmdrun::DisplayStyle> styles, bool allowLive)
      : saved_(saved), mocks_(std::move(mocks)), styles_(std::move(styles)), allowLive_(allowLive) {}
  Result<std::vector<cmdrun::Record>> History(std::string_view id, int limit) override;
  Result<std::optional<cmdrun::Record>> Latest(std::string_view id) override;
  Result<cmdrun::Record> Run(const Context& ctx, std::string_view id,
                             const std::map<std::string, std::string>& params) override;
  std::optional<cmdrun::DisplayStyle> Style(std::string_view id) override;
  void seedFromDisk(const std::vector<std::string>& ids);
  std::vector<recordedCommandCall> callsSnapshot() const;

 private:
  Result<cmdrun::Record> runLive(const Context& ctx, const std::string& id,
                                 const std::map<std::string, std::string>& params);
  void note(const std::string& id, const cmdrun::Record* rec, recordedCommandCall call);

  const SavedState& saved_;
  const std::map<std::string, cmdrun::Record> mocks_;
  const std::map<std::string, cmdrun::DisplayStyle> styles_;
  const bool allowLive_;
  mutable std::mutex mu_;  // guards history_ and calls_
  std::map<std::string, std::vector<cmdrun::Record>> history_;
  std::vector<recordedCommandCall> calls_;
};

std::optional<std::map<std::string, cmdrun::Record>> parseMockCommands(const Json* v);
std::optional<std::map<std::string, cmdrun::DisplayStyle>> parseMockCommandStyles(const Json* v);

struct barSandboxResult {
  bar::Spec Spec;
  std::vector<std::string> Warnings;
  std::shared_ptr<bar::CookieJar> Jar;
  std::shared_ptr<bar::KVStore> KV;
  std::shared_ptr<barSandboxTransport> Transport;
  std::unique_ptr<barSandboxCommandBridge> Commands;  // outlives Instance
  std::unique_ptr<bar::Instance> Instance;
  std::chrono::milliseconds Timeout{0};
  bool Settled = false;
  bool ActionInvoked = false;
  std::function<std::vector<std::string>()> OpenedURLs;
  std::function<std::vector<std::string>()> CopiedTexts;

  barSandboxResult() = default;
  barSandboxResult(barSandboxResult&&) = default;
  barSandboxResult& operator=(barSandboxResult&&) = default;
  ~barSandboxResult() {
    if (Instance) Instance->Close();
  }
};

// Starts the bundle of the arguments ("source", else the saved "id") in the
// sandbox; theme "light" (any case) starts it light, anything else dark.
// Blocks up to three times the time limit.
Result<barSandboxResult> startBarSandbox(const ToolCall& s, const Args& args, std::string_view theme);

Result<std::string> callBarRun(const ToolCall& s, const Args& args);
Result<std::string> callBarPreview(const ToolCall& s, const Args& args);

}  // namespace vf::mcpsvc
