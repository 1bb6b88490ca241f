# The KQM lexer, parser and listener, generated from src/Tavik/kqm/KQM.g4 at build
# time into the build tree (never committed), compiled into the core library
# without the project's warnings, and the ANTLR 4 runtime they run on.
find_package(antlr4-runtime 4.9 REQUIRED)
find_program(ANTLR4_TOOL antlr4 REQUIRED)

set(KQM_GRAMMAR ${CMAKE_SOURCE_DIR}/src/Tavik/kqm/KQM.g4)
set(KQM_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated/kqm)
set(KQM_GENERATED_SOURCES
  ${KQM_GENERATED_DIR}/KQMLexer.cpp
  ${KQM_GENERATED_DIR}/KQMParser.cpp
  ${KQM_GENERATED_DIR}/KQMListener.cpp
  ${KQM_GENERATED_DIR}/KQMBaseListener.cpp)
set(KQM_GENERATED_HEADERS
  ${KQM_GENERATED_DIR}/KQMLexer.h
  ${KQM_GENERATED_DIR}/KQMParser.h
  ${KQM_GENERATED_DIR}/KQMListener.h
  ${KQM_GENERATED_DIR}/KQMBaseListener.h)

# Run from the grammar's own directory so that the tool writes the files
# straight into the output directory and names the grammar "KQM.g4".
add_custom_command(
  OUTPUT ${KQM_GENERATED_SOURCES} ${KQM_GENERATED_HEADERS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KQM_GENERATED_DIR}
  COMMAND ${ANTLR4_TOOL} -Dlanguage=Cpp -listener -no-visitor -package Tavik::KQMP
          -o ${KQM_GENERATED_DIR} KQM.g4
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/src/Tavik/kqm
  DEPENDS ${KQM_GRAMMAR}
  COMMENT "Generating the KQM lexer and parser from KQM.g4"
  VERBATIM)

add_library(tavik_kqm_generated OBJECT ${KQM_GENERATED_SOURCES})
# Compiled file by file, from paths relative to the build folder, so that
# ccache serves a second build folder of the same flags.
set_target_properties(tavik_kqm_generated PROPERTIES UNITY_BUILD OFF)
target_include_directories(tavik_kqm_generated SYSTEM PUBLIC ${KQM_GENERATED_DIR} ${ANTLR4_INCLUDE_DIR})
# Generated code is not ours to keep free of warnings. The 4.7.2 tool writes
# u8"" literals into std::string initialisers, which C++20 types as char8_t.
target_compile_options(tavik_kqm_generated PRIVATE -w -fno-char8_t)
if(TAVIK_SANITIZE)
  # Not what the sanitizers test, as for SQLite (cmake/SQLite.cmake).
  target_compile_options(tavik_kqm_generated PRIVATE -O1 -g0)
endif()

target_sources(tavik PRIVATE $<TARGET_OBJECTS:tavik_kqm_generated>)
# Installed, the generated headers sit beside the core's KQM headers.
target_include_directories(tavik SYSTEM PUBLIC $<BUILD_INTERFACE:${KQM_GENERATED_DIR}>)
include(${CMAKE_SOURCE_DIR}/cmake/package/TavikAntlr4Runtime.cmake)
target_link_libraries(tavik PUBLIC Tavik::antlr4_runtime)
# The core's own KQM sources include the generated headers.
add_dependencies(tavik tavik_kqm_generated)
