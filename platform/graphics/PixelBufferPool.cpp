#include "platform/graphics/PixelBufferPool.h"

#include <mutex>
#include <new>
#include <vector>

namespace ui {

namespace {

struct Pool {
    std::mutex lock;
    std::size_t size = 0;             // the size last asked for
    std::vector<std::uint8_t*> free;  // at most kKept, each of `size` bytes

    std::uint8_t* take(std::size_t bytes) {
        std::vector<std::uint8_t*> dropped;
        std::uint8_t* buffer = nullptr;
        {
            std::lock_guard guard(lock);
            if (bytes != size) {  // pictures of another size are asked for now: the kept ones are of no more use
                dropped.swap(free);
                size = bytes;
            } else if (!free.empty()) {
                buffer = free.back();
                free.pop_back();
            }
        }
        for (auto* old : dropped) delete[] old;
        return buffer ? buffer : new (std::nothrow) std::uint8_t[bytes];
    }

    void give(std::uint8_t* buffer, std::size_t bytes) noexcept {
        {
            std::lock_guard guard(lock);
            if (bytes == size && free.size() < PixelBufferPool::kKept) {
                free.push_back(buffer);
                return;
            }
        }
        delete[] buffer;
    }
};

// Never destroyed: buffers may come back from images released during static destruction.
Pool& pool() {
    static Pool* instance = new Pool;
    return *instance;
}

}  // namespace

std::shared_ptr<std::uint8_t[]> PixelBufferPool::acquire(std::size_t bytes) {
    std::uint8_t* buffer = pool().take(bytes);
    if (!buffer) return nullptr;
    try {
        return std::shared_ptr<std::uint8_t[]>(buffer, [bytes](std::uint8_t* p) { pool().give(p, bytes); });
    } catch (...) {
        delete[] buffer;
        return nullptr;
    }
}

}  // namespace ui
