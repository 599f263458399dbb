// Writes the player test cases into a scratch folder: for each case a
// folder with the GIF (in.gif), the expected layers (model.bin), and one
// line in cases.json naming it with its switches.
//
//   movitra_player_cases builder OUT SAMPLE_GIF
//       the builder's GIFs and the sample GIF
//   movitra_player_cases corpus OUT CORPUS_DIR COUNT
//       about COUNT corpus files, chosen deterministically, each with no
//       switches and with /B /G
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "BuilderGifs.h"
#include "ExpectedMovie.h"

namespace fs = std::filesystem;
using playercases::ExpectedMovie;
using playercases::Switches;

namespace {

// Movie frames compared per case; the first ones of a longer movie.
constexpr uint32_t kFrameLimit = 200;
// Corpus files whose stage is larger are left out.
constexpr int kMaxStageSide = 1024;

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Drops the first character of each switch, so {"/B", "/G"} gives "_B_G" and an empty list gives
// "", which leaves the case with the bare name. An empty word would do the same, while the suffix
// keeps apart the cases made from one GIF.
std::string Suffix(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += "_" + w.substr(1);
  return s;
}

class CaseWriter {
 public:
  // Empties the output folder before anything is written, so whatever must survive in it has to be
  // put there after construction.
  explicit CaseWriter(const fs::path& out) : out_(out) {
    fs::remove_all(out_);
    fs::create_directories(out_);
  }

  // Copies the GIF into the case's folder and writes its model.
  void Add(const std::string& name, const std::string& source, const std::vector<uint8_t>& gif,
           const std::vector<std::string>& switches, const ExpectedMovie& movie) {
    const fs::path dir = out_ / name;
    fs::create_directories(dir);
    std::ofstream(dir / "in.gif", std::ios::binary).write(reinterpret_cast<const char*>(gif.data()), gif.size());
    if (!playercases::WriteModel((dir / "model.bin").string(), movie)) throw std::runtime_error("cannot write model");
    std::string line = "{\"name\":" + JsonString(name) + ",\"source\":" + JsonString(source) + ",\"switches\":[";
    // The comma goes in front of every element but the first, so no switches gives a valid empty
    // array.
    for (size_t i = 0; i < switches.size(); ++i) line += (i ? "," : "") + JsonString(switches[i]);
    line += "],\"stage\":[" + std::to_string(movie.stageWidth) + "," + std::to_string(movie.stageHeight) +
            "],\"frames\":" + std::to_string(movie.frameCount) + ",\"layers\":" + std::to_string(movie.layers.size()) +
            ",\"note\":" + JsonString(movie.note) + "}";
    lines_.push_back(line);
  }

  // Must be called once all cases are added, since Add only collects the index lines in memory. A
  // run that ends early therefore leaves no cases.json, the old one having gone with the folder.
  void Finish() {
    std::ofstream index(out_ / "cases.json");
    index << "[\n";
    for (size_t i = 0; i < lines_.size(); ++i) index << lines_[i] << (i + 1 < lines_.size() ? ",\n" : "\n");
    index << "]\n";
    if (!index) throw std::runtime_error("cannot write cases.json");
  }

