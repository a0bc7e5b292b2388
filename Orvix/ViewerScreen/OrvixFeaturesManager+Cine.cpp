// The cine screen: made for the viewer when it opens cine, kept until it closes itself or the viewer drops it.
#include "Orvix/Logging/Logger.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/ViewerScreen/OrvixCineViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"
#include "platform/base/DispatchQueue.h"
#include "platform/ui/View.h"

namespace orvix {

using namespace zentile;

std::shared_ptr<OrvixCineViewController> OrvixFeaturesManager::createCineViewControllerWithBounds(const ui::Rect& bounds) {
    const auto imaging = _imagingServiceController.lock();
    if (!imaging) {
        Logger::logWarning("No imaging session: the viewer has no cine screen");
        return nullptr;
    }
    auto cine = OrvixCineViewController::create(imaging, _server.lock(), bounds);
    cine->view()->setFrame(bounds);
    cine->setDelegate(std::static_pointer_cast<OrvixCineViewControllerDelegate>(
        std::static_pointer_cast<OrvixFeaturesManager>(shared_from_this())));
    _cineViewController = cine;
    return cine;
}

void OrvixFeaturesManager::cineViewControllerWasDismissed() {
    if (!_cineViewController) return;
    // Released in a later pass: the screen is still running the close that told us.
    base::DispatchQueue::main()->async([closed = std::move(_cineViewController)] {});
    _cineViewController.reset();
}

}  // namespace orvix
