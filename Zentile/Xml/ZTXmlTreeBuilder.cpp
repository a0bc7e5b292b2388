#include "Zentile/Xml/ZTXmlTreeBuilder.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

#include "Zentile/Xml/ZTXmlNodeArena.h"

namespace zentile {

namespace {

std::once_flag gLibraryInit;

// Received text must never make the parser open a file or a URL.
xmlParserInputPtr refuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void initLibrary() {
    std::call_once(gLibraryInit, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuseExternalEntity);
    });
}

void setError(base::Error* out, long long code, std::string description = {}) {
    if (!out) return;
    base::Error error;
    error.domain = ZTXMLErrorDomain;
    error.code = code;
    error.localizedDescription = std::move(description);
    *out = std::move(error);
}

inline const char* chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// The library's own bound on a text node that grows by merging pieces (text around references), without
// XML_PARSE_HUGE, which we never set. Its tree cut such a node at the bound, dropped the rest of the document
// and still reported success; a text that arrives in one piece has no bound there.
constexpr std::size_t kMaximumTextLength = 10000000;

// libxml2 decides whether blank text between elements is ignorable by looking at the node it would be building:
// whether it has children yet, and whether its first and last children are text. We build no library tree, so
// each open element has a stand-in node that answers those questions; these are the children it points at.
xmlNode gTextChild = [] {
    xmlNode node{};
    node.type = XML_TEXT_NODE;
    return node;
}();
xmlNode gCDataChild = [] {
    xmlNode node{};
    node.type = XML_CDATA_SECTION_NODE;
    return node;
}();
xmlNode gOtherChild = [] {
    xmlNode node{};
    node.type = XML_ELEMENT_NODE;
    return node;
}();

}  // namespace

struct ZTXmlTreeBuilder::Sax {
    enum class Kind { None, Text, CData, Other };

    struct Frame {
        ZTXmlElement* element = nullptr;  // owned by its Ref in `pending` (the root by `root`)
        std::size_t firstChild = 0;       // where its children start in `pending`
        Kind lastKind = Kind::None;
        xmlNode standIn{};  // what the library's blank rule reads (see gTextChild)
    };

    xmlParserCtxtPtr ctxt = nullptr;
    Ref root;
    // The open elements, innermost at depth - 1. Frames stay when their element closes and are taken again by the
    // next element at that depth, so opening one only resets what the last one left.
    std::vector<Frame> frames;
    std::size_t depth = 0;
    std::vector<Ref> pending;  // the children of the open elements, innermost last
    bool sawDoctype = false;
    bool usesXmlPrefix = false;
    bool failed = false;  // out of memory or a text node beyond the bound: the parse was stopped
    std::string failure;
    int badKind = 0;  // the library node kind of the first unsupported node inside the root
    std::string firstError;
    std::optional<std::string> version;
    std::optional<std::string> encoding;

    static Sax& of(void* context) {
        return *static_cast<Sax*>(static_cast<xmlParserCtxtPtr>(context)->_private);
    }

    static Ref makeNode(ZTXmlElement::NamesRef names, std::int64_t kind) {
        return std::allocate_shared<ZTXmlElement>(ZTXmlNodeArena::Allocator<ZTXmlElement>{}, ZTXmlElement::Private{},
                                                  std::move(names), kind);
    }

    // The names of this document, found by the library's own strings: its dictionary gives one pointer for each
    // distinct name, prefix and URI, so each name, prefix and URI the document uses together is made once and its
    // nodes share it.
    enum class NameForm { Node, Namespace };
    struct NameSlot {
        const xmlChar* local = nullptr;
        const xmlChar* prefix = nullptr;
        const xmlChar* URI = nullptr;
        NameForm form = NameForm::Node;
        ZTXmlElement::NamesRef names;
    };
    std::vector<NameSlot> nameSlots;
    std::size_t nameCount = 0;
    ZTXmlElement::NamesRef textNames = ZTXmlElement::namesFor("text");
    ZTXmlElement::NamesRef commentNames = ZTXmlElement::namesFor("comment");

