// Received documents: parse, write compact, parse the written text again; the second tree must equal the first.
// Along the way the texts and names of the document go through the typed converters (what converts must write
// back to text that reads as the same value) and through element-name escaping (decoding undoes encoding).
//
// Equal means equal as the compact form carries it: names, prefixes, URIs, attributes and namespace
// declarations in order, comments, and per element its joined text (the writer puts all text children together
// right after the start tag). Whitespace-only text beside child nodes is set aside on both sides: a reader drops
// it as ignorable, which is the documented behaviour of parsing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Zentile/Xml/ZTDecimalNumber.h"
#include "Zentile/Xml/ZTTypeConverters.h"
#include "Zentile/Xml/ZTXmlDocument.h"
#include "Zentile/Xml/ZTXmlTypeConversion.h"

using namespace zentile;

namespace {

bool isXmlBlank(std::string_view text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    return true;
}

bool sameOptional(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a == b; }

bool sameList(const ZTXmlElement::List& a, const ZTXmlElement::List& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i]->name() != b[i]->name() || !sameOptional(a[i]->prefix(), b[i]->prefix()) ||
            !sameOptional(a[i]->URI(), b[i]->URI()) || !sameOptional(a[i]->value(), b[i]->value()))
            return false;
    }
    return true;
}

bool sameTree(const ZTXmlElement& a, const ZTXmlElement& b) {
    if (a.type() != b.type() || a.name() != b.name() || !sameOptional(a.prefix(), b.prefix()) ||
        !sameOptional(a.URI(), b.URI()))
        return false;
    if (a.type() == ZTXmlNodeKindComment) return a.value() == b.value();
    if (!sameList(a.attributesView(), b.attributesView()) || !sameList(a.namespacesView(), b.namespacesView()))
        return false;
    const auto childrenA = a.children();
    const auto childrenB = b.children();
    std::string textA = a.getText().value_or("");
    std::string textB = b.getText().value_or("");
    if (!childrenA.empty() && isXmlBlank(textA)) textA.clear();
    if (!childrenB.empty() && isXmlBlank(textB)) textB.clear();
    if (textA != textB || childrenA.size() != childrenB.size()) return false;
    for (std::size_t i = 0; i < childrenA.size(); ++i)
        if (!sameTree(*childrenA[i], *childrenB[i])) return false;
    return true;
}

// Texts that convert must write back to a text that converts to the same value. Floating-point values are
// written with six decimals, so only their acceptance is exercised.
void checkConverters(const std::string& text) {
    static const char* const codes[] = {ZTTypeCodeBool,   ZTTypeCodeChar,    ZTTypeCodeByte,   ZTTypeCodeInt16,
                                        ZTTypeCodeUInt16, ZTTypeCodeInt32,   ZTTypeCodeUInt32, ZTTypeCodeInt64,
                                        ZTTypeCodeUInt64, ZTTypeCodeSingle,  ZTTypeCodeDouble, ZTTypeCodeDecimal,
                                        ZTTypeCodeDate,   ZTTypeCodeString,  ZTTypeCodeGuid};
    for (const char* code : codes) {
        auto converter = std::dynamic_pointer_cast<ZTSimpleStringConverter>(ZTXmlTypeConversion::getConverter(code));
        if (!converter) std::abort();
        base::Value value;
        if (!converter->tryConvertFromString(text, value)) continue;
        std::string written;
        if (!converter->tryConvertToString(value, written)) std::abort();
        if (code == ZTTypeCodeSingle || code == ZTTypeCodeDouble) continue;
        base::Value again;
        if (!converter->tryConvertFromString(written, again) || !(again == value)) {
            std::fprintf(stderr, "converter %s: '%s' -> '%s' does not read back\n", code, text.c_str(), written.c_str());
            std::abort();
        }
    }
}

void checkTextsAndNames(const ZTXmlElement& element, int& budget) {
    if (--budget < 0) return;
    if (auto text = element.getText()) checkConverters(*text);
    if (!element.name().empty()) {
        const std::string encoded = ZTXmlElement::encodeZTXmlElementName(element.name());
        if (!ZTXmlElement::isValidXmlName(encoded) || ZTXmlElement::decodeZTXmlElementName(encoded) != element.name())
            std::abort();
    }
    for (const auto& child : element.contentView())
        if (child->type() == ZTXmlNodeKindElement) checkTextsAndNames(*child, budget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    base::Error error;
    auto first = ZTXmlDocument::createWithData(bytes, &error);
    if (!first) {
        if (error.domain != ZTXMLErrorDomain) std::abort();
        return 0;
    }
    auto root = ZTXmlElement::createWithData(bytes);
    if (!root || !first->root() || !sameTree(*root, *first->root())) std::abort();

    const std::string compact = first->XMLString();
    base::Error againError;
    auto second = ZTXmlDocument::createWithData(std::string_view(compact), &againError);
    if (!second) {
        std::fprintf(stderr, "written text does not parse (code %lld):\n%s\n", againError.code, compact.c_str());
        std::abort();
    }
    if (!sameTree(*first->root(), *second->root())) {
        std::fprintf(stderr, "round trip differs:\n%s\n%s\n", compact.c_str(), second->XMLString().c_str());
        std::abort();
    }
    // The pretty form is written from the same tree without fault.
    (void)first->descriptionWithVersions();

    int budget = 64;
    checkTextsAndNames(*first->root(), budget);
    return 0;
}
