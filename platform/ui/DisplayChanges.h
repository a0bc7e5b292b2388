#pragma once
// A process-wide count of the changes that can alter what a screen shows: every change of a layer that drawing
// reads (geometry, contents, colours, visibility, the tree, animations, a request to redraw) and a change of the
// key window. A display backend compares it with the count it last drew, to leave an unchanged screen alone.
//
// note() may come from any thread (layers live on the main thread, but nothing breaks if one does not). The
// observer is called on the noting thread on every note, so it must be cheap and must not touch layers; it is a
// plain function so that noting costs two atomic operations.
#include <cstdint>

namespace ui {

class DisplayChanges {
public:
    using Observer = void (*)();

    static void note();
    static std::uint64_t count();
    // nullptr clears it.
    static void setObserver(Observer observer);

    DisplayChanges() = delete;
};

}  // namespace ui
