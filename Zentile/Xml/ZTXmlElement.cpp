#include "Zentile/Xml/ZTXmlElement.h"

#include <algorithm>
#include <cstring>

#include "Zentile/Xml/ZTXmlChildIndex.h"
#include "Zentile/Xml/ZTXmlNodeArena.h"

namespace zentile {

namespace {

// The process-wide version counter. 64 bits wide, so it never wraps in the life of a process (a 32-bit counter
// would turn negative after 2^31 stamps and every version comparison after it would go wrong).
std::atomic<std::int64_t> gElementVersion{0};

// The fixed names of the node kinds: made once, shared by every node of the kind and never counted, so that
// making and releasing text nodes on several threads does not make them contend for one count.
// They are never destroyed: nodes in static storage may outlive any static of ours.
ZTXmlElement::NamesRef fixedNames(int which) {
    using Names = ZTXmlElement::Names;
    static Names* const names[] = {
        new Names("text", std::nullopt, std::nullopt, true),
        new Names("comment", std::nullopt, std::nullopt, true),
        new Names("xmlns", std::nullopt, std::nullopt, true),
        new Names("?", std::nullopt, std::nullopt, true),
    };
    return ZTXmlElement::NamesRef::adopt(names[which]);  // not counted: nothing to take over
}
enum FixedName { kTextName, kCommentName, kNamespaceName, kDocumentName };

// The names a thread made last, by a hash of the name: programs make many nodes of a few names (the entries of a
// script, the steps of a path), and each then shares one Names instead of making its own.
// Trivially destructible, so that it is still there for nodes made while the thread's and the program's objects
// are destroyed (a controller's destructor may send a last command); RecentNamesRetirement lets the slots go when
// the thread ends, and from then on every name is made anew.
struct RecentNames {
    static constexpr std::size_t kSlots = 64;
    ZTXmlElement::Names* slots[kSlots];  // each holds one reference
    bool registered;
    bool ended;
};
thread_local RecentNames tRecentNames;

struct RecentNamesRetirement {
    ~RecentNamesRetirement() {
        for (auto*& slot : tRecentNames.slots) {
            ZTXmlElement::NamesRef::adopt(slot);  // released at once
            slot = nullptr;
        }
        tRecentNames.ended = true;
    }
};

}  // namespace

namespace {

// Which fixed name the name is, or -1.
int fixedNameOf(std::string_view name) {
    switch (name.size()) {
        case 1: return name == "?" ? kDocumentName : -1;
        case 4: return name == "text" ? kTextName : -1;
        case 5: return name == "xmlns" ? kNamespaceName : -1;
        case 7: return name == "comment" ? kCommentName : -1;
        default: return -1;
    }
}

// Cheap rather than thorough: it only spreads the names a thread makes over a few slots.
std::size_t slotOf(std::string_view name) {
    std::uint64_t head = 0, tail = 0;
    std::memcpy(&head, name.data(), std::min<std::size_t>(name.size(), 8));
    if (name.size() > 8) std::memcpy(&tail, name.data() + name.size() - 8, 8);
    const std::uint64_t h = (head ^ (tail * 0x9E3779B97F4A7C15ull) ^ name.size()) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(h >> 58);  // 64 slots
}

}  // namespace

ZTXmlElement::NamesRef ZTXmlElement::namesFor(std::string name) {
    if (const int which = fixedNameOf(name); which >= 0) return fixedNames(which);
    RecentNames& recent = tRecentNames;
    if (recent.ended) return NamesRef::adopt(new Names(std::move(name), std::nullopt, std::nullopt, false));
    if (!recent.registered) {
        thread_local RecentNamesRetirement retirement;
        (void)retirement;
        recent.registered = true;
    }
    static_assert(RecentNames::kSlots == 64);
    Names*& slot = recent.slots[slotOf(name)];
    if (slot && slot->name == name && !slot->prefix && !slot->URI) return NamesRef::share(slot);
    NamesRef made = NamesRef::adopt(new Names(std::move(name), std::nullopt, std::nullopt, false));
    NamesRef::adopt(slot);  // the former one's reference, released at once
    slot = NamesRef(made).leak();
    return made;
}

ZTXmlElement::NamesRef ZTXmlElement::namesFor(std::string name, std::optional<std::string> prefix,
                                              std::optional<std::string> URI) {
    if (!prefix && !URI) return namesFor(std::move(name));
    return NamesRef::adopt(new Names(std::move(name), std::move(prefix), std::move(URI), false));
}

ZTXmlElement::ZTXmlElement(Private tag, std::string name, std::int64_t type)
    : ZTXmlElement(tag, namesFor(std::move(name)), type) {}

ZTXmlElement::ZTXmlElement(Private, NamesRef names, std::int64_t type)
    : _type(type), _names(std::move(names)), _contentVersion(gElementVersion.load(std::memory_order_relaxed) + 1) {}

void ZTXmlElement::ExtraDeleter::operator()(Extra* extra) const noexcept {
    if (!extra->carved) {
        delete extra;
        return;
    }
    extra->~Extra();
    ZTXmlNodeArena::deallocate(extra, sizeof(Extra));
}

ZTXmlElement::Extra& ZTXmlElement::carvedExtra() {
    if (!_extra) {
        auto* made = new (ZTXmlNodeArena::allocate(sizeof(Extra), alignof(Extra) > 8 ? 16 : 8)) Extra;
        made->carved = true;
        _extra.reset(made);
    }
    return *_extra;
}

// Above every stamp handed out so far, without taking one: the counter only moves in updateVersion. The repeated
// name found for the former list no longer holds.
void ZTXmlElement::contentChanged() {
    _contentVersion = gElementVersion.load(std::memory_order_relaxed) + 1;
    if (_childIndex.load(std::memory_order_relaxed) & kRepeatedNameTag) _childIndex.store(0, std::memory_order_relaxed);
}

ZTXmlElement::~ZTXmlElement() {
    delete madeChildIndex();
    // Deep chains (programmatic trees) would otherwise recurse once per level through the shared_ptr releases:
    // a child that we hold the last reference to gives its content list to a local stack before it goes, so it
    // is released with nothing below it, and its children are released from the stack in turn.
    if (_children.empty()) return;
    // The walk goes depth first in document order, which is the order parsed nodes lie in memory, so its reads
    // run forward through the blocks. The first level is our own list, released in place (a node whose children
    // are all leaves allocates nothing); each deeper level holds a list taken from a released node and the
    // position of the next child to release there.
    struct Level {
        List list;
        std::size_t next;
    };
    std::vector<Level> deeper;
    std::size_t next = 0;  // in `_children`
    for (;;) {
        List& list = deeper.empty() ? _children : deeper.back().list;
        std::size_t& at = deeper.empty() ? next : deeper.back().next;
        if (at == list.size()) {
            if (deeper.empty()) break;
            deeper.pop_back();
            continue;
        }
        Ref& child = list[at++];
        // Only a node we hold alone is looked into: another holder may be using it on another thread.
        if (child.use_count() != 1 || child->_children.empty()) {
            child.reset();
            continue;
        }
        List grandchildren = std::move(child->_children);
        child.reset();
        deeper.push_back({std::move(grandchildren), 0});  // `list` and `at` are not used past this point
    }
}

// ---- initialisers and factories

ZTXmlElement::Ref ZTXmlElement::create(std::string name, std::int64_t type) {
    return std::make_shared<ZTXmlElement>(Private{}, std::move(name), type);
}

ZTXmlElement::Ref ZTXmlElement::create(std::string name) { return create(std::move(name), ZTXmlNodeKindElement); }

ZTXmlElement::Ref ZTXmlElement::createWithText(std::string text) {
    auto node = std::make_shared<ZTXmlElement>(Private{}, fixedNames(kTextName), ZTXmlNodeKindText);
    node->_value = std::move(text);
    return node;
}

ZTXmlElement::Ref ZTXmlElement::createWithAttribute(std::string name, std::string value) {
    auto node = create(std::move(name), ZTXmlNodeKindAttribute);
    node->_value = std::move(value);
    return node;
}

ZTXmlElement::Ref ZTXmlElement::createWithAttribute(std::string name, std::string value, std::string URI) {
    auto node = std::make_shared<ZTXmlElement>(Private{}, namesFor(std::move(name), std::nullopt, std::move(URI)),
                                               ZTXmlNodeKindAttribute);
    node->_value = std::move(value);
    return node;
}

ZTXmlElement::Ref ZTXmlElement::createWithNamespace(std::optional<std::string> prefix, std::string URI) {
    return std::make_shared<ZTXmlElement>(Private{}, namesFor("xmlns", std::move(prefix), std::move(URI)),
                                          ZTXmlNodeKindNamespace);
}

ZTXmlElement::Ref ZTXmlElement::createWithComment(std::string text) {
    auto node = std::make_shared<ZTXmlElement>(Private{}, fixedNames(kCommentName), ZTXmlNodeKindComment);
    node->_value = std::move(text);
    return node;
}

ZTXmlElement::Ref ZTXmlElement::createWithData(const base::Data& bytes, base::Error* error) {
    return createWithData(bytes.view(), error);
}

ZTXmlElement::Ref ZTXmlElement::createWithXMLString(std::string_view text, base::Error* error) {
    return createWithData(text, error);
}

ZTXmlElement::Ref ZTXmlElement::elementWithName(std::string name) { return create(std::move(name)); }

ZTXmlElement::Ref ZTXmlElement::elementWithName(std::string name, std::string stringValue) {
    auto element = create(std::move(name));
    element->appendOwned(createWithText(std::move(stringValue)));
    return element;
}

ZTXmlElement::Ref ZTXmlElement::commentWithStringValue(std::string text) { return createWithComment(std::move(text)); }

ZTXmlElement::Ref ZTXmlElement::textWithStringValue(std::string text) { return createWithText(std::move(text)); }

ZTXmlElement::Ref ZTXmlElement::attributeWithName(std::string name, std::string value) {
    return createWithAttribute(std::move(name), std::move(value));
}

ZTXmlElement::Ref ZTXmlElement::attributeWithName(std::string name, std::string value, std::string URI) {
    return createWithAttribute(std::move(name), std::move(value), std::move(URI));
}

ZTXmlElement::Ref ZTXmlElement::namespaceWithPrefix(std::optional<std::string> prefix, std::string URI) {
    return createWithNamespace(std::move(prefix), std::move(URI));
}

ZTXmlElement::Ref ZTXmlElement::elementWithXMLString(std::string_view text, base::Error* error) {
    return createWithXMLString(text, error);
}

// ---- class operations

void ZTXmlElement::resetVersion() { gElementVersion.store(0); }

std::int64_t ZTXmlElement::currentVersion() { return gElementVersion.load(); }

std::string ZTXmlElement::localNameForName(std::string_view name) {
    auto colon = name.find(':');
    return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
}

std::optional<std::string> ZTXmlElement::resolvePrefixForURI(std::string_view URI, const ZTXmlElement* node) {
    Ref holder;  // keeps each ancestor alive while it is searched
    while (node) {
        for (const auto& ns : node->namespacesView())
            if (ns->URI() && *ns->URI() == URI) return ns->prefix();
        holder = node->parent();
        node = holder.get();
    }
    return std::nullopt;
}

// ---- children

// ---- the content index

ZTXmlChildIndex* ZTXmlElement::madeChildIndex() const {
    const std::uintptr_t word = _childIndex.load(std::memory_order_acquire);
    return word & kRepeatedNameTag ? nullptr : reinterpret_cast<ZTXmlChildIndex*>(word);
}

const ZTXmlChildIndex* ZTXmlElement::childIndex() const {
    std::uintptr_t expected = _childIndex.load(std::memory_order_acquire);
    if (expected && !(expected & kRepeatedNameTag)) return reinterpret_cast<const ZTXmlChildIndex*>(expected);
    if (_children.size() < kIndexedWidth) return nullptr;
    auto* made = new ZTXmlChildIndex(_children);
    if (_childIndex.compare_exchange_strong(expected, reinterpret_cast<std::uintptr_t>(made), std::memory_order_acq_rel))
        return made;
    delete made;
    return reinterpret_cast<const ZTXmlChildIndex*>(expected);  // another reader's index
}

void ZTXmlElement::dropChildIndex() {
    const std::uintptr_t word = _childIndex.exchange(0, std::memory_order_acq_rel);
    if (!(word & kRepeatedNameTag)) delete reinterpret_cast<ZTXmlChildIndex*>(word);
}

bool ZTXmlElement::knownRepeatedName(const std::string*& name) const {
    const std::uintptr_t word = _childIndex.load(std::memory_order_acquire);
    if (!(word & kRepeatedNameTag)) return false;
    const auto* child = reinterpret_cast<const ZTXmlElement*>(word & ~kRepeatedNameTag);
    name = child ? &child->name() : nullptr;
    return true;
}

void ZTXmlElement::keepRepeatedName(const ZTXmlElement* child) const {
    std::uintptr_t expected = 0;  // an index made meanwhile stays
    _childIndex.compare_exchange_strong(expected, reinterpret_cast<std::uintptr_t>(child) | kRepeatedNameTag,
                                        std::memory_order_acq_rel);
}

ZTXmlElement* ZTXmlElement::nthNamed(std::string_view name, std::size_t ordinal) const {
    if (const auto* index = childIndex()) {
        const auto* nodes = index->nodesNamed(name);
        return nodes && ordinal < nodes->size() ? (*nodes)[ordinal] : nullptr;
    }
    for (const auto& child : _children)
        if (child->name() == name && ordinal-- == 0) return child.get();
    return nullptr;
}

namespace {

ZTXmlElement::Ref refOf(ZTXmlElement* node) {
    return node ? std::static_pointer_cast<ZTXmlElement>(node->shared_from_this()) : nullptr;
}

}  // namespace

ZTXmlElement::Ref ZTXmlElement::elementForName(std::string_view name) const { return refOf(firstNamed(name)); }

ZTXmlElement::Ref ZTXmlElement::elementForName(std::string_view name, std::size_t ordinal) const {
    return refOf(nthNamed(name, ordinal));
}

std::size_t ZTXmlElement::countForName(std::string_view name) const {
    if (const auto* index = childIndex()) {
        const auto* nodes = index->nodesNamed(name);
        return nodes ? nodes->size() : 0;
    }
    return static_cast<std::size_t>(
        std::count_if(_children.begin(), _children.end(), [&](const Ref& child) { return child->name() == name; }));
}

void ZTXmlElement::appendOwned(Ref node) {
    node->_parent = weak_from_this();
    switch (node->_type) {
        case ZTXmlNodeKindAttribute: extra().attributes.push_back(std::move(node)); break;
        case ZTXmlNodeKindNamespace: extra().namespaces.push_back(std::move(node)); break;
        default:
            if (auto* index = madeChildIndex()) index->add(node.get());
            _children.push_back(std::move(node));
            contentChanged();
            break;
    }
}

ZTXmlElement::Ref ZTXmlElement::addChild(const Ref& node) {
    if (!node) return nullptr;
    Ref added = node->hasParent() ? node->copyElement() : node;
    appendOwned(added);
    return added;
}

ZTXmlElement::List ZTXmlElement::elementsForName(std::string_view name) const {
    List found;
    if (const auto* index = childIndex()) {
        if (const auto* nodes = index->nodesNamed(name)) {
            found.reserve(nodes->size());
            for (auto* node : *nodes) found.push_back(refOf(node));
        }
        return found;
    }
    for (const auto& child : _children)
        if (child->name() == name) found.push_back(child);
    return found;
}

bool ZTXmlElement::hasElements() const {
    return std::any_of(_children.begin(), _children.end(),
                       [](const Ref& child) { return child->_type != ZTXmlNodeKindText; });
}

ZTXmlElement::List ZTXmlElement::getTextNodes() const {
    List texts;
    for (const auto& child : _children)
        if (child->_type == ZTXmlNodeKindText) texts.push_back(child);
    return texts;
}

void ZTXmlElement::removeTextNodes() {
    auto* index = madeChildIndex();
    if (std::erase_if(_children, [index](const Ref& child) {
            if (child->_type != ZTXmlNodeKindText) return false;
            if (index) index->remove(child.get());
            return true;
        }))
        contentChanged();
}

void ZTXmlElement::replaceNodes(const List& nodes) {
    if (&nodes == &_children) {  // our own list (contentView()): take it apart as a copy
        replaceNodes(List(nodes));
        return;
    }
    dropChildIndex();
    _children.clear();
    contentChanged();
    _children.reserve(nodes.size());
    for (const auto& node : nodes) addChild(node);
}

void ZTXmlElement::replaceAttributes(const List& nodes) {
    if (_extra && &nodes == &_extra->attributes) {
        replaceAttributes(List(nodes));
        return;
    }
    if (_extra) _extra->attributes.clear();
    if (!nodes.empty()) extra().attributes.reserve(nodes.size());
    for (const auto& node : nodes) addChild(node);
}

ZTXmlElement::Ref ZTXmlElement::attributeForName(std::string_view name) const {
    for (const auto& attribute : attributesView())
        if (attribute->name() == name) return attribute;
    return nullptr;
}

namespace {

}  // namespace

// The node alone: name, kind, value, version, prefix and URI (the copy shares the names); no lists.
ZTXmlElement::Ref ZTXmlElement::shallowCopy(const ZTXmlElement& from) {
    // A plain element also for a document: the copy keeps ZTXmlNodeKindDocument but is no ZTXmlDocument.
    auto copy = std::make_shared<ZTXmlElement>(Private{}, from._names, from._type);
    copy->_value = from._value;
    copy->setVersion(from.version());
    return copy;
}

ZTXmlElement::Ref ZTXmlElement::copyElement() const {
    // Iterative: a tree may be deeper than the stack has room for.
    auto root = shallowCopy(*this);
    std::vector<std::pair<const ZTXmlElement*, ZTXmlElement*>> pending{{this, root.get()}};
    while (!pending.empty()) {
        // Plain variables, not a structured binding: clang 14 cannot capture a binding in the lambda below.
        const ZTXmlElement* from = pending.back().first;
        ZTXmlElement* to = pending.back().second;
        pending.pop_back();
        auto copyList = [&](const List& list) {
            for (const auto& node : list) {
                auto copy = shallowCopy(*node);
                if (!node->_children.empty() || node->_extra) pending.emplace_back(node.get(), copy.get());
                to->appendOwned(std::move(copy));
            }
        };
        if (from->_extra) {
            to->extra().attributes.reserve(from->_extra->attributes.size());
            copyList(from->_extra->attributes);
        }
        to->_children.reserve(from->_children.size());
        copyList(from->_children);
        if (from->_extra) {
            to->extra().namespaces.reserve(from->_extra->namespaces.size());
            copyList(from->_extra->namespaces);
        }
    }
    return root;
}

void ZTXmlElement::removeAll() {
    dropChildIndex();
    _children.clear();
    contentChanged();
    if (_extra) {
        _extra->attributes.clear();
        _extra->namespaces.clear();
    }
}

void ZTXmlElement::addTextContent(std::string text) { appendOwned(createWithText(std::move(text))); }

std::optional<std::string> ZTXmlElement::getText() const {
    std::optional<std::string> text;
    for (const auto& child : _children) {
        if (child->_type != ZTXmlNodeKindText) continue;
        if (!text) text.emplace();
        if (child->_value) text->append(*child->_value);
    }
    return text;
}

std::optional<std::string> ZTXmlElement::getChildText(std::string_view name) const {
    auto child = childForName(name);
    if (!child) return std::nullopt;
    return child->stringValue();
}

namespace {

// An element's own value, then the string value of each child in order (comments and documents have none).
// Iterative, in document order.
void appendSubtreeText(const ZTXmlElement& element, std::string& out) {
    if (element.value()) out.append(*element.value());
    std::vector<std::pair<const ZTXmlElement::List*, std::size_t>> pending{{&element.contentView(), 0}};
    while (!pending.empty()) {
        auto& [list, next] = pending.back();
        if (next == list->size()) {
            pending.pop_back();
            continue;
        }
        const auto& child = (*list)[next++];
        if (child->type() == ZTXmlNodeKindElement) {
            if (child->value()) out.append(*child->value());
            pending.emplace_back(&child->contentView(), 0);
        } else if (child->type() == ZTXmlNodeKindText && child->value()) {
            out.append(*child->value());
        }
    }
}

}  // namespace

std::optional<std::string> ZTXmlElement::stringValue() const {
    switch (_type) {
        case ZTXmlNodeKindNamespace: return URI();
        case ZTXmlNodeKindAttribute:
        case ZTXmlNodeKindText: return _value;
        case ZTXmlNodeKindElement: {
            std::string text;
            appendSubtreeText(*this, text);
            return text;
        }
        default: return std::nullopt;
    }
}

void ZTXmlElement::setStringValue(std::string value) {
    switch (_type) {
        case ZTXmlNodeKindNamespace: setURI(std::move(value)); break;
        case ZTXmlNodeKindAttribute:
        case ZTXmlNodeKindText: _value = std::move(value); break;
        case ZTXmlNodeKindElement:
            dropChildIndex();
            _children.clear();
            appendOwned(createWithText(std::move(value)));
            break;
        default: break;
    }
}

namespace {

void eraseIdentity(ZTXmlElement::List& list, const ZTXmlElement* node) {
    auto it = std::find_if(list.begin(), list.end(), [node](const ZTXmlElement::Ref& n) { return n.get() == node; });
    if (it != list.end()) list.erase(it);
}

}  // namespace

void ZTXmlElement::removeAttribute(const ZTXmlElement* node) {
    if (_extra) eraseIdentity(_extra->attributes, node);
}
void ZTXmlElement::removeNamespace(const ZTXmlElement* node) {
    if (_extra) eraseIdentity(_extra->namespaces, node);
}
void ZTXmlElement::removeChild(const ZTXmlElement* node) {
    auto it = std::find_if(_children.begin(), _children.end(), [node](const Ref& n) { return n.get() == node; });
    if (it == _children.end()) return;
    if (auto* index = madeChildIndex()) index->remove(it->get());
    _children.erase(it);
    contentChanged();
}

void ZTXmlElement::detachChild(const ZTXmlElement* node) {
    if (!node) return;
    switch (node->_type) {
        case ZTXmlNodeKindAttribute: removeAttribute(node); break;
        case ZTXmlNodeKindNamespace: removeNamespace(node); break;
        // Text and comment nodes leave their parent too: leaving them in the list with a cleared parent link
        // would break the rule that a node sits in the list of the parent it names.
        default: removeChild(node); break;
    }
}

void ZTXmlElement::detach() {
    Ref formerParent = parent();
    _parent.reset();
    if (!formerParent) return;
    Ref self = std::static_pointer_cast<ZTXmlElement>(shared_from_this());  // alive while the list lets go
    formerParent->detachChild(this);
}

void ZTXmlElement::removeChildAtIndex(std::size_t index) {
    if (index >= _children.size()) return;
    if (auto* childIndex = madeChildIndex()) childIndex->remove(_children[index].get());
    _children.erase(_children.begin() + static_cast<std::ptrdiff_t>(index));
    contentChanged();
}

void ZTXmlElement::setName(std::string name) {
    // The parent finds its content by name; the node keeps its place, so the parent's index is made anew.
    if (auto formerParent = parent()) {
        formerParent->dropChildIndex();
        formerParent->contentChanged();
    }
    _names = namesFor(std::move(name), _names->prefix, _names->URI);
}

void ZTXmlElement::setPrefix(std::optional<std::string> prefix) {
    if (prefix != _names->prefix) _names = namesFor(_names->name, std::move(prefix), _names->URI);
}

void ZTXmlElement::setURI(std::optional<std::string> URI) {
    if (URI != _names->URI) _names = namesFor(_names->name, _names->prefix, std::move(URI));
}

void ZTXmlElement::setType(std::int64_t type) {
    if (auto formerParent = parent()) {
        formerParent->dropChildIndex();
        formerParent->contentChanged();
    }
    _type = type;
}

std::size_t ZTXmlElement::level() const {
    std::size_t levels = _type == ZTXmlNodeKindDocument ? 0 : 1;
    for (Ref ancestor = parent(); ancestor; ancestor = ancestor->parent())
        if (ancestor->_type != ZTXmlNodeKindDocument) ++levels;
    return levels;
}

ZTXmlElement::List ZTXmlElement::children() const {
    List elements;
    elements.reserve(_children.size());
    for (const auto& child : _children)
        if (child->_type != ZTXmlNodeKindText) elements.push_back(child);
    return elements;
}

std::string ZTXmlElement::localName() const {
    if (_type == ZTXmlNodeKindNamespace) return prefix().value_or(std::string());
    return localNameForName(name());
}

// ---- versions

std::int64_t ZTXmlElement::updateVersion() {
    const std::int64_t version = gElementVersion.fetch_add(1) + 1;
    setVersion(version);
    for (Ref ancestor = parent(); ancestor; ancestor = ancestor->parent()) ancestor->setVersion(version);
    return version;
}

void ZTXmlElement::setVersionRecursive(std::int64_t version) {
    // Iterative: state trees can be deep, and this runs on every insertion.
    std::vector<ZTXmlElement*> pending{this};
    while (!pending.empty()) {
        ZTXmlElement* node = pending.back();
        pending.pop_back();
        node->setVersion(version);
        for (const auto& attribute : node->attributesView()) attribute->setVersion(version);
        for (const auto& ns : node->namespacesView()) ns->setVersion(version);
        for (const auto& child : node->_children) pending.push_back(child.get());
    }
}

}  // namespace zentile
