/*
 * Checks, stores, lists and removes plugin folders and SVG icons under a data folder. Save and
 * AddIcon finish all their checks before they make a folder or write a file. List hands each real
 * folder to readPlugin, which parses the manifest, ties its id to the folder name and compiles the
 * script through CheckSource, the same check Save uses. Folder contents are read through
 * sortedEntries, so listings, joined failure texts and fingerprints come out in an order that does
 * not depend on the file system.
 */
#include "internal/plugins/plugins.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <pugixml.hpp>
#include <system_error>

#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/engine/engine.h"

namespace vf::plugins {
namespace {

bool lowerDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// A first character of [a-z0-9], then min..max more of [a-z0-9-].
bool matches(std::string_view s, size_t minRest, size_t maxRest) {
  // The empty test comes first because s[0] and size() - 1 below both need at least one character;
  // on an empty view the subtraction would wrap to a huge count.
  if (s.empty() || !lowerDigit(s[0])) return false;
  const size_t rest = s.size() - 1;
  if (rest < minRest || rest > maxRest) return false;
  return std::all_of(s.begin() + 1, s.end(), [](char c) { return lowerDigit(c) || c == '-'; });
}

const char* errBadIconName = "图标名只能用小写字母、数字和连字符";
const char* errBadID = "插件 id 不对";

Error sysError(std::string_view op, const fs::path& p, const std::error_code& ec) {
  return Error(format("%s %s: %s", op, p.string(), ec.message()));
}

// The entries of a folder sorted by name; an unreadable folder gives none.
std::vector<fs::directory_entry> sortedEntries(const fs::path& dir, std::error_code& ec) {
  std::vector<fs::directory_entry> out;
  fs::directory_iterator it(dir, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // A failed step leaves ec set and keeps the entries read so far. List checks ec and drops
    // them; walk, IconDirs and ListIcons ignore ec and use what there is.
    if (ec) break;
    out.push_back(*it);
  }
  // A directory iterator promises no order, so without the sort Fingerprint could differ between
  // two calls on unchanged files.
  std::sort(out.begin(), out.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
    return a.path().filename() < b.path().filename();
  });
  return out;
}

// A folder in its own right: a link to a folder is not one, as a directory
// listing reports it.
bool isRealDir(const fs::directory_entry& e) {
  // symlink_status looks at the link itself. On an error the type is not directory, so an entry
  // that cannot be examined counts as no folder.
  std::error_code ec;
  return e.symlink_status(ec).type() == fs::file_type::directory;
}

std::string localName(std::string_view name) {
  // Drops a namespace prefix, so "svg:rect" gives "rect" and a name without a colon comes back
  // whole.
  size_t colon = name.find(':');
  return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
}

// The first fault of the elements in document order: a root other than svg,
// or an event attribute on any element.
std::optional<Error> elementFault(const pugi::xml_node& root) {
  // The root name is compared with case, so "SVG" is refused, while "svg:svg" passes once its
  // prefix is gone.
  if (localName(root.name()) != "svg") return Error("根元素必须是 svg");
  for (pugi::xml_node n = root; n;) {
    if (n.type() == pugi::node_element) {
      for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        // Any attribute whose local name begins with "on" is a fault, in any case: "onload",
        // "ONCLICK" and "x:onload" alike.
        if (text::ToLower(localName(a.name())).starts_with("on")) return Error("SVG 里不能有事件属性");
      }
    }
    // Depth-first, document order, staying under root.
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != root && !n.next_sibling()) n = n.parent();
    // The climb stops at the first ancestor with a next sibling, or at root. For a g holding one
    // path and followed by a rect, it goes from path up to g, then on to rect. Ending at root
    // keeps the walk off root's own siblings.
    if (!n || n == root) break;
    n = n.next_sibling();
  }
  return std::nullopt;
}

