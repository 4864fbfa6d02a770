// The 128-byte slots of the upload queue files as the tests write them. An upload record begins "GPRS"
// and carries its check byte in byte 127 (the sum of bytes 0..126 modulo 256), as the record builder
// leaves it; a slot that is not one is damaged and never sent (JDQFile::IsUploadRecord).
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace queuetest {

// The check byte of 128 bytes whose first four are "GPRS", whatever they begin with: so a "GPRS" slot
// is a record, and the same slot marked "OVER" is the record sent.
inline char checkByte(const std::string& slot) {
  unsigned sum = 0;
  for (char c : std::string("GPRS")) sum += static_cast<unsigned char>(c);
  for (std::size_t i = 4; i + 1 < 128 && i < slot.size(); ++i) sum += static_cast<unsigned char>(slot[i]);
  return static_cast<char>(sum & 0xFF);
}

// The slot (128 bytes) with its check byte in byte 127.
inline std::string sealed(std::string slot) {
  slot.resize(128, '\0');
  slot[127] = checkByte(slot);
  return slot;
}

// An upload record: "GPRS", then `fill` up to its check byte.
inline std::string recordOf(char fill) { return sealed("GPRS" + std::string(124, fill)); }

}  // namespace queuetest
