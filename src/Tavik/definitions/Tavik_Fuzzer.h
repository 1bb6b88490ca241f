#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobId.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace Tavik {

class Definitions;
class Type;
class TypeKey;
class TypeMap;
class TypeMat;
class TypeOptional;
class TypeSet;
class TypeStructure;
class TypeTuple;
class TypeVariant;
class TypeVec;
class TypeVector;
class TypeXArray;
class TypeEnumeration;
class Value;

// Random values of any type a registry can describe, for tests and examples.
// Numbers are small and never the edge values of their types: unsigned
// integers in [1, 10], signed ones in [-10, 10], reals in [-10, 10); strings
// of stringSize letters a to z, blobs of blobSize bytes, containers of the
// settable sizes. Randomness comes from the operating system's random device:
// values cannot be reproduced by seeding.
//
// Optional presence and the choice of a random type draw from two generators
// shared by the whole process, seeded once, on first use, from the device of
// the fuzzer that uses them first. A fuzzer and those generators take no
// locks: one thread at a time.
class Fuzzer {
  struct Token {
    explicit Token() = default;
  };

public:
  Fuzzer(Token, std::shared_ptr<Definitions const> definitions);
  Fuzzer(const Fuzzer &) = delete;
  Fuzzer &operator=(const Fuzzer &) = delete;

  // Opens the random device "/dev/urandom"; a device that cannot be opened
  // raises the standard library's system error.
  static std::shared_ptr<Fuzzer> make(std::shared_ptr<Definitions const> definitions);
  static std::shared_ptr<Value> fuzz(const std::shared_ptr<Type> &type,
                                     std::shared_ptr<Definitions const> definitions,
                                     const std::optional<BlobId> &blobId);

  // A concept, club or any_concept type raises PanicErrors::unhandledType
  // ("Tavik.Fuzzer", "fuzzType"); an enumeration without cases
  // ContainerErrors::indexOutOfRange (operation "fuzzEnumeration"); types
  // nesting deeper than StreamReadingHelper::MaxDepth, through any values
  // included, StreamErrors::nestingTooDeep.
  std::shared_ptr<Value> fuzzType(const std::shared_ptr<Type> &type);
  // A random value of randomType().
  std::shared_ptr<Value> fuzz();

  // Fixed when the fuzzer is made: the 15 primitive types bool to blob (no
  // void, no commit_id), the registry's enumerations, its structures, the key
  // types of its concepts and of its clubs, then key<any_concept>.
  const std::vector<std::shared_ptr<Type>> &types() const { return _types; }
  const std::shared_ptr<Type> &randomType();

  std::shared_ptr<Value> fuzzBool();
  std::shared_ptr<Value> fuzzUInt8();
  std::shared_ptr<Value> fuzzUInt16();
  std::shared_ptr<Value> fuzzUInt32();
  std::shared_ptr<Value> fuzzUInt64();
  std::shared_ptr<Value> fuzzInt8();
  std::shared_ptr<Value> fuzzInt16();
  std::shared_ptr<Value> fuzzInt32();
  std::shared_ptr<Value> fuzzInt64();
  std::shared_ptr<Value> fuzzFloat();
  std::shared_ptr<Value> fuzzDouble();
  std::shared_ptr<Value> fuzzBlobId();
  std::shared_ptr<Value> fuzzCommitId();
  std::shared_ptr<Value> fuzzUUId();
  std::shared_ptr<Value> fuzzString();
  std::shared_ptr<Value> fuzzBlob();
  std::shared_ptr<Value> fuzzVec(const std::shared_ptr<TypeVec> &type);
  std::shared_ptr<Value> fuzzMat(const std::shared_ptr<TypeMat> &type);
  std::shared_ptr<Value> fuzzTuple(const std::shared_ptr<TypeTuple> &type);
  std::shared_ptr<Value> fuzzOptional(const std::shared_ptr<TypeOptional> &type);
  std::shared_ptr<Value> fuzzVector(const std::shared_ptr<TypeVector> &type);
  std::shared_ptr<Value> fuzzSet(const std::shared_ptr<TypeSet> &type);
  std::shared_ptr<Value> fuzzMap(const std::shared_ptr<TypeMap> &type);
  std::shared_ptr<Value> fuzzXArray(const std::shared_ptr<TypeXArray> &type);
  std::shared_ptr<Value> fuzzAny();
  std::shared_ptr<Value> fuzzVariant(const std::shared_ptr<TypeVariant> &type);
  std::shared_ptr<Value> fuzzEnumeration(const std::shared_ptr<TypeEnumeration> &type);
  std::shared_ptr<Value> fuzzStructure(const std::shared_ptr<TypeStructure> &type);
  std::shared_ptr<Value> fuzzKey(const std::shared_ptr<TypeKey> &type);

  const std::shared_ptr<Definitions const> definitions;
  // When set, every blob_id value made is this id.
  std::optional<BlobId> blobId;
  uint64_t vectorSize = 3;
  uint64_t setSize = 3;
  uint64_t mapSize = 3;
  uint64_t xarraySize = 3;
  uint64_t stringSize = 3;
  uint64_t blobSize = 3;

private:
  // A uniform integer in [low, high] from a generator seeded by one device draw.
  int64_t drawInteger(int64_t low, int64_t high);
  uint64_t drawIndex(uint64_t count);
  std::minstd_rand seeded();

  std::random_device _randomDevice;
  std::vector<std::shared_ptr<Type>> _types;
  uint64_t _depth = 0;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
