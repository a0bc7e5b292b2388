/*
 * Builds document nodes, either empty, around a given element, or from bytes handed to
 * ZTXmlTreeBuilder. The string and base::Data forms funnel into the string_view overload, which
 * makes the document first and passes it to the builder as the node to fill.
 */
#include "Zentile/Xml/ZTXmlDocument.h"

#include "Zentile/Xml/ZTXmlTreeBuilder.h"

namespace zentile {

ZTXmlElement::Ref ZTXmlElement::createWithData(std::string_view bytes, base::Error* error) {
    return ZTXmlTreeBuilder::parse(bytes, error);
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
    auto document = ZTXmlDocument::document();
    // On failure the half-filled document is dropped here, so the caller gets null and the details
    // through `error`.
    if (!ZTXmlTreeBuilder::parse(bytes, error, document.get())) return nullptr;
    return document;
}

ZTXmlDocument::DocumentRef ZTXmlDocument::createWithRootElement(const Ref& element) {
    auto document = ZTXmlDocument::document();
    document->addChild(element);
    return document;
}

}  // namespace zentile
