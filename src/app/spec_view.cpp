/*
 * Turns a script's resolved requirements into the texts and chips the user sees. The functions for
 * a note, info chips, alerts and a caption are built from the same small label functions, so an
 * origin, system or need reads the same in each place. Most take a spec::Resolved; those given the
 * metadata resolve it themselves. An empty platform label means "no restriction", and callers test
 * for that.
 */
#include "app/spec_view.h"

#include "app/app.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/caps/caps.h"
#include "scripts/builtins.h"
#include "look/tr.h"

namespace vf {

// Without metadata the script counts as running on every system and has no needs or problems
// listed.
spec::Resolved specOf(const engine::Meta* meta) {
  if (meta) return spec::Resolve(*meta);
  spec::Resolved r;
  r.OS = caps::OSNames;
  r.Platforms = spec::words(r.OS);
  return r;
}

bool supported(const spec::Resolved& r) { return r.SupportsOS(caps::OS()); }

Error errUnsupported(const spec::Resolved& r) {
  if (r.OS.empty()) return Error(tr("这个组件不能在任何设备上使用，它的 meta() 有矛盾。"));
  // Must come before the list of names: on a phone the reason, reading files on a computer, says
  // more than the names of desktop systems.
  if (r.DesktopOnly() && r.PlatformDependent() && caps::Platform() == "mobile") {
    return Error(tr("这个组件只能在电脑上使用：它要读电脑上的文件。"));
  }
  std::vector<std::string> names;
  for (const std::string& os : r.OS) names.push_back(osName(os));
  return Error(tr("这个组件只能在这些系统上使用：") + text::Join(names, "、"));
}

std::string originLabel(std::string_view origin) {
  if (origin == "builtin") return tr("内置");
  if (origin == "community") return tr("社区");
  if (origin == "plugin") return tr("本地插件");
  // Any other origin, an unknown one included, reads as made by the user.
  return tr("自建");
}

std::string osName(std::string_view os) {
  if (os == "macos") return "macOS";
  if (os == "windows") return "Windows";
  if (os == "linux") return "Linux";
  if (os == "android") return "Android";
  if (os == "ios") return "iOS";
  // An unknown system shows under its raw id and is not lost from the list.
  return std::string(os);
}

std::string platformLabel(const spec::Resolved& r) {
  if (r.OS.size() == caps::OSNames.size()) return "";
  // Being desktop-only is not enough, as all desktop systems must be covered: a script for macOS
  // alone gets "仅 macOS" and not "仅电脑".
  if (r.DesktopOnly() && r.OS.size() == caps::PlatformOS.at("desktop").size()) return tr("仅电脑");
  if (r.MobileOnly() && r.OS.size() == caps::PlatformOS.at("mobile").size()) return tr("仅手机");
  std::vector<std::string> names;
  for (const std::string& os : r.OS) names.push_back(osName(os));
  return tr("仅 ") + text::Join(names, "、");
}

std::string needLabel(std::string_view need) {
  if (need == "network") return tr("联网");
  if (need == "files") return tr("读本机文件");
  if (need == "exec") return tr("运行本机程序");
  if (need == "key") return tr("需要密钥");
  // 5 is the length of "cred:", so "cred:acct" shows "acct".
  if (need.starts_with("cred:")) return format(tr("使用凭据 %s"), need.substr(5));
  if (need == "cookies") return tr("读取浏览器 Cookie");
  return std::string(need);
}

std::string scriptNote(const store::Script& s, const spec::Resolved& r) {
  const std::string origin = originLabel(originOf(s));
  // Tables and bars return early: their note names kind and origin and says nothing of systems or
  // needs.
  if (s.IsTable()) return tr("数据表") + " · " + origin;
  if (s.IsBar()) return tr("组件") + " · " + origin;
  std::vector<std::string> parts{origin};
  if (std::string p = platformLabel(r); !p.empty()) parts.push_back(std::move(p));
  for (const std::string& need : r.Needs) {
    // Only needs tied to a desktop are worth a place in this short line; specInfoChips lists them
    // all.
    if (caps::contains(caps::DesktopNeeds, need)) parts.push_back(needLabel(need));
  }
  return text::Join(parts, " · ");
}

std::vector<specChip> specInfoChips(const store::Script& s, const engine::Meta& meta) {
  const spec::Resolved r = spec::Resolve(meta);
  std::vector<specChip> out{{originLabel(originOf(s)), chipTone::accent}};
  if (!meta.Version.empty()) out.push_back({"v" + meta.Version, chipTone::neutral});
  if (std::string p = platformLabel(r); !p.empty()) {
    out.push_back({std::move(p), chipTone::warn});
  } else {
    out.push_back({tr("电脑与手机"), chipTone::neutral});
  }
  for (const std::string& need : r.Needs) {
    // The warning tone marks needs that only a desktop can meet.
    out.push_back({needLabel(need), caps::contains(caps::DesktopNeeds, need) ? chipTone::warn : chipTone::neutral});
  }
  return out;
}

specAlerts specInfoAlerts(const engine::Meta& meta, std::vector<grantRow> grants) {
  const spec::Resolved r = spec::Resolve(meta);
  specAlerts out;
  out.grants = std::move(grants);
  // Left empty when the script can run here, so the text itself tells whether there is an alert.
  if (!supported(r)) out.unsupported = errUnsupported(r).Message();
  for (const std::string& p : r.Problems) out.problems.push_back("⚠ " + p);
  return out;
}

std::string specSummaryCaption(const store::Script& s, const engine::Meta& meta) {
  std::vector<std::string> parts{originLabel(originOf(s))};
  if (!meta.Version.empty()) parts.push_back("v" + meta.Version);
  // Trimmed first, so a description of blanks alone adds no empty part between the dots.
  if (std::string_view d = text::TrimSpace(meta.Description); !d.empty()) parts.emplace_back(d);
  return text::Join(parts, " · ");
}

bool deletableDraft(const store::Script& draft) {
  const std::string origin = originOf(draft);
  // Built-in and plugin scripts are left out.
  return origin == "user" || origin == "community";
}

std::optional<std::string> builtinSource(std::string_view id) {
  for (const scripts::Builtin& b : scripts::Builtins()) {
    // Returns a copy, so the caller may keep or edit the text without touching the carried one.
    if (b.ID == id) return b.Source;
  }
  return std::nullopt;
}

}  // namespace vf
