#include "Volume.h"

#include <algorithm>
#include <cmath>

namespace refserver {

namespace {

struct Shape {
    enum Kind { Ellipsoid, CylinderZ } kind;
    double cx, cy, cz; // centre, in fractions of the volume's size
    double rx, ry, rz; // radii, likewise (rz unused for a cylinder along z)
    int16_t value;
};

// Painted in order: later shapes cover earlier ones.
const Shape kShapes[] = {
    {Shape::Ellipsoid, 0.50, 0.52, 0.50, 0.45, 0.35, 0.56, -100}, // subcutaneous fat
    {Shape::Ellipsoid, 0.50, 0.52, 0.50, 0.42, 0.32, 0.54, 40},   // soft tissue
    {Shape::Ellipsoid, 0.33, 0.46, 0.62, 0.14, 0.17, 0.34, -850}, // right lung
    {Shape::Ellipsoid, 0.67, 0.46, 0.62, 0.14, 0.17, 0.34, -850}, // left lung
    {Shape::Ellipsoid, 0.56, 0.52, 0.55, 0.12, 0.11, 0.18, 45},   // heart
    {Shape::Ellipsoid, 0.57, 0.52, 0.55, 0.06, 0.055, 0.09, 250}, // contrast-filled chamber
    {Shape::Ellipsoid, 0.36, 0.56, 0.22, 0.18, 0.14, 0.22, 60},   // liver
    {Shape::Ellipsoid, 0.34, 0.72, 0.18, 0.06, 0.08, 0.14, 30},   // right kidney
    {Shape::Ellipsoid, 0.66, 0.72, 0.18, 0.06, 0.08, 0.14, 30},   // left kidney
    {Shape::CylinderZ, 0.50, 0.66, 0.50, 0.035, 0.035, 0, 200},   // aorta
    {Shape::CylinderZ, 0.50, 0.76, 0.50, 0.06, 0.055, 0, 700},    // vertebral body, cortical
    {Shape::CylinderZ, 0.50, 0.76, 0.50, 0.04, 0.035, 0, 250},    // vertebral body, cancellous
};

int16_t noise(int x, int y, int z) {
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                 static_cast<uint32_t>(z) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<int16_t>(static_cast<int>(h % 21) - 10);
}

} // namespace

Volume::Volume(int width, int height, int depth)
    : _width(width), _height(height), _depth(depth),
      _voxels(static_cast<size_t>(width) * height * depth, int16_t(-1000)) {
    for (const Shape& shape : kShapes) {
        double cx = shape.cx * width, cy = shape.cy * height, cz = shape.cz * depth;
        double rx = shape.rx * width, ry = shape.ry * height;
        double rz = shape.kind == Shape::CylinderZ ? depth : shape.rz * depth;
        int x0 = std::max(0, static_cast<int>(cx - rx)), x1 = std::min(width - 1, static_cast<int>(cx + rx) + 1);
        int y0 = std::max(0, static_cast<int>(cy - ry)), y1 = std::min(height - 1, static_cast<int>(cy + ry) + 1);
        int z0 = std::max(0, static_cast<int>(cz - rz)), z1 = std::min(depth - 1, static_cast<int>(cz + rz) + 1);
        for (int z = z0; z <= z1; ++z) {
            double dz = shape.kind == Shape::CylinderZ ? 0 : (z + 0.5 - cz) / rz;
            for (int y = y0; y <= y1; ++y) {
                double dy = (y + 0.5 - cy) / ry;
                for (int x = x0; x <= x1; ++x) {
                    double dx = (x + 0.5 - cx) / rx;
                    if (dx * dx + dy * dy + dz * dz <= 1.0) {
                        _voxels[(static_cast<size_t>(z) * height + y) * width + x] = shape.value;
                    }
                }
            }
        }
    }
    for (int z = 0; z < depth; ++z) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int16_t& voxel = _voxels[(static_cast<size_t>(z) * height + y) * width + x];
                if (voxel > -1000) {
                    voxel = static_cast<int16_t>(voxel + noise(x, y, z));
                }
            }
        }
    }
}

const Volume& Volume::phantom() {
    static const Volume volume(256, 256, 128);
    return volume;
}

} // namespace refserver
