// The reference decoder the benchmark holds ours against, when it was found
// at build time.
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

}  // namespace bench
