/*
 * Pins the texts, numeric codes and identities that the type layer shows to the rest of the
 * program. Tables pair an input with its exact expected word, error or id, and a loop compares
 * them, so a change to a word, an enumerator's position or a message fails here first. The kind
 * codes are the thread between the tests: a word's position in the list is its code, the
 * predicates are checked as sets of codes, and the primitive singletons are listed in code order.
 * Error builders return Error objects, which lets the tests inspect domain, code, component and
 * message without a throw.
 */
#include "Tavik_Attachment.h"
#include "Tavik_CommitSynchronizer.h"
#include "Tavik_CommitType.h"
#include "Tavik_DatabaseTransactionMode.h"
#include "Tavik_DocumentNode.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_KQMLiteralDomain.h"
#include "Tavik_KQMTypeReferenceDomain.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_PathComponentType.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeName.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_ValueOpcodeType.h"
#include "type_test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace test_type_base {

using namespace Tavik;
using TypeTest::expectError;

namespace {

// Takes plain integers, including ones that name no kind, such as 33 or 200, so that loops can
// walk past the last kind and probe the fallback paths.
TypeCode code(int value) { return static_cast<TypeCode>(value); }

// The id is fixed because the ordering tests rely on it: it sorts after the global namespace and
// before the one that starts with ff.
const NameSpace Geo(UUId::parse("00000000-0000-0000-0000-0000000000a1"), "Geo");

} // namespace

TEST(TypeHelper, KindWords) {
  // The position in this list is the numeric code, so void is 0, vec is 17 and any_concept is 32.
  // Inserting a kind in the middle shifts the codes after it, and the byte form of types writes
  // these codes.
  const std::vector<std::string> words = {
      "void",  "bool",   "uint8",    "uint16",  "uint32",    "uint64",     "int8",   "int16", "int32",
      "int64", "float",  "double",   "blob_id", "commit_id", "uuid",       "string", "blob",  "vec",
      "mat",   "tuple",  "optional", "vector",  "set",       "map",        "xarray", "any",   "variant",
      "enum",  "struct", "key",      "concept", "club",      "any_concept"};
  ASSERT_EQ(words.size(), 33u);
  for (int i = 0; i < 33; ++i) {
    EXPECT_EQ(TypeHelper::to_string(code(i)), words[i]);
    EXPECT_EQ(StringHelper::str(code(i)), words[i]);
  }
  for (int i : {33, 200, 255}) {
    EXPECT_EQ(StringHelper::str(code(i)), "???");
    const Error error = TypeTest::thrown([&] { TypeHelper::to_string(code(i)); });
    EXPECT_EQ(error.domain, "PanicErrors");
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.component, "Tavik.TypeHelper");
    EXPECT_EQ(error.message, "Panic: unhandled type code ??? [to_string].");
  }
}

// Each predicate is described by the full set of codes it accepts, so a wrong yes fails as surely
// as a wrong no.
TEST(TypeHelper, PredicatesCoverExactlyTheirCodes) {
  struct Group {
    bool (*predicate)(TypeCode);
    std::set<int> codes;
  };
  // Both ends are included: range(19, 26) runs from tuple to variant and leaves out vec (17) and
  // mat (18), which are not containers by this predicate.
  auto range = [](int from, int to) {
    std::set<int> s;
    for (int i = from; i <= to; ++i)
      s.insert(i);
    return s;
  };
  // The groups overlap on purpose. For example, any (25) is a container, a box and a compound at
  // once, while vec, mat, enum, struct and key belong to none of these groups.
  const std::vector<Group> groups = {
      {TypeHelper::isPrimitive, range(0, 16)},
      {TypeHelper::isCompact, range(1, 11)},
      {TypeHelper::isNumeric, range(2, 11)},
      {TypeHelper::isInteger, range(2, 9)},
      {TypeHelper::isReal, {10, 11}},
      {TypeHelper::isContainer, range(19, 26)},
      {TypeHelper::isBox, {20, 25, 26}},
      {TypeHelper::isCompound, {25, 26, 31, 32}},
      {TypeHelper::isAbstraction, {30, 31, 32}},
  };
  for (size_t g = 0; g < groups.size(); ++g) {
    // The loop goes on to 255 rather than stopping at 32, so a predicate written as an open
    // comparison, such as "at least 30", fails for the codes that name no kind.
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(groups[g].predicate(code(i)), groups[g].codes.count(i) == 1)
          << "group " << g << " code " << i;
    }
  }
}

