#pragma once

// Internal to the set and map values: the allocator of the nodes of one
// container's tree. Nodes come from blocks that the container owns, each
// twice the size of the one before (so at most half of them ever stands
// empty), and go back to the container's own free list; when the last node is
// given back, the blocks go back to the heap. A container's nodes thus sit
// close together, in the order they were made, and cost no heap call each.
//
// One pool serves one container: a copy of the container gets a pool of its
// own, and assignment keeps the receiver's pool, so that no two containers
// (which may live on different threads) ever share one. Moving or swapping
// containers moves or swaps their pools with their nodes.

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace Tavik::ValueTreeNodes {

class Pool {
public:
  Pool() = default;
  Pool(const Pool &) = delete;
  Pool &operator=(const Pool &) = delete;
  ~Pool() { _release(); }

  void *take(std::size_t size) {
    if (_free) {
      void *node = _free;
      _free = *static_cast<void **>(node);
      ++_live;
      return node;
    }
    if (_used == _capacity) {
      _grow(size);
    }
    void *node = _block->nodes() + _used * _size;
    ++_used;
    ++_live;
    return node;
  }

  void give(void *node) noexcept {
    *static_cast<void **>(node) = _free;
    _free = node;
    if (--_live == 0) {
      _release();
    }
  }

private:
  struct Block {
    Block *previous;
    alignas(std::max_align_t) unsigned char first[1];
    unsigned char *nodes() { return first; }
  };

  static constexpr std::size_t MaxNodes = 4096;

  void _grow(std::size_t size) {
    std::size_t rounded =
        (size + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
    if (_size == 0) {
      _size = rounded < sizeof(void *) ? sizeof(void *) : rounded;
    }
    std::size_t count = _capacity == 0 ? 1 : (_capacity < MaxNodes ? _capacity * 2 : MaxNodes);
    void *memory = std::malloc(offsetof(Block, first) + count * _size);
    if (!memory) {
      throw std::bad_alloc();
    }
    auto *block = static_cast<Block *>(memory);
    block->previous = _block;
    _block = block;
    _capacity = count;
    _used = 0;
  }

  void _release() noexcept {
    while (_block) {
      Block *previous = _block->previous;
      std::free(_block);
      _block = previous;
    }
    _free = nullptr;
    _capacity = 0;
    _used = 0;
  }

  Block *_block = nullptr;
  void *_free = nullptr;
  std::size_t _size = 0;
  std::size_t _capacity = 0;
  std::size_t _used = 0;
  std::size_t _live = 0;
};

template <class T> class Allocator {
public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  // The pool is made with the first node, so that an empty container costs
  // no allocation; a container moved from makes a new one when used again.
  Allocator() = default;
  template <class U> Allocator(const Allocator<U> &other) noexcept : _pool(other._pool) {}

  Allocator select_on_container_copy_construction() const { return Allocator(); }

  T *allocate(std::size_t n) {
    if (n != 1) {
      return std::allocator<T>().allocate(n);
    }
    if (!_pool) {
      _pool = std::make_shared<Pool>();
    }
    return static_cast<T *>(_pool->take(sizeof(T)));
  }

  void deallocate(T *node, std::size_t n) noexcept {
    if (n != 1) {
      std::allocator<T>().deallocate(node, n);
      return;
    }
    _pool->give(node);
  }

  template <class U> bool operator==(const Allocator<U> &other) const noexcept {
    return _pool == other._pool;
  }

private:
  template <class U> friend class Allocator;
  std::shared_ptr<Pool> _pool;
};

} // namespace Tavik::ValueTreeNodes
