// The value model and its binary form against protobuf on the same data, in
// one run: large packed numeric vectors, maps of integers to strings,
// vectors of small structures with strings, vectors of records that each
// hold a nested structure and short packed vectors, records that each hold
// a vector of records of a string and a packed vector (Nested), and records
// that each hold a short vector of doubles and an optional double beside an
// int64 and a string (Readings). The large vector is built and read twice:
// through a value object per element, and a chunk at a time through the
// plain-number path (DoublesPlain).
//
// protobuf runs twice over each workload: with its generated code, which
// users pick when the schema is fixed, and with its dynamic messages (types
// known at run time, messages built, read and parsed through reflection),
// the peer of the value model. Each line prints
// ratio = protobuf time / value-model time for both (above 1: the value
// model is faster), then the bytes each side writes.
#include "Tavik_Blob.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeVector.h"
#include "Tavik_UUId.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueVector.h"

#include "bench_values.pb.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Tavik;

// Both sides build from these counts, so a change keeps them equal. Multiplied out, Records holds
// 160,000 samples, 80,000 tags and 60,000 path points, Nested holds 20,000 inner records with
// 320,000 doubles, and Readings holds 80,000 doubles and 10,000 weights.
constexpr int64_t DoubleCount = 1000000;
constexpr int64_t ItemCount = 100000;
constexpr int64_t RecordCount = 20000;
constexpr int64_t SampleCount = 8;
constexpr int64_t TagCount = 4;
constexpr int64_t PathCount = 3;
constexpr int64_t OuterCount = 2000;
constexpr int64_t InnerCount = 10;
constexpr int64_t ValueCount = 16;
constexpr int64_t ReadingCount = 20000;
constexpr int64_t ReadingValueCount = 4;

// Every other reading holds a weight.
bool hasWeight(int64_t i) { return i % 2 == 0; }

// The value model, the generated messages and the dynamic messages take their strings from here,
// so all three hold the same text for the same i.
std::string text(int64_t i) { return "value-" + std::to_string(i); }

// Returns a reference to one static pointer, so the many calls in the build loops do not fetch the
// instance again.
const std::shared_ptr<StreamCodecInstancing> &codec() {
  static const std::shared_ptr<StreamCodecInstancing> instance = StreamBinaryCodec::Instance();
  return instance;
}

// ---- the value model -------------------------------------------------------------

const std::shared_ptr<TypeVector> &doublesType() {
  // Like the other type functions below, this makes its type on the first call and hands out the
  // same object from then on. Making a type is thus no part of the repeated work in a build loop.
  static const auto type = TypeVector::make(TypeDouble::Instance());
  return type;
}

const std::shared_ptr<TypeMap> &mapType() {
  static const auto type = TypeMap::make(TypeInt64::Instance(), TypeString::Instance());
  return type;
}

// The structure's id is derived from its name and its descriptor, so the fields have to be added
// before hashStructure is called. Items_ReadAll_Value casts the fields without a check and relies
// on the types given here.
const std::shared_ptr<TypeStructure> &itemType() {
  static const auto type = [] {
    auto descriptor = TypeStructureDescriptor::make("Item", "");
    descriptor->addField("id", TypeInt32::Instance(), "");
    descriptor->addField("name", TypeString::Instance(), "");
    descriptor->addField("score", TypeDouble::Instance(), "");
    TypeName name(NameSpace(UUId::parseStr("6a3c1f0e-2b7d-4c59-9e81-0d4f5a6b7c8d"), "Bench"), "Item");
    return TypeStructure::make(name, TypeHasher::hashStructure(name, descriptor), descriptor);
  }();
  return type;
}

const std::shared_ptr<TypeVector> &itemsType() {
  static const auto type = TypeVector::make(itemType());
  return type;
}

// Shared by the structure types below. The descriptor must be complete when it arrives, because
// the id is computed from it here. The name space is the same as the one in itemType.
std::shared_ptr<TypeStructure> benchStructure(const std::string &name,
                                              const std::shared_ptr<TypeStructureDescriptor> &descriptor) {
  TypeName typeName(NameSpace(UUId::parseStr("6a3c1f0e-2b7d-4c59-9e81-0d4f5a6b7c8d"), "Bench"), name);
  return TypeStructure::make(typeName, TypeHasher::hashStructure(typeName, descriptor), descriptor);
}

// Used twice in a record: as the type of its origin and as the element type of its path.
const std::shared_ptr<TypeStructure> &pointType() {
  static const auto type = [] {
    auto descriptor = TypeStructureDescriptor::make("Point", "");
    descriptor->addField("x", TypeDouble::Instance(), "");
    descriptor->addField("y", TypeDouble::Instance(), "");
    return benchStructure("Point", descriptor);
  }();
  return type;
}

// The type of each short vector of doubles: a record's samples, an inner record's values and a
// reading's values.
const std::shared_ptr<TypeVector> &samplesType() {
  static const auto type = TypeVector::make(TypeDouble::Instance());
  return type;
}

const std::shared_ptr<TypeVector> &tagsType() {
  static const auto type = TypeVector::make(TypeInt32::Instance());
  return type;
}

const std::shared_ptr<TypeVector> &pathType() {
  static const auto type = TypeVector::make(pointType());
  return type;
}

// The calls to pointType, samplesType, tagsType and pathType make those types on demand, so no
// order of initialization has to be kept between the static objects.
const std::shared_ptr<TypeStructure> &recordType() {
  static const auto type = [] {
    auto descriptor = TypeStructureDescriptor::make("Record", "");
    descriptor->addField("id", TypeInt64::Instance(), "");
    descriptor->addField("name", TypeString::Instance(), "");
    descriptor->addField("origin", pointType(), "");
    descriptor->addField("samples", samplesType(), "");
    descriptor->addField("tags", tagsType(), "");
    descriptor->addField("path", pathType(), "");
    return benchStructure("Record", descriptor);
  }();
  return type;
}

const std::shared_ptr<TypeVector> &recordsType() {
  static const auto type = TypeVector::make(recordType());
  return type;
}

// Makes one value object per element, which is the cost that buildDoublesPlain avoids. The numbers
// run 0, 0.5, 1 and so on up to 499999.5. Room for them is reserved first, as buildDoublesPB does
// on its side.
std::shared_ptr<ValueVector> buildDoubles() {
  auto vector = ValueVector::make(doublesType(), true, codec());
  vector->reserve(DoubleCount);
  for (int64_t i = 0; i < DoubleCount; ++i)
    vector->append(ValueDouble::make(double(i) * 0.5));
  return vector;
}

// The same through the plain-number path: numbers made and appended a chunk
// at a time, without a value object per element.
constexpr int64_t ChunkCount = 1024;

