// Binary value forms, digests and structure ids, for comparison with Python's
// struct and hashlib.
//
//   value_tool encode CODEC TYPE LITERAL   hex of the value's encoding
//   value_tool decode CODEC TYPE HEX       "ok <hex written back> <description>"
//                                          or "error <domain> <code> <message>"
//   value_tool digest ALGO TYPE LITERAL    hex digest (md5 or sha1) of the value
//   value_tool ids                         "<name> <runtime id>" of the sample
//                                          user types
//
// TYPE: a primitive word, any, enum (Geo::Color: red, green, blue), key
// (key<Geo::Shape>), optional<T>, variant<T,U,...>.
// LITERAL by type: numbers and bool as text; string as is; blob and the
// 20-byte ids in hex; uuid as text; optional "nil" or the element's literal;
// any "nil" or TYPE=LITERAL; variant INDEX=LITERAL; enum the case name; key
// the instance id.
#include "tavik_tool.h"

#include "Tavik_Codec.h"
#include "Tavik_Definitions.h"
#include "Tavik_Error.h"
#include "Tavik_HashMD5.h"
#include "Tavik_HashSHA1.h"
#include "Tavik_NameSpace.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeName.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueHasher.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVoid.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace value_tool {

using namespace Tavik;

namespace {

// A fixed id, not a fresh one, so each run creates the user types under the same namespace.
const NameSpace Geo(UUId::parse("0f0e0d0c-0b0a-0908-0706-050403020100"), "Geo");

// The tool's registry; user types enter it only through its create operations.
struct ToolTypes {
  // Initialised before the constructor body, which creates both user types in it.
  std::shared_ptr<Definitions> definitions = Definitions::make();
  std::shared_ptr<TypeEnumeration> color;
  std::shared_ptr<TypeConcept> shape;

  ToolTypes() {
    // The descriptor receives its cases, in this order, before it is handed to createEnumeration.
    auto descriptor = TypeEnumerationDescriptor::make("Color", "");
    for (const char *name : {"red", "green", "blue"}) {
      descriptor->addCase(name, "");
    }
    color = definitions->createEnumeration(Geo, descriptor);
    shape = definitions->createConcept(Geo, "Shape", "");
  }
};

// Built on the first call and kept until exit. Everything that needs a user type or the registry
// goes through here, so parsed types and the registry given to the decoder belong together.
const ToolTypes &toolTypes() {
  static const ToolTypes types;
  return types;
}

std::shared_ptr<TypeEnumeration> color() { return toolTypes().color; }

std::shared_ptr<TypeConcept> shape() { return toolTypes().shape; }

// Fields with defaults of several kinds, and one without.
std::shared_ptr<TypeStructureDescriptor> pointDescriptor() {
  // Each call fills a new descriptor. It is only hashed for the ids command and never enters the
  // registry.
  auto descriptor = TypeStructureDescriptor::make("Point", "");
  descriptor->addField("x", ValueInt32::make(-7), "");
  descriptor->addField("label", ValueString::make("ab"), "");
  descriptor->addField("tint", ValueEnumeration::make(color(), "green"), "");
  descriptor->addField("scale", ValueDouble::make(0.5), "");
  // Needed twice below: as the type of the field and as the type of its default value.
  auto optionalInt = TypeOptional::make(TypeInt32::Instance());
  descriptor->addField("maybe", optionalInt, ValueOptional::make(optionalInt, ValueInt32::make(3)), "");
  descriptor->addField("tag", TypeString::Instance(), "");
  return descriptor;
}

// Read access only: the decoder can look types up through this pointer but not create them.
std::shared_ptr<const Definitions> registry() { return toolTypes().definitions; }

// Recursive descent over text. The cursor pos is shared by nested calls, and each successful call
// leaves it just behind what it read. Spaces are not skipped, so one inside a type is an error.
struct Parser {
  std::string text;
  std::size_t pos = 0;

  // Takes the longest run of letters, digits and underscores. It may return an empty string, which
  // type() then rejects as an unknown type. The cast matters because isalnum is undefined for
  // negative char values.
  std::string word() {
    std::size_t start = pos;
    while (pos < text.size() && (std::isalnum(static_cast<unsigned char>(text[pos])) || text[pos] == '_')) {
      ++pos;
    }
    return text.substr(start, pos - start);
  }

  // Tests the end of the text before reading a character, and moves on only after a match.
  void expect(char c) {
    if (pos >= text.size() || text[pos] != c) {
      throw std::runtime_error("bad type text " + text);
    }
    ++pos;
  }

