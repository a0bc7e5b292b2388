#pragma once

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace refserver::xml {

struct DocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocDeleter>;

// Once, before any thread parses: the parser's globals and a loader that never reads external entities.
void initialize();

// Parses outside input safely: no network, no entity substitution, and documents with a DOCTYPE are refused.
Doc parse(std::string_view text, std::string& error);

// A new document whose root element has the given name.
Doc newDocument(const char* rootName);

// The element's markup (no XML declaration).
std::string toString(const xmlNode* node);

// Text made safe inside markup and double-quoted attribute values (and so inside HTML as well).
std::string escape(std::string_view text);

// "prefix:local" or "local".
std::string qualifiedName(const xmlNode* node);

bool isElement(const xmlNode* node);
bool isText(const xmlNode* node); // text or CDATA

std::vector<xmlNode*> elementChildren(const xmlNode* parent);
std::vector<xmlNode*> elementChildren(const xmlNode* parent, std::string_view name);
xmlNode* firstChild(const xmlNode* parent, std::string_view name);

// The direct text children joined; nothing when the element has none.
std::optional<std::string> text(const xmlNode* element);
std::string textOr(const xmlNode* element, std::string_view fallback = {});
std::string childText(const xmlNode* parent, std::string_view name);

// Appends an element child, with a text child when text is given.
xmlNode* addChild(xmlNode* parent, const std::string& name, const std::optional<std::string>& text = std::nullopt);

// Copies a node (deeply) to be placed under `parent`, which may belong to another document.
xmlNode* appendCopy(xmlNode* parent, const xmlNode* node);

} // namespace refserver::xml
