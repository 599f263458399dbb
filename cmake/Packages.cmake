# Installing, and the Debian packages: movitrax (the program), libmovitra1
# (the shared library) and libmovitra-dev (header, static library, .so link,
# pkg-config and CMake files, movitra(3)). cmake --install gives the plain
# tree; the packages take man pages and changelogs gzipped, the licence as
# each one's copyright file, and a .pc that names the system's folders as
# they are (prefix=/usr), as Debian asks.
set(MOVITRA_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
configure_file(docs/movitrax.1.in ${PROJECT_BINARY_DIR}/movitrax.1 @ONLY)
configure_file(docs/movitra.3.in ${PROJECT_BINARY_DIR}/movitra.3 @ONLY)
set(MOVITRA_GZIPPED movitrax.1.gz movitra.3.gz changelog.gz)
add_custom_command(
  OUTPUT ${MOVITRA_GZIPPED}
  COMMAND gzip -9n -c ${PROJECT_BINARY_DIR}/movitrax.1 > ${PROJECT_BINARY_DIR}/movitrax.1.gz
  COMMAND gzip -9n -c ${PROJECT_BINARY_DIR}/movitra.3 > ${PROJECT_BINARY_DIR}/movitra.3.gz
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/docs/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/movitrax.1 ${PROJECT_BINARY_DIR}/movitra.3 ${PROJECT_SOURCE_DIR}/docs/changelog
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  VERBATIM)
add_custom_target(movitrax_debian_docs ALL DEPENDS ${MOVITRA_GZIPPED})

install(TARGETS movitrax RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${PROJECT_BINARY_DIR}/movitrax.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT docs)
install(FILES ${PROJECT_BINARY_DIR}/movitra.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT docs)
install(FILES README.md LICENSE docs/library.md DESTINATION ${MOVITRA_DOCDIR}/movitrax COMPONENT docs)

# Each package's own documents.
install(FILES ${PROJECT_BINARY_DIR}/movitrax.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT program-debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_BINARY_DIR}/movitra.3.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
  COMPONENT development-debian EXCLUDE_FROM_ALL)
install(FILES README.md DESTINATION ${MOVITRA_DOCDIR}/movitrax COMPONENT program-debian EXCLUDE_FROM_ALL)
install(FILES docs/library.md DESTINATION ${MOVITRA_DOCDIR}/libmovitra-dev COMPONENT development-debian EXCLUDE_FROM_ALL)
# So that pkg-config drops the folders as the system's own, as it does those
# of every -dev package: --cflags prints nothing, --libs -lmovitra alone.
set(MOVITRA_PC_PREFIX ${CPACK_PACKAGING_INSTALL_PREFIX})
configure_file(lib/movitra.pc.in ${PROJECT_BINARY_DIR}/debian/movitra.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/debian/movitra.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development-debian EXCLUDE_FROM_ALL)
foreach(package movitrax libmovitra1 libmovitra-dev)
  set(component program-debian)
  if(package STREQUAL "libmovitra1")
    set(component library-debian)
  elseif(package STREQUAL "libmovitra-dev")
    set(component development-debian)
  endif()
  install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${MOVITRA_DOCDIR}/${package}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
  install(FILES LICENSE DESTINATION ${MOVITRA_DOCDIR}/${package} RENAME copyright
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_PACKAGE_NAME movitrax)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Movitra maintainers <maintainers@movitra.invalid>")
# Each package's description holds its own summary line.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY IGNORE)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENTS_ALL program program-debian library library-debian development development-debian)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_MOVITRAX_PACKAGE_NAME movitrax)
set(CPACK_DEBIAN_MOVITRAX_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_MOVITRAX_DESCRIPTION "convert animated and static GIF images into SWF movies
movitrax turns every GIF file that a file name or wildcard names into an
uncompressed SWF movie beside it. Each GIF image becomes a lossless bitmap
shown for its delay; transparency and disposal are kept. The movies play in
any Flash player, Ruffle included.")

set(CPACK_DEBIAN_LIBMOVITRA1_PACKAGE_NAME libmovitra1)
set(CPACK_DEBIAN_LIBMOVITRA1_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# libc's ldconfig trigger; scripts/build-packages takes out the maintainer
# scripts that CPack adds to call ldconfig itself.
set(CPACK_DEBIAN_LIBMOVITRA1_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_DEBIAN_LIBMOVITRA1_DESCRIPTION "library to convert GIF images into SWF movies
libmovitra converts animated and static GIF images into SWF movies, in
memory or from file to file, as the movitrax program does.
.
This package holds the shared library.")

set(CPACK_DEBIAN_LIBMOVITRA-DEV_PACKAGE_NAME libmovitra-dev)
set(CPACK_DEBIAN_LIBMOVITRA-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBMOVITRA-DEV_PACKAGE_DEPENDS "libmovitra1 (= ${PROJECT_VERSION}), zlib1g-dev, libdeflate-dev, libzopfli-dev")
set(CPACK_DEBIAN_LIBMOVITRA-DEV_DESCRIPTION "library to convert GIF images into SWF movies (development files)
libmovitra converts animated and static GIF images into SWF movies, in
memory or from file to file, as the movitrax program does.
.
This package holds the header, the static library, and the pkg-config and
CMake files to build against it.")

include(CPack)
cpack_add_component_group(movitrax)
cpack_add_component_group(libmovitra1)
cpack_add_component_group(libmovitra-dev)
cpack_add_component(program GROUP movitrax)
cpack_add_component(program-debian GROUP movitrax)
cpack_add_component(library GROUP libmovitra1)
cpack_add_component(library-debian GROUP libmovitra1)
cpack_add_component(development GROUP libmovitra-dev)
cpack_add_component(development-debian GROUP libmovitra-dev)
