# kqtavik_testhost: the host extension that the Python tests and the function
# benchmark use. It shares no C symbol with kqtavik: it reaches the module
# through its capsule, and carries its own copy of the core.
if(NOT TAVIK_PYTHON OR NOT (BUILD_TESTING OR TAVIK_BENCH))
  return()
endif()
Python3_add_library(kqtavik_testhost MODULE WITH_SOABI ${CMAKE_SOURCE_DIR}/tests/testhost/kqtavik_testhost.cpp)
target_compile_options(kqtavik_testhost PRIVATE ${TAVIK_WARNINGS})
target_include_directories(kqtavik_testhost PRIVATE ${TAVIK_MODULE_FOLDERS})
target_link_libraries(kqtavik_testhost PRIVATE tavik)
set_target_properties(kqtavik_testhost PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python
                                                  CXX_VISIBILITY_PRESET hidden)
