// The JSON and BSON forms of sample values, for comparison with Python's
// json, struct and base64.
//
//   json_tool encode NAME [INDENT]   the JSON text of sample NAME
//   json_tool bson NAME              hex of the BSON of sample structure NAME,
//                                    or "error <what() of the library>"
//   json_tool decode TYPE TEXT       "ok <JSON text written back>" or
//                                    "error <domain> <code> <message>"
//   json_tool names                  the sample names, one a line
//
// TYPE: a primitive word, color (Geo::Color), point (Geo::Point {x, y:
// double}), vec3f (vec<float,3>), map (map<int8,int8>), any.
#include "tavik_tool.h"

#include "Tavik_Definitions.h"
#include "Tavik_Error.h"
#include "Tavik_JsonValueDecoder.h"
#include "Tavik_JsonValueEncoder.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueXArray.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <string>

namespace json_tool {

using namespace Tavik;

namespace {

// Prints library values as JSON or BSON and reads JSON back, so that a script can compare the
// text. run looks a request up in two tables: samples maps a name to a function that makes the
// value, typeNamed maps a word to a type. Both draw on registry(), which holds the enumeration and
// the structure that they share. An exception from encoding or decoding becomes a line on stdout
// with status 0; a request that is not understood ends in usage with status 2.
const NameSpace Geo(UUId::parse("0f0e0d0c-0b0a-0908-0706-050403020100"), "Geo");

struct Registry {
  Registry() {
    definitions = Definitions::make();
    auto colors = TypeEnumerationDescriptor::make("Color", "");
    for (const char *name : {"red", "green", "blue"}) {
      colors->addCase(name, "");
    }
    color = definitions->createEnumeration(Geo, colors);
    auto points = TypeStructureDescriptor::make("Point", "");
    points->addField("x", TypeDouble::Instance(), "");
    points->addField("y", TypeDouble::Instance(), "");
    point = definitions->createStructure(Geo, points);
  }
  std::shared_ptr<Definitions> definitions;
  std::shared_ptr<TypeEnumeration> color;
  std::shared_ptr<TypeStructure> point;
};

// Built on the first call and shared from then on, so a value made by samples and a type returned
// by typeNamed belong to the same definitions that run passes to the decoder.
const Registry &registry() {
  static const Registry instance;
  return instance;
}

// A structure of one field, outside any registry.
std::shared_ptr<ValueStructure> single(const std::string &name, const std::shared_ptr<Type> &type,
                                       const std::shared_ptr<Value> &value) {
  // Gives a bare value a document form: bson takes a structure, so the integer, double and blob
  // samples meant for it are wrapped here.
  auto descriptor = TypeStructureDescriptor::make("One", "");
  descriptor->addField(name, type, "");
  auto structure = ValueStructure::make(TypeStructure::make(TypeName(Geo, "One"), UUId(), descriptor));
  structure->set(name, value);
  return structure;
}

// Each entry is a function, so building the table makes no value; run calls just the entry it
// needs. The map keeps its keys sorted, so names are listed in byte order, not in the order
// written here: any_point comes first and xarray_empty last.
std::map<std::string, std::function<std::shared_ptr<Value>()>> samples() {
  // Several samples sit on a limit. bson_uint64_2_31 holds 2147483648, one more than an int32
  // takes, and bson_uint64_2_63 holds 9223372036854775808, one more than an int64 takes, while
  // BSON's plain integers are those two signed kinds. string_unicode joins a two-byte and a
  // three-byte UTF-8 character with a quote, a backslash, a newline and the control byte 1; JSON
  // text must escape the last four.
  return {
      {"float_0.1", [] { return ValueFloat::make(0.1f); }},
      {"double_1", [] { return ValueDouble::make(1.0); }},
      {"double_nan", [] { return ValueDouble::make(std::nan("")); }},
      {"double_third", [] { return ValueDouble::make(1.0 / 3.0); }},
      {"uint64_max", [] { return ValueUInt64::make(std::numeric_limits<uint64_t>::max()); }},
      {"int64_min", [] { return ValueInt64::make(std::numeric_limits<int64_t>::min()); }},
      {"blob_00ff",
       [] {
         return ValueBlob::make(Blob{0x00, 0xff});
       }},
      {"string_unicode", [] { return ValueString::make("\xc3\xa9\xe2\x82\xac\"\\\n\x01"); }},
      {"enum_red", [] { return ValueEnumeration::make(registry().color, "red"); }},
      {"xarray_empty", [] { return ValueXArray::make(TypeXArray::make(TypeInt8::Instance())); }},
      {"mat_int32_2_3",
       [] {
         auto mat = ValueMat::make(TypeMat::make(TypeInt32::Instance(), 2, 3));
         for (uint64_t c = 0; c < 2; ++c) {
           for (uint64_t r = 0; r < 3; ++r) {
             // Each cell holds ten times its first index plus its second, so (1, 2) holds 12 and a
             // swapped index order shows in the output.
             mat->set(c, r, ValueInt32::make(int32_t(10 * c + r)));
           }
         }
         return mat;
       }},
      {"struct_ba",
       [] {
         // b is declared before a, so declared and alphabetical order differ and the output shows
         // which one the encoder follows.
         auto descriptor = TypeStructureDescriptor::make("BA", "");
         descriptor->addField("b", TypeString::Instance(), "");
         descriptor->addField("a", TypeInt32::Instance(), "");
         auto ba = ValueStructure::make(TypeStructure::make(TypeName(Geo, "BA"), UUId(), descriptor));
         ba->set("b", ValueString::make("x"));
         ba->set("a", ValueInt32::make(1));
         return ba;
       }},
      {"any_point", [] { return ValueAny::make(ValueStructure::make(registry().point)); }},
      {"bson_int32", [] { return single("a", TypeInt32::Instance(), ValueInt32::make(1)); }},
      {"bson_uint64_2_31",
       [] { return single("a", TypeUInt64::Instance(), ValueUInt64::make(2147483648u)); }},
      {"bson_uint64_2_63",
       [] { return single("a", TypeUInt64::Instance(), ValueUInt64::make(uint64_t(1) << 63)); }},
      {"bson_double_inf",
       [] {
         return single("d", TypeDouble::Instance(),
                       ValueDouble::make(-std::numeric_limits<double>::infinity()));
       }},
      {"bson_blob",
       [] {
         return single("b", TypeBlob::Instance(), ValueBlob::make(Blob{0x00, 0xff}));
       }},
  };
}

// Returns null for an unknown word, which run turns into usage. The entries are functions, so a
// type is made only when its word is asked for.
std::shared_ptr<Type> typeNamed(const std::string &name) {
  static const std::map<std::string, std::function<std::shared_ptr<Type>()>> types = {
      {"bool", [] { return TypeBool::Instance(); }},
      {"uint8", [] { return TypeUInt8::Instance(); }},
      {"uint64", [] { return TypeUInt64::Instance(); }},
      {"int8", [] { return TypeInt8::Instance(); }},
      {"int64", [] { return TypeInt64::Instance(); }},
      {"float", [] { return TypeFloat::Instance(); }},
      {"double", [] { return TypeDouble::Instance(); }},
      {"string", [] { return TypeString::Instance(); }},
      {"blob", [] { return TypeBlob::Instance(); }},
      {"any", [] { return TypeAny::Instance(); }},
      {"color", [] { return registry().color; }},
      {"point", [] { return registry().point; }},
      {"vec3f", [] { return TypeVec::make(TypeFloat::Instance(), 3); }},
      {"map", [] { return TypeMap::make(TypeInt8::Instance(), TypeInt8::Instance()); }},
  };
  auto found = types.find(name);
  return found == types.end() ? nullptr : found->second();
}

int usage() {
  std::fprintf(stderr, "usage: json_tool encode NAME [INDENT] | bson NAME | decode TYPE TEXT | names\n");
  return 2;
}

} // namespace

int run(int argc, char **argv) {
  if (argc < 2) {
    return usage();
  }
  const std::string command = argv[1];
  auto all = samples();
  if (command == "names") {
    for (const auto &entry : all) {
      std::printf("%s\n", entry.first.c_str());
    }
    return 0;
  }
  if ((command == "encode" || command == "bson") && argc >= 3) {
    auto found = all.find(argv[2]);
    if (found == all.end()) {
      return usage();
    }
    auto value = found->second();
    // From here on a failure is an answer too: it is printed to stdout and the status stays 0, so
    // a caller has to read the line, not the status.
    try {
      if (command == "encode") {
        // -1 stands for no INDENT given. std::stoi throws for text that is not a number, and a
        // handler below prints that as an error line.
        std::printf("%s\n", JsonValueEncoder::json_encode(value, argc > 3 ? std::stoi(argv[3]) : -1).c_str());
      } else {
        // The cast is there because bson_encode works on a structure; the sample must therefore be
        // one, such as struct_ba or those made by single.
        const Blob blob = JsonValueEncoder::bson_encode(ValueStructure::cast(value));
        for (uint8_t byte : blob) {
          std::printf("%02x", byte);
        }
        std::printf("\n");
      }
    } catch (const Error &error) {
      std::printf("error %s %lld %s\n", error.domain.c_str(), static_cast<long long>(error.code),
                  error.message.c_str());
    } catch (const std::exception &error) {
      std::printf("error %s\n", error.what());
    }
    return 0;
  }
  // TEXT has to arrive as one argument: the count must be exactly 4, so JSON that the shell splits
  // at its spaces ends in usage.
  if (command == "decode" && argc == 4) {
    auto type = typeNamed(argv[2]);
    if (!type) {
      return usage();
    }
    try {
      auto value = JsonValueDecoder::json_decode(argv[3], type, registry().definitions);
      std::printf("ok %s\n", JsonValueEncoder::json_encode(value).c_str());
    } catch (const Error &error) {
      std::printf("error %s %lld %s\n", error.domain.c_str(), static_cast<long long>(error.code),
                  error.message.c_str());
    } catch (const std::exception &error) {
      std::printf("library %s\n", error.what());
    }
    return 0;
  }
  return usage();
}

} // namespace json_tool

TAVIK_TOOL(json_tool)
