// Stand-in for the core's bytes-in, bytes-out entry point until it lands in
// app/: the same interface, so the browser build switches over by dropping
// this folder from its include path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ConvertOptions {
  int tagVersion = 2;            // 2 or 3 (/2, /3)
  bool borderCorrection = false; // /B
  bool useGifBackground = false; // /G
  bool optimizeCanvas = false;   // /C
  bool trueTiming = false;       // /T
};

struct BytesResult {
  bool ok = true;              // false: no movie could be made; error says why
  std::vector<uint8_t> movie;  // the complete SWF file
  std::string warning;         // "" or what the command line prints as "Warning: INPUT: <warning>"
  std::string error;
};

BytesResult ConvertGifBytes(const uint8_t* gif, size_t size, const ConvertOptions& options);
