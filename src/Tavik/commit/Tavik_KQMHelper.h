#pragma once

#include "Tavik_Cxx20Check.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

namespace Tavik {

class CommitDatabase;
class Database;
class Definitions;
class KQMBuilder;
class KQMDefinitions;
class KQMParseReport;

// The road from ".kqm" files to a runtime registry, and the file shortcuts
// around it. Stateless: every call builds and drops its own parser, checkers
// and resolvers. Errors raised here name the component "Tavik.KQMHelper".
class KQMHelper {
public:
  KQMHelper() = delete;

  // One part per ".kqm" file: for a directory, each entry (one level, in the
  // listing's order, never sorted) that is a regular file after following
  // links and whose extension is exactly ".kqm", named by the directory
  // joined with the file name; for a file, one part named by its file name.
  // A missing path or a file that cannot be read raises
  // StreamErrors::isNotOpened naming the path; a directory without ".kqm"
  // files gives a builder without parts. A status or listing that cannot be
  // read raises std::filesystem::filesystem_error.
  static std::shared_ptr<KQMBuilder> assemble(const std::filesystem::path &path);

  // Parses the builder's text into the report, runs the five checker phases
  // and, when the report then holds no error (from this or any earlier
  // parse), converts the tree into a model and the model into a registry and
  // writes the registry's runtime ids into the model. Answers whether the
  // report is empty; on false the out parameters are untouched. Source errors
  // only go into the report; conversion errors are raised (kqmDefinitions may
  // then already hold the new model). Text that is not UTF-8 raises
  // antlr4::IllegalArgumentException before anything is reported.
  static bool parse(const std::shared_ptr<KQMBuilder> &builder, const std::shared_ptr<KQMParseReport> &report,
                    std::shared_ptr<KQMDefinitions> &kqmDefinitions,
                    std::shared_ptr<Definitions> &definitions);

  // Raises KQMErrors::missingRuntimeId at the first concept, club,
  // enumeration, structure or attachment (in that order) without a runtime id.
  static void check(const std::shared_ptr<const KQMDefinitions> &model, const std::string &operation);

  // One line per distinct error, sorted; nothing for an empty report.
  static void reportErrors(const std::shared_ptr<KQMParseReport> &report, std::ostream &out);

  // assemble, then parse, printing the report's errors; the parse's answer.
  static bool checkSyntax(const std::filesystem::path &path, std::ostream &out);

  // A model file is exactly the model's "StreamTokenBinary" form. load of a
  // missing or unreadable file decodes no bytes and fails in the decoder.
  static std::shared_ptr<KQMDefinitions> load(const std::filesystem::path &path);
  // Writes a temporary file beside path and renames it into place, so that a
  // failed save leaves any previous file whole; failures raise
  // GeneralErrors::system (operation "save"). Nil runtime ids are saved as
  // they are.
  static void save(const std::filesystem::path &path, const std::shared_ptr<const KQMDefinitions> &model);

  // A new document database file whose registry is the one converted from
  // the model's content (the model's own runtime ids play no part). Something
  // already at path raises DatabaseErrors::fileExists and is left as it was;
  // a failed conversion or merge leaves the new file with an empty registry.
  // A null model raises ContainerErrors::unexpectedNullValue before anything
  // is created.
  static std::shared_ptr<Database> createStoreDatabase(const std::filesystem::path &path,
                                                       const std::shared_ptr<const KQMDefinitions> &model,
                                                       const std::string &documentation);
  // The same for a commit database file.
  static std::shared_ptr<CommitDatabase>
  createCommitDatabase(const std::filesystem::path &path, const std::shared_ptr<const KQMDefinitions> &model,
                       const std::string &documentation);

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