TEST(PanicErrors, TypeBuilders) {
  const auto mat = TypeMat::make(TypeFloat::Instance(), 4, 2);
  struct Case {
    Error error;
    int64_t code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {PanicErrors::unhandledType("C", "op", mat), 0, "Panic: unhandled type mat<float, 4, 2> [op]."},
      {PanicErrors::unhandledTypeCode("C", "op", code(200)), 1, "Panic: unhandled type code ??? [op]."},
      {PanicErrors::unhandledTypeCode("C", "op", code(28)), 1, "Panic: unhandled type code struct [op]."},
      {PanicErrors::unhandledOpcodeType("C", "op", 12), 2, "Panic: unhandled opcode type 12 [op]."},
      {PanicErrors::panic("C", "op", ""), 10, "Panic:  [op]."},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.error.domain, "PanicErrors");
    EXPECT_EQ(c.error.component, "C");
    EXPECT_EQ(c.error.code, c.code);
    EXPECT_EQ(c.error.message, c.message);
  }
}

TEST(TypeErrors, CatalogueTexts) {
  const auto mat = TypeMat::make(TypeFloat::Instance(), 4, 2);
  // The same id is spelled twice: in braces as the messages print it, and without braces as
  // UUId::parse takes it here.
  const std::string braced = "{01020304-0506-0708-090a-0b0c0d0e0f10}";
  const UUId pool = UUId::parse("01020304-0506-0708-090a-0b0c0d0e0f10");
  struct Case {
    Error error;
    int64_t code;
    std::string message;
  };
  // Where a builder takes both the actual and the expected item, the actual one comes first,
  // although the message names the expected one first: codes 2 and 10 give "expected element type
  // float, got uint8". A numeric code does not identify one builder, since 34 and 86 each appear
  // in two rows. Limits are arguments, not constants of the text; in the 8192 x 4096 row each
  // dimension is below 16777216 and only their product, 33554432, passes it.
  const std::vector<Case> cases = {
      {TypeErrors::unexpectedType("C", "cast", mat, "vec"), 110,
       "expected vec, got mat<float, 4, 2> [cast]."},
      {TypeErrors::unexpectedType("C", "op", mat, TypeInt32::Instance()), 110,
       "expected int32, got mat<float, 4, 2> [op]."},
      {TypeErrors::invalidEnumerationIndex("C", "op", "E", 7), 34,
       "the index 7 is not defined for enum E [op]."},
      {TypeErrors::invalidEnumerationValue("C", "op", "E", 7), 34,
       "the value 7 is not an enum case of E [op]."},
      {TypeErrors::mismatchRuntimeId("C", "op", "S", UUId(), pool), 86,
       "mismatch runtime ID for S expected " + braced + ", got {00000000-0000-0000-0000-000000000000} [op]."},
      {TypeErrors::tooManyVariantTypes("C", 300), 71, "variant types are limited to 256, got 300 ."},
      {TypeErrors::unexpectedTypeCode("C", "getUInt8s", code(2), code(10)), 51,
       "expected element type float, got uint8 for getUInt8s."},
      {TypeErrors::unexpectedTypeCode("C", "getUInt8s", code(2), code(200)), 51,
       "expected element type ???, got uint8 for getUInt8s."},
      {TypeErrors::unknownPoolUUID("C", "op", "function pool", pool), 92,
       "Unknown function pool uuid " + braced + " [op]."},
      {TypeErrors::reservedTerm("C", "copy", "struct"), 120, "the  term copy is a reserved for struct."},
      {TypeErrors::alreadyDefinedAttachment("C", "op", mat, "a"), 84,
       "an attachment<K, D> a  where K is mat<float, 4, 2> is already registered [op]."},
      {TypeErrors::conflictInDefinitions("C", "op", pool, mat, mat), 86,
       "The type mat<float, 4, 2> and the type mat<float, 4, 2> differ in definition but use the same "
       "runtime ID " +
           braced +
           ".This means that definitions are globally corrupted and the ecosystem is no longer sustainable "
           "[op]."},
      {TypeErrors::emptyVariantTypes("C"), 70, "a variant expect at least on type."},
      {TypeErrors::notANumericType("C", "make", TypeBool::Instance()), 50,
       "the type bool is not a numeric type [make]."},
      {TypeErrors::notFixedSize("C", "sizeOf", TypeString::Instance()), 60,
       "string is not a type with a fixed size [sizeOf]."},
      {TypeErrors::alreadyDefinedTypeName("C", "op", TypeName(Geo, "P"), "struct"), 83,
       "the type Geo::P is already registered for a struct [op]."},
      {TypeErrors::unregisteredRuntimeId("C", "op", pool, "TypeEnumeration"), 85,
       "unregistered TypeEnumeration " + braced + " [op]."},
      {TypeErrors::tooManyEnumerationCase("C"), 31, "the enum cases are limited to 256."},
      {TypeErrors::matSizeOverflow("C", "make", TypeFloat::Instance(), 1, 2), 52,
       "the size of mat<float, 1, 2> overflows 64 bits [make]."},
      {TypeErrors::sizeOverflow("C", "sizeOf", mat), 61,
       "the size of mat<float, 4, 2> overflows 64 bits [sizeOf]."},
      {TypeErrors::dimensionTooLarge("C", "readType", 16777217, 16777216), 53,
       "the dimension 16777217 read from outside passes the limit of 16777216 [readType]."},
      {TypeErrors::elementCountTooLarge("C", "readType", 8192, 4096, 16777216), 54,
       "the 8192 x 4096 elements read from outside pass the limit of 16777216 [readType]."},
      {TypeErrors::defaultTooLarge("C", "create", *mat, 1073741824, 536870912), 55,
       "the default value of mat<float, 4, 2> would hold 1073741824 bytes in place, past the limit of "
       "536870912 [create]."},
      {TypeErrors::unexpectedNullType("C", "make"), 111, "expected a type, got null [make]."},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.error.domain, "TypeErrors");
    // The expected message is streamed on failure because the loop has no other sign of which row
    // went wrong.
    EXPECT_EQ(c.error.component, "C") << c.message;
    EXPECT_EQ(c.error.code, c.code) << c.message;
    EXPECT_EQ(c.error.message, c.message);
  }
}

