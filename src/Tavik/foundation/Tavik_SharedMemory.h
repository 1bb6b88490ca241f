#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

// A named POSIX shared-memory region, mapped for reading and writing and
// shared between its holders by shared pointer. The mapping stays valid while
// any holder lives; the last one unmaps it and closes the descriptor. The
// region's name stays in the system until unlink removes it; no object ever
// removes it. Failures raise the GeneralErrors system error of component
// "Tavik.SharedMemory" naming the call, with the operation in brackets. No
// call is repeated after an interruption.
class SharedMemory {
  struct Token {
    explicit Token() = default;
  };

public:
  SharedMemory(Token, std::string name, uint64_t size, uint8_t *address, int descriptor);
  ~SharedMemory();
  SharedMemory(const SharedMemory &) = delete;
  SharedMemory &operator=(const SharedMemory &) = delete;

  // A new region (exclusive, mode 0600) of size bytes, all zero, mapped.
  // Raises the error naming "shm_open", "ftruncate" or "mmap" ("[create]");
  // size 0 fails at "mmap". A failure after the region was made leaves its
  // name taken until unlink.
  static std::shared_ptr<SharedMemory> create(const std::string &name, uint64_t size);
  // An existing region, mapped for at most size bytes: never beyond the
  // region's real length, so that no access through the mapping can fault.
  // Raises the error naming "shm_open", "fstat" or "mmap" ("[open]").
  static std::shared_ptr<SharedMemory> open(const std::string &name, uint64_t size);
  // Whether a region of that name can be opened. Never raises.
  static bool exists(const std::string &name);
  // Removes the name; false when the system refuses. Never raises.
  static bool unlink(const std::string &name);

  const std::string &name() const { return _name; }
  // The length of the mapping in bytes.
  uint64_t size() const { return _size; }
  // The start of the mapping; null for a mapping of 0 bytes.
  uint8_t *address() const { return _address; }
  int fd() const { return _descriptor; }

private:
  std::string _name;
  uint64_t _size;
  uint8_t *_address;
  int _descriptor;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
