/*
 * Reads style sheets the way litehtml will, without building styles, and collects two things:
 * running totals held against fixed bounds, and the elements whose rules may make them table
 * parts, give them another display or give them generated content. StyleBudget::add strips the
 * comments and passes the text to parse, which cuts it into rules and calls itself for "@media"
 * blocks; addRule counts each rule and records its subjects. The totals run on over every sheet
 * given to one StyleBudget. Once _exceeded is set, nothing here clears it and reading stops early,
 * so the recorded subjects are complete only while add returns true.
 */
#include "platform/html/HTMLStyleBounds.h"
#include "platform/base/TextValues.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace ui::markup {

namespace {

constexpr std::string_view kSpace = " \n\r\t";

// The cast matters: std::isspace is undefined for a negative char, which a byte of 0x80 or more
// can be.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The closing brace that matches the one at `open`, as litehtml finds it (npos when there is none).
std::size_t closingBrace(std::string_view text, std::size_t open) {
    // `open` must be the index of a '{', or the count starts wrong. In "a{b{}}" with open 1 the
    // depth goes 1, 2, 1, 0 and the result is 5. Braces inside quotes count like any others.
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{') ++depth;
        if (text[i] == '}' && --depth == 0) return i;
    }
    return std::string_view::npos;
}

// Splits at the separator outside brackets and parentheses (quotes litehtml leaves to the parts).
template <class Each>
void splitOutside(std::string_view text, char separator, Each each) {
    // Closing brackets with no opening one are ignored, so nesting never goes below zero; an
    // unclosed one makes the rest a single part. ":is(a,b),c" split at ',' gives ":is(a,b)" and
    // "c".
    int nesting = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(' || c == '[') ++nesting;
        if ((c == ')' || c == ']') && nesting > 0) --nesting;
        if (c == separator && nesting == 0) {
            each(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last part is handed over even when empty, so `each` runs at least once, and a trailing
    // separator yields an empty part.
    each(text.substr(start));
}

// The compound selectors of a complex one, split at its combinators (white space, '>', '+', '~').
std::vector<std::string_view> compoundsOf(std::string_view selector) {
    std::vector<std::string_view> compounds;
    int nesting = 0;
    std::size_t start = 0;
    auto flush = [&](std::size_t end) {
        // Empty stretches are dropped, so a run of combinators splits only once: in "ul > li" the
        // space ends "ul", the '>' and the second space each find nothing before them, and "li"
        // comes from the flush after the loop.
        if (end > start) compounds.push_back(selector.substr(start, end - start));
        start = end + 1;
    };
    for (std::size_t i = 0; i < selector.size(); ++i) {
        const char c = selector[i];
        if (c == '(' || c == '[') ++nesting;
        if ((c == ')' || c == ']') && nesting > 0) --nesting;
        if (nesting == 0 && (isSpace(c) || c == '>' || c == '+' || c == '~')) flush(i);
    }
    flush(selector.size());
    return compounds;
}

// The parts of a compound selector that an element must have; what lies in brackets or parentheses, and every
// pseudo-class, is left out.
StyleSubject subjectOf(std::string_view compound) {
    // Starts out empty, and an empty field asks nothing of the element. Whatever is left out
    // therefore makes the subject match more elements, never fewer: "td.a:hover[x]" becomes tag
    // "td" with class "a".
    StyleSubject subject;
    // An escaped name is not followed here: such a subject may match anything.
    if (compound.find('\\') != std::string_view::npos) return subject;
    // Moves the caller's index past the name; when no name character stands there the result is
    // empty and the index stays put.
    auto nameAt = [&](std::size_t& i) {
        const std::size_t start = i;
        while (i < compound.size() && (std::isalnum(static_cast<unsigned char>(compound[i])) || compound[i] == '-' ||
                                       compound[i] == '_' || static_cast<unsigned char>(compound[i]) >= 0x80))
            ++i;
        return compound.substr(start, i - start);
    };
    std::size_t i = 0;
    // A leading '*' gives an empty name, hence no tag condition, and the loop below then steps
    // over it.
    if (i < compound.size() && compound[i] != '.' && compound[i] != '#' && compound[i] != '[' && compound[i] != ':')
        subject.tag = base::asciiLowercased(nameAt(i));
    while (i < compound.size()) {
        const char c = compound[i++];
        if (c == '.') {
            if (auto name = nameAt(i); !name.empty()) subject.classes.emplace_back(name);
        } else if (c == '#') {
            if (auto name = nameAt(i); !name.empty()) subject.id = std::string(name);
        } else if (c == '[' || c == '(') {
            int nesting = 1;
            while (i < compound.size() && nesting > 0) {
                if (compound[i] == '[' || compound[i] == '(') ++nesting;
                if (compound[i] == ']' || compound[i] == ')') --nesting;
                ++i;
            }
        } else if (c == ':') {
            // Only the name is skipped here. The argument of ":not(.x)" goes in the next turn,
            // through the '(' case, so ".x" is never taken for a class the element must have.
            nameAt(i);
        }
    }
    return subject;
}

// Whether the compound selects a "::before" or "::after" pseudo-element (":before" and ":after" alike).
bool selectsPseudoContent(std::string_view compound) {
    const std::string lowered = base::asciiLowercased(compound);
    return lowered.find(":before") != std::string::npos || lowered.find(":after") != std::string::npos;
}

// The content the declarations give a pseudo-element, with an empty subject; none for "none", "normal" or no
// content at all.
std::optional<ContentSubject> contentOf(std::string_view declarations) {
    std::optional<ContentSubject> content;
    splitOutside(declarations, ';', [&](std::string_view declaration) {
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos || !base::equalsIgnoringCase(base::trimmed(declaration.substr(0, colon)), "content"))
            return;
        const std::string_view value = base::trimmed(declaration.substr(colon + 1));
        if (base::equalsIgnoringCase(value, "none") || base::equalsIgnoringCase(value, "normal") || value.empty()) return;
        // Several content declarations in one block add up instead of the last one winning, so the
        // text can only be overestimated. The value `"a b" attr(title) counter(n)` gives the text
        // "a b x " and the attribute "title".
        if (!content) content.emplace();
        for (std::size_t i = 0; i < value.size();) {
            const char c = value[i];
            if (isSpace(c)) {
                ++i;
            } else if (c == '"' || c == '\'') {
                // An unclosed quote runs to the end of the value; i then lands past the end, which
                // the loop's condition allows for.
                const std::size_t end = std::min(value.find(c, i + 1), value.size());
                content->text.append(value.substr(i + 1, end - i - 1)).push_back(' ');
                i = end + 1;
            } else if (value.size() - i > 5 && base::equalsIgnoringCase(value.substr(i, 5), "attr(")) {
                const std::size_t end = std::min(value.find(')', i), value.size());
                content->attributes.push_back(base::asciiLowercased(base::trimmed(value.substr(i + 5, end - i - 5))));
                i = end + 1;
            } else {
                // A counter, a quote or what litehtml makes of anything else: a word at most.
                const std::size_t end = std::min(value.find_first_of(" \n\r\t\"'", i), value.size());
                content->text.append("x ");
                i = std::max(end, i + 1);
            }
        }
    });
    return content;
}

}  // namespace

// True when nothing the subject asks for is missing from the element, so an empty subject matches
// everything. Names are compared without regard to case, which can only widen the match. Every
// wanted class must appear as a whole word of the class attribute, in any order.
bool StyleSubject::mayMatch(std::string_view elementTag, std::string_view elementId,
                            std::string_view classAttribute) const {
    if (!tag.empty() && !base::equalsIgnoringCase(tag, elementTag)) return false;
    if (!id.empty() && !base::equalsIgnoringCase(id, elementId)) return false;
    for (const std::string& wanted : classes) {
        bool found = false;
        std::size_t at = 0;
        while (!found && at < classAttribute.size()) {
            while (at < classAttribute.size() && isSpace(classAttribute[at])) ++at;
            std::size_t end = at;
            while (end < classAttribute.size() && !isSpace(classAttribute[end])) ++end;
            // Trailing white space leaves end equal to at, and this empty word counts as no match.
            found = end > at && base::equalsIgnoringCase(wanted, classAttribute.substr(at, end - at));
            at = end;
        }
        if (!found) return false;
    }
    return true;
}

// False means the bounds are passed, now or in an earlier call. The size is counted before
// comments are removed, so they use up the byte budget too.
bool StyleBudget::add(std::string_view css) {
    if (_exceeded) return false;
    _bytes += css.size();
    if (_bytes > kMaximumStyleBytes) return !(_exceeded = true);
    // Comments go first, as litehtml takes them out before it reads anything else.
    std::string text;
    text.reserve(css.size());
    std::size_t at = 0;
    while (at < css.size()) {
        const std::size_t start = css.find("/*", at);
        if (start == std::string_view::npos) {
            text.append(css.substr(at));
            break;
        }
        if (++_comments > kMaximumStyleComments) return !(_exceeded = true);
        text.append(css.substr(at, start - at));
        const std::size_t end = css.find("*/", start + 2);
        at = end == std::string_view::npos ? css.size() : end + 2;
    }
    parse(text);
    return !_exceeded;
}

// Follows litehtml's reading of a sheet: at-rules up to their ';' or their block (the block of "@media" read as a
// sheet of its own), and rules from the selectors up to the first '{' and the declarations up to the first '}'.
void StyleBudget::parse(std::string_view text) {
    std::size_t pos = text.find_first_not_of(kSpace);
    while (pos != std::string_view::npos && !_exceeded) {
        while (pos != std::string_view::npos && text[pos] == '@') {
            const std::size_t start = pos;
            pos = text.find_first_of("{;", pos);
            // Needs the matching brace, not the first one, since the block holds rules with braces
            // of their own. Without a match pos becomes npos and this at-rule is the last thing
            // read.
            if (pos != std::string_view::npos && text[pos] == '{') pos = closingBrace(text, pos);
            const std::string_view rule = text.substr(start, pos == std::string_view::npos ? pos : pos - start + 1);
            if (rule.size() >= 6 && base::equalsIgnoringCase(rule.substr(0, 6), "@media")) {
                const std::size_t open = rule.find('{'), close = rule.rfind('}');
                if (open != std::string_view::npos && close != std::string_view::npos && close > open)
                {
                    // While this is above zero, addRule marks no subject as exact, because the
                    // rule may not apply.
                    ++_conditional;
                    parse(rule.substr(open + 1, close - open - 1));
                    --_conditional;
                }
            }
            if (pos != std::string_view::npos) pos = text.find_first_not_of(kSpace, pos + 1);
        }
        if (pos == std::string_view::npos || _exceeded) break;
        const std::size_t open = text.find('{', pos), close = text.find('}', pos);
        if (open == std::string_view::npos || close == std::string_view::npos) break;
        // A '}' before the '{' makes litehtml take the rest of the sheet as the declarations.
        addRule(text.substr(pos, open - pos), close > open ? text.substr(open + 1, close - open - 1) : text.substr(open + 1));
        pos = text.find_first_not_of(kSpace, close + 1);
    }
}

void StyleBudget::addRule(std::string_view selectors, std::string_view declarations) {
    int count = 0;
    splitOutside(selectors, ',', [&](std::string_view) { ++count; });
    _selectors += count;
    _selectorBytes += selectors.size();
    const int declared = declarationsOf(declarations);
    // Each selector counts with its own share of the declarations: "a, b, c" with two declarations
    // adds 6. The cap lets one rule add at most one more than the bound, which is already enough
    // to fail the check below.
    _declarations += std::min(count * declared, kMaximumStyleDeclarations + 1);
    if (_selectors > kMaximumSelectors || _selectorBytes > kMaximumSelectorBytes ||
        _declarations > kMaximumStyleDeclarations) {
        _exceeded = true;
        return;
    }
    const unsigned displays = tableDisplaysOf(declarations);
    // A rule that names both a table display and another one is recorded only as a table subject.
    const bool otherDisplay = !displays && declaresDisplay(declarations, false);
    const std::optional<ContentSubject> content = contentOf(declarations);
    splitOutside(selectors, ',', [&](std::string_view selector) {
        const auto compounds = compoundsOf(base::trimmed(selector));
        if (static_cast<int>(compounds.size()) > kMaximumSelectorParts) _exceeded = true;
        // Exact means the subject says all the selector does: one compound, outside "@media", with
        // no pseudo-class, attribute, parenthesis, escape or '*'.
        const bool exact = _conditional == 0 && compounds.size() == 1 &&
                           compounds.back().find_first_of(":[(\\*") == std::string_view::npos;
        if (displays && !compounds.empty()) {
            // Only the last compound counts, as it is the one that names the styled element: "div
            // td" is recorded as "td", wherever it stands.
            _tableSubjects.push_back(subjectOf(compounds.back()));
            _tableSubjects.back().displays = displays;
            _tableSubjects.back().exact = exact;
            _tableSubjects.back().pseudoElement = selectsPseudoContent(compounds.back());
        }
        if (otherDisplay && !compounds.empty()) {
            _otherDisplaySubjects.push_back(subjectOf(compounds.back()));
            _otherDisplaySubjects.back().exact = exact;
            _otherDisplaySubjects.back().pseudoElement = selectsPseudoContent(compounds.back());
        }
        if (content && !compounds.empty() && selectsPseudoContent(compounds.back())) {
            _contentSubjects.push_back(*content);
            _contentSubjects.back().subject = subjectOf(compounds.back());
        }
    });
}

// An upper count: an empty block gives 1, "a:1;b:2;" gives 3, and semicolons inside quotes count
// too.
int declarationsOf(std::string_view declarations) {
    return 1 + static_cast<int>(std::count(declarations.begin(), declarations.end(), ';'));
}

namespace {

// Calls `each` with the value of every display declaration, lower case, without "!important".
template <class Each>
void eachDisplay(std::string_view declarations, Each each) {
    splitOutside(declarations, ';', [&](std::string_view declaration) {
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos || !base::equalsIgnoringCase(base::trimmed(declaration.substr(0, colon)), "display"))
            return;
        std::string value = base::asciiLowercased(base::trimmed(declaration.substr(colon + 1)));
        // Cutting at white space or '!' turns both "table !important" and "table!important" into
        // "table".
        each(value.substr(0, value.find_first_of(" \t\n\r!")));
    });
}

}  // namespace

// With `none` true any display declaration counts; with it false, one whose value is "none" does
// not.
bool declaresDisplay(std::string_view declarations, bool none) {
    bool declared = false;
    eachDisplay(declarations, [&](const std::string& value) { declared = declared || none || value != "none"; });
    return declared;
}

// The kinds are bits joined over all display declarations, whichever would win: "display: table;
// display: table-row" gives kTable and kRow together. Other values, such as "table-caption", add
// no bit, so addRule files them under the other displays.
unsigned tableDisplaysOf(std::string_view declarations) {
    unsigned displays = 0;
    eachDisplay(declarations, [&](const std::string& value) {
        if (value == "table" || value == "inline-table") displays |= kTable;
        if (value == "table-row-group" || value == "table-header-group" || value == "table-footer-group")
            displays |= kRowGroup;
        if (value == "table-row") displays |= kRow;
        if (value == "table-cell") displays |= kCell;
    });
    return displays;
}

}  // namespace ui::markup
