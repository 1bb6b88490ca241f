// The binary form of container values, for comparison with Python's struct.
//
//   container_tool encode codec case        the encoded bytes of a named value
//   container_tool decode codec type [pack] decodes stdin as a value of the
//                                           type and prints three lines: its
//                                           representation, the hex of its
//                                           re-encoding and "packed" or
//                                           "generic" (vectors) / "-"; a
//                                           refused input prints
//                                           "error <domain> <code>"
//
// Types are written as in the schema: uint8, string, vector<uint8>,
// map<int32,string>, vec<uint16,3>, mat<int32,2,3>, tuple<int8,int8>; "S" is
// the structure {x:int32, y:string = 'd'}, "E" a structure without fields and
// deep<N> N vectors nested around uint8.
#include "tavik_tool.h"

#include "Tavik_Codec.h"
#include "Tavik_Definitions.h"
#include "Tavik_Error.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeName.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueXArray.h"

#include <cstdio>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

namespace container_tool {

using namespace Tavik;

namespace {

using TypePtr = std::shared_ptr<Type>;

// The type is built on the first call and kept in a function-local static, so each later call
// returns the same object. The UUId is a fixed literal, which keeps the identity of the type the
// same from one run to the next. It must stay distinct from the one in structureE().
TypePtr structureS() {
  static TypePtr type = [] {
    auto descriptor = TypeStructureDescriptor::make("S", "");
    descriptor->addField("x", TypeInt32::Instance(), "");
    // The extra argument is the field's default value. The field x is added through the shorter
    // form and declares none, so the structure covers both kinds of field.
    descriptor->addField("y", TypeString::Instance(), ValueString::make("d"), "");
    return TypeStructure::make(TypeName("S"), UUId::parse("5f0c7d0e-0000-4000-8000-000000000001"),
                               descriptor);
  }();
  return type;
}

TypePtr structureE() {
  static TypePtr type = [] {
    return TypeStructure::make(TypeName("E"), UUId::parse("5f0c7d0e-0000-4000-8000-000000000002"),
                               TypeStructureDescriptor::make("E", ""));
  }();
  return type;
}

// A small recursive reader of type texts.
class TypeParser {
public:
  explicit TypeParser(const std::string &text) : _text(text) {}

