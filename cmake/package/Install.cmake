# What `cmake --install` puts under its prefix, in the GNU layout:
#   include/Tavik/<folder>/  the core's headers, one folder per subsystem as in
#                            src/Tavik, and the generated KQM parser's headers
#                            in kqm/ (the KQM headers include them); in
#                            storage/, the bundled SQLite's interface under the
#                            core's names (Tavik_SQLiteLibrary.h);
#   lib/                     libtavik.a and the SQLite it is built with,
#                            libtavik_sqlite3.a;
#   lib/cmake/Tavik/         the CMake package (Tavik::tavik);
#   lib/pkgconfig/tavik.pc   the same for pkg-config.
# Everything installed names its folders relative to where it lies, so that the
# prefix can be moved. The headers include one another by bare name, as in the
# build: every header folder is on the include path of a user of the package.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TAVIK_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tavik)
set(TAVIK_INSTALL_INCLUDE_FOLDERS ${CMAKE_INSTALL_INCLUDEDIR})
foreach(folder ${TAVIK_CORE_FOLDERS})
  get_filename_component(name ${folder} NAME)
  list(APPEND TAVIK_INSTALL_INCLUDE_FOLDERS ${CMAKE_INSTALL_INCLUDEDIR}/Tavik/${name})
endforeach()
target_include_directories(tavik PUBLIC "$<INSTALL_INTERFACE:${TAVIK_INSTALL_INCLUDE_FOLDERS}>")

install(DIRECTORY ${CMAKE_SOURCE_DIR}/src/Tavik/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/Tavik
        FILES_MATCHING PATTERN "*.h")
install(FILES ${KQM_GENERATED_HEADERS} ${KQM_RUNTIME_HEADER} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/Tavik/kqm)
install(FILES ${TAVIK_VERSION_HEADER} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/Tavik/foundation)
install(FILES ${TAVIK_SQLITE_INTERFACE_HEADER} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/Tavik/storage)

install(TARGETS tavik tavik_sqlite3 EXPORT TavikTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The line tables of the build (-g1) name the folders it compiled in, and ccache
# may hand over objects compiled in another clone's folders: the installed
# archives keep their symbols and lose their debugging sections.
if(NOT CMAKE_STRIP)
  message(FATAL_ERROR "No strip tool: the installed archives would keep the build's folders in their line tables")
endif()
foreach(target tavik tavik_sqlite3)
  install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:${target}>\"
                  COMMAND_ERROR_IS_FATAL ANY)")
endforeach()
install(EXPORT TavikTargets NAMESPACE Tavik:: DESTINATION ${TAVIK_INSTALL_CMAKEDIR})

set(TAVIK_NLOHMANN_JSON_VERSION ${nlohmann_json_VERSION})
set(TAVIK_ANTLR4_RUNTIME_VERSION ${antlr4-runtime_VERSION})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TavikConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/package/TavikConfig.cmake
                              INSTALL_DESTINATION ${TAVIK_INSTALL_CMAKEDIR}
                              NO_SET_AND_CHECK_MACRO)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/TavikConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/TavikConfig.cmake
              ${CMAKE_BINARY_DIR}/package/TavikConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/TavikAntlr4Runtime.cmake
              ${CMAKE_CURRENT_LIST_DIR}/FindLibUUID.cmake
        DESTINATION ${TAVIK_INSTALL_CMAKEDIR})

# pkg-config: the prefix is found from the file's own folder (${pcfiledir}).
file(RELATIVE_PATH TAVIK_PC_PREFIX_FROM_PCFILEDIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" TAVIK_PC_PREFIX_FROM_PCFILEDIR "${TAVIK_PC_PREFIX_FROM_PCFILEDIR}")
set(TAVIK_PC_CFLAGS)
foreach(folder ${TAVIK_INSTALL_INCLUDE_FOLDERS})
  string(APPEND TAVIK_PC_CFLAGS "-I\${prefix}/${folder} ")
endforeach()
# As a system folder, as CMake passes it: its headers are not warning-free.
string(APPEND TAVIK_PC_CFLAGS "-isystem ${ANTLR4_INCLUDE_DIR}")
set(TAVIK_PC_SYSTEM_LIBS)
foreach(lib ${CMAKE_DL_LIBS} m rt)
  string(APPEND TAVIK_PC_SYSTEM_LIBS " -l${lib}")
endforeach()
string(STRIP "${TAVIK_PC_SYSTEM_LIBS}" TAVIK_PC_SYSTEM_LIBS)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tavik.pc.in ${CMAKE_BINARY_DIR}/package/tavik.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/tavik.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# `make uninstall`: what the latest `cmake --install` of this build wrote, from
# its install manifest (cmake/package/Uninstall.cmake).
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DTAVIK_INSTALL_MANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -P ${CMAKE_CURRENT_LIST_DIR}/Uninstall.cmake
  COMMENT "Removing what the latest cmake --install of ${CMAKE_BINARY_DIR} wrote"
  VERBATIM)
