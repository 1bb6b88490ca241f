// Builds a Definitions registry from a script on stdin and prints what Python
// checks against its own references (hashlib, struct).
//
//   defs_tool digest   the hex digest, then one line per runtime id of the
//                      registry (types and attachments) in ascending order
//   defs_tool encode C the registry's binary form in codec C ("StreamBinary",
//                      "StreamTokenBinary") as hex, then the digest of the
//                      registry decoded back from it
//
// Script lines (words separated by blanks; one namespace for all):
//   ns <uuid> <name>
//   concept <name> [<parent>]
//   club <name>
//   member <club> <concept>
//   enum <name> <case>...
//   struct <name> <field>:<type>...   type: a primitive word or a defined name
//   attachment <name> <key type> <document type>
#include "tavik_tool.h"

#include "Tavik_Attachment.h"
#include "Tavik_Codec.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsDecoder.h"
#include "Tavik_DefinitionsEncoder.h"
#include "Tavik_Error.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeStructure.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace defs_tool {

namespace {

using namespace Tavik;

std::string hex(const Blob &blob) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (auto byte : blob) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

struct Builder {
  std::shared_ptr<Definitions> definitions = Definitions::make();
  NameSpace nameSpace;
  std::map<std::string, std::shared_ptr<Type>> names;

  std::shared_ptr<Type> type(const std::string &name) {
    auto found = names.find(name);
    if (found != names.end()) {
      return found->second;
    }
    for (const auto &candidate : definitions->queryTypes(name)) {
      if (candidate->typeCode <= TypeCode::Blob) {
        return candidate;
      }
    }
    throw std::runtime_error("unknown type " + name);
  }

  void line(const std::string &text) {
    std::istringstream in(text);
    std::string verb, name;
    in >> verb >> name;
    std::vector<std::string> rest;
    for (std::string word; in >> word;) {
      rest.push_back(word);
    }
    if (verb.empty()) {
      return;
    }
    if (verb == "ns") {
      nameSpace = NameSpace(UUId::parse(name), rest.at(0));
    } else if (verb == "concept") {
      std::shared_ptr<TypeConcept> parent;
      if (!rest.empty()) {
        parent = TypeConcept::cast(type(rest[0]));
      }
      names[name] = definitions->createConcept(nameSpace, name, parent, "");
    } else if (verb == "club") {
      names[name] = definitions->createClub(nameSpace, name, "");
    } else if (verb == "member") {
      definitions->createMembership(TypeClub::cast(type(name)), TypeConcept::cast(type(rest.at(0))));
    } else if (verb == "enum") {
      auto descriptor = TypeEnumerationDescriptor::make(name, "");
      for (const auto &caseName : rest) {
        descriptor->addCase(caseName, "");
      }
      names[name] = definitions->createEnumeration(nameSpace, descriptor);
    } else if (verb == "struct") {
      auto descriptor = TypeStructureDescriptor::make(name, "");
      for (const auto &field : rest) {
        auto colon = field.find(':');
        descriptor->addField(field.substr(0, colon), type(field.substr(colon + 1)), "");
      }
      names[name] = definitions->createStructure(nameSpace, descriptor);
    } else if (verb == "attachment") {
      definitions->createAttachment(nameSpace, name, type(rest.at(0)), type(rest.at(1)), "");
    } else {
      throw std::runtime_error("unknown verb " + verb);
    }
  }
};

} // namespace

int run(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: defs_tool digest | encode <codec>\n");
    return 2;
  }
  try {
    Builder builder;
    for (std::string text; std::getline(std::cin, text);) {
      builder.line(text);
    }
    const std::string mode = argv[1];
    const auto &definitions = builder.definitions;
    if (mode == "digest") {
      std::cout << definitions->hexDigest() << "\n";
      auto ids = definitions->typeRuntimeIds();
      ids.merge(definitions->attachmentRuntimeIds());
      for (const auto &id : ids) {
        std::cout << id.uuidString() << "\n";
      }
    } else if (mode == "encode" && argc == 3) {
      auto codec = Codec::check(argv[2]);
      const Blob blob = DefinitionsEncoder::encode(definitions, codec);
      std::cout << hex(blob) << "\n" << DefinitionsDecoder::decode(blob, codec)->hexDigest() << "\n";
    } else {
      std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
      return 2;
    }
  } catch (const std::exception &error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}

} // namespace defs_tool

TAVIK_TOOL(defs_tool)
