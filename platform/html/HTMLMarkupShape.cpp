#include "platform/html/HTMLMarkupShape.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/html/HTMLStyleBounds.h"
#include "platform/base/TextValues.h"

namespace ui::markup {

namespace {

using Names = std::set<std::string, std::less<>>;

bool among(const Names& names, std::string_view name) { return names.count(name) != 0; }

// Elements that hold no content (and the document's own three, which the parser opens once whatever the page says).
const Names kVoid = {"area", "base", "br", "col", "embed", "hr", "img", "image", "input", "link", "meta", "param",
                     "source", "track", "wbr", "frame", "keygen", "basefont", "bgsound", "html", "head", "body"};
// The limits of the default scope: an end tag looks for its element no further down than these.
const Names kScope = {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"};
// The parser's special elements: an end tag of an ordinary element looks no further down than these.
const Names kSpecial = {
    "address", "applet", "area", "article", "aside", "base", "basefont", "bgsound", "blockquote", "body", "br",
    "button", "caption", "center", "col", "colgroup", "dd", "details", "dir", "div", "dl", "dt", "embed",
    "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6",
    "head", "header", "hgroup", "hr", "html", "iframe", "img", "input", "keygen", "li", "link", "listing", "main",
    "marquee", "menu", "meta", "nav", "noembed", "noframes", "noscript", "object", "ol", "p", "param", "plaintext",
    "pre", "script", "section", "select", "source", "style", "summary", "table", "tbody", "td", "template",
    "textarea", "tfoot", "th", "thead", "title", "tr", "track", "ul", "wbr", "xmp"};
// Start tags that close an open paragraph.
const Names kClosesParagraph = {
    "address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl", "fieldset",
    "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p", "section", "summary",
    "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "listing", "form", "plaintext", "table", "hr", "xmp", "li",
    "dd", "dt"};
const Names kFormatting = {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong",
                           "tt", "u"};
// Elements that start a scope of their own for the formatting elements open around them.
const Names kMarker = {"applet", "marquee", "object", "template", "td", "th", "caption"};
const Names kHeadings = {"h1", "h2", "h3", "h4", "h5", "h6"};
const Names kSections = {"tbody", "thead", "tfoot"};
const Names kRuby = {"rb", "rt", "rp", "rtc"};
// Start tags that end an svg or math element's content and are read as HTML again.
const Names kBreaksOutOfForeign = {
    "b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em", "embed", "h1", "h2",
    "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing", "menu", "meta", "nobr", "ol", "p", "pre",
    "ruby", "s", "small", "span", "strong", "strike", "sub", "sup", "table", "tt", "u", "ul", "var"};
// Elements of svg and of math whose content is read as HTML again.
const Names kSVGIntegrationPoints = {"foreignobject", "desc", "title"};
const Names kMathIntegrationPoints = {"mi", "mo", "mn", "ms", "mtext"};

// The HTML parser's stack of open elements and its list of active formatting elements, as far as depth goes.
class OpenElements {
public:
    explicit OpenElements(int limit) : _limit(limit) {}

    int deepest() const { return _deepest; }
    // The elements made so far, those the parser makes without a tag of their own included.
    double elements() const { return _elements; }
    int strayEndTags() const { return _stray; }
    bool pastLimit() const { return _deepest > _limit; }

    // Whether a start tag here is read as HTML (else it opens an element of svg or math, whatever its name).
    bool readsHTML(const std::string& name, std::string_view attributes) const {
        if (_stack.empty() || !_stack.back().foreign || _stack.back().integration) return true;
        if (name == "svg" && _stack.back().name == "annotation-xml") return true;
        return among(kBreaksOutOfForeign, name) ||
               (name == "font" && (attributes.find("color") != std::string_view::npos ||
                                   attributes.find("face") != std::string_view::npos ||
                                   attributes.find("size") != std::string_view::npos));
    }
    // Whether a select is open, where the parser drops most start tags, and reads the content of only a script or
    // a textarea (which closes the select) as text.
    bool inSelect() const { return isOpen("select"); }
    // Whether the current node belongs to svg or math (where "<![CDATA[" opens text).
    bool inForeignContent() const { return !_stack.empty() && _stack.back().foreign; }

    void start(const std::string& name, std::string_view attributes) {
        if (!readsHTML(name, attributes)) {
            // An element of svg or math: "/>" closes it where it stands.
            if (!attributes.empty() && attributes.back() == '/') {
                ++_elements;
                return;
            }
            pushForeign(name, _stack.back().space, attributes);
            return;
        }
        // A tag that breaks out closes the svg or math elements it stands in.
        while (!_stack.empty() && _stack.back().foreign && !_stack.back().integration) pop();
        reconstructFormatting();
        if (among(kVoid, name)) {
            if (name != "html" && name != "head" && name != "body") ++_elements;
            return;
        }
        if (name == "li" || name == "dd" || name == "dt") closeListItem(name);
        if (among(kClosesParagraph, name)) closeInScope("p", true);
        if (among(kHeadings, name) && !_stack.empty() && among(kHeadings, _stack.back().name)) pop();
        if ((name == "option" || name == "optgroup") && !_stack.empty() && _stack.back().name == "option") pop();
        if (name == "optgroup" && !_stack.empty() && _stack.back().name == "optgroup" && isOpen("select")) pop();
        if (among(kRuby, name) && isOpen("ruby")) {
            // The annotations of a ruby close one another (an rt or rp leaves an open rtc alone).
            const bool keepsContainer = name == "rt" || name == "rp";
            while (!_stack.empty() && among(kRuby, _stack.back().name) && !(keepsContainer && _stack.back().name == "rtc"))
                pop();
        }
        const bool tablePart = name == "td" || name == "th" || name == "tr" || among(kSections, name) ||
                               name == "caption" || name == "col" || name == "colgroup";
        // Outside a table the parser drops the parts of one.
        if (tablePart && !isOpen("table")) return;
        if (name == "td" || name == "th") {
            closeInTable({"td", "th"});
            if (_stack.empty() || _stack.back().name != "tr") {
                if (_stack.empty() || !among(kSections, _stack.back().name)) push("tbody");
                push("tr");
            }
        } else if (name == "tr") {
            closeInTable({"tr"});
            if (_stack.empty() || !among(kSections, _stack.back().name)) push("tbody");
        } else if (among(kSections, name) || name == "caption" || name == "colgroup") {
            clearToTable();
        }
        if (name == "svg" || name == "math") {
            if (!attributes.empty() && attributes.back() == '/') {
                ++_elements;
                return;
            }
            pushForeign(name, name == "svg" ? Space::SVG : Space::Math, attributes);
            return;
        }
        push(name);
        if (among(kMarker, name)) _formatting.push_back({"", 0, false});
        if (among(kFormatting, name)) addFormatting(name, attributes);
    }

    void end(const std::string& name) {
        if (!_stack.empty() && _stack.back().foreign && name != "br" && name != "p") {
            // Inside svg or math an end tag closes the innermost foreign element of its name, else it is read as
            // HTML from the first HTML element down.
            for (std::size_t i = _stack.size(); i-- > 0 && _stack[i].foreign;)
                if (_stack[i].name == name) return popTo(i);
        }
        if (among(kVoid, name)) return;
        if (among(kFormatting, name) && endFormatting(name)) return;
        bool closed = false;
        if (name == "p") {
            closed = closeInScope("p", true);
        } else if (among(kHeadings, name)) {
            for (auto it = _stack.rbegin(); it != _stack.rend() && !among(kScope, it->name); ++it)
                if (among(kHeadings, it->name)) {
                    popTo(static_cast<std::size_t>(_stack.rend() - it) - 1);
                    return;
                }
        } else if (name == "table") {
            closed = closeInTable({"table"}, true);
        } else if (name == "tr" || name == "td" || name == "th" || among(kSections, name)) {
            closed = closeInTable({name});
        } else if (among(kSpecial, name)) {
            closed = closeInScope(name, false);
        } else {
            closed = closeOrdinary(name);
        }
        // Each is a parse error of the parser's.
        if (!closed) ++_stray;
    }

    // Text that is not white space reopens the formatting elements that an end tag closed around it.
    void text() { reconstructFormatting(); }

private:
    enum class Space { HTML, SVG, Math };
    struct Open {
        std::string name;
        std::uint64_t id;
        Space space = Space::HTML;
        bool foreign = false;      // an element of svg or math
        bool integration = false;  // one of those whose content is read as HTML
    };
    struct Formatting {
        std::string key;  // name and attributes; empty for a scope marker
        std::uint64_t id;
        bool open;
    };

    void pushForeign(const std::string& name, Space space, std::string_view attributes) {
        const bool integration =
            space == Space::SVG ? among(kSVGIntegrationPoints, name)
                                : among(kMathIntegrationPoints, name) ||
                                      (name == "annotation-xml" && (attributes.find("text/html") != std::string_view::npos ||
                                                                    attributes.find("application/xhtml+xml") != std::string_view::npos));
        push(name, space, integration);
    }
    void push(const std::string& name, Space space = Space::HTML, bool integration = false) {
        _stack.push_back({name, ++_lastId, space, space != Space::HTML, integration});
        ++_elements;
        ++_counts[name];
        _deepest = std::max(_deepest, static_cast<int>(_stack.size()));
    }
    void pop() {
        const Open& top = _stack.back();
        --_counts[top.name];
        for (auto& entry : _formatting)
            if (entry.id == top.id) entry.open = false;
        if (among(kMarker, top.name)) {
            while (!_formatting.empty()) {
                const bool marker = _formatting.back().key.empty();
                _formatting.pop_back();
                if (marker) break;
            }
        }
        _stack.pop_back();
    }
    void popTo(std::size_t index) {
        while (_stack.size() > index) pop();
    }
    bool isOpen(std::string_view name) const {
        auto it = _counts.find(std::string(name));
        return it != _counts.end() && it->second > 0;
    }

    // Closes the innermost open element that `matches`, unless one that `stops` lies above it.
    template <class Matches, class Stops>
    bool closeInnermost(Matches matches, Stops stops) {
        for (std::size_t i = _stack.size(); i-- > 0;) {
            const std::string& open = _stack[i].name;
            if (matches(open)) {
                popTo(i);
                return true;
            }
            if (stops(open)) return false;
        }
        return false;
    }
    // The innermost element of the name, when no scope limit lies above it (a button too, for a paragraph).
    bool closeInScope(std::string_view name, bool buttonScope) {
        return isOpen(name) && closeInnermost([&](const std::string& open) { return open == name; },
                                              [&](const std::string& open) {
                                                  return among(kScope, open) || (buttonScope && open == "button");
                                              });
    }
    // The innermost of the names inside the current table (past its cells too for the table itself).
    bool closeInTable(std::initializer_list<std::string_view> names, bool crossCells = false) {
        return closeInnermost(
            [&](const std::string& open) { return std::find(names.begin(), names.end(), open) != names.end(); },
            [&](const std::string& open) {
                return open == "html" || open == "template" || (open == "table" && !crossCells);
            });
    }
    // A part of a table that only the table holds closes everything open inside the innermost table.
    void clearToTable() {
        for (std::size_t i = _stack.size(); i-- > 0;) {
            const std::string& open = _stack[i].name;
            if (open == "table") return popTo(i + 1);
            if (open == "html" || open == "template") return;
        }
    }
    // A list item closes the item of its kind that is open, unless a special element other than these is in between.
    void closeListItem(const std::string& name) {
        const bool definition = name != "li";
        closeInnermost(
            [&](const std::string& open) { return definition ? (open == "dd" || open == "dt") : open == "li"; },
            [](const std::string& open) {
                return among(kSpecial, open) && open != "address" && open != "div" && open != "p";
            });
    }
    // An end tag of an ordinary element closes it only when no special element lies above it.
    bool closeOrdinary(const std::string& name) {
        return isOpen(name) && closeInnermost([&](const std::string& open) { return open == name; },
                                              [](const std::string& open) { return among(kSpecial, open); });
    }

    void addFormatting(const std::string& name, std::string_view attributes) {
        std::string key = name + " " + std::string(attributes);
        // No more than three alike since the last marker: the parser drops the earliest.
        int alike = 0;
        for (std::size_t i = _formatting.size(); i-- > 0 && !_formatting[i].key.empty();)
            if (_formatting[i].key == key && ++alike == 3) {
                _formatting.erase(_formatting.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        _formatting.push_back({std::move(key), _stack.back().id, true});
    }
    // The end of a formatting element: it closes up to the element when only formatting and ordinary elements lie
    // above it; with a special one above, the parser moves elements rather than closing them, and the stack keeps
    // its depth. False when the element is not among the active ones (an ordinary end tag then).
    bool endFormatting(const std::string& name) {
        for (std::size_t f = _formatting.size(); f-- > 0 && !_formatting[f].key.empty();) {
            const Formatting& entry = _formatting[f];
            if (entry.key.compare(0, name.size() + 1, name + " ") != 0) continue;
            const std::uint64_t id = entry.id;
            const bool open = entry.open;
            _formatting.erase(_formatting.begin() + static_cast<std::ptrdiff_t>(f));
            if (!open) return true;
            for (std::size_t i = _stack.size(); i-- > 0;) {
                if (_stack[i].id == id) {
                    popTo(i);
                    return true;
                }
                if (among(kSpecial, _stack[i].name)) return true;
            }
            return true;
        }
        return false;
    }
    void reconstructFormatting() {
        std::size_t from = _formatting.size();
        while (from > 0 && !_formatting[from - 1].key.empty()) --from;
        for (std::size_t f = from; f < _formatting.size() && !pastLimit(); ++f) {
            if (_formatting[f].open) continue;
            const std::string& key = _formatting[f].key;
            push(key.substr(0, key.find(' ')));
            _formatting[f].id = _stack.back().id;
            _formatting[f].open = true;
        }
    }

    int _limit;
    int _deepest = 0;
    int _stray = 0;
    double _elements = 0;
    std::uint64_t _lastId = 0;
    std::vector<Open> _stack;
    std::unordered_map<std::string, int> _counts;
    std::vector<Formatting> _formatting;
};

// The boxes litehtml makes of text, split as its container splits it: each white-space character and each CJK
// ideograph a box of its own, and the words between them one each. A carriage return before a line feed is not
// counted, as the parser makes one line feed of the two.
double boxesOfText(std::string_view text) {
    double boxes = 0;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        bool apart = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
        // U+4E00 to U+9FCC take three bytes, led by 0xE4 to 0xE9.
        if (c >= 0xE4 && c <= 0xE9 && i + 2 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) & 0xC0) == 0x80) {
            const unsigned point = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6 |
                                   (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            if (point >= 0x4E00 && point <= 0x9FCC) {
                apart = true;
                i += 2;
            }
        }
        if (!apart) {
            inWord = true;
            continue;
        }
        boxes += inWord ? 2 : 1;
        inWord = false;
    }
    return boxes + (inWord ? 1 : 0);
}

bool holdsText(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return !std::isspace(c); });
}

// What the parser reads as text after a start tag read as HTML.
enum class Text { None, Raw, Script, Rest };

Text textOf(const std::string& name, bool inSelect) {
    static const Names raw = {"style", "xmp", "iframe", "noembed", "noframes", "textarea", "title"};
    if (name == "script") return Text::Script;
    if (inSelect) return name == "textarea" ? Text::Raw : Text::None;
    if (name == "plaintext") return Text::Rest;
    return among(raw, name) ? Text::Raw : Text::None;
}

// Whether a tag of the name stands at `at` ("<name" or "</name", then white space, "/" or ">").
bool tagAt(std::string_view text, std::size_t at, std::string_view name, bool closing) {
    const std::string_view open = closing ? "</" : "<";
    if (text.compare(at, open.size(), open) != 0 || text.compare(at + open.size(), name.size(), name) != 0) return false;
    const std::size_t after = at + open.size() + name.size();
    return after < text.size() && std::string_view("\t\n\f\r />").find(text[after]) != std::string_view::npos;
}

// Where the text of a raw text element ends: at the first end tag of its name.
std::size_t endOfRawText(std::string_view text, std::size_t from, std::string_view name) {
    for (std::size_t at = text.find("</", from); at != std::string_view::npos; at = text.find("</", at + 2))
        if (tagAt(text, at, name, true)) return at;
    return text.size();
}

// Where a script's text ends. Inside "<!--" a "<script>" starts a part where "</script>" does not end the
// script but only that part; "-->" ends both.
std::size_t endOfScript(std::string_view text, std::size_t from) {
    enum { Plain, Escaped, DoubleEscaped } state = Plain;
    for (std::size_t at = text.find_first_of("<-", from); at != std::string_view::npos;
         at = text.find_first_of("<-", at + 1)) {
        if (state != Plain && text.compare(at, 3, "-->") == 0) {
            state = Plain;
            at += 2;
        } else if (state == Plain && text.compare(at, 4, "<!--") == 0) {
            state = Escaped;
            at += 1;  // so that "<!-->" ends where it starts
        } else if (state != DoubleEscaped && tagAt(text, at, "script", true)) {
            return at;
        } else if (state == Escaped && tagAt(text, at, "script", false)) {
            state = DoubleEscaped;
        } else if (state == DoubleEscaped && tagAt(text, at, "script", true)) {
            state = Escaped;
        }
    }
    return text.size();
}

// The parser's memory, taken back whole: its own freeing walks the tree by recursion.
// Each block is linked into a list through a header of its own, so that taking one back costs no search.
class Allocations {
public:
    Allocations() { _live.previous = _live.next = &_live; }
    ~Allocations() {
        for (Header* block = _live.next; block != &_live;) {
            Header* next = block->next;
            std::free(block);
            block = next;
        }
    }
    Allocations(const Allocations&) = delete;
    Allocations& operator=(const Allocations&) = delete;

