#pragma once
// The value rules of the server's study-browser configuration document ("/zentile/clinicalapps/studybrowser.xml"),
// shared by every reader of it: the document element "Configuration", element lookup by exact name (the first
// of a name counts when a document repeats one), flags, and the inactivity timer. Pure functions over the
// application's XML tree; safe on any thread for a tree that thread owns.
#include <optional>
#include <string>
#include <string_view>

#include "Orvix/XMLReading/TreeNode.h"
#include "platform/base/Data.h"

namespace orvix {

namespace studybrowserdocument {

inline constexpr const char* ConfigurationElement = "Configuration";

// The document element when the body is XML and its document element is "Configuration"; otherwise none.
TreeNode::Ref configurationElement(const base::Data* body);
// The first element at the slash path below the node ("SearchCriteriaDefaults/AllowUnboundedSearch"); none when
// any step is missing.
TreeNode::Ref element(const TreeNode& node, std::string_view path);
// The element's text, as the reader delivers it (not trimmed); none for a missing element or one without text.
std::optional<std::string> text(const TreeNode& node, std::string_view path);
// True exactly when the text, in lower case, is "true"; a missing text is false.
bool isTrue(const std::optional<std::string>& text);
// The text with ASCII letters in upper case (base::asciiLowercased is the other way).
std::string uppercased(std::string_view text);
// A number of minutes as seconds: the whole text a decimal number in the POSIX notation ("15", "+7.5", "1e1"),
// without blanks around it, finite in seconds; anything else (none, "inf" and hexadecimal included) gives none.
std::optional<double> minutesAsSeconds(const std::optional<std::string>& text);

}  // namespace studybrowserdocument

}  // namespace orvix
