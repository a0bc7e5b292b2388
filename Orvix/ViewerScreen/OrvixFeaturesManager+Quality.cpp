// The image-quality panel: made with the manager, filled from the imaging session's quality model when shown, and
// written back into it when the user closes it.
#include <cmath>
#include <cstdint>

#include "Orvix/Logging/Logger.h"
#include "Orvix/ImagingSession/ClientEngineQualityModel.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Servers/Server.h"
#include "Orvix/Viewer/OrvixImageQualityViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"
#include "platform/ui/ViewController.h"

namespace orvix {

using namespace zentile;

namespace {

std::shared_ptr<ClientEngineQualityModel> qualityModelOf(const std::shared_ptr<ImagingServiceController>& imaging) {
    return imaging ? imaging->qualityModel() : nullptr;
}

}  // namespace

void OrvixFeaturesManager::createImageQualityPanel() {
    auto panel = OrvixImageQualityViewController::create();
    panel->setPreferredContentSize({kQualityPanelWidth, kQualityPanelHeight});
    panel->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    _imageQualityViewController = panel;
    // Written into a state tree that has not arrived yet, the qualities would take the place of the server's
    // quality settings: they wait for the session's state.
    const auto imaging = _imagingServiceController.lock();
    _qualitySeedPending = !imaging || !imaging->initialAppStateLoaded();
    if (!_qualitySeedPending) seedQualityModel();
}

void OrvixFeaturesManager::initialAppStateLoaded() {
    if (!_qualitySeedPending) return;
    _qualitySeedPending = false;
    seedQualityModel();
}

void OrvixFeaturesManager::seedQualityModel() {
    const auto server = _server.lock();
    const auto model = qualityModelOf(_imagingServiceController.lock());
    if (!server || !model) {
        Logger::logWarning("The image-quality panel was made without the server's qualities");
        return;
    }
    if (server->interactiveQuality() != 0) model->setInteractiveQuality(server->interactiveQuality());
    if (server->fullQuality() != 0) model->setFullQuality(server->fullQuality());
}

void OrvixFeaturesManager::updateQualityPanel() {
    const auto& panel = _imageQualityViewController;
    const auto model = qualityModelOf(_imagingServiceController.lock());
    if (!panel || !model) {
        Logger::logWarning("The image-quality panel cannot be filled without its quality model");
        return;
    }
    panel->setIsVisible(true);
    // The bounds first, so that neither value is clamped to the old range.
    panel->setMinQuality(static_cast<float>(model->lowestJpegQuality()));
    panel->setMaxQuality(static_cast<float>(model->highestJpegQuality()));
    panel->setInteractiveQuality(static_cast<float>(model->interactiveQuality()));
    panel->setFinalQuality(static_cast<float>(model->fullQuality()));
}

void OrvixFeaturesManager::updateQualityModel() {
    const auto& panel = _imageQualityViewController;
    const auto model = qualityModelOf(_imagingServiceController.lock());
    if (!panel || !model) {
        Logger::logWarning("The image-quality panel's values have no quality model to go to");
        return;
    }
    model->setInteractiveQuality(static_cast<std::int64_t>(std::trunc(panel->interactiveQuality())));
    model->setFullQuality(static_cast<std::int64_t>(std::trunc(panel->finalQuality())));
}

}  // namespace orvix
