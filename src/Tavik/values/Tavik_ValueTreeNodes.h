#pragma once

#include "Tavik_Cxx20Check.h"

// Internal to the set and map values: the allocator of the nodes of one
// container's tree. Nodes come from blocks that the container owns, each
// twice the size of the one before (so at most half of them ever stands
// empty), and go back to the container's own free list; when the last node is
// given back, the blocks go back to the heap. A container's nodes thus sit
// close together, in the order they were made, and cost no heap call each.
// Blocks start on a cache line, so that a node of a map (64 bytes: its links,
// its key and its value) takes exactly one line.
//
// One pool serves one container: a copy of the container gets a pool of its
// own, and assignment keeps the receiver's pool, so that no two containers
// (which may live on different threads) ever share one. Moving or swapping
// containers moves or swaps their pools with their nodes.

#include <array>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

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
  static constexpr std::size_t LineSize = 64;

  struct Block {
    Block *previous;
    alignas(LineSize) unsigned char first[1];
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
    const std::size_t bytes = (offsetof(Block, first) + count * _size + LineSize - 1) / LineSize * LineSize;
    void *memory = std::aligned_alloc(LineSize, bytes);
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

// The positions of a tree's elements in order, for walks over large trees.
// Nodes sit in the order they were made, seldom the keys' order, so stepping
// from one to the next waits for each in turn. Here the tree is cut into the
// subtrees below its top levels, which are walked side by side, one step
// each in turn with the next node asked for ahead, so that the nodes of all
// the walks are on their way at once. The answer is the order of the tree's
// own iteration.
//
// For trees of at least InOrderLeast elements: below, the plain walk is as
// fast.
constexpr std::size_t InOrderLeast = 4096;

// Whether a tree's nodes seem to sit in its order already, as they do when
// its elements were made in ascending order: the first elements of its
// iteration lie at ascending addresses. The plain walk over such a tree goes
// forward through memory and needs no positions gathered first.
constexpr std::size_t LaidOutInOrderSample = 64;
template <class Tree> bool laidOutInOrder(const Tree &tree) {
  const void *previous = nullptr;
  std::size_t seen = 0;
  for (auto it = tree.begin(); it != tree.end() && seen < LaidOutInOrderSample; ++it, ++seen) {
    const void *node = &*it;
    if (previous && std::less<const void *>()(node, previous))
      return false;
    previous = node;
  }
  return true;
}

// Whether a walk over the tree pays for gathering its positions first.
template <class Tree> bool walkInOrderPays(const Tree &tree) {
  return tree.size() >= InOrderLeast && !laidOutInOrder(tree);
}
template <class Tree> std::vector<typename Tree::const_iterator> inOrder(const Tree &tree) {
  using Position = typename Tree::const_iterator;
  std::vector<Position> positions;
  positions.reserve(tree.size());
#if defined(__GLIBCXX__)
  using Node = const std::_Rb_tree_node_base *;
  // The top levels, in order: each entry is either a node of the top
  // (visited by itself) or the root of a subtree below it (walked whole).
  constexpr int TopLevels = 4;
  struct Piece {
    Node node;
    bool whole;
  };
  std::vector<Piece> pieces;
  {
    struct Open {
      Node node;
      int level;
    };
    std::array<Open, TopLevels + 1> stack{};
    std::size_t depth = 0;
    Node node = tree.end()._M_node->_M_parent;
    int level = 0;
    while (node || depth > 0) {
      while (node && level < TopLevels) {
        stack[depth++] = {node, level};
        node = node->_M_left;
        ++level;
      }
      if (node) {
        pieces.push_back({node, true});
      }
      if (depth == 0) {
        break;
      }
      const Open open = stack[--depth];
      pieces.push_back({open.node, false});
      node = open.node->_M_right;
      level = open.level + 1;
    }
  }
  // One walk per subtree; a walk's stack never holds more than the tree's
  // height, at most twice the bits of its size.
  struct Walk {
    Node next = nullptr;
    std::size_t depth = 0;
    std::array<Node, 2 * sizeof(std::size_t) * 8> stack{};
    std::vector<Node> nodes;
  };
  std::vector<Walk> walks;
  std::vector<std::size_t> walkOf(pieces.size(), 0);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].whole) {
      walkOf[i] = walks.size();
      walks.emplace_back().next = pieces[i].node;
    }
  }
  for (auto &walk : walks) {
    walk.nodes.reserve(tree.size() / (walks.size() + 1) * 2 + 8);
  }
  for (std::size_t active = walks.size(); active > 0;) {
    active = 0;
    for (auto &walk : walks) {
      if (walk.next) {
        walk.stack[walk.depth++] = walk.next;
        walk.next = walk.next->_M_left;
      } else if (walk.depth > 0) {
        Node node = walk.stack[--walk.depth];
        walk.nodes.push_back(node);
        walk.next = node->_M_right;
      } else {
        continue;
      }
      if (walk.next) {
        __builtin_prefetch(walk.next);
      }
      ++active;
    }
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].whole) {
      positions.emplace_back(pieces[i].node);
      continue;
    }
    for (Node node : walks[walkOf[i]].nodes) {
      positions.emplace_back(node);
    }
  }
#else
  for (auto it = tree.begin(); it != tree.end(); ++it) {
    positions.push_back(it);
  }
#endif
  return positions;
}

// The key of a set's element or of a map's entry.
template <class K> const K &treeKey(const K &element) { return element; }
template <class K, class M> const K &treeKey(const std::pair<const K, M> &entry) { return entry.first; }

// The tree's lower_bound(key) over keys held by pointer, by before(nodeKey):
// true when that key comes before key, as the tree's own order says. At each
// node it passes, it asks for the keys of both children and for the nodes
// below them while it compares this node's key (asked for one level up), so
// that the node and the key it compares next are on their way already.
template <class Tree, class Before>
typename Tree::iterator lowerBound(Tree &tree, const typename Tree::key_type &key, Before before) {
#if defined(__GLIBCXX__)
  using Node = std::_Rb_tree_node_base *;
  using Element = std::_Rb_tree_node<typename Tree::value_type>;
  const auto keyOf = [](Node node) -> const typename Tree::key_type & {
    return treeKey(*static_cast<Element *>(node)->_M_valptr());
  };
  const auto ask = [&keyOf](Node child) {
    if (child) {
      __builtin_prefetch(keyOf(child).get());
      __builtin_prefetch(child->_M_left);
      __builtin_prefetch(child->_M_right);
    }
  };
  (void)key;
  Node result = tree.end()._M_node;
  Node node = result->_M_parent;
  while (node) {
    ask(node->_M_left);
    ask(node->_M_right);
    const bool right = before(keyOf(node));
    result = right ? result : node;
    node = right ? node->_M_right : node->_M_left;
  }
  return typename Tree::iterator(result);
#else
  (void)before;
  return tree.lower_bound(key);
#endif
}

} // namespace Tavik::ValueTreeNodes
