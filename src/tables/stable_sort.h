#pragma once
// A stable merge sort for orders that may not be consistent. The cell order
// of the tables reads "2" < "10" as numbers but "10" < "1x" < "2" as text, and
// std::sort and std::stable_sort are undefined for such a comparator. Here
// every index stays in bounds whatever before answers; where the order is
// consistent the result is the ordinary stable sort.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace vf {

// Sorts v so that an element moves ahead of an earlier one only when
// before(later, earlier) holds. Bottom-up; n log n calls of before.
template <class T, class Before>
void stableSortBy(std::vector<T>& v, Before before) {
  const size_t n = v.size();
  if (n < 2) return;
  std::vector<T> buf(n);
  std::vector<T>* src = &v;
  std::vector<T>* dst = &buf;
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) (*dst)[k++] = before((*src)[j], (*src)[i]) ? std::move((*src)[j++]) : std::move((*src)[i++]);
      while (i < mid) (*dst)[k++] = std::move((*src)[i++]);
      while (j < hi) (*dst)[k++] = std::move((*src)[j++]);
    }
    std::swap(src, dst);
  }
  if (src != &v) v = std::move(*src);
}

}  // namespace vf