std::shared_ptr<ValueVector> buildDoublesPlain() {
  auto vector = ValueVector::make(doublesType(), true, codec());
  vector->reserve(DoubleCount);
  double chunk[ChunkCount];
  for (int64_t i = 0; i < DoubleCount; i += ChunkCount) {
    // The last chunk is shorter: 976 full chunks cover 999,424 numbers and leave 576. Without the
    // minimum the loop would append numbers past DoubleCount.
    const int64_t n = std::min(ChunkCount, DoubleCount - i);
    for (int64_t j = 0; j < n; ++j)
      chunk[j] = double(i + j) * 0.5;
    // Only the first n entries of the buffer are passed; after the short last chunk, the rest
    // still holds numbers of the chunk before.
    vector->appendNumbers(chunk, uint64_t(n));
  }
  return vector;
}

// The keys come out of order but without repeats: 7919 shares no factor with 100,000, so i * 7919
// modulo 100,000 meets each key exactly once. For example i = 1 gives 7919 and i = 13 gives 2947.
// The map therefore ends with ItemCount entries. Another ItemCount must also have no factor in
// common with 7919, or entries would overwrite each other.
std::shared_ptr<ValueMap> buildMap() {
  auto map = ValueMap::make(mapType());
  for (int64_t i = 0; i < ItemCount; ++i)
    map->set(ValueInt64::make((i * 7919) % ItemCount), ValueString::make(text(i)));
  return map;
}

// Each item is a structure of its own with three value objects, set by field name. The names and
// the types of the values have to agree with itemType.
std::shared_ptr<ValueVector> buildItems() {
  auto vector = ValueVector::make(itemsType(), true, codec());
  vector->reserve(ItemCount);
  for (int64_t i = 0; i < ItemCount; ++i) {
    auto item = ValueStructure::make(itemType());
    item->set("id", ValueInt32::make(int32_t(i)));
    item->set("name", ValueString::make(text(i)));
    item->set("score", ValueDouble::make(double(i) * 0.25));
    vector->append(item);
  }
  return vector;
}

// Makes a new structure on each call, so the origin and the path points of a record are separate
// objects.
std::shared_ptr<ValueStructure> buildPoint(double x, double y) {
  auto point = ValueStructure::make(pointType());
  point->set("x", ValueDouble::make(x));
  point->set("y", ValueDouble::make(y));
  return point;
}

// Each record takes a nested structure and three vectors made for it alone. Record 2, for
// instance, has samples 1.0 to 4.5, tags 8 to 11 and path points (0, 2), (1, 2) and (2, 2).
// buildRecordsPB and buildRecordsDynamic repeat the same formulas, and the three must be changed
// together.
std::shared_ptr<ValueVector> buildRecords() {
  auto records = ValueVector::make(recordsType(), true, codec());
  records->reserve(RecordCount);
  for (int64_t i = 0; i < RecordCount; ++i) {
    auto record = ValueStructure::make(recordType());
    record->set("id", ValueInt64::make(i));
    record->set("name", ValueString::make(text(i)));
    record->set("origin", buildPoint(double(i), double(-i)));
    auto samples = ValueVector::make(samplesType(), true, codec());
    samples->reserve(SampleCount);
    for (int64_t j = 0; j < SampleCount; ++j)
      samples->append(ValueDouble::make(double(i + j) * 0.5));
    record->set("samples", samples);
    auto tags = ValueVector::make(tagsType(), true, codec());
    tags->reserve(TagCount);
    // The tags go on counting from record to record; the largest is 19,999 * 4 + 3 = 79,999, well
    // within an int32.
    for (int64_t j = 0; j < TagCount; ++j)
      tags->append(ValueInt32::make(int32_t(i * TagCount + j)));
    record->set("tags", tags);
    auto path = ValueVector::make(pathType(), true, codec());
    path->reserve(PathCount);
    for (int64_t j = 0; j < PathCount; ++j)
      path->append(buildPoint(double(j), double(i)));
    record->set("path", path);
    records->append(record);
  }
  return records;
}

// A record holding a vector of records, each a string and a packed vector of doubles.
const std::shared_ptr<TypeStructure> &innerType() {
  static const auto type = [] {
    auto descriptor = TypeStructureDescriptor::make("Inner", "");
    descriptor->addField("name", TypeString::Instance(), "");
    descriptor->addField("values", samplesType(), "");
    return benchStructure("Inner", descriptor);
  }();
  return type;
}

// The middle level of Nested: an outer record holds one vector of this type, and each inner record
// in it holds a vector of doubles.
const std::shared_ptr<TypeVector> &innersType() {
  static const auto type = TypeVector::make(innerType());
  return type;
}

const std::shared_ptr<TypeStructure> &outerType() {
  static const auto type = [] {
    auto descriptor = TypeStructureDescriptor::make("Outer", "");
    descriptor->addField("id", TypeInt64::Instance(), "");
    descriptor->addField("inner", innersType(), "");
    return benchStructure("Outer", descriptor);
  }();
  return type;
}

const std::shared_ptr<TypeVector> &outersType() {
  static const auto type = TypeVector::make(outerType());
  return type;
}

// Three loops, one per level: outer records, their inner records, and the doubles of each inner
// record. A level is filled before it is set on the one above it. Outer 1 with inner 2 holds the
// doubles 1.5 to 9.0.
std::shared_ptr<ValueVector> buildNested() {
  auto outers = ValueVector::make(outersType(), true, codec());
  outers->reserve(OuterCount);
  for (int64_t i = 0; i < OuterCount; ++i) {
    auto outer = ValueStructure::make(outerType());
    outer->set("id", ValueInt64::make(i));
    auto inners = ValueVector::make(innersType(), true, codec());
    inners->reserve(InnerCount);
    for (int64_t j = 0; j < InnerCount; ++j) {
      auto inner = ValueStructure::make(innerType());
      // i * InnerCount + j numbers the inner records through all outer ones, from 0 to 19,999, so
      // no two share a name.
      inner->set("name", ValueString::make(text(i * InnerCount + j)));
      auto values = ValueVector::make(samplesType(), true, codec());
      values->reserve(ValueCount);
      for (int64_t k = 0; k < ValueCount; ++k)
        values->append(ValueDouble::make(double(i + j + k) * 0.5));
      inner->set("values", values);
      inners->append(inner);
    }
    outer->set("inner", inners);
    outers->append(outer);
  }
  return outers;
}

// Readings: an int64, a string, a short vector of doubles and an optional double.
const std::shared_ptr<TypeOptional> &weightType() {
  static const auto type = TypeOptional::make(TypeDouble::Instance());
  return type;
}

