#pragma once
// The NSMutableArray (ZTUtils) category: a slice of a list. Stateless.
#include <cstddef>
#include <vector>

namespace zentile {

// The elements at positions start <= i < end, in order; bounds past the end select fewer, start >= end none.
template <class T>
std::vector<T> slice(const std::vector<T>& array, std::size_t start, std::size_t end) {
    if (end > array.size()) end = array.size();
    if (start >= end) return {};
    return std::vector<T>(array.begin() + static_cast<std::ptrdiff_t>(start),
                          array.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace zentile
