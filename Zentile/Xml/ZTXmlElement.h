#pragma once
// The framework's own XML node: commands, answers, the application-state tree and diff scripts are all trees of
// ZTXmlElement.
//
// One class serves every node kind (element, attribute, namespace declaration, text, comment, document); the kind
// is the `type` field. A node owns its three lists (content, attributes, namespaces) by shared ownership and knows
// its parent weakly: once the parent is destroyed, `parent()` reads as null. A node sits in at most one list of
// one parent; `addChild` of a node that already has a parent adds a deep copy and leaves the original in place.
// List operations (`removeChild`, `removeAll`, `replaceNodes`, ...) take nodes out without clearing their parent
// link; only `detach` clears it.
//
// Versions: every node carries a change stamp. New and parsed nodes have version 1, copies keep the version of
// what they copy. `updateVersion` takes the next value of one process-wide counter (atomically, so two threads
// never get the same stamp) and stamps the node and every ancestor with it, so a node's version is the newest
// stamp anywhere below it. Nothing else advances the counter.
//
// Besides, every element keeps `contentVersion`: above every stamp handed out before its content list last changed
// shape (a node added, removed or replaced there, a child renamed or given another kind), so a comparison against
// a copy taken at a stamp at or above it can pair the two lists by position. New nodes count as changed.
//
// Threads: a tree is used by one thread at a time; only the version counter is shared.
//
// Lists returned by value (`children()`, `content()`, `attributes()`, ...) are new vectors; the `...View()`
// accessors give the node's own lists without copying, for hot loops that only read.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Data.h"
#include "platform/base/Exception.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "Zentile/Utility/ZTGuid.h"

namespace zentile {

class ZTXmlParentChild;
class ZTXmlChildIndex;
class ZTDecimalNumber;
struct ZTXmlCreationBudget;

// Node kinds (values of `type`); 0 and 5 are never produced.
enum ZTXmlNodeKind : std::int64_t {
    ZTXmlNodeKindDocument = 1,
    ZTXmlNodeKindElement = 2,
    ZTXmlNodeKindAttribute = 3,
    ZTXmlNodeKindNamespace = 4,
    ZTXmlNodeKindComment = 6,
    ZTXmlNodeKindText = 7,
};

// Errors of parsing.
inline constexpr const char* ZTXMLErrorDomain = "ZTXMLErrorDomain";
inline constexpr long long ZTXMLErrorEmptyInput = 0;   // the bytes are absent or empty
inline constexpr long long ZTXMLErrorParseFailed = 1;  // the text was rejected (malformed, DOCTYPE, PI, ...)

// The ordered-child attribute and its namespace.
inline constexpr const char* kOrderedChildName = "OrderedChildName";
inline constexpr const char* kTypelessPrefix = "typeless";
inline constexpr const char* kTypelessNamespace = "urn:zentile:typeless";

class ZTXmlElement : public base::Object {
protected:
    struct Private {
        explicit Private() = default;
    };

public:
    using Ref = std::shared_ptr<ZTXmlElement>;
    using List = std::vector<Ref>;

    // Use the create()/factory functions; public only so that make_shared can reach it.
    ZTXmlElement(Private, std::string name, std::int64_t type);
    class Names;
    class NamesRef;
    ZTXmlElement(Private, NamesRef names, std::int64_t type);
    ~ZTXmlElement() override;

    // ---- initialisers
    static Ref create(std::string name, std::int64_t type);            // initWithName:type:
    static Ref create(std::string name);                               // initWithName: (an element)
    static Ref createWithText(std::string text);                       // initWithText:
    static Ref createWithAttribute(std::string name, std::string value);                  // initWithAttribute:stringValue:
    static Ref createWithAttribute(std::string name, std::string value, std::string URI); // ...:namespace:
    static Ref createWithNamespace(std::optional<std::string> prefix, std::string URI);   // initWithNamespace:URI:
    static Ref createWithComment(std::string text);                    // initWithComment:
    // Parses the bytes and gives the root element, detached; null and `*error` set on failure.
    static Ref createWithData(std::string_view bytes, base::Error* error = nullptr);
    static Ref createWithData(const base::Data& bytes, base::Error* error = nullptr);
    static Ref createWithXMLString(std::string_view text, base::Error* error = nullptr);

