#include "ui/HTMLMarkupShape.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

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

// The HTML parser's stack of open elements and its list of active formatting elements, as far as depth goes.
class OpenElements {
public:
    explicit OpenElements(int limit) : _limit(limit) {}

    int deepest() const { return _deepest; }
    int strayEndTags() const { return _stray; }
    bool pastLimit() const { return _deepest > _limit; }

    void start(const std::string& name, std::string_view attributes) {
        reconstructFormatting();
        if (among(kVoid, name)) return;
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
        push(name);
        if (among(kMarker, name)) _formatting.push_back({"", 0, false});
        if (among(kFormatting, name)) addFormatting(name, attributes);
    }

    void end(const std::string& name) {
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
    struct Open {
        std::string name;
        std::uint64_t id;
    };
    struct Formatting {
        std::string key;  // name and attributes; empty for a scope marker
        std::uint64_t id;
        bool open;
    };

    void push(const std::string& name) {
        _stack.push_back({name, ++_lastId});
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
    std::uint64_t _lastId = 0;
    std::vector<Open> _stack;
    std::unordered_map<std::string, int> _counts;
    std::vector<Formatting> _formatting;
};

// The span attribute's value in a lowered tag's text (1 without one).
int spanIn(std::string_view tag, std::string_view attribute) {
    std::size_t at = 0;
    while ((at = tag.find(attribute, at)) != std::string_view::npos) {
        std::size_t value = at + attribute.size();
        at = value;
        while (value < tag.size() && std::isspace(static_cast<unsigned char>(tag[value]))) ++value;
        if (value >= tag.size() || tag[value] != '=') continue;
        ++value;
        while (value < tag.size() && (std::isspace(static_cast<unsigned char>(tag[value])) || tag[value] == '"' || tag[value] == '\''))
            ++value;
        return clampedSpan(std::string(tag.substr(value, 12)).c_str());
    }
    return 1;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool holdsText(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return !std::isspace(c); });
}

// The parser's memory, taken back whole: its own freeing walks the tree by recursion.
struct Allocations {
    std::unordered_set<void*> blocks;
    ~Allocations() {
        for (void* block : blocks) std::free(block);
    }
    static void* allocate(void* self, size_t size) {
        void* block = std::malloc(size ? size : 1);
        if (!block) std::abort();
        static_cast<Allocations*>(self)->blocks.insert(block);
        return block;
    }
    static void release(void* self, void* block) {
        if (block && static_cast<Allocations*>(self)->blocks.erase(block)) std::free(block);
    }
};

// The style element's text, its blocks counted by their braces.
bool styleWithinBounds(const GumboVector& children) {
    int depth = 0;
    for (unsigned c = 0; c < children.length; ++c) {
        const auto* child = static_cast<const GumboNode*>(children.data[c]);
        if (child->type != GUMBO_NODE_TEXT && child->type != GUMBO_NODE_WHITESPACE && child->type != GUMBO_NODE_CDATA)
            continue;
        for (const char* p = child->v.text.text; *p; ++p) {
            if (*p == '{' && ++depth > kMaximumStyleDepth) return false;
            if (*p == '}') depth = std::max(0, depth - 1);
        }
    }
    return true;
}

}  // namespace

int clampedSpan(const char* value) {
    if (!value) return 1;
    return std::clamp(static_cast<int>(std::strtol(value, nullptr, 10)), 1, kMaximumSpan);
}

MarkupShape shapeOf(std::string_view html, int depthLimit) {
    const std::string lowered = lower(html);
    struct Table {
        double rows = 0, spannedRows = 0, columns = 0, rowColumns = 0, carried = 0;
        double cells() const { return std::max(rows, spannedRows) * (columns + carried); }
    };
    std::vector<Table> tables;
    MarkupShape shape;
    OpenElements open(depthLimit);
    std::size_t i = 0;
    while (i < lowered.size() && !open.pastLimit() && open.strayEndTags() < kMaximumParseErrors) {
        const std::size_t tag = lowered.find('<', i);
        if (holdsText(std::string_view(lowered).substr(i, (tag == std::string::npos ? lowered.size() : tag) - i)))
            open.text();
        if (tag == std::string::npos) break;
        if (lowered.compare(tag, 4, "<!--") == 0) {
            // "<!-->" and "<!--->" end where they stand; "--!>" ends a comment as "-->" does.
            const auto end = std::min(lowered.find("-->", tag + 2), lowered.find("--!>", tag + 2));
            i = end == std::string::npos ? lowered.size() : lowered.find('>', end) + 1;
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
        if (!closing && (name == "script" || name == "style" || name == "textarea" || name == "title" || name == "xmp")) {
            open.start(name, attributes);
            const auto end = lowered.find("</" + name, i);
            i = end == std::string::npos ? lowered.size() : end;
            continue;
        }
        if (name == "table") {
            if (!closing) {
                tables.emplace_back();
            } else if (!tables.empty()) {
                shape.gridCells += tables.back().cells();
                tables.pop_back();
            }
        } else if (!closing && !tables.empty() && name == "tr") {
            auto& table = tables.back();
            table.rows += 1;
            table.rowColumns = 0;
        } else if (!closing && !tables.empty() && (name == "td" || name == "th")) {
            auto& table = tables.back();
            const int columns = spanIn(attributes, "colspan"), rows = spanIn(attributes, "rowspan");
            if (table.rows == 0) table.rows = 1;
            table.rowColumns += columns;
            table.columns = std::max(table.columns, table.rowColumns);
            table.spannedRows = std::max(table.spannedRows, table.rows - 1 + rows);
            if (rows > 1) table.carried += columns;
        }
        if (closing)
            open.end(name);
        else
            open.start(name, attributes);
    }
    for (const auto& table : tables) shape.gridCells += table.cells();
    shape.depth = open.deepest();
    shape.strayEndTags = open.strayEndTags();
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
    struct Span {
        std::size_t at, length;
        int value;
    };
    std::vector<Span> spans;
    // Elements only, the document's html and body not counted.
    std::vector<std::pair<const GumboNode*, int>> pending{{output->document, -2}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > depthLimit) return ParseCheck::TooDeep;
        const GumboVector& children =
            node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
        for (unsigned c = 0; c < children.length; ++c) {
            const auto* child = static_cast<const GumboNode*>(children.data[c]);
            if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE)
                pending.emplace_back(child, depth + 1);
        }
        if (node->type == GUMBO_NODE_DOCUMENT) continue;
        if (node->v.element.tag == GUMBO_TAG_STYLE && !styleWithinBounds(node->v.element.children))
            return ParseCheck::StyleTooDeep;
        const GumboVector& attributes = node->v.element.attributes;
        for (unsigned a = 0; a < attributes.length; ++a) {
            const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[a]);
            const std::string_view name = attribute->name;
            if ((name != "colspan" && name != "rowspan") || !attribute->original_value.data ||
                attribute->original_value.length == 0)
                continue;
            const long given = std::strtol(attribute->value, nullptr, 10);
            const int bounded = clampedSpan(attribute->value);
            if (given == bounded) continue;
            const auto at = static_cast<std::size_t>(attribute->original_value.data - html.data());
            if (at + attribute->original_value.length <= html.size())
                spans.push_back({at, attribute->original_value.length, bounded});
        }
    }
    // From the end, so that each place stays where the parser saw it.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.at > b.at; });
    for (const Span& span : spans) html.replace(span.at, span.length, "\"" + std::to_string(span.value) + "\"");
    return ParseCheck::Fine;
}

}  // namespace ui::markup