    static std::size_t nameHash(const xmlChar* local, const xmlChar* prefix, const xmlChar* URI, NameForm form) {
        auto bits = [](const void* p) { return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(p)); };
        std::size_t h = bits(local) * 0x9E3779B97F4A7C15ull;
        h ^= bits(prefix) * 0xC2B2AE3D27D4EB4Full + (h >> 29);
        h ^= bits(URI) * 0x165667B19E3779F9ull + (h >> 31) + static_cast<std::size_t>(form);
        return h ^ (h >> 32);
    }

    NameSlot* findNameSlot(const xmlChar* local, const xmlChar* prefix, const xmlChar* URI, NameForm form) {
        const std::size_t mask = nameSlots.size() - 1;
        for (std::size_t at = nameHash(local, prefix, URI, form) & mask;; at = (at + 1) & mask) {
            NameSlot& slot = nameSlots[at];
            if (!slot.names ||
                (slot.local == local && slot.prefix == prefix && slot.URI == URI && slot.form == form))
                return &slot;
        }
    }

    // An element's or attribute's names: an undeclared prefix stays part of the name, as in the library's tree;
    // a declared one goes with its URI. A namespace declaration's: "xmlns", the declared prefix and the URI.
    ZTXmlElement::NamesRef namesOf(const xmlChar* local, const xmlChar* prefix, const xmlChar* URI, NameForm form) {
        if (nameSlots.empty()) nameSlots.resize(256);
        NameSlot* slot = findNameSlot(local, prefix, URI, form);
        if (slot->names) return slot->names;
        if (form == NameForm::Namespace)
            slot->names = ZTXmlElement::namesFor("xmlns", prefix ? std::optional<std::string>(chars(prefix)) : std::nullopt,
                                                 std::string(URI ? chars(URI) : ""));
        else if (prefix && !URI)
            slot->names = ZTXmlElement::namesFor(std::string(chars(prefix)) + ":" + chars(local));
        else
            slot->names = ZTXmlElement::namesFor(chars(local), prefix ? std::optional<std::string>(chars(prefix)) : std::nullopt,
                                                 URI ? std::optional<std::string>(chars(URI)) : std::nullopt);
        slot->local = local;
        slot->prefix = prefix;
        slot->URI = URI;
        slot->form = form;
        ZTXmlElement::NamesRef names = slot->names;
        if (++nameCount * 2 > nameSlots.size()) {
            std::vector<NameSlot> former(nameSlots.size() * 2);
            former.swap(nameSlots);
            for (auto& old : former)
                if (old.names) *findNameSlot(old.local, old.prefix, old.URI, old.form) = std::move(old);
        }
        return names;
    }

    void stop(std::string reason) {
        if (!failed) failure = std::move(reason);
        failed = true;
        xmlStopParser(ctxt);
    }

    // Runs one callback's work; nothing may unwind through the library's C frames.
    template <class Work>
    static void guarded(void* context, Work work) {
        Sax& sax = of(context);
        if (sax.failed) return;
        try {
            work(sax);
        } catch (const std::bad_alloc&) {
            sax.stop("Out of memory while parsing");
        } catch (const std::exception& exception) {
            sax.stop(std::string("Unable to build the tree: ") + exception.what());
        }
    }

    static xmlNode* standInChild(Kind kind) {
        return kind == Kind::Text ? &gTextChild : kind == Kind::CData ? &gCDataChild : &gOtherChild;
    }

    Frame& innermost() { return frames[depth - 1]; }

    void addChild(Ref node, Kind kind) {
        Frame& frame = innermost();
        if (!frame.standIn.children) frame.standIn.children = standInChild(kind);
        frame.standIn.last = standInChild(kind);
        frame.lastKind = kind;
        pending.push_back(std::move(node));
    }

    void pushElement(Ref element) {
        ZTXmlElement* raw = element.get();
        if (depth == 0)
            root = std::move(element);
        else
            addChild(std::move(element), Kind::Other);
        if (depth == frames.size()) {
            frames.emplace_back();
            frames.back().standIn.type = XML_ELEMENT_NODE;
        }
        Frame& frame = frames[depth++];
        frame.element = raw;
        frame.firstChild = pending.size();
        frame.lastKind = Kind::None;
        frame.standIn.children = nullptr;
        frame.standIn.last = nullptr;
        ctxt->node = &frame.standIn;  // `frames` may have moved
    }

    void popElement() {
        Frame& frame = innermost();
        ZTXmlElement& element = *frame.element;
        const std::size_t count = pending.size() - frame.firstChild;
        if (count) {
            const auto first = pending.begin() + static_cast<std::ptrdiff_t>(frame.firstChild);
            const std::weak_ptr<base::Object> parent = element.weak_from_this();
            for (auto child = first; child != pending.end(); ++child) (*child)->_parent = parent;
            // One allocation of the exact size, filled in one pass.
            element._children.assign(std::make_move_iterator(first), std::make_move_iterator(pending.end()));
            pending.erase(first, pending.end());
        }
        --depth;
        ctxt->node = depth == 0 ? nullptr : &innermost().standIn;
    }

    void addText(const xmlChar* text, int length, Kind kind) {
        if (depth == 0) return;
        const auto size = static_cast<std::size_t>(length);
        if (innermost().lastKind == kind) {  // the library merges adjacent text of one kind into one node
            auto& value = *pending.back()->_value;
            if (value.size() + size > kMaximumTextLength)
                return stop("A text node of more than " + std::to_string(kMaximumTextLength) + " bytes");
            value.append(chars(text), size);
            return;
        }
        auto node = makeNode(textNames, ZTXmlNodeKindText);
        node->_value.emplace(chars(text), size);
        addChild(std::move(node), kind);
    }

    // ---- the callbacks

    static void startDocument(void* context) {
        guarded(context, [](Sax& sax) {
            // What the library's tree would have recorded: the declared version ("1.0" without a declaration)
            // and the declared encoding.
            sax.version = sax.ctxt->version ? chars(sax.ctxt->version) : "1.0";
            if (sax.ctxt->encoding) sax.encoding = chars(sax.ctxt->encoding);
        });
    }

    // The library's tree also takes an encoding that became known during the parse.
    static void endDocument(void* context) {
        guarded(context, [](Sax& sax) {
            xmlParserCtxtPtr c = sax.ctxt;
            if (sax.encoding) return;
            if (c->encoding)
                sax.encoding = chars(c->encoding);
            else if (c->inputTab && c->inputNr > 0 && c->inputTab[0] && c->inputTab[0]->encoding)
                sax.encoding = chars(c->inputTab[0]->encoding);
        });
    }

    static void startElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* URI,
                             int namespaceCount, const xmlChar** namespaces, int attributeCount, int,
                             const xmlChar** attributes) {
        guarded(context, [&](Sax& sax) {
            Ref element = makeNode(sax.namesOf(localName, prefix, URI, NameForm::Node), ZTXmlNodeKindElement);
            if (prefix && URI && std::strcmp(chars(prefix), "xml") == 0) sax.usesXmlPrefix = true;
            if (namespaceCount > 0 || attributeCount > 0) {
                auto& extra = element->carvedExtra();
                const std::weak_ptr<base::Object> self = element->weak_from_this();
                extra.namespaces.reserve(static_cast<std::size_t>(namespaceCount));
                for (int i = 0; i < namespaceCount; ++i) {
                    const xmlChar* nsPrefix = namespaces[2 * i];
                    const xmlChar* nsURI = namespaces[2 * i + 1];
                    if (nsPrefix && std::strcmp(chars(nsPrefix), "xml") == 0) continue;  // never a declaration
                    auto ns = makeNode(sax.namesOf(nullptr, nsPrefix, nsURI, NameForm::Namespace),
                                       ZTXmlNodeKindNamespace);
                    ns->_parent = self;
                    extra.namespaces.push_back(std::move(ns));
                }
                extra.attributes.reserve(static_cast<std::size_t>(attributeCount));
                for (int i = 0; i < attributeCount; ++i) {
                    const xmlChar** a = attributes + 5 * i;  // local name, prefix, URI, value, value end
                    Ref attribute = makeNode(sax.namesOf(a[0], a[1], a[1] ? a[2] : nullptr, NameForm::Node),
                                             ZTXmlNodeKindAttribute);
                    if (a[1] && a[2] && std::strcmp(chars(a[1]), "xml") == 0) sax.usesXmlPrefix = true;
                    attribute->_value.emplace(attributeValue(a[3], a[4]));
                    attribute->_parent = self;
                    extra.attributes.push_back(std::move(attribute));
                }
            }
            sax.pushElement(std::move(element));
        });
    }

    // Without entity substitution the library hands over each "&" of an attribute value as "&#38;" (its tree
    // decodes it again); every other reference arrives decoded.
    static std::string attributeValue(const xmlChar* begin, const xmlChar* end) {
        std::string value(chars(begin), static_cast<std::size_t>(end - begin));
        std::size_t at = value.find("&#38;");
        if (at == std::string::npos) return value;
        std::size_t to = at;
        while (at < value.size()) {
            if (value.compare(at, 5, "&#38;") == 0) {
                value[to++] = '&';
                at += 5;
            } else {
                value[to++] = value[at++];
            }
        }
        value.resize(to);
        return value;
    }

    static void endElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
        guarded(context, [](Sax& sax) {
            if (sax.depth) sax.popElement();
        });
    }

    static void characters(void* context, const xmlChar* text, int length) {
        guarded(context, [&](Sax& sax) { sax.addText(text, length, Kind::Text); });
    }

    static void cdataBlock(void* context, const xmlChar* text, int length) {
        guarded(context, [&](Sax& sax) { sax.addText(text, length, Kind::CData); });
    }

    // Distinct from `characters`: the library only applies its blank rule when the two callbacks differ.
    static void ignorableWhitespace(void*, const xmlChar*, int) {}

    static void comment(void* context, const xmlChar* text) {
        guarded(context, [&](Sax& sax) {
            if (!sax.depth) return;  // outside the root element: not part of the tree we give
            auto node = makeNode(sax.commentNames, ZTXmlNodeKindComment);
            node->_value.emplace(text ? chars(text) : "");
            sax.addChild(std::move(node), Kind::Other);
        });
    }

    static void processingInstruction(void* context, const xmlChar*, const xmlChar*) {
        guarded(context, [](Sax& sax) {
            if (sax.depth && !sax.badKind) sax.badKind = XML_PI_NODE;
        });
    }

    static void reference(void* context, const xmlChar*) {
        guarded(context, [](Sax& sax) {
            if (sax.depth && !sax.badKind) sax.badKind = XML_ENTITY_REF_NODE;
        });
    }

    // Called at "<!DOCTYPE", before any declaration of the internal subset is read: a document type declaration
    // is where entities come from, so the parse stops right there.
    static void refuseDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
        auto ctxt = static_cast<xmlParserCtxtPtr>(context);
        if (auto* sax = static_cast<Sax*>(ctxt->_private)) sax->sawDoctype = true;
        xmlStopParser(ctxt);
    }

    // Errors are returned, never printed. The first one is kept as libxml2 words it, with line and column; the
    // library's excerpt of the document around the error is not taken (received text may carry patient data).
    static void keepFirstError(void* context, xmlErrorPtr error) {
        auto ctxt = static_cast<xmlParserCtxtPtr>(context);
        auto* sax = ctxt ? static_cast<Sax*>(ctxt->_private) : nullptr;
        if (!sax || !error || error->level < XML_ERR_ERROR || !sax->firstError.empty()) return;
        try {
            std::string message = error->message ? error->message : "";
            while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
            if (message.empty()) message = "libxml2 error " + std::to_string(error->code);
            sax->firstError = message + " (line " + std::to_string(error->line) + ", column " +
                              std::to_string(error->int2) + ")";
        } catch (const std::exception&) {
            sax->firstError = "libxml2 error";
        }
    }

    void install() {
        xmlSAXHandler& h = *ctxt->sax;
        h.internalSubset = refuseDoctype;
        h.externalSubset = nullptr;
        h.startDocument = startDocument;
        h.endDocument = endDocument;
        h.startElement = nullptr;
        h.endElement = nullptr;
        h.startElementNs = startElement;
        h.endElementNs = endElement;
        h.characters = characters;
        h.cdataBlock = cdataBlock;
        h.ignorableWhitespace = ignorableWhitespace;
        h.comment = comment;
        h.processingInstruction = processingInstruction;
        h.reference = reference;
        h.serror = keepFirstError;
        h.warning = nullptr;
        h.error = nullptr;
        h.initialized = XML_SAX2_MAGIC;
    }
};

