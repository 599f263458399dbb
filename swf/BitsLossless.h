// The zlib-compressed, colour-mapped bitmap tag of one frame.
#pragma once

struct FrameImage;

// DefineBitsLossless for an RGB palette, DefineBitsLossless2 for RGBA. On a
// zlib failure nothing is spooled and the result is false: the frame then
// has no bitmap to show.
bool WriteBitsLossless(const FrameImage& frame, int compressionLevel);
