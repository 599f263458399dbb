// Every limit the converter keeps, in one place, each with its reason and
// what reaching it does. Some come from the movie format's fields; the
// others bound the work and memory that a small (possibly hostile) file can
// ask for. Below them, the tuning constants: they change how fast a
// conversion runs or how much memory it holds, never what it writes.
//
// What reaching a limit does:
// - kMaxScreenPixels, kMaxFilePixels, kMaxImages: the file's conversion
//   ends before the image concerned, with a warning; the movie holds what
//   came before it.
// - kMaxFrameCount, kMaxBitmapSide, kMaxEdgeTwips, kMaxTransparentIndices,
//   kMaxFramesPerImage, the frame rate range: the movie is written all the
//   same, the field or list clamped as described.
// - kMaxFileLength: the movie cannot be written; its job fails
//   ("Error: cannot write OUTPUT: File too large", exit code 5).
// - kMaxThreads, kMaxMemoryBudget: settings beyond them are not taken.
#pragma once

#include <cstddef>
#include <cstdint>

namespace movitra {

namespace limits {

// A GIF screen of more than 2^28 pixels (256 MiB of screen buffer) ends the
// file at its first image: a few header bytes must not claim gigabytes.
constexpr int kMaxScreenPixelsLog2 = 28;
constexpr uint64_t kMaxScreenPixels = uint64_t{1} << kMaxScreenPixelsLog2;

// The sum over a file's images of each image's area clipped to the screen.
// No real animation comes near 16 Gpx, while one of 13-byte screen-sized
// images of an empty 16384 x 16384 screen would otherwise cost hours. An
// image that would pass it ends the file before that image.
constexpr int kMaxFilePixelsLog2 = 34;
constexpr uint64_t kMaxFilePixels = uint64_t{1} << kMaxFilePixelsLog2;

// Character ids are 16-bit and every image takes two (bitmap, shape): the
// last image to get a bitmap id is 65533, its shape 65534. 65535 is kept for
// the fill style that draws nothing.
constexpr int kLastBitmapId = 65533;
constexpr int kMaxImages = (kLastBitmapId + 1) / 2;  // 32767

// Graphic control extensions before one image each add their transparent
// index; a list of more than the 256 possible indices says nothing new, so
// the later ones are dropped.
constexpr int kMaxTransparentIndices = 256;

// The header's frame count is 16-bit; longer movies say 65535.
constexpr int kMaxFrameCount = 65535;

// The header's file length is 32-bit: a longer movie cannot be written.
constexpr uint64_t kMaxFileLength = UINT32_MAX;

// Bitmap width and height fields are 16-bit: a frame that would pass 65535
// with its border ring gets none.
constexpr int kMaxBitmapSide = 65535;

// A straight edge's delta is a field of at most 17 bits: longer edges are
// written as several edges in the same direction.
constexpr int32_t kMaxEdgeTwips = 65535;

// With the GIF's own timing an image gets at most 2^30 frames, so that its
// count stays an int; the longest GIF delay at the fastest rate needs far
// fewer (655.35 s at 50 frames a second: 32768).
constexpr uint64_t kMaxFramesPerImage = uint64_t{1} << 30;

// The frame rate with the GIF's own timing, in 8.8 fixed point: from 1 to 50
// frames a second. No delays ask for more (the shortest that counts is 2
// hundredths), and at least one frame a second keeps every image within a
// second of its time however odd the delays.
constexpr uint64_t kMinFrameRate = 256;
constexpr uint64_t kMaxFrameRate = 50 * 256;

// MOVITRA_THREADS from 1 to 1024: far more threads than cores only cost
// memory; other values are reported and the default used.
constexpr int kMaxThreads = 1024;

// Screens and frames in flight share a budget of half the physical memory,
// at most 2 GiB, so that a batch never pushes the machine into swapping.
constexpr uint64_t kMaxMemoryBudget = uint64_t{2} << 30;

}  // namespace limits

// Tuning: how the work is split, never what is written.
namespace tuning {

// What a file holds besides its screen and frames (reader buffers, the LZW
// tables, the spool's memory), counted against the memory budget when the
// file is admitted.
constexpr uint64_t kAdmissionReserve = uint64_t{16} << 20;

// Bitmaps smaller than this are compressed by the reader at once: handing
// them to another thread would cost more than it saves.
constexpr size_t kSmallestHandedOver = 64 * 1024;

// The body spool holds this much in memory before it moves to its file, so
// that small movies never touch the disk.
constexpr size_t kSpoolHeldInMemory = size_t{64} << 10;

// A GIF read from standard input ("-") is held in memory up to this size,
// beyond it in a private temporary file, so that /T can read it twice.
constexpr size_t kStandardInputHeldInMemory = size_t{64} << 20;

// A file's images are decoded on the workers ahead of the reader only with
// this many threads: with fewer, the one or two besides the reader are
// busy compressing, and decoding on them only delays that.
constexpr int kDecodeAheadThreads = 3;

// ... and only when its images cover this many pixels on average: handing
// over an image costs about as much as decoding 20,000 of its pixels, and
// small ones decode as fast as they could be handed over.
constexpr uint64_t kDecodeAheadImagePixels = 65536;

// ... and only for a file of this size or more (smaller files are small
// animations or stills, where the pass that outlines the file would cost
// more than it gains).
constexpr uint64_t kDecodeAheadSmallestFile = uint64_t{256} << 10;

}  // namespace tuning

}  // namespace movitra