// The one structure here with an optional field. The id, the name and the values are set on each
// reading, the weight only on some.
const std::shared_ptr<TypeStructure> &readingType() {
  static const auto type = [] {
    auto descriptor = TypeStructureDescriptor::make("Reading", "");
    descriptor->addField("id", TypeInt64::Instance(), "");
    descriptor->addField("name", TypeString::Instance(), "");
    descriptor->addField("values", samplesType(), "");
    descriptor->addField("weight", weightType(), "");
    return benchStructure("Reading", descriptor);
  }();
  return type;
}

const std::shared_ptr<TypeVector> &readingsType() {
  static const auto type = TypeVector::make(readingType());
  return type;
}

// Even readings get a weight and odd ones leave the field as ValueStructure::make set it up.
// Reading 2 has the weight 0.25. Reading 0 has a weight too, of value 0, which is not the same as
// having none.
std::shared_ptr<ValueVector> buildReadings() {
  auto readings = ValueVector::make(readingsType(), true, codec());
  readings->reserve(ReadingCount);
  for (int64_t i = 0; i < ReadingCount; ++i) {
    auto reading = ValueStructure::make(readingType());
    reading->set("id", ValueInt64::make(i));
    reading->set("name", ValueString::make(text(i)));
    auto values = ValueVector::make(samplesType(), true, codec());
    values->reserve(ReadingValueCount);
    for (int64_t j = 0; j < ReadingValueCount; ++j)
      values->append(ValueDouble::make(double(i + j) * 0.5));
    reading->set("values", values);
    if (hasWeight(i))
      reading->set("weight", ValueOptional::make(weightType(), ValueDouble::make(double(i) * 0.125)));
    readings->append(reading);
  }
  return readings;
}

// ---- protobuf ------------------------------------------------------------------------

tavikbench::Doubles buildDoublesPB() {
  tavikbench::Doubles message;
  // Matches the reserve of buildDoubles, so neither side pays for growing its array while it is
  // filled.
  message.mutable_values()->Reserve(DoubleCount);
  for (int64_t i = 0; i < DoubleCount; ++i)
    message.add_values(double(i) * 0.5);
  return message;
}

// The generated map takes the same keys in the same mixed order as buildMap. The index operator
// looks the key up and creates the entry, so the time includes a lookup per entry.
tavikbench::IntStringMap buildMapPB() {
  tavikbench::IntStringMap message;
  auto &entries = *message.mutable_entries();
  for (int64_t i = 0; i < ItemCount; ++i)
    entries[(i * 7919) % ItemCount] = text(i);
  return message;
}

// add_items creates the item inside the repeated field and returns a pointer to it. The message
// owns it, and the fields are written in place.
tavikbench::Items buildItemsPB() {
  tavikbench::Items message;
  message.mutable_items()->Reserve(ItemCount);
  for (int64_t i = 0; i < ItemCount; ++i) {
    auto *item = message.add_items();
    item->set_id(int32_t(i));
    item->set_name(text(i));
    item->set_score(double(i) * 0.25);
  }
  return message;
}

// Writes into a point that its parent message already owns, where buildPoint returns a new
// structure for the caller to set.
void fillPointPB(tavikbench::Point *point, double x, double y) {
  point->set_x(x);
  point->set_y(y);
}

// The counterpart of buildRecords, with the same counts and formulas and with room reserved for
// each repeated field.
tavikbench::Records buildRecordsPB() {
  tavikbench::Records message;
  message.mutable_records()->Reserve(RecordCount);
  for (int64_t i = 0; i < RecordCount; ++i) {
    auto *record = message.add_records();
    record->set_id(i);
    record->set_name(text(i));
    // mutable_origin creates the nested message on its first use and marks it as present.
    fillPointPB(record->mutable_origin(), double(i), double(-i));
    record->mutable_samples()->Reserve(SampleCount);
    for (int64_t j = 0; j < SampleCount; ++j)
      record->add_samples(double(i + j) * 0.5);
    record->mutable_tags()->Reserve(TagCount);
    for (int64_t j = 0; j < TagCount; ++j)
      record->add_tags(int32_t(i * TagCount + j));
    record->mutable_path()->Reserve(PathCount);
    for (int64_t j = 0; j < PathCount; ++j)
      fillPointPB(record->add_path(), double(j), double(i));
  }
  return message;
}

// The counterpart of buildNested. The inner records and their doubles are created directly in
// their parents.
tavikbench::Outers buildNestedPB() {
  tavikbench::Outers message;
  message.mutable_outers()->Reserve(OuterCount);
  for (int64_t i = 0; i < OuterCount; ++i) {
    auto *outer = message.add_outers();
    outer->set_id(i);
    outer->mutable_inner()->Reserve(InnerCount);
    for (int64_t j = 0; j < InnerCount; ++j) {
      auto *inner = outer->add_inner();
      inner->set_name(text(i * InnerCount + j));
      inner->mutable_values()->Reserve(ValueCount);
      for (int64_t k = 0; k < ValueCount; ++k)
        inner->add_values(double(i + j + k) * 0.5);
    }
  }
  return message;
}

// The counterpart of buildReadings; hasWeight decides for both which readings get a weight.
tavikbench::Readings buildReadingsPB() {
  tavikbench::Readings message;
  message.mutable_readings()->Reserve(ReadingCount);
  for (int64_t i = 0; i < ReadingCount; ++i) {
    auto *reading = message.add_readings();
    reading->set_id(i);
    reading->set_name(text(i));
    reading->mutable_values()->Reserve(ReadingValueCount);
    for (int64_t j = 0; j < ReadingValueCount; ++j)
      reading->add_values(double(i + j) * 0.5);
    if (hasWeight(i))
      reading->set_weight(double(i) * 0.125);
  }
  return message;
}

// ---- protobuf's dynamic messages -------------------------------------------------------
//
// The same messages, from a pool of their own that holds a copy of the
// generated file's descriptors, so that the factory makes dynamic messages
// rather than handing out the generated classes. Fields are looked up once,
// by name, as a program that knows its schema at run time would; messages
// are then built and read through reflection.

namespace pb = google::protobuf;

// Owns the pool and the factory for the whole run. Descriptors point into the pool, and dynamic
// messages depend on the factory that made their type, so both must outlive every message. The
// function-local static takes care of that: the benchmarks free their messages long before it is
// destroyed.
class Dynamic {
public:
  static const Dynamic &instance() {
    static const Dynamic dynamic;
    return dynamic;
  }

