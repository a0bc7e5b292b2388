#pragma once
// Where parsed nodes live: each thread carves the nodes it parses out of 32 KiB blocks, one after the other, so
// a document's nodes lie together in document order (every walk over a tree reads them in that order) and making
// one costs a pointer bump instead of a trip through malloc.
//
// A block goes back to the system once the last node in it is destroyed, on whatever thread that happens, so
// memory follows the nodes that are alive: what a block can hold on to beyond its live nodes is bounded by its
// size. A thread counts its releases against one block at a time and hands the count over when it releases into
// another block or ends, so each thread may keep one block whose nodes are all gone a while longer.
// The allocator has no state (a node's block is found from its address), so it adds nothing to a node.
//
// Under AddressSanitizer a block's room is poisoned until it is carved and again once released, so a read of a
// released node is reported as it would be on the heap (in other builds the marks compile to nothing).
#include <cstddef>
#include <new>

namespace zentile {

namespace ZTXmlNodeArena {

inline constexpr std::size_t kBlockSize = 32 * 1024;

// Room for `size` bytes (at most a quarter of a block), aligned to `alignment` (8 or 16).
void* allocate(std::size_t size, std::size_t alignment);
// `size` is what was asked of allocate.
void deallocate(void* pointer, std::size_t size) noexcept;

// An allocator for std::allocate_shared of one object at a time.
template <class T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept {}
    T* allocate(std::size_t count) {
        static_assert(alignof(T) <= 16);
        if (count * sizeof(T) > kBlockSize / 4) return static_cast<T*>(::operator new(count * sizeof(T)));
        return static_cast<T*>(ZTXmlNodeArena::allocate(count * sizeof(T), alignof(T) > 8 ? 16 : 8));
    }
    void deallocate(T* pointer, std::size_t count) noexcept {
        if (count * sizeof(T) > kBlockSize / 4)
            ::operator delete(pointer);
        else
            ZTXmlNodeArena::deallocate(pointer, count * sizeof(T));
    }
    template <class U>
    bool operator==(const Allocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace ZTXmlNodeArena

}  // namespace zentile
