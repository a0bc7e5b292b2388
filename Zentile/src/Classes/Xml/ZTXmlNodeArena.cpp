#include "Xml/ZTXmlNodeArena.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace ZTXmlNodeArena {

namespace {

// At the start of every block. `references` counts the live allocations, plus one while the block is the
// current block of the thread that carves it.
struct alignas(16) Header {
    std::atomic<std::size_t> references{1};
};

void release(Header* header) noexcept {
    if (header->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        header->~Header();
        std::free(header);
    }
}

struct Current {
    Header* block = nullptr;
    char* next = nullptr;
    char* end = nullptr;
    ~Current() {
        if (block) release(block);
    }
};

thread_local Current tCurrent;

}  // namespace

void* allocate(std::size_t size, std::size_t alignment) {
    Current& current = tCurrent;
    // Blocks start 16-aligned after their header; a node needs no more than 8, so nodes lie without gaps.
    std::size_t pad = (alignment - reinterpret_cast<std::uintptr_t>(current.next) % alignment) % alignment;
    if (static_cast<std::size_t>(current.end - current.next) < pad + size) {
        void* memory = std::aligned_alloc(kBlockSize, kBlockSize);
        if (!memory) throw std::bad_alloc();
        if (current.block) release(current.block);
        current.block = new (memory) Header;
        current.next = static_cast<char*>(memory) + sizeof(Header);
        current.end = static_cast<char*>(memory) + kBlockSize;
        pad = 0;  // the header keeps the first node 16-aligned
    }
    void* at = current.next + pad;
    current.next += pad + size;
    current.block->references.fetch_add(1, std::memory_order_relaxed);
    return at;
}

void deallocate(void* pointer) noexcept {
    const auto address = reinterpret_cast<std::uintptr_t>(pointer);
    release(reinterpret_cast<Header*>(address & ~(std::uintptr_t{kBlockSize} - 1)));
}

}  // namespace ZTXmlNodeArena
