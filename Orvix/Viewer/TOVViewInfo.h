#pragma once
// One entry of the server's view list ("/ViewList"): the view's identifier, its type ("2d", "3d",
// "MipMprThickSlab", ..., "ClientView") and its name, which is also the view's state path and the name of its image
// parts. The cell that shows the view is set by whoever places the entry in a layout.
//
// An entry is made from its "/ViewList" element, whose name is "GUID-" and the identifier's 36-character text, or
// from its three values; there is no entry without them. Main thread, like the state it is read from.
#include <memory>
#include <string>

#include "Zentile/Utility/ZTGuid.h"
#include "platform/base/Object.h"

namespace zentile {

class ZTXmlElement;

}  // namespace zentile

namespace orvix {

class TOVViewInfo : public base::Object {
public:
    using Ref = std::shared_ptr<TOVViewInfo>;

    // There is no entry without its values: raises NSInternalInconsistencyException "-[TOVViewInfo init] not
    // supported".
    static Ref create();
    // The entry of a "/ViewList" child; none, with an error line, when the name is no "GUID-" name of 41
    // characters or the "Type" or "ViewName" child is missing (an empty text is there, not missing).
    static Ref create(const zentile::ZTXmlElement& element);
    static Ref create(zentile::ZTGuid::Ref viewGuid, std::string viewType, std::string viewName);

    // The identifier in an element name "GUID-" + 36 characters; none for any other name.
    static zentile::ZTGuid::Ref guidForXml(const zentile::ZTXmlElement& element);

    const zentile::ZTGuid::Ref& viewguid() const { return _viewguid; }
    const std::string& type() const { return _type; }
    const std::string& name() const { return _name; }
    // The cell that shows the view; none until set.
    const zentile::ZTGuid::Ref& cellguid() const { return _cellguid; }
    void setCellguid(zentile::ZTGuid::Ref cellGuid) { _cellguid = std::move(cellGuid); }

    std::string description() const override;

private:
    TOVViewInfo(zentile::ZTGuid::Ref viewGuid, std::string viewType, std::string viewName);

    zentile::ZTGuid::Ref _viewguid;
    std::string _type;
    std::string _name;
    zentile::ZTGuid::Ref _cellguid;
};

}  // namespace orvix
