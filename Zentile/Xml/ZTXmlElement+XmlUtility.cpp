// Slash paths, ordered children and element-name escaping.
#include <cstdio>
#include <unordered_map>

#include "Zentile/Log/ZTLog.h"
#include "Zentile/Xml/ZTXmlChildIndex.h"
#include "Zentile/Xml/ZTXmlCreationBudget.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "Zentile/Xml/ZTXmlParentChild.h"
#include "Zentile/Utility/TextTrimming.h"
#include "Zentile/Utility/ZTUnicode.h"
#include "Zentile/Xml/ZTXmlStringUtil.h"

namespace zentile {

namespace {

// Calls `visit` with each non-empty component of a slash path.
template <class Visit>
bool forEachComponent(std::string_view path, Visit&& visit) {
    // Walks the path from left to right: "/a//b/" visits "a" and then "b". A visitor that returns
    // false ends the walk and makes the whole call false; a path without components gives true.
    std::size_t i = 0;
    while (i < path.size()) {
        if (path[i] == '/') {
            ++i;
            continue;
        }
        std::size_t end = path.find('/', i);
        if (end == std::string_view::npos) end = path.size();
        // The component is a view into `path` itself, not a copy. resolvePath relies on this when
        // it works out the offset of a component from its data pointer.
        if (!visit(path.substr(i, end - i))) return false;
        i = end;
    }
    return true;
}

[[noreturn]] void raise(const char* name, std::string reason) { throw base::Exception(name, std::move(reason)); }

}  // namespace

// Rebuilds the path with one slash before each component and none at the end: "a//b/" becomes
// "/a/b", while "" and "//" both become "/".
std::string ZTXmlElement::normalizePath(std::string_view path) {
    std::string normalized;
    // The result is at most one character longer than the input, as when "a" becomes "/a".
    normalized.reserve(path.size() + 1);
    forEachComponent(path, [&](std::string_view component) {
        normalized.push_back('/');
        normalized.append(component);
        return true;
    });
    if (normalized.empty()) normalized = "/";
    return normalized;
}

// Reads "#3" as 3. The value -1 means "not a position" and stands for plain names as well as for a
// "#" whose rest is no number; callers then treat the component as a name. Other negative numbers
// come back as they are.
std::int32_t ZTXmlElement::parseOrdinal(std::string_view component) {
    if (component.empty() || component[0] != '#') return -1;
    return ztxml::scanInt32(component.substr(1)).value_or(-1);
}

std::vector<std::string> ZTXmlElement::getPathComponents(std::string_view path) {
    std::vector<std::string> components;
    forEachComponent(path, [&](std::string_view component) {
        components.emplace_back(component);
        return true;
    });
    return components;
}

// Cuts off the last component: "/a/b" gives "/a" and "/a" gives "/". The root has no parent and
// gives nullopt. With `isPathNormalized` set, the path is taken as it stands, so doubled or
// trailing slashes would not be cleaned up first.
std::optional<std::string> ZTXmlElement::getParentPath(std::string_view path, bool isPathNormalized) {
    if (path.empty() || path == "/") return std::nullopt;
    std::string normalized = isPathNormalized ? std::string(path) : normalizePath(path);
    if (normalized == "/") return std::nullopt;
    const auto slash = normalized.rfind('/');
    // A slash at the front means a single component, whose parent is the root.
    if (slash == 0 || slash == std::string::npos) return std::string("/");
    normalized.resize(slash);
    return normalized;
}

// Finds the name that "#n" components refer to, trying the cheapest source first: the attribute,
// the child index of a wide element, the kept result of an earlier scan, then a scan. Without the
// attribute, it is the one name that occurs more than once among the non-text children; none gives
// nullopt, and two different ones raise.
std::optional<std::string> ZTXmlElement::getOrderedChildName() const {
    // The attribute overrides the children, and it decides even when it has no value: the result
    // is then a string, not nullopt.
    if (auto attribute = attributeForName(kOrderedChildName)) {
        auto value = attribute->stringValue();
        return trimWhitespace(value ? std::string_view(*value) : std::string_view());
    }
    if (const auto* index = childIndex()) {
        const auto& repeated = index->repeatedNames();
        if (repeated.empty()) return std::nullopt;
        if (repeated.size() == 1) return *repeated.front();
        // Two candidates: the walk below names the one that came second.
    }
    // A narrow list is scanned once after each change; what the scan found is kept until the next change.
    const std::string* candidate = nullptr;
    // True means an earlier scan still holds; a null candidate then records that no name repeats,
    // so that outcome is not searched for again either.
    if (knownRepeatedName(candidate)) {
        if (!candidate) return std::nullopt;
        return *candidate;
    }
    const ZTXmlElement* candidateChild = nullptr;
    // Called for each child whose name has occurred before it. For children a, b, a, b the third
    // makes "a" the candidate and the fourth raises with "b"; further repeats of the candidate
    // itself change nothing.
    auto sawAgain = [&](const ZTXmlElement& child) {
        const std::string& name = child.name();
        if (!candidate) {
            candidate = &name;
            candidateChild = &child;
        } else if (name != *candidate) {
            raise("ArgumentNullException",
                  "getOrderedChildName: To many ordered children candidates: 2 and " + name + ".");
        }
    };
    // Up to this width, comparing each child with those before it needs at most 24 * 23 / 2 = 276
    // comparisons and no allocation.
    constexpr std::size_t kLinearLimit = 24;
    if (_children.size() <= kLinearLimit) {
        for (std::size_t i = 0; i < _children.size(); ++i) {
            const auto& child = _children[i];
            if (child->_type == ZTXmlNodeKindText) continue;
            for (std::size_t j = 0; j < i; ++j) {
                if (_children[j]->_type != ZTXmlNodeKindText && _children[j]->name() == child->name()) {
                    sawAgain(*child);
                    // One earlier match is enough; without the break, the same child would be
                    // reported once per earlier namesake.
                    break;
                }
            }
        }
    } else {
        // The keys are views of the children's own names, which is fine because the list does not
        // change during the scan.
        std::unordered_map<std::string_view, int> seen;
        seen.reserve(_children.size());
        for (const auto& child : _children) {
            if (child->_type == ZTXmlNodeKindText) continue;
            auto [it, inserted] = seen.emplace(child->name(), 1);
            if (!inserted) sawAgain(*child);
        }
    }
    // Reached only when the scan did not raise, so two candidates are not remembered and raise
    // again on the next call. A null child records that nothing repeats.
    keepRepeatedName(candidateChild);
    if (!candidate) return std::nullopt;
    return *candidate;
}

namespace {

void requireXmlName(std::string_view name) {
    // The empty test comes first because isValidXmlName raises an exception of another name for an
    // empty text.
    if (name.empty() || !ZTXmlElement::isValidXmlName(name))
        raise("ArgumentException",
              "resolvePath: The path component " + std::string(name) + " is not a valid XML element name");
}

// The components of the rest of the path from `from` on, which are all created: the names must be XML names, and
// the count of those that add a level (every one but a negative position) is returned.
std::size_t checkCreatedComponents(std::string_view path, std::size_t from) {
    std::size_t count = 0;
    forEachComponent(path.substr(from), [&](std::string_view component) {
        const auto ordinal = ZTXmlElement::parseOrdinal(component);
        // A "#" followed by no number also reads as -1 and is refused here, since "#" cannot start
        // a name.
        if (ordinal == -1) requireXmlName(component);
        // For "a/#2/#-3/b" the count is 3: "#-3" adds no level, because resolvePath stays on the
        // same element for it.
        if (ordinal >= -1) ++count;
        return true;
    });
    return count;
}

}  // namespace

// Walks the path from this element, one component at a time, with `current` as the element reached
// so far. A name goes to the first child of that name, and "#n" to the n-th child (from 0) of the
// ordered name. Null is returned only when something is missing and creation is off; limits, bad
// names and an undeterminable ordered name raise. An empty path or "/" resolves to this element.
ZTXmlElement::Ref ZTXmlElement::resolvePath(std::string_view path, bool allowCreate, bool /*isPathNormalized*/,
                                            ZTXmlCreationBudget* budget) {
    // Empty components are skipped while walking, so the normalised and the raw form resolve alike and the
    // path needs no copy.
    ZTXmlElement* current = this;
    bool creating = false;  // from the first creation on, every further component creates
    auto startCreating = [&](std::string_view component) {
        if (!creating) {
            // Everything from here on is new: refuse a bad name or a path that would end too deep before making
            // any of it.
            const std::size_t rest =
                checkCreatedComponents(path, static_cast<std::size_t>(component.data() - path.data()));
            // With `current` at level 3 and two components that add levels, the deepest new
            // element would be at level 5, which is compared with the limit.
            const std::size_t deepest = current->level() + rest;
            if (deepest > kMaximumDepth)
                raise(base::NSRangeException, "resolvePath: Excessive depth in path: " + std::to_string(deepest) +
                                                  " levels, the limit is " + std::to_string(kMaximumDepth));
            creating = true;
        }
    };
    const bool resolved = forEachComponent(path, [&](std::string_view component) {
        const std::int32_t ordinal = parseOrdinal(component);
        if (ordinal == -1) {
            // Once something has been created, `current` is a fresh element without children, so
            // searching it would be pointless.
            if (!creating) {
                if (auto* found = current->firstNamed(component)) {
                    current = found;
                    return true;
                }
                if (!allowCreate) return false;
            }
            startCreating(component);
            // Spent before the append, so a component the budget refuses is not added. Elements
            // created for earlier components of the same path stay in the tree.
            if (budget) budget->spend(1);
            current->appendOwned(create(std::string(component)));
            current = current->_children.back().get();
            return true;
        }
        auto orderedName = current->getOrderedChildName();
        if (!orderedName)
            raise("ArgumentException",
                  "resolvePath: Unable to determine ordered child for element " + current->localName());
        const std::size_t count = creating ? 0 : current->countForName(*orderedName);
        // Positions count from 0, so "#0" is the first child of the ordered name and "#2" exists
        // only when there are at least three.
        if (ordinal >= 0 && static_cast<std::size_t>(ordinal) < count) {
            current = current->nthNamed(*orderedName, static_cast<std::size_t>(ordinal));
            return true;
        }
        if (!allowCreate) return false;
        if (ordinal < 0) return true;  // a negative ordinal changes nothing when creating
        // The children needed to make the position exist: "#4" with 2 present gives 4 + 1 - 2 = 3
        // new ones, at positions 2, 3 and 4. The sum is done in 64 bits because adding 1 to the
        // largest 32-bit ordinal would overflow.
        const std::int64_t missing = static_cast<std::int64_t>(ordinal) + 1 - static_cast<std::int64_t>(count);
        if (missing > kMaximumCreatedOrderedChildren)
            raise(base::NSRangeException, "resolvePath: Unable to create the ordered child #" +
                                              std::to_string(ordinal) + " of " + current->localName() + ": " +
                                              std::to_string(missing) + " new elements, the limit is " +
                                              std::to_string(kMaximumCreatedOrderedChildren));
        // The ordered name may come from the attribute, whose text has not been checked as an
        // element name until now.
        requireXmlName(*orderedName);
        // The new siblings share one level, so this component counts once towards the depth
        // however many are made.
        startCreating(component);
        // The whole run is paid for at once, so a budget that is too small adds none of it.
        if (budget) budget->spend(static_cast<std::size_t>(missing));
        // One reservation for a run of new children; a single one grows the list the usual way (reserving the
        // exact size for each append would copy the whole list every time).
        if (missing > 1) current->_children.reserve(current->_children.size() + static_cast<std::size_t>(missing));
        for (std::int64_t k = 0; k < missing; ++k) current->appendOwned(create(*orderedName));
        // The last one appended is the child at the requested position.
        current = current->_children.back().get();
        return true;
    });
    // Reached with false only when creation is off, so callers that allow creation need no null
    // test.
    if (!resolved) return nullptr;
    if (current == this) return std::static_pointer_cast<ZTXmlElement>(shared_from_this());
    return std::static_pointer_cast<ZTXmlElement>(current->shared_from_this());
}

// Answers without creating anything, but it can still raise, for instance for "#0" on an element
// whose ordered name cannot be determined.
bool ZTXmlElement::childExists(std::string_view path) { return resolvePath(path, false) != nullptr; }

// A path that does not resolve is ignored, so removing something absent is not an error.
void ZTXmlElement::removeElementWithName(std::string_view path) {
    if (auto element = resolvePath(path, false)) element->remove();
}

// The index counts the children of the ordered name, not all children: 2 becomes "#2" and removes
// the third of them.
void ZTXmlElement::removeElementWithIndex(unsigned long index) {
    removeElementWithName("#" + std::to_string(index));
}

// Splits a path into its parent and its last component without looking up or creating the last
// one. "/a/b/#3" gives the parent path "/a/b", the ordered name of that parent and the ordinal 3;
// "/a/b" gives the parent path "/a", the name "b" and the ordinal 0.
std::shared_ptr<ZTXmlParentChild> ZTXmlElement::resolveParent(std::string_view path, bool allowCreate) {
    const std::string normalized = normalizePath(path);
    const auto slash = normalized.rfind('/');
    auto result = ZTXmlParentChild::create();
    result->setParentPath(normalized.substr(0, slash));
    // A single component leaves an empty parent path, which means this element itself.
    Ref parent = result->parentPath().empty() ? std::static_pointer_cast<ZTXmlElement>(shared_from_this())
                                              : resolvePath(result->parentPath(), allowCreate, true);
    // The parent may be null when creation is off. A named last component still gives a result
    // then, but a position raises below, because its name can only come from the parent.
    result->setParent(parent);
    std::string last = normalized.substr(slash + 1);
    const std::int32_t ordinal = parseOrdinal(last);
    if (ordinal >= 0) {
        std::optional<std::string> childName;
        if (parent) childName = parent->getOrderedChildName();
        if (!childName)
            raise("ArgumentException", "resolveParent: Unable to determine ordered child for specified path " + normalized);
        result->setChildName(std::move(*childName));
        result->setOrdinal(ordinal);
    } else {
        // Everything that is not a position of 0 or more ends up here as a literal name, negative
        // positions included.
        result->setChildName(std::move(last));
        result->setOrdinal(0);
    }
    return result;
}

void ZTXmlElement::addTypelessNamespace() {
    auto prefix = resolvePrefixForNamespaceURI(kTypelessNamespace);
    // Already in scope under the expected prefix, so nothing is added. The same URI bound to
    // another prefix does not count.
    if (prefix && *prefix == kTypelessPrefix) return;
    // A second declaration of the prefix on one element (the server bound it to another URI) would make the
    // written text malformed; the element's own declaration stands.
    for (const auto& ns : namespacesView())
        if (ns->prefix() && *ns->prefix() == kTypelessPrefix) return;
    appendOwned(createWithNamespace(std::string(kTypelessPrefix), kTypelessNamespace));
}

// ---- session elements

std::string ZTXmlElement::getSessionElementName(const ZTGuid& sessionId) {
    // The leading slash does not make the path absolute: resolvePath skips it and starts at the
    // node it is called on.
    return "/Sessions/SessionId-" + sessionId.stringValue();
}

ZTGuid::Ref ZTXmlElement::getSessionId(std::string_view elementName) {
    constexpr std::size_t kPrefixUnits = 10;  // "SessionId-"; the units are dropped, not compared
    const std::u16string units = ztunicode::toUtf16(elementName);
    ZTGuid::Ref guid;
    // The length test must come first, because substr raises when its start lies past the end. A
    // name of exactly ten units passes it and leaves an empty text for the GUID parser.
    if (units.size() < kPrefixUnits ||
        !ZTGuid::tryParseGuid(ztunicode::toUtf8(std::u16string_view(units).substr(kPrefixUnits)), guid)) {
        ZTLogWarn("ZTXmlUtility.getSessionId unable to parse sessionId from element: {}", elementName);
        return nullptr;
    }
    return guid;
}

ZTXmlElement::Ref ZTXmlElement::getSessionElement(const Ref& node, const ZTGuid& sessionId, bool allowCreate) {
    // A null node and a session element that is absent with creation off both give null.
    if (!node) return nullptr;
    return node->resolvePath(getSessionElementName(sessionId), allowCreate);
}

std::string ZTXmlParentChild::description() const {
    return "<ZTXmlParentChild parentPath: " + _parentPath + " childName: " + _childName +
           " ordinal: " + std::to_string(_ordinal) + ">";
}

// ---- element-name escaping

bool ZTXmlElement::isXmlNameStartChar(char16_t c) {
    // Works on single UTF-16 units. Both halves of a surrogate pair (0xD800 to 0xDFFF) fall
    // outside these ranges, so a character above U+FFFF does not count as a name character here
    // and gets escaped by the encoder.
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD);
}

