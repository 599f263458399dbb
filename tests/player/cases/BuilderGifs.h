// Small GIF files, made byte by byte, each aimed at one thing the movie
// must show; with the switch sets each one is played under.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace playercases {

struct BuilderGif {
  std::string name;
  std::vector<uint8_t> bytes;
  std::vector<std::vector<std::string>> switchSets;
};

std::vector<BuilderGif> BuilderGifs();

}  // namespace playercases
