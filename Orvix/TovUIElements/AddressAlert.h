#pragma once
// An alert that hands an address to the user where no program of the desktop took it (no mail program for an
// invitation, no web browser for a page): the message, the address on a line of its own, and an action that
// copies it to the general pasteboard (and so the desktop's clipboard) for sending or opening by hand, besides
// "OK". The address may carry a patient's details: it is shown in the alert only, never logged. Main thread only.
#include <memory>
#include <optional>
#include <string>

namespace ui {
class AlertController;
}

namespace orvix {

std::shared_ptr<ui::AlertController> alertOfferingAddress(const std::optional<std::string>& title,
                                                          const std::string& message, const std::string& address,
                                                          const std::string& copyTitle);

}  // namespace orvix
