#include "Tavik_UUId.h"
#include "Tavik_UUIdErrors.h"

#include <uuid/uuid.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#include <pthread.h>
#include <sys/random.h>

namespace Tavik {

const std::string UUId::Component = "Tavik.UUId";

namespace {

// uuid_parse reads a C string; the length is checked first so that a longer
// std::string (or one with an embedded NUL) is never taken for its prefix.
std::optional<UUId> parseBytes(const char *text, size_t length) {
  if (length != 36) {
    return std::nullopt;
  }
  UUId::Bytes bytes{};
  if (uuid_parse(text, bytes.data()) != 0) {
    return std::nullopt;
  }
  return UUId(bytes);
}

// Random bytes for new ids, taken from the kernel's CSPRNG a block at a time
// rather than one system call per id. Each thread has its own block; a forked
// child drops the blocks it inherited, so that it never hands out the ids its
// parent was about to.
class UUIdRandomBlock {
public:
  static bool take(UUId::Bytes &bytes) {
    thread_local UUIdRandomBlock block;
    const uint64_t generation = forks().load(std::memory_order_relaxed);
    if (block._generation != generation) {
      block._used = Size;
      block._generation = generation;
    }
    if (block._used == Size) {
      if (!block._fill())
        return false;
    }
    std::memcpy(bytes.data(), block._bytes + block._used, bytes.size());
    // Spent bytes do not stay behind in memory.
    std::memset(block._bytes + block._used, 0, bytes.size());
    block._used += bytes.size();
    return true;
  }

private:
  static constexpr std::size_t Size = 4096;

  static std::atomic<uint64_t> &forks() {
    static std::atomic<uint64_t> *const counter = [] {
      auto *made = new std::atomic<uint64_t>(0);
      pthread_atfork(nullptr, nullptr, [] { forks().fetch_add(1, std::memory_order_relaxed); });
      return made;
    }();
    return *counter;
  }

  bool _fill() {
    std::size_t filled = 0;
    while (filled < Size) {
      const ssize_t n = getrandom(_bytes + filled, Size - filled, 0);
      if (n < 0) {
        if (errno == EINTR)
          continue;
        return false;
      }
      filled += static_cast<std::size_t>(n);
    }
    _used = 0;
    return true;
  }

  unsigned char _bytes[Size] = {};
  std::size_t _used = Size;
  uint64_t _generation = 0;
};

} // namespace

const UUId &UUId::Invalid() {
  static const UUId invalid = parse("00000000-0000-0000-0000-000000000000");
  return invalid;
}

UUId UUId::create() {
  Bytes bytes{};
  if (!UUIdRandomBlock::take(bytes)) {
    // No kernel source of random bytes: libuuid finds its own.
    uuid_generate_random(bytes.data());
    return UUId(bytes);
  }
  // Version 4, variant of RFC 4122.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  return UUId(bytes);
}

UUId UUId::parse(const std::string &text) {
  if (auto uuid = tryParse(text)) {
    return *uuid;
  }
  throw UUIdErrors::fromLiteral(Component, text);
}

UUId UUId::parseStr(const char *text) {
  if (text == nullptr) {
    throw UUIdErrors::fromLiteral(Component, "");
  }
  return parse(std::string(text));
}

std::optional<UUId> UUId::tryParse(const std::string &text) {
  if (text.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  return parseBytes(text.c_str(), text.size());
}

std::string UUId::uuidString() const {
  char text[37];
  uuid_unparse_lower(_bytes.data(), text);
  return std::string(text, 36);
}

std::string UUId::curlyBracedGuidString() const { return "{" + uuidString() + "}"; }

} // namespace Tavik
