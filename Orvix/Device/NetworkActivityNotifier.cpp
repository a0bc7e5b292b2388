/*
 * Configures the platform's activity indicator and passes on start and end of outside requests as
 * notifications; no count is kept here.
 */
#include "Orvix/Device/NetworkActivityNotifier.h"

#include "platform/base/NotificationCenter.h"
#include "platform/ui/NetworkActivityIndicatorManager.h"

namespace orvix {

void NetworkActivityNotifier::startObservingNetworkActivity() {
    auto manager = net::NetworkActivityIndicatorManager::shared();
    // Set before enabling, so the indicator is never active with another delay.
    manager->setActivationDelay(kActivationDelay);
    manager->setEnabled(true);
}

void NetworkActivityNotifier::taskResumed() {
    base::NotificationCenter::defaultCenter()->postNotification(net::NetworkActivityTaskDidResumeNotification);
}

void NetworkActivityNotifier::taskCompleted() {
    base::NotificationCenter::defaultCenter()->postNotification(net::NetworkActivityTaskDidCompleteNotification);
}

}  // namespace orvix
