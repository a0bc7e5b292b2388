#pragma once
// What a page's markup would build, measured before the HTML parser and litehtml build it: litehtml builds and
// lays out its tree by recursion per level, and keeps every table as a full grid of rows by columns, so a page
// that nests too deeply or spans too wide must be refused before it reaches them.
//
// shapeOf follows the HTML parser's stack of open elements from the tags alone: an element is opened by its start
// tag (`<div/>` too, since HTML ignores the slash on elements that hold content), a closing tag closes only up to
// an open element of its name, and the elements HTML closes by itself (p, li, dt, dd, td, th, tr, option...) are
// closed where the parser closes them. Where following the parser exactly would take its whole algorithm, the count
// errs on the deep side, so its depth is an upper bound of the parsed tree's for any markup.
//
// parseWithinBounds then runs the HTML parser itself, with a bound of parse errors (the parser keeps a copy of its
// stack for each one), measures the tree it built without recursion, and brings every element's colspan and rowspan
// within bounds in the markup itself: litehtml reads them on any element shown as a table cell (`display:
// table-cell`), whatever its tag.
#include <string>
#include <string_view>

namespace ui::markup {

// The spans of a table cell, as the page may give them (the HTML standard's bound for columns; rows alike).
constexpr int kMaximumSpan = 1000;
// The parse errors a page may have; markup past this is no page anyone wrote.
constexpr int kMaximumParseErrors = 10000;
// The nesting of blocks in a style sheet (rules inside "@media" inside "@supports"...). litehtml reads each
// level by recursion over a copy of the rest of the sheet, so time and memory grow with depth times size.
constexpr int kMaximumStyleDepth = 16;

struct MarkupShape {
    int depth = 0;          // deepest nesting of elements (an upper bound), counted up to just past the limit
    double gridCells = 0;   // the cells of all tables' grids together
    int strayEndTags = 0;   // end tags that close nothing (each a parse error), counted up to the bound of errors
};

MarkupShape shapeOf(std::string_view html, int depthLimit);

// The span attribute's value (absent: 1) within the bounds.
int clampedSpan(const char* value);

enum class ParseCheck { Fine, TooDeep, TooManyErrors, StyleTooDeep };
// Parses the markup as the layout will, checks the depth of the tree it gives, the parser's errors and the nesting
// of its style sheets, and rewrites spans out of bounds (only when Fine).
ParseCheck parseWithinBounds(std::string& html, int depthLimit);

}  // namespace ui::markup
