// Round trips of the MCP server over standard input and output: a request
// line written to the server's input pipe, its reply line read back from its
// output pipe, with the server's Serve loop on its own thread. Goals:
// tools/list of 57 tools under 5 ms, bar_check of a template under 50 ms,
// bar_preview with both themes under 600 ms.
//
//   build/bench/mcpsvc_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include <unistd.h>

#include <istream>
#include <ostream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <ext/stdio_filebuf.h>

#include "internal/bar/templates.h"
#include "internal/base/files.h"
#include "internal/base/json.h"
#include "internal/mcpsvc/mcpsvc.h"
#include "internal/ui/headless.h"

namespace {

// Measures requests to an in-process mcpsvc server as a client at the far end of two pipes sees
// them. Each benchmark starts its own stdioServer, prepares one JSON-RPC line untimed, then sends
// that same line over and over through roundTrip. One request is in flight at a time, so replies
// are paired with requests by order alone. The tool benchmarks first send the line once untimed
// and skip themselves if the reply holds an isError key.
class stdioServer {
 public:
  stdioServer() {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
    toServer_ = in[1];
    fromServer_ = out[0];
    // The thread owns the server's two pipe ends: each stdio_filebuf closes its descriptor when
    // destroyed, so once Serve returns the client reads end of file.
    thread_ = std::thread([this, r = in[0], w = out[1]] {
      __gnu_cxx::stdio_filebuf<char> inBuf(r, std::ios::in);
      __gnu_cxx::stdio_filebuf<char> outBuf(w, std::ios::out);
      std::istream is(&inBuf);
      std::ostream os(&outBuf);
      vf::mcpsvc::Server s;
      s.DataDir = dir_.path();
      (void)s.Serve(is, os);
    });
  }
  ~stdioServer() {
    ::close(toServer_);  // the server sees the end of its input
    // Joining comes after closing toServer_, which ends the server's input, and before closing
    // fromServer_, since a late write to a pipe without a reader raises SIGPIPE.
    thread_.join();
    ::close(fromServer_);
  }

  // One request line in, one reply line out.
  std::string roundTrip(const std::string& line) {
    std::string msg = line + "\n";
    for (size_t off = 0; off < msg.size();) {
      ssize_t n = ::write(toServer_, msg.data() + off, msg.size() - off);
      if (n <= 0) std::abort();
      off += static_cast<size_t>(n);
    }
    // A reply may come in pieces or exceed one 64 KiB read, so bytes collect in pending_ until a
    // newline arrives; what follows it stays for the next call.
    while (true) {
      if (auto nl = pending_.find('\n'); nl != std::string::npos) {
        std::string reply = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return reply;
      }
      char buf[65536];
      ssize_t n = ::read(fromServer_, buf, sizeof buf);
      if (n <= 0) std::abort();
      pending_.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  vf::files::TempDir dir_{"mcp-bench"};
  int toServer_ = -1;
  int fromServer_ = -1;
  std::string pending_;
  std::thread thread_;
};

const char* widget = R"(export function meta(a) {
  return {name: "Coin", version: "1.0.0", icon: "coins", platforms: ["desktop"], needs: ["network"],
          sources: {px: "https://api.example.com/px"}};
}
export function render(ctx) {
  const px = ctx.sources.px;
  return {title: "BTC", big: px ? String(px.price) : "--",
          chart: {type: "line", series: [{name: "p", points: [1, 2, 3, 4, 5]}]}};
})";

// A newline ends a request, so the message must stay on one line; JSON escapes the line breaks
// inside a multi-line source.
std::string callLine(const std::string& tool, const vf::Json& args) {
  vf::Json msg = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                  {"params", {{"name", tool}, {"arguments", args}}}};
  return vf::json::Dump(msg);
}

void BM_ToolsList(benchmark::State& state) {
  stdioServer srv;
  const std::string line = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
  for (auto _ : state) benchmark::DoNotOptimize(srv.roundTrip(line));
}
// The work happens on the server's thread, so wall time is used: this thread's CPU time would miss
// it.
BENCHMARK(BM_ToolsList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CallScriptRun(benchmark::State& state) {
  stdioServer srv;
  // The key px matches the source named in the widget's meta; with this value render gives big as
  // "42.5" instead of "--".
  const std::string line = callLine("script_run", {{"source", widget}, {"mockSources", {{"px", {{"price", 42.5}}}}}});
  if (srv.roundTrip(line).find("\"isError\"") != std::string::npos) state.SkipWithError("script_run failed");
  for (auto _ : state) benchmark::DoNotOptimize(srv.roundTrip(line));
}
BENCHMARK(BM_CallScriptRun)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CallScriptCheck(benchmark::State& state) {
  stdioServer srv;
  const std::string line = callLine("script_check", {{"source", widget}});
  if (srv.roundTrip(line).find("\"isError\"") != std::string::npos) state.SkipWithError("script_check failed");
  for (auto _ : state) benchmark::DoNotOptimize(srv.roundTrip(line));
}
BENCHMARK(BM_CallScriptCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

// The id must name an existing template, as the lookup's result is dereferenced directly.
std::string templateSource() { return vf::bar::TemplateByID("native-glass")->Source; }

void BM_CallBarCheck(benchmark::State& state) {
  stdioServer srv;
  const std::string line = callLine("bar_check", {{"source", templateSource()}});
  if (srv.roundTrip(line).find("\"isError\"") != std::string::npos) state.SkipWithError("bar_check failed");
  for (auto _ : state) benchmark::DoNotOptimize(srv.roundTrip(line));
}
BENCHMARK(BM_CallBarCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CallBarPreviewBothThemes(benchmark::State& state) {
  vf::ui::EnsureGuiApp();
  stdioServer srv;
  vf::files::TempDir out("mcp-bench-png");
  const std::string line =
      callLine("bar_preview", {{"source", templateSource()}, {"outputDir", out.path().string()}});
  if (srv.roundTrip(line).find("\"isError\"") != std::string::npos) state.SkipWithError("bar_preview failed");
  for (auto _ : state) benchmark::DoNotOptimize(srv.roundTrip(line));
}
BENCHMARK(BM_CallBarPreviewBothThemes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
