/*
 * Opens three documents in turn in the session's first cell and writes a PNG of each. Each one
 * passes through the session and back: a command selects its address into the cell, the wait picks
 * up the matching entry in the state's "/ViewList", and a view controller built from that entry
 * fetches and draws it in a window of its own. The run loop is turned inside every wait, so each
 * step sees what the one before it caused. A document that fails is reported and the next is still
 * tried, while the result is true only if none failed.
 */
#include "Walk.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Utility/ZTGuid.h"
#include "Orvix/Viewer/NonDicomViewController.h"
#include "Orvix/Viewer/TOVViewInfo.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/DocumentView.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace demo {

// The catalogue's picture, PDF and video opened into the session's cell through "SelectClientData", as the
// viewer opens them, each pictured in a cell of 500 x 400.
bool Walk::documents() {
    auto session = _delegate->currentSession();
    auto base = session && session->server() ? session->server()->url() : std::nullopt;
    if (!base) return false;
    const auto& imaging = _delegate->orvixAppController()->imagingServiceController();
    if (!imaging || !imaging->initialAppStateLoaded()) {
        std::fprintf(stderr, "orvix-demo: the imaging session is not connected\n");
        return false;
    }
    auto state = imaging->framework()->state()->stateManager();
    // The viewer application starts in its single-cell layout.
    std::string cell;
    // Both conditions are needed: the guid read here is the target of every command below, so it
    // has to come from the single-cell layout and not from an earlier one.
    base::RunLoop::main().runUntil([&] {
        auto cells = state->getTree("/Layout/ImageCellList", false);
        cell = cells && !cells->children().empty() ? cells->children().front()->getChildText("CellGuid").value_or("") : "";
        return state->getValueWithAppStatePath("/Layout/CurrentLayoutName") == "1x1" && !cell.empty();
    }, kBound);
    // The path is appended without a separator, so the session's address has to end in a slash.
    const std::string root = base->absoluteString() + "zentile/data/documents/2.25.31415926535.9.";
    const struct {
        const char* name;
        std::string url;
        const char* type;
    } items[] = {{"orvix-document-picture", root + "3?frame=1", "image/jpeg"},
                 {"orvix-document-pdf", root + "6", "application/pdf"},
                 {"orvix-document-video", root + "7", "video/mp4"}};
    auto window = ui::Window::create({0, 0, 500, 400});
    window->setHidden(false);
    bool all = true;
    for (const auto& item : items) {
        auto instance = NonDicomInstance::create();
        instance->setLoadURL(item.url);
        instance->setMimeType(std::string(item.type));
        imaging->cmdSelectClientData(instance, ZTGuid::guidWithString(cell));
        TOVViewInfo::Ref info;
        base::RunLoop::main().runUntil([&] {
            auto list = state->getTree("/ViewList", false);
            // A missing list is walked as an empty one. The match is on the whole address, so the
            // picture's entry has to carry "?frame=1" as well.
            for (const auto& entry : list ? list->children() : std::vector<ZTXmlElement::Ref>{})
                if (entry->getChildText("Url") == item.url) info = TOVViewInfo::create(*entry);
            return info != nullptr;
        }, kBound);
        if (!info) {
            std::fprintf(stderr, "orvix-demo: the server did not open %s\n", item.name);
            all = false;
            continue;
        }
        auto controller = NonDicomViewController::create(info, imaging);
        controller->view()->setFrame(window->bounds());
        window->addSubview(controller->view());
        // The view is sized and placed in the window first, then the controller takes up the
        // state; the wait below depends on the fetch this leads to.
        controller->updateFromAppstate();
        base::RunLoop::main().runUntil([&] {
            auto document = controller->nonDicomView()->documentView();
            const bool arrived = !controller->isFetching() && controller->lastFetchStatus() != 0;
            // Any non-zero status ends the wait, a failed one such as 404 too, which the check for
            // 200 below then turns down. Only a document with a video player must also have shown
            // its first frame.
            return arrived && (!document || !document->videoPlayer() || document->firstFrameShown());
        }, kBound);
        ui::Transaction::flush();
        window->layoutIfNeeded();
        auto shot = window->snapshotImage(1);
        const auto path = _out / (std::string(item.name) + ".png");
        if (controller->lastFetchStatus() != 200 || !shot || !shot->writePNG(path.string())) {
            std::fprintf(stderr, "orvix-demo: %s not shown (%ld)\n", item.name, controller->lastFetchStatus());
            all = false;
        } else {
            std::printf("orvix-demo: %s\n", path.c_str());
        }
        // Taken out after a failure as well, so that the next document's picture does not have
        // this view in it.
        controller->view()->removeFromSuperview();
    }
    return all;
}

}  // namespace demo
