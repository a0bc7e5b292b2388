#pragma once
// Small helpers shared by the state classes.
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Exception.h"
#include "Zentile/Utility/TextTrimming.h"
#include "Zentile/Xml/ZTXmlElement.h"

namespace zentile {

namespace ztstate {

[[noreturn]] inline void raise(const char* name, std::string reason) { throw base::Exception(name, std::move(reason)); }

// How an absent text prints in descriptions and log lines.
inline std::string printable(const std::optional<std::string>& text) { return text ? *text : std::string("(null)"); }

// Resolves a path below `from` without creating anything, as resolvePath does, except for a position below an
// element that has no ordered children: when the element has too few children to hold that position, nothing can
// be there and the result is null; when it has enough, which of them is meant cannot be told, and this raises as
// resolvePath does.
inline ZTXmlElement::Ref resolveExisting(ZTXmlElement::Ref from, std::string_view path) {
    for (const auto& component : ZTXmlElement::getPathComponents(path)) {
        try {
            from = from->resolvePath(component, false, true);
        } catch (const base::Exception& exception) {
            const auto ordinal = ZTXmlElement::parseOrdinal(component);
            if (exception.name() != "ArgumentException" || ordinal < 0 ||
                from->children().size() > static_cast<std::size_t>(ordinal))
                throw;
            return nullptr;
        }
        if (!from) return nullptr;
    }
    return from;
}

}  // namespace ztstate

}  // namespace zentile
