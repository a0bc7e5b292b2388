// Every fuzz target starts as the programs do, with the application's wiring in place (Shell/OrvixComposition.h),
// then runs its own start, fuzzTargetInitialize, where it has one.
#include "Orvix/Shell/OrvixComposition.h"

using namespace orvix;

extern "C" __attribute__((weak)) int fuzzTargetInitialize(int* argc, char*** argv);

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    composeOrvix();
    return fuzzTargetInitialize ? fuzzTargetInitialize(argc, argv) : 0;
}