  // Reads one type and leaves any text after it to the caller. For "optional<int32>", word() stops
  // at 8, expect moves to 9, the inner call stops at 14, and the last expect ends at 15, the
  // length of the text.
  std::shared_ptr<Type> type() {
    static const std::map<std::string, std::shared_ptr<Type>> primitives = {
        {"void", TypeVoid::Instance()},      {"bool", TypeBool::Instance()},
        {"uint8", TypeUInt8::Instance()},    {"uint16", TypeUInt16::Instance()},
        {"uint32", TypeUInt32::Instance()},  {"uint64", TypeUInt64::Instance()},
        {"int8", TypeInt8::Instance()},      {"int16", TypeInt16::Instance()},
        {"int32", TypeInt32::Instance()},    {"int64", TypeInt64::Instance()},
        {"float", TypeFloat::Instance()},    {"double", TypeDouble::Instance()},
        {"blob_id", TypeBlobId::Instance()}, {"commit_id", TypeCommitId::Instance()},
        {"uuid", TypeUUId::Instance()},      {"string", TypeString::Instance()},
        {"blob", TypeBlob::Instance()},      {"any", TypeAny::Instance()}};
    std::string name = word();
    if (auto found = primitives.find(name); found != primitives.end()) {
      return found->second;
    }
    if (name == "enum") {
      return color();
    }
    if (name == "key") {
      return TypeKey::make(shape());
    }
    if (name == "concept") {
      return shape();
    }
    if (name == "optional") {
      expect('<');
      auto element = type();
      expect('>');
      return TypeOptional::make(element);
    }
    if (name == "variant") {
      expect('<');
      // The first member is read unconditionally, so "variant<>" throws, as does a comma with no
      // type behind it: in both cases the inner call reads an empty word.
      std::vector<std::shared_ptr<Type>> members{type()};
      while (pos < text.size() && text[pos] == ',') {
        ++pos;
        members.push_back(type());
      }
      expect('>');
      return TypeVariant::make(members);
    }
    throw std::runtime_error("unknown type " + name);
  }
};

std::shared_ptr<Type> parseType(const std::string &text) {
  Parser parser{text};
  auto type = parser.type();
  // type() stops after one complete type, so leftovers have to be caught here: "int32>" ends with
  // pos at 5 of 6 characters and throws.
  if (parser.pos != text.size()) {
    throw std::runtime_error("bad type text " + text);
  }
  return type;
}

// Two digits make one byte. The bound is written as i + 1 because size() - 1 would wrap around for
// an empty string, which here simply gives an empty blob.
Blob fromHex(const std::string &hex) {
  Blob bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::string toHex(const Blob &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    // High half first, so 0x2f becomes "2f", the order fromHex reads.
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

template <std::size_t N> std::array<uint8_t, N> idBytes(const std::string &hex) {
  Blob bytes = fromHex(hex);
  // Zeroed first, so short input is filled up at the end: with N = 20, "01ff" gives 1, 255 and
  // eighteen zeros. Bytes beyond N are ignored.
  std::array<uint8_t, N> id{};
  for (std::size_t i = 0; i < N && i < bytes.size(); ++i) {
    id[i] = bytes[i];
  }
  return id;
}

// Chooses the reading of the literal by the type's code and calls itself for the content of
// optional, any and variant. Failed number conversions throw and end the tool with status 1.
ValuePtr parseValue(const std::shared_ptr<Type> &type, const std::string &literal) {
  switch (type->typeCode) {
  case TypeCode::Void: return ValueVoid::Instance();
  // Only the exact text "true" gives true; any other literal gives false.
  case TypeCode::Bool: return ValueBool::from(literal == "true");
  // The narrower integers are read at 64 bits and then cut to their width, so 300 as uint8 becomes
  // 44.
  case TypeCode::UInt8: return ValueUInt8::make(static_cast<uint8_t>(std::stoull(literal)));
  case TypeCode::UInt16: return ValueUInt16::make(static_cast<uint16_t>(std::stoull(literal)));
  case TypeCode::UInt32: return ValueUInt32::make(static_cast<uint32_t>(std::stoull(literal)));
  case TypeCode::UInt64: return ValueUInt64::make(std::stoull(literal));
  case TypeCode::Int8: return ValueInt8::make(static_cast<int8_t>(std::stoll(literal)));
  case TypeCode::Int16: return ValueInt16::make(static_cast<int16_t>(std::stoll(literal)));
  case TypeCode::Int32: return ValueInt32::make(static_cast<int32_t>(std::stoll(literal)));
  case TypeCode::Int64: return ValueInt64::make(std::stoll(literal));
  // Unlike std::stof, strtof does not throw when the result is out of range: a huge literal
  // becomes infinity.
  case TypeCode::Float: return ValueFloat::make(std::strtof(literal.c_str(), nullptr));
  case TypeCode::Double: return ValueDouble::make(std::strtod(literal.c_str(), nullptr));
  case TypeCode::BlobId: return ValueBlobId::make(BlobId(idBytes<20>(literal)));
  case TypeCode::CommitId: return ValueCommitId::make(CommitId(idBytes<20>(literal)));
  case TypeCode::UUId: return ValueUUId::make(UUId::parse(literal));
  case TypeCode::String: return ValueString::make(literal);
  case TypeCode::Blob: return ValueBlob::make(fromHex(literal));
  case TypeCode::Optional: {
    auto optional = TypeOptional::cast(type);
    // "nil" is tested before the element's type is considered, so an optional string cannot hold
    // that text, and for nested optionals it empties the outer one.
    return literal == "nil" ? ValueOptional::make(optional)
                            : ValueOptional::make(optional, parseValue(optional->elementType, literal));
  }
  case TypeCode::Any: {
    if (literal == "nil") {
      return ValueAny::make(nullptr);
    }
    std::size_t eq = literal.find('=');
    // Type text contains no '=', so the first one ends it and later ones stay in the value.
    // "variant<int32,string>=1=a=b" leaves "1=a=b" for the variant, which selects index 1 and
    // passes "a=b" to the string.
    return ValueAny::make(parseValue(parseType(literal.substr(0, eq)), literal.substr(eq + 1)));
  }
  case TypeCode::Variant: {
    auto variant = TypeVariant::cast(type);
    std::size_t eq = literal.find('=');
    // The index counts from 0 in the order variant->types holds, and at() throws when it is beyond
    // the last member.
    auto member = variant->types.at(std::stoul(literal.substr(0, eq)));
    return ValueVariant::make(variant, parseValue(member, literal.substr(eq + 1)));
  }
  case TypeCode::Enumeration: return ValueEnumeration::make(TypeEnumeration::cast(type), literal);
  case TypeCode::Key: return ValueKey::make(TypeKey::cast(type), UUId::parse(literal));
  default: throw std::runtime_error("no literal for " + type->representation());
  }
}

std::shared_ptr<Hashing> hashing(const std::string &name) {
  if (name == "md5") {
    return HashMD5::make();
  }
  if (name == "sha1") {
    return HashSHA1::make();
  }
  throw std::runtime_error("unknown hashing " + name);
}

// A command runs only with its exact number of arguments; anything else falls through to the usage
// text and status 2. Exceptions other than those caught around decoding pass to the caller.
int run(const std::vector<std::string> &args) {
  if (args.size() == 4 && args[0] == "encode") {
    auto codec = Codec::check(args[1]);
    std::printf("%s\n", toHex(ValueEncoder::encode(parseValue(parseType(args[2]), args[3]), codec)).c_str());
    return 0;
  }
  if (args.size() == 4 && args[0] == "decode") {
    auto codec = Codec::check(args[1]);
    auto type = parseType(args[2]);
    Blob bytes = fromHex(args[3]);
    // A decoding error is a result to be compared, so it is printed to standard output with status
    // 0. The codec, type and hex text are read before the try block, which keeps bad arguments
    // apart from bad encodings.
    try {
      ValuePtr value = ValueDecoder::decode(bytes, codec, type, registry(), false);
      // Writing the value back with the same codec shows whether the input bytes survive the round
      // trip.
      std::printf("ok %s %s\n", toHex(ValueEncoder::encode(value, codec)).c_str(),
                  value->description().c_str());
    } catch (const Error &error) {
      std::printf("error %s %lld %s\n", error.domain.c_str(), static_cast<long long>(error.code),
                  error.message.c_str());
    }
    return 0;
  }
  if (args.size() == 4 && args[0] == "digest") {
    auto h = hashing(args[1]);
    // The value is fed into h first; hexDigest then reads the result from that same object.
    ValueHasher::hash(parseValue(parseType(args[2]), args[3]), h);
    std::printf("%s\n", h->hexDigest().c_str());
    return 0;
  }
  if (args.size() == 1 && args[0] == "ids") {
    TypeName point(Geo, "Point");
    std::printf("color %s\n", color()->runtimeId.uuidString().c_str());
    std::printf("shape %s\n", shape()->runtimeId.uuidString().c_str());
    // Computed from the name and descriptor alone, whereas the two ids above come from types
    // created in the registry.
    std::printf("point %s\n", TypeHasher::hashStructure(point, pointDescriptor()).uuidString().c_str());
    return 0;
  }
  std::fprintf(stderr, "usage: value_tool encode|decode|digest|ids ...\n");
  return 2;
}

} // namespace

// Element 0 is the tool's name however the program was started, so the arguments begin at 1. The
// vector selects the other overload of run, and standard exceptions leaving it become a message on
// standard error and status 1.
int run(int argc, char **argv) {
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception &error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}

} // namespace value_tool

// The qualified name finds the run declared directly in value_tool, not the overload in the
// unnamed namespace.
TAVIK_TOOL(value_tool)
