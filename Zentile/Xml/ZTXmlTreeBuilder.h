#pragma once
// Parses XML text straight into ZTXmlElement nodes from libxml2's SAX2 callbacks: the library builds no tree of
// its own, so a received document is allocated once, as our nodes.
//
// The nodes are those the library's tree would have held, copied the way the framework always copied them:
// elements (local name, namespace prefix and URI; an undeclared prefix stays part of the name), attributes,
// namespace declarations, text (adjacent text merged, a CDATA section as text of its own), comments. Blank text
// that the library classes as ignorable between elements is dropped by the library's own rule, which is why the
// builder keeps the library informed of what each open element holds so far.
//
// Received text never loads a DTD, expands an entity or touches the network: a DOCTYPE stops the parse and is
// refused, a processing instruction or entity reference inside the root element is refused. libxml2 bounds the
// nesting (256 levels). Every failure is a ZTXMLErrorDomain error, never an exception.
//
// Runs on any thread; each parse has a parser context of its own and touches no process-wide switch.
#include <string_view>

#include "Zentile/Xml/ZTXmlElement.h"

namespace zentile {

class ZTXmlTreeBuilder {
public:
    using Ref = ZTXmlElement::Ref;

    // The root element of the text, without parent; null and `*error` set on failure. With a document node given,
    // the root becomes its child and the document receives the declaration's version and encoding (attribute
    // nodes) and the predefined xml namespace when the text uses the xml prefix.
    static Ref parse(std::string_view bytes, base::Error* error, ZTXmlElement* document = nullptr);

private:
    struct Sax;  // the callbacks and the state of one parse
};

}  // namespace zentile
