#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_Value.h"
#include "Tavik_ValueHashCache.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

// A blob value: bytes, immutable through the value interface. The bytes of a
// blob value that backs a BlobView or a BlobPack are written in place by their
// holders (the host layer's buffers), and every holder sees the change; the
// hash, computed once, does not follow such writes, so a blob value must not
// be changed while a set or map holds it. The shared Empty() is never changed.
// A blob that a store holds is never written: the host layer views it
// read-only, and a store keeps bytes of its own for one it is given while a
// writer still reaches it (hasWriters).
class ValueBlob final : public Value {
  struct Token {
    explicit Token() = default;
  };

public:
  ValueBlob(Token, Blob value) : Value(TypeCode::Blob), value(std::move(value)) {}

  // size zero bytes; a size no vector can hold raises the standard library's
  // length or allocation error.
  static std::shared_ptr<ValueBlob> make(std::size_t size);
  static std::shared_ptr<ValueBlob> make(Blob value);
  static std::shared_ptr<ValueBlob> Empty();
  static std::shared_ptr<ValueBlob> cast(const std::shared_ptr<Value> &value);

  TypeCode typeCode() const override { return TypeCode::Blob; }
  std::shared_ptr<Type> type() const override;
  void checkType(const std::string &component, const std::string &context, Type *expected) const override;
  // blob(<size>)
  std::string representation() const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;
  // Blob::hash of the bytes, computed once.
  std::size_t hash() const override;
  bool equal(const std::shared_ptr<Value const> &other) const override;
  int compare(const std::shared_ptr<Value const> &other) const override;

  Blob value;

  // The writable views of the host layer over these bytes count themselves
  // here while they live, so that a store taking the blob in can tell that
  // its bytes may still change, and keep bytes of its own instead.
  void addWriter() const noexcept { _writers.fetch_add(1, std::memory_order_relaxed); }
  void dropWriter() const noexcept { _writers.fetch_sub(1, std::memory_order_relaxed); }
  bool hasWriters() const noexcept { return _writers.load(std::memory_order_relaxed) != 0; }

private:
  ValueHashCache _hash;
  mutable std::atomic<uint32_t> _writers{0};

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
