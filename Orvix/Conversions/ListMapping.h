#pragma once
// The NSArray (TOVExtensions) category: mapping of a list. Stateless.
#include <type_traits>
#include <vector>

namespace orvix {

// A new list of the block's results for the elements, in order.
template <class Element, class Block>
auto tov_mapWithBlock(const std::vector<Element>& elements, Block&& block) {
    std::vector<std::decay_t<std::invoke_result_t<Block&, const Element&>>> results;
    results.reserve(elements.size());
    for (const auto& element : elements) results.push_back(block(element));
    return results;
}

}  // namespace orvix
