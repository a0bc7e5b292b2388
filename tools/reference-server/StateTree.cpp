/*
 * Applies scripts of inserted, modified and removed entries to a libxml2 tree in place, and builds
 * such scripts. mergeDiffScript hands each Diff to applyEntry, which checks it, finds its target
 * through paths::resolve or resolveParent, and edits the nodes. Problems are thrown as DiffError
 * from wherever they are noticed, so elements that a failing entry had already created along its
 * path stay in the tree.
 */
#include "StateTree.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace refserver {

namespace {

// Creating ordered children up to an ordinal is bounded, so one entry cannot exhaust memory.
constexpr int kMaximumCreatedOrdinal = 100000;
// The client's text for an attribute whose new value is the empty string.
const char* kEmptyAttributeMarker = "<!CDATA[]]>";

std::string trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (begin < end && blank(text[begin])) begin++;
    while (end > begin && blank(text[end - 1])) end--;
    return std::string(text.substr(begin, end - begin));
}

[[noreturn]] void fail(const std::string& message) {
    throw DiffError(message);
}

// Finds the namespace a prefixed name refers to in the scope of `scope`.
xmlNs* namespaceFor(xmlNode* scope, const std::string& qualified, std::string& local) {
    // With prefix "a" declared in scope, "a:b" yields local "b" and that namespace; undeclared, it
    // yields local "a:b" and null. A name without a prefix gets no namespace, even where a default
    // one is in force.
    size_t colon = qualified.find(':');
    if (colon == std::string::npos) {
        local = qualified;
        return nullptr;
    }
    std::string prefix = qualified.substr(0, colon);
    xmlNs* ns = xmlSearchNs(scope->doc, scope, BAD_CAST prefix.c_str());
    if (ns == nullptr) {
        local = qualified; // keep the whole name when the prefix is not declared
        return nullptr;
    }
    local = qualified.substr(colon + 1);
    return ns;
}

xmlNode* appendNewElement(xmlNode* parent, const std::string& qualified) {
    std::string local;
    xmlNs* ns = namespaceFor(parent, qualified, local);
    xmlNode* element = xmlNewDocNode(parent->doc, ns, BAD_CAST local.c_str(), nullptr);
    return xmlAddChild(parent, element);
}

// The part after the prefix. A name whose prefix was not declared where it was parsed keeps the prefix
// in its name (libxml2 leaves such a node without a namespace), so the colon is looked for here too.
std::string_view localPart(std::string_view name) {
    size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// When two attributes differ only in their prefix, the first in document order is the one
// returned.
xmlAttr* attributeNamed(xmlNode* element, const std::string& qualified) {
    // Attributes are matched by local name, whatever their prefix.
    std::string_view local = localPart(qualified);
    for (xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
        if (attribute->name != nullptr && local == localPart(reinterpret_cast<const char*>(attribute->name))) {
            return attribute;
        }
    }
    return nullptr;
}

void setAttributeValue(xmlAttr* attribute, const std::string& value) {
    xmlNode* owner = attribute->parent;
    // The namespace and name of the attribute itself are passed, so xmlSetNsProp updates it in
    // place rather than adding a second one with the same local name.
    xmlSetNsProp(owner, attribute->ns, attribute->name, BAD_CAST value.c_str());
}

void removeTextChildren(xmlNode* element) {
    xmlNode* child = element->children;
    while (child != nullptr) {
        // The successor is read first because the node may be freed below. Element children are
        // skipped and survive.
        xmlNode* next = child->next;
        if (xml::isText(child)) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        }
        child = next;
    }
}