TEST(TypeName, TextsFollowTheNamespaceId) {
  const TypeName global("Point");
  const TypeName geo(Geo, "Point");
  const NameSpace other(UUId::parse("00000000-0000-0000-0000-0000000000b2"), "Other");
  // A global name has no prefix to drop or add, so its text is the same from wherever it is seen.
  for (const NameSpace &ns : {NameSpace::Global(), Geo, other}) {
    EXPECT_EQ(global.representationIn(ns), "Point");
  }
  EXPECT_EQ(global.representation(), "Point");
  EXPECT_EQ(geo.representationIn(Geo), "Point");
  // Whether the prefix is dropped depends on the namespace id alone: the viewer is called Renamed
  // but has Geo's id, so the short form is used.
  EXPECT_EQ(geo.representationIn(NameSpace(Geo.uuid, "Renamed")), "Point");
  EXPECT_EQ(geo.representationIn(other), "Geo::Point");
  EXPECT_EQ(geo.representationIn(NameSpace::Global()), "Geo::Point");
  EXPECT_EQ(geo.representation(), "Geo::Point");
  // The separator also follows the id: a namespace with a real id and an empty name still yields
  // "::" before the type name.
  EXPECT_EQ(TypeName(NameSpace(Geo.uuid, ""), "Point").representation(), "::Point");
}

