// The decoders the benchmark holds ours against, when they were found at
// build time: giflib, and wuffs where its source was given.
#pragma once

#include <string>

namespace bench {

bool HaveGiflib();
// Opens the file and decodes every image it holds (DGifSlurp); returns the
// number of images giflib kept, or -1 when it could not open the file.
int GiflibSlurp(const std::string& path);
// Whether GiflibSlurp survives the file: run in a forked child, since
// damaged files are part of the corpus and a crash must not end the run.
bool GiflibSurvives(const std::string& path);

bool HaveWuffs();
// Reads the file and decodes every image into one indexed buffer; returns
// the frames decoded, or -1 when it could not read the file or its header.
int WuffsDecode(const std::string& path);

}  // namespace bench
