#pragma once

#include "Xml.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace refserver {

class DiffError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Slash paths over an element tree, as the clients address the application state: components separated by
// "/", empty components ignored, "#N" naming the N-th ordered child (the children named by the attribute
// "OrderedChildName", or else the one name that repeats).
namespace paths {
std::string normalize(std::string_view path);
std::vector<std::string> components(std::string_view normalizedPath);
int parseOrdinal(std::string_view component); // N, or -1 for a name
std::optional<std::string> orderedChildName(const xmlNode* element); // throws DiffError on two candidates
xmlNode* resolve(xmlNode* root, std::string_view path, bool create); // throws DiffError
} // namespace paths

// Applies every "Diff" of a "DiffScript" element to the tree below `root`, in order. Throws DiffError on
// the first entry that cannot be applied; entries before it stay applied (callers that need all-or-nothing
// work on a copy).
void mergeDiffScript(xmlNode* root, const xmlNode* diffScript);

// Builds the scripts the server itself sends (participants joining and leaving, control pushes).
class DiffScriptBuilder {
public:
    DiffScriptBuilder();
    // An element inserted at `path`; `value`'s attributes and children become the new element's.
    void inserted(const std::string& path, const xmlNode* value);
    void removed(const std::string& path);
    void modifiedText(const std::string& path, const std::string& text); // path of the element, no slash needed
    bool empty() const;
    xmlNode* script() const { return xmlDocGetRootElement(_doc.get()); }

private:
    xmlNode* entry(const char* type, const std::string& path);
    xml::Doc _doc;
};

} // namespace refserver
