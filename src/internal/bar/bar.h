#pragma once
// Menubar components: the bundle format and the permission rules every
// component operation applies.

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/cred/cred.h"

namespace vf::bar {

struct InputOption {
  std::string Value;
  std::string Label;

  Json toJson() const;
  bool operator==(const InputOption&) const = default;
};

struct InputSpec {
  std::string Name;
  std::string Type;
  std::string Label;
  std::string Default;
  std::string Help;
  bool Required = false;
  std::vector<InputOption> Options;

  Json toJson() const;
  bool operator==(const InputSpec&) const = default;
};

// A parsed bundle. Script is never serialised.
struct Spec {
  std::string ProtocolVersion;
  std::string Version;
  std::string ID;
  std::string Title;
  std::string Category;
  std::string Icon;
  std::string Description;
  std::string License;
  std::string Homepage;
  std::string Refresh;
  std::string Material;
  std::vector<std::string> Permissions;
  std::vector<std::string> CommandPerms;
  std::vector<std::string> CookieDomains;
  bool StoragePerm = false;
  bool ClipboardPerm = false;
  std::vector<cred::Spec> Credentials;
  std::vector<InputSpec> Inputs;
  std::string Script;
  std::vector<std::string> ScriptAPIs;

  Json toJson() const;
};

// True when the trimmed text begins with "<bar" and holds "</bar>".
bool IsBarSource(std::string_view text);

// Builds the record from a bundle text. Checks only the empty text, the XML,
// the id and the script body; everything else is the render check's.
[[nodiscard]] Result<Spec> Parse(std::string_view text);

// The refresh interval: 15 minutes by default, never below 10 seconds.
std::chrono::nanoseconds RefreshDuration(const Spec& s);

// Ok when the URL may be fetched under the origins; else the reason.
[[nodiscard]] Result<void> OriginAllowed(std::string_view rawURL,
                                         const std::vector<std::string>& origins);
// Ok when the command id is permitted ("*" allows any).
[[nodiscard]] Result<void> CommandAllowed(std::string_view id,
                                          const std::vector<std::string>& perms);

// A write or fetch of a component whose holder no longer holds its id.
inline const Error ErrHolderGone = Sentinel("bar: the component was deleted or stored anew");

// The folder name of an id (or holder) under bars/: every byte outside
// [A-Za-z0-9._-] (and a leading '.') written as %XX, never trimmed, so two ids
// never share a folder; an id too long for a file name is named by its digest.
std::string FolderName(std::string_view id);
// State folder of the holder (store::Script::Holder) of a component or
// script id: dataDir/bars/<FolderName(id)>/<FolderName(holder)>, so that a late
// write of a holder that is gone lands where no later holder of the id reads.
// An empty holder names the id's folder itself, which holds every holder's.
// "" for an empty dataDir. The one place an owner's folder is named.
std::string ComponentDataDir(std::string_view dataDir, std::string_view id, std::string_view holder);
std::string CookiesPath(std::string_view dataDir, std::string_view id, std::string_view holder);
std::string StoragePath(std::string_view dataDir, std::string_view id, std::string_view holder);
// Moves the state files a script kept in its id's folder before holders
// into its holder's folder, once: a file the holder has already is left.
Result<void> AdoptHolderState(std::string_view dataDir, std::string_view id, std::string_view holder);
// Moves each folder that an earlier build named for one of ids (trimmed, or
// "bad-<hash>") to the id's name now, once. A folder whose name is another
// id's own, or that two ids claim, moves to none. Fails with the first
// folder that could not move; the others move all the same.
Result<void> AdoptLegacyFolders(std::string_view dataDir, const std::vector<std::string>& ids);
// The holders with a folder under the id's, the newest first.
std::vector<std::string> HoldersOnDisk(std::string_view dataDir, std::string_view id);
// Frees the folders of holders other than the one data.json names for a
// stored id (held: id to holder; an empty holder keeps all). The folder of an
// id not held stays: the data.json that holds it may be put back. Only the
// disk changes: no holder reads another's folder anyway.
void SweepFolders(std::string_view dataDir, const std::map<std::string, std::string>& held);

}  // namespace vf::bar