  // The factory keeps one prototype per message type and owns it; New makes an empty message of
  // that type, which belongs to the caller. The name is given without its package, as in
  // "Doubles", and has to exist in the schema.
  std::unique_ptr<pb::Message> make(const char *message) const {
    return std::unique_ptr<pb::Message>(
        const_cast<pb::DynamicMessageFactory &>(_factory).GetPrototype(descriptor(message))->New());
  }
  // Puts the package name in front, so "Item" is looked up as "tavikbench.Item". A name that the
  // pool does not hold gives null.
  const pb::Descriptor *descriptor(const char *message) const {
    return _pool.FindMessageTypeByName(std::string("tavikbench.") + message);
  }
  // The message name must exist, since its descriptor is used without a check. An unknown field
  // name gives null.
  const pb::FieldDescriptor *field(const char *message, const char *name) const {
    return descriptor(message)->FindFieldByName(name);
  }

private:
  // Doubles serves only as a way to reach the file descriptor; the copy takes in every message of
  // that file. BuildFile resolves names within this pool alone, so a schema file that imports
  // others would need those built first.
  Dynamic() {
    pb::FileDescriptorProto file;
    tavikbench::Doubles::descriptor()->file()->CopyTo(&file);
    _pool.BuildFile(file);
  }

  // The pool has to stand before the factory: members are made in this order and destroyed in the
  // reverse one, so the pool is there for as long as the factory that points to it.
  pb::DescriptorPool _pool;
  pb::DynamicMessageFactory _factory{&_pool};
};

// Keeps the looked-up fields, so that the loops pay for reflection but not for a search by name at
// each access. The initializers run in the order of declaration: entryKey and entryValue read
// entries and must stay below it.
struct DynamicFields {
  const pb::FieldDescriptor *doubles = Dynamic::instance().field("Doubles", "values");
  const pb::FieldDescriptor *entries = Dynamic::instance().field("IntStringMap", "entries");
  // protobuf describes a map field as a repeated field of a small entry message, whose two fields
  // are called key and value.
  const pb::FieldDescriptor *entryKey = entries->message_type()->FindFieldByName("key");
  const pb::FieldDescriptor *entryValue = entries->message_type()->FindFieldByName("value");
  const pb::FieldDescriptor *items = Dynamic::instance().field("Items", "items");
  const pb::FieldDescriptor *itemId = Dynamic::instance().field("Item", "id");
  const pb::FieldDescriptor *itemName = Dynamic::instance().field("Item", "name");
  const pb::FieldDescriptor *itemScore = Dynamic::instance().field("Item", "score");
  const pb::FieldDescriptor *pointX = Dynamic::instance().field("Point", "x");
  const pb::FieldDescriptor *pointY = Dynamic::instance().field("Point", "y");
  const pb::FieldDescriptor *records = Dynamic::instance().field("Records", "records");
  const pb::FieldDescriptor *recordId = Dynamic::instance().field("Record", "id");
  const pb::FieldDescriptor *recordName = Dynamic::instance().field("Record", "name");
  const pb::FieldDescriptor *recordOrigin = Dynamic::instance().field("Record", "origin");
  const pb::FieldDescriptor *recordSamples = Dynamic::instance().field("Record", "samples");
  const pb::FieldDescriptor *recordTags = Dynamic::instance().field("Record", "tags");
  const pb::FieldDescriptor *recordPath = Dynamic::instance().field("Record", "path");
  const pb::FieldDescriptor *outers = Dynamic::instance().field("Outers", "outers");
  const pb::FieldDescriptor *outerId = Dynamic::instance().field("Outer", "id");
  const pb::FieldDescriptor *outerInner = Dynamic::instance().field("Outer", "inner");
  const pb::FieldDescriptor *innerName = Dynamic::instance().field("Inner", "name");
  const pb::FieldDescriptor *innerValues = Dynamic::instance().field("Inner", "values");
  const pb::FieldDescriptor *readings = Dynamic::instance().field("Readings", "readings");
  const pb::FieldDescriptor *readingId = Dynamic::instance().field("Reading", "id");
  const pb::FieldDescriptor *readingName = Dynamic::instance().field("Reading", "name");
  const pb::FieldDescriptor *readingValues = Dynamic::instance().field("Reading", "values");
  const pb::FieldDescriptor *readingWeight = Dynamic::instance().field("Reading", "weight");

  // The first call makes the table, and through it the pool of Dynamic. The builders are the
  // callers, so this one-time cost falls in whichever of them runs first.
  static const DynamicFields &instance() {
    static const DynamicFields fields;
    return fields;
  }
};

// Adds the doubles one by one through reflection, with no reserve beforehand, unlike the other two
// builds of this workload.
std::unique_ptr<pb::Message> buildDoublesDynamic() {
  const auto &f = DynamicFields::instance();
  auto message = Dynamic::instance().make("Doubles");
  // The reflection object belongs to the message's type and not to the single message, so one
  // fetch serves the whole loop.
  const pb::Reflection *r = message->GetReflection();
  for (int64_t i = 0; i < DoubleCount; ++i)
    r->AddDouble(message.get(), f.doubles, double(i) * 0.5);
  return message;
}

// Reflection offers no public insertion into a map field: the entries go in
// as repeated messages, unsorted and without a lookup of their keys (the map
// is built from them only when it is first read as one), so this build does
// less than the value map's or the generated map's.
std::unique_ptr<pb::Message> buildMapDynamic() {
  const auto &f = DynamicFields::instance();
  auto message = Dynamic::instance().make("IntStringMap");
  const pb::Reflection *r = message->GetReflection();
  for (int64_t i = 0; i < ItemCount; ++i) {
    // The new entry belongs to the message; the pointer is only borrowed to fill it. The keys
    // follow the same formula as in buildMap.
    pb::Message *entry = r->AddMessage(message.get(), f.entries);
    const pb::Reflection *e = entry->GetReflection();
    e->SetInt64(entry, f.entryKey, (i * 7919) % ItemCount);
    e->SetString(entry, f.entryValue, text(i));
  }
  return message;
}

// Two reflection objects are in play: r works on the outer message and e on an item. Each may be
// used only with messages of its own type.
std::unique_ptr<pb::Message> buildItemsDynamic() {
  const auto &f = DynamicFields::instance();
  auto message = Dynamic::instance().make("Items");
  const pb::Reflection *r = message->GetReflection();
  for (int64_t i = 0; i < ItemCount; ++i) {
    pb::Message *item = r->AddMessage(message.get(), f.items);
    const pb::Reflection *e = item->GetReflection();
    e->SetInt32(item, f.itemId, int32_t(i));
    e->SetString(item, f.itemName, text(i));
    e->SetDouble(item, f.itemScore, double(i) * 0.25);
  }
  return message;
}