 private:
  fs::path out_;
  std::vector<std::string> lines_;
};

// A file that cannot be opened gives an empty vector, which Builder uses as its sign of failure.
std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Expect(const fs::path& gif, const std::vector<std::string>& switches, ExpectedMovie& movie, std::string& error) {
  return playercases::ExpectFromGif(gif.string(), playercases::ParseSwitches(switches), kFrameLimit, movie, error);
}

// Stops at the first GIF that ExpectFromGif rejects and returns 1 without writing the index.
int Builder(const fs::path& out, const fs::path& sample) {
  CaseWriter writer(out);
  // ExpectFromGif takes a path, so the bytes held in memory need a file. The writer above has to
  // exist first, because its constructor clears and creates this folder.
  const fs::path scratch = out / "builder.gif";
  std::vector<playercases::BuilderGif> gifs = playercases::BuilderGifs();
  // Each inner list is one case: sample, sample_B_C_G_3, sample_T and sample_L.
  gifs.push_back({"sample", ReadAll(sample), {{}, {"/B", "/C", "/G", "/3"}, {"/T"}, {"/L"}}});
  if (gifs.back().bytes.empty()) {
    std::cerr << "cannot read " << sample << "\n";
    return 1;
  }
  for (const playercases::BuilderGif& g : gifs) {
    // Opening for output truncates the file, so one scratch name serves GIFs of any length. The
    // temporary stream closes at the end of the statement, before Expect reads the file.
    std::ofstream(scratch, std::ios::binary).write(reinterpret_cast<const char*>(g.bytes.data()), g.bytes.size());
    for (const std::vector<std::string>& switches : g.switchSets) {
      ExpectedMovie movie;
      std::string error;
      if (!Expect(scratch, switches, movie, error)) {
        std::cerr << g.name << ": " << error << "\n";
        return 1;
      }
      writer.Add(g.name + Suffix(switches), g.name, g.bytes, switches, movie);
    }
  }
  fs::remove(scratch);
  writer.Finish();
  return 0;
}

int Corpus(const fs::path& out, const fs::path& corpus, int count) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    std::string ext = entry.path().extension().string();
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (entry.is_regular_file() && ext == ".gif") files.push_back(fs::relative(entry.path(), corpus).string());
  }
  // Directory iteration has no specified order; sorting makes the choice below the same on each
  // run over the same files.
  std::sort(files.begin(), files.end());

  const std::vector<std::vector<std::string>> switchSets = {{}, {"/B", "/G"}};
  std::vector<std::string> qualified;
  for (const std::string& name : files) {
    // A file qualifies only if both switch sets succeed and keep the stage within the limit. Once
    // ok is false, the && skips further decoding.
    bool ok = true;
    for (const auto& switches : switchSets) {
      ExpectedMovie movie;
      std::string error;
      ok = ok && Expect(corpus / name, switches, movie, error) && movie.stageWidth <= kMaxStageSide &&
           movie.stageHeight <= kMaxStageSide;
    }
    if (ok) qualified.push_back(name);
  }
  const size_t wanted = static_cast<size_t>(std::max(1, count));
  // Rounding up keeps the number played at or below the number wanted: 10 files with 4 wanted give
  // step 3 and indices 0, 3, 6 and 9, while 6 wanted give step 2 and 5 files. The outer max keeps
  // the step at 1 when nothing qualifies.
  const size_t step = std::max<size_t>(1, (qualified.size() + wanted - 1) / wanted);
  std::cout << files.size() << " corpus files, " << qualified.size() << " qualify; every " << step << "th is played\n";

  CaseWriter writer(out);
  for (size_t i = 0; i < qualified.size(); i += step) {
    const std::string& name = qualified[i];
    // Path separators become underscores too, so the id names a single folder: "a/b c.gif" turns
    // into "a_b_c.gif".
    std::string id = name;
    for (char& c : id)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') c = '_';
    const std::vector<uint8_t> bytes = ReadAll(corpus / name);
    for (const auto& switches : switchSets) {
      ExpectedMovie movie;
      std::string error;
      Expect(corpus / name, switches, movie, error);
      writer.Add(id + Suffix(switches), name, bytes, switches, movie);
    }
  }
  writer.Finish();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 3 && args[0] == "builder") return Builder(args[1], args[2]);
    // std::stoi throws when COUNT does not start with a number, which ends in exit code 1; a wrong
    // command or argument count falls through to the usage text and 2.
    if (args.size() == 4 && args[0] == "corpus") return Corpus(args[1], args[2], std::stoi(args[3]));
  } catch (const std::exception& e) {
    std::cerr << "movitra_player_cases: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: movitra_player_cases builder OUT SAMPLE_GIF | corpus OUT CORPUS_DIR COUNT\n";
  return 2;
}
