// The layout's state as a server may write it ("/Layout/ImageCellList" and "/ViewList" of any shape) through the
// layout model and the study tracker's reads: no crash; every sub-view is a listed view on a cell the list names,
// with the rectangle of its cell; building twice gives the same layout. The first byte picks the server's protocol
// (with or without reified layouts and image stacks); the rest is the state document.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "Orvix/Configuration/Version.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/Servers/Server.h"
#include "Orvix/Servers/ServerInfo.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"

using namespace zentile;
using namespace orvix;

namespace {

void drainMainLoop() {
    auto done = std::make_shared<std::atomic<bool>>(false);
    base::RunLoop::main().post([done] { done->store(true); });
    base::RunLoop::main().runUntil([done] { return done->load(); }, 10.0);
}

std::string layoutText(const TOVLayout& layout) {
    std::string text;
    for (const auto& sub : layout.viewsInLayout()) text += sub->description() + "\n";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const char* const protocols[] = {"2.3.0", "2.4.0", "3.0.0", "4.1.0"};
    auto info = ServerInfo::create();
    info->setProtocolVersion(Version::versionFromString(protocols[data[0] % 4]));
    auto server = Server::create();
    server->setServerInfo(info);

    auto document = ZTXmlElement::elementWithXMLString(
        std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (!document) return 0;

    static const auto framework = ZTFramework::create();
    framework->state()->initialize(document);
    auto controller = OrvixLayoutController::create(framework, server, nullptr);
    auto tracker = OrvixStudyContentInImageViewerTracker::create();
    tracker->setZtFramework(framework);
    drainMainLoop();

    controller->updateLayoutModel();
    const auto layout = controller->layout();
    if (!layout) std::abort();
    auto manager = framework->state()->stateManager();
    auto cells = manager->getTree("/Layout/ImageCellList", false);
    auto viewListXml = manager->getTree("/ViewList", false);
    const std::size_t cellCount = cells ? cells->children().size() : 0;
    if (layout->viewsInLayout().size() > cellCount) std::abort();
    const auto views = viewListXml ? controller->getViewListFromXml(*viewListXml) : OrvixLayoutController::ViewList();
    for (const auto& sub : layout->viewsInLayout()) {
        const auto& view = sub->viewInfo();
        if (!view || !view->viewguid() || !view->cellguid()) std::abort();
        auto listed = views.find(view->viewguid()->stringValue());
        if (listed == views.end() || listed->second->type() != view->type() || listed->second->name() != view->name())
            std::abort();
        const bool reified = server->versionCompatibility()->serverSupportsReifiedLayouts();
        if (!reified && !(*view->cellguid() == *view->viewguid())) std::abort();
        if (reified) {
            // The cell is one the list names with that view, and the rectangle is that cell's.
            bool found = false;
            for (const auto& cell : cells->children()) {
                ZTGuid::Ref cellGuid, viewGuid;
                if (!ZTGuid::tryParseGuid(cell->getChildText("CellGuid"), cellGuid) ||
                    !ZTGuid::tryParseGuid(cell->getChildText("ViewGuid"), viewGuid))
                    continue;
                if (*cellGuid == *view->cellguid() && *viewGuid == *view->viewguid() &&
                    OrvixLayoutController::getCellRectFromImageCell(*cell) == sub->viewRect())
                    found = true;
            }
            if (!found) std::abort();
        }
    }
    const auto first = layoutText(*layout);
    controller->updateLayoutModel();
    if (layoutText(*controller->layout()) != first) std::abort();

    // The tracker follows the cells the layout names and reads what they show.
    controller->setupInitial2DViewGuids();
    tracker->setIsTrackingSplitLayout(layout->viewsInLayout().size() > 1);
    base::NotificationCenter::defaultCenter()->postNotification(ClientEngineLayoutUpdatedNotification, layout);
    (void)tracker->isDisplayingImages();
    if (!layout->viewsInLayout().empty()) {
        const auto& cell = layout->viewsInLayout().front()->viewInfo()->cellguid();
        (void)tracker->cellContainsNonDicomForCellGuid(*cell);
        (void)tracker->getViewGuidinCellGuid(*cell);
    }
    tracker.reset();
    controller.reset();
    drainMainLoop();
    return 0;
}
