#pragma once
// The application's own XML reader: it runs libxml2's event (SAX2) interface over a document and builds a tree of
// TreeNode, one node per element, children in document order.
//
// The tree is plain: no namespace processing (a prefixed name such as "a:b" stays as written, and namespace
// declarations are attributes like any other), no comments, no processing instructions, and the character data
// of CDATA sections is not delivered. Received text never loads a DTD, substitutes an entity or touches the
// network: a document with a DOCTYPE is refused, external entities load nothing, and documents longer than
// kMaxDocumentLength bytes or nesting deeper than kMaxDepth elements are refused with an error that says so.
//
// One parser parses one document at a time; every parse starts afresh, so a parser may be reused. Parsing from
// data is synchronous on the calling thread, and different parsers may run on different threads at once. The
// returned document element stays valid after the parser goes; its parent then reads as none. The nodes of one
// document share the memory they were made in, which goes with the last of them: a node kept from a document
// keeps that document's nodes' memory (its texts are its own).
#include <cstddef>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Orvix/XMLReading/TreeNode.h"
#include "platform/base/Data.h"
#include "platform/base/Exception.h"
#include "platform/base/Object.h"
#include "platform/net/URL.h"

namespace orvix {

inline constexpr const char* XMLParserErrorDomain = "XMLParserErrorDomain";
// Codes of the refusals of this parser; libxml2's own error numbers (all below 1000) report malformed text.
inline constexpr long long XMLParserErrorDocumentTooLarge = 1001;
inline constexpr long long XMLParserErrorDocumentTooDeep = 1002;
inline constexpr long long XMLParserErrorDoctypeRefused = 1003;

// Whether the error is one of this parser's refusals (a document too large, too deep, or with a DOCTYPE, as an
// HTML page has) rather than malformed text.
inline bool XMLParserErrorIsRefusal(const base::Error& error) {
    return error.domain == XMLParserErrorDomain && error.code >= XMLParserErrorDocumentTooLarge &&
           error.code <= XMLParserErrorDoctypeRefused;
}

class XMLParser : public base::Object {
public:
    static constexpr std::size_t kMaxDocumentLength = std::size_t{64} << 20;
    static constexpr std::size_t kMaxDepth = 200;

    static std::shared_ptr<XMLParser> create();
    // Where the nodes of one parse live (opaque).
    struct NodeArena;

    // A new empty stack with a new unnamed root on it.
    void initializeXMLParserState();

    // Parses the bytes and answers the document element. None, without parsing, when there are no bytes (a null
    // pointer); none when the text is refused, after one verbose "ERROR" line "XML Parsing Error: <reason>",
    // with the reason in the error when one is asked for.
    std::shared_ptr<TreeNode> parseXMLFileWithData(const base::Data* data, base::Error* error = nullptr);
    std::shared_ptr<TreeNode> parseXMLFileWithData(std::string_view bytes, base::Error* error = nullptr);

    // Fetches the document at a web address with a GET of the application's HTTP client (net::HTTPClient::shared,
    // its cookies and redirects) and parses it; the completion runs on the main thread, once, in a later pass, with
    // the document element or with none. Only http and https addresses are fetched: any other scheme (file: above
    // all, since addresses come from servers) is refused with a log line and never read. A failed request, an
    // answer that is not 2xx, or a document that does not parse gives none (logged), never a half-built tree.
    void parseXMLFileWithURL(const net::URL& url, std::function<void(std::shared_ptr<TreeNode> documentElement)> completion);

    const std::vector<TreeNode::Ref>& stack() const { return _stack; }
    const TreeNode::Ref& root() const { return _root; }

private:
    XMLParser() = default;
    struct SAXContext;

    std::vector<TreeNode::Ref> _stack;
    TreeNode::Ref _root;
    // Element names of the current parse, so that nodes of one name share a copy: a small direct-mapped cache by
    // the address of libxml2's interned local name.
    struct NameSlot {
        const void* address = nullptr;
        std::shared_ptr<const std::string> name;
    };
    std::array<NameSlot, 64> _names;
    // The nodes of the current parse come from one arena that the last of them releases.
    std::shared_ptr<NodeArena> _arena;
    const std::shared_ptr<const std::string>& sharedName(const unsigned char* localname);
};

}  // namespace orvix
