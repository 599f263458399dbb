# The conversion core's sources, relative to the project's root: everything
# but the command line. The native build (CMakeLists.txt) and the browser
# build (web/wasm) both take them from here, so that a file added to the
# core reaches both.
set(MOVITRA_CORE_SOURCES
  base/InputProblem.cpp
  base/Switches.cpp
  base/FrameImage.cpp
  swf/Encoding.cpp
  swf/Spool.cpp
  swf/ControlTags.cpp
  swf/BitsLossless.cpp
  swf/ShapeTag.cpp
  swf/MovieHeader.cpp
  frames/FramePreparation.cpp
  frames/EdgeFinders.cpp
  frames/FrameSequencer.cpp
  frames/FrameTiming.cpp
  frames/DisplayList.cpp
  frames/CompressionLane.cpp
  gif/GifStream.cpp
  gif/GifReader.cpp
  gif/LzwDecoder.cpp
  convert/Convert.cpp
  convert/DecodeAhead.cpp
  convert/GifInput.cpp
  convert/MovieOutput.cpp
)

# What the core needs of the platform: errno words, files read and
# temporary files. The browser build takes the POSIX ones.
if(WIN32)
  set(MOVITRA_PLATFORM_CORE_SOURCES
    platform/win32/WinPath.cpp
    platform/win32/ErrorText.cpp
    platform/win32/TempFile.cpp
    platform/win32/InputFile.cpp
  )
else()
  set(MOVITRA_PLATFORM_CORE_SOURCES
    platform/posix/ErrorText.cpp
    platform/posix/TempFile.cpp
    platform/posix/InputFile.cpp
  )
endif()
