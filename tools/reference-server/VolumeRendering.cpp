#include "VolumeRendering.h"

#include <algorithm>
#include <cmath>

namespace refserver {

namespace {

constexpr double kDegreesPerPixel = 0.5;
constexpr int kMipSamples = 64;
constexpr double kVoxelMillimetres = 1.5;
constexpr double kPi = 3.14159265358979323846;

struct Vec {
    double x, y, z;
};

Vec add(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec scaled(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }

// About the vertical axis (y), then about the horizontal one (x).
Vec rotated(Vec v, double aboutY, double aboutX) {
    const double cy = std::cos(aboutY), sy = std::sin(aboutY);
    Vec a{cy * v.x + sy * v.z, v.y, -sy * v.x + cy * v.z};
    const double cx = std::cos(aboutX), sx = std::sin(aboutX);
    return {a.x, cx * a.y - sx * a.z, sx * a.y + cx * a.z};
}

// A sample in voxel space, nearest voxel; false outside.
bool sample(const Volume& volume, Vec p, double& value) {
    const int x = static_cast<int>(std::floor(p.x + 0.5));
    const int y = static_cast<int>(std::floor(p.y + 0.5));
    const int z = static_cast<int>(std::floor(p.z + 0.5));
    if (x < 0 || y < 0 || z < 0 || x >= volume.width() || y >= volume.height() || z >= volume.depth()) return false;
    value = volume.at(x, y, z);
    return true;
}

// A slice drawn as a thick slab: the brightest of the slices either side of it, every slabSlices / 4-th of them
// (at most nine), each drawn as a slice is (the window is monotonic, so the brightest windowed pixel is the window
// of the brightest voxel). The slab stays within the view's slices.
std::vector<uint8_t> renderThickSlice(const Volume& volume, const ViewState& state, int width, int height) {
    const int first = std::clamp(state.firstSlice, 0, volume.depth() - 1);
    const int last = state.lastSlice < 0 ? volume.depth() - 1 : std::clamp(state.lastSlice, first, volume.depth() - 1);
    const int step = std::max(1, state.slabSlices / 4);
    ViewState one = state;
    one.slabSlices = 0;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 0);
    for (int offset = -state.slabSlices; offset <= state.slabSlices; offset += step) {
        one.slice = std::clamp(state.slice + offset, first, last);
        const std::vector<uint8_t> next = renderView(volume, one, width, height);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::max(pixels[i], next[i]);
    }
    return pixels;
}

}  // namespace

Orientation orientationOfPane(const std::string& panePath) {
    if (panePath == "/MipMprView/Ortho1Pane") return Orientation::Coronal;
    if (panePath == "/MipMprView/Ortho2Pane") return Orientation::Sagittal;
    return Orientation::Axial;
}

VolumeProjection projectionOfView(const std::string& viewType, const std::string& trackedPane) {
    VolumeProjection projection;
    if (viewType == "3d") projection.kind = Projection::Mip3D;
    if (viewType == "MipMprOrtho1") projection.kind = Projection::Coronal;
    if (viewType == "MipMprOrtho2") projection.kind = Projection::Sagittal;
    if (viewType == "MipMprThickSlab") {
        projection.kind = Projection::Slab;
        projection.slabOrientation = orientationOfPane(trackedPane);
    }
    return projection;
}

double slabHalfThicknessOf(double millimetres, double fallback) {
    if (!(millimetres > 0)) return fallback;
    return std::min(millimetres, 500.0) / 2 / kVoxelMillimetres;
}

void rotateByDrag(ViewState& state, const ViewState& start, double dx, double dy) {
    auto wrap = [](double degrees) { return std::remainder(degrees, 360.0); };
    state.rotationY = wrap(start.rotationY + dx * kDegreesPerPixel);
    state.rotationX = wrap(start.rotationX + dy * kDegreesPerPixel);
}

std::vector<uint8_t> renderProjection(const Volume& volume, const ViewState& state, const VolumeProjection& projection,
                                      int width, int height) {
    if (state.segments) return renderProjection(volume, resolvedState(state), projection, width, height);
    if (state.variant == ViewState::kNothingShown) return renderView(volume, state, width, height);
    if (projection.kind == Projection::Slice)
        return state.slabSlices > 0 ? renderThickSlice(volume, state, width, height) : renderView(volume, state, width, height);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 0);
    // The picture's axes and the viewing direction in voxel space; slices are twice as thick as a voxel is wide.
    const Vec centre{volume.width() / 2.0 - 0.5, volume.height() / 2.0 - 0.5, volume.depth() / 2.0 - 0.5};
    Vec across{1, 0, 0}, down{0, 1, 0}, through{0, 0, 0.5};
    double extent = std::max(volume.width(), volume.height());
    Orientation orientation = Orientation::Axial;
    if (projection.kind == Projection::Coronal) orientation = Orientation::Coronal;
    if (projection.kind == Projection::Sagittal) orientation = Orientation::Sagittal;
    if (projection.kind == Projection::Slab) orientation = projection.slabOrientation;
    if (orientation == Orientation::Coronal) {
        down = {0, 0, 0.5};
        through = {0, 1, 0};
    } else if (orientation == Orientation::Sagittal) {
        across = {0, 1, 0};
        down = {0, 0, 0.5};
        through = {1, 0, 0};
    }
    if (projection.kind == Projection::Mip3D) {
        const double aboutY = state.rotationY * kPi / 180, aboutX = state.rotationX * kPi / 180;
        // Rotated in a cube's space, then back to voxels.
        auto toVoxels = [](Vec v) { return Vec{v.x, v.y, v.z * 0.5}; };
        across = toVoxels(rotated({1, 0, 0}, aboutY, aboutX));
        down = toVoxels(rotated({0, 1, 0}, aboutY, aboutX));
        through = toVoxels(rotated({0, 0, 1}, aboutY, aboutX));
    }
    // Where along the viewing direction the picture samples.
    double from = 0, to = 0;
    int samples = 1;
    Vec planeCentre = centre;
    if (projection.kind == Projection::Mip3D) {
        from = -extent / 2;
        to = extent / 2;
        samples = kMipSamples;
    } else if (projection.kind == Projection::Slab) {
        from = -projection.slabHalfThickness;
        to = projection.slabHalfThickness;
        samples = static_cast<int>(2 * projection.slabHalfThickness) + 1;
    }
    if (orientation == Orientation::Axial && projection.kind != Projection::Mip3D)
        planeCentre.z = std::clamp(static_cast<double>(state.slice), 0.0, volume.depth() - 1.0);
    const double scale = std::min(width, height) / extent * std::max(state.zoom, 1e-3);
    const double low = state.windowCenter - state.windowWidth / 2;
    const double range = std::max(state.windowWidth, 1.0);
    const double step = samples > 1 ? (to - from) / (samples - 1) : 0;
    for (int v = 0; v < height; ++v) {
        const double b = (v + 0.5 - height / 2.0 - state.panY) / scale;
        for (int u = 0; u < width; ++u) {
            const double a = (u + 0.5 - width / 2.0 - state.panX) / scale;
            const Vec point = add(planeCentre, add(scaled(across, a), scaled(down, b)));
            double best = -1e9;
            bool any = false;
            for (int i = 0; i < samples; ++i) {
                double value = 0;
                if (sample(volume, add(point, scaled(through, from + i * step)), value)) {
                    best = std::max(best, value);
                    any = true;
                }
            }
            if (!any) continue;
            pixels[static_cast<size_t>(v) * width + u] =
                static_cast<uint8_t>(std::clamp((best - low) / range * 255.0, 0.0, 255.0));
        }
    }
    return pixels;
}

} // namespace refserver
