#pragma once
// The document node: kind ZTXmlNodeKindDocument, named "?", whose first child is the root element. A parsed
// document carries the XML declaration's version and (when declared) encoding as attribute nodes "version" and
// "encoding".
//
// Parsing (ZTXmlTreeBuilder) runs libxml2 on the bytes with a parser context of its own (no process-wide switch
// is touched) and builds ZTXmlElement nodes from its SAX2 callbacks. Received text never loads a DTD, expands an
// entity or touches the network: a document with a DOCTYPE is refused, and so is a processing instruction or
// entity reference inside the root element. Blank text that the library classes as ignorable between elements is
// dropped; text, CDATA sections (as text) and comments are kept. Every failure is a ZTXMLErrorDomain error,
// never an exception.
#include "Zentile/Xml/ZTXmlElement.h"

namespace zentile {

class ZTXmlDocument : public ZTXmlElement {
public:
    using DocumentRef = std::shared_ptr<ZTXmlDocument>;

    ZTXmlDocument(Private);  // use the factories

    static DocumentRef document();                                 // an empty document node
    static DocumentRef createWithString(std::string_view text);    // initWithString: (no error out)
    static DocumentRef createWithData(std::string_view bytes, base::Error* error = nullptr);
    static DocumentRef createWithData(const base::Data& bytes, base::Error* error = nullptr);
    // An empty document whose only child is the element (a copy when the element already has a parent).
    static DocumentRef createWithRootElement(const Ref& element);
    static DocumentRef documentWithString(std::string_view text) { return createWithString(text); }
    static DocumentRef documentWithData(std::string_view bytes, base::Error* error = nullptr) {
        return createWithData(bytes, error);
    }

    // The first child, or null.
    Ref root() const { return childCount() ? childAtIndex(0) : nullptr; }
    Ref rootElement() const { return root(); }
};

}  // namespace zentile