void walk(const fs::path& p, std::vector<std::string>& parts) {
  // lstat describes a link rather than its target, so links add one part and are not descended
  // into; a link back to a parent folder cannot make the recursion endless.
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return;
  // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. Two writes within the
  // same second can thus still differ.
  const int64_t mtime = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  parts.push_back(format("%s:%d:%d", p.string(), int64_t(st.st_size), mtime));
  if (!S_ISDIR(st.st_mode)) return;
  std::error_code ec;
  // The error is dropped: a folder that cannot be listed still has its own part, pushed above.
  for (const fs::directory_entry& e : sortedEntries(p, ec)) walk(e.path(), parts);
}

}  // namespace

// The bounds leave out the first character, so 1 to 39 means 2 to 40 in all: "a" is refused here
// but is a valid icon name.
bool ValidID(std::string_view id) { return matches(id, 1, 39); }
bool ValidIconName(std::string_view name) { return matches(name, 0, 39); }

namespace {

// Reading and writing share this one list, so a field added here goes both ways under the same
// key. The order of the calls is the order of the keys in the file.
constexpr auto manifestFields = [](auto& c, auto& x) {
  c.Field("id", x.ID)
      .Field("name", x.Name)
      .Field("icon", x.Icon, json::OmitEmpty)
      .Field("description", x.Description, json::OmitEmpty)
      .Field("home", x.Home)
      .Field("version", x.Version, json::OmitEmpty)
      .Field("position", x.Position, json::OmitEmpty)
      .Field("size", x.Size, json::OmitEmpty)
      .Field("menubar", x.Menubar, json::OmitEmpty);
};

}  // namespace

Json Manifest::toJson() const { return json::Write(*this, manifestFields); }

Result<Manifest> Manifest::fromJson(const Json& j) { return json::Read<Manifest>(j, "Manifest", manifestFields); }

std::string Manifest::Encode() const { return json::DumpIndent(toJson(), 2) + "\n"; }

Result<engine::Meta> CheckSource(const Context& ctx, std::string_view name, std::string_view source) {
  engine::Script s = VF_TRY(engine::CompileLang(ctx, name, source, ""));
  if (!s.HasRender()) return Error("脚本需要导出 render(ctx)");
  return s.Meta;
}

Result<void> Save(const Context& ctx, const fs::path& dataDir, const Manifest& m, std::string_view source) {
  if (!ValidID(m.ID)) return Error("插件 id 只能用小写字母、数字和连字符，2 到 40 个字符");
  // Zero passes although the message speaks of 1 to 200: it is the default for a manifest that
  // names no position.
  if (m.Position < 0 || m.Position > MaxPosition) {
    return Error("首页位置是 1 到 200 的数字，1 是第一张；不写就排在最后");
  }
  if (!m.Size.empty() && std::find(Sizes.begin(), Sizes.end(), m.Size) == Sizes.end()) {
    return Errorf("默认尺寸要是 %s 之一", text::Join(Sizes, "、"));
  }
  // Blank names are found on the trimmed text, but the length is counted untrimmed, in characters
  // rather than bytes.
  if (text::TrimSpace(m.Name).empty() || text::RuneCount(m.Name) > 60) return Error("插件名称为 1 到 60 个字");
  if (!m.Icon.empty() && !ValidIconName(m.Icon)) return Error(errBadIconName);
  // The script is compiled only after the cheaper manifest checks have passed, and its meta is
  // needed for the menu bar check below.
  auto meta = CheckSource(ctx, m.ID + ".js", source);
  if (!meta) return Errorf("脚本无法运行：%w", meta.error());
  if (m.Menubar && !meta->Menubar) return Error("要放进菜单栏，脚本的 meta() 里要写 menubar: true");

  const fs::path dir = PluginDir(dataDir, m.ID);
  VF_TRY(files::MkdirAll(dir, 0755));
  VF_TRY(writeAtomic(dir / "plugin.json", m.Encode()));
  VF_TRY(writeAtomic(dir / "script.js", source));
  return Ok();
}

