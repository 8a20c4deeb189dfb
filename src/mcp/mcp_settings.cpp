/*
 * Draws the MCP section of the settings and builds the texts a user copies to connect an
 * assistant. A row changes a local copy of the stored block and hands it to saveMCP, which stores
 * it and has the service restarted; the next pass reads the block from the store again. The
 * prompt, the command and the HTTP config take their address from connectURL, so they agree, while
 * the stdio config names this program and needs neither address nor key. Text being typed is kept
 * in the app between passes and enters the block only when submitted.
 */
#include "mcp/mcp_settings.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <charconv>
#include <filesystem>

#include "app/app.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/mcpsvc/mcpsvc.h"
#include "internal/net/link.h"
#include "internal/platform/clipboard.h"
#include "look/kit.h"
#include "look/tr.h"

namespace vf {

namespace {

// A stored port of 0 stands for the default, so shown and copied ports go through here.
int64_t portOf(const store::MCPSettings& b) { return b.PortOrDefault(); }

// The running program's own path, for clients that start it.
std::string selfPath() {
  // With ec a failed read does not throw; the bare program name is then used, which the client has
  // to find by its own search path.
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec || p.empty() ? std::string("vellumfield") : p.string();
}

}  // namespace

// The first usable IPv4 address in the system's interface order, or an empty string when there is
// none or the list cannot be read.
std::string lanAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return "";
  std::string found;
  for (ifaddrs* it = list; it && found.empty(); it = it->ifa_next) {
    // An interface may be listed without an address.
    if (!it->ifa_addr) continue;
    in_addr v4{};
    if (it->ifa_addr->sa_family == AF_INET) {
      v4 = reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr;
    } else if (it->ifa_addr->sa_family == AF_INET6) {
      const in6_addr& a6 = reinterpret_cast<const sockaddr_in6*>(it->ifa_addr)->sin6_addr;
      if (!IN6_IS_ADDR_V4MAPPED(&a6)) continue;
      std::memcpy(&v4, a6.s6_addr + 12, 4);
    } else {
      continue;
    }
    // UsableIPv4 gets the number in host order, while inet_ntop below needs the network order that
    // v4 keeps.
    if (!net::UsableIPv4(ntohl(v4.s_addr))) continue;
    char buf[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &v4, buf, sizeof buf)) found = buf;
  }
  ::freeifaddrs(list);
  return found;
}

std::string connectURL(const store::MCPSettings& b) {
  std::string pub(text::TrimSpace(b.PublicURL));
  if (!pub.empty()) {
    if (pub.ends_with("/mcp")) return pub;
    while (!pub.empty() && pub.back() == '/') pub.pop_back();
    return pub + "/mcp";
  }
  std::string host = "127.0.0.1";
  if (b.LAN) {
    if (std::string lan = lanAddress(); !lan.empty()) host = lan;
  }
  return format("http://%s:%d/mcp", host, portOf(b));
}

// Shows the first 4 and last 6 bytes, and only above 10 bytes, since at 10 the two parts would
// show the whole key. An 11-byte "vfk-0123456" gives "vfk-…123456", with one byte hidden.
std::string maskedKey(std::string_view key) {
  if (key.empty()) return tr("还没有密钥");
  if (key.size() > 10) return std::string(key.substr(0, 4)) + "…" + std::string(key.substr(key.size() - 6));
  return "…";
}

// The text holds the full key, not the masked one, because the assistant must send it with each
// request. The tool list comes from AllTools, so it follows the service.
std::string mcpPrompt(const store::MCPSettings& b) {
  std::string out = tr("你可以通过「观澜台」（Vellumfield）的 MCP 服务器，帮我开发本地插件、菜单栏 .bar 组件、数据源和图标。\n\n");
  out += format(tr("服务器地址：%s\n"), connectURL(b));
  out += tr("传输方式：HTTP，每次请求 POST 一条 JSON-RPC 消息\n");
  out += format(tr("认证：每次请求都带上这个请求头：\n  Authorization: Bearer %s\n\n"), b.Key);
  out += tr("工具：\n");
  for (const auto& t : mcpsvc::AllTools()) out += "- " + t.Name + "：" + t.Description + "\n";
  // One literal: the catalogue test reads tr's argument up to its first closing quote.
  out += tr("\n开发普通脚本卡片请先调 plugin_guide；开发菜单栏悬浮面板 / 带 Cookie 会话与持久化存储的 .bar 组件请先调 bar_guide 与 bar_templates。写好后用 bar_check、bar_run、bar_preview（查看明暗双主题效果图与视觉体检）验证，再保存并配置显示位置。\n");
  if (b.ReadOnly) out += tr("\n这个服务器是只读的：只有读取类的工具可用。\n");
  return out;
}