TEST(TypeName, IdentityOrderAndHash) {
  const TypeName a(Geo, "Point");
  // Same namespace id and type name under another namespace name. This must be the same identity
  // for ==, < and hash together, or ordered and hashed containers would disagree about duplicates.
  const TypeName renamed(NameSpace(Geo.uuid, "Elsewhere"), "Point");
  EXPECT_TRUE(a == renamed);
  EXPECT_FALSE(a != renamed);
  EXPECT_FALSE(a < renamed || renamed < a);
  EXPECT_EQ(a.hash(), renamed.hash());
  // The texts still differ, so a representation cannot stand in for the name as a lookup key.
  EXPECT_NE(a.representation(), renamed.representation());

  // Names compare byte by byte, with a prefix first: "Point" precedes "Point3", '3' (0x33)
  // precedes 'e' (0x65), and 'Z' (0x5a) precedes 'a' (0x61).
  EXPECT_TRUE(TypeName(Geo, "Point") < TypeName(Geo, "Point3"));
  EXPECT_TRUE(TypeName(Geo, "Point3") < TypeName(Geo, "Pointer"));
  EXPECT_TRUE(TypeName(Geo, "Zeta") < TypeName(Geo, "alpha"));
  // Bytes must compare as unsigned. As signed chars, 0x80 would be -128 and sort before 0x7f.
  EXPECT_TRUE(TypeName(Geo, std::string("\x7f")) < TypeName(Geo, std::string("\x80")));
  // The namespace id decides before the type name does, and the namespace name plays no part: "A"
  // would sort before "Geo", yet its larger id puts it after.
  const NameSpace later(UUId::parse("ff000000-0000-0000-0000-000000000000"), "A");
  EXPECT_TRUE(TypeName(Geo, "zzz") < TypeName(later, "aaa"));
  EXPECT_TRUE(TypeName("zzz") < TypeName(Geo, "aaa"));
}

TEST(TypePrimitive, SingletonsAndTexts) {
  // Listed in code order, since the loop uses the index both as the expected type code and to look
  // up the word.
  const std::vector<std::shared_ptr<Type>> all = {
      TypeVoid::Instance(),   TypeBool::Instance(),     TypeUInt8::Instance(), TypeUInt16::Instance(),
      TypeUInt32::Instance(), TypeUInt64::Instance(),   TypeInt8::Instance(),  TypeInt16::Instance(),
      TypeInt32::Instance(),  TypeInt64::Instance(),    TypeFloat::Instance(), TypeDouble::Instance(),
      TypeBlobId::Instance(), TypeCommitId::Instance(), TypeUUId::Instance(),  TypeString::Instance(),
      TypeBlob::Instance()};
  std::set<UUId> ids;
  for (size_t i = 0; i < all.size(); ++i) {
    const auto &type = all[i];
    const std::string word = TypeHelper::to_string(code(static_cast<int>(i)));
    EXPECT_EQ(static_cast<size_t>(type->typeCode), i);
    for (const std::string &text : {type->representation(), type->description(), type->representationIn(Geo),
                                    type->descriptionIn(Geo)}) {
      EXPECT_EQ(text, word);
    }
    // The reference stays valid after the temporary cast pointer is gone because the vector still
    // owns the object.
    const auto &name = std::static_pointer_cast<TypePrimitive>(type)->typeName;
    EXPECT_FALSE(name.nameSpace().uuid.isValid());
    EXPECT_EQ(name.nameSpace().name, "");
    EXPECT_EQ(name.representation(), word);
    // The runtime id is a hash of the word, so renaming a primitive would also change its id.
    EXPECT_EQ(type->runtimeId, TypeHasher::hashPrimitive(word));
    ids.insert(type->runtimeId);
  }
  // A set drops duplicates, so 17 entries mean that no two primitives share an id.
  EXPECT_EQ(ids.size(), 17u);
  EXPECT_EQ(TypeInt32::Instance(), TypeInt32::Instance());
  EXPECT_EQ(TypeBlobId::Instance()->representation(), "blob_id");
  EXPECT_EQ(TypeCommitId::Instance()->representation(), "commit_id");
}

TEST(TypePrimitive, ConcurrentFirstUseGivesOneObject) {
  std::vector<std::shared_ptr<TypeString>> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by value because the loop goes on changing it. Each thread writes only
    // its own slot, so the vector needs no lock, and the joins below come before any slot is read.
    threads.emplace_back([&seen, i] { seen[i] = TypeString::Instance(); });
  }
  for (auto &thread : threads)
    thread.join();
  for (const auto &type : seen)
    EXPECT_EQ(type, seen[0]);
}

