// One conversion job: one GIF file in, one SWF file out.
#pragma once

#include <cstdint>
#include <string>

struct MovieHeader {
  int32_t xMin = 0;  // twips
  int32_t yMin = 0;
  int32_t xMax = 0;
  int32_t yMax = 0;
  double frameRate = 10.0;
  int32_t frameCount = 0;
  uint32_t fileLength = 0;
};

// Outcome of a job. Problems with the input never fail a job (the movie then
// holds what could be read); only a failure to write the output does.
struct JobResult {
  bool written = true;
  std::string reason;  // why the output could not be written
};

JobResult ConvertFile(const std::string& inputPath, const std::string& outputPath, int tagVersion,
                      bool borderCorrection, bool useGifBackground, bool optimizeCanvas);

// Opens a fresh body spool; false (and errno in error) when none can be made.
bool OpenSpool(int& error);
void SetHeaderValues(MovieHeader& header, int canvasWidth, int canvasHeight, int frameCount);
// Builds the header into buffer (30 bytes, at most 29 used); sets fileLength.
int BuildHeader(MovieHeader& header, uint8_t* buffer, int& headerLength);
// Writes header + spooled body to a temporary file beside outputPath and
// renames it over outputPath; closes the spool whatever happens.
JobResult FinishMovie(const std::string& outputPath, const uint8_t* header, int headerLength);
