#include "Tavik_SmallObjectPool.h"

namespace Tavik::SmallObjectPool {

namespace {

// Empties this thread's caches when the thread ends.
class Reaper {
public:
  ~Reaper() {
    Caches &c = caches();
    for (void *&head : c.heads) {
      while (head) {
        void *block = head;
        head = *static_cast<void **>(block);
        std::free(block);
      }
    }
    c.room = 0;
    c.closed = true;
  }
};

} // namespace

void *allocateFromHeap(std::size_t blockSize) {
  Caches &c = caches();
  if (!c.registered && !c.closed) {
    static thread_local Reaper reaper;
    c.registered = true;
    c.room = MaxCachedBytes;
  }
  void *block = std::malloc(blockSize);
  if (!block) {
    throw std::bad_alloc();
  }
  return block;
}

std::size_t cachedBlocks(std::size_t sizeClass) {
  std::size_t count = 0;
  for (void *block = caches().heads[sizeClass]; block; block = *static_cast<void **>(block))
    ++count;
  return count;
}

} // namespace Tavik::SmallObjectPool
