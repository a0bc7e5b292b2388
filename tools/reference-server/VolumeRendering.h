#pragma once
// The imaging viewer's pictures beyond the axial slice: a "3d" view shows a maximum-intensity projection of the
// volume, turned by its rotation; the MIP/MPR layout's acquisition pane an axial slice, its two orthogonal panes a
// coronal and a sagittal one; the thick-slab pane (and the thick-slab layout's view) a slab projection in the
// orientation of the tracked pane. Window, zoom and pan apply as they do to a slice.
#include <cstdint>
#include <string>
#include <vector>

#include "Rendering.h"
#include "Volume.h"

namespace refserver {

enum class Projection { Slice, Mip3D, Coronal, Sagittal, Slab };
enum class Orientation { Axial, Coronal, Sagittal };

struct VolumeProjection {
    Projection kind = Projection::Slice;
    Orientation slabOrientation = Orientation::Axial;
    double slabHalfThickness = 8; // voxels either side of the slab's centre
};

// Half of a slab of that many millimetres, in voxels (1.5 mm each); `fallback` for no thickness.
double slabHalfThicknessOf(double millimetres, double fallback);

// What a view of that "Type" shows, with the tracked pane's path ("/MipMprView/Ortho1Pane", ...).
VolumeProjection projectionOfView(const std::string& viewType, const std::string& trackedPane);

// The orientation of a tracked pane's path (axial for any other).
Orientation orientationOfPane(const std::string& panePath);

// A button-1 drag on a "3d" view: x turns about the vertical axis, y about the horizontal one (degrees).
void rotateByDrag(ViewState& state, const ViewState& start, double dx, double dy);

// An 8-bit grey picture of the projection; a slice projection is renderView's picture (of a thick slab when the
// state's slabSlices says so).
std::vector<uint8_t> renderProjection(const Volume& volume, const ViewState& state, const VolumeProjection& projection,
                                      int width, int height);

} // namespace refserver
