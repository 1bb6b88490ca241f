#pragma once

#include "Tavik_Cxx20Check.h"

// Internal to the value classes: the allocator of the small blocks that the
// value model makes by the million (scalars, strings, structures).
//
// Blocks of up to MaxSize bytes come in classes 16 bytes apart, carved from
// 64 KiB pages that each belong to one thread. A thread takes blocks from and
// gives them back to its own pages without locks or atomics. A block freed on
// another thread goes on its page's remote list, which the owner takes back
// when it runs short. When a thread ends, its pages that still hold blocks are
// abandoned, and the last of their blocks to be freed gives the page back.
//
// An empty page goes to a cache of up to CachedPages pages for the process;
// beyond that, its memory goes back to the system. Keeping the memory of values
// just freed lets the next ones be built without faulting their pages in again.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace Tavik::SmallObjectPool {

constexpr std::size_t Granule = 16;
constexpr std::size_t MaxSize = 256;
constexpr std::size_t ClassCount = MaxSize / Granule;
constexpr std::size_t PageSize = std::size_t(64) * 1024;
constexpr std::uint32_t CachedPages = 1024;

struct Block {
  Block *next;
};

enum class PageState : std::uint8_t { Current, Available, Full };

// The head of a page; its blocks follow it.
struct Page {
  // The owner's side.
  Block *free = nullptr;
  // Blocks handed out and not yet back on free.
  std::uint32_t used = 0;
  std::uint32_t blockSize = 0;
  PageState state = PageState::Current;
  std::uint8_t sizeClass = 0;
  // The offset of the first block never handed out, or 0 once every block
  // has been: a new page hands its blocks out in address order without
  // linking them first, so that a block's memory is first touched by the
  // value made in it.
  std::uint32_t fresh = 0;
  // Links in the owner's list of its state, or in the process's lists.
  Page *prev = nullptr;
  Page *next = nullptr;
  // Any thread's side.
  std::atomic<std::uint64_t> owner{0};
  // Blocks freed by other threads, linked through their first word; once the
  // owner has ended, the tag Abandoned.
  std::atomic<std::uintptr_t> remote{0};
  // Once abandoned, the blocks still out.
  std::atomic<std::uint32_t> abandonedUsed{0};
};

// A thread's pages, by class: the one it takes blocks from, those with free
// blocks, and those it found without. Zero-initialised and trivially
// destructible, so that a block freed while its thread shuts down still finds
// it; id is 0 until the thread first allocates, and again once it has ended.
struct Heap {
  Page *current[ClassCount];
  Page *available[ClassCount];
  Page *full[ClassCount];
  std::uint64_t seenRemote[ClassCount];
  std::uint64_t id;
  bool closed;
};

extern constinit thread_local Heap threadHeap;

// The out-of-line sides: a page to take from, a large block, the bookkeeping
// of a page that filled or emptied, and a block of another thread's page.
void *allocateSlow(std::size_t sizeClass);
void *allocateLarge(std::size_t size);
void freedLocally(Heap &heap, Page *page) noexcept;
void freeRemote(Page *page, void *pointer) noexcept;

// Under AddressSanitizer a free block is poisoned past its link word, so that
// a use after free is still caught.
#if defined(__SANITIZE_ADDRESS__)
inline void poisonFree(void *block, std::size_t size) noexcept {
  __asan_poison_memory_region(static_cast<char *>(block) + sizeof(Block), size - sizeof(Block));
}
inline void unpoison(void *block, std::size_t size) noexcept { __asan_unpoison_memory_region(block, size); }
#else
inline void poisonFree(void *, std::size_t) noexcept {}
inline void unpoison(void *, std::size_t) noexcept {}
#endif

// What the process holds apart from its threads, for tests: empty pages kept,
// and pages of ended threads that still hold blocks.
struct StoreCounts {
  std::uint32_t cached;
  std::uint32_t abandoned;
};
StoreCounts storeCounts();

inline Page *pageOf(void *pointer) noexcept {
  return reinterpret_cast<Page *>(reinterpret_cast<std::uintptr_t>(pointer) & ~(PageSize - 1));
}

// A block of the owner's page: from its free list, else the first never
// handed out; null when it has neither.
inline void *takeBlock(Page *page) noexcept {
  if (Block *block = page->free) [[likely]] {
    unpoison(block, page->blockSize);
    page->free = block->next;
    ++page->used;
    return block;
  }
  if (const std::uint32_t fresh = page->fresh) {
    void *block = reinterpret_cast<char *>(page) + fresh;
    const std::uint32_t next = fresh + page->blockSize;
    page->fresh = next + page->blockSize <= PageSize ? next : 0;
    unpoison(block, page->blockSize);
    ++page->used;
    return block;
  }
  return nullptr;
}

inline void *allocate(std::size_t size) {
  if (size > MaxSize) [[unlikely]]
    return allocateLarge(size);
  const std::size_t sizeClass = (size - 1) / Granule;
  if (Page *page = threadHeap.current[sizeClass]) [[likely]] {
    if (void *block = takeBlock(page)) [[likely]]
      return block;
  }
  return allocateSlow(sizeClass);
}

inline void deallocate(void *pointer, std::size_t size) noexcept {
  if (size > MaxSize) [[unlikely]] {
    std::free(pointer);
    return;
  }
  Page *page = pageOf(pointer);
  Heap &heap = threadHeap;
  if (page->owner.load(std::memory_order_relaxed) == heap.id) [[likely]] {
    auto *block = static_cast<Block *>(pointer);
    block->next = page->free;
    page->free = block;
    poisonFree(block, page->blockSize);
    const std::uint32_t used = --page->used;
    // The page blocks are taken from stays, even empty.
    if (page->state != PageState::Current) [[unlikely]] {
      if (page->state == PageState::Full || used == 0)
        freedLocally(heap, page);
    }
    return;
  }
  freeRemote(page, pointer);
}

// For std::allocate_shared: single objects come from the pool, arrays from
// the heap.
template <class T> struct Allocator {
  using value_type = T;
  static_assert(alignof(T) <= Granule);

  Allocator() = default;
  template <class U> Allocator(const Allocator<U> &) {}

  T *allocate(std::size_t n) {
    if (n == 1)
      return static_cast<T *>(SmallObjectPool::allocate(sizeof(T)));
    if (n > SIZE_MAX / sizeof(T))
      throw std::bad_alloc();
    return static_cast<T *>(allocateLarge(n * sizeof(T)));
  }
  void deallocate(T *block, std::size_t n) noexcept {
    if (n == 1)
      SmallObjectPool::deallocate(block, sizeof(T));
    else
      std::free(block);
  }
  template <class U> bool operator==(const Allocator<U> &) const { return true; }
};

} // namespace Tavik::SmallObjectPool
