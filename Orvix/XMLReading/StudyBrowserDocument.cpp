/*
 * Finds elements and texts below a node and converts texts to flags or seconds. Lookup walks one
 * name per step, text builds on it, and the converters take the optional text it returns, so a
 * missing element passes through as a missing value.
 */
#include "Orvix/XMLReading/StudyBrowserDocument.h"

#include <charconv>
#include <cmath>

#include "Orvix/XMLReading/XMLParser.h"
#include "platform/base/TextValues.h"

namespace orvix {

namespace studybrowserdocument {

TreeNode::Ref configurationElement(const base::Data* body) {
    if (!body) return nullptr;
    auto root = XMLParser::create()->parseXMLFileWithData(body);
    if (!root || root->key() != std::optional<std::string_view>(ConfigurationElement)) return nullptr;
    return root;
}

TreeNode::Ref element(const TreeNode& node, std::string_view path) {
    TreeNode::Ref current;
    const TreeNode* at = &node;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        // Takes the first match without turning back: for "A/B", if the first A lacks B, a second
        // A is not tried.
        current = at->objectForKeyAt(name, 0);
        if (!current) return nullptr;
        at = current.get();
        // "A/B" leaves "B", then an empty path that ends the loop; an empty path from the start
        // gives none.
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return current;
}

std::optional<std::string> text(const TreeNode& node, std::string_view path) {
    auto found = element(node, path);
    return found ? found->leafvalue() : std::nullopt;
}

bool isTrue(const std::optional<std::string>& text) { return text && base::asciiLowercased(*text) == "true"; }

std::string uppercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::optional<double> minutesAsSeconds(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    const char* first = text->data();
    const char* last = first + text->size();
    // from_chars reads the POSIX notation whatever the locale and skips no blanks; a "+" it leaves to us.
    if (*first == '+' && last - first > 1 && first[1] != '-') ++first;
    double minutes = 0;
    auto [end, error] = std::from_chars(first, last, minutes, std::chars_format::general);
    if (error != std::errc() || end != last) return std::nullopt;
    const double seconds = minutes * 60.0;
    // from_chars accepts "inf" and "nan", and a huge number can overflow when multiplied by 60;
    // all of these stop here. "1.5" gives 90, and "-1" passes as -60.
    if (!std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

}  // namespace studybrowserdocument

}  // namespace orvix