    // ---- class factories
    static Ref elementWithName(std::string name);
    static Ref elementWithName(std::string name, std::string stringValue);
    static Ref commentWithStringValue(std::string text);
    static Ref textWithStringValue(std::string text);
    static Ref attributeWithName(std::string name, std::string value);
    static Ref attributeWithName(std::string name, std::string value, std::string URI);
    static Ref namespaceWithPrefix(std::optional<std::string> prefix, std::string URI);
    static Ref elementWithXMLString(std::string_view text, base::Error* error = nullptr);

    // Sets the process-wide version counter to 0 (the framework never calls it).
    static void resetVersion();
    // The counter's current value (the last stamp handed out).
    static std::int64_t currentVersion();
    // The part after the first ":", or the name itself.
    static std::string localNameForName(std::string_view name);
    // The prefix declared for the URI on the node or its nearest ancestor; nullopt when none (or a default
    // namespace declaration matches).
    static std::optional<std::string> resolvePrefixForURI(std::string_view URI, const ZTXmlElement* node);

    // ---- text forms
    std::string description() const override;          // pretty
    std::string descriptionWithVersions() const;
    std::string descriptionWithVersionsAndAddresses() const;
    std::string XMLString() const;                      // compact, the form posted to the server
    // The one writer behind the four forms: appends the text of `node` to `out`.
    static void descriptionImplementation(const ZTXmlElement& node, std::string& out, bool version, bool address,
                                          bool pretty, int depth);

    // ---- children
    // Lookups by name cost the same whatever the element's width (wide elements keep an index of their content).
    // First node of the content whose name equals `name` (text and comment nodes answer "text"/"comment").
    Ref elementForName(std::string_view name) const;
    // The node at that position among the content nodes of that name; null when there are fewer.
    Ref elementForName(std::string_view name, std::size_t ordinal) const;
    // How many content nodes bear that name.
    std::size_t countForName(std::string_view name) const;
    Ref childForName(std::string_view name) const { return elementForName(name); }
    // Adds the node (a deep copy when it already has a parent); appended to attributes, namespaces or the
    // content by its kind. Returns what was added, null for a null node. Versions are not touched.
    Ref addChild(const Ref& node);
    Ref addElement(const Ref& node) { return addChild(node); }
    Ref addContent(const Ref& node) { return addChild(node); }
    List elementsForName(std::string_view name) const;
    bool hasElements() const;    // any child that is not a text node (comments count)
    bool hasAttributes() const { return _extra && !_extra->attributes.empty(); }
    List getTextNodes() const;
    void removeTextNodes();
    void replaceNodes(const List& nodes);
    void replaceAttributes(const List& nodes);
    Ref attributeForName(std::string_view name) const;  // the prefix is not compared
    Ref copyElement() const;
    Ref copy() const { return copyElement(); }           // copyWithZone:
    void remove() { detach(); }
    void removeAll();
    // Indices must be below the matching count.
    const Ref& childAtIndex(std::size_t index) const { return _children[index]; }
    const Ref& contentAtIndex(std::size_t index) const { return _children[index]; }
    const Ref& attributeAtIndex(std::size_t index) const { return _extra->attributes[index]; }
    const Ref& namespaceAtIndex(std::size_t index) const { return _extra->namespaces[index]; }
    Ref setAttribute(const Ref& attribute) { return addChild(attribute); }
    Ref addAttribute(const Ref& attribute) { return addChild(attribute); }
    Ref addNamespace(const Ref& ns) { return addChild(ns); }
    void addTextContent(std::string text);
    // The direct text children's values joined; nullopt without a text child.
    std::optional<std::string> getText() const;
    std::optional<std::string> getChildText(std::string_view name) const;
    std::optional<std::string> stringValue() const;
    void setStringValue(std::string value);
    // Remove that very node (identity) from the list.
    void removeAttribute(const ZTXmlElement* node);
    void removeNamespace(const ZTXmlElement* node);
    void removeChild(const ZTXmlElement* node);
    void detachChild(const ZTXmlElement* node);
    // Clears the parent link, then takes the node out of its former parent's list.
    void detach();
    std::size_t childCount() const { return _children.size(); }
    std::size_t attributeCount() const { return _extra ? _extra->attributes.size() : 0; }
    std::size_t namespaceCount() const { return _extra ? _extra->namespaces.size() : 0; }
    void removeChildAtIndex(std::size_t index);
    List children() const;                                // without text nodes
    List content() const { return _children; }            // every child
    List attributes() const { return attributesView(); }
    List namespaces() const { return namespacesView(); }
    const List& contentView() const { return _children; }
    const List& attributesView() const { return _extra ? _extra->attributes : kNoNodes; }
    const List& namespacesView() const { return _extra ? _extra->namespaces : kNoNodes; }
    std::string localName() const;
    std::optional<std::string> resolvePrefixForNamespaceURI(std::string_view URI) const {
        return resolvePrefixForURI(URI, this);
    }

