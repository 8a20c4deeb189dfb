// The plugin, script and icon tools: local plugins in the plugins folder,
// the plugin guide, script checks without saving, and SVG icons.

#include <chrono>
#include <optional>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/engine/engine.h"
#include "internal/engine/menubar.h"
#include "internal/engine/widgets.h"
#include "internal/iconcat/iconcat.h"
#include "internal/mcpsvc/mcpsvc_internal.h"
#include "internal/mcpsvc/saved.h"
#include "internal/plugins/plugins.h"
#include "internal/spec/spec.h"
#include "internal/store/store.h"

namespace vf::mcpsvc {

namespace {

std::string contractReport(const engine::Meta& meta) {
  const spec::Resolved c = spec::Resolve(meta);
  std::string out = format("平台：%s\n依赖：%s\n", text::Join(c.Platforms, "、"), text::Join(c.Needs, "、"));
  if (!c.Declared) {
    out += "提示：meta() 里没有声明 platforms 和 needs，宿主按脚本实际用到的来推断；规范的脚本应该声明它们和 version。\n";
  }
  for (const auto& w : c.Problems) out += format("警告：%s\n", w);
  return out;
}

void checkAddress(std::string& out, const std::string& label, std::string_view url) {
  const std::string_view u = text::TrimSpace(url);
  if (u.empty()) {
    out += format("警告：数据源 %s 的地址为空。\n", label);
  } else if (!u.starts_with("http://") && !u.starts_with("https://")) {
    out += format("警告：数据源 %s 的地址 %q 要以 http:// 或 https:// 开头。\n", label, u);
  }
}

std::string sourceReport(const engine::Meta& meta) {
  std::string out;
  for (const auto& [name, src] : meta.Sources) {
    checkAddress(out, name, src.URL);
    for (size_t i = 0; i < src.Fallbacks.size(); ++i) {
      checkAddress(out, format("%s 的备用请求 %d", name, i + 1), src.Fallbacks[i].URL);
    }
  }
  return out;
}

std::string iconReport(const ToolCall& s, const engine::Meta& meta) {
  const std::string& name = meta.Icon;
  if (name.empty() || iconcat::Contains(name)) return "";
  for (const auto& entry : s.saved().listIcons()) {
    if (entry == name || entry.starts_with(name + " ") || entry.ends_with(" (" + name + ")")) return "";
  }
  return "警告：图标 " + name + " 不存在，会显示默认图标。用 icon_catalog 查看可选的图标。\n";
}

// One headless render in Chinese with nothing fetched, for the reports
// below; nothing when the script does not compile or render.
std::optional<engine::Result> renderOnce(const Context& ctx, std::string_view source) {
  auto sc = engine::CompileLang(ctx, "check.js", source, "zh");
  if (!sc) return std::nullopt;
  engine::RenderInput in;
  in.Now = engine::ZonedTime{std::chrono::system_clock::now(), 0};
  in.Lang = "zh";
  auto out = sc->Run(ctx, in);
  if (out.Err) return std::nullopt;
  return std::move(out.Result);
}

std::string chartReport(const std::optional<engine::Result>& res) {
  if (!res || !res->Chart) return "";
  const std::string& type = res->Chart->Type;
  if (type.empty() || engine::WidgetSpecs().contains(type)) return "";
  return "警告：图表类型 " + type + " 不认识，卡片不会画出图。可用的类型：" + text::Join(engine::WidgetTypes(), ", ") +
         "\n";
}

std::string menubarReport(const engine::Meta& meta, const std::optional<engine::Result>& res) {
  if (!res) return "";
  std::string out;
  for (const auto& p : engine::MenuBarProblems(meta, *res)) out += "警告：" + p + "\n";
  return out;
}

Result<std::string> pluginList(const ToolCall& s, const Context& ctx) {
  auto listing = s.saved().listPlugins(ctx);
  std::string out;
  for (const auto& p : listing.Plugins) {
    const auto& m = p.Manifest;
    out += format("%s  %s  icon=%s  home=%v", m.ID, m.Name, m.Icon, m.Home);
    if (m.Position > 0) out += format("  position=%d", m.Position);
    if (!m.Size.empty()) out += format("  size=%s", m.Size);
    if (m.Menubar) out += "  menubar=true";
    if (auto meta = plugins::CheckSource(ctx, m.ID + ".js", p.Source)) {
      const spec::Resolved c = spec::Resolve(*meta);
      out += format("  platforms=%s  needs=%s", text::Join(c.Platforms, ","), text::Join(c.Needs, ","));
      if (!c.Problems.empty()) out += format("  warnings=%d", c.Problems.size());
    }
    out += "\n";
  }
  if (out.empty()) out = "没有插件\n";
  if (listing.Err) out += format("有问题的插件：%v\n", *listing.Err);
  return out;
}

Result<std::string> pluginGet(const ToolCall& s, const Context& ctx, const Args& args) {
  auto listing = s.saved().listPlugins(ctx);
  // One broken folder fails every read: the agent must see it first.
  if (listing.Err) return *listing.Err;
  const std::string id = args.Str("id");
  for (const auto& p : listing.Plugins) {
    if (p.Manifest.ID == id) return indentJSON(p.Manifest.toJson()) + "\n\n" + p.Source;
  }
  return Errorf("没有插件 %q", id);
}

Result<std::string> pluginSave(const ToolCall& s, const Context& ctx, const Args& args) {
  plugins::Manifest m;
  m.ID = args.Str("id");
  m.Name = args.Str("name");
  m.Icon = args.Str("icon");
  m.Description = args.Str("description");
  m.Home = args.Bool("home");
  m.Position = args.Int("position");
  m.Size = args.Str("size");
  m.Menubar = args.Bool("menubar");
  const std::string source = args.Str("source");
  const std::filesystem::path dir = VF_TRY(s.saved().writableFolder());
  VF_TRY(plugins::Save(ctx, dir, m, source));
  s.notifyChange();
  std::string out = format("已保存插件 %s，在 %s", m.ID, (dir / "plugins").string());
  if (auto meta = plugins::CheckSource(ctx, m.ID + ".js", source)) out += "\n" + contractReport(*meta);
  return out;
}

Result<std::string> pluginDelete(const ToolCall& s, const Args& args) {
  const std::string id = args.Str("id");
  const std::filesystem::path dir = VF_TRY(s.saved().writableFolder());
  VF_TRY(plugins::Delete(dir, id));
  // Its stored script goes here too: the app's sync of the folder may not run
  // before something else is stored under the id.
  auto st = s.saved().store();
  const Result<void> r = st ? forgetStored(s, **st, "plugin-" + id) : Result<void>(st.error());
  s.notifyChange();
  if (!r) return r.error();
  return "已删除插件 " + id;
}

Result<std::string> scriptCheck(const ToolCall& s, const Context& ctx, const Args& args) {
  const std::string source = args.Str("source");
  auto meta = VF_TRY(plugins::CheckSource(ctx, "check.js", source));
  // Both reports read the same render; the script's sources are not fetched.
  const auto rendered = renderOnce(ctx, source);
  return "脚本可以运行\n" + indentJSON(meta.toJson()) + "\n" + contractReport(meta) + sourceReport(meta) +
         iconReport(s, meta) + chartReport(rendered) + menubarReport(meta, rendered);
}

Result<std::string> iconAdd(const ToolCall& s, const Args& args) {
  const std::string name = args.Str("name");
  const std::filesystem::path dir = VF_TRY(s.saved().writableFolder());
  auto path = VF_TRY(plugins::AddIcon(dir, args.Str("plugin"), name, args.Str("svg")));
  s.notifyChange();
  return "已保存图标 " + name + "，在 " + path.string();
}

Result<std::string> iconList(const ToolCall& s) {
  std::string out;
  for (const auto& name : s.saved().listIcons()) out += name + "\n";
  if (out.empty()) out = "没有自定义图标（内置图标见应用的 icons 目录）\n";
  return out;
}

std::string categoryKeys() {
  std::vector<std::string> keys;
  for (const auto& c : iconcat::Catalog()) keys.push_back(c.Key);
  return text::Join(keys, ", ");
}

std::string catalogText(std::string_view category) {
  std::string out;
  for (const auto& c : iconcat::Catalog()) {
    if (!category.empty() && c.Key != category) continue;
    out += format("%s · %s (%s)\n", c.Key, c.Zh, c.En);
    for (const auto& i : c.Icons) out += format("  %s  %s / %s\n", i.Name, i.Zh, i.En);
  }
  if (out.empty()) out = "没有这个分类；分类有：" + categoryKeys() + "\n";
  return out;
}

}  // namespace

std::vector<Tool> Tools() {
  return {
      tool("plugin_list", "List the local plugins in the Vellumfield data folder, and any that are broken."),
      tool("plugin_get", "Read one plugin: its manifest and script source.", {{"id", "string", "plugin id"}}, {"id"}),
      tool("plugin_save",
           "Create or update a local plugin. The script must be an ES module that exports meta() and render(ctx); it "
           "is compiled before anything is written. The app picks the change up within a second. Local plugins need "
           "no login or review.",
           {{"id", "string", "plugin id: lowercase letters, digits and hyphens"},
            {"name", "string", "name shown in the app"},
            {"icon", "string", "icon name, such as coins (optional)"},
            {"description", "string", "one line about the plugin (optional)"},
            {"home", "boolean", "show as a home card"},
            {"position", "integer", "where the home card sits: 1 is first; leave it out to put it last"},
            {"size", "string", "default size of the home card: mini, small, medium, large or wide; leave it out for medium"},
            {"menubar", "boolean",
             "show the card in the menu bar (notification area) when the plugin first appears; the script must say "
             "menubar: true in meta()"},
            {"source", "string", "the script source"}},
           {"id", "name", "source"}),
      tool("plugin_delete", "Delete a local plugin and its icons.", {{"id", "string", "plugin id"}}, {"id"}),
      tool("plugin_guide",
           "Read this first: the plugin reference. It covers the script shape, the meta() fields, the platforms "
           "(desktop, mobile, or one system such as windows) and needs (network, files, exec, key), which features "
           "the user must allow, what the host provides as ctx, and why differences between systems are handled by "
           "the host instead of the script."),
      tool("script_check",
           "Compile a script without saving it and report its meta (name, icon, dims) and its contract: the "
           "platforms it runs on and the features it needs (declared plus what the host sees it use), with warnings "
           "where what it declares does not match what it uses.",
           {{"source", "string", "the script source"}}, {"source"}),
      tool("icon_add",
           "Save an SVG icon: in the icons of the plugin named by plugin or, without plugin, as a shared icon. "
           "Scripts use it by name. Scripts and event attributes in the SVG are refused; the SVG may be at most 32 KB.",
           {{"name", "string", "icon name: lowercase letters, digits and hyphens"},
            {"svg", "string", "the SVG markup"},
            {"plugin", "string", "plugin id, optional"}},
           {"name", "svg"}),
      tool("icon_list", "List the icons scripts can use: the shared ones and each plugin's."),
      tool("icon_catalog",
           "The shipped icons, by category, with what each shows in Chinese and English. Pick a script's meta().icon "
           "from this list: it is the one shown on its card. Give category to list one category only.",
           {{"category", "string", "category key, such as weather or finance; optional"}}),
  };
}

CallResult callPlugin(const ToolCall& s, std::string_view name, const Args& args) {
  const Context ctx = Context::Background();
  if (name == "plugin_list") return pluginList(s, ctx);
  if (name == "plugin_get") return pluginGet(s, ctx, args);
  if (name == "plugin_save") return pluginSave(s, ctx, args);
  if (name == "plugin_delete") return pluginDelete(s, args);
  if (name == "plugin_guide") return Guide();
  if (name == "script_check") return scriptCheck(s, ctx, args);
  if (name == "icon_add") return iconAdd(s, args);
  if (name == "icon_list") return iconList(s);
  if (name == "icon_catalog") return catalogText(args.Str("category"));
  return std::nullopt;
}

}  // namespace vf::mcpsvc
