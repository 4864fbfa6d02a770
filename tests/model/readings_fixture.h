// Record lists with rebuilt reading values (level, time, settlement, half-settlements) for the tests of
// the judgements and the curve points.
#pragma once

#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "model/datafiles.h"
#include "model/record_values.h"

struct Rd {
  int t;           // minutes within the level
  float s;         // settlement, mm
  float u = 0.0f;  // self-balanced series of values 10
  float v = 0.0f;  // self-balanced series of values 11
};

struct LevelRds {
  float load;
  std::vector<Rd> readings;  // the first one (time 0) stands at the level's step record
};

inline void setTimeText(TestRecord& r, const char* text) {
  std::memset(r.time, 0, sizeof r.time);
  std::memcpy(r.time, text, std::min<std::size_t>(std::strlen(text), sizeof r.time));
}

inline TestRecord derivedRecord(float level, const Rd& rd) {
  TestRecord r = JDQFile::BlankTestRecord();
  std::memcpy(r.marker, rd.t == 0 ? "--:--" : "10:00", 5);
  std::memcpy(r.stepMark, r.marker, 5);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", rd.t);
  setTimeText(r, buf);
  r.valuesA[16] = rd.s;
  r.valuesA[17] = level;
  r.valuesA[10] = rd.u;
  r.valuesA[11] = rd.v;
  return r;
}

inline std::vector<TestRecord> derivedList(const std::vector<LevelRds>& levels) {
  std::vector<TestRecord> out;
  for (const LevelRds& l : levels)
    for (const Rd& rd : l.readings) out.push_back(derivedRecord(l.load, rd));
  return out;
}

// A record the storage lost: bytes as a card leaves them (random from `seed`; its marker is no reading
// and not the mark of a record without one). Its left-out bits are clear, as a file opened as it is
// holds it, or it is marked left out, as the take-up of a running test keeps it among the readings.
inline TestRecord damagedRecord(unsigned seed, bool markedLeftOut) {
  using namespace record_values;
  TestRecord r;
  std::mt19937 rng(seed);
  auto* bytes = reinterpret_cast<unsigned char*>(&r);
  for (std::size_t i = 0; i < sizeof r; ++i) bytes[i] = static_cast<unsigned char>(rng());
  r.marker[2] = static_cast<char>(0xFF);
  r.tail2[kLeftOutByte] = static_cast<char>(static_cast<unsigned char>(r.tail2[kLeftOutByte]) & ~kLeftOut);
  r.tail2[kScheduleMarksByte] =
      static_cast<char>(static_cast<unsigned char>(r.tail2[kScheduleMarksByte]) & ~kOutsideSchedule);
  if (markedLeftOut) markLeftOut(r);
  return r;
}