    // ---- versions
    std::int64_t updateVersion();
    void setVersionRecursive(std::int64_t version);

    // The content list has kept its shape since every stamp at or above this value was handed out.
    std::int64_t contentVersion() const { return _contentVersion; }

    // ---- fields
    std::int64_t version() const { return _version.load(std::memory_order_relaxed); }
    void setVersion(std::int64_t version) { _version.store(version, std::memory_order_relaxed); }
    std::int64_t type() const { return _type; }
    void setType(std::int64_t type);
    Ref parent() const { return std::static_pointer_cast<ZTXmlElement>(_parent.lock()); }
    bool hasParent() const { return !_parent.expired(); }
    void setParent(const Ref& parent) { _parent = parent; }
    // Element levels from the top of the tree: 1 for a node without parent; document nodes do not count.
    std::size_t level() const;
    inline const std::string& name() const;
    void setName(std::string name);
    inline const std::optional<std::string>& prefix() const;
    void setPrefix(std::optional<std::string> prefix);
    const std::optional<std::string>& value() const { return _value; }
    void setValue(std::optional<std::string> value) { _value = std::move(value); }
    inline const std::optional<std::string>& URI() const;
    void setURI(std::optional<std::string> URI);

    // =====================================================================================================
    // Paths, ordered children, names and typed text.

    // The deepest level (see level()) a path may create, as libxml2 bounds the nesting of a document: trees that
    // come from outside stay shallow enough for every walk over them.
    static constexpr std::size_t kMaximumDepth = 256;
    // How many ordered children one path step may append to reach its position.
    static constexpr std::int64_t kMaximumCreatedOrderedChildren = 65536;

    // "/" followed by the non-empty components joined by "/".
    static std::string normalizePath(std::string_view path);
    // N for a component "#N" (the number read the platform's way: blanks, sign, digits, clamped to 32 bits),
    // otherwise -1.
    static std::int32_t parseOrdinal(std::string_view component);
    static bool isOrderedChildName(std::string_view component) { return parseOrdinal(component) != -1; }
    // A leading "/" dropped, the rest split at every "/"; "" and "/" give no component.
    static std::vector<std::string> getPathComponents(std::string_view path);
    // The path cut before its last "/" ("/" for a top-level path); nullopt for "" and "/".
    static std::optional<std::string> getParentPath(std::string_view path, bool isPathNormalized);

    // The trimmed "OrderedChildName" attribute, else the one repeated child name, else nullopt. Two different
    // repeated names raise base::Exception "ArgumentNullException".
    std::optional<std::string> getOrderedChildName() const;
    List getOrderedChildren(std::string_view name) const { return elementsForName(name); }

