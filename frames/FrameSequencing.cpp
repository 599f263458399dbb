// Turns each decoded GIF image into the tags of its movie frames. A frame's
// bitmap may be compressed on another thread while the reader goes on; its
// tags reach the spool in image order all the same.
#include <algorithm>

#include "gif/GifConverter.h"

namespace {

constexpr int kFullTable = 256;

// Bitmaps smaller than this are compressed by the reader at once: handing
// them over would cost more than it saves.
constexpr size_t kSmallestHandedOver = 64 * 1024;

// The highest colour index in a rectangle of screen rows.
int HighestIndex(const uint8_t* pixels, size_t stride, int left, int top, int width, int height) {
  uint8_t highest = 0;
  for (int row = top; row < top + height; ++row) {
    const uint8_t* p = pixels + static_cast<size_t>(row) * stride + left;
    for (int x = 0; x < width; ++x) highest = std::max(highest, p[x]);
  }
  return highest;
}

}  // namespace

void CGifConverter::PendingFrame::Compress(int level, Deflater& deflater) {
  try {
    outcome = CompressBitmap(frame, level, deflater, bitmap) ? kCompressed : kZlibFailed;
  } catch (const std::bad_alloc&) {
    outcome = kOutOfMemory;
  }
  frame.Release();
  done.store(true, std::memory_order_release);
}

bool CGifConverter::ConvertImage() {
  const int n = nextCharacterId;
  const int tableSize = colorBits == 0 ? 1 : 1 << colorBits;

  // Indices the colour table lacks still name colours of the bitmap: opaque
  // black ones behind the table (its buffer is zero there), so the bitmap's
  // table covers every index it holds. Some files paint with such an index
  // on purpose, declared transparent.
  int colorCount = tableSize;
  if (tableSize < kFullTable) {
    colorCount = std::max(colorCount, 1 + HighestIndex(pixels, ScreenStride(), imageLeft, imageTop,
                                                       ClippedExtent(imageLeft, imageWidth, screenWidth),
                                                       ClippedExtent(imageTop, imageHeight, screenHeight)));
  }

  // A transparent index the bitmap's table cannot hold is ignored, as if
  // the GIF had not declared it.
  int kept = 0;
  for (int i = 0; i < transparentCount; ++i) {
    if (transparentIndices[i] < colorCount) transparentIndices[kept++] = transparentIndices[i];
  }
  transparentCount = kept;

  // The border needs a transparent index: the first one past the table, when
  // there is one. A full table leaves none, for the rest of the file.
  if (transparentCount == 0 && borderCorrection) {
    if (colorCount < kFullTable) {
      transparentIndices[0] = static_cast<uint8_t>(colorCount);
      transparentCount = 1;
      ++colorCount;
    } else {
      borderCorrection = false;
    }
  }

  const int trimIndex = useGifBackground ? backgroundIndex : -1;
  const bool prepared = PrepareFrameImage(trimIndex, optimizeCanvas ? 1 : 0, borderCorrection ? 1 : 0, pixels,
                                          colorTable, colorCount, transparentIndices, transparentCount, screenWidth,
                                          screenHeight, frame, imageLeft, imageTop, imageWidth, imageHeight, n);
  if (!prepared) return false;

  auto pending = std::make_unique<PendingFrame>();
  pending->characterId = n;
  pending->showFrames = timing.FramesFor(delay);
  pending->removeAfter = disposal == 2 || disposal == 3;
  pending->drawn = frame.width > 0 && frame.height > 0;
  pending->frame = std::move(frame);
  frame = FrameImage();
  if (pending->drawn) BuildShapeSpec(pending->frame, pending->shape);
  delay = disposal = transparentCount = 0;
  nextCharacterId += 2;
  if (imagesCounter != nullptr) ++*imagesCounter;
  Submit(std::move(pending));
  return !stopped;
}

void CGifConverter::Submit(std::unique_ptr<PendingFrame> pending) {
  PendingFrame& p = *pending;
  // Frames in flight are bounded, so that memory is: one per other thread
  // busy compressing, and one done and waiting for those before it.
  if (framesInFlight.size() > static_cast<size_t>(workers.Threads())) {
    workers.HelpUntil([this] { return framesInFlight.front()->done.load(std::memory_order_acquire); }, deflater);
    WriteFinishedFrames(false);
  }
  framesInFlight.push_back(std::move(pending));
  if (!p.drawn) {
    p.done = true;
  } else {
    // What the frame holds while in flight: its own copy of the pixels, and
    // at most about as much again of compressed data.
    const uint64_t payload = p.frame.PayloadSize();
    const uint64_t need = 2 * payload + 1024;
    bool handedOver = false;
    if (workers.Threads() > 1 && payload >= kSmallestHandedOver && workers.TryReserve(need)) {
      // Without memory to hand it over the reader compresses it itself: the
      // screen still holds its rows.
      try {
        p.frame.OwnPixels();  // the next image overwrites the screen
        const int level = compressionLevel;
        workers.Post([&p, level](Deflater& d) { p.Compress(level, d); });
        handedOver = true;
        p.reserved = need;
      } catch (const std::bad_alloc&) {
        workers.Release(need);
      }
    }
    if (!handedOver) p.Compress(compressionLevel, deflater);
  }
  WriteFinishedFrames(false);
}

void CGifConverter::WriteFinishedFrames(bool wait) {
  while (!framesInFlight.empty()) {
    PendingFrame& front = *framesInFlight.front();
    if (wait) {
      workers.HelpUntil([&front] { return front.done.load(std::memory_order_acquire); }, deflater);
    } else if (!front.done.load(std::memory_order_acquire)) {
      return;
    }
    // After a failure nothing more is written, but every frame handed over
    // is waited for: its task still refers to it.
    if (!stopped) WriteFrameTags(front);
    workers.Release(front.reserved);
    framesInFlight.pop_front();
  }
}

void CGifConverter::WriteFrameTags(PendingFrame& p) {
  if (p.outcome == PendingFrame::kOutOfMemory) {
    stopped = true;  // ends the file like a screen buffer that cannot be had
    OutOfMemory((p.characterId + 1) / 2);
    return;
  }
  if (p.outcome == PendingFrame::kZlibFailed) Problem("its bitmap could not be compressed", (p.characterId + 1) / 2);
  // A frame with nothing to show, or whose bitmap could not be compressed,
  // still takes its time on the stage.
  const bool drawn = p.drawn && p.outcome == PendingFrame::kCompressed;
  const int n = p.characterId;
  if (drawn) {
    canvasWidth = std::max(canvasWidth, p.frame.x + p.frame.width);
    canvasHeight = std::max(canvasHeight, p.frame.y + p.frame.height);
    WriteBitsLossless(spool, p.frame, p.bitmap);
    WriteDefineShape(spool, p.frame, p.shape);
    if (tagVersion == 3) {
      WritePlaceObject2(spool, n);
    } else {
      WritePlaceObject(spool, n);
    }
  }
  p.bitmap = CompressedBitmap();
  for (int k = 0; k < p.showFrames && !spool.Failed(); ++k) {
    WriteShowFrame(spool);
    ++frameCount;
  }
  if (drawn && p.removeAfter) WriteRemoveObject(spool, n);
  // A movie that cannot be written whole is not worth converting further.
  if (spool.Failed()) stopped = true;
}

void CGifConverter::FinishFrames() { WriteFinishedFrames(true); }
