// The road a user takes today, on a small library catalogue
// (examples/library.kqm):
//   1. the schema file is parsed and checked, and broken copies of it show
//      the parse report a user gets for mistakes;
//   2. the schema becomes a runtime registry of user types;
//   3. two documents are built as values of the catalogue's structure;
//   4. the first is written in each binary codec and as JSON, and read back;
//   5. the change between the two becomes value opcodes, which are replayed.
// Every step checks what it shows; the demo exits 1 when any check fails.
//
// Usage: demo [path of library.kqm]

#include "Tavik_Attachment.h"
#include "Tavik_Blob.h"
#include "Tavik_Codec.h"
#include "Tavik_Definitions.h"
#include "Tavik_Error.h"
#include "Tavik_JsonValueDecoder.h"
#include "Tavik_JsonValueEncoder.h"
#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMDefinitionsToDefinitions.h"
#include "Tavik_KQMHelper.h"
#include "Tavik_KQMParseReport.h"
#include "Tavik_Path.h"
#include "Tavik_StringHelperEnums.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_UUId.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueOpcode.h"
#include "Tavik_ValueOpcodeHelper.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueProcessor.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The schema, from the checkout's top folder unless a path is given.
constexpr const char *DefaultSchema = "examples/library.kqm";

namespace {

using namespace Tavik;

// Counts the checks that failed; each check prints one line.
struct DemoChecks {
  int failed = 0;

