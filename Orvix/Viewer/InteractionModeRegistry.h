#pragma once
// The interaction modes a server-rendered view has. The view knows none of their classes: each mode registers a
// maker under its name, from the room that owns it (the navigate mode from the gestures, the measure mode from the
// measurements), and every view makes one of each registered mode, lowest rank first.
//
// The application's composition (Shell/OrvixComposition.h) registers each mode through the mode's own
// registerMode() at the program's start, so the modes are there before any view asks for them. Registering a name
// again replaces its maker and rank; a maker that makes nothing leaves its mode out of that view.
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvix {

class InteractionModeController;
class ServerRenderedViewController;

class InteractionModeRegistry {
public:
    // Makes the mode for one view (held weakly by the mode).
    using Maker = std::function<std::shared_ptr<InteractionModeController>(
        const std::shared_ptr<ServerRenderedViewController>& controller)>;
    struct Mode {
        std::string name;
        int rank = 0;
        Maker make;
    };

    static void registerMode(std::string name, int rank, Maker make);
    // For tests that put a mode of their own in place for a while.
    static void unregisterMode(const std::string& name);
    // The registered modes by rank (by name among equal ranks).
    static std::vector<Mode> modes();
};

}  // namespace orvix
