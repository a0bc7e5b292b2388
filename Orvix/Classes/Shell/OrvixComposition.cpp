/*
 * Connects parts of the program at run time: one function hands decoders, callbacks and
 * interaction modes to the classes that will use them, and keeps no state of its own.
 */
#include "Shell/OrvixComposition.h"

#include "Framework/ZTComposition.h"
#include "GestureManagement/NavigateInteractionModeController.h"
#include "ImagingSession/TOVTaskProgressDisplay.h"
#include "Measurements/MeasureInteractionModeController.h"
#include "Models/ModalityOption.h"
#include "Models/OrvixOperationRequests.h"
#include "Models/Repository.h"
#include "Operations/OrvixOperationService.h"
#include "Servers/Server.h"
#include "Servers/ServerEntry.h"
#include "SessionControl/CurrentSessionServer.h"
#include "Viewer/TOVProgressManager.h"
#include "base/KeyedCoding.h"

namespace {

// The unarchiver makes a class of the application through the decoder registered under its archived name.
template <typename Archived>
void registerArchived(const char* className) {
    base::KeyedArchiveRegistry::registerClass(className, [](base::KeyedUnarchiver& coder) {
        return std::static_pointer_cast<base::Object>(Archived::createWithCoder(coder));
    });
}

}  // namespace

void composeOrvix() {
    ZTComposeFramework();
    // The string is the key an archive is matched by, so it must stay as it is even if the C++
    // class is renamed.
    registerArchived<Server>("Server");
    registerArchived<ServerEntry>("ServerEntry");
    registerArchived<Repository>("Repository");
    registerArchived<ModalityOption>("ModalityOption");
    // A function is passed rather than the service itself, so getSharedInstance runs at each call
    // of the source and its result isn't captured here.
    OrvixOperationRequests::setSharedSource([] { return OrvixOperationService::getSharedInstance(); });
    Utilities::setCurrentServerSource(currentSessionServer);
    // Unlike the shared service above, each call of this maker creates another manager.
    TOVTaskProgressDisplay::setMaker([] { return TOVProgressManager::create(); });
    NavigateInteractionModeController::registerMode();
    MeasureInteractionModeController::registerMode();
}