void removeAllContent(xmlNode* element, bool includingNamespaces) {
    xmlNode* child = element->children;
    while (child != nullptr) {
        xmlNode* next = child->next;
        // xmlFreeNode does not detach a node from its siblings and parent, so it has to be
        // unlinked first.
        xmlUnlinkNode(child);
        xmlFreeNode(child);
        child = next;
    }
    while (element->properties != nullptr) {
        // xmlRemoveProp unlinks and frees the attribute, which moves the list head on and ends the
        // loop.
        xmlRemoveProp(element->properties);
    }
    if (includingNamespaces && element->nsDef != nullptr) {
        // Only safe on the root of the state, whose descendants have just been removed.
        xmlFreeNsList(element->nsDef);
        element->nsDef = nullptr;
        // The element's own namespace may point into the list just freed, so it is cleared too.
        element->ns = nullptr;
    }
}

// The element takes over the attributes and child nodes of `value`.
void replaceContent(xmlNode* element, const xmlNode* value) {
    // The old content is freed before anything is copied, so `value` must not lie inside
    // `element`.
    removeAllContent(element, false);
    for (xmlAttr* attribute = value->properties; attribute != nullptr; attribute = attribute->next) {
        // The returned string is a fresh allocation that must be freed here. It is null for an
        // attribute without child nodes, which is why an empty string is substituted below.
        xmlChar* content = xmlNodeListGetString(value->doc, attribute->children, 1);
        std::string name = reinterpret_cast<const char*>(attribute->name);
        // A namespace object belongs to the tree that declares it, so only the prefix is carried
        // over and looked up again from `element`. If it is not declared there, it stays part of
        // the attribute name.
        if (attribute->ns != nullptr && attribute->ns->prefix != nullptr) {
            name = std::string(reinterpret_cast<const char*>(attribute->ns->prefix)) + ":" + name;
        }
        std::string local;
        xmlNs* ns = namespaceFor(element, name, local);
        xmlSetNsProp(element, ns, BAD_CAST local.c_str(), content != nullptr ? content : BAD_CAST "");
        xmlFree(content);
    }
    for (xmlNode* child = value->children; child != nullptr; child = child->next) {
        xml::appendCopy(element, child);
    }
}

// An element with neither attributes nor children counts as text only, so a Modified entry with an
// empty Value just clears the target's text.
bool hasOnlyText(const xmlNode* value) {
    if (value->properties != nullptr) {
        return false;
    }
    for (xmlNode* child = value->children; child != nullptr; child = child->next) {
        if (!xml::isText(child)) {
            return false;
        }
    }
    return true;
}

// The target of an entry, split so that it can be an attribute or a child that does not exist. A
// null parent means the parent path did not resolve; a plain name leaves the ordinal at 0, the
// first child of that name.
struct ParentChild {
    xmlNode* parent = nullptr;
    std::string parentPath;
    std::string childName;
    int ordinal = 0;
};

// For "/list/#2" the parent path is "/list", the child name is the list's ordered name and the
// ordinal is 2. For "/title" the parent path is empty, which stands for the root. Normalized paths
// begin with "/", so the search for the last slash succeeds.
ParentChild resolveParent(xmlNode* root, const std::string& path, bool create) {
    ParentChild out;
    std::string normalized = paths::normalize(path);
    size_t slash = normalized.rfind('/');
    out.parentPath = normalized.substr(0, slash);
    std::string last = normalized.substr(slash + 1);
    out.parent = out.parentPath.empty() ? root : paths::resolve(root, out.parentPath, create);
    int ordinal = paths::parseOrdinal(last);
    if (!last.empty() && ordinal >= 0) {
        out.ordinal = ordinal;
        // A missing parent ends in the failure below when the last component is an ordinal, but is
        // returned as null when it is a name. Removing "/x/#0" without an "x" therefore throws,
        // while removing "/x/y" is ignored.
        auto name = out.parent != nullptr ? paths::orderedChildName(out.parent) : std::nullopt;
        if (!name) {
            fail("resolveParent: Unable to determine ordered child for specified path " + normalized);
        }
        out.childName = *name;
    } else {
        out.childName = last;
    }
    return out;
}

// The flag is a child of the Path element, and only the exact text "true" sets it; otherwise the
// entry concerns an element.
bool isAttributeEntry(const xmlNode* diff) {
    xmlNode* path = xml::firstChild(diff, "Path");
    xmlNode* flag = xml::firstChild(path, "IsAttribute");
    return flag != nullptr && xml::textOr(flag) == "true";
}

