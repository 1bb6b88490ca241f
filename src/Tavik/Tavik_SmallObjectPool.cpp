/*
 * Hooks each thread's block caches to a thread-local object whose destructor frees their blocks
 * and closes them.
 */
#include "Tavik_SmallObjectPool.h"

#include <vector>

namespace Tavik::SmallObjectPool {

namespace {

// Empties this thread's caches when the thread ends.
class Reaper {
public:
  ~Reaper() {
    for (Cache *cache : _caches) {
      while (cache->head) {
        void *block = cache->head;
        // The link lives inside the block, so it is read before the block is freed.
        cache->head = *static_cast<void **>(block);
        std::free(block);
      }
      cache->room = 0;
      cache->closed = true;
    }
  }
  void add(Cache &cache) { _caches.push_back(&cache); }

private:
  std::vector<Cache *> _caches;
};

} // namespace

void registerCache(Cache &cache) {
  static thread_local Reaper reaper;
  reaper.add(cache);
  cache.registered = true;
  cache.room = MaxBlocks;
}

} // namespace Tavik::SmallObjectPool