ZTXmlTreeBuilder::Ref ZTXmlTreeBuilder::parse(std::string_view bytes, base::Error* error, ZTXmlElement* document) {
    if (bytes.empty()) {
        setError(error, ZTXMLErrorEmptyInput);
        return nullptr;
    }
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        setError(error, ZTXMLErrorParseFailed, "The document is too large");
        return nullptr;
    }
    initLibrary();
    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size()));
    if (!ctxt) {
        setError(error, ZTXMLErrorParseFailed, "Unable to create a parser context");
        return nullptr;
    }
    Sax sax;
    sax.ctxt = ctxt;
    sax.frames.reserve(16);  // room for common nesting without regrowing
    sax.pending.reserve(64);
    // Namespaces on, no entity substitution, no DTD loading or validation, no network; blank text that the
    // library classes as ignorable between elements produces no node. These are options of this context only.
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    ctxt->_private = &sax;
    ctxt->userData = ctxt;  // what the callbacks receive
    ctxt->vctxt.error = nullptr;
    ctxt->vctxt.warning = nullptr;
    sax.install();

    xmlParseDocument(ctxt);
    const bool wellFormed = ctxt->wellFormed != 0;
    // The library reads a NUL byte as the end of its input: a document that is complete before one would be taken
    // without what follows it. Whatever it left unread (in the text as it decoded it) can only be behind a NUL.
    const bool stoppedAtNul = ctxt->input && ctxt->input->cur && ctxt->input->end && ctxt->input->cur < ctxt->input->end;
    ctxt->node = nullptr;  // a stand-in of ours, not the library's
    ctxt->_private = nullptr;
    if (ctxt->myDoc) {  // never made by our callbacks; freed all the same should the library make one
        xmlFreeDoc(ctxt->myDoc);
        ctxt->myDoc = nullptr;
    }
    xmlFreeParserCtxt(ctxt);

    if (sax.sawDoctype) {
        setError(error, ZTXMLErrorParseFailed, "Document type declarations are not accepted");
        return nullptr;
    }
    if (sax.failed) {
        setError(error, ZTXMLErrorParseFailed, sax.failure);
        return nullptr;
    }
    if (wellFormed && stoppedAtNul) {
        setError(error, ZTXMLErrorParseFailed, "The document holds a NUL byte");
        return nullptr;
    }
    if (!wellFormed || !sax.root || sax.depth) {
        setError(error, ZTXMLErrorParseFailed,
                 sax.firstError.empty() ? std::string("The document has no root element") : sax.firstError);
        return nullptr;
    }
    if (sax.badKind) {
        setError(error, ZTXMLErrorParseFailed,
                 "Support for node type " + std::to_string(sax.badKind) + " not implemented!");
        return nullptr;
    }
    if (document) {
        if (sax.version) document->appendOwned(ZTXmlElement::createWithAttribute("version", *sax.version));
        if (sax.encoding) document->appendOwned(ZTXmlElement::createWithAttribute("encoding", *sax.encoding));
        // The library keeps the predefined xml namespace on its document once the text uses the xml prefix.
        if (sax.usesXmlPrefix)
            document->appendOwned(ZTXmlElement::createWithNamespace("xml", "http://www.w3.org/XML/1998/namespace"));
        document->appendOwned(sax.root);
    }
    return std::move(sax.root);
}

}  // namespace zentile
