/*
 * Builds the manager around weak references to the session, server and configuration, makes the
 * dictation screen and measurement bar on request, and ends a running call on destruction.
 */
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"

#include "Orvix/Dictation/SpeechDictationViewController.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Measurements/MeasurementBarViewController.h"
#include "Orvix/Models/StudyBrowserConfiguration.h"
#include "Orvix/Servers/Server.h"
#include "platform/base/Exception.h"

namespace orvix {

using namespace zentile;

std::shared_ptr<OrvixFeaturesManager> OrvixFeaturesManager::create() {
    throw base::Exception(base::NSInternalInconsistencyException, "-[OrvixFeaturesManager init] not supported");
}

// Makes no controllers itself; a null argument passes unnoticed here and shows up only when a
// later call locks the reference.
std::shared_ptr<OrvixFeaturesManager> OrvixFeaturesManager::create(
    const std::shared_ptr<ImagingServiceController>& imaging, const std::shared_ptr<Server>& server,
    const std::shared_ptr<StudyBrowserConfiguration>& configuration) {
    // The constructor is private, so std::make_shared could not reach it.
    auto manager = std::shared_ptr<OrvixFeaturesManager>(new OrvixFeaturesManager());
    manager->_imagingServiceController = imaging;
    manager->_server = server;
    manager->_studyBrowserConfiguration = configuration;
    return manager;
}

OrvixFeaturesManager::~OrvixFeaturesManager() {
    _dictationViewController.reset();
    _measurementBarViewController.reset();
    stopAudioVideo();  // a call screen is disconnected before it goes
}

void OrvixFeaturesManager::createDictationViewController() {
    // The local shared pointer keeps the configuration alive until the dictation screen has been
    // made from it.
    const auto configuration = studyBrowserConfiguration();
    if (!configuration) {
        Logger::logWarning("No browser configuration: the viewer has no dictation screen");
        // Returns before the assignment, so a dictation screen made earlier stays in place.
        return;
    }
    _dictationViewController = SpeechDictationViewController::createForDictationInformation(
        configuration->dictationInformation());
}

void OrvixFeaturesManager::createMeasurementBarViewController() {
    // Needs none of the weak references; calling again replaces the bar held so far.
    _measurementBarViewController = MeasurementBarViewController::create();
}

}  // namespace orvix
