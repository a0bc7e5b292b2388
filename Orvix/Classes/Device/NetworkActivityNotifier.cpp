/*
 * Turns on the shared network activity indicator once its delay is set, and announces the start
 * and end of tasks as notifications on the default centre rather than by calling the manager.
 */
#include "Device/NetworkActivityNotifier.h"

#include "base/NotificationCenter.h"
#include "ui/NetworkActivityIndicatorManager.h"

void NetworkActivityNotifier::startObservingNetworkActivity() {
    auto manager = net::NetworkActivityIndicatorManager::shared();
    manager->setActivationDelay(kActivationDelay);
    manager->setEnabled(true);
}

void NetworkActivityNotifier::taskResumed() {
    base::NotificationCenter::defaultCenter()->postNotification(net::NetworkActivityTaskDidResumeNotification);
}

void NetworkActivityNotifier::taskCompleted() {
    base::NotificationCenter::defaultCenter()->postNotification(net::NetworkActivityTaskDidCompleteNotification);
}
