/*
 * Creates or opens a named POSIX shared-memory object, maps it and hands it out as a shared
 * pointer. Both factories go from descriptor to length to mapRegion, and undo their own steps
 * before raising an error. From then on the object owns the descriptor and the mapping, and its
 * destructor releases them.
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

// Has three outcomes: null for an empty region, since mmap refuses a length of 0, MAP_FAILED with
// errno set, or the mapped address. Callers compare with MAP_FAILED, so null counts as success.
uint8_t *mapRegion(int descriptor, uint64_t size) {
  if (size == 0) {
    return nullptr;
  }
  if (size > std::numeric_limits<size_t>::max()) {
    // Set by hand because callers read errno after MAP_FAILED, and mmap has not run here.
    errno = ENOMEM;
    return static_cast<uint8_t *>(MAP_FAILED);
  }
  void *address =
      ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
  return static_cast<uint8_t *>(address);
}

} // namespace

SharedMemory::SharedMemory(Token, int descriptor, uint8_t *address, uint64_t size)
    : _descriptor(descriptor), _address(address), _size(size) {}

SharedMemory::~SharedMemory() {
  if (_address != nullptr) {
    ::munmap(_address, static_cast<size_t>(_size));
  }
  ::close(_descriptor);
}

std::shared_ptr<SharedMemory> SharedMemory::create(const std::string &name, uint64_t size) {
  // O_EXCL makes an existing name fail, so abandon can only unlink an object created by this call.
  int descriptor = ::shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
  if (descriptor < 0) {
    throw sharedMemoryError("create", "shm_open", errno);
  }
  // A region that cannot be completed is removed again: the name was ours.
  auto abandon = [&](const std::string &function, int error) {
    ::close(descriptor);
    ::shm_unlink(name.c_str());
    return sharedMemoryError("create", function, error);
  };
  // The range test comes first, so the cast to off_t cannot turn negative; errno is then unset,
  // hence EFBIG.
  if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) ||
      ::ftruncate(descriptor, static_cast<off_t>(size)) != 0) {
    throw abandon("ftruncate",
                  size > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) ? EFBIG : errno);
  }
  uint8_t *address = mapRegion(descriptor, size);
  if (address == MAP_FAILED) {
    throw abandon("mmap", errno);
  }
  return std::make_shared<SharedMemory>(Token{}, descriptor, address, size);
}

std::shared_ptr<SharedMemory> SharedMemory::open(const std::string &name, uint64_t size) {
  int descriptor = ::shm_open(name.c_str(), O_RDWR, 0);
  if (descriptor < 0) {
    throw sharedMemoryError("open", "shm_open", errno);
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    // Saved before close, which may overwrite errno.
    int error = errno;
    ::close(descriptor);
    throw sharedMemoryError("open", "fstat", error);
  }
  // An object of 4096 bytes opened with size 10000 maps 4096; with size 100 it maps 100.
  uint64_t length = std::min<uint64_t>(size, static_cast<uint64_t>(std::max<off_t>(status.st_size, 0)));
  uint8_t *address = mapRegion(descriptor, length);
  if (address == MAP_FAILED) {
    int error = errno;
    ::close(descriptor);
    throw sharedMemoryError("open", "mmap", error);
  }
  return std::make_shared<SharedMemory>(Token{}, descriptor, address, length);
}

} // namespace Tavik
