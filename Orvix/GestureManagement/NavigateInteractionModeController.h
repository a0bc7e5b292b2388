#pragma once
// The default interaction mode: the view's gestures browse the images (window and level, slice scroll, pan, zoom,
// rotation, image stacks and MIP/MPR panes). The mode has gestures on the view exactly while it is active:
// activation builds the gesture table of the view's kind afresh, deactivation removes every gesture.
//
// The table follows the view's kind: "2d" and the acquisition and orthogonal MIP/MPR panes take the 2D table,
// "3d" the 3D table, "MipMprThickSlab" the thick-slab table; a view of no kind follows the layout ("3d 1x1": 3D,
// "MipMpr Thick Slab 1x1": thick slab, any other: 2D). Without an imaging session the mode is active with no
// gesture.
//
// Main thread only. The gesture manager is made on first use and owned; the view controller is held weakly.
#include <memory>

#include "Orvix/Viewer/InteractionModeController.h"
#include "Orvix/Viewer/OrvixLayoutController.h"

namespace orvix {

class TOVGestureManager;

class NavigateInteractionModeController : public InteractionModeController {
public:
    static std::shared_ptr<NavigateInteractionModeController> create(
        const std::shared_ptr<ServerRenderedViewController>& controller);
    // Registers the mode, the first of every view's (InteractionModeRegistry).
    static void registerMode();

    void activateController() override;
    void deactivateController() override;
    void cancelInteractions() override;

    void initializeGestureRecognizers();
    void initializeGestureRecognizersFromLayoutMode(OrvixLayoutMode mode);
    void initialize2DGestureRecognizers();
    void initialize3DGestureRecognizers();
    void initializeThickSlabGestureRecognizers();
    void removeGestureRecognizers();

    const std::shared_ptr<TOVGestureManager>& gestureManager();

private:
    NavigateInteractionModeController() = default;

    std::shared_ptr<TOVGestureManager> _gestureManager;
};

}  // namespace orvix
