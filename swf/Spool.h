// The body spool: every tag writer appends its finished bytes here, since the
// movie header (file length, frame count) can only be built once the body is
// complete. Process-wide; one conversion job at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern std::FILE* spoolFile;
extern uint64_t spoolLength;  // bytes handed to SpoolWrite since the spool was opened
extern int spoolError;        // errno of the first failed write, 0 while all went well

// Makes file the spool and resets the counters (bytes not yet flushed to a
// previous spool are dropped). The caller closes the stream.
void AttachSpool(std::FILE* file);

// Appends count bytes. A body that passes the 32-bit file length fails the
// spool at once (EFBIG): the movie could not be written anyway.
void SpoolWrite(const uint8_t* bytes, size_t count);
inline bool SpoolFailed() { return spoolError != 0; }

// Hands every byte written so far to the spool's stream and flushes it;
// false (spoolError set) when the spool could not take them.
bool FlushSpool();

// The End tag that closes every movie body.
void WriteEnd();