  TypePtr parse() {
    std::string name = word();
    if (name == "deep") {
      expect('<');
      uint64_t depth = number();
      expect('>');
      TypePtr type = TypeUInt8::Instance();
      // Wraps the type from the inside out: deep<0> is plain uint8 and deep<2> is
      // vector<vector<uint8>>. Being a loop, it builds deep nestings without deep recursion in the
      // parser.
      for (uint64_t i = 0; i < depth; ++i)
        type = TypeVector::make(type);
      return type;
    }
    // The table holds functions rather than types, so a type is fetched only when its name is
    // looked up. Names found here take no angle brackets and return before the '<' is expected.
    static const std::map<std::string, std::function<TypePtr()>> simple = {
        {"bool", [] { return TypeBool::Instance(); }},
        {"uint8", [] { return TypeUInt8::Instance(); }},
        {"uint16", [] { return TypeUInt16::Instance(); }},
        {"uint32", [] { return TypeUInt32::Instance(); }},
        {"uint64", [] { return TypeUInt64::Instance(); }},
        {"int8", [] { return TypeInt8::Instance(); }},
        {"int16", [] { return TypeInt16::Instance(); }},
        {"int32", [] { return TypeInt32::Instance(); }},
        {"int64", [] { return TypeInt64::Instance(); }},
        {"float", [] { return TypeFloat::Instance(); }},
        {"double", [] { return TypeDouble::Instance(); }},
        {"uuid", [] { return TypeUUId::Instance(); }},
        {"string", [] { return TypeString::Instance(); }},
        {"void", [] { return TypeVoid::Instance(); }},
        {"any", [] { return TypeAny::Instance(); }},
        {"S", structureS},
        {"E", structureE}};
    auto it = simple.find(name);
    if (it != simple.end())
      return it->second();
    expect('<');
    TypePtr result;
    if (name == "vec") {
      auto element = parse();
      expect(',');
      result = TypeVec::make(element, number());
    } else if (name == "mat") {
      auto element = parse();
      expect(',');
      // The first number is read into a variable because C++ leaves the evaluation order of
      // function arguments open. With two number() calls in one argument list, mat<int32,2,3>
      // could be built with 2 and 3 exchanged.
      uint64_t columns = number();
      expect(',');
      result = TypeMat::make(element, columns, number());
    } else if (name == "tuple") {
      std::vector<TypePtr> types;
      // The check comes before the first element, so "tuple<>" gives an empty list. Text that ends
      // early cannot loop forever: peek() gives '\0', the nested parse() reads an empty word and
      // its expect('<') throws.
      while (peek() != '>') {
        types.push_back(parse());
        if (peek() == ',')
          ++_at;
      }
      result = TypeTuple::make(types);
    } else if (name == "map") {
      auto key = parse();
      expect(',');
      result = TypeMap::make(key, parse());
    } else {
      // The remaining containers all take one element type, so it is parsed before the name is
      // checked. An unknown name is therefore reported as such only when a valid element follows;
      // a bare "foo" already fails at the '<' above.
      auto element = parse();
      if (name == "vector")
        result = TypeVector::make(element);
      else if (name == "set")
        result = TypeSet::make(element);
      else if (name == "xarray")
        result = TypeXArray::make(element);
      else if (name == "optional")
        result = TypeOptional::make(element);
      else
        throw std::runtime_error("unknown type " + name);
    }
    expect('>');
    return result;
  }

private:
  // Gives '\0' at the end of the text, so callers can compare without a bounds check and expect()
  // fails there instead of reading past the end.
  char peek() const { return _at < _text.size() ? _text[_at] : '\0'; }
  void expect(char c) {
    if (peek() != c)
      throw std::runtime_error(std::string("expected ") + c + " in " + _text);
    ++_at;
  }
  // Returns an empty string, without moving the cursor, when no letter, digit or underscore is
  // next. The cast to unsigned char is needed because std::isalnum is undefined for negative char
  // values.
  std::string word() {
    size_t start = _at;
    while (_at < _text.size() && (std::isalnum(static_cast<unsigned char>(_text[_at])) || _text[_at] == '_'))
      ++_at;
    return _text.substr(start, _at - start);
  }
  // std::stoull throws when the word is empty or does not start with a digit, so a missing size
  // ends the parse.
  uint64_t number() { return std::stoull(word()); }