// Fills a point in place and serves both uses in a record: the origin from MutableMessage and the
// path points from AddMessage.
void fillPointDynamic(pb::Message *point, double x, double y) {
  const auto &f = DynamicFields::instance();
  const pb::Reflection *r = point->GetReflection();
  r->SetDouble(point, f.pointX, x);
  r->SetDouble(point, f.pointY, y);
}

// The same data as buildRecords, with one reflection call per number. The repeated fields grow as
// they are filled.
std::unique_ptr<pb::Message> buildRecordsDynamic() {
  const auto &f = DynamicFields::instance();
  auto message = Dynamic::instance().make("Records");
  const pb::Reflection *r = message->GetReflection();
  for (int64_t i = 0; i < RecordCount; ++i) {
    pb::Message *record = r->AddMessage(message.get(), f.records);
    const pb::Reflection *e = record->GetReflection();
    e->SetInt64(record, f.recordId, i);
    e->SetString(record, f.recordName, text(i));
    // MutableMessage creates the origin on its first use; the record owns it.
    fillPointDynamic(e->MutableMessage(record, f.recordOrigin), double(i), double(-i));
    for (int64_t j = 0; j < SampleCount; ++j)
      e->AddDouble(record, f.recordSamples, double(i + j) * 0.5);
    for (int64_t j = 0; j < TagCount; ++j)
      e->AddInt32(record, f.recordTags, int32_t(i * TagCount + j));
    for (int64_t j = 0; j < PathCount; ++j)
      fillPointDynamic(e->AddMessage(record, f.recordPath), double(j), double(i));
  }
  return message;
}

// Each level needs the reflection of its own type: r adds outer records, o sets the id and adds
// inner records, and e fills the name and the doubles.
std::unique_ptr<pb::Message> buildNestedDynamic() {
  const auto &f = DynamicFields::instance();
  auto message = Dynamic::instance().make("Outers");
  const pb::Reflection *r = message->GetReflection();
  for (int64_t i = 0; i < OuterCount; ++i) {
    pb::Message *outer = r->AddMessage(message.get(), f.outers);
    const pb::Reflection *o = outer->GetReflection();
    o->SetInt64(outer, f.outerId, i);
    for (int64_t j = 0; j < InnerCount; ++j) {
      pb::Message *inner = o->AddMessage(outer, f.outerInner);
      const pb::Reflection *e = inner->GetReflection();
      e->SetString(inner, f.innerName, text(i * InnerCount + j));
      for (int64_t k = 0; k < ValueCount; ++k)
        e->AddDouble(inner, f.innerValues, double(i + j + k) * 0.5);
    }
  }
  return message;
}

// The same data as buildReadings, with the weight again set only where hasWeight says so.
std::unique_ptr<pb::Message> buildReadingsDynamic() {
  const auto &f = DynamicFields::instance();
  auto message = Dynamic::instance().make("Readings");
  const pb::Reflection *r = message->GetReflection();
  for (int64_t i = 0; i < ReadingCount; ++i) {
    pb::Message *reading = r->AddMessage(message.get(), f.readings);
    const pb::Reflection *e = reading->GetReflection();
    e->SetInt64(reading, f.readingId, i);
    e->SetString(reading, f.readingName, text(i));
    for (int64_t j = 0; j < ReadingValueCount; ++j)
      e->AddDouble(reading, f.readingValues, double(i + j) * 0.5);
    if (hasWeight(i))
      e->SetDouble(reading, f.readingWeight, double(i) * 0.125);
  }
  return message;
}

// ---- benchmarks: each workload as a Value / Protobuf / Dynamic triple -------------------

void Doubles_Build_Value(benchmark::State &state) {
  // The vector is a temporary and is released at the end of the statement, so freeing it is part
  // of the measured time. The protobuf side does the same, as its message goes out of scope in
  // each iteration.
  for (auto _ : state)
    benchmark::DoNotOptimize(buildDoubles());
}
void Doubles_Build_Protobuf(benchmark::State &state) {
  for (auto _ : state) {
    auto message = buildDoublesPB();
    benchmark::DoNotOptimize(message);
  }
}

// The vector is built before the loop; the timing covers the encoding and the making and freeing
// of the result.
void Doubles_Encode_Value(benchmark::State &state) {
  auto vector = buildDoubles();
  for (auto _ : state) {
    Blob blob = ValueEncoder::encode(vector, codec());
    benchmark::DoNotOptimize(blob.data());
  }
}
// The string is new in each iteration, so the protobuf side also allocates its output each time.
void Doubles_Encode_Protobuf(benchmark::State &state) {
  auto message = buildDoublesPB();
  for (auto _ : state) {
    std::string bytes = message.SerializeAsString();
    benchmark::DoNotOptimize(bytes.data());
  }
}

// Encoding the input is outside the timing. The decoder is given the type, as the generated parser
// knows its own from the schema.
void Doubles_Decode_Value(benchmark::State &state) {
  Blob blob = ValueEncoder::encode(buildDoubles(), codec());
  for (auto _ : state)
    benchmark::DoNotOptimize(ValueDecoder::decode(blob, codec(), doublesType(), nullptr, true));
}
void Doubles_Decode_Protobuf(benchmark::State &state) {
  std::string bytes = buildDoublesPB().SerializeAsString();
  for (auto _ : state) {
    // A fresh message per iteration: parsing into one kept from before would reuse its memory and
    // measure less work than the value side does.
    tavikbench::Doubles message;
    message.ParseFromString(bytes);
    benchmark::DoNotOptimize(message);
  }
}

// Reads each element as a value object and unwraps it. The sum gives the loop a result that the
// compiler cannot drop. It comes to 249,999,750,000, which a double holds exactly.
void Doubles_ReadAll_Value(benchmark::State &state) {
  auto vector = buildDoubles();
  for (auto _ : state) {
    double sum = 0;
    const uint64_t size = vector->size();
    for (uint64_t i = 0; i < size; ++i)
      sum += ValueDouble::cast(vector->at(i))->value;
    benchmark::DoNotOptimize(sum);
  }
}
// The accessor returns the double itself, with no object in between.
void Doubles_ReadAll_Protobuf(benchmark::State &state) {
  auto message = buildDoublesPB();
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < message.values_size(); ++i)
      sum += message.values(i);
    benchmark::DoNotOptimize(sum);
  }
}

void DoublesPlain_Build_Value(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(buildDoublesPlain());
}
// protobuf has no second road for this, so its usual build is run again under this name. The table
// in main pairs the sides by name, and the row would otherwise have nothing to compare with.
void DoublesPlain_Build_Protobuf(benchmark::State &state) { Doubles_Build_Protobuf(state); }

