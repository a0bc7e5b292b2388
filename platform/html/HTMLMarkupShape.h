#pragma once
// What a page's markup would build, measured before the HTML parser and litehtml build it: litehtml builds and
// lays out its tree by recursion per level, and keeps every table as a full grid of rows by columns, so a page
// that nests too deeply or spans too wide must be refused before it reaches them.
//
// shapeOf is a cheap first look that bounds the parser's own work (it keeps a copy of its stack for each parse
// error and searches the stack for many tags, so its cost grows with the depth) and refuses a page of far too many
// elements and words before the parser builds a tree of hundreds of megabytes for it; parseWithinBounds then checks
// what the parser actually built, which is what litehtml will build: its depth, its boxes, its tables, its style
// sheets.
//
// shapeOf follows the HTML parser's stack of open elements from the tags alone: an element is opened by its start
// tag (`<div/>` too, since HTML ignores the slash on elements that hold content), a closing tag closes only up to
// an open element of its name, and the elements HTML closes by itself (p, li, dt, dd, td, th, tr, option...) are
// closed where the parser closes them. It reads as text what the parser reads as text (the content of script,
// style, textarea, title, xmp, iframe, noembed and noframes, a script's escaped parts, everything after plaintext)
// only where the parser does: inside svg and math these are elements like any other, inside a select most are
// dropped. Where following the parser exactly would take its whole algorithm, the count errs on the deep side.
//
// parseWithinBounds then runs the HTML parser itself, with a bound of parse errors, measures the tree it built
// without recursion (its depth, the boxes litehtml will make of its elements and text, the grids of its tables, HTML
// ones and those CSS may make of any element, and its style sheets as litehtml will read them), and brings every element's colspan and rowspan within bounds in the
// markup itself: litehtml reads them on any element shown as a table cell (`display: table-cell`), whatever its tag.
// Tables nested in tables past kMaximumTableNesting are made blocks in the markup too, so the page still shows.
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
// The cells of all tables' grids together. litehtml builds each cell's element and styles of its own before the
// page is laid out; this many lay out in well under a second.
constexpr double kMaximumGridCells = 5000;

// The tables one inside another that are laid out as tables: litehtml lays each table's cells out again for every
// pass over its widths, so each level costs about two and a half times the one inside it. HTML tables, the tables
// CSS makes of any element (inline ones too) and those litehtml makes around table parts that stand outside the
// part that holds them, all count; past the bound their elements are made blocks in the markup.
constexpr int kMaximumTableNesting = 8;

// What litehtml makes a box of: every element, and every word, white-space character and comment. An element
// costs its build about sixteen times what a word does (it keeps a style of its own, matched against every
// selector), so it counts as that many. This many boxes are built and laid out in about half a second.
constexpr double kElementBoxes = 16;
constexpr double kMaximumBoxes = 300000;
// The boxes a page may seem to make at a first look, before it is parsed: the look takes the tags and the text as
// they stand, so it also counts tags the parser drops (each a parse error) and the white space it leaves out between
// the document's first elements, and misses what it adds (comments, decoded references, implied elements).
constexpr double kMaximumScannedBoxes = 2 * kMaximumBoxes;

struct MarkupShape {
    int depth = 0;          // deepest nesting of elements (an upper bound), counted up to just past the limit
    int strayEndTags = 0;   // end tags that close nothing (each a parse error), counted up to the bound of errors
    double boxes = 0;       // the boxes of its elements and text, counted up to just past kMaximumScannedBoxes
};

MarkupShape shapeOf(std::string_view html, int depthLimit);

// The span attribute's value (absent: 1) within the bounds.
int clampedSpan(const char* value);

enum class ParseCheck {
    Fine,
    TooDeep,
    TooManyErrors,
    StyleTooDeep,
    StylesTooLarge,
    TablesTooLarge,
    TablesTooDeep,
    TooManyBoxes
};
// Parses the markup as the layout will, checks the depth of the tree it gives, the boxes litehtml will make of it,
// the parser's errors, the grids of its tables and the size and nesting of its style sheets; then (only when Fine)
// rewrites spans out of bounds and makes the parts of tables nested past kMaximumTableNesting blocks, with an
// inline `display: block !important` (and the parts the parser implies written out, to carry it). TablesTooDeep:
// such a part the markup cannot carry a style for (one the parser makes of no tag of its own, outside a table).
ParseCheck parseWithinBounds(std::string& html, int depthLimit);

}  // namespace ui::markup
