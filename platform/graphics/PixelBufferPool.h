#pragma once
// A few pixel buffers kept for reuse: a stream of pictures of one size (a view's frames) would otherwise take a
// fresh megabyte from the system for every frame and fault every page of it in again. A buffer comes back to the
// pool when the last holder lets go of it, on any thread; the pool keeps at most kKept buffers, of the size last
// asked for, and frees the rest. The contents of a buffer handed out are undefined.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace ui {

class PixelBufferPool {
public:
    static constexpr std::size_t kKept = 4;

    // A buffer of `bytes` bytes, or nullptr when memory is short.
    static std::shared_ptr<std::uint8_t[]> acquire(std::size_t bytes);
};

}  // namespace ui