void DoublesPlain_ReadAll_Value(benchmark::State &state) {
  auto vector = buildDoublesPlain();
  for (auto _ : state) {
    double sum = 0;
    const uint64_t size = vector->size();
    double chunk[ChunkCount];
    for (uint64_t i = 0; i < size; i += ChunkCount) {
      // The counts differ in sign, hence the explicit type for the minimum. As in the build, the
      // last chunk holds 576 numbers.
      const uint64_t n = std::min<uint64_t>(ChunkCount, size - i);
      vector->readNumbers(i, n, chunk);
      // A sum per chunk stays in a register: the compiler keeps one that
      // lives across the calls in memory, in the inner loop too.
      double part = 0;
      for (uint64_t j = 0; j < n; ++j)
        part += chunk[j];
      sum += part;
    }
    benchmark::DoNotOptimize(sum);
  }
}
// The ordinary read once more, so that the plain-number row finds its partner.
void DoublesPlain_ReadAll_Protobuf(benchmark::State &state) { Doubles_ReadAll_Protobuf(state); }

// Times 100,000 insertions with keys in mixed order, along with making the value objects and
// freeing the map.
void Map_Build_Value(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(buildMap());
}
void Map_Build_Protobuf(benchmark::State &state) {
  for (auto _ : state) {
    auto message = buildMapPB();
    benchmark::DoNotOptimize(message);
  }
}

// The map is built once; encoding only reads it, so the iterations do equal work.
void Map_Encode_Value(benchmark::State &state) {
  auto map = buildMap();
  for (auto _ : state) {
    Blob blob = ValueEncoder::encode(map, codec());
    benchmark::DoNotOptimize(blob.data());
  }
}
void Map_Encode_Protobuf(benchmark::State &state) {
  auto message = buildMapPB();
  for (auto _ : state) {
    std::string bytes = message.SerializeAsString();
    benchmark::DoNotOptimize(bytes.data());
  }
}

// The bytes come from the value model's own encoder, so each side decodes its own format and not a
// common one.
void Map_Decode_Value(benchmark::State &state) {
  Blob blob = ValueEncoder::encode(buildMap(), codec());
  for (auto _ : state)
    benchmark::DoNotOptimize(ValueDecoder::decode(blob, codec(), mapType(), nullptr, true));
}
void Map_Decode_Protobuf(benchmark::State &state) {
  std::string bytes = buildMapPB().SerializeAsString();
  for (auto _ : state) {
    // The parser also inserts each entry into the map, so this times the map's construction and
    // not only the reading of bytes.
    tavikbench::IntStringMap message;
    message.ParseFromString(bytes);
    benchmark::DoNotOptimize(message);
  }
}

// Times 100,000 structures with three fields each, every field set through its name.
void Items_Build_Value(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(buildItems());
}
void Items_Build_Protobuf(benchmark::State &state) {
  for (auto _ : state) {
    auto message = buildItemsPB();
    benchmark::DoNotOptimize(message);
  }
}

// The encoder meets three kinds of fields per item here, in contrast to the single kind in
// Doubles.
void Items_Encode_Value(benchmark::State &state) {
  auto items = buildItems();
  for (auto _ : state) {
    Blob blob = ValueEncoder::encode(items, codec());
    benchmark::DoNotOptimize(blob.data());
  }
}
void Items_Encode_Protobuf(benchmark::State &state) {
  auto message = buildItemsPB();
  for (auto _ : state) {
    std::string bytes = message.SerializeAsString();
    benchmark::DoNotOptimize(bytes.data());
  }
}

void Items_Decode_Value(benchmark::State &state) {
  Blob blob = ValueEncoder::encode(buildItems(), codec());
  for (auto _ : state)
    benchmark::DoNotOptimize(ValueDecoder::decode(blob, codec(), itemsType(), nullptr, true));
}
// The bytes are made before the loop, and the message that made them is already gone when the
// timing starts.
void Items_Decode_Protobuf(benchmark::State &state) {
  std::string bytes = buildItemsPB().SerializeAsString();
  for (auto _ : state) {
    tavikbench::Items message;
    message.ParseFromString(bytes);
    benchmark::DoNotOptimize(message);
  }
}

// Every field of every item read by name, through the roads of containers
// held const: the vector's at() and the structure's at() give them for
// reading only.
void Items_ReadAll_Value(benchmark::State &state) {
  // The pointer to const picks the at() for reading only. Without the const the loop would go
  // through the other road and measure something else.
  const std::shared_ptr<const ValueVector> items = buildItems();
  // Made once, so that the field lookups do not build a string from a literal for each access.
  const std::string id = "id", name = "name", score = "score";
  for (auto _ : state) {
    double sum = 0;
    const uint64_t size = items->size();
    for (uint64_t i = 0; i < size; ++i) {
      const auto item = ValueStructure::cast(items->at(i));
      // These casts are not checked: the types named here must be those that itemType gives to id,
      // name and score. The size of the name goes into the sum, so that the string is read as
      // well.
      sum += static_cast<const ValueInt32 &>(*item->at(id)).value;
      sum += double(static_cast<const ValueString &>(*item->at(name)).value.size());
      sum += static_cast<const ValueDouble &>(*item->at(score)).value;
    }
    benchmark::DoNotOptimize(sum);
  }
}
// The same sum through the generated accessors, where a field is reached directly and not by its
// name.
void Items_ReadAll_Protobuf(benchmark::State &state) {
  const auto message = buildItemsPB();
  for (auto _ : state) {
    double sum = 0;
    for (const auto &item : message.items())
      sum += item.id() + double(item.name().size()) + item.score();
    benchmark::DoNotOptimize(sum);
  }
}

// Covers the nested point, the three short vectors and the path points of each record, so small
// allocations weigh more here than in Doubles.
void Records_Build_Value(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(buildRecords());
}
void Records_Build_Protobuf(benchmark::State &state) {
  for (auto _ : state) {
    auto message = buildRecordsPB();
    benchmark::DoNotOptimize(message);
  }
}

// Each record leads the encoder into a nested structure, two vectors of numbers and a vector of
// structures.
void Records_Encode_Value(benchmark::State &state) {
  auto records = buildRecords();
  for (auto _ : state) {
    Blob blob = ValueEncoder::encode(records, codec());
    benchmark::DoNotOptimize(blob.data());
  }
}
void Records_Encode_Protobuf(benchmark::State &state) {
  auto message = buildRecordsPB();
  for (auto _ : state) {
    std::string bytes = message.SerializeAsString();
    benchmark::DoNotOptimize(bytes.data());
  }
}

