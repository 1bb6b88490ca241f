# The module's core run under an embedded interpreter: the GoogleTest suite
# that needs Python objects from C++, and the conversion benchmark. Both link
# the module's objects as a static library together with libpython.
if(NOT TAVIK_PYTHON OR NOT (BUILD_TESTING OR TARGET bench_python OR TARGET bench_python_structure))
  return()
endif()
find_package(Python3 REQUIRED COMPONENTS Development.Embed)

add_library(kqtavik_embedded STATIC $<TARGET_OBJECTS:kqtavik_objects>)
target_include_directories(kqtavik_embedded PUBLIC ${TAVIK_MODULE_FOLDERS})
target_link_libraries(kqtavik_embedded PUBLIC tavik Python3::Python)

if(BUILD_TESTING) # to the end of the tests
file(GLOB TAVIK_PYTHON_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/cpp/python/*.cpp)
add_executable(tavik_python_tests ${TAVIK_PYTHON_TEST_SOURCES})
# Test code at -O0, as for tavik_tests (cmake/CI.cmake).
target_compile_options(tavik_python_tests PRIVATE ${TAVIK_WARNINGS} -O0)
target_link_libraries(tavik_python_tests PRIVATE kqtavik_embedded GTest::gtest GTest::gtest_main GTest::gmock)
if(TAVIK_SANITIZE)
  # The module's objects are instrumented, the interpreter is not. With its own
  # allocator off, every Python object comes from malloc, so that the sanitizer
  # sees wrapper and iterator lifetimes; the interpreter keeps objects alive
  # until exit, so leaks are not counted. One process runs the whole suite.
  target_compile_options(tavik_python_tests PRIVATE ${TAVIK_SANITIZE_TEST_FLAGS})
  add_test(NAME tavik_python_tests COMMAND tavik_python_tests)
  set_tests_properties(tavik_python_tests PROPERTIES ENVIRONMENT "PYTHONMALLOC=malloc;ASAN_OPTIONS=detect_leaks=0")
else()
  gtest_discover_tests(tavik_python_tests DISCOVERY_TIMEOUT 60)
endif()
endif() # BUILD_TESTING

if(TARGET bench_python)
  target_link_libraries(bench_python PRIVATE kqtavik_embedded)
endif()
if(TARGET bench_python_structure)
  target_link_libraries(bench_python_structure PRIVATE kqtavik_embedded)
endif()