std::string claudeCodeCommand(const store::MCPSettings& b) {
  // The header contains a space, so it is quoted to reach the command as one argument.
  return format("claude mcp add --transport http vellumfield %s --header \"Authorization: Bearer %s\"", connectURL(b),
                b.Key);
}

std::string httpConfig(const store::MCPSettings& b) {
  // %q writes the quotes around its value, so the template has none at those two places.
  return format(
      "{\n"
      "  \"mcpServers\": {\n"
      "    \"vellumfield\": {\n"
      "      \"type\": \"http\",\n"
      "      \"url\": %q,\n"
      "      \"headers\": { \"Authorization\": %q }\n"
      "    }\n"
      "  }\n"
      "}",
      connectURL(b), "Bearer " + b.Key);
}

std::string stdioConfig() {
  return format(
      "{\n"
      "  \"mcpServers\": {\n"
      "    \"vellumfield\": {\n"
      "      \"command\": %q,\n"
      "      \"args\": [\"--mcp-stdio\"]\n"
      "    }\n"
      "  }\n"
      "}",
      selfPath());
}

// Stores the block, then restarts the service from it. When the store refuses, the reason goes to
// mcpNote, and both a.set and the running server stay as they were.
void saveMCP(app& a, const store::MCPSettings& block) {
  // Starts from the settings as stored now, so replacing the MCP block leaves the other settings
  // alone.
  store::Settings set = a.store->Settings();
  set.MCP = block;
  if (auto r = a.store->SetSettings(set); !r) {
    a.mcpNote = r.error().Message();
    return;
  }
  a.set.MCP = block;
  a.applyMCP();
}

