// Converts a fixed KQM model whose structure defaults hold xarray items into a
// registry and prints what two processes must agree on.
//
//   kqm_tool digest   the registry's hex digest, then the runtime id of every
//                     structure and attachment, one per line
#include "Tavik_Attachment.h"
#include "Tavik_Definitions.h"
#include "Tavik_Error.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMDefinitionsToDefinitions.h"
#include "Tavik_TypeStructure.h"

#include <iostream>
#include <string>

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

} // namespace

int main(int argc, char **argv) {
  if (argc != 2 || std::string(argv[1]) != "digest") {
    std::cerr << "usage: kqm_tool digest\n";
    return 2;
  }
  try {
    auto definitions = KQMDefinitionsToDefinitions::convert(model());
    std::cout << definitions->hexDigest() << "\n";
    for (const auto &structure : definitions->structures()) {
      std::cout << structure->runtimeId.uuidString() << "\n";
    }
    for (const auto &attachment : definitions->attachments()) {
      std::cout << attachment->runtimeId.uuidString() << "\n";
    }
  } catch (const Error &error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  return 0;
}
