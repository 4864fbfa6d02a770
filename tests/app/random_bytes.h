// Bytes no writer of the system leaves, for the start-up tests that put them in a stored file's place.
#pragma once

#include <cstddef>
#include <string>

namespace apptest {

// n bytes of random content, the same for the same seed.
inline std::string randomBytes(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(((i + seed) * 2654435761u) >> 13);
  return s;
}

}  // namespace apptest
