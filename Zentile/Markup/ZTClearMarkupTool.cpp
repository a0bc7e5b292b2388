/*
 * Configures a one-shot tool whose whole work is done in onActivated, which the base runs once the
 * manager is initialised and the view connected.
 */
#include "Zentile/Markup/ZTClearMarkupTool.h"

#include "Zentile/Collaboration/ZTCollaborationManager.h"

namespace zentile {

std::shared_ptr<ZTClearMarkupTool> ZTClearMarkupTool::create() {
    auto tool = std::shared_ptr<ZTClearMarkupTool>(new ZTClearMarkupTool());
    tool->setMarkupType("ClearMarkup");
    tool->setIsMutuallyExclusive(false);
    tool->setIsOneShot(true);
    return tool;
}

void ZTClearMarkupTool::draw(ZTCollaborationLayer&, const ZTGuid&, const ZTGuid&, const ZTXmlElement::Ref&,
                             const ZTColor&, ui::GraphicsContext&) {}

void ZTClearMarkupTool::onActivated() {
    auto manager = collaborationManager();
    const auto name = viewName();
    // With the view gone or its name empty, nothing is asked of the manager.
    if (manager && name && !name->empty()) manager->removeAcetateMarkup(*name);
}

}  // namespace zentile
