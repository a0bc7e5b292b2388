/*
 * Asks controllers for their orientation mask and logs what it allows. Both container entry points
 * do the same thing: they pass each controller in turn to queryOrientationSupport at depth 0 and
 * go no deeper into child controllers.
 */
#include "Zentile/Utility/ZTUIUtility.h"

#include <spdlog/spdlog.h>

#include <string>

#include "platform/ui/InterfaceOrientation.h"
#include "platform/ui/ViewController.h"

namespace zentile {

void ZTUIUtility::supportedOrientationsForNavigationController(
    const std::vector<std::shared_ptr<ui::ViewController>>& viewControllers) {
    for (const auto& controller : viewControllers) queryOrientationSupport(controller, 0);
}

void ZTUIUtility::supportedOrientationsForTabBarController(
    const std::vector<std::shared_ptr<ui::ViewController>>& viewControllers) {
    for (const auto& controller : viewControllers) queryOrientationSupport(controller, 0);
}

void ZTUIUtility::queryOrientationSupport(const std::shared_ptr<ui::ViewController>& viewController,
                                          std::size_t depth) {
    // A null entry in the list is passed over without a line in the log.
    if (!viewController) return;
    // Depth 1 gives two blanks, and the answer lines stand two further in than the description.
    const std::string indent(2 * depth, ' ');
    // Asked once, so the four answers below come from the same mask.
    const unsigned long mask = viewController->supportedInterfaceOrientations();
    auto yesNo = [mask](unsigned long bit) { return (mask & bit) ? "YES" : "NO"; };
    // The platform's own log, not the framework's level mask: this is a dump asked for on purpose.
    spdlog::info("{}{}", indent, viewController->description());
    spdlog::info("{}  LandLeft:   {}", indent, yesNo(ui::InterfaceOrientationMaskLandscapeLeft));
    spdlog::info("{}  LandRight:  {}", indent, yesNo(ui::InterfaceOrientationMaskLandscapeRight));
    spdlog::info("{}  Port:       {}", indent, yesNo(ui::InterfaceOrientationMaskPortrait));
    spdlog::info("{}  PortUpDown: {}", indent, yesNo(ui::InterfaceOrientationMaskPortraitUpsideDown));
}

}  // namespace zentile