    static void* allocate(void* self, size_t size) {
        auto* block = static_cast<Header*>(std::malloc(sizeof(Header) + size));
        if (!block) std::abort();
        Header& live = static_cast<Allocations*>(self)->_live;
        block->previous = &live;
        block->next = live.next;
        live.next->previous = block;
        live.next = block;
        return block + 1;
    }
    static void release(void*, void* memory) {
        if (!memory) return;
        Header* block = static_cast<Header*>(memory) - 1;
        block->previous->next = block->next;
        block->next->previous = block->previous;
        std::free(block);
    }

private:
    // As large as malloc's alignment, so that what follows it keeps that alignment.
    struct alignas(std::max_align_t) Header {
        Header* previous;
        Header* next;
    };
    Header _live;
};

// A style sheet's blocks, counted by their braces.
bool styleWithinBounds(std::string_view css) {
    int depth = 0;
    for (const char c : css) {
        if (c == '{' && ++depth > kMaximumStyleDepth) return false;
        if (c == '}') depth = std::max(0, depth - 1);
    }
    return true;
}

bool isElement(const GumboNode& node) { return node.type == GUMBO_NODE_ELEMENT || node.type == GUMBO_NODE_TEMPLATE; }

const GumboVector& childrenOf(const GumboNode& node) {
    static const GumboVector none = {nullptr, 0, 0};
    if (node.type == GUMBO_NODE_DOCUMENT) return node.v.document.children;
    return isElement(node) ? node.v.element.children : none;
}

// What a table may take as a row or a cell: elements, and text that is not white space alone.
bool isContent(const GumboNode& node) { return isElement(node) || node.type == GUMBO_NODE_TEXT || node.type == GUMBO_NODE_CDATA; }

// All the text inside the element, in document order.
std::string textWithin(const GumboNode& element) {
    std::string text;
    std::vector<const GumboNode*> pending{&element};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (!isElement(*node)) {
            if (node->type != GUMBO_NODE_COMMENT && node->type != GUMBO_NODE_DOCUMENT) text += node->v.text.text;
            continue;
        }
        const GumboVector& children = childrenOf(*node);
        for (unsigned c = children.length; c-- > 0;) pending.push_back(static_cast<const GumboNode*>(children.data[c]));
    }
    return text;
}

