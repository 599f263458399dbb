// The per-file conversion context: reads one GIF file block by block, decodes
// every image into the screen buffer and has each turned into movie tags.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "frames/BitmapWorkers.h"
#include "frames/FrameImage.h"
#include "frames/FrameTiming.h"
#include "gif/GifStream.h"
#include "swf/SwfWriter.h"

class CGifConverter {
 public:
  // The movie body goes to spool; bitmaps are compressed with deflater on
  // this thread, or handed to workers.
  CGifConverter(BodySpool& spool, BitmapWorkers& workers, Deflater& deflater);
  ~CGifConverter();
  CGifConverter(const CGifConverter&) = delete;
  CGifConverter& operator=(const CGifConverter&) = delete;

  // Reads the GIF file (or the GIF in memory) and spools the movie body's
  // tags. Whatever it holds, it returns normally, every frame converted so
  // far spooled.
  void Convert(const std::string& path);
  void Convert(const uint8_t* data, size_t size);

  // Options, set by the job before Convert.
  int tagVersion = 2;  // 2: PlaceObject, 3: PlaceObject2
  bool borderCorrection = false;
  bool useGifBackground = false;
  bool optimizeCanvas = false;
  int compressionLevel = 9;
  bool trueTiming = false;  // the GIF's own timing (a first pass finds the delays)
  // Where to count the images converted and the bytes read, if anywhere.
  std::atomic<uint64_t>* imagesCounter = nullptr;
  std::atomic<uint64_t>* bytesCounter = nullptr;

  // Results, read by the job after Convert.
  int canvasWidth = 18;
  int canvasHeight = 18;
  int frameCount = 0;
  int nextCharacterId = 1;
  FrameTiming timing;  // the movie's frame rate
  // The first problem met in the file, if any: unreadable, not a GIF, cut
  // off, damaged image data, a limit reached ("image 3: ..." where an image
  // is concerned). The movie holds what came before it.
  std::string problem;
  bool outOfMemory = false;  // memory ran out before the file's end

  // What the reader knows of the file and of the current image.
  int screenWidth = 0;
  int screenHeight = 0;
  int backgroundIndex = 0;
  // The colour table of the current image: its local table, else the global
  // one; entries past its size are zero. colorBits 0: neither exists, and the
  // table is one zero entry.
  const uint8_t* colorTable = globalColorTable;
  int colorBits = 0;
  uint8_t transparentIndices[256] = {};
  int transparentCount = 0;
  int delay = 0;  // hundredths of a second
  int disposal = 0;
  int imageLeft = 0;
  int imageTop = 0;
  int imageWidth = 0;  // as declared; the decoder clips to the screen
  int imageHeight = 0;
  bool interlaced = false;
  uint8_t* pixels = nullptr;  // screen buffer: screenHeight rows of ScreenStride() bytes
  size_t ScreenStride() const { return RowStride(screenWidth); }

  // Test seam: called after each image is decoded, before it is converted.
  std::function<void(const CGifConverter&)> imageObserver;
  // Test seam: the file's pixel budget (limits::kMaxFilePixels).
  uint64_t pixelBudget;
  // Benchmark seam: decode every image but convert none.
  bool decodeOnly = false;

 private:
  // Reads the opened input whole; reopen starts it again (for /T's second pass).
  void ReadOpened(const std::function<void()>& reopen);
  void ReadFile();
  bool ReadHeader();
  void ReadExtension();
  // Descriptor and colour table (read, or passed over) of the next image,
  // with every limit applied; false when the file ends before the image.
  bool ReadImageHead(int imagesBefore, uint64_t& pixelsSoFar, bool readTable);
  bool ReadImage();
  void PlanTiming();
  // Notes a problem with image number image (0: none in particular).
  void Problem(const std::string& what, int image = 0);
  void OutOfMemory(int image);
  // The file ends inside the descriptor, tables or data of the image met last.
  void CutOffInImage();
  bool ScreenTooLarge() const {
    return static_cast<uint64_t>(screenWidth) * static_cast<uint64_t>(screenHeight) > limits::kMaxScreenPixels;
  }
  bool PrepareScreenBuffer();
  void SkipSubBlocks();
  int ReadU16LE();