Result<void> Delete(const fs::path& dataDir, std::string_view id) {
  // This must come before the path is built: with an empty id or "..", PluginDir would name the
  // plugins folder or the data folder, and remove_all would take all of it.
  if (!ValidID(id)) return Error(errBadID);
  const fs::path dir = PluginDir(dataDir, id);
  std::error_code ec;
  fs::remove_all(dir, ec);  // a link is removed itself, never followed
  // A folder that does not exist sets no error, so deleting twice succeeds both times.
  if (ec) return sysError("remove", dir, ec);
  return Ok();
}

Result<Plugin> readPlugin(const Context& ctx, const fs::path& dir) {
  auto manifestText = files::ReadFile(dir / "plugin.json");
  if (!manifestText) return Error("没有 plugin.json");
  auto parsed = json::Parse(*manifestText);
  if (!parsed) return Errorf("plugin.json 格式不对：%w", parsed.error());
  auto manifest = Manifest::fromJson(*parsed);
  if (!manifest) return Errorf("plugin.json 格式不对：%w", manifest.error());
  // A folder "clock-old" whose manifest says "clock" is refused. This keeps ids unique within a
  // listing and lets PluginDir lead from an id back to the folder it was read from.
  if (!ValidID(manifest->ID) || manifest->ID != dir.filename().string()) {
    return Error("plugin.json 的 id 要和文件夹名一样");
  }
  auto source = files::ReadFile(dir / "script.js");
  if (!source) return Error("没有 script.js");
  engine::Meta meta = VF_TRY(CheckSource(ctx, manifest->ID + ".js", *source));
  // An empty manifest name falls back to the one the script reports. Save refuses blank names, so
  // this serves manifests written some other way.
  if (manifest->Name.empty()) manifest->Name = meta.Name;
  return Plugin{std::move(*manifest), std::move(*source), dir};
}

Listing List(const Context& ctx, const fs::path& dataDir) {
  Listing out;
  const fs::path root = dataDir / "plugins";
  std::error_code ec;
  std::vector<fs::directory_entry> entries = sortedEntries(root, ec);
  if (ec) {
    // A missing folder just means no plugins yet. Any other failure clears Listed, so a caller can
    // tell an empty folder from one whose contents are unknown.
    if (ec != std::errc::no_such_file_or_directory) {
      out.Err = sysError("open", root, ec);
      out.Listed = false;
    }
    return out;
  }
  std::vector<std::string> failures;
  for (const fs::directory_entry& e : entries) {
    if (!isRealDir(e)) continue;
    auto p = readPlugin(ctx, e.path());
    if (!p) {
      failures.push_back(e.path().filename().string() + "：" + p.error().Message());
      // The name is also kept apart from the message, so callers can tell a broken plugin from a
      // removed one without parsing text.
      out.Unread.push_back(e.path().filename().string());
      continue;
    }
    out.Plugins.push_back(std::move(*p));
  }
  std::sort(out.Plugins.begin(), out.Plugins.end(),
            [](const Plugin& a, const Plugin& b) { return a.Manifest.ID < b.Manifest.ID; });
  // Err can be set while Plugins is not empty, so it must not be read as a failed listing; Listed
  // tells that.
  if (!failures.empty()) out.Err = Error(text::Join(failures, "；"));
  return out;
}

fs::path PluginDir(const fs::path& dataDir, std::string_view id) { return dataDir / "plugins" / std::string(id); }

fs::path IconDir(const fs::path& dataDir, std::string_view pluginID) {
  // The id is not checked here; AddIcon does so before it calls this.
  if (pluginID.empty()) return dataDir / "icons";
  return PluginDir(dataDir, pluginID) / "icons";
}

std::vector<fs::path> IconDirs(const fs::path& dataDir) {
  std::vector<fs::path> out;
  std::error_code ec;
  // If the plugins folder is missing or unreadable, the loop adds nothing and the shared folder is
  // still returned.
  for (const fs::directory_entry& e : sortedEntries(dataDir / "plugins", ec)) {
    if (isRealDir(e)) out.push_back(e.path() / "icons");
  }
  out.push_back(dataDir / "icons");
  return out;
}

