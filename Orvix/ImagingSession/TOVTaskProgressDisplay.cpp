/*
 * Stores one replaceable factory function and calls it on request, giving null as long as none is
 * set.
 */
#include "Orvix/ImagingSession/TOVTaskProgressDisplay.h"

#include <utility>

namespace orvix {

namespace {
// A function-local static is built on first use, so setMaker() works even during static
// initialisation of another source file.
TOVTaskProgressDisplay::Maker& maker() {
    static TOVTaskProgressDisplay::Maker instance;
    return instance;
}
}  // namespace

void TOVTaskProgressDisplay::setMaker(Maker value) { maker() = std::move(value); }

std::shared_ptr<TOVTaskProgressDisplay> TOVTaskProgressDisplay::make() { return maker() ? maker()() : nullptr; }

}  // namespace orvix
