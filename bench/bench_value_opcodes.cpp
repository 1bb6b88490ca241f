// Replay and diff at scale: replay of 100,000 opcodes onto a document and the
// diff of two maps of 100,000 entries, each as time per opcode or entry; and
// the decode of opcode lists, paths, registries and typed values that are full
// of items that take no byte, as time per input byte. The same work at a tenth
// of the size serves as the reference measured in the same run: ten times the
// work must stay within twelve times the time.
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsDecoder.h"
#include "Tavik_DefinitionsEncoder.h"
#include "Tavik_Error.h"
#include "Tavik_Path.h"
#include "Tavik_PathDecoder.h"
#include "Tavik_PathEncoder.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamDecoding.h"
#include "Tavik_StreamEncoding.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeName.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeReader.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeWriter.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueOpcode.h"
#include "Tavik_ValueOpcodeDecoder.h"
#include "Tavik_ValueOpcodeEncoder.h"
#include "Tavik_ValueOpcodeHelper.h"
#include "Tavik_ValueProcessor.h"
#include "Tavik_ValueReader.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVoid.h"
#include "Tavik_ValueWriter.h"
#include "Tavik_ValueXArray.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

using namespace Tavik;

namespace {

constexpr int64_t Large = 100000;
constexpr int64_t Small = Large / 10;
constexpr int Runs = 7;

const ValueOpcodeKey Key{UUId(), UUId(), UUId()};
const UUId Position = UUId::parse("5a5b5c5d-5e5f-4061-8263-646566676869");

// Doc { f: int64, tags: set<int64>, counts: map<int64, int64>, xa: xarray<int64> }
struct Types {
  std::shared_ptr<TypeSet> tags = TypeSet::make(TypeInt64::Instance());
  std::shared_ptr<TypeMap> counts = TypeMap::make(TypeInt64::Instance(), TypeInt64::Instance());
  std::shared_ptr<TypeXArray> xa = TypeXArray::make(TypeInt64::Instance());
  std::shared_ptr<TypeStructure> doc = [this] {
    auto descriptor = TypeStructureDescriptor::make("Doc", "");
    descriptor->addField("f", TypeInt64::Instance(), "");
    descriptor->addField("tags", tags, "");
    descriptor->addField("counts", counts, "");
    descriptor->addField("xa", xa, "");
    TypeName name("Doc");
    return TypeStructure::make(name, TypeHasher::hashStructure(name, descriptor), descriptor);
  }();
};

// A recorded history of n changes: a Document_Set, then a cycle of field
// updates, set and map unions, map subtractions and position-array updates
// over a bounded working set, so that each opcode costs the same at any n.
ValueOpcodes history(const Types &t, int64_t n) {
  ValueOpcodes opcodes;
  opcodes.reserve(n);
  opcodes.push_back(ValueOpcodeDocumentSet::make(Key, ValueStructure::make(t.doc)));
  opcodes.push_back(ValueOpcodeXArrayInsert::make(Key, Path::makeField("xa"), UUId(), Position));
  const auto f = Path::makeField("f"), tags = Path::makeField("tags"), counts = Path::makeField("counts"),
             xa = Path::makeField("xa");
  for (int64_t i = 2; i < n; ++i) {
    switch (i % 5) {
    case 0: opcodes.push_back(ValueOpcodeDocumentUpdate::make(Key, f, ValueInt64::make(i))); break;
    case 1: {
      auto set = ValueSet::make(t.tags);
      set->add(ValueInt64::make(i % 64));
      opcodes.push_back(ValueOpcodeSetUnion::make(Key, tags, set));
      break;
    }
    case 2: {
      auto map = ValueMap::make(t.counts);
      map->set(ValueInt64::make(i % 64), ValueInt64::make(i));
      opcodes.push_back(ValueOpcodeMapUnion::make(Key, counts, map));
      break;
    }
    case 3: {
      auto keys = ValueSet::make(t.counts->keysType);
      keys->add(ValueInt64::make((i + 32) % 64));
      opcodes.push_back(ValueOpcodeMapSubtract::make(Key, counts, keys));
      break;
    }
    default: opcodes.push_back(ValueOpcodeXArrayUpdate::make(Key, xa, Position, ValueInt64::make(i))); break;
    }
  }
  return opcodes;
}

// Two maps of n entries: every tenth value changed, every tenth key removed
// and replaced by a new one.
std::pair<std::shared_ptr<ValueMap>, std::shared_ptr<ValueMap>> maps(const Types &t, int64_t n) {
  auto from = ValueMap::make(t.counts);
  auto to = ValueMap::make(t.counts);
  for (int64_t i = 0; i < n; ++i) {
    from->set(ValueInt64::make(2 * i), ValueInt64::make(i));
    if (i % 10 == 3) {
      to->set(ValueInt64::make(2 * i + 1), ValueInt64::make(i));
    } else {
      to->set(ValueInt64::make(2 * i), ValueInt64::make(i % 10 == 7 ? -i : i));
    }
  }
  return {from, to};
}

// Wall time of one run, in nanoseconds.
double best(const std::function<void()> &work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count();
}

struct Measure {
  const char *name;
  const char *unit;
  std::function<std::function<void()>(int64_t)> prepare; // the work at a size
};

bool report(const Measure &measure) {
  // Both sizes are prepared before either is timed and their runs alternate,
  // so that they meet the same heap and the same machine load.
  const std::function<void()> large = measure.prepare(Large);
  const std::function<void()> small = measure.prepare(Small);
  double largeTime = 1e300, smallTime = 1e300;
  for (int run = 0; run < Runs; ++run) {
    smallTime = std::min(smallTime, best(small));
    largeTime = std::min(largeTime, best(large));
  }
  const double ratio = largeTime / smallTime;
  const bool linear = ratio <= 12.0;
  std::printf("%-30s %8.1f ns per %s at %lld, %8.1f ns at %lld; 10x the work took %.2fx the time: %s\n",
              measure.name, largeTime / Large, measure.unit, static_cast<long long>(Large), smallTime / Small,
              static_cast<long long>(Small), ratio, linear ? "linear" : "NOT LINEAR");
  return linear;
}

// ---- decoding inputs full of items that take no byte -----------------------------

const NameSpace EmptiesSpace(UUId::parse("6f1c7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30"), "Bench");

// A vector of count items of a type that takes no byte.
std::shared_ptr<ValueVector> emptyItems(const std::shared_ptr<Type> &item, int64_t count) {
  auto vector = ValueVector::make(TypeVector::make(item), false, StreamBinaryCodec::Instance());
  for (int64_t i = 0; i < count; ++i) {
    vector->append(item->typeCode == TypeCode::Void ? std::shared_ptr<Value>(ValueVoid::Instance())
                                                    : std::shared_ptr<Value>(ValueTuple::make({})));
  }
  return vector;
}

// The shapes of the fuzzed inputs that once cost far more than their bytes,
// n units long, with as many empty items in each unit as its bytes allow.
Blob emptiesOpcodes(int64_t n) {
  auto voids = emptyItems(TypeVoid::Instance(), 32);
  ValueOpcodes opcodes;
  for (int64_t i = 0; i < n; ++i)
    opcodes.push_back(ValueOpcodeDocumentSet::make(Key, voids));
  return ValueOpcodeEncoder::encode(opcodes, StreamBinaryCodec::Instance());
}

Blob emptiesPath(int64_t n) {
  auto voids = emptyItems(TypeVoid::Instance(), 8);
  auto path = Path::make();
  for (int64_t i = 0; i < n; ++i)
    path->entry(voids);
  return PathEncoder::encode(path, StreamBinaryCodec::Instance());
}

// n fields with defaults, 64 to a structure (a registry checks each new
// type's name against all it holds, which is not measured here).
Blob emptiesRegistry(int64_t n) {
  auto tuples = emptyItems(TypeTuple::make({}), 16);
  auto definitions = Definitions::make();
  for (int64_t s = 0; s < n / 64; ++s) {
    auto descriptor = TypeStructureDescriptor::make("S" + std::to_string(s), "");
    for (int f = 0; f < 64; ++f)
      descriptor->addField("f" + std::to_string(f), tuples->type(), tuples, "");
    definitions->createStructure(EmptiesSpace, descriptor);
  }
  return DefinitionsEncoder::encode(definitions, StreamBinaryCodec::Instance());
}

// vector<vector<tuple<>>> of n vectors, its type ahead of it.
Blob emptiesTypedValue(int64_t n) {
  auto inner = emptyItems(TypeTuple::make({}), 4);
  auto outer = ValueVector::make(TypeVector::make(inner->type()), false, StreamBinaryCodec::Instance());
  for (int64_t i = 0; i < n; ++i)
    outer->append(inner);
  auto encoder = StreamBinaryCodec::Instance()->createEncoder();
  TypeWriter::write(outer->type(), encoder);
  ValueWriter::write(outer, encoder);
  return encoder->endEncoding();
}

// The shapes of the fuzzed inputs themselves, n units long: every unit claims
// more empty items than any budget allows, and the first claim is refused.
Blob claimsOpcodes(int64_t n) {
  Blob blob(8);
  std::memcpy(blob.data(), &n, 8);
  const uint64_t million = (uint64_t(1) << 20) + 1;
  for (int64_t i = 0; i < n; ++i) {
    blob.push_back(0); // Document_Set
    blob.insert(blob.end(), 48, 0);
    blob.push_back(21); // vector<void>
    blob.push_back(0);
    const auto *count = reinterpret_cast<const uint8_t *>(&million);
    blob.insert(blob.end(), count, count + 8);
  }
  return blob;
}

Blob claimsTypedValue(int64_t n) {
  Blob blob{21, 21, 19, 0, 0, 0, 0, 0, 0, 0, 0}; // vector<vector<tuple<>>>
  const uint64_t million = (uint64_t(1) << 20) + 1;
  const auto *outer = reinterpret_cast<const uint8_t *>(&n);
  blob.insert(blob.end(), outer, outer + 8);
  for (int64_t i = 0; i < n; ++i) {
    const auto *count = reinterpret_cast<const uint8_t *>(&million);
    blob.insert(blob.end(), count, count + 8);
  }
  return blob;
}

template <class F> void refused(F &&decode) {
  try {
    decode();
  } catch (const Error &) {
    return;
  }
  std::fprintf(stderr, "a claim past the budget was not refused\n");
  std::abort();
}

void decodeTypedValue(const Blob &blob) {
  std::shared_ptr<StreamReading> decoder = StreamBinaryCodec::Instance()->createDecoder(blob);
  auto definitions = Definitions::make();
  auto type = TypeReader::read(decoder, definitions);
  benchmark::DoNotOptimize(ValueReader::read(type, decoder, definitions, false));
}

struct ByteMeasure {
  const char *name;
  std::function<Blob(int64_t)> input;
  std::function<void(const Blob &)> decode;
  // Units of the larger input: enough that both sizes leave the caches.
  int64_t units = 20000;
};

// As report, per input byte, at the two sizes of units.
bool reportBytes(const ByteMeasure &measure, int64_t units) {
  const Blob large = measure.input(units);
  const Blob small = measure.input(units / 10);
  double largeTime = 1e300, smallTime = 1e300;
  for (int run = 0; run < Runs; ++run) {
    smallTime = std::min(smallTime, best([&] { measure.decode(small); }));
    largeTime = std::min(largeTime, best([&] { measure.decode(large); }));
  }
  const double ratio = (largeTime / static_cast<double>(large.size())) /
                       (smallTime / static_cast<double>(small.size())) * 10.0;
  const bool linear = ratio <= 12.0;
  std::printf("%-30s %8.2f ns per byte at %zu bytes, %8.2f at %zu; 10x the bytes took %.2fx the time: %s\n",
              measure.name, largeTime / static_cast<double>(large.size()), large.size(),
              smallTime / static_cast<double>(small.size()), small.size(), ratio,
              linear ? "linear" : "NOT LINEAR");
  return linear;
}

} // namespace

