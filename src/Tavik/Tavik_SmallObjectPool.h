#pragma once

// Internal to the value classes: an allocator that keeps freed small blocks
// per thread, for the objects that the value model makes by the million
// (scalars, strings and structures read out of a stream or a packed vector).
//
// Blocks are sorted into size classes of Granule bytes up to MaxSize; each
// class of a thread keeps a free list, linked through the blocks' first word.
// Every block is its own std::malloc of its class's size, so that any block
// can go back to the heap on its own. Larger requests go straight to the heap.
//
// Bound: the free blocks of a thread take at most MaxCachedBytes, all classes
// together; a block freed while its thread is at the bound goes back to the
// heap. A thread therefore keeps at most the least of its peak of small values
// and MaxCachedBytes, and gives all of it back to the heap when it ends.
//
// Threads: a block freed on another thread joins that thread's cache (it is a
// plain heap block, so any thread may reuse or free it). A block freed while
// its thread shuts down, after the thread's caches were emptied, goes to the
// heap.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace Tavik::SmallObjectPool {

constexpr std::size_t Granule = 16;
constexpr std::size_t MaxSize = 256;
constexpr std::size_t ClassCount = MaxSize / Granule;
constexpr std::size_t MaxCachedBytes = std::size_t(32) << 20;

// The class of a size from 1 to MaxSize, and the size of that class's blocks.
constexpr std::size_t classOf(std::size_t size) { return (size - 1) / Granule; }
constexpr std::size_t classSize(std::size_t sizeClass) { return (sizeClass + 1) * Granule; }

// A thread's free blocks. It is trivially destructible, so that a block freed
// while its thread shuts down (a shared constant, say) still finds it; closed
// is set once the thread's reaper has emptied it, and from then on blocks go
// straight to the heap. room counts the bytes it may still take: 0 before it
// is registered and once it is closed, so that a free asks one question.
struct Caches {
  void *heads[ClassCount] = {};
  std::size_t room = 0;
  bool registered = false;
  bool closed = false;
};

inline Caches &caches() {
  static thread_local Caches instance;
  return instance;
}

// The heap side of allocate, out of line so that the cache side inlines into
// the value factories: registers this thread's caches on first use.
[[gnu::noinline]] void *allocateFromHeap(std::size_t blockSize);

// The number of free blocks of a class this thread holds (for tests).
std::size_t cachedBlocks(std::size_t sizeClass);

// A block of at least size bytes; size from 1 to MaxSize.
inline void *allocateSmall(std::size_t size) {
  Caches &c = caches();
  const std::size_t k = classOf(size);
  if (void *block = c.heads[k]) [[likely]] {
    c.heads[k] = *static_cast<void **>(block);
    c.room += classSize(k);
    return block;
  }
  return allocateFromHeap(classSize(k));
}

// Gives back a block that allocateSmall(size) gave, from any thread.
inline void deallocateSmall(void *block, std::size_t size) noexcept {
  Caches &c = caches();
  const std::size_t k = classOf(size);
  if (c.room < classSize(k)) [[unlikely]] {
    std::free(block);
    return;
  }
  *static_cast<void **>(block) = c.heads[k];
  c.heads[k] = block;
  c.room -= classSize(k);
}

// Any size: the small ones from the caches, the others from the heap.
inline void *allocate(std::size_t size) {
  if (size - 1 < MaxSize) [[likely]] {
    return allocateSmall(size);
  }
  if (void *block = std::malloc(size)) {
    return block;
  }
  throw std::bad_alloc();
}

inline void deallocate(void *block, std::size_t size) noexcept {
  if (size - 1 < MaxSize) [[likely]] {
    deallocateSmall(block, size);
  } else {
    std::free(block);
  }
}

template <std::size_t Size> inline void *allocate() {
  static_assert(Size >= sizeof(void *) && Size <= MaxSize);
  return allocateSmall(Size);
}

template <std::size_t Size> inline void deallocate(void *block) noexcept {
  static_assert(Size >= sizeof(void *) && Size <= MaxSize);
  deallocateSmall(block, Size);
}

// For std::allocate_shared: single objects come from the pool, arrays from
// the heap.
template <class T> struct Allocator {
  using value_type = T;
  static_assert(sizeof(T) >= sizeof(void *));

  Allocator() = default;
  template <class U> Allocator(const Allocator<U> &) {}

  T *allocate(std::size_t n) {
    if (n == 1) {
      return static_cast<T *>(SmallObjectPool::allocate(sizeof(T)));
    }
    void *block = std::malloc(n * sizeof(T));
    if (!block || n > SIZE_MAX / sizeof(T)) {
      std::free(block);
      throw std::bad_alloc();
    }
    return static_cast<T *>(block);
  }
  void deallocate(T *block, std::size_t n) noexcept {
    if (n == 1) {
      SmallObjectPool::deallocate(block, sizeof(T));
    } else {
      std::free(block);
    }
  }
  template <class U> bool operator==(const Allocator<U> &) const { return true; }
};

} // namespace Tavik::SmallObjectPool
