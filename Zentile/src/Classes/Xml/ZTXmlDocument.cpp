#include "Xml/ZTXmlDocument.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <climits>
#include <cstring>
#include <mutex>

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

// Per-parse state, reached from the SAX callbacks through the context's _private pointer.
struct ParseGuard {
    bool sawDoctype = false;
    std::string firstError;  // libxml2's own words for the first error, with its place
};

// Called at "<!DOCTYPE", before any declaration of the internal subset is read: a document type declaration is
// where entities come from, so the parse stops right there.
void refuseDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto ctxt = static_cast<xmlParserCtxtPtr>(context);
    if (auto guard = static_cast<ParseGuard*>(ctxt->_private)) guard->sawDoctype = true;
    xmlStopParser(ctxt);
}

// Errors are returned, never printed. The first one is kept as libxml2 words it, with line and column; the
// library's excerpt of the document around the error is not taken (received text may carry patient data).
void keepFirstError(void* context, xmlErrorPtr error) {
    auto ctxt = static_cast<xmlParserCtxtPtr>(context);
    auto guard = ctxt ? static_cast<ParseGuard*>(ctxt->_private) : nullptr;
    if (!guard || !error || error->level < XML_ERR_ERROR || !guard->firstError.empty()) return;
    std::string message = error->message ? error->message : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    if (message.empty()) message = "libxml2 error " + std::to_string(error->code);
    guard->firstError = message + " (line " + std::to_string(error->line) + ", column " +
                        std::to_string(error->int2) + ")";
}

base::Error makeError(long long code, std::string description = {}) {
    base::Error error;
    error.domain = ZTXMLErrorDomain;
    error.code = code;
    error.localizedDescription = std::move(description);
    return error;
}

void setError(base::Error* out, long long code, std::string description = {}) {
    if (out) *out = makeError(code, std::move(description));
}

// Owns a parsed library document for the length of one copy.
struct DocHolder {
    xmlDocPtr doc = nullptr;
    ~DocHolder() {
        if (doc) xmlFreeDoc(doc);
    }
};

// Parses one document from memory with a context of its own. Null (and the error) on failure.
xmlDocPtr parseLibraryDocument(std::string_view bytes, base::Error* error) {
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
    ParseGuard guard;
    ctxt->_private = &guard;
    ctxt->sax->internalSubset = refuseDoctype;
    ctxt->sax->serror = keepFirstError;
    ctxt->userData = ctxt;  // what the error callback receives
    ctxt->sax->warning = nullptr;
    ctxt->sax->error = nullptr;
    ctxt->vctxt.error = nullptr;
    ctxt->vctxt.warning = nullptr;
    // Namespaces on, no entity substitution, no DTD loading or validation, no network; blank text that the
    // library classes as ignorable between elements produces no node. These are options of this context only.
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOBLANKS);

    xmlParseDocument(ctxt);
    xmlDocPtr doc = ctxt->myDoc;
    const bool wellFormed = ctxt->wellFormed != 0;
    ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt);

    if (guard.sawDoctype || (doc && (doc->intSubset || doc->extSubset))) {
        if (doc) xmlFreeDoc(doc);
        setError(error, ZTXMLErrorParseFailed, "Document type declarations are not accepted");
        return nullptr;
    }
    if (!wellFormed || !doc || !xmlDocGetRootElement(doc)) {
        if (doc) xmlFreeDoc(doc);
        setError(error, ZTXMLErrorParseFailed,
                 guard.firstError.empty() ? std::string("The document has no root element") : guard.firstError);
        return nullptr;
    }
    return doc;
}

inline const char* chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

}  // namespace

// Copies libxml2 nodes into ZTXmlElement nodes (a friend: it fills fields directly, this is the hot path of
// every received document).
class ZTXmlTreeBuilder {
public:
    using Ref = ZTXmlElement::Ref;

    static Ref makeNode(const char* name, std::int64_t kind) {
        return std::make_shared<ZTXmlElement>(ZTXmlElement::Private{}, std::string(name), kind);
    }