int main() {
  const Types t;
  const Measure replay{"replay (Tolerant, applyAll)", "opcode", [&t](int64_t n) -> std::function<void()> {
                         auto opcodes = std::make_shared<ValueOpcodes>(history(t, n));
                         return [opcodes] {
                           std::shared_ptr<Value> document;
                           ValueProcessor::get(ValueProcessor::Mode::Tolerant, true, *opcodes, document);
                           benchmark::DoNotOptimize(document);
                         };
                       }};
  const Measure diff{"diff of two maps", "entry", [&t](int64_t n) -> std::function<void()> {
                       auto pair = maps(t, n);
                       return [pair] {
                         auto opcodes = ValueOpcodeHelper::diff(Key, pair.first, pair.second, false);
                         benchmark::DoNotOptimize(opcodes);
                       };
                     }};
  // The decodes run first, on a heap that the replay and the diff have not
  // broken up yet.
  auto codec = StreamBinaryCodec::Instance();
  const std::vector<ByteMeasure> decodes = {
      {"decode opcodes of empty items", emptiesOpcodes,
       [codec](const Blob &blob) {
         benchmark::DoNotOptimize(ValueOpcodeDecoder::decode(blob, codec, Definitions::make()));
       }},
      {"decode path of empty items", emptiesPath,
       [codec](const Blob &blob) {
         benchmark::DoNotOptimize(PathDecoder::decode(blob, codec, Definitions::make()));
       }},
      {"decode registry of empty items", emptiesRegistry,
       [codec](const Blob &blob) { benchmark::DoNotOptimize(DefinitionsDecoder::decode(blob, codec)); }},
      {"decode typed empty vectors", emptiesTypedValue, decodeTypedValue},
      {"refuse opcodes claiming items", claimsOpcodes,
       [codec](const Blob &blob) {
         refused([&] { ValueOpcodeDecoder::decode(blob, codec, Definitions::make()); });
       }},
      {"refuse typed vectors claiming", claimsTypedValue,
       [](const Blob &blob) { refused([&] { decodeTypedValue(blob); }); }},
  };
  bool linear = true;
  for (const auto &measure : decodes)
    linear = reportBytes(measure, measure.units) && linear;
  linear = report(replay) && linear;
  linear = report(diff) && linear;
  return linear ? 0 : 1;
}
