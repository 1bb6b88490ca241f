// Uses the installed Tavik core: parses a schema, creates a commit database in
// a temporary folder, commits a document, reopens the file and reads the
// document back. Prints what it read; exits 1 when it differs from what was
// written or anything fails.

#include "Tavik_Attachment.h"
#include "Tavik_CommitDatabase.h"
#include "Tavik_CommitMutableState.h"
#include "Tavik_CommitState.h"
#include "Tavik_Definitions.h"
#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMHelper.h"
#include "Tavik_KQMParseReport.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_UUId.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// The attachment pairs the key concept Work with the document struct Book, so run takes both the
// key type and the document type from the one attachment books.
const char *const Schema = R"(
namespace Library {6d1c8f3a-2b7e-4c59-9a41-0e5f7b2d8c16} {
  concept Work;
  struct Book { string title; int32 pages; };
  attachment<Work, Book> books;
};)";

void check(bool ok, const std::string &what) {
  if (!ok) {
    throw std::runtime_error("check failed: " + what);
  }
}

// Every failed check throws, so a return means the whole round trip succeeded; main turns an
// exception into exit status 1.
int run() {
  using namespace Tavik;

  auto builder = KQMBuilder::make();
  builder->append("library.kqm", Schema);
  auto report = KQMParseReport::make();
  std::shared_ptr<KQMDefinitions> model;
  std::shared_ptr<Definitions> registry;
  const bool parsed = KQMHelper::parse(builder, report, model, registry);
  // Printed before the check below can throw, so the parser's own messages reach stderr ahead of
  // the general failure.
  KQMHelper::reportErrors(report, std::cerr);
  check(parsed && registry, "the schema parses");

  // A writable array, because mkdtemp replaces the six X characters in place and the folder's path
  // is then read from it.
  char folderTemplate[] = "/tmp/tavik-consumer-XXXXXX";
  check(mkdtemp(folderTemplate) != nullptr, "a temporary folder");
  const std::filesystem::path folder = folderTemplate;
  const auto file = folder / "library.kqc";
  // Declared before the databases: locals are destroyed in reverse order, so the folder goes after
  // both of them, and also when a later check throws.
  struct Cleanup {
    std::filesystem::path folder;
    ~Cleanup() { std::filesystem::remove_all(folder); }
  } cleanup{folder};

  auto db = CommitDatabase::create(file, "A library");
  db->extendDefinitions(registry);
  const auto attachments = db->definitions()->attachments();
  check(attachments.size() == 1, "the database holds the attachment books");
  // The size check above guarantees an element here; begin of an empty set must not be
  // dereferenced.
  const auto books = *attachments.begin();

  // The structure type comes from the database's own attachment, and the field names set below
  // must be those of Book in the schema.
  auto book = ValueStructure::make(TypeStructure::cast(books->documentType));
  book->set("title", ValueString::make("A pattern language"));
  book->set("pages", ValueInt32::make(1171));
  const auto key = ValueKey::make(books->typeKey, UUId::parse("00000000-0000-4000-8000-000000000001"));
  auto mutations = CommitMutableState::make(db->initialState());
  mutations->set(books, key, book);
  // The returned id is the only handle kept on this commit; the reopened database is asked for its
  // state by it.
  const CommitId commit = db->commitMutations("The first book", mutations);
  // Closed before the file is opened again, so the reading below goes through a new database
  // object and not the one that wrote.
  db->close();

  auto reopened = CommitDatabase::open(file, true);
  const auto stored = reopened->state(commit)->get(books, key);
  // A key without a document yields a nil optional, so this has to come before unwrap.
  check(!stored->isNil(), "the committed document is stored");
  const auto read = ValueStructure::cast(stored->unwrap());
  std::cout << "commit " << commit.hexString() << " in " << file.filename().string() << ": "
            << read->representation() << "\n";
  check(valueAs<ValueString>(*read->at("title")).value == "A pattern language", "the title reads back");
  check(valueAs<ValueInt32>(*read->at("pages")).value == 1171, "the page count reads back");
  reopened->close();
  return 0;
}

} // namespace

int main() {
  try {
    return run();
  } catch (const std::exception &error) {
    std::cerr << "consumer failed: " << error.what() << "\n";
    return 1;
  }
}