std::string_view attributeOf(const GumboNode& element, const char* name) {
    const GumboAttribute* attribute = gumbo_get_attribute(&element.v.element.attributes, name);
    return attribute ? std::string_view(attribute->value) : std::string_view();
}

// The element's name as litehtml knows it.
std::string tagNameOf(const GumboNode& element) {
    if (element.v.element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.v.element.tag);
    GumboStringPiece piece = element.v.element.original_tag;
    gumbo_tag_from_original_text(&piece);
    return base::asciiLowercased(std::string_view(piece.data, piece.length));
}

// The boxes litehtml makes of a node that is not an element: text as boxesOfText counts it, text that is white
// space alone a box per character, a script's text one (it stays whole), a comment one.
double boxesOf(const GumboNode& node, bool inScript) {
    switch (node.type) {
        case GUMBO_NODE_WHITESPACE: return static_cast<double>(std::string_view(node.v.text.text).size());
        case GUMBO_NODE_COMMENT:
        case GUMBO_NODE_CDATA: return 1;
        case GUMBO_NODE_TEXT: return inScript ? 1 : boxesOfText(node.v.text.text);
        default: return 0;
    }
}

// The cells of all tables' grids together: the HTML tables by their rows and cells, and the tables that CSS may
// make (of elements given a table display, and the anonymous ones around rows and cells outside a table) by the
// most rows and columns their children and grandchildren could make.
class GridCount {
public:
    explicit GridCount(const std::vector<StyleSubject>& subjects) : _subjects(subjects) {}