// The decoder has to make each nested structure and each short vector anew, and freeing the result
// counts too.
void Records_Decode_Value(benchmark::State &state) {
  Blob blob = ValueEncoder::encode(buildRecords(), codec());
  for (auto _ : state)
    benchmark::DoNotOptimize(ValueDecoder::decode(blob, codec(), recordsType(), nullptr, true));
}
void Records_Decode_Protobuf(benchmark::State &state) {
  std::string bytes = buildRecordsPB().SerializeAsString();
  for (auto _ : state) {
    tavikbench::Records message;
    message.ParseFromString(bytes);
    benchmark::DoNotOptimize(message);
  }
}

// Times 20,000 inner records, each with its own vector of 16 doubles, spread over 2,000 outer
// records.
void Nested_Build_Value(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(buildNested());
}
void Nested_Build_Protobuf(benchmark::State &state) {
  for (auto _ : state) {
    auto message = buildNestedPB();
    benchmark::DoNotOptimize(message);
  }
}

// As in the other encode steps, the nested data is built once, before the timing starts.
void Nested_Encode_Value(benchmark::State &state) {
  auto outers = buildNested();
  for (auto _ : state) {
    Blob blob = ValueEncoder::encode(outers, codec());
    benchmark::DoNotOptimize(blob.data());
  }
}
void Nested_Encode_Protobuf(benchmark::State &state) {
  auto message = buildNestedPB();
  for (auto _ : state) {
    std::string bytes = message.SerializeAsString();
    benchmark::DoNotOptimize(bytes.data());
  }
}

// The type passed in is that of the outermost vector; the types of the inner levels are reached
// through it.
void Nested_Decode_Value(benchmark::State &state) {
  Blob blob = ValueEncoder::encode(buildNested(), codec());
  for (auto _ : state)
    benchmark::DoNotOptimize(ValueDecoder::decode(blob, codec(), outersType(), nullptr, true));
}
void Nested_Decode_Protobuf(benchmark::State &state) {
  std::string bytes = buildNestedPB().SerializeAsString();
  for (auto _ : state) {
    tavikbench::Outers message;
    message.ParseFromString(bytes);
    benchmark::DoNotOptimize(message);
  }
}

// Half of the 20,000 readings also make an optional value, so both cases are part of the measured
// time.
void Readings_Build_Value(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(buildReadings());
}
void Readings_Build_Protobuf(benchmark::State &state) {
  for (auto _ : state) {
    auto message = buildReadingsPB();
    benchmark::DoNotOptimize(message);
  }
}

// The encoder meets readings with and without a weight in turn.
void Readings_Encode_Value(benchmark::State &state) {
  auto readings = buildReadings();
  for (auto _ : state) {
    Blob blob = ValueEncoder::encode(readings, codec());
    benchmark::DoNotOptimize(blob.data());
  }
}
void Readings_Encode_Protobuf(benchmark::State &state) {
  auto message = buildReadingsPB();
  for (auto _ : state) {
    std::string bytes = message.SerializeAsString();
    benchmark::DoNotOptimize(bytes.data());
  }
}

// The bytes hold both kinds of readings, so decoding takes both roads of the optional field.
void Readings_Decode_Value(benchmark::State &state) {
  Blob blob = ValueEncoder::encode(buildReadings(), codec());
  for (auto _ : state)
    benchmark::DoNotOptimize(ValueDecoder::decode(blob, codec(), readingsType(), nullptr, true));
}
void Readings_Decode_Protobuf(benchmark::State &state) {
  std::string bytes = buildReadingsPB().SerializeAsString();
  for (auto _ : state) {
    tavikbench::Readings message;
    message.ParseFromString(bytes);
    benchmark::DoNotOptimize(message);
  }
}

// The dynamic side of each workload: the same three steps through reflection.
template <std::unique_ptr<pb::Message> (*Build)()> void dynamicBuild(benchmark::State &state) {
  // The builder is a template argument, so one body serves each workload. The message is freed at
  // the end of the statement, inside the timing.
  for (auto _ : state)
    benchmark::DoNotOptimize(Build());
}

// The message is built before the loop, as in the generated counterpart.
template <std::unique_ptr<pb::Message> (*Build)()> void dynamicEncode(benchmark::State &state) {
  auto message = Build();
  for (auto _ : state) {
    std::string bytes = message->SerializeAsString();
    benchmark::DoNotOptimize(bytes.data());
  }
}

// The built message stays alive and doubles as the prototype: New on it gives an empty message of
// the same dynamic type, so the loop neither looks up a descriptor nor reuses parsed memory.
template <std::unique_ptr<pb::Message> (*Build)()> void dynamicDecode(benchmark::State &state) {
  auto built = Build();
  const std::string bytes = built->SerializeAsString();
  for (auto _ : state) {
    std::unique_ptr<pb::Message> message(built->New());
    message->ParseFromString(bytes);
    benchmark::DoNotOptimize(message);
  }
}

// Turns one builder into the three steps. The name is pasted in front, so Map gives
// Map_Build_Dynamic, Map_Encode_Dynamic and Map_Decode_Dynamic, the names that the registration
// and the table in main expect.
#define TAVIK_DYNAMIC_STEPS(name, build)                                                                     \
  void name##_Build_Dynamic(benchmark::State &state) { dynamicBuild<build>(state); }                         \
  void name##_Encode_Dynamic(benchmark::State &state) { dynamicEncode<build>(state); }                       \
  void name##_Decode_Dynamic(benchmark::State &state) { dynamicDecode<build>(state); }

// The builder must be a function that takes nothing and returns a message pointer. Reading is not
// covered by the macro; where the dynamic side has it, it is written out by hand.
TAVIK_DYNAMIC_STEPS(Doubles, buildDoublesDynamic)
TAVIK_DYNAMIC_STEPS(Map, buildMapDynamic)
TAVIK_DYNAMIC_STEPS(Items, buildItemsDynamic)
TAVIK_DYNAMIC_STEPS(Records, buildRecordsDynamic)
TAVIK_DYNAMIC_STEPS(Nested, buildNestedDynamic)
TAVIK_DYNAMIC_STEPS(Readings, buildReadingsDynamic)

void Doubles_ReadAll_Dynamic(benchmark::State &state) {
  const auto &f = DynamicFields::instance();
  auto message = buildDoublesDynamic();
  const pb::Reflection *r = message->GetReflection();
  for (auto _ : state) {
    double sum = 0;
    // The size is asked for once, before the loop; each element then costs one reflection call.
    const int size = r->FieldSize(*message, f.doubles);
    for (int i = 0; i < size; ++i)
      sum += r->GetRepeatedDouble(*message, f.doubles, i);
    benchmark::DoNotOptimize(sum);
  }
}
// Like the generated side, the dynamic one has no plain-number road here and repeats its ordinary
// work under the name of the row.
void DoublesPlain_Build_Dynamic(benchmark::State &state) { Doubles_Build_Dynamic(state); }
void DoublesPlain_ReadAll_Dynamic(benchmark::State &state) { Doubles_ReadAll_Dynamic(state); }

