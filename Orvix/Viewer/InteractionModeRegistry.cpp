/*
 * Keeps one process-wide list of mode makers, which registration and removal change in place and
 * modes() hands out as a sorted copy.
 */
#include "Orvix/Viewer/InteractionModeRegistry.h"

#include <algorithm>
#include <utility>

namespace orvix {

namespace {

// Made on first use, so that a registration in any of the library's files finds it.
std::vector<InteractionModeRegistry::Mode>& registered() {
    static std::vector<InteractionModeRegistry::Mode> modes;
    return modes;
}

}  // namespace

void InteractionModeRegistry::registerMode(std::string name, int rank, Maker make) {
    auto& modes = registered();
    // Dropping an entry of the same name first keeps names unique, which also leaves the sort in
    // modes() without ties.
    std::erase_if(modes, [&](const Mode& mode) { return mode.name == name; });
    modes.push_back({std::move(name), rank, std::move(make)});
}

void InteractionModeRegistry::unregisterMode(const std::string& name) {
    std::erase_if(registered(), [&](const Mode& mode) { return mode.name == name; });
}

std::vector<InteractionModeRegistry::Mode> InteractionModeRegistry::modes() {
    // A copy: sorting it leaves the shared list alone, and later registrations do not disturb a
    // caller walking it.
    auto modes = registered();
    std::sort(modes.begin(), modes.end(), [](const Mode& a, const Mode& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.name < b.name;
    });
    return modes;
}

}  // namespace orvix