    double cellsOf(const GumboNode& element) {
        double cells = element.v.element.tag == GUMBO_TAG_TABLE ? htmlCells(element) : 0;
        const unsigned own = displaysOf(element);
        const bool table = own & kTable;
        double rows = 0, columns = 1, cellsInARow = 0;
        for (const GumboNode* child : content(childrenOf(element))) {
            unsigned displays = displaysOf(*child);
            // Outside a table, rows, groups and cells make one around them, unless they stand in their own parent
            // (cells in a row, rows in a group); that row or group is counted with its table.
            if (!table && (own & kRow)) displays &= ~kCell;
            if (!table && (own & kRowGroup)) displays &= ~kRow;
            if (!table && !(displays & (kRowGroup | kRow | kCell))) continue;
            if (displays & kRowGroup) {
                for (const GumboNode* row : content(childrenOf(*child))) {
                    rows += 1;
                    columns = std::max(columns, columnsOf(*row));
                }
                if (displays == kRowGroup) continue;
            }
            if (!table && displays == kCell) {
                // Cells side by side share one anonymous row.
                columns = std::max(columns, ++cellsInARow);
                if (cellsInARow == 1) rows += 1;
                continue;
            }
            rows += 1;
            columns = std::max(columns, columnsOf(*child));
        }
        return cells + rows * columns;
    }

private:
    static std::vector<const GumboNode*> content(const GumboVector& children) {
        std::vector<const GumboNode*> nodes;
        for (unsigned c = 0; c < children.length; ++c) {
            const auto* node = static_cast<const GumboNode*>(children.data[c]);
            if (isContent(*node)) nodes.push_back(node);
        }
        return nodes;
    }
    // The columns a node's children would take as the cells of a row.
    static double columnsOf(const GumboNode& row) {
        double columns = 0;
        for (const GumboNode* cell : content(childrenOf(row))) {
            if (!isElement(*cell)) {
                columns += 1;
            } else {
                const auto* colspan = gumbo_get_attribute(&cell->v.element.attributes, "colspan");
                columns += clampedSpan(colspan ? colspan->value : nullptr);
            }
        }
        return columns;
    }
    static double htmlCells(const GumboNode& table) {
        double rows = 0, columns = 0, carried = 0;
        auto addRow = [&](const GumboNode& row) {
            rows += 1;
            double rowColumns = 0;
            const GumboVector& cells = row.v.element.children;
            for (unsigned c = 0; c < cells.length; ++c) {
                const auto* cell = static_cast<const GumboNode*>(cells.data[c]);
                if (cell->type != GUMBO_NODE_ELEMENT ||
                    (cell->v.element.tag != GUMBO_TAG_TD && cell->v.element.tag != GUMBO_TAG_TH))
                    continue;
                const auto* colspan = gumbo_get_attribute(&cell->v.element.attributes, "colspan");
                const auto* rowspan = gumbo_get_attribute(&cell->v.element.attributes, "rowspan");
                const int spanned = clampedSpan(colspan ? colspan->value : nullptr);
                rowColumns += spanned;
                if (clampedSpan(rowspan ? rowspan->value : nullptr) > 1) carried += spanned;
            }
            columns = std::max(columns, rowColumns);
        };
        const GumboVector& parts = table.v.element.children;
        for (unsigned p = 0; p < parts.length; ++p) {
            const auto* part = static_cast<const GumboNode*>(parts.data[p]);
            if (part->type != GUMBO_NODE_ELEMENT) continue;
            if (part->v.element.tag == GUMBO_TAG_TR) addRow(*part);
            if (part->v.element.tag != GUMBO_TAG_TBODY && part->v.element.tag != GUMBO_TAG_THEAD &&
                part->v.element.tag != GUMBO_TAG_TFOOT)
                continue;
            const GumboVector& rowsOfPart = part->v.element.children;
            for (unsigned r = 0; r < rowsOfPart.length; ++r) {
                const auto* row = static_cast<const GumboNode*>(rowsOfPart.data[r]);
                if (row->type == GUMBO_NODE_ELEMENT && row->v.element.tag == GUMBO_TAG_TR) addRow(*row);
            }
        }
        // A rowspan reaches no further than the rows there are, but keeps its columns in each.
        return rows * std::max(1.0, columns + carried);
    }
    // The table displays CSS may give the node (the HTML tables' own parts are counted with their tables).
    unsigned displaysOf(const GumboNode& node) {
        if (!isElement(node)) return 0;
        const auto known = _known.find(&node);
        if (known != _known.end()) return known->second;
        unsigned displays = tableDisplaysOf(attributeOf(node, "style"));
        if (!_subjects.empty()) {
            const std::string tag = tagNameOf(node);
            const std::string_view id = attributeOf(node, "id"), classes = attributeOf(node, "class");
            for (const StyleSubject& subject : _subjects)
                if ((subject.displays & ~displays) && subject.mayMatch(tag, id, classes)) displays |= subject.displays;
        }
        _known.emplace(&node, displays);
        return displays;
    }