// Runs on each pass of the interface. The row closures hold b and the switch values by reference,
// so they have to run before this returns.
void mcpGroups(ui::Frame& f, app& a, bool compact, bool titled) {
  store::MCPSettings b = a.store->Settings().MCP;
  // An empty port draft means the fields have not been filled yet; otherwise the drafts are left
  // alone, so unsaved typing survives the next pass.
  if (a.mcpPort.empty()) {
    a.mcpPort = std::to_string(portOf(b));
    a.mcpPublic = b.PublicURL;
  }
  bool enabled = b.Enabled, lan = b.LAN, readOnly = b.ReadOnly;

  std::vector<row> rows;
  rows.push_back({tr("开启 MCP 服务器"),
                  // Chinese runs the state straight on after the full stop; in English a bare
                  // "Off" would read as a word of the sentence, so it takes a line of its own.
                  tr("让 AI 助手创建和修改本地插件与图标；默认关闭，每次请求都要带密钥。") +
                      (currentLang() == "zh" ? "" : "\n") + a.mcpStatus(b),
                  [&] {
                    if (!sw(f, "mcp-enabled", enabled).changed) return;
                    b.Enabled = enabled;
                    // Only a missing key is made here: switching off and on again keeps the key
                    // that clients already have.
                    if (enabled && b.Key.empty()) b.Key = mcpsvc::NewKey();
                    saveMCP(a, b);
                  }});
  if (b.Enabled) {
    rows.push_back({tr("端口"), tr("改完按回车保存"), [&] {
                      // A refused port is said under the field, where the eye is.
                      std::string& refused = f.Keep<std::string>("mcp-port-refused");
                      ui::Column col(f, {.key = "mcp-port-col", .gap = 6, .align = ui::Align::End});
                      inputOf(f, 96, [&] {
                        const ui::FieldResult r = textField(f, "mcp-port", a.mcpPort, "");
                        // The refusal was about the old text, so it goes as soon as the text
                        // changes.
                        if (r.changed) refused.clear();
                        if (!r.submitted) return;
                        const std::string_view t = text::TrimSpace(a.mcpPort);
                        int64_t port = 0;
                        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), port);
                        // The whole text must be a number in range: "8080x" stops the parse at the
                        // x, and "80" parses but lies below 1024.
                        if (t.empty() || ec != std::errc() || end != t.data() + t.size() || port < 1024 ||
                            port > 65535) {
                          refused = tr("端口要在 1024 到 65535 之间");
                          return;
                        }
                        refused.clear();
                        // The default is stored as 0, the form PortOrDefault turns back into the
                        // port.
                        b.Port = port == store::DefaultMCPPort ? 0 : port;
                        // Cleared before saving, so that an error saveMCP puts there stays
                        // visible.
                        a.mcpNote.clear();
                        saveMCP(a, b);
                      });
                      noteHere(f, refused, "", "", true);
                    }});
    rows.push_back({tr("允许局域网访问"), tr("关闭时只有这台电脑能连；打开后其他电脑和代理也能连，仍然需要密钥"), [&] {
                      if (!sw(f, "mcp-lan", lan).changed) return;
                      b.LAN = lan;
                      saveMCP(a, b);
                    }});
    rows.push_back({tr("只读"), tr("助手只能读取，不能保存或删除插件和图标"), [&] {
                      if (!sw(f, "mcp-readonly", readOnly).changed) return;
                      b.ReadOnly = readOnly;
                      saveMCP(a, b);
                    }});
    rows.push_back({tr("公开地址"),
                    tr("可选：经代理访问时填写，例如 https://mcp.example.com/mcp；复制的配置会用这个地址。改完按回车保存"),
                    [&] {
                      inputOf(f, compact ? 170 : 240, [&] {
                        if (!textField(f, "mcp-public", a.mcpPublic, "https://…").submitted) return;
                        b.PublicURL = text::Trimmed(a.mcpPublic);
                        saveMCP(a, b);
                      });
                    }});
    rows.push_back({tr("密钥"), maskedKey(b.Key), [&] {
                      ui::Row r(f, {.gap = 6});
                      // The row shows the masked key, but the full one is copied.
                      if (btn(f, "mcp-copy-key", tr("复制密钥")).clicked && !b.Key.empty()) {
                        platform::copyToClipboard(b.Key);
                        a.mcpNote = tr("密钥已复制");
                      }
                      if (btn(f, "mcp-new-key", tr("重新生成")).clicked) {
                        b.Key = mcpsvc::NewKey();
                        saveMCP(a, b);
                        a.mcpNote = tr("已生成新密钥，旧密钥不能再用");
                      }
                    }});
  }
  group(f, titled ? tr("MCP 服务器") : "", compact, rows);
  // b is read again after the rows ran, so switching the server on brings up this group in the
  // same pass; the rows above were chosen earlier and follow on the next one.
  if (b.Enabled) {
    // The connection buttons always sit below their title and note.
    group(f, "", true, {{tr("连接助手"), tr("复制后粘贴给助手。stdio 配置由本应用以 --mcp-stdio 运行，不需要密钥，直接读写数据目录。"),
                    [&] {
                      ui::Row r(f, {.gap = 6, .wrap = true});
                      struct copyBtn {
                        // The widget's identity across passes, separate from the label, which
                        // changes with the language.
                        const char* key;
                        std::string label;
                        std::function<std::string()> text;
                        bool needsKey;
                      };
                      const copyBtn buttons[] = {
                          {"mcp-prompt", tr("复制提示词"), [&] { return mcpPrompt(b); }, true},
                          {"mcp-claude", tr("复制 Claude Code 命令"), [&] { return claudeCodeCommand(b); }, true},
                          {"mcp-json", tr("复制 JSON 配置"), [&] { return httpConfig(b); }, true},
                          {"mcp-stdio", tr("复制 stdio 配置"), [] { return stdioConfig(); }, false},
                      };
                      for (const copyBtn& c : buttons) {
                        if (!btn(f, c.key, c.label).clicked) continue;
                        // The stdio config carries no key, so it alone can be copied while there
                        // is none.
                        if (c.needsKey && b.Key.empty()) {
                          a.mcpNote = tr("先开启 MCP 服务器，生成密钥");
                          continue;
                        }
                        // The text is built only on a click, so the interface scan behind
                        // connectURL does not run on each pass.
                        platform::copyToClipboard(c.text());
                        a.mcpNote = tr("已复制：") + c.label;
                      }
                    },
                    true}});
  }
  if (!a.mcpNote.empty()) infoAlert(f, a.mcpNote);
}

}  // namespace vf
