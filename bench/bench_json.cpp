// JSON text of a vector of 100,000 small structures: writing it from values
// and reading it back against a type, against nlohmann/json building and
// dumping the same document by hand from plain records (and parsing it back
// into them). Prints each value-form time as a ratio to its reference,
// measured in the same run.
#include "Tavik_Definitions.h"
#include "Tavik_JsonValueDecoder.h"
#include "Tavik_JsonValueEncoder.h"
#include "Tavik_NameSpace.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueVector.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace Tavik;

// The result line in main writes this count as text; change both together.
constexpr int64_t Count = 100000;

// The plain record of the reference side. Its four members carry the names and the kinds of the
// fields that Fixture declares on the structure type.
struct Item {
  uint32_t id;
  std::string name;
  double price;
  bool active;
};

// A pure function of i, so that both sides hold equal data: item(3) is {3, "item-3", 0.75, true}.
// A price is a multiple of 0.25, which a double holds exactly.
Item item(int64_t i) { return {uint32_t(i), "item-" + std::to_string(i), double(i) * 0.25, i % 3 == 0}; }

// Holds the input of all four benchmarks: the value vector and the records for encoding, the text
// for decoding. The order of the steps matters: the type comes from the definitions, the vector
// from the type, and the text from the filled vector.
struct Fixture {
  Fixture() {
    definitions = Definitions::make();
    auto descriptor = TypeStructureDescriptor::make("Item", "");
    descriptor->addField("id", TypeUInt32::Instance(), "");
    descriptor->addField("name", TypeString::Instance(), "");
    descriptor->addField("price", TypeDouble::Instance(), "");
    descriptor->addField("active", TypeBool::Instance(), "");
    NameSpace shop(UUId::parse("6f1c7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30"), "Shop");
    type = TypeVector::make(definitions->createStructure(shop, descriptor));
    vector = ValueVector::make(type, false, StreamBinaryCodec::Instance());
    // The vector type holds its element type in a general form; the cast gives back the structure
    // type that ValueStructure::make needs.
    auto structureType = TypeStructure::cast(type->elementType);
    for (int64_t i = 0; i < Count; ++i) {
      Item record = item(i);
      auto structure = ValueStructure::make(structureType);
      structure->set("id", ValueUInt32::make(record.id));
      structure->set("name", ValueString::make(record.name));
      structure->set("price", ValueDouble::make(record.price));
      structure->set("active", ValueBool::from(record.active));
      vector->append(structure);
      // The move comes last because it empties the record, whose name the structure needed above.
      records.push_back(std::move(record));
    }
    // Both decoders read this one text, so the reference depends on the encoder writing the field
    // names as the object keys.
    text = JsonValueEncoder::json_encode(vector);
  }
  std::shared_ptr<Definitions> definitions;
  std::shared_ptr<TypeVector> type;
  std::shared_ptr<ValueVector> vector;
  std::vector<Item> records;
  std::string text;
};

const Fixture &fixture() {
  static const Fixture instance;
  return instance;
}

// The timed part covers building the whole document from the records as well as dumping it.
void Encode_Reference(benchmark::State &state) {
  const auto &f = fixture();
  for (auto _ : state) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto &record : f.records) {
      nlohmann::json object = nlohmann::json::object();
      object["id"] = record.id;
      object["name"] = record.name;
      object["price"] = record.price;
      object["active"] = record.active;
      array.push_back(std::move(object));
    }
    // Compact output without an indent; text outside ASCII is not escaped, and a string that is
    // not valid UTF-8 would throw.
    std::string text = array.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    benchmark::DoNotOptimize(text.data());
  }
}

void Encode_Value(benchmark::State &state) {
  const auto &f = fixture();
  for (auto _ : state) {
    std::string text = JsonValueEncoder::json_encode(f.vector);
    benchmark::DoNotOptimize(text.data());
  }
}

void Decode_Reference(benchmark::State &state) {
  const auto &f = fixture();
  for (auto _ : state) {
    // No callback, exceptions on a syntax error, and comments not accepted.
    const nlohmann::json document = nlohmann::json::parse(f.text, nullptr, true, false);
    std::vector<Item> records;
    records.reserve(document.size());
    for (const auto &object : document) {
      // at() throws when a key is absent and get throws on a wrong kind of value, so a change in
      // the text's shape ends the run instead of timing less work.
      records.push_back({object.at("id").get<uint32_t>(), object.at("name").get<std::string>(),
                         object.at("price").get<double>(), object.at("active").get<bool>()});
    }
    benchmark::DoNotOptimize(records.data());
  }
}

void Decode_Value(benchmark::State &state) {
  const auto &f = fixture();
  for (auto _ : state) {
    auto value = JsonValueDecoder::json_decode(f.text, f.type, f.definitions);
    benchmark::DoNotOptimize(value.get());
  }
}

BENCHMARK(Encode_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(Encode_Value)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode_Value)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  fixture();
  BenchSupport::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char *name : {"Encode", "Decode"}) {
    // The value form is the first argument here, so above 1 means that it is slower than the work
    // by hand. The two names are put together from parts: "Encode" gives Encode_Value and
    // Encode_Reference, which must be registered benchmarks.
    if (auto ratio = reporter.ratio(std::string(name) + "_Value", std::string(name) + "_Reference")) {
      std::printf("%s 100000 structures: value form / nlohmann by hand = %.2f\n", name, *ratio);
    }
  }
  benchmark::Shutdown();
  return 0;
}
