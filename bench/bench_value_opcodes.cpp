// Replay and diff at scale: replay of 100,000 opcodes onto a document and the
// diff of two maps of 100,000 entries, each as time per opcode or entry. The
// same work at a tenth of the size serves as the reference measured in the
// same run: ten times the work must stay within twelve times the time.
#include "Tavik_Path.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeName.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueOpcode.h"
#include "Tavik_ValueOpcodeHelper.h"
#include "Tavik_ValueProcessor.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueXArray.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
  bool linear = report(replay);
  linear = report(diff) && linear;
  return linear ? 0 : 1;
}