TEST(StringHelperEnums, NamesAndTheValueAfterEachTable) {
  struct Case {
    // Hides the enum type behind a byte, so that one loop can serve enums that have nothing in
    // common, including nested ones.
    std::function<std::string(uint8_t)> str;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {[](uint8_t v) { return StringHelper::str(static_cast<PathComponentType>(v)); },
       {"Unwrap", "Index", "Key", "Position", "Field", "Entry", "Element"}},
      {[](uint8_t v) { return StringHelper::str(static_cast<CommitType>(v)); },
       {"Mutations", "Disable", "Enable", "Merge"}},
      {[](uint8_t v) { return StringHelper::str(static_cast<KQMTypeReferenceDomain>(v)); },
       {"Any", "Primitive", "Concept", "Club", "AnyConcept", "Enumeration", "Structure"}},
      {[](uint8_t v) { return StringHelper::str(static_cast<KQMLiteralDomain>(v)); },
       {"None", "Boolean", "Integer", "Float", "Double", "String", "UUId", "EnumerationCase"}},
      {[](uint8_t v) { return StringHelper::str(static_cast<DatabaseTransactionMode>(v)); },
       {"Deferred", "Immediate", "Exclusive"}},
      {[](uint8_t v) { return StringHelper::str(static_cast<ValueOpcodeType>(v)); },
       {"Document_Set", "Document_Update", "Set_Union", "Set_Subtract", "Map_Union", "Map_Subtract",
        "Map_Update", "XArray_Insert", "XArray_Update", "XArray_Remove"}},
      {[](uint8_t v) { return StringHelper::str(static_cast<CommitSynchronizer::Mode>(v)); },
       {"Fetch", "Push", "Sync"}},
      {[](uint8_t v) { return StringHelper::str(static_cast<DocumentNode::Type>(v)); },
       {"Primitive", "Vec", "Mat", "Tuple", "Optional", "Vector", "Set", "Map", "MapEntry", "XArray", "Any",
        "Variant", "Enumeration", "Structure", "Key"}},
  };
  for (const auto &c : cases) {
    for (size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(c.str(static_cast<uint8_t>(i)), c.names[i]);
    }
    EXPECT_EQ(c.str(static_cast<uint8_t>(c.names.size())), "???");
    EXPECT_EQ(c.str(255), "???");
  }
}

TEST(StringHelperEnums, DefaultValue) {
  // No default gives an empty text rather than a lone "=", so the result can be appended to a
  // declaration as it is.
  EXPECT_EQ(StringHelper::defaultValue(nullptr), "");
  EXPECT_EQ(StringHelper::defaultValue(TypeTest::fake(TypeInt32::Instance(), "0")), "=0");
}

// A value class of its own that names no code to the base still answers its
// code through the virtual call.
TEST(ValueBase, CodeOfAClassThatNamesNone) {
  // Two different types are asked, so an answer fixed to one code would fail one of the lines.
  EXPECT_EQ(TypeTest::fake(TypeInt32::Instance(), "0")->code(), TypeCode::Int32);
  EXPECT_EQ(TypeTest::fake(TypeString::Instance(), "")->code(), TypeCode::String);
}

TEST(TypeErrors, AttachmentsAndPrototypesArePrintedByTheirTexts) {
  const UUId id = UUId::parse("01020304-0506-0708-090a-0b0c0d0e0f10");
  auto attachment =
      Attachment::make(TypeName(Geo, "notes"), TypeAnyConcept::Instance(), TypeString::Instance(), id, "");
  EXPECT_EQ(attachment->description(), "attachment<any_concept, string>:Geo::notes");
  // The same attachment is passed twice: the builder only formats its arguments and does not check
  // that they differ.
  const Error conflict = TypeErrors::conflictInAttachmentDefinition("C", "merge", id, attachment, attachment);
  EXPECT_EQ(conflict.code, 86);
  EXPECT_EQ(
      conflict.message,
      "The attachment attachment<any_concept, string>:Geo::notes and the attachment "
      "attachment<any_concept, string>:Geo::notes differ in definition but use the same runtime ID "
      "{01020304-0506-0708-090a-0b0c0d0e0f10}.This means that definitions are globally corrupted and the "
      "ecosystem is no longer sustainable [merge].");
  // The second parameter has no name, so only its type is printed, without a colon: "a: int32,
  // string".
  auto given = FunctionPrototype::make("f", {{"a", TypeInt32::Instance()}, {"", TypeString::Instance()}},
                                       TypeVoid::Instance());
  auto expected = FunctionPrototype::make("g", {}, TypeBool::Instance());
  // The given prototype is passed first, but the message puts the expected one first.
  const Error mismatch = TypeErrors::unexpectedFunctionPrototype("C", "call", given, expected);
  EXPECT_EQ(mismatch.code, 100);
  EXPECT_EQ(mismatch.message,
            "expected function prototype g() -> bool, got f(a: int32, string) -> void [call].");
}

} // namespace test_type_base