  void expect(bool ok, const std::string &what) {
    std::cout << "  " << (ok ? "ok      " : "FAILED  ") << what << "\n";
    failed += ok ? 0 : 1;
  }
};

void demoHeading(const std::string &title) { std::cout << "\n== " << title << "\n"; }

// The first bytes in hexadecimal, and "..." when there are more.
std::string demoHexPrefix(const Blob &bytes, std::size_t count = 24) {
  std::string out;
  char digits[4];
  for (std::size_t i = 0; i < bytes.size() && i < count; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    out += digits;
  }
  return bytes.size() > count ? out + "..." : out;
}

// The source with every edit applied, each edit replacing the first
// occurrence of its text; an edit whose text is missing raises, so that the
// demo notices when the schema it breaks has changed.
std::string demoEdited(std::string source, const std::vector<std::pair<std::string, std::string>> &edits) {
  for (const auto &[from, to] : edits) {
    auto at = source.find(from);
    if (at == std::string::npos) {
      throw std::runtime_error("the schema no longer holds \"" + from + "\"");
    }
    source.replace(at, from.size(), to);
  }
  return source;
}

// One line per opcode: its kind, where it acts and its operand.
std::string demoOpcodeText(const std::shared_ptr<ValueOpcode> &opcode) {
  std::string kind = StringHelper::str(opcode->type());
  auto at = [](const std::shared_ptr<const Path> &path) { return path->representation(); };
  if (auto o = std::dynamic_pointer_cast<const ValueOpcodeDocumentSet>(opcode)) {
    return kind + " " + o->value()->representation();
  }
  if (auto o = std::dynamic_pointer_cast<const ValueOpcodeDocumentUpdate>(opcode)) {
    return kind + " " + at(o->path()) + " = " + o->value()->representation();
  }
  if (auto o = std::dynamic_pointer_cast<const ValueOpcodeSetUnion>(opcode)) {
    return kind + " " + at(o->path()) + " + " + o->value()->representation();
  }
  if (auto o = std::dynamic_pointer_cast<const ValueOpcodeSetSubtract>(opcode)) {
    return kind + " " + at(o->path()) + " - " + o->value()->representation();
  }
  if (auto o = std::dynamic_pointer_cast<const ValueOpcodeMapUnion>(opcode)) {
    return kind + " " + at(o->path()) + " + " + o->value()->representation();
  }
  if (auto o = std::dynamic_pointer_cast<const ValueOpcodeMapSubtract>(opcode)) {
    return kind + " " + at(o->path()) + " - keys " + o->value()->representation();
  }
  if (auto o = std::dynamic_pointer_cast<const ValueOpcodeMapUpdate>(opcode)) {
    return kind + " " + at(o->path()) + " <- " + o->value()->representation();
  }
  return kind; // the xarray opcodes: the documents here hold no xarray
}

int demoRun(const std::string &schemaPath) {
  DemoChecks checks;

  // ---- 1. the schema, and what the parser says about mistakes ----
  demoHeading("1. The schema " + schemaPath);
  auto builder = KQMHelper::assemble(schemaPath);
  auto report = KQMParseReport::make();
  std::shared_ptr<KQMDefinitions> model;
  std::shared_ptr<Definitions> registry;
  bool parsed = KQMHelper::parse(builder, report, model, registry);
  KQMHelper::reportErrors(report, std::cout);
  checks.expect(parsed && model && registry, "parsed and checked without errors");
  if (!parsed) {
    return 1;
  }
  std::cout << "  model: " << model->concepts.size() << " concepts, " << model->clubs.size() << " club, "
            << model->enumerations.size() << " enumeration, " << model->structures.size() << " structures, "
            << model->attachments.size() << " attachments\n";

  // Broken copies, made in memory from the good text. The checks run in
  // phases and a phase runs only while the report is still empty: an unknown
  // type name stops the parse before the checks of fields and defaults, so
  // each kind of mistake gets a copy of its own.
  const std::string good = builder->parts().front()->content;
  struct BrokenCopy {
    std::string name;
    std::vector<std::pair<std::string, std::string>> edits;
    std::size_t expectedErrors;
  };
  const std::vector<BrokenCopy> brokenCopies = {
      {"library-typo.kqm", {{"Format format", "Formt format"}, {"attachment<Book,", "attachment<Bok,"}}, 2},
      {"library-clash.kqm",
       {{"int32 year;", "int32 year; string year;"},
        {"int32 row = 1;", "int32 row = \"one\";"},
        {"Hardcover, Ebook", "Hardcover, Ebook, Paperback"}},
       3},
  };
  for (const auto &broken : brokenCopies) {
    auto brokenBuilder = KQMBuilder::make();
    brokenBuilder->append(broken.name, demoEdited(good, broken.edits));
    auto brokenReport = KQMParseReport::make();
    std::shared_ptr<KQMDefinitions> unusedModel;
    std::shared_ptr<Definitions> unusedRegistry;
    bool accepted = KQMHelper::parse(brokenBuilder, brokenReport, unusedModel, unusedRegistry);
    std::cout << "  " << broken.name << " (source:line:column: message):\n";
    for (const auto &error : brokenReport->errors()) {
      std::cout << "    " << error->representation() << "\n";
    }
    checks.expect(!accepted && brokenReport->errors().size() == broken.expectedErrors,
                  broken.name + " refused with " + std::to_string(broken.expectedErrors) + " errors");
  }

  // ---- 2. the registry ----
  demoHeading("2. The registry of user types, each under its runtime id");
  // Runtime ids derive from content alone: every process that reads this
  // schema finds the same ids, and converting the model again gives an equal
  // registry.
  for (const auto &concept_ : registry->concepts()) {
    std::cout << "  concept     " << concept_->runtimeId.uuidString() << "  " << concept_->representation()
              << "\n";
  }
  for (const auto &club : registry->clubs()) {
    std::cout << "  club        " << club->runtimeId.uuidString() << "  " << club->representation() << "\n";
  }
  for (const auto &enumeration : registry->enumerations()) {
    std::cout << "  enumeration " << enumeration->runtimeId.uuidString() << "  "
              << enumeration->representation() << "\n";
  }
  for (const auto &structure : registry->structures()) {
    std::cout << "  structure   " << structure->runtimeId.uuidString() << "  " << structure->representation()
              << "\n";
  }
  for (const auto &attachment : registry->attachments()) {
    std::cout << "  attachment  " << attachment->runtimeId.uuidString() << "  "
              << attachment->representation() << "\n";
  }
  std::cout << "  digest " << registry->hexDigest() << "\n";
  checks.expect(KQMDefinitionsToDefinitions::convert(model)->equal(registry),
                "the model converted again gives an equal registry");

  // ---- 3. two documents ----
  demoHeading("3. Two documents of Library::Title");
  auto titleType = TypeStructure::cast(registry->queryTypes("Title").at(0));
  auto formatType = TypeEnumeration::cast(registry->queryTypes("Format").at(0));
  auto shelfType = TypeStructure::cast(registry->queryTypes("Shelf").at(0));

  // A new structure value holds the schema's defaults.
  auto first = ValueStructure::make(titleType);
  std::cout << "  defaults: " << first->representation() << "\n";
  first->set("name", ValueString::make("The Left Hand of Darkness"));
  first->set("author", ValueString::make("Ursula K. Le Guin"));
  first->set("year", ValueInt32::make(1969));
  auto subjects = ValueSet::cast(first->at("subjects"));
  subjects->add(ValueString::make("fiction"));
  subjects->add(ValueString::make("science fiction"));
  ValueMap::cast(first->at("loans"))->set(ValueString::make("ada"), ValueInt32::make(1));
  std::cout << "  first:    " << first->representation() << "\n";

  // The second edition: a changed deep copy, the first stays as it was.
  auto second = first->copy();
  second->set("format", ValueEnumeration::make(formatType, "Hardcover"));
  ValueStructure::cast(second->at("shelf"))->set("row", ValueInt32::make(4));
  auto secondSubjects = ValueSet::cast(second->at("subjects"));
  secondSubjects->remove(ValueString::make("general"));
  secondSubjects->add(ValueString::make("classic"));
  auto loans = ValueMap::cast(second->at("loans"));
  loans->remove(ValueString::make("ada"));
  loans->set(ValueString::make("grace"), ValueInt32::make(2));
  ValueOptional::cast(second->at("note"))->wrap(ValueString::make("signed by the author"));
  std::cout << "  second:   " << second->representation() << "\n";
  checks.expect(!first->equal(second), "the documents differ");
  // A field's default in the schema overrides the default of its type.
  checks.expect(!first->at("shelf")->equal(ValueStructure::make(shelfType)),
                "a new Title stands on its own default shelf, not on Shelf's");

  // ---- 4. bytes and text ----
  demoHeading("4. The first document in each codec and as JSON, read back");
  for (const std::string &name : {Codec::StreamRaw, Codec::StreamBinary, Codec::StreamTokenBinary}) {
    auto codec = Codec::check(name);
    Blob bytes = ValueEncoder::encode(first, codec);
    // The registry resolves the user types a reader meets inside the bytes.
    auto back = ValueDecoder::decode(bytes, codec, titleType, registry, true);
    // On a little-endian host the raw (host) layout and StreamBinary agree
    // byte for byte here; StreamTokenBinary adds a kind token before each value.
    std::cout << "  " << name << std::string(18 - name.size(), ' ') << bytes.size() << " bytes  "
              << demoHexPrefix(bytes) << "\n";
    checks.expect(back->equal(first), name + " read back equal");
  }
  std::string json = JsonValueEncoder::json_encode(first);
  std::cout << "  JSON              " << json.size() << " characters  " << json << "\n";
  auto fromJson = JsonValueDecoder::json_decode(json, titleType, registry);
  checks.expect(fromJson->equal(first), "JSON read back equal");

  // ---- 5. the change as opcodes ----
  demoHeading("5. The change from the first to the second as opcodes, replayed");
  // An opcode names the document it changes: here the catalogue entry of one
  // book, keyed by the attachment, the book's instance id and its concept.
  std::shared_ptr<Attachment> catalogue;
  for (const auto &attachment : registry->attachments()) {
    catalogue = attachment->typeName.name() == "catalogue" ? attachment : catalogue;
  }
  if (!catalogue) {
    throw std::runtime_error("the schema has no attachment named catalogue");
  }
  auto book = TypeConcept::cast(registry->queryTypes("Book").at(0));
  ValueOpcodeKey key(catalogue->runtimeId, UUId::create(), book->runtimeId);
  // Recursive: the nested shelf changes field by field instead of whole.
  ValueOpcodes opcodes = ValueOpcodeHelper::diff(key, first, second, true);
  for (const auto &opcode : opcodes) {
    std::cout << "  " << demoOpcodeText(opcode) << "\n";
  }
  std::shared_ptr<Value> replayed = first->copy();
  ValueProcessor::get(ValueProcessor::Mode::Strict, true, opcodes, replayed);
  checks.expect(replayed->equal(second),
                "a copy of the first with the opcodes replayed is equal to the second");
  checks.expect(ValueOpcodeHelper::diff(key, second, replayed, true).empty(),
                "no change is left between them");

  std::cout << "\n"
            << (checks.failed == 0 ? "all checks passed" : std::to_string(checks.failed) + " checks FAILED")
            << "\n";
  return checks.failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  Tavik::Error::setProcessName("demo");
  try {
    return demoRun(argc > 1 ? argv[1] : DefaultSchema);
  } catch (const std::exception &error) {
    std::cerr << "demo failed: " << error.what() << "\n";
    return 1;
  }
}
