// A program with a SQLite of its own (the system's: its header and its
// library) that also links the installed core, as scripts/check-install builds
// it: through the CMake package and through pkg-config, each library first on
// the link line in turn. Its own calls must reach its own SQLite, and the
// core's its bundled one, with the options the core needs.
// Usage: own_sqlite <the system SQLite's version> <the core's version> <folder>
// Prints what it found; exits 1 when anything differs.

#include <sqlite3.h>

#include "Tavik_CommitDatabase.h"
#include "Tavik_SQLite.h"
#include "Tavik_Version.h"
#include "install_expect.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

// The program's own SQLite: its release, and the two modules that the
// system's library has and the core's does not (FTS5, R*Tree).
void ownSQLite(const std::string &version) {
  expect(std::string(sqlite3_libversion()) == version && std::string(SQLITE_VERSION) == version,
         std::string("the program's SQLite is its own: ") + sqlite3_libversion() + " (header " +
             SQLITE_VERSION + ", expected " + version + ")");
  sqlite3 *db = nullptr;
  expect(sqlite3_open(":memory:", &db) == SQLITE_OK, "the program's SQLite opens a database");
  char *error = nullptr;
  const int rc = sqlite3_exec(db,
                              "CREATE VIRTUAL TABLE t USING fts5(body);"
                              "INSERT INTO t VALUES ('own sqlite');"
                              "CREATE VIRTUAL TABLE r USING rtree(id, a, b);",
                              nullptr, nullptr, &error);
  expect(rc == SQLITE_OK, std::string("fts5 and rtree work in the program's SQLite") +
                              (error != nullptr ? std::string(": ") + error : std::string()));
  sqlite3_free(error);
  sqlite3_close(db);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::cerr << "usage: own_sqlite <system SQLite version> <core version> <folder>\n";
    return 2;
  }
  try {
    ownSQLite(argv[1]);
    // The core's SQLite: the bundled release, with the length its blob rows need.
    auto connection = Tavik::SQLite::make(std::filesystem::path(argv[3]) / "core.sqlite");
    connection->create(true);
    expect(connection->maxLength() >= 2000000128ull,
           "the core's SQLite takes values of 2,000,000,128 bytes: MAX_LENGTH " +
               std::to_string(connection->maxLength()));
    expect(connection->getCompileOptions().count("ENABLE_FTS5") == 0,
           "the core's SQLite is not the system's");
    connection->close();
    auto database = Tavik::CommitDatabase::create(std::filesystem::path(argv[3]) / "own.kqc", "own");
    database->close();
    expect(Tavik::SQLite::isSQLite3(std::filesystem::path(argv[3]) / "own.kqc"),
           "the core creates a database");
    // The program's SQLite again, after the core's has run.
    ownSQLite(argv[1]);
    expect(std::string(Tavik::Version::text()) == argv[2] && std::string(TAVIK_VERSION_STRING) == argv[2] &&
               Tavik::Version::number() == TAVIK_VERSION_NUMBER,
           std::string("the core's version: ") + Tavik::Version::text() + " (header " + TAVIK_VERSION_STRING +
               ", expected " + argv[2] + ")");
  } catch (const std::exception &error) {
    expect(false, std::string("no error: ") + error.what());
  }
  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
