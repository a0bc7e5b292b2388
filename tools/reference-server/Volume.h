#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace refserver {

// A synthetic CT-like volume: a phantom of ellipsoids and cylinders (body, fat, lungs, heart with a
// contrast-filled chamber, aorta, spine, liver, kidneys) in Hounsfield-like values, with a little
// deterministic noise. Voxels are indexed x fastest, then y, then z (axial slices).
class Volume {
public:
    Volume(int width, int height, int depth);

    // The process's phantom (256 x 256 x 128), made on first use.
    static const Volume& phantom();

    int width() const { return _width; }
    int height() const { return _height; }
    int depth() const { return _depth; }
    int16_t at(int x, int y, int z) const {
        return _voxels[(static_cast<size_t>(z) * _height + y) * _width + x];
    }

private:
    int _width;
    int _height;
    int _depth;
    std::vector<int16_t> _voxels;
};

} // namespace refserver
