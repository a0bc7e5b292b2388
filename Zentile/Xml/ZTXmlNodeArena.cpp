#include "Zentile/Xml/ZTXmlNodeArena.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define ZT_XML_ARENA_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZT_XML_ARENA_POISONS 1
#endif
#endif
#ifdef ZT_XML_ARENA_POISONS
#include <sanitizer/asan_interface.h>
#endif

namespace zentile {

namespace ZTXmlNodeArena {

namespace {

// Room that no live node holds is poisoned, so that AddressSanitizer reports a read of it.
#ifdef ZT_XML_ARENA_POISONS
void poison(void* at, std::size_t size) noexcept { ASAN_POISON_MEMORY_REGION(at, size); }
void unpoison(void* at, std::size_t size) noexcept { ASAN_UNPOISON_MEMORY_REGION(at, size); }
#else
inline void poison(void*, std::size_t) noexcept {}
inline void unpoison(void*, std::size_t) noexcept {}
#endif

// At the start of every block. While a block is the current block of the thread that carves it, `references`
// holds kCarving less the allocations released since (allocations made are not counted one by one, which would
// cost an atomic operation each); when the thread moves on it takes back kCarving less what it handed out, so
// from then on the count is what is still alive, and the block goes when it reaches zero.
constexpr std::int64_t kCarving = std::int64_t{1} << 40;

struct alignas(16) Header {
    std::atomic<std::int64_t> references{kCarving};
};

void release(Header* header, std::int64_t count) noexcept {
    if (header->references.fetch_sub(count, std::memory_order_acq_rel) == count) {
        header->~Header();
        unpoison(header, kBlockSize);
        std::free(header);
    }
}

// What a thread carves from and what it has released. Trivially destructible, so that reaching it costs no check
// of whether the thread's destructors are registered yet; `Retirement` (below) settles both when the thread ends.
struct Current {
    Header* block = nullptr;
    char* next = nullptr;
    char* end = nullptr;
    std::int64_t handedOut = 0;
    // A tree is released in the order its nodes were carved, so consecutive releases mostly fall in one block:
    // they are counted here and taken from that block's count at once, when a release falls in another block or
    // the thread ends. Until then the block may outlive its last node: one block per thread at most.
    Header* releasing = nullptr;
    std::int64_t releases = 0;
    bool registered = false;  // Retirement is taken
    bool ended = false;       // Retirement ran: releases are counted one by one again

    void retire() noexcept {
        if (block) release(block, kCarving - handedOut);
        block = nullptr;
        next = end = nullptr;
        handedOut = 0;
    }
    void settle() noexcept {
        if (releasing) release(releasing, releases);
        releasing = nullptr;
        releases = 0;
    }
};

// Every node made and released reaches it, so it sits in the static TLS block the library gets when the program
// loads (one instruction away) rather than behind a lookup call; it is a few words, well within what the loader
// keeps for libraries loaded later.
__attribute__((tls_model("initial-exec"))) thread_local Current tCurrent;

struct Retirement {
    ~Retirement() {
        tCurrent.settle();
        tCurrent.retire();
        tCurrent.ended = true;
    }
};

// So that Retirement's destructor runs when the thread ends.
void registerRetirement(Current& current) {
    thread_local Retirement retirement;
    (void)retirement;
    current.registered = true;
}

}  // namespace

void* allocate(std::size_t size, std::size_t alignment) {
    Current& current = tCurrent;
    // Blocks start 16-aligned after their header; a node needs no more than 8, so nodes lie without gaps.
    // Alignments are powers of two.
    std::size_t pad = (0 - reinterpret_cast<std::uintptr_t>(current.next)) & (alignment - 1);
    if (static_cast<std::size_t>(current.end - current.next) < pad + size) {
        void* memory = std::aligned_alloc(kBlockSize, kBlockSize);
        if (!memory) throw std::bad_alloc();
        if (!current.registered && !current.ended) registerRetirement(current);
        current.retire();
        current.block = new (memory) Header;
        current.next = static_cast<char*>(memory) + sizeof(Header);
        current.end = static_cast<char*>(memory) + kBlockSize;
        poison(current.next, kBlockSize - sizeof(Header));
        pad = 0;  // the header keeps the first node 16-aligned
    }
    void* at = current.next + pad;
    unpoison(at, size);
    current.next += pad + size;
    ++current.handedOut;
    return at;
}

void deallocate(void* pointer, std::size_t size) noexcept {
    poison(pointer, size);
    const auto address = reinterpret_cast<std::uintptr_t>(pointer);
    auto* header = reinterpret_cast<Header*>(address & ~(std::uintptr_t{kBlockSize} - 1));
    Current& current = tCurrent;
    if (header == current.releasing) {
        ++current.releases;
        return;
    }
    if (current.ended) {
        release(header, 1);
        return;
    }
    if (!current.registered) registerRetirement(current);
    current.settle();
    current.releasing = header;
    current.releases = 1;
}

}  // namespace ZTXmlNodeArena

}  // namespace zentile
