#pragma once
// A page's style sheets, measured as litehtml will read them, before it reads them. litehtml strips a sheet's
// comments one at a time from a copy of the whole sheet, splits each selector by recursion over a copy of what is
// left of it, and matches every selector against every element and copies every declaration of a match into the
// element: a sheet of a few kilobytes can cost gigabytes or minutes. StyleBudget counts what the sheets ask for, for
// the page as a whole, so that a page past any bound is refused before litehtml sees it.
//
// It also keeps the subject (the rightmost compound) of every selector whose rule gives a table display, so that the
// elements that CSS may turn into tables, rows and cells can be found in the parsed tree and counted with the HTML
// tables.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ui::markup {

// The bytes of all the page's style sheets together, and the comments in them.
constexpr std::size_t kMaximumStyleBytes = 256 * 1024;
constexpr int kMaximumStyleComments = 1024;
// The compound parts of one selector (`a > b c` has three).
constexpr int kMaximumSelectorParts = 32;
// The selectors of the whole page, and their bytes.
constexpr int kMaximumSelectors = 2048;
constexpr std::size_t kMaximumSelectorBytes = 64 * 1024;
// Declarations that matching may copy into each element: each rule's declarations times its selectors.
constexpr int kMaximumStyleDeclarations = 32768;

// The parts of a table that a display makes of an element (a bit each).
enum TableDisplay : unsigned { kTable = 1, kRowGroup = 2, kRow = 4, kCell = 8 };

// What an element must be for a selector's subject to match it; what is not kept (attributes, pseudo-classes) is
// taken as matching, so the elements it finds are all those litehtml could find, and maybe more.
struct StyleSubject {
    std::string tag;                   // lower case; empty: any
    std::string id;                    // empty: any
    std::vector<std::string> classes;  // all of them
    unsigned displays = 0;             // the TableDisplay its rule gives
    // The selector is this compound alone, of a tag, an id and classes only, outside any "@media": it matches
    // every element mayMatch finds.
    bool exact = false;
    // The selector's subject is its "::before" or "::after" pseudo-element (":before" and ":after" alike).
    bool pseudoElement = false;

    bool mayMatch(std::string_view tag, std::string_view id, std::string_view classAttribute) const;
};

// What a "::before" or "::after" rule's content makes of each element its subject may match: a pseudo-element of
// the words of its quoted texts (and a word for each counter or quote) and of the element's attributes that attr()
// copies in.
struct ContentSubject {
    StyleSubject subject;
    std::string text;
    std::vector<std::string> attributes;  // lower case
};

class StyleBudget {
public:
    // Adds one style sheet's text; false when the page's sheets together pass a bound (and from then on).
    bool add(std::string_view css);
    bool exceeded() const { return _exceeded; }

    // The subjects of the selectors whose rules give a table display.
    const std::vector<StyleSubject>& tableSubjects() const { return _tableSubjects; }
    // The subjects of the selectors whose rules give any other display but none (which lays out nothing): an
    // element they may match may not be the part of a table its tag or its style attribute makes it.
    const std::vector<StyleSubject>& otherDisplaySubjects() const { return _otherDisplaySubjects; }
    // The subjects of the "::before" and "::after" selectors whose rules give content.
    const std::vector<ContentSubject>& contentSubjects() const { return _contentSubjects; }

private:
    void parse(std::string_view text);
    void addRule(std::string_view selectors, std::string_view declarations);

    std::size_t _bytes = 0;
    int _comments = 0;
    int _selectors = 0;
    std::size_t _selectorBytes = 0;
    int _declarations = 0;
    int _conditional = 0;  // "@media" blocks the rules being read stand in
    bool _exceeded = false;
    std::vector<StyleSubject> _tableSubjects;
    std::vector<StyleSubject> _otherDisplaySubjects;
    std::vector<ContentSubject> _contentSubjects;
};

// The TableDisplay that declarations (a rule's block or a style attribute) give an element, 0 for none.
unsigned tableDisplaysOf(std::string_view declarations);
// Whether the declarations give any display at all; with `none` false, any display but none.
bool declaresDisplay(std::string_view declarations, bool none = true);
// The declarations of a block or a style attribute, as litehtml splits them.
int declarationsOf(std::string_view declarations);

}  // namespace ui::markup
