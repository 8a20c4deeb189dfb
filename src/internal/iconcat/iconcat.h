#pragma once
// The shipped icon catalogue: the icons a widget script may name in its
// meta, grouped in fixed categories, each with what it shows in Chinese and
// English. Data only; the MCP tools and the app's icon picker list the same
// catalogue. Safe from any thread.

#include <string>
#include <vector>

namespace vf::iconcat {

struct Icon {
  std::string Name;  // the name of a shipped icon
  std::string Zh;
  std::string En;
};

struct Category {
  std::string Key;
  std::string Zh;
  std::string En;
  std::vector<Icon> Icons;
};

// The eight categories in their fixed order. An icon name may appear in
// several categories with different labels.
const std::vector<Category>& Catalog();

// Whether name is an icon of some category.
bool Contains(const std::string& name);

}  // namespace vf::iconcat