    // Resolves a slash path below this node, optionally creating missing elements; null when it does not
    // resolve. An ordinal under an element without an ordered-child name raises "ArgumentException".
    // Creation is refused, before anything is created, for a component that is not a valid XML name
    // ("ArgumentException"), beyond kMaximumDepth, for a step that would append more than
    // kMaximumCreatedOrderedChildren, and beyond the budget when one is given (NSRangeException). With creation
    // allowed the result is never null.
    Ref resolvePath(std::string_view path) { return resolvePath(path, true, false); }
    Ref resolvePath(std::string_view path, bool allowCreate) { return resolvePath(path, allowCreate, false); }
    Ref resolvePath(std::string_view path, bool allowCreate, bool isPathNormalized) {
        return resolvePath(path, allowCreate, isPathNormalized, nullptr);
    }
    Ref resolvePath(std::string_view path, bool allowCreate, bool isPathNormalized, ZTXmlCreationBudget* budget);
    bool childExists(std::string_view path);
    void removeElementWithName(std::string_view path);
    void removeElementWithIndex(unsigned long index);
    std::shared_ptr<ZTXmlParentChild> resolveParent(std::string_view path, bool allowCreate);
    // Declares the "typeless" prefix for kTypelessNamespace here unless an ancestor already does.
    void addTypelessNamespace();

    // Session elements: "/Sessions/SessionId-" followed by the guid's text.
    static std::string getSessionElementName(const ZTGuid& sessionId);
    // The guid after the first ten characters ("SessionId-", not compared); nullopt when there is none.
    static ZTGuid::Ref getSessionId(std::string_view elementName);  // nullptr when the name holds none
    static Ref getSessionElement(const Ref& node, const ZTGuid& sessionId, bool allowCreate = true);

    // Element-name escaping (UTF-16 units, XML 1.0 fifth edition name productions).
    static bool isXmlNameStartChar(char16_t unit);
    static bool isXmlNameChar(char16_t unit);
    static bool isValidXmlName(std::string_view text);   // empty raises "ArgumentNullException"
    static std::string makeValidXmlNameStartChar(char16_t unit);
    static std::string makeValidXmlNameChar(char16_t unit);
    static std::string encodeZTXmlElementName(std::string_view text);  // empty raises "ArgumentNullException"
    static std::string decodeZTXmlElementName(std::string_view name);

    // Text operations.
    static Ref parse(std::string_view text) { return elementWithXMLString(text); }
    // nullopt raises "ArgumentException" "ReplaceText: Invalid Object".
    void replaceText(const std::optional<std::string>& text);
    void replaceText(const List& nodes) { replaceWithTextArray(nodes); }
    void replaceWithTextString(const std::optional<std::string>& text);
    void replaceWithTextArray(const List& nodes);
    std::optional<std::string> getText(std::string_view path);
    Ref setText(std::string_view path, std::string content);
    void validateTree() const {}

    // Typed reads through the converter registry (type codes of ZTXmlTypeConversion).
    bool tryGetTextAs(std::string_view typeCode, base::Value& result) const;
    base::Value getTextAs(std::string_view typeCode) const;
    base::Value getTextAsWithDefault(std::string_view typeCode, const base::Value& defaultValue) const;
    // Null when the child does not exist.
    base::Value getTextAs(std::string_view typeCode, std::string_view childPath);
    // The default when the child does not exist or has no text; the type code is the default value's own.
    base::Value getTextAsWithChildPathAndDefault(std::string_view childPath, const base::Value& defaultValue);

    bool getTextAsBool() const;
    std::int8_t getTextAsChar() const;
    std::uint8_t getTextAsByte() const;
    std::int16_t getTextAsInt16() const;
    std::uint16_t getTextAsUInt16() const;
    std::int32_t getTextAsInt32() const;
    std::uint32_t getTextAsUInt32() const;
    std::int64_t getTextAsInt64() const;
    std::uint64_t getTextAsUInt64() const;
    float getTextAsSingle() const;
    double getTextAsDouble() const;
    std::shared_ptr<ZTDecimalNumber> getTextAsDecimal() const;
    ZTGuid::Ref getTextAsGuid() const;
    base::Date getTextAsDate() const;

