// Points the body spool at a scratch file for the life of the object, so a
// test can read back exactly what the tag writers spooled.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "swf/Spool.h"

class SpoolCapture {
 public:
  SpoolCapture() : file_(std::tmpfile()) { AttachSpool(file_); }
  ~SpoolCapture() {
    AttachSpool(nullptr);
    std::fclose(file_);
  }
  SpoolCapture(const SpoolCapture&) = delete;
  SpoolCapture& operator=(const SpoolCapture&) = delete;

  std::vector<uint8_t> Bytes() const {
    FlushSpool();
    const long end = std::ftell(file_);
    std::vector<uint8_t> bytes(static_cast<size_t>(end));
    std::rewind(file_);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file_);
    bytes.resize(got);
    std::fseek(file_, 0, SEEK_END);
    return bytes;
  }

 private:
  std::FILE* file_;
};