bool ZTXmlElement::isXmlNameChar(char16_t c) {
    // Digits, "-" and "." are accepted only after the first unit, so "a1" is a name and "1a" is
    // not.
    return isXmlNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool ZTXmlElement::isValidXmlName(std::string_view text) {
    // An empty text raises instead of giving false, so callers that may hold one must test for it
    // first.
    if (text.empty()) raise("ArgumentNullException", "Name cannot be null or empty.");
    const std::u16string units = ztunicode::toUtf16(text);
    if (!isXmlNameStartChar(units[0])) return false;
    for (std::size_t i = 1; i < units.size(); ++i)
        if (!isXmlNameChar(units[i])) return false;
    return true;
}

namespace {

std::string escapedUnit(char16_t unit, bool allowed) {
    // The underscore opens and closes every escape, so a literal one is doubled even though it is
    // a legal name character; otherwise the decoder could take plain text for an escape.
    if (unit == u'_') return "__";
    if (allowed) return ztunicode::toUtf8(std::u16string_view(&unit, 1));
    char buffer[16];
    // A space becomes "_x20_". The longest form, "_xFFFF_", takes 8 bytes with its terminator and
    // fits the buffer. The x must stay lower case, as the decoder reads the digits only after that
    // one.
    std::snprintf(buffer, sizeof buffer, "_x%X_", static_cast<unsigned>(unit));
    return buffer;
}

}  // namespace

std::string ZTXmlElement::makeValidXmlNameStartChar(char16_t unit) { return escapedUnit(unit, isXmlNameStartChar(unit)); }

std::string ZTXmlElement::makeValidXmlNameChar(char16_t unit) { return escapedUnit(unit, isXmlNameChar(unit)); }

// The first unit is held to the stricter start rule, so "1 a_b" becomes "_x31__x20_a__b" while the
// digit in "a1" stays. A surrogate pair is written as two escapes, one for each half.
std::string ZTXmlElement::encodeZTXmlElementName(std::string_view text) {
    if (text.empty()) raise("ArgumentNullException", "Name cannot be null or empty.");
    const std::u16string units = ztunicode::toUtf16(text);
    std::string out = makeValidXmlNameStartChar(units[0]);
    for (std::size_t i = 1; i < units.size(); ++i) out += makeValidXmlNameChar(units[i]);
    return out;
}

namespace {

bool isHexDigit(char16_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }

// Reads hexadecimal digits as an unsigned 32-bit number; too large reads as 4294967295.
std::uint32_t readHex(std::u16string_view digits) {
    std::uint64_t value = 0;
    for (char16_t c : digits) {
        // Setting bit 0x20 folds upper case to lower case, so "F" and "f" both give 15. The input
        // must consist of hexadecimal digits only, as the caller has checked.
        const unsigned d = isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * 16 + d;
        // Tested after each digit, so the value is at most 32 bits wide before it is multiplied
        // and the 64-bit number cannot overflow however many digits follow.
        if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string ZTXmlElement::decodeZTXmlElementName(std::string_view name) {
    // Every escape starts with an underscore, so a name without one is returned as it is, without
    // conversion.
    if (name.find('_') == std::string_view::npos) return std::string(name);
    const std::u16string units = ztunicode::toUtf16(name);
    std::u16string out;
    // Each escape replaces two or more units with one, so the output is no longer than the input.
    out.reserve(units.size());
    const std::size_t n = units.size();
    std::size_t i = 0;
    // Matches of "_(x[0-9A-F]+|[0-9]+)?_", case-insensitive, left to right and not overlapping.
    while (i < n) {
        if (units[i] != u'_') {
            out.push_back(units[i++]);
            continue;
        }
        std::size_t j = i + 1;
        // First alternative: an x (either case) and hexadecimal digits.
        if (j < n && (units[j] == u'x' || units[j] == u'X')) {
            std::size_t k = j + 1;
            while (k < n && isHexDigit(units[k])) ++k;
            // At least one digit and the closing underscore are required. In "_x_" neither holds
            // as needed, so the text falls through and is kept literally.
            if (k > j + 1 && k < n && units[k] == u'_') {
                std::u16string_view inner(units.data() + j, k - j);  // the x and the digits
                std::uint32_t value;
                if (units[j] == u'x') {
                    value = readHex(inner.substr(1));
                } else {
                    // An upper-case X is read the decimal way: no leading digit gives 0.
                    value = 0;
                }
                // Only the low 16 bits are kept: "_x10041_" gives 0x0041, the letter A.
                out.push_back(static_cast<char16_t>(value & 0xFFFF));
                // Resumes after the closing underscore, which therefore cannot open another
                // escape: "_x41_x42_" decodes to "Ax42_".
                i = k + 1;
                continue;
            }
        }
        // Second alternative: decimal digits.
        if (j < n && isDigit(units[j])) {
            std::size_t k = j;
            while (k < n && isDigit(units[k])) ++k;
            // "_65_" gives the letter A. The encoder above writes hexadecimal escapes, but this
            // decimal form is accepted too.
            if (k < n && units[k] == u'_') {
                std::string digits;
                for (std::size_t d = j; d < k; ++d) digits.push_back(static_cast<char>(units[d]));
                // Digits that scanInt32 cannot read give the unit 0 and do not raise.
                const std::int32_t value = ztxml::scanInt32(digits).value_or(0);
                out.push_back(static_cast<char16_t>(static_cast<std::uint32_t>(value) & 0xFFFF));
                i = k + 1;
                continue;
            }
        }
        // Without the group: "__".
        if (j < n && units[j] == u'_') {
            // Undoes the doubling of the encoder: a literal "_x41_" is encoded as "__x41__" and
            // comes back here as "_x41_", not as a letter.
            out.push_back(u'_');
            i = j + 1;
            continue;
        }
        // An underscore that opens no complete escape is kept as plain text.
        out.push_back(units[i++]);
    }
    // Converted in one go at the end, so that two surrogate halves decoded from separate escapes
    // stand side by side and form one character again.
    return ztunicode::toUtf8(out);
}

}  // namespace zentile
