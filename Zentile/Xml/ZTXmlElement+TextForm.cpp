// The text forms of a node: compact (what is posted) and pretty (what a log line shows), from one writer.
#include <cstdio>
#include <vector>

#include "Zentile/Xml/ZTXmlElement.h"
#include "Zentile/Xml/ZTXmlEscaping.h"
#include "Zentile/Xml/ZTXmlOutput.h"

namespace zentile {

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

struct Shape {
    bool hasText = false;
    bool hasOther = false;
};

// Everything of a node up to its first child that is not a text node: the start tag (or the whole of a comment or
// an empty element) and the text children. The caller writes the other children, then `writeEnd`.
[[gnu::always_inline]] inline Shape writeStart(const ZTXmlElement& node, ZTXmlOutput& out, const Flags& flags, int depth) {
    const auto& content = node.contentView();
    Shape shape;
    for (const auto& child : content) {
        // The writer visits every child next; asking for its other cache lines now lets the loads overlap.
        const char* raw = reinterpret_cast<const char*>(child.get());
        __builtin_prefetch(raw + 64);
        __builtin_prefetch(raw + 128);
        __builtin_prefetch(raw + 192);
        __builtin_prefetch(raw + 256);
        if (child->type() == ZTXmlNodeKindText)
            shape.hasText = true;
        else
            shape.hasOther = true;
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
        } else if (shape.hasOther) {
            out.put('>');
            if (flags.pretty) out.put('\n');
        } else if (shape.hasText) {
            out.put('>');  // the text follows on the same line
        } else {
            out.put(" />");
            if (flags.pretty) out.put('\n');
        }
    }

    // All text children together, right after the start tag.
    if (shape.hasText) {
        for (const auto& child : content)
            if (child->type() == ZTXmlNodeKindText && child->value())
                ZTXmlAppendEscaped(out, *child->value(), ZTXmlEscapeContext::Text);
    }
    return shape;
}

[[gnu::always_inline]] inline void writeEnd(const ZTXmlElement& node, ZTXmlOutput& out, const Flags& flags, int depth, Shape shape) {
    const bool isComment = node.type() == ZTXmlNodeKindComment;
    const bool isDocument = node.type() == ZTXmlNodeKindDocument;
    if (isDocument || isComment || (!shape.hasOther && !shape.hasText)) return;
    if (shape.hasOther && flags.pretty) putIndent(out, depth);
    out.put("</");
    putPrefix(out, node.prefix());
    out.put(node.name());
    out.put('>');
    if (flags.pretty) out.put('\n');
}

// Depth first with a stack of its own: a tree may be deeper than the call stack has room for.
void writeDeepNode(const ZTXmlElement& top, ZTXmlOutput& out, const Flags& flags, int depth) {
    struct Frame {
        const ZTXmlElement* node;
        int depth;
        Shape shape;
        std::size_t next;
    };
    std::vector<Frame> open;
    auto start = [&](const ZTXmlElement& node, int at) {
        const Shape shape = writeStart(node, out, flags, at);
        if (shape.hasOther)
            open.push_back({&node, at, shape, 0});
        else
            writeEnd(node, out, flags, at, shape);
    };
    start(top, depth);
    while (!open.empty()) {
        Frame& frame = open.back();
        const auto& content = frame.node->contentView();
        while (frame.next < content.size() && content[frame.next]->type() == ZTXmlNodeKindText) ++frame.next;
        if (frame.next == content.size()) {
            writeEnd(*frame.node, out, flags, frame.depth, frame.shape);
            open.pop_back();
            continue;
        }
        const ZTXmlElement& child = *content[frame.next++];
        const int childDepth = frame.node->type() == ZTXmlNodeKindDocument ? frame.depth : frame.depth + 1;
        start(child, childDepth);  // may grow `open`: `frame` is not used after it
    }
}

// Recursion is the faster walk; below this many levels the rest of the subtree is written by writeDeepNode.
constexpr int kRecursionLevels = 128;

void writeNode(const ZTXmlElement& node, ZTXmlOutput& out, const Flags& flags, int depth, int levels = 0) {
    if (levels == kRecursionLevels) {
        writeDeepNode(node, out, flags, depth);
        return;
    }
    const Shape shape = writeStart(node, out, flags, depth);
    if (shape.hasOther) {
        const int childDepth = node.type() == ZTXmlNodeKindDocument ? depth : depth + 1;
        for (const auto& child : node.contentView())
            if (child->type() != ZTXmlNodeKindText) writeNode(*child, out, flags, childDepth, levels + 1);
    }
    writeEnd(node, out, flags, depth, shape);
}

// The compact form of an element and its subtree, the form posted to the server and the writer's hot path: the
// same text as writeNode without versions, addresses or indentation, in one pass over each content list for the
// text and one for the other children, straight into the output. Other kinds of node go through writeNode.
void writeCompact(const ZTXmlElement& node, ZTXmlOutput& out, int levels) {
    static constexpr Flags kCompact{false, false, false};
    if (levels == kRecursionLevels) {
        writeNode(node, out, kCompact, 0, levels);
        return;
    }
    if (node.type() != ZTXmlNodeKindElement) {
        // A document's declaration, a comment, a lone text or attribute node: as writeNode writes them, with
        // the children of a document written here.
        const Shape shape = writeStart(node, out, kCompact, 0);
        if (shape.hasOther)
            for (const auto& child : node.contentView())
                if (child->type() != ZTXmlNodeKindText) writeCompact(*child, out, levels + 1);
        writeEnd(node, out, kCompact, 0, shape);
        return;
    }
    // Parsed nodes lie in document order, the order they are written in: the ones a few nodes ahead are asked
    // for now (a prefetch of an address past the end of their block is harmless).
    __builtin_prefetch(reinterpret_cast<const char*>(&node) + 1024);
    __builtin_prefetch(reinterpret_cast<const char*>(&node) + 1088);
    const auto& prefix = node.prefix();
    out.put('<');
    putPrefix(out, prefix);
    out.put(node.name());
    if (node.hasAttributes() || node.namespaceCount()) putAttributeText(out, node, false);
    const auto& content = node.contentView();
    if (content.empty()) {
        out.put(" />");
        return;
    }
    out.put('>');
    bool hasOther = false;
    for (const auto& child : content) {
        // Every child is read again below, with the list of its own children: asking for them now lets the
        // loads overlap.
        const char* raw = reinterpret_cast<const char*>(child.get());
        __builtin_prefetch(raw + 64);
        __builtin_prefetch(raw + 128);
        if (child->type() != ZTXmlNodeKindText) {
            hasOther = true;
            __builtin_prefetch(child->contentView().data());
        } else if (const auto& value = child->value()) {
            ZTXmlAppendEscaped(out, *value, ZTXmlEscapeContext::Text);
        }
    }
    if (hasOther)
        for (const auto& child : content)
            if (child->type() != ZTXmlNodeKindText) writeCompact(*child, out, levels + 1);
    out.put("</");
    putPrefix(out, prefix);
    out.put(node.name());
    out.put('>');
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
    if (!version && !address && !pretty)
        writeCompact(node, output, 0);
    else
        writeNode(node, output, Flags{version, address, pretty}, depth);
}

std::string ZTXmlElement::XMLString() const { return written(*this, {false, false, false}); }

std::string ZTXmlElement::description() const { return written(*this, {false, false, true}); }

std::string ZTXmlElement::descriptionWithVersions() const { return written(*this, {true, false, true}); }

std::string ZTXmlElement::descriptionWithVersionsAndAddresses() const { return written(*this, {true, true, true}); }

}  // namespace zentile
