#pragma once
// Bounds on what the server can make the client's state tree hold. A received diff script that would add more
// nodes than `maximumNodesPerScript`, or grow the tree beyond `maximumNodes`, is refused at the entry that would
// pass the bound (NSRangeException), before that entry adds anything; a state document larger than `maximumNodes`
// is refused whole. The application's own writes are counted but never refused. Nodes are elements, text,
// comments, attributes and namespace declarations alike. The defaults leave room for any real state tree (a few
// thousand nodes) while keeping a hostile one far below the memory of a phone.
#include <cstddef>

namespace zentile {

struct ZTXmlStateLimits {
    std::size_t maximumNodes = 1000000;
    std::size_t maximumNodesPerScript = 100000;
};

}  // namespace zentile
