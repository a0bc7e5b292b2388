/*
 * Builds an alert whose text ends with an address and whose first action copies that address; the
 * caller gets it back and has to present it.
 */
#include "Orvix/TovUIElements/AddressAlert.h"

#include "platform/base/Bundle.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Pasteboard.h"

namespace orvix {

std::shared_ptr<ui::AlertController> alertOfferingAddress(const std::optional<std::string>& title,
                                                          const std::string& message, const std::string& address,
                                                          const std::string& copyTitle) {
    auto alert = ui::AlertController::alertControllerWithTitle(title, message + "\n\n" + address,
                                                               ui::AlertControllerStyle::Alert);
    // The address is captured by copy because the handler runs when the user picks the action,
    // after this function has returned.
    alert->addAction(ui::AlertAction::actionWithTitle(copyTitle, ui::AlertActionStyle::Default, [address](ui::AlertAction&) {
        ui::Pasteboard::generalPasteboard()->setString(address);
    }));
    // No handler: this choice leaves the pasteboard as it was.
    alert->addAction(ui::AlertAction::actionWithTitle(base::Bundle::mainBundle()->localizedString("OK"),
                                                      ui::AlertActionStyle::Cancel, nullptr));
    return alert;
}

}  // namespace orvix
