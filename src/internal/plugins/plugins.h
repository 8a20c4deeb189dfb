#pragma once
// Plugins: widget scripts kept as files in the data folder so they can be
// written by hand or by an agent and picked up while the program runs.
//
//   plugins/<id>/plugin.json   the manifest
//   plugins/<id>/script.js     the widget script (exports meta and render)
//   plugins/<id>/icons/*.svg   the plugin's own icons
//   icons/*.svg                shared icons
//
// Every id and icon name that forms a path is checked against its pattern
// first, so none can reach outside its folder. Nothing here keeps state
// between calls; every operation touches only the file system and is safe
// from any thread. Writes are atomic per file. The checks return the
// Chinese texts users see.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/engine/meta.h"

namespace vf::plugins {

namespace fs = std::filesystem;

// The card sizes a manifest may name, in this order.
inline const std::vector<std::string> Sizes = {"mini", "small", "medium", "large", "wide"};
inline constexpr int64_t MaxPosition = 200;
inline constexpr size_t MaxSVGBytes = 32768;

// "^[a-z0-9][a-z0-9-]{1,39}$"
bool ValidID(std::string_view id);
// "^[a-z0-9][a-z0-9-]{0,39}$"
bool ValidIconName(std::string_view name);

// plugin.json. Keys are written in this order with a two-space indent and a
// final line feed; unknown keys are ignored on reading.
struct Manifest {
  std::string ID;
  std::string Name;
  std::string Icon;         // written when not empty
  std::string Description;  // written when not empty
  bool Home = false;        // show the card on the home board
  std::string Version;      // written when not empty
  int64_t Position = 0;     // place on the home board, 1 first, 0 last; written when not 0
  std::string Size;         // default card size; written when not empty
  bool Menubar = false;     // put the card in the menu bar when first installed; written when true

  Json toJson() const;
  static Result<Manifest> fromJson(const Json& j);
  // The file text: indented JSON and a line feed.
  std::string Encode() const;
  bool operator==(const Manifest&) const = default;
};

struct Plugin {
  plugins::Manifest Manifest;
  std::string Source;  // the text of script.js
  fs::path Dir;
};

// The plugins of the folder, and what failed. One broken plugin never hides
// the others.
struct Listing {
  std::vector<Plugin> Plugins;  // sorted by id
  // The failures: "<folder>：<error>" each, joined by "；"; or the error of
  // listing the folder itself (then there are no plugins).
  std::optional<Error> Err;
  // The folders that are there but could not be read, by name, and whether
  // the plugins folder itself was listed (a missing one is).
  std::vector<std::string> Unread;
  bool Listed = true;
};

// Compiles the source under name with no language (which runs meta()) and
// asks for an export "render". Errors: the engine's compile or meta() error,
// or "脚本需要导出 render(ctx)". Blocks up to the engine's 3 s.
Result<engine::Meta> CheckSource(const Context& ctx, std::string_view name, std::string_view source);

// Checks the manifest and the script, then writes plugin.json and script.js
// into the plugin's folder (made with mode 0755). Stops at the first failed
// check and returns its text; file-system errors come back unchanged.
Result<void> Save(const Context& ctx, const fs::path& dataDir, const Manifest& m, std::string_view source);

// Removes the plugin's folder with everything in it; a missing folder is no
// error. "插件 id 不对" for an id outside the pattern.
Result<void> Delete(const fs::path& dataDir, std::string_view id);

// Reads every plugin folder of "plugins" (files beside them are ignored). A
// missing "plugins" folder gives no plugins and no error.
Listing List(const Context& ctx, const fs::path& dataDir);

// Reads and checks one plugin folder, whose name must equal the manifest's id.
Result<Plugin> readPlugin(const Context& ctx, const fs::path& dir);

fs::path PluginDir(const fs::path& dataDir, std::string_view id);
// The plugin's "icons" folder, or the shared one for an empty id.
fs::path IconDir(const fs::path& dataDir, std::string_view pluginID);
// The "icons" folder of every folder in "plugins" (by name, whether or not
// it exists), then the shared "icons" folder last.
std::vector<fs::path> IconDirs(const fs::path& dataDir);

// Checks and writes <name>.svg into the plugin's (or, for an empty id, the
// shared) icons folder, made with mode 0755; returns the written path.
Result<fs::path> AddIcon(const fs::path& dataDir, std::string_view pluginID, std::string_view name,
                         std::string_view svg);
// Every icon name of IconDirs, sorted by byte order; a plugin's own icons
// carry " (<plugin folder>)".
std::vector<std::string> ListIcons(const fs::path& dataDir);
// An icon may hold no script, no embedded document and no event attribute,
// and must be well-formed XML whose root is svg, at most 32 KB.
Result<void> ValidateSVG(std::string_view svg);

// "path:size:mtime-ns" of every entry of "plugins" and "icons" (the two
// folders included), walked in lexical order and joined by "|". Reads
// metadata only. Missing folders contribute nothing.
std::string Fingerprint(const fs::path& dataDir);

// Writes the file whole and atomically with mode 0644; a failed write leaves
// the earlier file as it was.
Result<void> writeAtomic(const fs::path& path, std::string_view data);

// VELLUMFIELD_DATA when set, else "Vellumfield" in the user's configuration
// folder; the system's error when that folder is unknown.
Result<fs::path> DefaultDataDir();

}  // namespace vf::plugins
