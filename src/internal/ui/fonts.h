#pragma once
// The interface's default faces.

namespace vf::ui {

// Whether the interface is written in a Latin script: its default faces are
// then ordered for Latin punctuation. Any thread; texts shaped from then on.
void UseLatinFamilies(bool latin);

}  // namespace vf::ui
