# Finds libuuid (util-linux), which ships neither a CMake package nor, on every
# system, a pkg-config file: defines LibUUID::LibUUID. Used by the build and
# installed with the Tavik package, whose config finds it again through
# find_dependency(LibUUID).
find_path(LibUUID_INCLUDE_DIR uuid/uuid.h)
find_library(LibUUID_LIBRARY uuid)
mark_as_advanced(LibUUID_INCLUDE_DIR LibUUID_LIBRARY)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(LibUUID REQUIRED_VARS LibUUID_LIBRARY LibUUID_INCLUDE_DIR)

if(LibUUID_FOUND AND NOT TARGET LibUUID::LibUUID)
  add_library(LibUUID::LibUUID UNKNOWN IMPORTED)
  set_target_properties(LibUUID::LibUUID PROPERTIES
    IMPORTED_LOCATION "${LibUUID_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${LibUUID_INCLUDE_DIR}")
endif()
