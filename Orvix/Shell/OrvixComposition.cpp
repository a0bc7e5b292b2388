/*
 * Gives lower parts of the program the functions through which they reach classes they do not name
 * themselves. composeOrvix is one list of registrations, run at the start; the registered
 * functions do their work later, when they are called.
 */
#include "Orvix/Shell/OrvixComposition.h"

#include "Zentile/Framework/ZTComposition.h"
#include "Orvix/GestureManagement/NavigateInteractionModeController.h"
#include "Orvix/ImagingSession/TOVTaskProgressDisplay.h"
#include "Orvix/Measurements/MeasureInteractionModeController.h"
#include "Orvix/Models/ModalityOption.h"
#include "Orvix/OperationRequests/OrvixOperationRequests.h"
#include "Orvix/Models/Repository.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Servers/Server.h"
#include "Orvix/Servers/ServerEntry.h"
#include "Orvix/SessionControl/CurrentSessionServer.h"
#include "Orvix/Viewer/TOVProgressManager.h"
#include "platform/base/KeyedCoding.h"

namespace orvix {

using namespace zentile;

namespace {

// The unarchiver makes a class of the application through the decoder registered under its archived name.
template <typename Archived>
void registerArchived(const char* className) {
    // The lambda captures nothing: the template argument fixes the class, and the name has to
    // match the one written in the archive.
    base::KeyedArchiveRegistry::registerClass(className, [](base::KeyedUnarchiver& coder) {
        return std::static_pointer_cast<base::Object>(Archived::createWithCoder(coder));
    });
}

}  // namespace

void composeOrvix() {
    ZTComposeFramework();
    registerArchived<Server>("Server");
    registerArchived<ServerEntry>("ServerEntry");
    registerArchived<Repository>("Repository");
    registerArchived<ModalityOption>("ModalityOption");
    // This and the next two registrations hand over functions, not objects, so composing does not
    // itself fetch the service or the server, or make a progress manager.
    OrvixOperationRequests::setSharedSource([] { return OrvixOperationService::getSharedInstance(); });
    Utilities::setCurrentServerSource(currentSessionServer);
    TOVTaskProgressDisplay::setMaker([] { return TOVProgressManager::create(); });
    NavigateInteractionModeController::registerMode();
    MeasureInteractionModeController::registerMode();
}

}  // namespace orvix
