#include "events/event.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

// Events are many, small and all the same size; a list of a million takes a million
// allocations at start-up. They come from slabs instead, and freed ones are reused.
// Under AddressSanitizer each event is its own allocation, so misuse is still caught.

#if defined(__SANITIZE_ADDRESS__)
#define QUILLANE_EVENT_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLANE_EVENT_POOL 0
#endif
#endif
#ifndef QUILLANE_EVENT_POOL
#define QUILLANE_EVENT_POOL 1
#endif

namespace {

#if QUILLANE_EVENT_POOL
union Slot {
    Slot* next;
    alignas(Event) unsigned char storage[sizeof(Event)];
};

// Slabs grow from a few kilobytes for a short list to 2 MiB, which the kernel can back with
// one huge page instead of 512 page faults.
constexpr std::size_t kFirstSlabSlots = 64;
constexpr std::size_t kHugeSlab = std::size_t{2} << 20;
constexpr std::size_t kLastSlabSlots = kHugeSlab / sizeof(Slot);
// A huge page is resident whole once touched, so a list's last slab can hold up to 2 MiB that
// no event uses: little beside a long list, much beside a short one. Huge slabs start once the
// events have taken this much.
constexpr std::size_t kHugeFrom = std::size_t{16} << 20;

// 2 MiB of fresh memory on a 2 MiB boundary: map twice that and give back the ends.
void* MapHugeSlab() {
    const std::size_t span = 2 * kHugeSlab;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugeSlab - 1) & ~(kHugeSlab - 1);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    if (aligned + kHugeSlab < start + span)
        ::munmap(reinterpret_cast<void*>(aligned + kHugeSlab), start + span - aligned - kHugeSlab);
    void* slab = reinterpret_cast<void*>(aligned);
    ::madvise(slab, kHugeSlab, MADV_HUGEPAGE);
    return slab;
}

class EventPool {
public:
    void* Take() {
        if (free_) {
            Slot* slot = free_;
            free_ = slot->next;
            return slot;
        }
        if (fresh_ == fresh_end_)
            Grow();
        return fresh_++;
    }
    void Give(void* p) {
        Slot* slot = static_cast<Slot*>(p);
        slot->next = free_;
        free_ = slot;
    }

private:
    void Grow() {
        const std::size_t slots = next_slots_;
        next_slots_ = std::min(next_slots_ * 2, kLastSlabSlots);
        Slot* slab;
        if (slots == kLastSlabSlots && taken_ >= kHugeFrom) {
            slab = static_cast<Slot*>(MapHugeSlab());
        } else {
            slab = static_cast<Slot*>(std::malloc(slots * sizeof(Slot)));
            if (!slab)
                throw std::bad_alloc();
        }
        // The slots are handed out in address order, so that a list read from a file lies in
        // memory in list order, and a slab's pages are touched only as events take them.
        fresh_ = slab;
        fresh_end_ = slab + slots;
        taken_ += slots * sizeof(Slot);
    }

    Slot* free_ = nullptr;  // slots given back
    Slot* fresh_ = nullptr; // the rest of the newest slab, never used
    Slot* fresh_end_ = nullptr;
    std::size_t next_slots_ = kFirstSlabSlots;
    std::size_t taken_ = 0; // bytes of all slabs
};

// Never destroyed: an event freed during static destruction still has a pool to go to.
EventPool& Pool() {
    static EventPool* pool = new EventPool;
    return *pool;
}
#endif

} // namespace

void* Event::operator new(std::size_t size) {
#if QUILLANE_EVENT_POOL
    if (size == sizeof(Event))
        return Pool().Take();
#endif
    return ::operator new(size);
}

void Event::operator delete(void* p, [[maybe_unused]] std::size_t size) {
    if (!p)
        return;
#if QUILLANE_EVENT_POOL
    if (size == sizeof(Event)) {
        Pool().Give(p);
        return;
    }
#endif
    ::operator delete(p);
}