    const std::vector<StyleSubject>& _subjects;
    std::unordered_map<const GumboNode*, unsigned> _known;
};

// The boxes that "::before" and "::after" content makes of the elements, for each content rule whose subject an
// element may match: the pseudo-element and its words; counted up to just past the bound.
double contentBoxesOf(const std::vector<const GumboNode*>& elements, const std::vector<ContentSubject>& subjects) {
    if (subjects.empty()) return 0;
    std::vector<double> own;
    for (const ContentSubject& content : subjects) own.push_back(kElementBoxes + boxesOfText(content.text));
    double boxes = 0;
    for (auto it = elements.begin(); it != elements.end() && boxes <= kMaximumBoxes; ++it) {
        const GumboNode& element = **it;
        const std::string tag = tagNameOf(element);
        const std::string_view id = attributeOf(element, "id"), classes = attributeOf(element, "class");
        for (std::size_t i = 0; i < subjects.size(); ++i) {
            if (!subjects[i].subject.mayMatch(tag, id, classes)) continue;
            boxes += own[i];
            for (const std::string& attribute : subjects[i].attributes)
                boxes += boxesOfText(attributeOf(element, attribute.c_str()));
        }
    }
    return boxes;
}

double gridCellsOf(const std::vector<const GumboNode*>& elements, const std::vector<StyleSubject>& subjects) {
    GridCount count(subjects);
    double cells = 0;
    for (auto it = elements.begin(); it != elements.end() && cells <= kMaximumGridCells; ++it) cells += count.cellsOf(**it);
    return cells;
}

