// The main of every test program: the wiring of the layer the program tests (the platform's, the framework's or the
// application's composition, as a program's start has it), and what the tests read of the platform and a
// deliverable does not keep, then the tests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/ui/AlertController.h"
#if defined(ZT_TEST_LAYER_ORVIX)
#include "Orvix/Shell/OrvixComposition.h"
#elif defined(ZT_TEST_LAYER_ZENTILE)
#include "Zentile/Framework/ZTComposition.h"
#else
#include "platform/ui/PlatformComposition.h"
#endif

namespace {

// The application's files (preferences, drafts, caches) live in a folder of this program's own, made afresh, so
// test programs that run side by side never read each other's settings nor the reader's own. A test that needs
// another folder sets XDG_DATA_HOME itself.
std::string privateDataHome() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zt-test-data-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("a data folder for the tests");
        std::exit(2);
    }
    setenv("XDG_DATA_HOME", pattern.c_str(), 1);
    return pattern;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dataHome = privateDataHome();
#if defined(ZT_TEST_LAYER_ORVIX)
    orvix::composeOrvix();
#elif defined(ZT_TEST_LAYER_ZENTILE)
    zentile::ZTComposeFramework();
#else
    ui::composePlatform();
#endif
    // The tests read the alerts presented; the application itself keeps none of them.
    ui::AlertController::setRecordsPresentedAlerts(true);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(dataHome, ignored);
    return result;
}
