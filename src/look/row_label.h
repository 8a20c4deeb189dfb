#pragma once
// The label of the settings row or labelled field whose control is being
// drawn: the accessible name of a kit control there that shows no label of
// its own (a switch, a select, an input, a slider). The kit's rows and fields
// set it; a view that draws its own labelled row sets it around the control.
// Interface thread only.

#include <string>
#include <string_view>

namespace vf {

class rowLabel {
 public:
  explicit rowLabel(std::string_view label);
  ~rowLabel();
  rowLabel(const rowLabel&) = delete;
  rowLabel& operator=(const rowLabel&) = delete;
  // The innermost label being drawn; empty outside any.
  static const std::string& current();

 private:
  std::string was_;
};

}  // namespace vf
