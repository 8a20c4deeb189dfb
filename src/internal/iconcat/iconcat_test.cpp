/*
 * Pins the catalogue's category order, its total of entries and its number of distinct names, so
 * adding or removing an icon means updating the counts here.
 */
#include <set>

#include <gtest/gtest.h>

#include "internal/iconcat/iconcat.h"

namespace vf::iconcat {
namespace {

TEST(Catalog, CategoriesAndIcons) {
  const auto& c = Catalog();
  std::vector<std::string> keys;
  size_t icons = 0;
  std::set<std::string> distinct;
  for (const auto& cat : c) {
    keys.push_back(cat.Key);
    icons += cat.Icons.size();
    for (const auto& i : cat.Icons) distinct.insert(i.Name);
  }
  // Vectors compare in order, so moving a category fails too.
  EXPECT_EQ(keys, (std::vector<std::string>{"weather", "finance", "charts", "time", "body", "ai", "data", "interface"}));
  EXPECT_EQ(icons, 52u);
  // thermometer, activity and zap appear twice.
  EXPECT_EQ(distinct.size(), 49u);
  EXPECT_TRUE(Contains("sun"));
  EXPECT_FALSE(Contains("chart-pie"));
}

}  // namespace
}  // namespace vf::iconcat