// A change to the markup: `length` bytes at `at` replaced by `text`. Insertions at one place go in by `order`, the
// lowest first in the text.
struct Edit {
    std::size_t at, length;
    std::string text;
    int order = 0;
};

constexpr std::string_view kBlock = "display: block !important";
// Beside the TableDisplay: the parts of an HTML table that litehtml makes no anonymous table around (caption,
// columns), and any display that is no part of a table.
constexpr unsigned kOtherPart = 16;
constexpr unsigned kNoPart = 32;
constexpr unsigned kParts = kTable | kRowGroup | kRow | kCell | kOtherPart;

std::string escapedAttribute(std::string_view value) {
    std::string out;
    for (const char c : value) {
        if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// Where the element's start tag stands in the markup, npos for an element the parser made of no start tag of its
// own (the parts of a table it implies, the formatting elements it reopens, an element made of an end tag).
std::size_t startTagAt(const GumboNode& element, const std::string& html) {
    const GumboStringPiece& tag = element.v.element.original_tag;
    if (!tag.data || tag.length < 2 || tag.data < html.data() || tag.data + tag.length > html.data() + html.size() ||
        tag.data[0] != '<' || !std::isalpha(static_cast<unsigned char>(tag.data[1])))
        return std::string::npos;
    return static_cast<std::size_t>(tag.data - html.data());
}

// Counts the tables each element stands in, as litehtml will build them, and makes blocks of the parts of those
// past the bound. An element opens a table when it may be shown as one (`display: table` or `inline-table`, the
// HTML table's own, a style attribute's or a style sheet's), and when it may be shown as a row group, a row or a
// cell and its parent may be shown as anything but the parts that hold it (a table; a table or a group; a table,
// a group or a row): litehtml then makes an anonymous table around it. What an element may be shown as: what its
// style attribute says, else what its tag is (unless a rule matches it for sure), and what every style sheet's rule
// that gives a display and may match it says (but `none`, under which nothing is laid out, and the rules of
// "::before" and "::after", whose tables hold nothing of the page).
class TableNesting {
public:
    TableNesting(const std::string& html, const StyleBudget& styles) : _html(html), _styles(styles) { indexSubjects(); }

    // False when a part past the bound cannot be given a style in the markup and holds anything (an empty one costs
    // its anonymous table nothing). The formatting elements the parser reopens share their first one's tag, and so
    // the style given there.
    bool flatten(const std::vector<const GumboNode*>& elements, std::vector<Edit>& edits) {
        for (const GumboNode* element : elements) {
            const Info parent = infoOf(element->parent);
            Info own;
            own.depth = parent.depth + 1;
            own.displays = displaysOf(*element);
            const auto within = [&](unsigned containers) { return (parent.displays & ~containers) == 0; };
            bool opens = own.displays & kTable;
            if (own.displays & kRowGroup) opens = opens || !within(kTable);
            if (own.displays & kRow) opens = opens || !within(kTable | kRowGroup);
            if (own.displays & kCell) opens = opens || !within(kTable | kRowGroup | kRow);
            own.tables = parent.tables + (opens ? 1 : 0);
            _info.emplace(element, own);
            if (own.tables > kMaximumTableNesting && (own.displays & kParts) && !block(*element, own.depth, edits) &&
                element->v.element.children.length > 0)
                return false;
        }
        return true;
    }

private:
    struct Info {
        unsigned displays = kNoPart;  // what it may be shown as
        int tables = 0;               // the tables it stands in, its own included
        int depth = 0;
    };

    Info infoOf(const GumboNode* node) const {
        const auto found = _info.find(node);
        return found == _info.end() ? Info{} : found->second;
    }

    static unsigned htmlDisplayOf(const GumboNode& element) {
        switch (element.v.element.tag) {
            case GUMBO_TAG_TABLE: return kTable;
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TFOOT: return kRowGroup;
            case GUMBO_TAG_TR: return kRow;
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH: return kCell;
            case GUMBO_TAG_CAPTION:
            case GUMBO_TAG_COL:
            case GUMBO_TAG_COLGROUP: return kOtherPart;
            default: return kNoPart;
        }
    }

    // A style attribute's display outranks the tag's (the master sheet's) and the style sheets' rules (but those
    // marked important); a rule outranks the tag's.
    unsigned displaysOf(const GumboNode& element) {
        const std::string_view style = attributeOf(element, "style");
        const bool styled = declaresDisplay(style);
        unsigned displays = styled ? tableDisplaysOf(style) : 0;
        if (styled && displays == 0) displays = kNoPart;
        bool overridden = styled;
        if (!_index.empty()) {
            const std::string tag = tagNameOf(element);
            const std::string_view id = attributeOf(element, "id"), classes = attributeOf(element, "class");
            candidatesOf(tag, id, classes);
            for (const Candidate& candidate : _candidates)
                if (candidate.subject->mayMatch(tag, id, classes)) {
                    displays |= candidate.table ? candidate.subject->displays : kNoPart;
                    overridden = overridden || candidate.subject->exact;
                }
        }
        return overridden ? displays : displays | htmlDisplayOf(element);
    }

    // The rules' subjects by what an element must have to match them: its id, else its first class, else its tag
    // ("" for any), so that an element is matched only against those that name what it has.
    struct Candidate {
        const StyleSubject* subject;
        bool table;  // gives a table display, else another
    };
    void indexSubjects() {
        auto add = [&](const std::vector<StyleSubject>& subjects, bool table) {
            for (const StyleSubject& subject : subjects) {
                // A pseudo-element's table holds nothing but its own content.
                if (subject.pseudoElement) continue;
                std::string key = !subject.id.empty()        ? "#" + base::asciiLowercased(subject.id)
                                  : !subject.classes.empty() ? "." + base::asciiLowercased(subject.classes.front())
                                                             : base::asciiLowercased(subject.tag);
                _index[key].push_back({&subject, table});
            }
        };
        add(_styles.tableSubjects(), true);
        add(_styles.otherDisplaySubjects(), false);
    }
    void candidatesOf(const std::string& tag, std::string_view id, std::string_view classes) {
        _candidates.clear();
        auto take = [&](const std::string& key) {
            const auto found = _index.find(key);
            if (found != _index.end()) _candidates.insert(_candidates.end(), found->second.begin(), found->second.end());
        };
        take("");
        take(base::asciiLowercased(tag));
        if (!id.empty()) take("#" + base::asciiLowercased(id));
        std::set<std::string> seen;
        for (std::size_t at = 0; at < classes.size();) {
            while (at < classes.size() && std::isspace(static_cast<unsigned char>(classes[at]))) ++at;
            std::size_t end = at;
            while (end < classes.size() && !std::isspace(static_cast<unsigned char>(classes[end]))) ++end;
            if (end > at) {
                std::string key = "." + base::asciiLowercased(classes.substr(at, end - at));
                if (seen.insert(key).second) take(key);
            }
            at = end;
        }
    }

    // Gives the element an inline style that makes it a block: appended to its style attribute, or in one of its own;
    // a part the parser implied is written out before the first tag it holds.
    bool block(const GumboNode& element, int depth, std::vector<Edit>& edits) const {
        const std::size_t at = startTagAt(element, _html);
        if (at == std::string::npos) {
            const GumboNode* first = &element;
            std::size_t holds = std::string::npos;
            while (holds == std::string::npos) {
                const GumboVector& children = first->v.element.children;
                const GumboNode* next = nullptr;
                for (unsigned c = 0; c < children.length && !next; ++c) {
                    const auto* child = static_cast<const GumboNode*>(children.data[c]);
                    if (child->type == GUMBO_NODE_ELEMENT) next = child;
                }
                if (!next) return false;
                first = next;
                holds = startTagAt(*first, _html);
            }
            // Only the parts of a table are implied at a tag they hold, and only they are read back the same.
            if (!(htmlDisplayOf(element) & (kRowGroup | kRow | kOtherPart))) return false;
            edits.push_back({holds, 0, "<" + tagNameOf(element) + " style=\"" + std::string(kBlock) + "\">", depth});
            return true;
        }
        const GumboAttribute* style = gumbo_get_attribute(&element.v.element.attributes, "style");
        if (style && style->original_value.data && style->original_value.length > 0) {
            const auto from = static_cast<std::size_t>(style->original_value.data - _html.data());
            edits.push_back({from, style->original_value.length,
                             "\"" + escapedAttribute(style->value) + "; " + std::string(kBlock) + "\""});
        } else if (style && style->original_name.data) {
            const auto after = static_cast<std::size_t>(style->original_name.data - _html.data()) + style->original_name.length;
            edits.push_back({after, 0, "=\"" + std::string(kBlock) + "\""});
        } else {
            std::size_t after = at + 1;
            while (after < _html.size() && !std::isspace(static_cast<unsigned char>(_html[after])) && _html[after] != '/' &&
                   _html[after] != '>')
                ++after;
            edits.push_back({after, 0, " style=\"" + std::string(kBlock) + "\""});
        }
        return true;
    }

    const std::string& _html;
    const StyleBudget& _styles;
    std::unordered_map<std::string, std::vector<Candidate>> _index;
    std::vector<Candidate> _candidates;
    std::unordered_map<const GumboNode*, Info> _info;
};

}  // namespace

int clampedSpan(const char* value) {
    if (!value) return 1;
    return std::clamp(static_cast<int>(std::strtol(value, nullptr, 10)), 1, kMaximumSpan);
}

MarkupShape shapeOf(std::string_view html, int depthLimit) {
    const std::string lowered = base::asciiLowercased(html);
    MarkupShape shape;
    OpenElements open(depthLimit);
    std::size_t i = 0;
    double textBoxes = 0;
    auto boxes = [&] { return open.elements() * kElementBoxes + textBoxes; };
    while (i < lowered.size() && !open.pastLimit() && open.strayEndTags() < kMaximumParseErrors &&
           boxes() <= kMaximumScannedBoxes) {
        const std::size_t tag = lowered.find('<', i);
        const std::string_view between =
            std::string_view(lowered).substr(i, (tag == std::string::npos ? lowered.size() : tag) - i);
        textBoxes += boxesOfText(between);
        if (holdsText(between)) open.text();
        if (tag == std::string::npos) break;
        if (lowered.compare(tag, 4, "<!--") == 0) {
            // "<!-->" and "<!--->" end where they stand; "--!>" ends a comment as "-->" does. The search stops at
            // the first end of either kind, so that a page of comments is read once.
            auto end = lowered.find("--", tag + 2);
            while (end != std::string::npos && lowered.compare(end + 2, 1, ">") != 0 &&
                   lowered.compare(end + 2, 2, "!>") != 0)
                end = lowered.find("--", end + 1);
            i = end == std::string::npos ? lowered.size() : lowered.find('>', end) + 1;
            continue;
        }
        if (open.inForeignContent() && lowered.compare(tag, 9, "<![cdata[") == 0) {
            const auto end = lowered.find("]]>", tag + 9);
            i = end == std::string::npos ? lowered.size() : end + 3;
            open.text();
            continue;
        }
        std::size_t at = tag + 1;
        const bool closing = at < lowered.size() && lowered[at] == '/';
        if (closing) ++at;
        if (at >= lowered.size()) break;
        if (!std::isalpha(static_cast<unsigned char>(lowered[at]))) {
            // "<!...>", "<?...>" and "</" without a name are bogus comments up to the next ">"; a "<" before
            // anything else is text.
            if (closing || lowered[at] == '!' || lowered[at] == '?') {
                const auto end = lowered.find('>', at);
                i = end == std::string::npos ? lowered.size() : end + 1;
            } else {
                open.text();
                i = at;
            }
            continue;
        }
        const auto close = lowered.find('>', at);
        if (close == std::string::npos) break;
        std::size_t nameEnd = at;
        while (nameEnd < close && !std::isspace(static_cast<unsigned char>(lowered[nameEnd])) && lowered[nameEnd] != '/')
            ++nameEnd;
        const std::string name(lowered.data() + at, nameEnd - at);
        const std::string_view attributes(lowered.data() + nameEnd, close - nameEnd);
        i = close + 1;
        if (closing) {
            open.end(name);
            continue;
        }
        // What HTML reads as text, only where the tag is read as HTML: in svg or math these are elements of their
        // own, whose content is markup.
        const Text text = open.readsHTML(name, attributes) ? textOf(name, open.inSelect()) : Text::None;
        open.start(name, attributes);
        if (text == Text::Rest) break;
        if (text == Text::Script) i = endOfScript(lowered, i);
        if (text == Text::Raw) i = endOfRawText(lowered, i, name);
    }
    shape.depth = open.deepest();
    shape.strayEndTags = open.strayEndTags();
    shape.boxes = boxes();
    return shape;
}

ParseCheck parseWithinBounds(std::string& html, int depthLimit) {
    Allocations allocations;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &Allocations::allocate;
    options.deallocator = &Allocations::release;
    options.userdata = &allocations;
    options.max_errors = kMaximumParseErrors;
    GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
    if (output->errors.length >= static_cast<unsigned>(kMaximumParseErrors)) return ParseCheck::TooManyErrors;
    std::vector<Edit> edits;
    std::vector<const GumboNode*> elements;
    StyleBudget styles;
    double boxes = 0;
    // Elements only, the document's html and body not counted.
    std::vector<std::pair<const GumboNode*, int>> pending{{output->document, -2}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > depthLimit) return ParseCheck::TooDeep;
        const bool document = node->type == GUMBO_NODE_DOCUMENT;
        const GumboVector& children = childrenOf(*node);
        for (unsigned c = 0; c < children.length; ++c) {
            const auto* child = static_cast<const GumboNode*>(children.data[c]);
            if (isElement(*child)) {
                pending.emplace_back(child, depth + 1);
            } else if (!document) {
                // What stands beside the html element litehtml leaves out.
                boxes += boxesOf(*child, node->v.element.tag == GUMBO_TAG_SCRIPT);
            }
        }
        if (document) continue;
        boxes += kElementBoxes;
        elements.push_back(node);
        if (node->v.element.tag == GUMBO_TAG_STYLE) {
            // litehtml reads a style element's sheet from all the text inside it.
            const std::string css = textWithin(*node);
            if (!styleWithinBounds(css)) return ParseCheck::StyleTooDeep;
            if (!styles.add(css)) return ParseCheck::StylesTooLarge;
        }
        const GumboVector& attributes = node->v.element.attributes;
        for (unsigned a = 0; a < attributes.length; ++a) {
            const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[a]);
            const std::string_view name = attribute->name;
            // litehtml parses and keeps each declaration of a style attribute as the element's own.
            if (name == "style") boxes += declarationsOf(attribute->value);
            if ((name != "colspan" && name != "rowspan") || !attribute->original_value.data ||
                attribute->original_value.length == 0)
                continue;
            const long given = std::strtol(attribute->value, nullptr, 10);
            const int bounded = clampedSpan(attribute->value);
            if (given == bounded) continue;
            const auto at = static_cast<std::size_t>(attribute->original_value.data - html.data());
            if (at + attribute->original_value.length <= html.size())
                edits.push_back({at, attribute->original_value.length, "\"" + std::to_string(bounded) + "\""});
        }
    }
    if (gridCellsOf(elements, styles.tableSubjects()) > kMaximumGridCells) return ParseCheck::TablesTooLarge;
    // Last, as the other bounds say more precisely what is too large.
    if (boxes <= kMaximumBoxes) boxes += contentBoxesOf(elements, styles.contentSubjects());
    if (boxes > kMaximumBoxes) return ParseCheck::TooManyBoxes;
    if (!TableNesting(html, styles).flatten(elements, edits)) return ParseCheck::TablesTooDeep;
    // From the end, so that each place stays where the parser saw it; insertions at one place from the last.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
        return a.at != b.at ? a.at > b.at : a.order != b.order ? a.order > b.order : a.text < b.text;
    });
    // A tag shared by the elements reopened from it is changed once.
    edits.erase(std::unique(edits.begin(), edits.end(),
                            [](const Edit& a, const Edit& b) {
                                return a.at == b.at && a.length == b.length && a.order == b.order && a.text == b.text;
                            }),
                edits.end());
    for (const Edit& edit : edits) html.replace(edit.at, edit.length, edit.text);
    return ParseCheck::Fine;
}

}  // namespace ui::markup
