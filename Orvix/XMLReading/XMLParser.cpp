#include "Orvix/XMLReading/XMLParser.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <cstdint>
#include <memory_resource>
#include <mutex>
#include <string>

#include "Orvix/Logging/Logger.h"
#include "platform/base/DispatchQueue.h"
#include "platform/net/HTTPClient.h"

namespace orvix {

namespace {

std::once_flag gLibraryInit;

// Received text must never make the parser open a file or a URL.
xmlParserInputPtr loadNoExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void initLibrary() {
    std::call_once(gLibraryInit, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(loadNoExternalEntity);
    });
}

base::Error parserError(long long code, std::string description) {
    base::Error error;
    error.domain = XMLParserErrorDomain;
    error.code = code;
    error.localizedDescription = std::move(description);
    return error;
}

// libxml2's messages end in a line break.
std::string trimmedMessage(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

inline std::string_view chars(const xmlChar* text, std::size_t length) {
    return {reinterpret_cast<const char*>(text), length};
}
inline std::string_view chars(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view{};
}

}  // namespace

// Nodes of one parse are carved from blocks of one arena and never freed one by one: a list document makes
// hundreds of thousands of them at once and drops them together. Every node's control block holds the arena, so
// it lives until the last node of the parse goes (a node kept from a document keeps that document's blocks).
// Only the parsing thread allocates; releasing frees nothing, so nodes may go on any thread.
struct XMLParser::NodeArena {
    std::pmr::monotonic_buffer_resource resource{std::size_t{64} << 10};
};

namespace {

template <class T>
struct ArenaAllocator {
    using value_type = T;
    std::shared_ptr<XMLParser::NodeArena> arena;

    explicit ArenaAllocator(std::shared_ptr<XMLParser::NodeArena> a) : arena(std::move(a)) {}
    template <class U>
    ArenaAllocator(const ArenaAllocator<U>& other) : arena(other.arena) {}
    T* allocate(std::size_t n) { return static_cast<T*>(arena->resource.allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T*, std::size_t) {}
    template <class U>
    bool operator==(const ArenaAllocator<U>& other) const { return arena == other.arena; }
};

}  // namespace

// What the event callbacks reach through libxml2's user data: the parser's stack and the first refusal.
struct XMLParser::SAXContext {
    XMLParser& parser;
    xmlParserCtxtPtr ctxt = nullptr;
    std::optional<base::Error> failure;

    void fail(base::Error error) {
        if (!failure) failure = std::move(error);
        xmlStopParser(ctxt);
    }

    static SAXContext& of(void* user) { return *static_cast<SAXContext*>(user); }

    static void startElement(void* user, const xmlChar* localname, const xmlChar* prefix, const xmlChar*,
                             int namespaceCount, const xmlChar** namespaces, int attributeCount, int,
                             const xmlChar** attributes) {
        auto& self = of(user);
        auto& stack = self.parser._stack;
        if (stack.size() > kMaxDepth) {
            self.fail(parserError(XMLParserErrorDocumentTooDeep,
                                  "The document nests elements deeper than " + std::to_string(kMaxDepth) + " levels"));
            return;
        }
        auto node = std::allocate_shared<TreeNode>(ArenaAllocator<TreeNode>(self.parser._arena), TreeNode::Private{});
        if (prefix) {
            std::string key(chars(prefix));
            key.push_back(':');
            key.append(chars(localname));
            node->setSharedKey(std::make_shared<const std::string>(std::move(key)));
        } else {
            node->setSharedKey(self.parser.sharedName(localname));
        }

        if (namespaceCount > 0 || attributeCount > 0) {
            TreeNode::Attributes values;
            // Declarations come as (prefix, URI) pairs; without namespace processing they are attributes as written.
            for (int i = 0; i < namespaceCount; ++i) {
                const xmlChar* declared = namespaces[2 * i];
                std::string name = declared ? "xmlns:" + std::string(chars(declared)) : std::string("xmlns");
                values.emplace(std::move(name), std::string(chars(namespaces[2 * i + 1])));
            }
            // Attributes come as (localname, prefix, URI, value, end) with the value not terminated.
            for (int i = 0; i < attributeCount; ++i) {
                const xmlChar** attribute = attributes + 5 * i;
                std::string name;
                if (attribute[1]) {
                    name.append(chars(attribute[1]));
                    name.push_back(':');
                }
                name.append(chars(attribute[0]));
                values.insert_or_assign(std::move(name), std::string(chars(attribute[3], static_cast<std::size_t>(
                                                                                          attribute[4] - attribute[3]))));
            }
            node->setAttributes(std::move(values));
        }
        stack.back()->insertNode(node, stack.back());
        stack.push_back(std::move(node));
    }

    static void endElement(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
        auto& stack = of(user).parser._stack;
        if (stack.size() > 1) stack.pop_back();
    }

    static void characters(void* user, const xmlChar* text, int length) {
        auto& stack = of(user).parser._stack;
        if (length > 0) stack.back()->appendLeafvalue(chars(text, static_cast<std::size_t>(length)));
    }

