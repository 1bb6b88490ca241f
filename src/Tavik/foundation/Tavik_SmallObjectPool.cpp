#include "Tavik_SmallObjectPool.h"

#include "Tavik_ForkHandlers.h"

#include <mutex>

#include <sys/mman.h>

namespace Tavik::SmallObjectPool {

constinit thread_local Heap threadHeap{};

namespace {

// Owners: the heap of the threads that have ended, then one per thread. No
// heap has the owner of an abandoned page.
constexpr std::uint64_t GlobalOwner = 1;
constexpr std::uint64_t AbandonedOwner = UINT64_MAX;
constexpr std::uintptr_t Abandoned = 1;
constexpr std::size_t HeaderSize = 64;
constexpr std::size_t RegionPages = 64;

static_assert(sizeof(Page) <= HeaderSize && HeaderSize % Granule == 0);
static_assert(MaxSize % Granule == 0 && (PageSize & (PageSize - 1)) == 0);

std::atomic<std::uint64_t> nextOwner{GlobalOwner + 1};
// Counts the blocks freed onto remote lists, so that an owner looks at its
// full pages only when some may have blocks back.
std::atomic<std::uint64_t> remoteFrees{0};

void link(Page *&head, Page *page) noexcept {
  page->prev = nullptr;
  page->next = head;
  if (head)
    head->prev = page;
  head = page;
}

void unlink(Page *&head, Page *page) noexcept {
  if (page->prev)
    page->prev->next = page->next;
  else
    head = page->next;
  if (page->next)
    page->next->prev = page->prev;
  page->prev = page->next = nullptr;
}

// The pages of the process that no thread owns, under one lock: empty ones
// with their memory kept (up to CachedPages), empty ones whose memory went
// back to the system, the rest of the region pages are carved from, and the
// abandoned pages that still hold blocks. The heap of the threads that have
// ended lives here too.
struct Store {
  std::mutex lock;
  // Guards global; taken before lock.
  std::mutex heapLock;
  Page *cached = nullptr;
  std::uint32_t cachedCount = 0;
  Page *decommitted = nullptr;
  char *regionNext = nullptr;
  char *regionEnd = nullptr;
  Page *abandoned = nullptr;
  std::uint32_t abandonedCount = 0;
  Heap global{};
};

void lockStore() noexcept;
void unlockStore() noexcept;

// Never destroyed: blocks are still freed while the process exits.
Store &store() {
  static Store *const instance = [] {
    auto *made = new Store();
    made->global.id = GlobalOwner;
    // A child forked while another thread held the lock would wait forever.
    ForkHandlers::add(ForkHandlers::Stage::SmallObjectPool, lockStore, unlockStore, unlockStore);
    return made;
  }();
  return *instance;
}

void lockStore() noexcept {
  store().heapLock.lock();
  store().lock.lock();
}
void unlockStore() noexcept {
  store().lock.unlock();
  store().heapLock.unlock();
}

// Made as the library is loaded, while it runs one thread, so that no fork
// meets its making half done (a child would wait for it for ever).
const bool storeAtLoad = (store(), true);

// Under AddressSanitizer pages come from the heap, so that the leak checker
// sees the values in them; otherwise from regions mapped for the purpose.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool HeapPages = true;
#else
constexpr bool HeapPages = false;
#endif

// A page of memory, from the cache, the decommitted pages or a new region.
// Called under the store's lock.
void *takePage(Store &s) {
  if (Page *page = s.cached) {
    s.cached = page->next;
    --s.cachedCount;
    return page;
  }
  if (Page *page = s.decommitted) {
    s.decommitted = page->next;
    return page;
  }
  if constexpr (HeapPages) {
    void *memory = std::aligned_alloc(PageSize, PageSize);
    if (!memory)
      throw std::bad_alloc();
    return memory;
  } else {
    if (s.regionNext == s.regionEnd) {
      const std::size_t bytes = RegionPages * PageSize;
      void *mapped =
          mmap(nullptr, bytes + PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (mapped == MAP_FAILED)
        throw std::bad_alloc();
      auto *start = static_cast<char *>(mapped);
      auto *aligned = reinterpret_cast<char *>((reinterpret_cast<std::uintptr_t>(start) + PageSize - 1) &
                                               ~std::uintptr_t(PageSize - 1));
      if (aligned != start)
        munmap(start, std::size_t(aligned - start));
      if (std::size_t tail = PageSize - std::size_t(aligned - start))
        munmap(aligned + bytes, tail);
      s.regionNext = aligned;
      s.regionEnd = aligned + bytes;
    }
    void *memory = s.regionNext;
    s.regionNext += PageSize;
    return memory;
  }
}

// Gives an empty page back: to the cache, or its memory to the system.
// Called under the store's lock.
void givePage(Store &s, Page *page) noexcept {
  if (s.cachedCount < CachedPages) {
    page->next = s.cached;
    s.cached = page;
    ++s.cachedCount;
    return;
  }
  if constexpr (HeapPages) {
    unpoison(page, PageSize);
    std::free(page);
  } else {
    madvise(page, PageSize, MADV_DONTNEED);
    page->next = s.decommitted;
    s.decommitted = page;
  }
}

void releasePage(Page *page) noexcept {
  Store &s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  givePage(s, page);
}

// A page of the class for the owner, every block never handed out.
Page *newPage(std::size_t sizeClass, std::uint64_t owner) {
  void *memory;
  {
    Store &s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    memory = takePage(s);
  }
  unpoison(memory, PageSize);
  auto *page = new (memory) Page();
  const auto blockSize = std::uint32_t((sizeClass + 1) * Granule);
  page->blockSize = blockSize;
  page->sizeClass = std::uint8_t(sizeClass);
  page->owner.store(owner, std::memory_order_relaxed);
  static_assert(HeaderSize + MaxSize <= PageSize);
  page->fresh = std::uint32_t(HeaderSize);
#if defined(__SANITIZE_ADDRESS__)
  __asan_poison_memory_region(static_cast<char *>(memory) + HeaderSize, PageSize - HeaderSize);
#endif
  return page;
}

// Blocks on a remote list, counted.
std::uint32_t countList(Block *block) noexcept {
  std::uint32_t count = 0;
  for (; block; block = block->next)
    ++count;
  return count;
}

// Takes the page's remote list back onto its free list; false if it was empty.
bool collectRemote(Page *page) noexcept {
  const std::uintptr_t taken = page->remote.exchange(0, std::memory_order_acquire);
  if (!taken)
    return false;
  auto *head = reinterpret_cast<Block *>(taken);
  Block *tail = head;
  std::uint32_t count = 1;
  while (tail->next) {
    tail = tail->next;
    ++count;
  }
  tail->next = page->free;
  page->free = head;
  page->used -= count;
  return true;
}

// Finds the heap a page to take a block of the class from, and takes it.
void *allocateFrom(Heap &heap, std::size_t sizeClass) {
  Page *page = heap.current[sizeClass];
  // The heap of ended threads comes here with blocks left on its page.
  if (page)
    if (void *block = takeBlock(page))
      return block;
  if (page && !page->free)
    collectRemote(page);
  if (page && !page->free) {
    page->state = PageState::Full;
    link(heap.full[sizeClass], page);
    heap.current[sizeClass] = page = nullptr;
  }
  if (!page) {
    if ((page = heap.available[sizeClass]))
      unlink(heap.available[sizeClass], page);
  }
  if (!page) {
    const std::uint64_t frees = remoteFrees.load(std::memory_order_relaxed);
    if (frees != heap.seenRemote[sizeClass]) {
      heap.seenRemote[sizeClass] = frees;
      for (Page *full = heap.full[sizeClass], *next; full; full = next) {
        next = full->next;
        if (!full->remote.load(std::memory_order_relaxed) || !collectRemote(full))
          continue;
        unlink(heap.full[sizeClass], full);
        if (!page) {
          page = full;
        } else if (full->used == 0) {
          releasePage(full);
        } else {
          full->state = PageState::Available;
          link(heap.available[sizeClass], full);
        }
      }
    }
  }
  if (!page)
    page = newPage(sizeClass, heap.id);
  page->state = PageState::Current;
  heap.current[sizeClass] = page;
  return takeBlock(page);
}

// Gives a page of an ending thread up: back to the store if it is empty,
// otherwise to the last of its blocks to be freed.
void abandon(Page *page) noexcept {
  Store &s = store();
  page->owner.store(AbandonedOwner, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> guard(s.lock);
    link(s.abandoned, page);
    ++s.abandonedCount;
  }
  std::uint32_t used = page->used;
  for (;;) {
    std::uintptr_t taken = page->remote.exchange(0, std::memory_order_acquire);
    used -= countList(reinterpret_cast<Block *>(taken));
    if (used == 0) {
      std::lock_guard<std::mutex> guard(s.lock);
      unlink(s.abandoned, page);
      --s.abandonedCount;
      givePage(s, page);
      return;
    }
    page->abandonedUsed.store(used, std::memory_order_relaxed);
    std::uintptr_t expected = 0;
    if (page->remote.compare_exchange_strong(expected, Abandoned, std::memory_order_acq_rel))
      return;
  }
}

// Abandons the thread's pages when it ends; from then on the thread takes
// blocks from the store's heap.
class Reaper {
public:
  ~Reaper() {
    Heap &heap = threadHeap;
    for (std::size_t c = 0; c < ClassCount; ++c) {
      for (Page **list : {&heap.available[c], &heap.full[c]}) {
        while (Page *page = *list) {
          unlink(*list, page);
          abandon(page);
        }
      }
      if (Page *page = heap.current[c])
        abandon(page);
    }
    heap = Heap{};
    heap.closed = true;
  }
};

} // namespace

void *allocateSlow(std::size_t sizeClass) {
  Heap &heap = threadHeap;
  if (heap.id == 0) [[unlikely]] {
    if (heap.closed) {
      Store &s = store();
      std::lock_guard<std::mutex> guard(s.heapLock);
      return allocateFrom(s.global, sizeClass);
    }
    static thread_local Reaper reaper;
    heap.id = nextOwner.fetch_add(1, std::memory_order_relaxed);
  }
  return allocateFrom(heap, sizeClass);
}

StoreCounts storeCounts() {
  Store &s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  return {s.cachedCount, s.abandonedCount};
}

void *allocateLarge(std::size_t size) {
  void *block = std::malloc(size);
  if (!block)
    throw std::bad_alloc();
  return block;
}

void freedLocally(Heap &heap, Page *page) noexcept {
  const std::size_t sizeClass = page->sizeClass;
  if (page->state == PageState::Full) {
    unlink(heap.full[sizeClass], page);
    if (page->used == 0) {
      releasePage(page);
      return;
    }
    page->state = PageState::Available;
    link(heap.available[sizeClass], page);
    return;
  }
  if (page->state == PageState::Available && page->used == 0) {
    unlink(heap.available[sizeClass], page);
    releasePage(page);
  }
  // An empty current page stays: the next block of its class comes from it.
}

void freeRemote(Page *page, void *pointer) noexcept {
  auto *block = static_cast<Block *>(pointer);
  // Before the block is published: the owner may hand it out at once.
  poisonFree(block, page->blockSize);
  std::uintptr_t head = page->remote.load(std::memory_order_acquire);
  for (;;) {
    if (head == Abandoned) {
      if (page->abandonedUsed.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        Store &s = store();
        std::lock_guard<std::mutex> guard(s.lock);
        unlink(s.abandoned, page);
        --s.abandonedCount;
        givePage(s, page);
      }
      return;
    }
    block->next = reinterpret_cast<Block *>(head);
    if (page->remote.compare_exchange_weak(head, reinterpret_cast<std::uintptr_t>(block),
                                           std::memory_order_release, std::memory_order_acquire))
      break;
  }
  remoteFrees.fetch_add(1, std::memory_order_relaxed);
}

} // namespace Tavik::SmallObjectPool
