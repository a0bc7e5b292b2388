/*
 * Stands between the screens and the app: a screen sends an action dictionary to performAction,
 * which either opens another screen or passes the request outwards. Each showing builds a new
 * screen through preparePresented, while the data source is made once and lent to them all.
 * Presenting and dismissing are left to the delegate, looked up at each call, so without one no
 * screen appears.
 */
#include "Orvix/ServerScreens/OrvixServerSelectionWorkflowController.h"

#include "Orvix/Logging/Logger.h"
#include "Orvix/ServerScreens/OrvixServerEditViewController.h"
#include "Orvix/ServerScreens/OrvixServerSelectionViewController.h"
#include "Orvix/Services/AppServices.h"

namespace orvix {

namespace {

// A template, so that both screen classes can be set up by one function; each only needs setters
// with these names.
template <class Screen>
void preparePresented(Screen& screen, const std::shared_ptr<OrvixServerSelectionWorkflowController>& self,
                      const OrvixServerListDataSource::Ref& source) {
    screen.setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    screen.setModalTransitionStyle(ui::ModalTransitionStyle::CoverVertical);
    screen.setDelegate(std::static_pointer_cast<TovPresentedViewControllerDelegate>(self));
    screen.setServerTableViewDataSource(source);
}

}  // namespace

OrvixServerSelectionWorkflowController::Ref OrvixServerSelectionWorkflowController::create() {
    return Ref(new OrvixServerSelectionWorkflowController);
}

const OrvixServerListDataSource::Ref& OrvixServerSelectionWorkflowController::orvixServerListDataSource() {
    // The selection screen keeps only a weak pointer to the data source, so this field is what
    // keeps it alive. The returned reference is to the field itself and must not outlive the
    // controller.
    if (!_orvixServerListDataSource) _orvixServerListDataSource = OrvixServerListDataSource::create();
    return _orvixServerListDataSource;
}

std::shared_ptr<OrvixServerSelectionViewController> OrvixServerSelectionWorkflowController::getServerSelectionViewController() {
    auto screen = OrvixServerSelectionViewController::create();
    preparePresented(*screen, std::static_pointer_cast<OrvixServerSelectionWorkflowController>(shared_from_this()),
                     orvixServerListDataSource());
    return screen;
}

std::shared_ptr<OrvixServerEditViewController> OrvixServerSelectionWorkflowController::getEditServerViewControllerWithServerEntry(
    const ServerEntry::Ref& entry) {
    auto screen = OrvixServerEditViewController::create(entry);
    preparePresented(*screen, std::static_pointer_cast<OrvixServerSelectionWorkflowController>(shared_from_this()),
                     orvixServerListDataSource());
    return screen;
}

void OrvixServerSelectionWorkflowController::showServerSelection() {
    // The list is asked for before the screen is made. A change announced after the screen's view
    // has loaded still reaches it, through the notification it observes.
    orvixServerListDataSource()->reloadServerList();
    if (auto target = delegate()) target->dismissCurrentAndPresentViewController(getServerSelectionViewController());
}

void OrvixServerSelectionWorkflowController::showServerEditWithParameters(const base::Dictionary* parameters) {
    // Stays null when there are no parameters or no such key, and the edit screen is then made
    // without an entry.
    ServerEntry::Ref entry;
    if (parameters)
        if (const base::Value* value = parameters->find(ServerEntryActionKey)) entry = value->objectAs<ServerEntry>();
    if (auto target = delegate()) target->dismissCurrentAndPresentViewController(getEditServerViewControllerWithServerEntry(entry));
}

void OrvixServerSelectionWorkflowController::showServerEditPanel(std::shared_ptr<base::Object>) {
    showServerEditWithParameters(nullptr);
}

void OrvixServerSelectionWorkflowController::dismissPresentedViewController(ui::ViewController& controller) {
    if (auto target = delegate()) target->dismissPresentedViewController(controller);
}

void OrvixServerSelectionWorkflowController::performAction(const base::Dictionary& action) {
    const base::Value* type = action.find(WorkflowActionTypeKey);
    std::int64_t value = type ? type->integerValue() : ServerSelectionActionShowServerSelection;
    switch (value) {
        case ServerSelectionActionShowServerSelection: showServerSelection(); break;
        case ServerSelectionActionShowServerEdit: showServerEditWithParameters(&action); break;
        case ServerSelectionActionConnect:
        case ServerSelectionActionCancelConnecting:
            // The second branch is taken both when the delegate is gone and when it does not take
            // actions. If there is no application delegate either, the request is dropped.
            if (auto target = delegate(); target && target->respondsToPerformAction())
                target->performAction(action);
            else if (auto services = AppServices::applicationDelegate())
                services->performAction(action);
            break;
        // Unknown actions are logged and go no further; they are not passed to the delegate.
        default:
            Logger::logInfo("Unhandled workflow action request: " + std::to_string(value));
            break;
    }
}

}  // namespace orvix
