// The main of every test program: the wiring of the layer the program tests (the platform's, the framework's or the
// application's composition, as a program's start has it), and what the tests read of the platform and a
// deliverable does not keep, then the tests.
#include <gtest/gtest.h>

#include "ui/AlertController.h"
#if defined(ZT_TEST_LAYER_ORVIX)
#include "Shell/OrvixComposition.h"
#elif defined(ZT_TEST_LAYER_ZENTILE)
#include "Framework/ZTComposition.h"
#else
#include "ui/PlatformComposition.h"
#endif

int main(int argc, char** argv) {
#if defined(ZT_TEST_LAYER_ORVIX)
    composeOrvix();
#elif defined(ZT_TEST_LAYER_ZENTILE)
    ZTComposeFramework();
#else
    ui::composePlatform();
#endif
    // The tests read the alerts presented; the application itself keeps none of them.
    ui::AlertController::setRecordsPresentedAlerts(true);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
