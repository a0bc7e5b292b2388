#include "Zentile/Framework/ZTFrameworkSingleton.h"

namespace zentile {

std::shared_ptr<ZTFrameworkSingleton> ZTFrameworkSingleton::sharedInstance() {
    // Never destroyed: its teardown would run during static destruction, after logging has shut down.
    static const auto* instance = new std::shared_ptr<ZTFrameworkSingleton>([] {
        auto framework = std::shared_ptr<ZTFrameworkSingleton>(new ZTFrameworkSingleton());
        framework->init();
        return framework;
    }());
    return *instance;
}

}  // namespace zentile
