#pragma once

// Internal to the value classes: an allocator that keeps a few freed blocks of
// each small size per thread, for the objects that the value model makes by
// the million (numbers read out of packed vectors, decoded scalars). A block
// freed on another thread joins that thread's cache; each cache holds at most
// MaxBlocks blocks and gives them back to the heap when its thread ends.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace Tavik::SmallObjectPool {

constexpr uint32_t MaxBlocks = 1024;

// A thread's free blocks of one size, linked through their first word. It is
// trivially destructible, so that a block freed while its thread shuts down
// (a shared constant, say) still finds it; closed is set once the thread's
// reaper has emptied it, and from then on blocks go straight to the heap.
// room counts the blocks it may still take: 0 before it is registered and
// once it is closed, so that a free asks one question.
struct Cache {
  void *head = nullptr;
  uint32_t room = 0;
  bool registered = false;
  bool closed = false;
};

// Registers a cache of this thread, to be emptied when the thread ends.
void registerCache(Cache &cache);

template <std::size_t Size> Cache &cache() {
  static thread_local Cache instance;
  return instance;
}

// The heap side of allocate, out of line so that the cache side inlines into
// the value factories.
template <std::size_t Size> [[gnu::noinline]] void *allocateFromHeap() {
  Cache &c = cache<Size>();
  if (!c.registered && !c.closed) {
    registerCache(c);
  }
  void *block = std::malloc(Size);
  if (!block) {
    throw std::bad_alloc();
  }
  return block;
}

template <std::size_t Size> inline void *allocate() {
  Cache &c = cache<Size>();
  if (void *block = c.head) [[likely]] {
    c.head = *static_cast<void **>(block);
    ++c.room;
    return block;
  }
  return allocateFromHeap<Size>();
}

template <std::size_t Size> inline void deallocate(void *block) {
  Cache &c = cache<Size>();
  if (c.room == 0) [[unlikely]] {
    std::free(block);
    return;
  }
  *static_cast<void **>(block) = c.head;
  c.head = block;
  --c.room;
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
      return static_cast<T *>(SmallObjectPool::allocate<sizeof(T)>());
    }
    void *block = std::malloc(n * sizeof(T));
    if (!block || n > SIZE_MAX / sizeof(T)) {
      std::free(block);
      throw std::bad_alloc();
    }
    return static_cast<T *>(block);
  }
  void deallocate(T *block, std::size_t n) {
    if (n == 1) {
      SmallObjectPool::deallocate<sizeof(T)>(block);
    } else {
      std::free(block);
    }
  }
  template <class U> bool operator==(const Allocator<U> &) const { return true; }
};

} // namespace Tavik::SmallObjectPool
