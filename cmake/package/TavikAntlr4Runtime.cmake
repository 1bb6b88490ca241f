# The ANTLR 4 runtime as one target, Tavik::antlr4_runtime, after
# find_package(antlr4-runtime): the runtime's own package defines the library
# target antlr4_shared without its include folder, which it sets in
# ANTLR4_INCLUDE_DIR instead. The build and the installed package's config
# (TavikConfig.cmake) both include this file, so that the exported core names
# the target and not a folder of the build machine.
if(NOT TARGET Tavik::antlr4_runtime)
  add_library(Tavik::antlr4_runtime INTERFACE IMPORTED)
  set_target_properties(Tavik::antlr4_runtime PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${ANTLR4_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES antlr4_shared)
endif()
