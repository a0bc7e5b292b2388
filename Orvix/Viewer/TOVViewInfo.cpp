/*
 * Builds view entries from state elements or from ready values, and prints them. The element route
 * takes the identifier from the element's name through guidForXml and the type and name from its
 * children, then hands all three to the value route.
 */
#include "Orvix/Viewer/TOVViewInfo.h"

#include "Orvix/Logging/Logger.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Exception.h"

namespace orvix {

using namespace zentile;

namespace {
constexpr std::string_view kGuidPrefix = "GUID-";
// 5 characters of prefix and 36 of identifier.
constexpr std::size_t kGuidNameLength = 41;
}  // namespace

TOVViewInfo::TOVViewInfo(ZTGuid::Ref viewGuid, std::string viewType, std::string viewName)
    : _viewguid(std::move(viewGuid)), _type(std::move(viewType)), _name(std::move(viewName)) {}

// Throws instead of returning an entry without an identifier, type or name.
TOVViewInfo::Ref TOVViewInfo::create() {
    throw base::Exception(base::NSInternalInconsistencyException, "-[TOVViewInfo init] not supported");
}

TOVViewInfo::Ref TOVViewInfo::create(ZTGuid::Ref viewGuid, std::string viewType, std::string viewName) {
    return Ref(new TOVViewInfo(std::move(viewGuid), std::move(viewType), std::move(viewName)));
}

ZTGuid::Ref TOVViewInfo::guidForXml(const ZTXmlElement& element) {
    const std::string name = element.name();
    // The exact length means the parser is only ever given 36 characters, whatever other spellings
    // it might accept.
    if (name.size() != kGuidNameLength || !name.starts_with(kGuidPrefix)) return nullptr;
    ZTGuid::Ref guid;
    if (!ZTGuid::tryParseGuid(name.substr(kGuidPrefix.size()), guid)) return nullptr;
    return guid;
}

// Checks identifier, type and name in that order and stops at the first that is missing, so a
// rejected element logs one error and callers must expect null.
TOVViewInfo::Ref TOVViewInfo::create(const ZTXmlElement& element) {
    auto guid = guidForXml(element);
    if (!guid) {
        Logger::logError("Failed to parse view guid in TOVViewInfo");
        return nullptr;
    }
    auto type = element.getChildText("Type");
    if (!type) {
        Logger::logError("Failed to parse view type in TOVViewInfo");
        return nullptr;
    }
    auto name = element.getChildText("ViewName");
    if (!name) {
        Logger::logError("Failed to parse view name in TOVViewInfo");
        return nullptr;
    }
    return create(std::move(guid), std::move(*type), std::move(*name));
}

std::string TOVViewInfo::description() const {
    // The cell prints as "(null)" until setCellguid has been called.
    return "<TOVViewInfo guid: " + (_viewguid ? _viewguid->stringValue() : std::string("(null)")) + " type: " + _type +
           " name: " + _name + " cell: " + (_cellguid ? _cellguid->stringValue() : std::string("(null)")) + ">";
}

}  // namespace orvix
