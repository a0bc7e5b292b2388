// The text forms of a node: compact (what is posted) and pretty (what a log line shows), from one writer.
#include <cstdio>

#include "Xml/ZTXmlElement.h"
#include "Xml/ZTXmlEscaping.h"
#include "Xml/ZTXmlOutput.h"

namespace {

struct Flags {
    bool version;
    bool address;
    bool pretty;
};

void putIndent(ZTXmlOutput& out, int depth) { out.repeat(' ', static_cast<std::size_t>(depth) * 4); }

void putVersionText(ZTXmlOutput& out, const ZTXmlElement& node, bool address) {
    out.put(" _version=\"");
    out.put(std::to_string(node.version()));
    out.put('"');
    if (address) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%p", static_cast<const void*>(&node));
        out.put(" _address=\"");
        out.put(std::string_view(buffer));
        out.put('"');
    }
}

void putPrefix(ZTXmlOutput& out, const std::optional<std::string>& prefix) {
    if (prefix) {
        out.put(*prefix);
        out.put(':');
    }
}

// Namespace declarations first, then attributes, each list in its order.
void putAttributeText(ZTXmlOutput& out, const ZTXmlElement& node, bool isDocument) {
    // A declaration line holds only its pseudo-attributes: the namespace nodes a parsed document keeps (the
    // predefined xml namespace) are not declarations of the text and would make it malformed.
    if (!isDocument) {
        for (const auto& ns : node.namespacesView()) {
            out.put(' ');
            out.put(ns->name());
            if (ns->prefix()) {
                out.put(':');
                out.put(*ns->prefix());
            }
            out.put("=\"");
            if (ns->URI()) ZTXmlAppendEscaped(out, *ns->URI(), ZTXmlEscapeContext::Attribute);
            out.put('"');
        }
    }
    for (const auto& attribute : node.attributesView()) {
        out.put(' ');
        putPrefix(out, attribute->prefix());
        out.put(attribute->name());
        out.put("=\"");
        if (isDocument && attribute->name() == "encoding") {
            // The writer always produces UTF-8; repeating a parsed document's declared encoding would make a
            // reader decode the text wrongly.
            out.put("UTF-8");
        } else if (attribute->type() == ZTXmlNodeKindAttribute || attribute->type() == ZTXmlNodeKindText) {
            if (const auto& value = attribute->value()) ZTXmlAppendEscaped(out, *value, ZTXmlEscapeContext::Attribute);
        } else if (auto value = attribute->stringValue()) {
            ZTXmlAppendEscaped(out, *value, ZTXmlEscapeContext::Attribute);
        }
        out.put('"');
    }
}

void writeNode(const ZTXmlElement& node, ZTXmlOutput& out, const Flags& flags, int depth) {
    const auto& content = node.contentView();
    bool hasText = false;
    bool hasOther = false;
    for (const auto& child : content) {
        // The writer visits every child next; asking for its other cache lines now lets the loads overlap.
        const char* raw = reinterpret_cast<const char*>(child.get());
        __builtin_prefetch(raw + 64);
        __builtin_prefetch(raw + 128);
        __builtin_prefetch(raw + 192);
        __builtin_prefetch(raw + 256);
        if (child->type() == ZTXmlNodeKindText)
            hasText = true;
        else
            hasOther = true;
    }
    const bool isComment = node.type() == ZTXmlNodeKindComment;
    const bool isDocument = node.type() == ZTXmlNodeKindDocument;

    if (isDocument) {
        out.put("<?xml");
        putAttributeText(out, node, true);
        out.put(" ?>");
        if (flags.pretty) out.put('\n');
    } else {
        if (flags.pretty) putIndent(out, depth);
        if (isComment) {
            out.put("<!--");
            putPrefix(out, node.prefix());
            if (node.value()) out.put(*node.value());
        } else {
            out.put('<');
            putPrefix(out, node.prefix());
            out.put(node.name());
        }
        if (flags.version) putVersionText(out, node, flags.address);
        putAttributeText(out, node, false);
        if (isComment) {
            out.put("-->");
            if (flags.pretty) out.put('\n');
        } else if (hasOther) {
            out.put('>');
            if (flags.pretty) out.put('\n');
        } else if (hasText) {
            out.put('>');  // the text follows on the same line
        } else {
            out.put(" />");
            if (flags.pretty) out.put('\n');
        }
    }

    // All text children together, right after the start tag.
    if (hasText) {
        for (const auto& child : content)
            if (child->type() == ZTXmlNodeKindText && child->value())
                ZTXmlAppendEscaped(out, *child->value(), ZTXmlEscapeContext::Text);
    }
    if (hasOther) {
        const int childDepth = isDocument ? depth : depth + 1;
        for (const auto& child : content)
            if (child->type() != ZTXmlNodeKindText) writeNode(*child, out, flags, childDepth);
    }

    if (isDocument || isComment || (!hasOther && !hasText)) return;
    if (hasOther && flags.pretty) putIndent(out, depth);
    out.put("</");
    putPrefix(out, node.prefix());
    out.put(node.name());
    out.put('>');
    if (flags.pretty) out.put('\n');
}

std::string written(const ZTXmlElement& node, Flags flags) {
    std::string text;
    ZTXmlElement::descriptionImplementation(node, text, flags.version, flags.address, flags.pretty, 0);
    return text;
}

}  // namespace

void ZTXmlElement::descriptionImplementation(const ZTXmlElement& node, std::string& out, bool version, bool address,
                                             bool pretty, int depth) {
    ZTXmlOutput output(out);
    writeNode(node, output, Flags{version, address, pretty}, depth);
}

std::string ZTXmlElement::XMLString() const { return written(*this, {false, false, false}); }

std::string ZTXmlElement::description() const { return written(*this, {false, false, true}); }

std::string ZTXmlElement::descriptionWithVersions() const { return written(*this, {true, false, true}); }

std::string ZTXmlElement::descriptionWithVersionsAndAddresses() const { return written(*this, {true, true, true}); }