// Type, Path and Value are checked before the tree is touched. A missing target is treated
// differently by case: modifying or removing an absent attribute fails, removing an absent named
// element does nothing, and modifying or inserting an element creates what its path lacks.
void applyEntry(xmlNode* root, const xmlNode* diff) {
    xmlNode* typeElement = xml::firstChild(diff, "Type");
    if (typeElement == nullptr) {
        fail("ApplyDiff: Missing Type element in diff XML.");
    }
    std::string type = trim(xml::textOr(typeElement));
    if (type != "Modified" && type != "Inserted" && type != "Removed") {
        fail("ApplyDiff: Invalid Type");
    }
    xmlNode* pathElement = xml::firstChild(diff, "Path");
    if (pathElement == nullptr) {
        fail("ApplyDiff: Missing Path element in diff XML.");
    }
    std::string path = paths::normalize(trim(xml::textOr(pathElement)));
    xmlNode* value = xml::firstChild(diff, "Value");
    if (type != "Removed" && value == nullptr) {
        fail("ApplyDiff: Missing Value element in diff XML.");
    }
    bool attribute = isAttributeEntry(diff);

    if (type == "Modified" && attribute) {
        // Attribute entries resolve their parent without creating it, so they add no elements to
        // the tree.
        ParentChild target = resolveParent(root, path, false);
        if (target.parent == nullptr) {
            fail("ApplyDiff: Unable to resolve diff parent path: " + target.parentPath);
        }
        xmlAttr* existing = attributeNamed(target.parent, target.childName);
        if (existing == nullptr) {
            fail("ApplyDiff: Unable to resolve diff path: " + path);
        }
        std::string newValue = xml::textOr(value);
        setAttributeValue(existing, newValue == kEmptyAttributeMarker ? std::string() : newValue);
    } else if (type == "Modified") {
        xmlNode* element = paths::resolve(root, path, true);
        if (element == nullptr) {
            fail("ApplyDiff: Unable to resolve diff path.");
        }
        // A text-only Value replaces just the text and keeps the element's attributes and child
        // elements. A Value with an attribute or a non-text child replaces all the content.
        if (hasOnlyText(value)) {
            removeTextChildren(element);
            for (xmlNode* child = value->children; child != nullptr; child = child->next) {
                xml::appendCopy(element, child);
            }
        } else {
            replaceContent(element, value);
        }
    } else if (type == "Removed" && attribute) {
        ParentChild target = resolveParent(root, path, false);
        xmlAttr* existing = target.parent != nullptr ? attributeNamed(target.parent, target.childName) : nullptr;
        if (existing == nullptr) {
            fail("ApplyDiff: Unable to resolve attribute " + target.childName + " for removal with path " + path);
        }
        xmlRemoveProp(existing);
    } else if (type == "Removed") {
        // The root has no parent to be removed from, so it is emptied instead and the caller's
        // pointer to it stays valid.
        if (path == "/") {
            removeAllContent(root, true);
            return;
        }
        ParentChild target = resolveParent(root, path, false);
        if (target.parent == nullptr) {
            return;
        }
        auto named = xml::elementChildren(target.parent, target.childName);
        // An ordinal past the end removes nothing: with three children, "#3" fails this test.
        // Later entries see the shifted numbering, so removing "#0" twice from a list with an
        // OrderedChildName attribute takes its first two children.
        if (static_cast<int>(named.size()) > target.ordinal) {
            xmlNode* doomed = named[static_cast<size_t>(target.ordinal)];
            xmlUnlinkNode(doomed);
            xmlFreeNode(doomed);
        }
    } else if (attribute) { // Inserted attribute
        ParentChild target = resolveParent(root, path, false);
        if (target.parent == nullptr) {
            fail("ApplyDiff: Unable to resolve diff parent path: " + target.parentPath);
        }
        // An attribute that is already present keeps its value; changing it takes a Modified
        // entry.
        if (attributeNamed(target.parent, target.childName) == nullptr) {
            std::string local;
            xmlNs* ns = namespaceFor(target.parent, target.childName, local);
            xmlSetNsProp(target.parent, ns, BAD_CAST local.c_str(), BAD_CAST xml::textOr(value).c_str());
        }
    } else { // Inserted element
        xmlNode* element = paths::resolve(root, path, true);
        if (element == nullptr) {
            fail("ApplyDiff: Unable to resolve diff path");
        }
        // Insertion does not shift siblings. If "/list/#1" already exists, its content is
        // overwritten and the list keeps its length.
        replaceContent(element, value);
    }
}

} // namespace

