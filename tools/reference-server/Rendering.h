#pragma once

#include "Volume.h"

#include <memory>
#include <string>
#include <vector>

namespace refserver {

// The slices of one series within a stack of several series' slices, drawn in the series' variant.
struct StackSegment {
    int variant = 0;
    int offset = 0;   // its first slice in the phantom
    int depth = 0;
    int slabSlices = 0;
};

// What one view of a session shows: an axial slice of the volume through a window, zoomed and panned.
struct ViewState {
    int slice = 0;
    double windowWidth = 400;  // Hounsfield units
    double windowCenter = 40;
    double zoom = 1.0;         // 1: the slice fits the picture
    double panX = 0;           // picture pixels
    double panY = 0;
    // The imaging viewer's image stacks: which series' variant of the phantom the view shows (kPlainPhantom:
    // the phantom as it is; kNothingShown: a black picture), and the slices of its stack.
    int variant = kPlainPhantom;
    int firstSlice = 0;
    int lastSlice = -1; // -1: the volume's last slice
    // A stack drawn in thick slabs: each picture is the maximum over this many slices either side of the slice
    // (0: the slice alone).
    int slabSlices = 0;
    // A "3d" view's turn, in degrees: about the horizontal axis (x) and the vertical one (y).
    double rotationX = 0;
    double rotationY = 0;

    // A stack of several series' slices: the slice and the run count through the segments in turn, so slice 0 is
    // the first segment's first slice (see resolvedState).
    std::shared_ptr<const std::vector<StackSegment>> segments;

    static constexpr int kPlainPhantom = -1;
    static constexpr int kNothingShown = -2;
};

// A format the server encodes a view's pictures in.
struct EncoderFormat {
    std::string mimeType = "image/jpeg"; // "image/jpeg", "image/png" or "image/x-tile"
    int quality = 90;                    // JPEG quality, 1 to 100
};

bool isSupportedMimeType(const std::string& mimeType);

// The state with a stack of several series' slices turned into the one series' slice it shows (its variant, its
// phantom slice and slab); any other state as it is.
ViewState resolvedState(const ViewState& state);
// The segment a stack of several series shows at its slice (its index), with the slice's place in it.
size_t segmentAt(const std::vector<StackSegment>& segments, int slice, int* within = nullptr);

// An 8-bit grey picture of `width` x `height` of the view.
std::vector<uint8_t> renderView(const Volume& volume, const ViewState& state, int width, int height);

// Encodes a grey picture; throws std::runtime_error when the encoder fails.
std::string encodeJpeg(const std::vector<uint8_t>& pixels, int width, int height, int quality);
std::string encodePng(const std::vector<uint8_t>& pixels, int width, int height);
// A tile batch of the picture at its exact size: tiles of `tileSize` pixels, those of the right column and the
// bottom row cut to the picture's edge, each a JPEG that shares one header in the Motion-JPEG form (quantisation
// tables, no Huffman tables: the client adds the standard ones) and brings its own frame header.
std::string encodeTiles(const std::vector<uint8_t>& pixels, int width, int height, int quality, int tileSize);

std::string encodePicture(const std::vector<uint8_t>& pixels, int width, int height, const EncoderFormat& format);

} // namespace refserver
