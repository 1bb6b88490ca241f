# The version header, Tavik_Version.h: the release of the one version in
# project(), as macros, and the declaration of the function that gives the
# library's release at run time (src/Tavik/foundation/Tavik_Version.cpp).
# Generated into the build tree; installed beside the foundation's headers.
set(TAVIK_VERSION_HEADER ${CMAKE_BINARY_DIR}/generated/foundation/Tavik_Version.h)
configure_file(${CMAKE_SOURCE_DIR}/src/Tavik/foundation/Tavik_Version.h.in ${TAVIK_VERSION_HEADER} @ONLY)
target_include_directories(tavik PUBLIC $<BUILD_INTERFACE:${CMAKE_BINARY_DIR}/generated/foundation>)
