#pragma once
// What the interface says about a script's spec: whether it can run here,
// the error a card shows when it cannot, the labels of its origin,
// platforms and needs, a one-line note for lists, and the chips, alerts and
// caption of its details, as plain records the views draw. Also the two
// editor actions that sit beside it: deleting a draft after a second
// press and restoring a built-in's shipped source.
//
// Texts are Chinese literals passed through tr; the problem lines of
// spec::Resolved stay English. Everything runs on the interface thread and
// keeps no state.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/engine/meta.h"
#include "internal/spec/spec.h"
#include "internal/store/store.h"

namespace vf {

// Resolve of the script's metadata; meta is null when the metadata cannot be
// had (the script does not compile or meta() fails). Such a script counts as
// supported on every OS with no needs, so the card runs it and shows its own
// error rather than claiming the platform is unsupported.
spec::Resolved specOf(const engine::Meta* meta);
// The script may run on the OS this program acts as (caps::OS).
bool supported(const spec::Resolved& r);
// Where the script can run, as the error of a run that may not start here.
Error errUnsupported(const spec::Resolved& r);

std::string originLabel(std::string_view origin);
// The display name of an OS name; never translated.
std::string osName(std::string_view os);
// "" when the script runs everywhere, else "仅电脑", "仅手机" or "仅 " and the systems.
std::string platformLabel(const spec::Resolved& r);
std::string needLabel(std::string_view need);
// The origin, then for a widget script its platform label and desktop-only
// needs, joined by " · "; tables and components by their kind.
std::string scriptNote(const store::Script& s, const spec::Resolved& r);

// How a chip is coloured: the accent, the neutral chip colours, or tinted
// with the warning or the "down" colour of the palette.
enum class chipTone { accent, neutral, warn, down };
struct specChip {
  std::string text;
  chipTone tone = chipTone::neutral;
  bool operator==(const specChip&) const = default;
};

// The origin, the version, the platforms and one chip per need.
std::vector<specChip> specInfoChips(const store::Script& s, const engine::Meta& meta);

// One row per need of needs that requires a grant: its label, a chip that
// says whether it is granted and the button that turns it the other way.
// No rows for a trusted script.
struct grantRow {
  std::string need;
  std::string label;
  bool granted = false;
  specChip chip;
  std::string button;  // "撤销" or "授权"
  bool operator==(const grantRow&) const = default;
};

// The alerts under a script's details: its grant rows, the unsupported
// warning when it cannot run here (empty otherwise), and "⚠ " lines of its
// problems in sorted order.
struct specAlerts {
  std::vector<grantRow> grants;
  std::string unsupported;
  std::vector<std::string> problems;
};
specAlerts specInfoAlerts(const engine::Meta& meta, std::vector<grantRow> grants);

// The origin, "v" and the version, and the trimmed description, joined by " · ".
std::string specSummaryCaption(const store::Script& s, const engine::Meta& meta);

// Whether the editor may delete draft: only drafts of origin "user" or
// "community" can go.
bool deletableDraft(const store::Script& draft);

// The shipped source of the built-in with this id, when there is one.
std::optional<std::string> builtinSource(std::string_view id);

}  // namespace vf
