// Converts a fixed KQM model whose structure defaults hold xarray items into a
// registry and prints what two processes must agree on.
//
//   kqm_tool digest   the registry's hex digest, then the runtime id of every
//                     structure and attachment, one per line
//
// and drives the file helpers of the parse driver:
//
//   kqm_tool assemble PATH      the builder's part names, one per line
//   kqm_tool check PATH         checkSyntax's output, then "true" or "false"
//   kqm_tool save PATH OUT      parses PATH, saves the model to OUT, prints the
//                               runtime ids of its concepts, one per line
//   kqm_tool empty OUT          saves the empty model to OUT
//   kqm_tool load FILE          the seven list sizes of the loaded model and
//                               the runtime ids of its concepts
#include "tavik_tool.h"

#include "Tavik_Attachment.h"
#include "Tavik_Definitions.h"
#include "Tavik_Error.h"
#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMDefinitionsToDefinitions.h"
#include "Tavik_KQMHelper.h"
#include "Tavik_KQMParseReport.h"
#include "Tavik_TypeStructure.h"

#include <iostream>
#include <string>
#include <vector>

namespace kqm_tool {

using namespace Tavik;

namespace {

std::shared_ptr<KQMLiteral> integer(const std::string &text) {
  return KQMLiteralValue::make(KQMLiteralDomain::Integer, text);
}

std::shared_ptr<KQMLiteral> list(std::vector<std::shared_ptr<KQMLiteral>> members) {
  return KQMLiteralList::make(std::move(members));
}

std::shared_ptr<KQMDefinitions> model() {
  const NameSpace ns(UUId::parse("6f1c7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30"), "Shop");
  auto none = KQMLiteralValue::make(KQMLiteralDomain::None, "");
  auto definitions = KQMDefinitions::make();
  definitions->concepts.push_back(KQMConcept::make(TypeName(ns, "Item"), nullptr, "", UUId::Invalid()));
  auto xarray = KQMTypeXArray::make(KQMTypeReference::Int32());
  definitions->structures.push_back(KQMStructure::make(
      TypeName(ns, "Basket"),
      {KQMStructureField::make("counts", xarray, list({integer("1"), integer("2"), integer("3")}), ""),
       KQMStructureField::make("nested", KQMTypeVector::make(KQMTypeXArray::make(xarray)),
                               list({list({list({integer("4")}), list({})}), list({})}), "")},
      "", UUId::Invalid()));
  auto basket = KQMTypeReference::make(TypeName(ns, "Basket"), KQMTypeReferenceDomain::Structure);
  definitions->structures.push_back(KQMStructure::make(
      TypeName(ns, "Order"),
      {KQMStructureField::make("basket", basket, list({list({integer("9")}), list({})}), ""),
       KQMStructureField::make("plain", KQMTypeReference::String(), none, "")},
      "", UUId::Invalid()));
  definitions->attachments.push_back(KQMAttachment::make(
      TypeName(ns, "order"), definitions->concepts[0]->typeReference,
      KQMTypeReference::make(TypeName(ns, "Order"), KQMTypeReferenceDomain::Structure), "", UUId::Invalid()));
  return definitions;
}

int digest() {
  auto definitions = KQMDefinitionsToDefinitions::convert(model());
  std::cout << definitions->hexDigest() << "\n";
  for (const auto &structure : definitions->structures()) {
    std::cout << structure->runtimeId.uuidString() << "\n";
  }
  for (const auto &attachment : definitions->attachments()) {
    std::cout << attachment->runtimeId.uuidString() << "\n";
  }
  return 0;
}

int save(const std::string &path, const std::string &out) {
  auto report = KQMParseReport::make();
  std::shared_ptr<KQMDefinitions> parsed;
  std::shared_ptr<Definitions> definitions;
  if (!KQMHelper::parse(KQMHelper::assemble(path), report, parsed, definitions)) {
    KQMHelper::reportErrors(report, std::cerr);
    return 1;
  }
  KQMHelper::save(out, parsed);
  for (const auto &c : parsed->concepts) {
    std::cout << c->runtimeId.uuidString() << "\n";
  }
  return 0;
}

int load(const std::string &path) {
  auto m = KQMHelper::load(path);
  std::cout << m->concepts.size() << " " << m->clubs.size() << " " << m->enumerations.size() << " "
            << m->structures.size() << " " << m->attachments.size() << " " << m->functionPools.size() << " "
            << m->attachmentFunctionPools.size() << "\n";
  for (const auto &c : m->concepts) {
    std::cout << c->runtimeId.uuidString() << "\n";
  }
  return 0;
}

} // namespace

int run(int argc, char **argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 1 && args[0] == "digest") {
      return digest();
    }
    if (args.size() == 2 && args[0] == "assemble") {
      const auto builder = KQMHelper::assemble(args[1]);
      for (const auto &part : builder->parts()) {
        std::cout << part->source << "\n";
      }
      return 0;
    }
    if (args.size() == 2 && args[0] == "check") {
      const bool ok = KQMHelper::checkSyntax(args[1], std::cout);
      std::cout << (ok ? "true" : "false") << "\n";
      return 0;
    }
    if (args.size() == 3 && args[0] == "save") {
      return save(args[1], args[2]);
    }
    if (args.size() == 2 && args[0] == "empty") {
      KQMHelper::save(args[1], KQMDefinitions::make());
      return 0;
    }
    if (args.size() == 2 && args[0] == "load") {
      return load(args[1]);
    }
  } catch (const Error &error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  std::cerr
      << "usage: kqm_tool digest | assemble PATH | check PATH | save PATH OUT | empty OUT | load FILE\n";
  return 2;
}

} // namespace kqm_tool

TAVIK_TOOL(kqm_tool)