  // LZW decoding into the screen buffer.
  void DecodeImage();
  void ResetCodeTable();
  bool ReadCode();
  bool GatherData(int width);
  void WalkString(int c, int length, uint8_t* __restrict out) const;
  void ExpandCode(int c);
  // Places code c's string (and its first byte again, with repeatFirst) at
  // the cursor; returns the string's first byte. placedAt receives where it
  // went, when it went whole into one row.
  uint8_t PlaceString(int c, bool repeatFirst, uint8_t*& placedAt);
  uint8_t PlaceStringAcrossRows(int c, bool repeatFirst);
  void EmitPixels();
  void NextRow();
  uint8_t* RowAt(int y) const;

  // Frame sequencing: turns the decoded image into a frame whose tags reach
  // the spool once its bitmap is compressed, in image order. False when the
  // file must end.
  struct PendingFrame {
    int characterId = 0;
    int showFrames = 1;
    bool removeAfter = false;  // disposal 2 or 3
    bool drawn = false;        // width and height above 0
    FrameImage frame;          // pixels and palette released once compressed
    ShapeSpec shape;
    enum Outcome { kCompressed, kZlibFailed, kOutOfMemory };
    Outcome outcome = kCompressed;
    CompressedBitmap bitmap;
    uint64_t reserved = 0;  // memory budget taken while in flight
    std::atomic<bool> done{false};
    // On any thread; sets done last.
    void Compress(int level, Deflater& deflater);
  };
  bool ConvertImage();
  void Submit(std::unique_ptr<PendingFrame> pending);
  // Writes the tags of every frame at the front whose bitmap is done; with
  // wait, of all of them.
  void WriteFinishedFrames(bool wait);
  void WriteFrameTags(PendingFrame& pending);
  void FinishFrames();

  BodySpool& spool;
  BitmapWorkers& workers;
  Deflater& deflater;
  std::deque<std::unique_ptr<PendingFrame>> framesInFlight;
  bool stopped = false;  // a frame ran out of memory, or the spool failed: read no further
  FrameImage frame;      // the image being prepared

  GifStream file;
  uint8_t globalColorTable[768] = {};
  int globalColorBits = 0;
  uint8_t localColorTable[768] = {};
  uint64_t pixelsConverted = 0;  // clipped image areas so far, against pixelBudget
  int imagesMet = 0;             // image descriptors read so far
  uint64_t admitted = 0;         // memory budget the file holds
  int problemOrder = 0;          // where the noted problem lies among the images
  // The part of the screen buffer the last image may have written, zeroed
  // again before the next one so that every image starts on a clear screen.
  int dirtyLeft = 0, dirtyTop = 0, dirtyRight = 0, dirtyBottom = 0;

  // The LZW decoder's state, set up anew for every image.
  struct LzwState {
    struct CodeEntry {
      int16_t prefix;  // code of the string without its last byte; the sentinel for a root code
      int16_t length;
      uint8_t suffix;  // last byte of the string
    };
    static constexpr int kMaxCodes = 4096;
    static constexpr int16_t kSentinel = kMaxCodes;  // an entry past the codes that links to itself
    CodeEntry codeTable[kMaxCodes + 1];
    // Where each entry's string stands whole in the screen, written earlier
    // in this image (pixels are written once, so it stays), or null. Only
    // entries filled since the last clear code are ever read, and each is set
    // when it is filled.
    const uint8_t* stringAt[kMaxCodes + 1] = {};
    // One spare slot: the not-yet-in-table case appends a byte to a string
    // of up to kMaxCodes bytes.
    uint8_t stringBuffer[kMaxCodes + 1] = {};
    int stringLength = 0;
    int minCodeSize = 0;
    int clearCode = 0;
    int nextCode = 0;
    int codeWidth = 0;
    bool tableFull = false;
    int code = 0;
    // Image data gathered from its sub-blocks, read as one run of bits; the
    // slack lets a code be loaded as one 64-bit word.
    static constexpr size_t kGatherSize = 8192;
    static constexpr size_t kGatherSlack = 8;
    uint8_t gathered[kGatherSize + kGatherSlack] = {};
    size_t bitPos = 0;       // next unread bit of gathered
    size_t bitEnd = 0;       // bits gathered
    int blockRemaining = 0;  // data bytes of the current sub-block not gathered yet
    bool dataEnded = false;  // the terminator sub-block (or the file's end) was met
    int cursorX = 0, cursorY = 0;
    uint8_t* rowStart = nullptr;  // the cursor's row in the screen buffer (only used while on screen)
    int rowStep = 1;
    int pass = 0;
    bool imageFull = false;  // every row of the image has been placed
    int clipRight = 0;       // first column past both the image and the screen
  };
  LzwState lzw;
};
