#pragma once
// The place of a row in a table: its section and its row within the section. Ordered by section, then row.
#include <compare>
#include <string>

namespace ui {

struct IndexPath {
    long section = 0;
    long row = 0;

    static IndexPath forRow(long row, long section) { return {section, row}; }
    auto operator<=>(const IndexPath&) const = default;
};

inline std::string toString(const IndexPath& p) {
    return "[" + std::to_string(p.section) + ", " + std::to_string(p.row) + "]";
}

}  // namespace ui
