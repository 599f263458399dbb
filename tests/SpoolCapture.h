// A body spool in memory, so a test can read back exactly what the tag
// writers spooled.
#pragma once

#include <cstdint>
#include <vector>

#include "swf/Spool.h"

struct SpoolCapture {
  movitra::BodySpool spool;
  std::vector<uint8_t> Bytes() {
    spool.Flush();
    return spool.Held();
  }
};