// The rows of the ratio table, in the order they are printed. Each entry is a benchmark name
// without its side, so a workload registered below but absent here is measured and left out of the
// table.
const char *const Workloads[] = {
    "Doubles_Build",        "Doubles_Encode", "Doubles_Decode", "Doubles_ReadAll", "DoublesPlain_Build",
    "DoublesPlain_ReadAll", "Map_Build",      "Map_Encode",     "Map_Decode",      "Items_Build",
    "Items_Encode",         "Items_Decode",   "Items_ReadAll",  "Records_Build",   "Records_Encode",
    "Records_Decode",       "Nested_Build",   "Nested_Encode",  "Nested_Decode",   "Readings_Build",
    "Readings_Encode",      "Readings_Decode"};

// Reduces the repetitions of a benchmark to its fastest. The list must not be empty, since the
// result of min_element is read at once.
double minimum(const std::vector<double> &times) { return *std::min_element(times.begin(), times.end()); }

// Each side runs three times; the best of the three counts.
#define TAVIK_BENCH_ONE(name)                                                                                \
  BENCHMARK(name)                                                                                            \
      ->Unit(benchmark::kMillisecond)                                                                        \
      ->Repetitions(3)                                                                                       \
      ->ComputeStatistics("min", minimum)                                                                    \
      ->ReportAggregatesOnly(true)
// Registers the three sides of a workload, so all three functions must exist. The last line has no
// semicolon, as the one after the macro's use ends it.
#define TAVIK_BENCH_SIDES(name)                                                                              \
  TAVIK_BENCH_ONE(name##_Value);                                                                             \
  TAVIK_BENCH_ONE(name##_Protobuf);                                                                          \
  TAVIK_BENCH_ONE(name##_Dynamic)

// A new workload needs its functions, a line here and an entry in Workloads.
TAVIK_BENCH_SIDES(Doubles_Build);
TAVIK_BENCH_SIDES(Doubles_Encode);
TAVIK_BENCH_SIDES(Doubles_Decode);
TAVIK_BENCH_SIDES(Doubles_ReadAll);
TAVIK_BENCH_SIDES(DoublesPlain_Build);
TAVIK_BENCH_SIDES(DoublesPlain_ReadAll);
TAVIK_BENCH_SIDES(Map_Build);
TAVIK_BENCH_SIDES(Map_Encode);
TAVIK_BENCH_SIDES(Map_Decode);
TAVIK_BENCH_SIDES(Items_Build);
TAVIK_BENCH_SIDES(Items_Encode);
TAVIK_BENCH_SIDES(Items_Decode);
// Registered one by one because there is no Items_ReadAll_Dynamic; the table shows "-" in the
// dynamic column of this row.
TAVIK_BENCH_ONE(Items_ReadAll_Value);
TAVIK_BENCH_ONE(Items_ReadAll_Protobuf);
TAVIK_BENCH_SIDES(Records_Build);
TAVIK_BENCH_SIDES(Records_Encode);
TAVIK_BENCH_SIDES(Records_Decode);
TAVIK_BENCH_SIDES(Nested_Build);
TAVIK_BENCH_SIDES(Nested_Encode);
TAVIK_BENCH_SIDES(Nested_Decode);
TAVIK_BENCH_SIDES(Readings_Build);
TAVIK_BENCH_SIDES(Readings_Encode);
TAVIK_BENCH_SIDES(Readings_Decode);

} // namespace

int main(int argc, char **argv) {
  // Both sides measure their work rather than this machine's page faults.
  BenchSupport::keepFreedMemory();
  // Adds the protobuf version to the context printed with the results. The macro holds the version
  // as one integer, which VersionString turns into text.
  benchmark::AddCustomContext(
      "reference", "protobuf " + google::protobuf::internal::VersionString(GOOGLE_PROTOBUF_VERSION));
  benchmark::Initialize(&argc, argv);
  BenchSupport::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The ratios against each side of protobuf; a workload whose run failed
  // (or was filtered out) shows "-".
  std::printf("\n%-22s %10s %10s\n", "ratio", "generated", "dynamic");
  for (const char *name : Workloads) {
    const std::string value = std::string(name) + "_Value";
    // The protobuf time is the first argument, so 2 means that the value model takes half the
    // time.
    const auto generated = reporter.ratio(std::string(name) + "_Protobuf", value);
    const auto dynamic = reporter.ratio(std::string(name) + "_Dynamic", value);
    // A row without either ratio, such as a workload that a filter left out, is not printed at
    // all.
    if (!generated && !dynamic)
      continue;
    std::printf("%-22s", name);
    // The order here has to follow the column titles above.
    for (const auto &ratio : {generated, dynamic}) {
      if (ratio)
        std::printf(" %10.3f", *ratio);
      else
        std::printf(" %10s", "-");
    }
    std::printf("\n");
  }
  // The sizes are computed after the benchmarks and outside any timing. Each line builds its data
  // again on both sides and encodes it once, whatever filter was given. The protobuf column comes
  // from the generated messages.
  std::printf("\n%-16s %12s %12s\n", "bytes", "value model", "protobuf");
  std::printf("%-16s %12zu %12zu\n", "Doubles", ValueEncoder::encode(buildDoubles(), codec()).size(),
              buildDoublesPB().SerializeAsString().size());
  std::printf("%-16s %12zu %12zu\n", "Map", ValueEncoder::encode(buildMap(), codec()).size(),
              buildMapPB().SerializeAsString().size());
  std::printf("%-16s %12zu %12zu\n", "Items", ValueEncoder::encode(buildItems(), codec()).size(),
              buildItemsPB().SerializeAsString().size());
  std::printf("%-16s %12zu %12zu\n", "Records", ValueEncoder::encode(buildRecords(), codec()).size(),
              buildRecordsPB().SerializeAsString().size());
  std::printf("%-16s %12zu %12zu\n", "Nested", ValueEncoder::encode(buildNested(), codec()).size(),
              buildNestedPB().SerializeAsString().size());
  std::printf("%-16s %12zu %12zu\n", "Readings", ValueEncoder::encode(buildReadings(), codec()).size(),
              buildReadingsPB().SerializeAsString().size());
  benchmark::Shutdown();
  return 0;
}
