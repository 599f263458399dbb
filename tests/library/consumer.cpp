// A C++ program on libmovitra's file call, converting on eight threads at
// once, each with flags of its own:
//   consumer_threads OUTDIR GIF...
// Thread k converts every GIF with the k-th flag set below into
// OUTDIR/FLAGS/ (the sum of the MOVITRA_* flags as the folder's name), under
// the command line's name, and its messages go to OUTDIR/FLAGS.err in the
// command line's words. Exit code 0 when every call returned what the
// command line would (a movie, or a refusal of an input that is no GIF),
// 1 otherwise, 2 for wrong arguments.
#include <movitra/movitra.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each flag on and off beside others, all and none.
const unsigned kFlagSets[] = {
    0,
    MOVITRA_TRIM | MOVITRA_BORDER | MOVITRA_BACKGROUND | MOVITRA_PLACE_OBJECT2 | MOVITRA_TIMING | MOVITRA_LOOP,
    MOVITRA_TRIM,
    MOVITRA_BORDER | MOVITRA_TIMING,
    MOVITRA_BACKGROUND | MOVITRA_LOOP,
    MOVITRA_PLACE_OBJECT2,
    MOVITRA_TRIM | MOVITRA_PLACE_OBJECT2 | MOVITRA_LOOP,
    MOVITRA_BORDER | MOVITRA_BACKGROUND | MOVITRA_TIMING};

std::string MovieName(const std::string& gif) {
  const size_t slash = gif.rfind('/');
  const std::string name = slash == std::string::npos ? gif : gif.substr(slash + 1);
  return name.substr(0, name.size() - 3) + "swf";
}

struct Outcome {
  std::string messages;
  bool ok = true;
};

void ConvertAll(const std::vector<std::string>& gifs, unsigned flags, const std::string& folder, Outcome& outcome) {
  for (const std::string& gif : gifs) {
    char* words = nullptr;
    const std::string swf = folder + "/" + MovieName(gif);
    const int result = movitra_convert_file(gif.c_str(), swf.c_str(), flags, &words);
    if (result == MOVITRA_OK) {
      if (words != nullptr) outcome.messages += "Warning: " + gif + ": " + words + "\n";
    } else {
      outcome.messages += "Error: " + std::string(words != nullptr ? words : movitra_strerror(result)) + "\n";
      outcome.ok = outcome.ok && result == MOVITRA_ENOTGIF;
    }
    movitra_free(words);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: consumer_threads OUTDIR GIF...\n");
    return 2;
  }
  const std::string outdir = argv[1];
  const std::vector<std::string> gifs(argv + 2, argv + argc);
  std::vector<Outcome> outcomes(sizeof kFlagSets / sizeof kFlagSets[0]);
  std::vector<std::thread> threads;
  for (size_t k = 0; k < outcomes.size(); ++k) {
    const std::string folder = outdir + "/" + std::to_string(kFlagSets[k]);
    if (mkdir(folder.c_str(), 0755) != 0) {
      std::perror(folder.c_str());
      return 1;
    }
    threads.emplace_back(ConvertAll, std::cref(gifs), kFlagSets[k], folder, std::ref(outcomes[k]));
  }
  bool ok = true;
  for (size_t k = 0; k < threads.size(); ++k) {
    threads[k].join();
    std::ofstream(outdir + "/" + std::to_string(kFlagSets[k]) + ".err") << outcomes[k].messages;
    ok = ok && outcomes[k].ok;
  }
  return ok ? 0 : 1;
}
