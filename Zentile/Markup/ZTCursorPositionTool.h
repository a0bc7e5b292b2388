#pragma once
// Shares where the local pointer is on a view, and whether a button is down, as markup "CursorPosition"; draws
// each participant's pointer as a small arrow in the participant's colour.
//
// Every appearance of the pointer over the picture area starts a new instance (written at once); moves update
// it at most once per toolset tick; leaving the view or the picture area, or the tool's deactivation, removes
// it. The markup element is "Markup" with the children "X" and "Y" (normalised, "%f") and "ButtonDown" ("True"
// or "False"). The local participant's own cursor is drawn only while ownCursorVisible.
//
// Threads: main thread only (see ZTAcetateToolBase).
#include <memory>

#include "Zentile/Markup/ZTAcetateToolBase.h"

namespace zentile {

class ZTCursorPositionTool : public ZTAcetateToolBase {
public:
    static std::shared_ptr<ZTCursorPositionTool> create();

    // An arrow whose tip is (x2, y2) and whose shaft runs to (x1, y1), with two barbs headWidth back along the
    // shaft and headHeight to either side.
    static void renderCursor(ui::GraphicsContext& context, double x1, double y1, double x2, double y2,
                             double headWidth, double headHeight, double lineWidth, const ZTColor& color);
    // Writes the event's normalised position and button into the markup element.
    void generateMarkup(const std::shared_ptr<ZTMouseEventArgs>& event);
    void onDeactivated() override;
    void draw(ZTCollaborationLayer& layer, const ZTGuid& sessionId, const ZTGuid& instanceId,
              const ZTXmlElement::Ref& markup, const ZTColor& defaultColor, ui::GraphicsContext& context) override;
    void onViewMouseEvent(const std::shared_ptr<ZTMouseEventArgs>& event) override;

    const ZTXmlElement::Ref& markup() const { return _markup; }
    void setMarkup(ZTXmlElement::Ref markup) { _markup = std::move(markup); }
    bool showLocalCursor() const { return _showLocalCursor; }
    void setShowLocalCursor(bool show) { _showLocalCursor = show; }

private:
    ZTCursorPositionTool() = default;

    ZTXmlElement::Ref _markup;
    bool _showLocalCursor = false;
};

}  // namespace zentile