    static void populateNamespaces(xmlNodePtr node, ZTXmlElement& destination) {
        for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next) addNamespace(ns, destination);
    }

    static void addNamespace(xmlNsPtr ns, ZTXmlElement& destination) {
        auto nsNode = makeNode("xmlns", ZTXmlNodeKindNamespace);
        auto& extra = nsNode->extra();
        if (ns->prefix) extra.prefix.emplace(chars(ns->prefix));
        extra.URI.emplace(ns->href ? chars(ns->href) : "");
        destination.appendOwned(std::move(nsNode));
    }

    static void populateAttributes(xmlNodePtr node, ZTXmlElement& destination) {
        for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
            auto attrNode = makeNode(chars(attribute->name), ZTXmlNodeKindAttribute);
            xmlNodePtr first = attribute->children;
            if (first && (first->type == XML_TEXT_NODE || first->type == XML_CDATA_SECTION_NODE) && first->content)
                attrNode->_value.emplace(chars(first->content));
            else
                attrNode->_value.emplace();
            if (attribute->ns) {
                auto& extra = attrNode->extra();
                if (attribute->ns->prefix) extra.prefix.emplace(chars(attribute->ns->prefix));
                if (attribute->ns->href) extra.URI.emplace(chars(attribute->ns->href));
            }
            destination.appendOwned(std::move(attrNode));
        }
    }

    // Copies `node` and its subtree into `destination`. False, with the library kind in `badKind`, for a node
    // kind that has no counterpart (processing instruction, entity reference, ...).
    static bool copyTree(xmlNodePtr node, ZTXmlElement& destination, int& badKind) {
        Ref copy;
        switch (node->type) {
            case XML_ELEMENT_NODE: copy = makeNode(chars(node->name), ZTXmlNodeKindElement); break;
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE: {
                auto text = makeNode("text", ZTXmlNodeKindText);
                text->_value.emplace(node->content ? chars(node->content) : "");
                destination.appendOwned(std::move(text));
                return true;
            }
            case XML_COMMENT_NODE: {
                auto comment = makeNode("comment", ZTXmlNodeKindComment);
                comment->_value.emplace(node->content ? chars(node->content) : "");
                destination.appendOwned(std::move(comment));
                return true;
            }
            default: badKind = static_cast<int>(node->type); return false;
        }
        if (node->ns) {
            auto& extra = copy->extra();
            if (node->ns->prefix) extra.prefix.emplace(chars(node->ns->prefix));
            if (node->ns->href) extra.URI.emplace(chars(node->ns->href));
        }
        populateNamespaces(node, *copy);
        populateAttributes(node, *copy);
        std::size_t count = 0;
        for (xmlNodePtr child = node->children; child; child = child->next) ++count;
        copy->_children.reserve(count);
        ZTXmlElement& parent = *copy;
        destination.appendOwned(std::move(copy));
        for (xmlNodePtr child = node->children; child; child = child->next)
            if (!copyTree(child, parent, badKind)) return false;
        return true;
    }

    static bool copyRoot(xmlDocPtr doc, ZTXmlElement& destination, base::Error* error) {
        int badKind = 0;
        if (copyTree(xmlDocGetRootElement(doc), destination, badKind)) return true;
        setError(error, ZTXMLErrorParseFailed, "Support for node type " + std::to_string(badKind) + " not implemented!");
        return false;
    }
};

ZTXmlElement::Ref ZTXmlElement::createWithData(std::string_view bytes, base::Error* error) {
    DocHolder holder{parseLibraryDocument(bytes, error)};
    if (!holder.doc) return nullptr;
    // A scratch parent receives the copy; the root is then detached from it.
    auto scratch = create("docroot");
    if (!ZTXmlTreeBuilder::copyRoot(holder.doc, *scratch, error)) return nullptr;
    Ref root = scratch->childAtIndex(0);
    root->detach();
    return root;
}

// ---- ZTXmlDocument

ZTXmlDocument::ZTXmlDocument(Private tag) : ZTXmlElement(tag, "?", ZTXmlNodeKindDocument) {}

ZTXmlDocument::DocumentRef ZTXmlDocument::document() { return std::make_shared<ZTXmlDocument>(Private{}); }

ZTXmlDocument::DocumentRef ZTXmlDocument::createWithString(std::string_view text) {
    return createWithData(text, nullptr);
}

ZTXmlDocument::DocumentRef ZTXmlDocument::createWithData(const base::Data& bytes, base::Error* error) {
    return createWithData(bytes.view(), error);
}

ZTXmlDocument::DocumentRef ZTXmlDocument::createWithData(std::string_view bytes, base::Error* error) {
    DocHolder holder{parseLibraryDocument(bytes, error)};
    if (!holder.doc) return nullptr;
    auto document = ZTXmlDocument::document();
    if (holder.doc->version) document->appendOwned(createWithAttribute("version", chars(holder.doc->version)));
    if (holder.doc->encoding) document->appendOwned(createWithAttribute("encoding", chars(holder.doc->encoding)));
    // The library keeps the predefined xml namespace here once the text uses the xml prefix.
    for (xmlNsPtr ns = holder.doc->oldNs; ns; ns = ns->next) ZTXmlTreeBuilder::addNamespace(ns, *document);
    if (!ZTXmlTreeBuilder::copyRoot(holder.doc, *document, error)) return nullptr;
    return document;
}

ZTXmlDocument::DocumentRef ZTXmlDocument::createWithRootElement(const Ref& element) {
    auto document = ZTXmlDocument::document();
    document->addChild(element);
    return document;
}