    void setTextToBool(bool value);
    void setTextToChar(std::int8_t value);
    void setTextToByte(std::uint8_t value);
    void setTextToInt16(std::int16_t value);
    void setTextToUInt16(std::uint16_t value);
    void setTextToInt32(std::int32_t value);
    void setTextToUInt32(std::uint32_t value);
    void setTextToInt64(std::int64_t value);
    void setTextToUInt64(std::uint64_t value);
    void setTextToSingle(float value);
    void setTextToDouble(double value);
    void setTextToDecimal(const std::shared_ptr<ZTDecimalNumber>& value);
    void setTextToGuid(const ZTGuid& value);
    void setTextToDate(base::Date value);
    // Converts with the converter registered under the code and replaces the text children (child elements
    // stay). No converter raises "ApplicationException".
    void setTextTo(std::string_view typeCode, const base::Value& value);

    static Ref elementWithNameBoolValue(std::string name, bool value);
    static Ref elementWithNameCharValue(std::string name, std::int8_t value);
    static Ref elementWithNameByteValue(std::string name, std::uint8_t value);
    static Ref elementWithNameInt16Value(std::string name, std::int16_t value);
    static Ref elementWithNameUInt16Value(std::string name, std::uint16_t value);
    static Ref elementWithNameInt32Value(std::string name, std::int32_t value);
    static Ref elementWithNameUInt32Value(std::string name, std::uint32_t value);
    static Ref elementWithNameInt64Value(std::string name, std::int64_t value);
    static Ref elementWithNameUInt64Value(std::string name, std::uint64_t value);
    static Ref elementWithNameSingleValue(std::string name, float value);
    static Ref elementWithNameDoubleValue(std::string name, double value);
    static Ref elementWithNameDecimalValue(std::string name, const std::shared_ptr<ZTDecimalNumber>& value);
    static Ref elementWithNameGuidValue(std::string name, const ZTGuid& value);
    static Ref elementWithNameDateValue(std::string name, base::Date value);

protected:
    // Appends a node that is known to have no parent (parsing, copying, path creation).
    void appendOwned(Ref node);
    void reserveContent(std::size_t count) { _children.reserve(count); }

private:
    friend class ZTXmlTreeBuilder;

    // The content index, made on the first lookup of an element at least this wide.
    static constexpr std::size_t kIndexedWidth = 32;
    const ZTXmlChildIndex* childIndex() const;
    // The index when one is made (a narrower list keeps its repeated name in that word instead, see below).
    ZTXmlChildIndex* madeChildIndex() const;
    void dropChildIndex();
    // The repeated child name of a list narrower than the index, found once after each change of the list.
    bool knownRepeatedName(const std::string*& name) const;
    void keepRepeatedName(const ZTXmlElement* child) const;
    void contentChanged();
    ZTXmlElement* nthNamed(std::string_view name, std::size_t ordinal) const;
    ZTXmlElement* firstNamed(std::string_view name) const { return nthNamed(name, 0); }

    // The attribute and namespace lists. Most nodes (text, plain elements) have neither, so they live apart, made
    // on first use: a node stays small, and every write, copy and merge walks all nodes.
    struct Extra {
        List attributes;
        List namespaces;
        bool carved = false;  // in the node blocks of the thread that parsed it (ZTXmlNodeArena), not on the heap
    };
    struct ExtraDeleter {
        void operator()(Extra* extra) const noexcept;
    };
    static Ref shallowCopy(const ZTXmlElement& from);
    Extra& extra() {
        if (!_extra) _extra.reset(new Extra);
        return *_extra;
    }
    // The parser's: made in the node blocks, right behind the node it belongs to.
    Extra& carvedExtra();
    inline static const List kNoNodes{};
    inline static const std::optional<std::string> kNoText{};

public:
    // A node's name, prefix and URI, shared by the nodes that have the same three (the nodes a parse makes of one
    // name, a copy and what it copies) and never changed once made: a setter gives its node another one.
    class Names {
    public:
        Names(std::string name, std::optional<std::string> prefix, std::optional<std::string> URI, bool fixed)
            : name(std::move(name)), prefix(std::move(prefix)), URI(std::move(URI)), _fixed(fixed) {}
        Names(const Names&) = delete;
        Names& operator=(const Names&) = delete;

