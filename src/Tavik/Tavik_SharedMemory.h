#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

// A named POSIX shared-memory object, mapped for reading and writing and
// shared between its holders by shared pointer. The mapping stays valid while
// any holder lives; the last one unmaps it and closes the descriptor. The
// object's name is never unlinked here.
class SharedMemory {
  struct Token {
    explicit Token() = default;
  };

public:
  SharedMemory(Token, int descriptor, uint8_t *address, uint64_t size);
  ~SharedMemory();
  SharedMemory(const SharedMemory &) = delete;
  SharedMemory &operator=(const SharedMemory &) = delete;

  // A new object (exclusive, mode 0600) of size bytes, mapped. Raises a
  // GeneralErrors system error naming "shm_open", "ftruncate" or "mmap".
  static std::shared_ptr<SharedMemory> create(const std::string &name, uint64_t size);
  // An existing object, mapped for at most size bytes: never beyond the
  // object's real length, so that no access through the mapping can fault.
  // Raises a GeneralErrors system error naming "shm_open", "fstat" or "mmap".
  static std::shared_ptr<SharedMemory> open(const std::string &name, uint64_t size);

  // The length of the mapping in bytes.
  uint64_t size() const { return _size; }
  // The start of the mapping; null for a mapping of 0 bytes.
  uint8_t *address() const { return _address; }

private:
  int _descriptor;
  uint8_t *_address;
  uint64_t _size;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
