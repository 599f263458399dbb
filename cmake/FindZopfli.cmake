# zopfli's library (Debian's libzopfli-dev), which has no CMake package of
# its own: the imported target Zopfli::Zopfli.
find_path(Zopfli_INCLUDE_DIR zopfli/zopfli.h)
find_library(Zopfli_LIBRARY zopfli)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Zopfli REQUIRED_VARS Zopfli_LIBRARY Zopfli_INCLUDE_DIR)
if(Zopfli_FOUND AND NOT TARGET Zopfli::Zopfli)
  add_library(Zopfli::Zopfli UNKNOWN IMPORTED)
  set_target_properties(Zopfli::Zopfli PROPERTIES IMPORTED_LOCATION "${Zopfli_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Zopfli_INCLUDE_DIR}")
endif()
mark_as_advanced(Zopfli_INCLUDE_DIR Zopfli_LIBRARY)