        const std::string name;
        const std::optional<std::string> prefix;
        const std::optional<std::string> URI;

    private:
        friend class NamesRef;
        std::atomic<std::uint32_t> _references{1};
        const bool _fixed;  // the fixed names of the node kinds, made once for the program and not counted
    };

    // Holds one reference to a Names.
    class NamesRef {
    public:
        NamesRef() = default;
        // Takes over the reference of a Names just made.
        static NamesRef adopt(Names* names) {
            NamesRef ref;
            ref._names = names;
            return ref;
        }
        // A reference of its own to that Names.
        static NamesRef share(Names* names) {
            NamesRef ref = adopt(names);
            ref.retain();
            return ref;
        }
        // Gives the reference up without releasing it (for adopt later).
        Names* leak() && noexcept { return std::exchange(_names, nullptr); }
        NamesRef(const NamesRef& other) noexcept : _names(other._names) { retain(); }
        NamesRef(NamesRef&& other) noexcept : _names(other._names) { other._names = nullptr; }
        NamesRef& operator=(const NamesRef& other) noexcept {
            NamesRef(other).swap(*this);
            return *this;
        }
        NamesRef& operator=(NamesRef&& other) noexcept {
            NamesRef(std::move(other)).swap(*this);
            return *this;
        }
        ~NamesRef() { release(); }
        void swap(NamesRef& other) noexcept { std::swap(_names, other._names); }
        const Names* operator->() const { return _names; }
        const Names& operator*() const { return *_names; }
        explicit operator bool() const { return _names != nullptr; }

    private:
        void retain() const noexcept {
            if (_names && !_names->_fixed) _names->_references.fetch_add(1, std::memory_order_relaxed);
        }
        void release() noexcept {
            if (_names && !_names->_fixed && _names->_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
                delete _names;
        }
        Names* _names = nullptr;
    };

    // The names of a node of that name without prefix or URI (the kinds' fixed names are never made again, and a
    // thread keeps the names it made last for the next node of the same name).
    static NamesRef namesFor(std::string name);
    static NamesRef namesFor(std::string name, std::optional<std::string> prefix, std::optional<std::string> URI);

private:

    // What the walks over a tree read of every node first (the kind and version of every child the difference
    // passes; what the writer writes), so that it lies in as few cache lines as it can.
    std::int64_t _type;
    std::atomic<std::int64_t> _version{1};
    NamesRef _names;                              // name, prefix and URI
    std::unique_ptr<Extra, ExtraDeleter> _extra;  // attributes and namespaces
    List _children;
    std::optional<std::string> _value;
    std::int64_t _contentVersion;
    std::weak_ptr<base::Object> _parent;
    // What the lookups learnt of the content list: 0 for nothing yet; the owned ZTXmlChildIndex of a wide list;
    // or, with the low bit set, the child whose name is the one repeated among the others (a null child: none is).
    // Made by const lookups, so it is published atomically: readers on two threads may race to make it (the loser
    // deletes its own), while every change of the content happens on the one thread that owns the tree and clears
    // it.
    static constexpr std::uintptr_t kRepeatedNameTag = 1;
    mutable std::atomic<std::uintptr_t> _childIndex{0};
};

inline const std::string& ZTXmlElement::name() const { return _names->name; }
inline const std::optional<std::string>& ZTXmlElement::prefix() const { return _names->prefix; }
inline const std::optional<std::string>& ZTXmlElement::URI() const { return _names->URI; }

}  // namespace zentile
