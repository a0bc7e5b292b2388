#include "Xml.h"

#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>

#include <mutex>

namespace refserver::xml {

namespace {

xmlParserInputPtr refuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

void quietErrors(void*, const char*, ...) {}

} // namespace

void initialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuseExternalEntity);
        xmlSetGenericErrorFunc(nullptr, quietErrors);
    });
}

Doc parse(std::string_view text, std::string& error) {
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (context == nullptr) {
        error = "out of memory";
        return nullptr;
    }
    Doc doc(xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        const xmlError* last = xmlCtxtGetLastError(context);
        error = last != nullptr && last->message != nullptr ? last->message : "not XML";
        while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) {
            error.pop_back();
        }
        xmlFreeParserCtxt(context);
        return nullptr;
    }
    xmlFreeParserCtxt(context);
    if (doc->intSubset != nullptr || doc->extSubset != nullptr) {
        error = "documents with a DOCTYPE are refused";
        return nullptr;
    }
    if (xmlDocGetRootElement(doc.get()) == nullptr) {
        error = "no root element";
        return nullptr;
    }
    return doc;
}

Doc newDocument(const char* rootName) {
    Doc doc(xmlNewDoc(BAD_CAST "1.0"));
    xmlNode* root = xmlNewDocNode(doc.get(), nullptr, BAD_CAST rootName, nullptr);
    xmlDocSetRootElement(doc.get(), root);
    return doc;
}

std::string toString(const xmlNode* node) {
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, node->doc, const_cast<xmlNode*>(node), 0, 0);
    std::string out(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return out;
}

std::string qualifiedName(const xmlNode* node) {
    std::string name = node->name != nullptr ? reinterpret_cast<const char*>(node->name) : "";
    if (node->ns != nullptr && node->ns->prefix != nullptr) {
        return std::string(reinterpret_cast<const char*>(node->ns->prefix)) + ":" + name;
    }
    return name;
}

bool isElement(const xmlNode* node) {
    return node != nullptr && node->type == XML_ELEMENT_NODE;
}

bool isText(const xmlNode* node) {
    return node != nullptr && (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE);
}

std::vector<xmlNode*> elementChildren(const xmlNode* parent) {
    std::vector<xmlNode*> out;
    for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (isElement(child)) {
            out.push_back(child);
        }
    }
    return out;
}

std::vector<xmlNode*> elementChildren(const xmlNode* parent, std::string_view name) {
    std::vector<xmlNode*> out;
    for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (isElement(child) && qualifiedName(child) == name) {
            out.push_back(child);
        }
    }
    return out;
}

xmlNode* firstChild(const xmlNode* parent, std::string_view name) {
    if (parent == nullptr) {
        return nullptr;
    }
    for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (isElement(child) && qualifiedName(child) == name) {
            return child;
        }
    }
    return nullptr;
}

std::optional<std::string> text(const xmlNode* element) {
    if (element == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> out;
    for (xmlNode* child = element->children; child != nullptr; child = child->next) {
        if (isText(child)) {
            if (!out) {
                out.emplace();
            }
            if (child->content != nullptr) {
                out->append(reinterpret_cast<const char*>(child->content));
            }
        }
    }
    return out;
}

std::string textOr(const xmlNode* element, std::string_view fallback) {
    auto value = text(element);
    return value ? *value : std::string(fallback);
}

std::string childText(const xmlNode* parent, std::string_view name) {
    return textOr(firstChild(parent, name));
}

xmlNode* addChild(xmlNode* parent, const std::string& name, const std::optional<std::string>& text) {
    xmlNode* child = xmlNewDocNode(parent->doc, nullptr, BAD_CAST name.c_str(), nullptr);
    if (text) {
        xmlNodeAddContentLen(child, BAD_CAST text->data(), static_cast<int>(text->size()));
    }
    xmlAddChild(parent, child);
    return child;
}

xmlNode* appendCopy(xmlNode* parent, const xmlNode* node) {
    xmlNode* copy = xmlDocCopyNode(const_cast<xmlNode*>(node), parent->doc, 1);
    if (copy == nullptr) {
        return nullptr;
    }
    xmlNode* added = xmlAddChild(parent, copy);
    if (added != nullptr && isElement(added)) {
        xmlReconciliateNs(parent->doc, added);
    }
    return added;
}

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace refserver::xml