Result<fs::path> AddIcon(const fs::path& dataDir, std::string_view pluginID, std::string_view name,
                         std::string_view svg) {
  if (!ValidIconName(name)) return Error(errBadIconName);
  VF_TRY(ValidateSVG(svg));
  // An empty id stands for the shared folder and has to skip ValidID, which would refuse it.
  if (!pluginID.empty() && !ValidID(pluginID)) return Error(errBadID);
  const fs::path dir = IconDir(dataDir, pluginID);
  VF_TRY(files::MkdirAll(dir, 0755));
  const fs::path file = dir / (std::string(name) + ".svg");
  VF_TRY(writeAtomic(file, svg));
  return file;
}

std::vector<std::string> ListIcons(const fs::path& dataDir) {
  std::vector<std::string> out;
  const fs::path shared = dataDir / "icons";
  for (const fs::path& dir : IconDirs(dataDir)) {
    std::error_code ec;
    for (const fs::directory_entry& e : sortedEntries(dir, ec)) {
      if (isRealDir(e)) continue;
      std::string file = e.path().filename().string();
      if (!file.ends_with(".svg")) continue;
      std::string name = file.substr(0, file.size() - 4);
      // The plugin folder is the parent of "icons", so sun.svg in plugins/clock/icons is listed as
      // "sun (clock)". The comparison works because IconDirs builds the shared path the same way
      // as above.
      if (dir != shared) name += " (" + dir.parent_path().filename().string() + ")";
      out.push_back(std::move(name));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

Result<void> ValidateSVG(std::string_view svg) {
  if (svg.empty()) return Error("SVG 是空的");
  if (svg.size() > MaxSVGBytes) return Error("SVG 太大，最多 32 KB");
  // This searches the raw text before any parsing, so a banned word is refused even inside an XML
  // comment. Lowercasing makes "<SCRIPT" match too.
  const std::string lower = text::ToLower(svg);
  for (const char* banned : {"<script", "<foreignobject", "<iframe", "<object", "<embed", "javascript:"}) {
    if (lower.find(banned) != std::string::npos) return Errorf("SVG 里不能有 %s", banned);
  }
  pugi::xml_document doc;
  // Entities are left unexpanded and no external resource is ever read.
  const pugi::xml_parse_result parsed =
      doc.load_buffer(svg.data(), svg.size(), pugi::parse_default, pugi::encoding_utf8);
  // The document keeps what was read before a syntax error, so faults of
  // earlier elements come first, as a reader of the token stream finds them.
  if (pugi::xml_node root = doc.first_child(); root) {
    while (root && root.type() != pugi::node_element) root = root.next_sibling();
    if (root) {
      if (auto fault = elementFault(root)) return *fault;
    }
  }
  // The input ended before any element.
  if (parsed.status == pugi::status_no_document_element || !doc.document_element()) return Error("SVG 格式不对");
  // Reached when the elements read so far are fine but the text is not, as in "<svg><g></svg>",
  // where the closing tag does not match.
  if (!parsed) {
    return Errorf("SVG 格式不对：%w",
                  Error(format("xml: %s at byte %d", parsed.description(), int64_t(parsed.offset))));
  }
  return Ok();
}

std::string Fingerprint(const fs::path& dataDir) {
  std::vector<std::string> parts;
  // Both walks append to one list, plugins first; with neither folder present the result is an
  // empty string.
  walk(dataDir / "plugins", parts);
  walk(dataDir / "icons", parts);
  return text::Join(parts, "|");
}

Result<void> writeAtomic(const fs::path& path, std::string_view data) {
  return files::WriteFileAtomic(path, data, 0644);
}

Result<fs::path> DefaultDataDir() {
  // A variable that is set but empty counts as unset and falls through to the configuration
  // folder.
  if (const char* v = std::getenv("VELLUMFIELD_DATA"); v && *v) return fs::path(v);
  fs::path config = VF_TRY(files::UserConfigDir());
  return config / "Vellumfield";
}

}  // namespace vf::plugins
