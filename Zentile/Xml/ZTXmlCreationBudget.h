#pragma once
// What one operation may still add to a tree, in nodes (elements, text, comments, attributes and namespace
// declarations alike). Spending more than remains raises NSRangeException with `reason` before anything is added;
// what was spent is counted in `spent`.
#include <cstddef>
#include <limits>
#include <string>

#include "platform/base/Exception.h"

namespace zentile {

struct ZTXmlCreationBudget {
    std::size_t remaining = std::numeric_limits<std::size_t>::max();
    std::size_t spent = 0;
    std::string reason = "The limit of new nodes is reached";

    void spend(std::size_t count) {
        if (count > remaining) throw base::Exception(base::NSRangeException, reason);
        remaining -= count;
        spent += count;
    }
};

}  // namespace zentile