namespace paths {

// Drops empty components and puts one slash before each of the rest: "a//b/" becomes "/a/b", while
// "" and "//" become "/". Normalizing twice changes nothing.
std::string normalize(std::string_view path) {
    std::string out;
    size_t i = 0;
    while (i < path.size()) {
        size_t next = path.find('/', i);
        if (next == std::string_view::npos) next = path.size();
        if (next > i) {
            out += '/';
            out.append(path.substr(i, next - i));
        }
        i = next + 1;
    }
    return out.empty() ? "/" : out;
}

// "/" has no components, which is why resolving it returns the root itself.
std::vector<std::string> components(std::string_view normalizedPath) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < normalizedPath.size()) {
        size_t next = normalizedPath.find('/', i);
        if (next == std::string_view::npos) next = normalizedPath.size();
        if (next > i) {
            out.emplace_back(normalizedPath.substr(i, next - i));
        }
        i = next + 1;
    }
    return out;
}

// Digits are read up to the first other character, so "#12abc" gives 12 and "# 7" gives 7, while
// "#" and "#x" give -1 like a name.
int parseOrdinal(std::string_view component) {
    if (component.empty() || component[0] != '#') {
        return -1;
    }
    std::string rest(component.substr(1));
    const char* begin = rest.c_str();
    while (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r' || *begin == '\f' || *begin == '\v') {
        begin++;
    }
    const char* digits = begin;
    if (*digits == '+' || *digits == '-') digits++;
    // strtoll gives 0 when it finds no digits, so without this test "#x" would address the first
    // child.
    if (*digits < '0' || *digits > '9') {
        return -1;
    }
    errno = 0;
    long long value = std::strtoll(begin, nullptr, 10);
    // strtoll saturates on overflow, so huge numbers arrive here as the largest long long and are
    // cut to INT_MAX. That lies above kMaximumCreatedOrdinal, so resolve refuses to create up to
    // it.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The attribute decides even when there are no children yet. Without it, children a, b, b give
// "b", a, b give nothing, and a, a, b, b throw. A list without the attribute therefore stops
// answering to ordinals once it shrinks to one child.
std::optional<std::string> orderedChildName(const xmlNode* element) {
    for (xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
        if (attribute->name != nullptr && localPart(reinterpret_cast<const char*>(attribute->name)) == "OrderedChildName") {
            xmlChar* content = xmlNodeListGetString(element->doc, attribute->children, 1);
            std::string value = trim(content != nullptr ? reinterpret_cast<const char*>(content) : "");
            xmlFree(content);
            return value;
        }
    }
    std::vector<std::pair<std::string, int>> seen;
    std::optional<std::string> candidate;
    for (xmlNode* child : xml::elementChildren(element)) {
        std::string name = xml::qualifiedName(child);
        auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& entry) { return entry.first == name; });
        if (it == seen.end()) {
            seen.emplace_back(name, 1);
        } else if (it->second == 1) {
            // The count stops at 2, so a third child of the same name is not taken for a second
            // candidate.
            it->second = 2;
            if (!candidate) {
                candidate = name;
            } else {
                fail("getOrderedChildName: To many ordered children candidates: 2 and " + name + ".");
            }
        }
    }
    return candidate;
}

