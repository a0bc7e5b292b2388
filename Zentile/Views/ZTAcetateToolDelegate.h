#pragma once
// What the toolset needs of a markup tool. A tool is known by its markup type: the element level under a
// participant's markup on a view, and the key of the toolset's registry (a text of at least one character).
//
// Every operation is called on the main thread.
#include <memory>
#include <string>

#include "Zentile/Geometry/ZTColor.h"
#include "Zentile/Utility/ZTGuid.h"
#include "Zentile/Xml/ZTXmlElement.h"

namespace ui {
class GraphicsContext;
}

namespace zentile {

class ZTCollaborationLayer;
class ZTView;

class ZTAcetateToolDelegate {
public:
    virtual ~ZTAcetateToolDelegate() = default;

    // Draws one participant's instance of this tool's markup type, in the layer's points.
    virtual void draw(ZTCollaborationLayer& layer, const ZTGuid& sessionId, const ZTGuid& instanceId,
                      const ZTXmlElement::Ref& markup, const ZTColor& defaultColor, ui::GraphicsContext& context) = 0;
    // Called on every deactivation by the toolset.
    virtual void cancelMode() = 0;
    // Binds the tool to the view (nothing for null) and releases it.
    virtual void activate(const std::shared_ptr<ZTView>& view) = 0;
    virtual void deactivate(const std::shared_ptr<ZTView>& view) = 0;
    virtual std::string markupType() const = 0;
    // Activating an exclusive tool deactivates every other active exclusive tool.
    virtual bool isMutuallyExclusive() const = 0;
    // A one-shot tool deactivates itself right after its activation.
    virtual bool isOneShot() const = 0;
};

}  // namespace zentile
