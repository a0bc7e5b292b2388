/*
 * Builds the viewer's features manager and, on request, its dictation screen and measurement bar.
 * Creation only stores the imaging session, server and browser configuration; the screens come
 * from separate calls, and the dictation one reads the stored configuration. Destruction releases
 * both screens and then stops audio and video.
 */
#include "ViewerScreen/OrvixFeaturesManager.h"

#include "Dictation/SpeechDictationViewController.h"
#include "Logging/Logger.h"
#include "ImagingSession/ImagingServiceController.h"
#include "Measurements/MeasurementBarViewController.h"
#include "Models/StudyBrowserConfiguration.h"
#include "Servers/Server.h"
#include "base/Exception.h"

std::shared_ptr<OrvixFeaturesManager> OrvixFeaturesManager::create() {
    throw base::Exception(base::NSInternalInconsistencyException, "-[OrvixFeaturesManager init] not supported");
}

std::shared_ptr<OrvixFeaturesManager> OrvixFeaturesManager::create(
    const std::shared_ptr<ImagingServiceController>& imaging, const std::shared_ptr<Server>& server,
    const std::shared_ptr<StudyBrowserConfiguration>& configuration) {
    auto manager = std::shared_ptr<OrvixFeaturesManager>(new OrvixFeaturesManager());
    // Held weakly, so the manager does not keep the imaging session alive; users must lock it and
    // cope with null.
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
    const auto configuration = studyBrowserConfiguration();
    // Returning here leaves an earlier dictation screen in place.
    if (!configuration) {
        Logger::logWarning("No browser configuration: the viewer has no dictation screen");
        return;
    }
    _dictationViewController = SpeechDictationViewController::createForDictationInformation(
        configuration->dictationInformation());
}

void OrvixFeaturesManager::createMeasurementBarViewController() {
    // Each call replaces the manager's bar with a new one.
    _measurementBarViewController = MeasurementBarViewController::create();
}
