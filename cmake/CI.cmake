# What CI adds to the targets: warnings as errors for the project's own code,
# and a sanitizer build that compiles only what its tests need.

option(TAVIK_WERROR "Treat warnings in the project's own code as errors" OFF)

set(TAVIK_OWN_TARGETS tavik kqtavik_objects kqtavik tavik_tests ${TAVIK_TOOL_TARGETS})
foreach(src ${TAVIK_EXAMPLE_SOURCES} ${TAVIK_BENCH_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  list(APPEND TAVIK_OWN_TARGETS ${name})
endforeach()

if(TAVIK_WERROR)
  foreach(target ${TAVIK_OWN_TARGETS})
    if(TARGET ${target})
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endforeach()
endif()

if(TAVIK_SANITIZE)
  foreach(target ${TAVIK_OWN_TARGETS})
    if(TARGET ${target} AND NOT target STREQUAL "tavik_tests")
      target_compile_options(${target} PRIVATE ${TAVIK_SANITIZE_FLAGS})
    endif()
  endforeach()
  # Test code is checked for memory errors; the undefined-behaviour checks,
  # which double the compile time of its large bodies, instrument the code
  # under test (the core and the module) and not the tests themselves.
  if(TARGET tavik_tests)
    target_compile_options(tavik_tests PRIVATE ${TAVIK_SANITIZE_TEST_FLAGS})
  endif()
  # Only the C++ tests run under the sanitizers: the module, the tools and the
  # examples stay out of the default build.
  foreach(target ${TAVIK_OWN_TARGETS})
    if(TARGET ${target} AND NOT target STREQUAL "tavik" AND NOT target STREQUAL "tavik_tests")
      set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endforeach()
endif()

# Test code compiles at -O0, which takes less than half the time of -O2 for
# its large test bodies; the code under test keeps its build's optimisation.
if(TARGET tavik_tests)
  target_compile_options(tavik_tests PRIVATE -O0)
endif()
