// What a card that loses part of its storage leaves in a file: bytes lost to random bytes, zeros or
// 0xFF, as the tests of the take-up make them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>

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

// Where a reading writes its own bytes in one of the first 74 records, the header records (marker,
// values and time; step mark and second values; status bytes): the header's texts between them are
// the test's, written again by every reading.
inline constexpr std::pair<std::size_t, std::size_t> kHeaderReadingParts[] = {{0, 82}, {202, 69}, {291, 20}};

// Whether record k (`own`, 311 bytes) still holds what a file held of it (`held`) where the file lost
// part of it and its other file too, so that neither was written over the other's: a header record's
// reading bytes, any later record whole.
inline bool keptAsHeld(const std::string& own, const std::string& held, std::size_t k) {
  if (held.size() != own.size()) return false;
  if (k >= 74) return own == held;
  for (const auto& [at, size] : kHeaderReadingParts)
    if (own.compare(at, size, held, at, size) != 0) return false;
  return true;
}

}  // namespace lostblock
