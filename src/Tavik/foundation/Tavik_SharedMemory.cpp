/*
 * Creates or opens a named POSIX shared-memory region, maps it and hands the descriptor and
 * mapping to one object, whose destructor releases both. create() sizes the region before mapping
 * it; open() asks the system for the real length first and maps no more than that. Until the
 * object exists, each failed step closes the descriptor itself before raising the error.
 */
#include "Tavik_SharedMemory.h"

#include "Tavik_GeneralErrors.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tavik {

const std::string SharedMemory::Component = "Tavik.SharedMemory";

namespace {

Error sharedMemoryError(const std::string &operation, const std::string &function, int error) {
  return GeneralErrors::system(SharedMemory::Component, operation, function,
                               GeneralErrors::safeStrError(error));
}

uint8_t *sharedMemoryMap(int descriptor, uint64_t size) {
  // Can hold only where size_t is narrower than 64 bits; the cast below would then map a shorter
  // range. Setting errno lets callers treat it like a failed mmap.
  if (size > std::numeric_limits<size_t>::max()) {
    errno = ENOMEM;
    return static_cast<uint8_t *>(MAP_FAILED);
  }
  void *address =
      ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
  return static_cast<uint8_t *>(address);
}

} // namespace

// Takes over the descriptor and the mapping; size must be the mapped length, since the destructor
// unmaps that many bytes.
SharedMemory::SharedMemory(Token, std::string name, uint64_t size, uint8_t *address, int descriptor)
    : _name(std::move(name)), _size(size), _address(address), _descriptor(descriptor) {}

SharedMemory::~SharedMemory() {
  if (_address != nullptr) {
    ::munmap(_address, static_cast<size_t>(_size));
  }
  ::close(_descriptor);
}

std::shared_ptr<SharedMemory> SharedMemory::create(const std::string &name, uint64_t size) {
  int descriptor = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_TRUNC, 0600);
  if (descriptor < 0) {
    throw sharedMemoryError("create", "shm_open", errno);
  }
  // The region is made: a later failure leaves its name taken until unlink,
  // so that no other process's region of that name is ever removed here.
  auto abandon = [&](const std::string &function, int error) {
    ::close(descriptor);
    // The error code came in by value, so close() cannot overwrite it.
    return sharedMemoryError("create", function, error);
  };
  // off_t is signed, so a larger size would turn negative in the cast below.
  if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
    throw abandon("ftruncate", EFBIG);
  }
  if (::ftruncate(descriptor, static_cast<off_t>(size)) != 0) {
    throw abandon("ftruncate", errno);
  }
  uint8_t *address = sharedMemoryMap(descriptor, size);
  if (address == MAP_FAILED) {
    throw abandon("mmap", errno);
  }
  return std::make_shared<SharedMemory>(Token{}, name, size, address, descriptor);
}

std::shared_ptr<SharedMemory> SharedMemory::open(const std::string &name, uint64_t size) {
  int descriptor = ::shm_open(name.c_str(), O_RDWR, 0600);
  if (descriptor < 0) {
    throw sharedMemoryError("open", "shm_open", errno);
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    // Saved first, because close() may change errno.
    int error = errno;
    ::close(descriptor);
    throw sharedMemoryError("open", "fstat", error);
  }
  // With a region of 4096 bytes, asking for 10000 maps 4096 and asking for 100 maps 100. The inner
  // max keeps a negative st_size from becoming a huge unsigned length.
  uint64_t length = std::min<uint64_t>(size, static_cast<uint64_t>(std::max<off_t>(status.st_size, 0)));
  // An empty region maps nothing: there is no byte to reach.
  uint8_t *address = length == 0 ? nullptr : sharedMemoryMap(descriptor, length);
  // An empty region's null address passes this test, as MAP_FAILED is not null.
  if (address == MAP_FAILED) {
    int error = errno;
    ::close(descriptor);
    throw sharedMemoryError("open", "mmap", error);
  }
  return std::make_shared<SharedMemory>(Token{}, name, length, address, descriptor);
}

bool SharedMemory::exists(const std::string &name) {
  // Asks for read and write access, so a region this process may not write to also counts as
  // absent.
  int descriptor = ::shm_open(name.c_str(), O_RDWR, 0600);
  if (descriptor < 0) {
    return false;
  }
  ::close(descriptor);
  return true;
}

bool SharedMemory::unlink(const std::string &name) { return ::shm_unlink(name.c_str()) == 0; }

} // namespace Tavik
