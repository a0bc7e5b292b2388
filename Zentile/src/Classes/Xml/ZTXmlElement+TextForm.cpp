// The text forms of a node: compact (what is posted) and pretty (what a log line shows), from one writer.
#include <cstdio>

#include "Xml/ZTXmlElement.h"
#include "Xml/ZTXmlEscaping.h"

namespace {

void appendIndent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth) * 4, ' '); }

void appendVersionText(std::string& out, const ZTXmlElement& node, bool address) {
    out.append(" _version=\"");
    out.append(std::to_string(node.version()));
    out.push_back('"');
    if (address) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%p", static_cast<const void*>(&node));
        out.append(" _address=\"");
        out.append(buffer);
        out.push_back('"');
    }
}

void appendAttributeText(std::string& out, const ZTXmlElement& node) {
    const bool isDocument = node.type() == ZTXmlNodeKindDocument;
    // A declaration line holds only its pseudo-attributes: the namespace nodes a parsed document keeps (the
    // predefined xml namespace) are not declarations of the text and would make it malformed.
    static const ZTXmlElement::List kNone;
    for (const auto& ns : isDocument ? kNone : node.namespacesView()) {
        out.push_back(' ');
        out.append(ns->name());
        if (ns->prefix()) {
            out.push_back(':');
            out.append(*ns->prefix());
        }
        out.append("=\"");
        if (ns->URI()) ZTXmlAppendEscaped(out, *ns->URI(), ZTXmlEscapeContext::Attribute);
        out.push_back('"');
    }
    for (const auto& attribute : node.attributesView()) {
        out.push_back(' ');
        if (attribute->prefix()) {
            out.append(*attribute->prefix());
            out.push_back(':');
        }
        out.append(attribute->name());
        out.append("=\"");
        if (isDocument && attribute->name() == "encoding") {
            // The writer always produces UTF-8; repeating a parsed document's declared encoding would make a
            // reader decode the text wrongly.
            out.append("UTF-8");
        } else if (attribute->type() == ZTXmlNodeKindAttribute || attribute->type() == ZTXmlNodeKindText) {
            if (const auto& value = attribute->value()) ZTXmlAppendEscaped(out, *value, ZTXmlEscapeContext::Attribute);
        } else if (auto value = attribute->stringValue()) {
            ZTXmlAppendEscaped(out, *value, ZTXmlEscapeContext::Attribute);
        }
        out.push_back('"');
    }
}

}  // namespace

void ZTXmlElement::descriptionImplementation(const ZTXmlElement& node, std::string& out, bool version, bool address,
                                             bool pretty, int depth) {
    bool hasText = false;
    bool hasOther = false;
    for (const auto& child : node._children) {
        if (child->_type == ZTXmlNodeKindText)
            hasText = true;
        else
            hasOther = true;
        if (hasText && hasOther) break;
    }
    const bool isComment = node._type == ZTXmlNodeKindComment;
    const bool isDocument = node._type == ZTXmlNodeKindDocument;

    if (isDocument) {
        out.append("<?xml");
        appendAttributeText(out, node);
        out.append(" ?>");
        if (pretty) out.push_back('\n');
    } else {
        if (pretty) appendIndent(out, depth);
        out.append(isComment ? "<!--" : "<");
        if (node._prefix) {
            out.append(*node._prefix);
            out.push_back(':');
        }
        if (isComment) {
            if (node._value) out.append(*node._value);
        } else {
            out.append(node._name);
        }
        if (version) appendVersionText(out, node, address);
        appendAttributeText(out, node);
        if (isComment) {
            out.append("-->");
            if (pretty) out.push_back('\n');
        } else if (hasOther) {
            out.push_back('>');
            if (pretty) out.push_back('\n');
        } else if (hasText) {
            out.push_back('>');
        } else {
            out.append(" />");
            if (pretty) out.push_back('\n');
        }
    }

    // All text children together, right after the start tag.
    if (hasText) {
        for (const auto& child : node._children)
            if (child->_type == ZTXmlNodeKindText && child->_value)
                ZTXmlAppendEscaped(out, *child->_value, ZTXmlEscapeContext::Text);
    }
    if (hasOther) {
        const int childDepth = isDocument ? depth : depth + 1;
        for (const auto& child : node._children)
            if (child->_type != ZTXmlNodeKindText)
                descriptionImplementation(*child, out, version, address, pretty, childDepth);
    }

    if (isDocument || isComment || (!hasOther && !hasText)) return;
    if (hasOther && pretty) appendIndent(out, depth);
    out.append("</");
    if (node._prefix) {
        out.append(*node._prefix);
        out.push_back(':');
    }
    out.append(node._name);
    out.push_back('>');
    if (pretty) out.push_back('\n');
}

std::string ZTXmlElement::XMLString() const {
    std::string out;
    out.reserve(256);
    descriptionImplementation(*this, out, false, false, false, 0);
    return out;
}

std::string ZTXmlElement::description() const {
    std::string out;
    descriptionImplementation(*this, out, false, false, true, 0);
    return out;
}

std::string ZTXmlElement::descriptionWithVersions() const {
    std::string out;
    descriptionImplementation(*this, out, true, false, true, 0);
    return out;
}

std::string ZTXmlElement::descriptionWithVersionsAndAddresses() const {
    std::string out;
    descriptionImplementation(*this, out, true, true, true, 0);
    return out;
}
