// The zlib-compressed, colour-mapped bitmap tag of one frame.
#pragma once

struct FrameImage;

// DefineBitsLossless for an RGB palette, DefineBitsLossless2 for RGBA. On a
// zlib failure nothing is spooled.
void WriteBitsLossless(const FrameImage& frame, int compressionLevel);
