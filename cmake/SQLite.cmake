# SQLite 3.47.2, compiled from its amalgamation into a static library of its
# own. scripts/install-deps fetches the amalgamation into a cache outside the
# source tree; nothing of it is ever part of the tree.
#
# - SQLITE_MAX_LENGTH: stored blob rows hold up to 2,000,000,000 bytes plus
#   their record header; Debian's library stops at 1,000,000,000.
# - SQLITE_USE_URI=0: a "file:" name is a plain file name.
# - Hidden symbols: the Python module may share its process with another
#   SQLite (Python's own sqlite3 module loads Debian's); neither may bind to the
#   other's functions.
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_tavik_cache "$ENV{XDG_CACHE_HOME}")
else()
  set(_tavik_cache "$ENV{HOME}/.cache")
endif()
set(TAVIK_SQLITE_DIR "${_tavik_cache}/kqtavik/sqlite-3.47.2" CACHE PATH
    "Folder holding the SQLite amalgamation (sqlite3.c, sqlite3.h)")
if(NOT EXISTS "${TAVIK_SQLITE_DIR}/sqlite3.c" OR NOT EXISTS "${TAVIK_SQLITE_DIR}/sqlite3.h")
  message(FATAL_ERROR "The SQLite amalgamation is missing from ${TAVIK_SQLITE_DIR}: run scripts/install-deps")
endif()

add_library(tavik_sqlite3 STATIC "${TAVIK_SQLITE_DIR}/sqlite3.c")
# Only the core's sources include SQLite's header: it is not installed.
target_include_directories(tavik_sqlite3 SYSTEM PUBLIC "$<BUILD_INTERFACE:${TAVIK_SQLITE_DIR}>")
target_compile_definitions(tavik_sqlite3 PRIVATE
  SQLITE_MAX_LENGTH=2000000128
  SQLITE_USE_URI=0
  SQLITE_THREADSAFE=1)
# Not this project's code: its warnings are not ours to fix.
target_compile_options(tavik_sqlite3 PRIVATE -w)
if(TAVIK_SANITIZE)
  # Not what the sanitizers test: compiled quickly, at -O1 without line tables
  # (a third of the plain build's compile time).
  target_compile_options(tavik_sqlite3 PRIVATE -O1 -g0)
endif()
set_target_properties(tavik_sqlite3 PROPERTIES
  C_VISIBILITY_PRESET hidden
  POSITION_INDEPENDENT_CODE ON)
target_link_libraries(tavik_sqlite3 PUBLIC Threads::Threads ${CMAKE_DL_LIBS} m)

target_link_libraries(tavik PUBLIC tavik_sqlite3)