  std::string _text;
  size_t _at = 0;
};

TypePtr parseType(const std::string &text) { return TypeParser(text).parse(); }

// Makes a predictable id, all zero except for n in the last byte, so that the encoded bytes of the
// xarray case are the same in every run.
UUId position(uint8_t n) {
  UUId::Bytes bytes{};
  bytes[15] = n;
  return UUId(bytes);
}

// Builds the value whose encoding a test compares, so changing a number here changes the expected
// bytes. Only "vector_packed" uses the codec; the other cases build the same value whichever codec
// is named.
std::shared_ptr<Value> namedCase(const std::string &name,
                                 const std::shared_ptr<StreamCodecInstancing> &codec) {
  if (name == "vec_uint16") {
    auto vec = ValueVec::make(TypeVec::cast(parseType("vec<uint16,3>")));
    // Fills the elements with 1, 2 and 3, so each has a different value and a wrong order would
    // show in the bytes.
    for (uint16_t i = 0; i < 3; ++i)
      vec->set(i, ValueUInt16::make(uint16_t(i + 1)));
    return vec;
  }
  if (name == "mat_default")
    return Value::create(parseType("mat<int32,2,3>"));
  if (name == "mat_float") {
    auto mat = ValueMat::make(TypeMat::cast(parseType("mat<float,2,2>")));
    // Sets one element off the diagonal, so that exchanged indices would give different bytes.
    mat->set(1, 0, ValueFloat::make(5.0f));
    return mat;
  }
  if (name == "tuple")
    return ValueTuple::make({ValueInt8::make(1), ValueInt8::make(2)});
  if (name == "tuple_empty")
    return Value::create(parseType("tuple<>"));
  if (name == "vector_uint8" || name == "vector_empty") {
    auto vector = ValueVector::cast(Value::create(parseType("vector<uint8>")));
    if (name == "vector_uint8") {
      vector->append(ValueUInt8::make(1));
      vector->append(ValueUInt8::make(2));
    }
    return vector;
  }
  if (name == "vector_packed") {
    // Built through ValueVector::make because the packed flag and the codec have to be passed in;
    // the other vectors come from Value::create, which takes only the type.
    auto vector = ValueVector::make(TypeVector::cast(parseType("vector<int32>")), true, codec);
    vector->append(ValueInt32::make(1));
    vector->append(ValueInt32::make(-2));
    return vector;
  }
  if (name == "vector_string") {
    auto vector = ValueVector::cast(Value::create(parseType("vector<string>")));
    vector->append(ValueString::make("ab"));
    vector->append(ValueString::make(""));
    return vector;
  }
  if (name == "set") {
    auto set = ValueSet::cast(Value::create(parseType("set<int32>")));
    // The members are added out of order and 1 is added twice, so the encoding shows how the set
    // treats order and duplicates.
    for (int32_t v : {3, 1, 2, 1})
      set->add(ValueInt32::make(v));
    return set;
  }
  if (name == "map") {
    auto map = ValueMap::cast(Value::create(parseType("map<int64,string>")));
    // The larger key goes in first, so the bytes tell insertion order from key order.
    map->set(ValueInt64::make(2), ValueString::make("b"));
    map->set(ValueInt64::make(-1), ValueString::make("a"));
    return map;
  }
  if (name == "xarray_new")
    return Value::create(parseType("xarray<int32>"));
  if (name == "xarray") {
    auto array = ValueXArray::cast(Value::create(parseType("xarray<int32>")));
    // The order of these calls matters: the second insert refers to position(2), which the first
    // one introduces, and position(3) has to be inserted before it is disabled. The ids run
    // against the order of insertion, 2 before 1, so sorting by id and keeping the sequence give
    // different results.
    array->insert(UUId::Invalid(), ValueInt32::make(7), position(2));
    array->insert(position(2), ValueInt32::make(8), position(1));
    array->insertPosition(UUId::Invalid(), position(3));
    array->disablePosition(position(3));
    return array;
  }
  if (name == "struct")
    return Value::create(structureS());
  if (name == "struct_empty")
    return Value::create(structureE());
  throw std::runtime_error("unknown case " + name);
}

std::string hex(const Blob &blob) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : blob) {
    // High four bits first, then the low four: 0xa7 becomes "a7".
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

} // namespace

// Returns 0 also when decode refuses its input, since the refusal is the result a test looks for.
// 1 stands for an exception caught by the outer handler, 2 for wrong usage.
int run(int argc, char **argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: container_tool encode|decode codec case|type [pack]\n");
    return 2;
  }
  std::string command = argv[1];
  try {
    auto codec = Codec::check(argv[2]);
    if (command == "encode") {
      Blob blob = ValueEncoder::encode(namedCase(argv[3], codec), codec);
      // Writes the raw bytes, with no hex and no newline, so stdout holds exactly the encoding,
      // zero bytes included.
      std::fwrite(blob.data(), 1, blob.size(), stdout);
      return 0;
    }
    if (command == "decode") {
      bool pack = argc > 4 && std::string(argv[4]) == "pack";
      auto type = parseType(argv[3]);
      // Stream buffer iterators keep whitespace bytes, which formatted reading would skip. The
      // parentheses around the first argument stop the line from being parsed as a function
      // declaration.
      std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
      Blob blob(input.begin(), input.end());
      // Covers the decoding and the re-encoding. Output is printed only once both have succeeded,
      // so an error line never follows a partial result.
      try {
        auto value = ValueDecoder::decode(blob, codec, type, Definitions::make(), pack);
        std::string kind = "-";
        if (value->typeCode() == TypeCode::Vector)
          kind = ValueVector::cast(value)->isPackSized() ? "packed" : "generic";
        std::string text;
        // Caught separately, so a value that decodes but has no representation still gets its
        // other two lines.
        try {
          text = value->representation();
        } catch (const Error &error) {
          text = "error " + error.domain + " " + std::to_string(error.code);
        }
        std::printf("%s\n%s\n%s\n", text.c_str(), hex(ValueEncoder::encode(value, codec)).c_str(),
                    kind.c_str());
      } catch (const Error &error) {
        std::printf("error %s %lld\n", error.domain.c_str(), static_cast<long long>(error.code));
      }
      return 0;
    }
  } catch (const std::exception &error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  // Reached only after the codec name was accepted, since Codec::check runs before the command is
  // compared.
  std::fprintf(stderr, "unknown command %s\n", command.c_str());
  return 2;
}

} // namespace container_tool

TAVIK_TOOL(container_tool)
