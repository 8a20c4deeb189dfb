#pragma once
// The application's icon set: the Lucide SVGs, embedded at build time.

#include <cstddef>
#include <string_view>

#include "internal/ui/image.h"

namespace vf {

struct iconEntry {
  const char* name;
  const char* svg;
};
// Generated from the installed package.
extern const iconEntry lucideIcons[];
extern const size_t lucideIconCount;

// The SVG text of the named icon; empty when the set has no such icon.
std::string_view iconSource(std::string_view name);

// The parsed icon of that name. A name that the set lacks, or that is not a
// lower-case letter or digit followed by up to 39 lower-case letters, digits
// or hyphens, gives "chart-line". Parsed once; safe from any thread.
ui::Svg icon(std::string_view name);

}  // namespace vf
