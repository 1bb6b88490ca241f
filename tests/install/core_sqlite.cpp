// A program that calls the core's own SQLite on the raw handle of a core
// connection (SQLite::db()) through the installed Tavik_SQLiteLibrary.h, built
// by scripts/check-install from the pkg-config line of the core alone: the
// calls reach the bundled release, under the core's names, and what they
// write the core reads back.
// Usage: core_sqlite <folder>. Prints what it found; exits 1 when anything differs.

#include "Tavik_SQLite.h"
#include "Tavik_SQLiteLibrary.h"
#include "Tavik_SQLiteStatement.h"
#include "install_expect.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: core_sqlite <folder>\n";
    return 2;
  }
  try {
    auto connection = Tavik::SQLite::make(std::filesystem::path(argv[1]) / "core.sqlite");
    connection->create(true);
    expect(std::string(sqlite3_libversion()) == SQLITE_VERSION,
           std::string("the calls reach the core's SQLite: ") + sqlite3_libversion() + " (header " +
               SQLITE_VERSION + ")");
    expect(sqlite3_limit(connection->db(), SQLITE_LIMIT_LENGTH, -1) >= 2000000000,
           "the handle's SQLite is the core's build: its length limit " +
               std::to_string(sqlite3_limit(connection->db(), SQLITE_LIMIT_LENGTH, -1)));
    char *error = nullptr;
    const int rc = sqlite3_exec(connection->db(), "CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('raw')",
                                nullptr, nullptr, &error);
    expect(rc == SQLITE_OK, std::string("sqlite3_exec on the core's handle") +
                                (error != nullptr ? std::string(": ") + error : std::string()));
    sqlite3_free(error);
    Tavik::SQLiteStatement statement(connection->db());
    statement.prepare("SELECT v FROM t");
    expect(statement.step() && statement.columnText(0) == "raw",
           "the core reads back what the raw calls wrote");
    statement.finalize();
    connection->close();
  } catch (const std::exception &error) {
    expect(false, std::string("no error: ") + error.what());
  }
  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
