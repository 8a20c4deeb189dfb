// Host resources a component can ask for without limit in script terms:
// each is bounded per instance, and past the bound the call is refused while
// the instance (and the process) goes on.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <future>

#include "internal/bar/instance.h"
#include "internal/net/server.h"

namespace vf::bar {
namespace {

using namespace std::chrono_literals;

// Threads of this process.
size_t threadCount() {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) n += e.is_directory() ? 1 : 0;
  return n;
}

// Command runs that last until the test lets them go.
struct HeldBridge : CommandBridge {
  std::shared_future<void> released;
  Result<std::vector<cmdrun::Record>> History(std::string_view, int) override { return {}; }
  Result<std::optional<cmdrun::Record>> Latest(std::string_view) override { return std::nullopt; }
  Result<cmdrun::Record> Run(const Context&, std::string_view id, const std::map<std::string, std::string>&) override {
    released.wait_for(10s);
    return cmdrun::Record{.ID = "r", .CommandID = std::string(id), .OK = true};
  }
  std::optional<cmdrun::DisplayStyle> Style(std::string_view) override { return std::nullopt; }
};

// The first button runs the case's body (inside an async function with env)
// and shows what it returned; the second shows "alive" and what the body's
// after() answers once the held work is let go.
std::string component(const std::string& body) {
  return R"JS(
let out = "";
export default {
  render(env) { return { tray: { title: out }, panel: { type: "Column", children: [
    { type: "Button", props: { onClick: async () => { out = await (async (env) => {)JS" +
         body + R"JS(})(env); } } },
    { type: "Button", props: { onClick: async () => { out = "alive " + (await globalThis.after()); } } },
  ] } }; },
};)JS";
}

TEST(BoundsTest, EachHostResourceRefusesPastItsBound) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto svr = std::make_unique<httplib::Server>();
  svr->new_task_queue = [] { return new httplib::ThreadPool(16); };
  svr->Get("/hold", [released](const httplib::Request&, httplib::Response& res) {
    released.wait_for(10s);
    res.set_content("ok", "text/plain");
  });
  auto server = Must(net::LoopbackServer::Start(std::move(svr)));
  HeldBridge bridge;
  bridge.released = released;

  struct Case {
    std::string name, body;
    std::string refused;  // what the first button shows
    std::string after;    // what the second shows once the held work ended
  };
  const std::vector<Case> cases = {
      {"in-flight requests", R"JS(
        const ps = []; let refused = 0, msg = "";
        for (let i = 0; i < 300; i++)
          ps.push(fetch(env.inputs.a + "/hold").then((r) => r.ok, (e) => { refused++; msg = e.name + ": " + e.message; return false; }));
        await null; await null;
        globalThis.after = async () => (await Promise.all(ps)).filter(Boolean).length;
        return "refused=" + refused + " " + msg;)JS",
       "refused=44 TypeError: fetch: too many tasks in flight (limit 256)", "alive 256"},
      // Refused as a run's other failures are: the promise rejects.
      {"host tasks", R"JS(
        const ps = []; let refused = 0, msg = "";
        for (let i = 0; i < 20; i++)
          ps.push($vantle.command.run("slow").then(() => true, (e) => { refused++; msg = e.message; return false; }));
        await null; await null;
        globalThis.after = async () => (await Promise.all(ps)).filter(Boolean).length;
        return "refused=" + refused + " " + msg;)JS",
       "refused=4 command.run: too many tasks in flight (limit 16)", "alive 16"},
      {"timers", R"JS(
        const ids = []; let refused = 0, msg = "";
        for (let i = 0; i < 1100; i++) {
          try { ids.push(setTimeout(() => {}, 1e9)); } catch (e) { refused++; msg = e.message; }
        }
        globalThis.after = async () => { ids.forEach(clearTimeout); return typeof setTimeout(() => {}, 1e9); };
        return "refused=" + refused + " " + msg;)JS",
       "refused=76 timer limit (1024) reached", "alive number"},
      {"interval timers", R"JS(
        const ids = []; let refused = 0, msg = "";
        for (let i = 0; i < 1100; i++) {
          try { ids.push(setInterval(() => {}, 1e9)); } catch (e) { refused++; msg = e.message; }
        }
        globalThis.after = async () => { ids.forEach(clearInterval); return typeof setInterval(() => {}, 1e9); };
        return "refused=" + refused + " " + msg;)JS",
       "refused=76 timer limit (1024) reached", "alive number"},
      // A cookie weighs its name, value, domain and path: 4018 bytes for
      // c0-c9, 4019 for c10-c99, 4020 after; the last 260 fit in 1 MiB, the
      // oldest make room for them.
      {"cookie jar bytes", R"JS(
        const u = "https://app.example.com/";
        let one = "";
        try { $vantle.cookies.set(u, "big", "x".repeat(5000)); } catch (e) { one = e.message; }
        let refused = 0, msg = "";
        for (let i = 0; i < 300; i++) {
          try { $vantle.cookies.set(u, "c" + i, "v".repeat(4000)); } catch (e) { refused++; msg = e.message; }
        }
        globalThis.after = async () => Object.keys($vantle.cookies.get(u)).length;
        return one + "; refused=" + refused + " " + msg;)JS",
       "cookie size limit (4096) exceeded; refused=0 ", "alive 260"},
  };
  const size_t threadsBefore = threadCount();
  std::vector<std::unique_ptr<Instance>> insts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstanceOptions opt;
    opt.Spec.ID = "bounds";
    opt.Spec.Script = component(c.body);
    opt.Spec.Permissions = {server->BaseURL(), "https://app.example.com"};
    opt.Spec.CommandPerms = {"slow"};
    opt.Commands = &bridge;
    opt.Inputs = {{"a", server->BaseURL()}};
    auto inst = NewInstance(std::move(opt));
    ASSERT_TRUE(inst) << inst.error().Message();
    auto out = (*inst)->InvokeActionSync("act-1", 20s);
    ASSERT_TRUE(out.Ok);
    EXPECT_EQ(out.Snap.Tray->Title, c.refused);
    EXPECT_EQ(out.Snap.Error, "");
    insts.push_back(std::move(*inst));
  }
  // Everything above is still held: the work waits in bounded queues, it
  // holds no thread of its own.
  EXPECT_LT(threadCount(), threadsBefore + 40);
  release.set_value();
  for (size_t i = 0; i < cases.size(); i++) {
    SCOPED_TRACE(cases[i].name);
    auto out = insts[i]->InvokeActionSync("act-2", 20s);
    ASSERT_TRUE(out.Ok);
    EXPECT_EQ(out.Snap.Tray->Title, cases[i].after);
    EXPECT_EQ(out.Snap.Error, "");
  }
}

}  // namespace
}  // namespace vf::bar