// Walks down one component at a time. Without `create` the first missing step returns null; with
// it, missing elements are appended. An ordinal below a parent with no ordered name throws in both
// modes.
xmlNode* resolve(xmlNode* root, std::string_view path, bool create) {
    xmlNode* current = root;
    for (const std::string& component : components(normalize(path))) {
        int ordinal = parseOrdinal(component);
        if (ordinal == -1) {
            xmlNode* found = xml::firstChild(current, component);
            if (found == nullptr) {
                if (!create) return nullptr;
                found = appendNewElement(current, component);
            }
            current = found;
            continue;
        }
        // An element just created by this walk has no attributes or children, so an ordinal
        // directly below it fails here. The list must first exist with its OrderedChildName
        // attribute.
        auto name = orderedChildName(current);
        if (!name) {
            fail("resolvePath: Unable to determine ordered child for element " +
                 std::string(reinterpret_cast<const char*>(current->name)));
        }
        auto children = xml::elementChildren(current, *name);
        if (ordinal >= 0 && ordinal < static_cast<int>(children.size())) {
            current = children[static_cast<size_t>(ordinal)];
        } else if (create && ordinal >= 0) {
            if (ordinal > kMaximumCreatedOrdinal) {
                fail("resolvePath: ordinal " + std::to_string(ordinal) + " is too large");
            }
            xmlNode* last = nullptr;
            // Gaps are filled with empty elements: with three children, "#5" appends numbers 3, 4
            // and 5 and continues in the last. The ordinal is at least the current count here, so
            // the loop runs at least once and sets `last`.
            for (int i = static_cast<int>(children.size()); i <= ordinal; ++i) {
                last = appendNewElement(current, *name);
            }
            current = last;
        } else if (create) {
            // A negative ordinal changes nothing.
        } else {
            return nullptr;
        }
    }
    return current;
}

} // namespace paths

void mergeDiffScript(xmlNode* root, const xmlNode* diffScript) {
    if (diffScript == nullptr || diffScript->name == nullptr ||
        std::string_view(reinterpret_cast<const char*>(diffScript->name)) != "DiffScript") {
        fail("MergeInPlace: Invalid DiffScript XML");
    }
    // Children of the script with other names are skipped. Order matters, since each path is
    // resolved against the tree the previous entries left.
    for (xmlNode* diff : xml::elementChildren(diffScript, "Diff")) {
        applyEntry(root, diff);
    }
}

DiffScriptBuilder::DiffScriptBuilder() : _doc(xml::newDocument("DiffScript")) {}

// Returns the new Diff so that the caller can add a Value, which applyEntry demands for all types
// but Removed.
xmlNode* DiffScriptBuilder::entry(const char* type, const std::string& path) {
    xmlNode* diff = xml::addChild(script(), "Diff");
    xml::addChild(diff, "Type", std::string(type));
    xml::addChild(diff, "Path", path);
    return diff;
}

void DiffScriptBuilder::inserted(const std::string& path, const xmlNode* value) {
    xmlNode* diff = entry("Inserted", path);
    xmlNode* valueElement = xml::addChild(diff, "Value");
    // The name of `value` is not written; on merging, a new element is named by the last component
    // of the path. Namespace declarations are not copied either, so a prefix unknown to the script
    // stays in the attribute's name, where attributeNamed still matches it by its local part.
    replaceContent(valueElement, value);
}

void DiffScriptBuilder::removed(const std::string& path) {
    entry("Removed", path);
}

void DiffScriptBuilder::modifiedText(const std::string& path, const std::string& text) {
    // "/a/b" becomes "/a/b/" and an empty path becomes "/". applyEntry normalizes the slash away
    // again.
    std::string withSlash = path.empty() || path.back() != '/' ? path + "/" : path;
    xmlNode* diff = entry("Modified", withSlash);
    // Value is added even for empty text, because a Modified entry without one is rejected.
    xml::addChild(diff, "Value", text.empty() ? std::nullopt : std::optional<std::string>(text));
}

bool DiffScriptBuilder::empty() const {
    return xml::elementChildren(script(), "Diff").empty();
}

} // namespace refserver
