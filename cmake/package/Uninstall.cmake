# `cmake --build <build> --target uninstall` (and `make uninstall`): removes
# every file that the build's latest `cmake --install` wrote, as its install
# manifest lists them, then the folders of the package's own (include/Tavik
# and what it holds, lib/cmake/Tavik) once they are empty. Folders that other
# packages share (include, lib, lib/pkgconfig) stay.
# Usage: cmake -DTAVIK_INSTALL_MANIFEST=<build>/install_manifest.txt -P Uninstall.cmake
if(NOT EXISTS "${TAVIK_INSTALL_MANIFEST}")
  message(STATUS "Nothing to uninstall: ${TAVIK_INSTALL_MANIFEST} is missing (no `cmake --install` of this build since the last uninstall)")
  return()
endif()
file(STRINGS "${TAVIK_INSTALL_MANIFEST}" files)
set(folders)
foreach(file IN LISTS files)
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    message(STATUS "Uninstalling: ${file}")
    file(REMOVE "${file}")
    if(IS_SYMLINK "${file}" OR EXISTS "${file}")
      message(FATAL_ERROR "Could not remove ${file}")
    endif()
  else()
    message(STATUS "Already gone: ${file}")
  endif()
  get_filename_component(folder "${file}" DIRECTORY)
  list(APPEND folders "${folder}")
endforeach()
# The package's own folders: include/Tavik and what it holds, and
# lib/cmake/Tavik (a folder of the prefix's own above them that happens to be
# named Tavik is not one); the deepest first, so that a folder empties before
# its parent is looked at.
list(REMOVE_DUPLICATES folders)
set(owned)
foreach(folder IN LISTS folders)
  if(folder MATCHES "^(.*/include/Tavik)(/.*)?$")
    set(top "${CMAKE_MATCH_1}")
    while(NOT folder STREQUAL top)
      list(APPEND owned "${folder}")
      get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
    list(APPEND owned "${top}")
  elseif(folder MATCHES "/cmake/Tavik$")
    list(APPEND owned "${folder}")
  endif()
endforeach()
list(REMOVE_DUPLICATES owned)
list(SORT owned ORDER DESCENDING)
foreach(folder IN LISTS owned)
  file(GLOB left "${folder}/*")
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}" AND NOT left)
    file(REMOVE_RECURSE "${folder}")
  endif()
endforeach()
file(REMOVE "${TAVIK_INSTALL_MANIFEST}")