    static void cdataBlock(void*, const xmlChar*, int) {}

    // At "<!DOCTYPE", before any declaration is read: declarations are where entities come from.
    static void internalSubset(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
        of(user).fail(parserError(XMLParserErrorDoctypeRefused, "Document type declarations are not accepted"));
    }

    static void structuredError(void* user, xmlErrorPtr error) {
        if (!error) return;
        // Undeclared prefixes and odd namespace names are no fault of a tree without namespaces.
        if (error->domain == XML_FROM_NAMESPACE || error->level == XML_ERR_WARNING) return;
        auto& self = of(user);
        if (!self.failure)
            self.failure = parserError(error->code, trimmedMessage(error->message) + " (line " +
                                                        std::to_string(error->line) + ")");
    }
};

std::shared_ptr<XMLParser> XMLParser::create() { return std::shared_ptr<XMLParser>(new XMLParser()); }

const std::shared_ptr<const std::string>& XMLParser::sharedName(const unsigned char* localname) {
    // The address is a cache key only; the name is compared before it is shared.
    const std::uint64_t mixed = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(localname)) * 0x9E3779B97F4A7C15ull;
    auto& slot = _names[(mixed >> 58) % _names.size()];
    if (slot.address != localname || !slot.name || *slot.name != chars(localname)) {
        slot.address = localname;
        slot.name = std::make_shared<const std::string>(chars(localname));
    }
    return slot.name;
}

void XMLParser::initializeXMLParserState() {
    _stack.clear();
    _names = {};
    _arena = std::make_shared<NodeArena>();
    _root = TreeNode::create();
    _stack.push_back(_root);
}

std::shared_ptr<TreeNode> XMLParser::parseXMLFileWithData(const base::Data* data, base::Error* error) {
    if (!data) return nullptr;
    return parseXMLFileWithData(data->view(), error);
}

std::shared_ptr<TreeNode> XMLParser::parseXMLFileWithData(std::string_view bytes, base::Error* error) {
    initializeXMLParserState();
    std::optional<base::Error> failure;
    if (bytes.size() > kMaxDocumentLength) {
        failure = parserError(XMLParserErrorDocumentTooLarge, "The document is longer than " +
                                                                  std::to_string(kMaxDocumentLength) + " bytes");
    } else {
        initLibrary();
        xmlSAXHandler handler{};
        handler.initialized = XML_SAX2_MAGIC;
        handler.startElementNs = SAXContext::startElement;
        handler.endElementNs = SAXContext::endElement;
        handler.characters = SAXContext::characters;
        handler.ignorableWhitespace = SAXContext::characters;
        handler.cdataBlock = SAXContext::cdataBlock;
        handler.internalSubset = SAXContext::internalSubset;
        handler.serror = SAXContext::structuredError;

        SAXContext context{*this, nullptr, std::nullopt};
        xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&handler, &context, nullptr, 0, nullptr);
        if (!ctxt) {
            failure = parserError(XML_ERR_NO_MEMORY, "The parser could not be made");
        } else {
            context.ctxt = ctxt;
            // No entity substitution, no DTD loading or validation, no network; options of this context only.
            xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
            xmlParseChunk(ctxt, bytes.data(), static_cast<int>(bytes.size()), 1);
            const bool wellFormed = ctxt->wellFormed != 0;
            const int code = ctxt->errNo;
            xmlFreeParserCtxt(ctxt);
            _names = {};  // the interned names' addresses die with the context
            _arena.reset();
            failure = std::move(context.failure);
            if (!failure && !wellFormed) failure = parserError(code, "The document is not well-formed");
            if (!failure && _root->children().empty()) failure = parserError(XML_ERR_DOCUMENT_EMPTY, "Document is empty");
        }
    }

    if (failure) {
        Logger::logVerbose("ERROR", "XML Parsing Error: " + failure->localizedDescription);
        if (error) *error = std::move(*failure);
        return nullptr;
    }
    return _root->children().back();
}

void XMLParser::parseXMLFileWithURL(const net::URL& url,
                                    std::function<void(std::shared_ptr<TreeNode> documentElement)> completion) {
    if (!url.isHTTP()) {
        Logger::logError("XML Parsing Error: only web addresses are fetched, not " + url.scheme() + " addresses");
        base::DispatchQueue::main()->async([completion] {
            if (completion) completion(nullptr);
        });
        return;
    }
    auto self = std::static_pointer_cast<XMLParser>(shared_from_this());
    net::HTTPClient::Options options;
    options.handling = net::HTTPResponseHandling::RawChecked;
    net::HTTPClient::shared()->GET(url, {}, std::move(options), [self, url, completion](const net::HTTPResult& result) {
        std::shared_ptr<TreeNode> element;
        if (result.succeeded() && result.body)
            element = self->parseXMLFileWithData(&*result.body);
        else
            Logger::logError("XML Parsing Error: no document from " + url.stringWithoutQuery() + " (" +
                             (result.error ? result.error->domain + " " + std::to_string(result.error->code)
                                           : std::string("no answer")) +
                             ")");
        if (completion) completion(element);
    });
}

}  // namespace orvix
