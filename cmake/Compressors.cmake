# libdeflate and zopfli, the compressors of /Z. Native Linux builds link
# Debian's libraries; where Debian has none for the target (Windows, the
# browser), LIBDEFLATE_SOURCE_DIR and ZOPFLI_SOURCE_DIR name Debian's
# unpacked sources of the same versions, compiled in here, so that every
# build writes the same /Z movies. Sets:
#   MOVITRA_COMPRESSOR_LINK     what the core's targets link
#   MOVITRA_COMPRESSOR_OBJECTS  objects to add to every library and program
#                               that holds the core (empty when linked)
#   MOVITRA_COMPRESSORS_BUILT_IN
if(LIBDEFLATE_SOURCE_DIR OR ZOPFLI_SOURCE_DIR)
  if(NOT EXISTS "${LIBDEFLATE_SOURCE_DIR}/libdeflate.h")
    message(FATAL_ERROR "LIBDEFLATE_SOURCE_DIR=${LIBDEFLATE_SOURCE_DIR} holds no libdeflate.h")
  endif()
  if(NOT EXISTS "${ZOPFLI_SOURCE_DIR}/src/zopfli/zopfli.h")
    message(FATAL_ERROR "ZOPFLI_SOURCE_DIR=${ZOPFLI_SOURCE_DIR} holds no src/zopfli/zopfli.h")
  endif()
  enable_language(C)
  # Compression only: no decompressor, no gzip layer.
  add_library(movitra_libdeflate OBJECT
    ${LIBDEFLATE_SOURCE_DIR}/lib/deflate_compress.c ${LIBDEFLATE_SOURCE_DIR}/lib/zlib_compress.c
    ${LIBDEFLATE_SOURCE_DIR}/lib/adler32.c ${LIBDEFLATE_SOURCE_DIR}/lib/utils.c
    ${LIBDEFLATE_SOURCE_DIR}/lib/x86/cpu_features.c ${LIBDEFLATE_SOURCE_DIR}/lib/arm/cpu_features.c)
  target_include_directories(movitra_libdeflate PRIVATE ${LIBDEFLATE_SOURCE_DIR})
  set(zopfli_sources blocksplitter cache deflate hash katajainen lz77 squeeze tree util zlib_container
    gzip_container zopfli_lib)
  list(TRANSFORM zopfli_sources PREPEND ${ZOPFLI_SOURCE_DIR}/src/zopfli/)
  list(TRANSFORM zopfli_sources APPEND .c)
  add_library(movitra_zopfli OBJECT ${zopfli_sources})
  foreach(library movitra_libdeflate movitra_zopfli)
    # Their own code, built as their makers build it: -O2, no warnings of
    # ours.
    target_compile_options(${library} PRIVATE -O2 -w)
    set_target_properties(${library} PROPERTIES POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET hidden)
  endforeach()
  add_library(movitra_compressor_headers INTERFACE)
  target_include_directories(movitra_compressor_headers INTERFACE ${LIBDEFLATE_SOURCE_DIR} ${ZOPFLI_SOURCE_DIR}/src)
  set(MOVITRA_COMPRESSOR_LINK $<BUILD_INTERFACE:movitra_compressor_headers>)
  set(MOVITRA_COMPRESSOR_OBJECTS $<TARGET_OBJECTS:movitra_libdeflate> $<TARGET_OBJECTS:movitra_zopfli>)
  set(MOVITRA_COMPRESSORS_BUILT_IN ON)
else()
  list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
  find_package(Libdeflate REQUIRED)
  find_package(Zopfli REQUIRED)
  set(MOVITRA_COMPRESSOR_LINK Libdeflate::Libdeflate Zopfli::Zopfli)
  set(MOVITRA_COMPRESSOR_OBJECTS)
  set(MOVITRA_COMPRESSORS_BUILT_IN OFF)
endif()
