#pragma once
// A one-shot tool: activated on a view, it removes every markup instance of the local participant there (of
// every type) and is deactivated at once by the toolset. It draws nothing. While the view is not connected or the
// collaboration manager not initialised, it removes nothing.
#include <memory>

#include "Zentile/Markup/ZTAcetateToolBase.h"

namespace zentile {

class ZTClearMarkupTool : public ZTAcetateToolBase {
public:
    static std::shared_ptr<ZTClearMarkupTool> create();

    void draw(ZTCollaborationLayer& layer, const ZTGuid& sessionId, const ZTGuid& instanceId,
              const ZTXmlElement::Ref& markup, const ZTColor& defaultColor, ui::GraphicsContext& context) override;
    void onActivated() override;

private:
    ZTClearMarkupTool() = default;
};

}  // namespace zentile
