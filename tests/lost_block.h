// What a card that loses part of its storage leaves in a file: bytes lost to random bytes, zeros or
// 0xFF, as the tests of the take-up make them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace lostblock {

// What lost bytes read as.
enum class Fill { Random, Zeros, Ones };

// Bytes [at, at + size) of a file lost (cut at the file's end); random bytes come from a fixed seed.
inline std::string lose(std::string bytes, std::size_t at, std::size_t size, Fill fill, std::uint32_t seed) {
  std::mt19937 random(seed);
  for (std::size_t i = at; i < std::min(at + size, bytes.size()); ++i)
    bytes[i] = fill == Fill::Zeros ? '\0' : fill == Fill::Ones ? '\xff' : static_cast<char>(random() & 0xFF);
  return bytes;
}

}  // namespace lostblock
