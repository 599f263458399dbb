# libmovitra: the C API (include/movitra/movitra.h, lib/) over the core's
# objects, as a shared library exporting only movitra_* and as a static one;
# installed with its pkg-config file and CMake package.
include(CMakePackageConfigHelpers)

set(MOVITRA_LIBRARY_SOURCES lib/Movitra.cpp $<TARGET_OBJECTS:movitra_objects> ${MOVITRA_COMPRESSOR_OBJECTS})
add_library(movitra SHARED ${MOVITRA_LIBRARY_SOURCES})
add_library(movitra_static STATIC ${MOVITRA_LIBRARY_SOURCES})
foreach(library movitra movitra_static)
  target_include_directories(${library}
    PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${library} PRIVATE MOVITRA_BUILDING MOVITRA_VERSION="${PROJECT_VERSION}")
  target_compile_options(${library} PRIVATE ${MOVITRA_STRICT_WARNINGS})
  target_link_libraries(${library} PRIVATE ZLIB::ZLIB ${MOVITRA_COMPRESSOR_LINK} Threads::Threads)
  set_target_properties(${library} PROPERTIES OUTPUT_NAME movitra CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON POSITION_INDEPENDENT_CODE ON)
endforeach()
set_target_properties(movitra PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
# Windows programs that link the static library ask for no DLL imports.
target_compile_definitions(movitra_static INTERFACE MOVITRA_STATIC)
if(WIN32)
  # movitra.dll beside libmovitra.dll.a, its exports listed in the .def.
  target_sources(movitra PRIVATE lib/movitra.def)
  set_target_properties(movitra PROPERTIES PREFIX "" IMPORT_PREFIX "lib" RUNTIME_OUTPUT_NAME movitra)
else()
  target_link_options(movitra PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/lib/movitra.map)
  # Under clang's sanitizers the runtime comes with the program that loads
  # the library, so the library itself is left with undefined references.
  if(NOT MOVITRA_SANITIZE AND NOT MOVITRA_TSAN AND NOT MOVITRA_FUZZ)
    target_link_options(movitra PRIVATE -Wl,--no-undefined)
  endif()
  set_property(TARGET movitra APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/lib/movitra.map)
endif()

install(TARGETS movitra EXPORT MovitraTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(TARGETS movitra_static EXPORT MovitraTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES include/movitra/movitra.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/movitra COMPONENT development)

set(MOVITRA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Movitra)
install(EXPORT MovitraTargets NAMESPACE Movitra:: DESTINATION ${MOVITRA_CMAKE_DIR} COMPONENT development)
configure_package_config_file(lib/MovitraConfig.cmake.in ${PROJECT_BINARY_DIR}/MovitraConfig.cmake
  INSTALL_DESTINATION ${MOVITRA_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/MovitraConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/MovitraConfig.cmake ${PROJECT_BINARY_DIR}/MovitraConfigVersion.cmake
  DESTINATION ${MOVITRA_CMAKE_DIR} COMPONENT development)
if(NOT MOVITRA_COMPRESSORS_BUILT_IN)
  # The package's own find modules for the compressors the static library
  # needs, which have no CMake packages of their own.
  install(FILES cmake/FindLibdeflate.cmake cmake/FindZopfli.cmake DESTINATION ${MOVITRA_CMAKE_DIR}
    COMPONENT development)
endif()

# cmake --install's .pc finds the prefix from where the file lies, so that a
# tree unpacked anywhere works (the Debian package has one of its own,
# cmake/Packages.cmake).
file(RELATIVE_PATH MOVITRA_PC_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" MOVITRA_PC_PREFIX "\${pcfiledir}/${MOVITRA_PC_PREFIX}")
configure_file(lib/movitra.pc.in ${PROJECT_BINARY_DIR}/movitra.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/movitra.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT pkgconfig)
