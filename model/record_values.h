// Reading the derived values of recorded readings, shared by the rebuild of the reading list, the
// stability judgements and the curve points.
#pragma once

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "model/parameter.h"

namespace record_values {

// Positions of the values of TestRecord::valuesA.
inline constexpr int kLoad = 0;            // load at the moment of the record (step record: the new level)
inline constexpr int kFirstGauge = 2;      // gauges 1..6 are values 2..7
inline constexpr int kHalfLower = 10;      // self-balanced series u
inline constexpr int kHalfUpper = 11;      // self-balanced series v
inline constexpr int kSecondLoad = 13;     // second load value of the cyclic lateral standards
inline constexpr int kSettlement = 16;
inline constexpr int kLevel = 17;
// Every reading of a level's schedule keeps in value 15 the minute of its level, counted from the
// level's time 0, at which it stands: its slot, or, taken after more than one slot had passed (a pause,
// a long question, a restart), the minute at which it was taken; byte 6 of tail2 (the byte after the
// six status bytes) holds kMinuteKept to say so, and bit 2 of status byte 5 (the sixth byte of tail2)
// marks a reading taken at its own minute. The rebuild of the reading list gives such a reading that
// minute, whatever schedule is in force by then (a standard changed in the middle of the test, a
// standard whose zero-load readings come at doubled intervals), where the time text of its record
// cannot keep it (the rebuild writes the derived times of later readings there); a reading without
// it (an older file) stands where the schedule puts it.
inline constexpr int kTakenMinutes = 15;

// The status bytes of a reading (tail2), each bit that a writer of a reading may set in them, and
// nothing else: the record check takes a reading whose bytes hold anything more for a damaged record.
//   0     event byte A (0 in a test of type 2); bit kLeftOut leaves the reading out of the test's
//         readings (the rebuild, the stability judgements and the curves pass over it)
//   1     event byte A
//   2     the upload route
//   3, 4  event byte B, twice
//   5     the schedule marks (kScheduleMarks)
//   6     kMinuteKept where the reading keeps its minute in value 15, else 0
//   7-19  0
// A new mark takes a new bit here and joins the bits of its byte.
//
// Event byte A: what changed since the reading before.
inline constexpr unsigned char kGaugesZeroed = 0x0F;      // bit g: gauge g + 1 zeroed (gauges 1-4)
inline constexpr unsigned char kSettingsChanged = 0x10;   // a sensor or clock setting changed
inline constexpr unsigned char kScheduleBroken = 0x20;    // the schedule broke (a start, a resume, a slot passed)
inline constexpr unsigned char kProcedureChanged = 0x40;  // the control load changed
inline constexpr unsigned char kEventBitsA = kGaugesZeroed | kSettingsChanged | kScheduleBroken | kProcedureChanged;
// Event byte B: the marks of the pump, the alarms and the pause, or an upload event.
inline constexpr unsigned char kPumpStopped = 0x01;
inline constexpr unsigned char kFirstAlarm = 0x02;   // alarm marks 1 and 2
inline constexpr unsigned char kSecondAlarm = 0x04;
inline constexpr unsigned char kPaused = 0x08;
inline constexpr unsigned char kUploadEvent = 0x10;
inline constexpr unsigned char kEventBitsB = kPumpStopped | kFirstAlarm | kSecondAlarm | kPaused | kUploadEvent;
// Status byte 0: a reading left out of the test's readings carries bit kLeftOut (so the recording
// keeps the procedure-changed mark of a reading of the schedule in byte 1 only).
inline constexpr std::size_t kLeftOutByte = 0;
inline constexpr unsigned char kLeftOut = 0x40;
// Status byte 5, the schedule marks: a reading taken outside the schedule, which the rebuild of the
// readings leaves out; a reading of the schedule taken late, in its own place of the schedule (it
// keeps its place, so it takes the next bit); a reading taken once its slot had passed by a minute
// or more, which stands at the minute at which it was taken.
inline constexpr std::size_t kScheduleMarksByte = 5;
inline constexpr unsigned char kOutsideSchedule = 0x01;
inline constexpr unsigned char kLateInItsPlace = 0x02;
inline constexpr unsigned char kAtItsOwnMinute = 0x04;
inline constexpr unsigned char kScheduleMarks = kOutsideSchedule | kLateInItsPlace | kAtItsOwnMinute;
// Status byte 6.
inline constexpr std::size_t kMinuteMarkByte = 6;
inline constexpr char kMinuteKept = 'M';
// The bytes of tail2 that a reading uses; the rest stay 0.
inline constexpr std::size_t kStatusBytes = 7;

// Whether a reading was taken at its own minute, off its slot.
inline bool takenAtItsOwnMinute(const TestRecord& r) {
  return (static_cast<unsigned char>(r.tail2[kScheduleMarksByte]) & kAtItsOwnMinute) != 0;
}

// Whether a reading keeps its minute in value 15.
inline bool keepsItsMinute(const TestRecord& r) {
  return r.tail2[kMinuteMarkByte] == kMinuteKept || takenAtItsOwnMinute(r);
}

// A float truncated toward zero to an int, clamped to the int range (0 for NaN).
inline int truncToInt(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return INT_MAX;
  if (v <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(v);
}

// Settlement and load rounding of the comparisons: hundredths (x * 100 + 0.5 in single precision,
// truncated), or thousandths.
inline int R(float x) { return truncToInt(x * 100.0f + 0.5f); }
inline int R1000(float x) { return truncToInt(x * 1000.0f + 0.5f); }

template <std::size_t N>
bool fieldIs(const char (&field)[N], const char* mark) {
  return std::memcmp(field, mark, N < 5 ? N : 5) == 0;
}

inline bool isEndRecord(const TestRecord& r) { return fieldIs(r.marker, "11111"); }
inline bool isStepRecord(const TestRecord& r) { return fieldIs(r.marker, "--:--"); }

// Whether a marker holds a reading: a clock time "hh:mm", or a level's first "--:--".
inline bool markerHoldsReading(const char* m) {
  if (std::memcmp(m, "--:--", 5) == 0) return true;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return digit(m[0]) && digit(m[1]) && m[2] == ':' && digit(m[3]) && digit(m[4]);
}
inline bool holdsReading(const TestRecord& r) { return markerHoldsReading(r.marker); }
// A damaged record: its marker is neither a reading nor the mark of a record without one ("11111"),
// as no writer of a test file leaves it (bytes the storage lost). Nothing in it is a value.
inline bool isDamaged(const TestRecord& r) { return !holdsReading(r) && !isEndRecord(r); }
// Marks in memory a record whose bytes are damaged behind a whole marker (a take-up, a file opened for
// viewing): its marks become none, so that everything that reads the readings sees a damaged record.
inline void markDamaged(TestRecord& r) {
  std::memset(r.marker, 0, sizeof r.marker);
  std::memset(r.stepMark, 0, sizeof r.stepMark);
  std::memset(r.time, 0, sizeof r.time);
}

// Whether a reading is left out of the test's readings: bit kLeftOut of status byte 0, or a reading
// taken outside the schedule.
inline bool leftOut(const TestRecord& r) {
  return (static_cast<unsigned char>(r.tail2[kLeftOutByte]) & kLeftOut) != 0 ||
         (static_cast<unsigned char>(r.tail2[kScheduleMarksByte]) & kOutsideSchedule) != 0;
}
inline void markLeftOut(TestRecord& r) {
  r.tail2[kLeftOutByte] = static_cast<char>(static_cast<unsigned char>(r.tail2[kLeftOutByte]) | kLeftOut);
}

// The reading time as a whole number of minutes (the leading decimal digits of the 5-character text,
// as atoi reads them).
int timeMinutes(const TestRecord& r);
// The reading time as the leading number of its text.
double timeNumber(const TestRecord& r);
// True when the time text is exactly `text` (a shorter text ends with a zero byte).
bool timeIs(const TestRecord& r, const char* text);
// Writes minutes as "%.0f" into the 5-character time text. Values that do not fit are held at 99998
// (99999 marks a record without a reading) or -9999. Returns the minutes as timeNumber() reads the
// text back.
double setTimeMinutes(TestRecord& r, double minutes);

// The first reading from `from` on that is a reading of the test (passing over damaged and left-out
// records), or none when a level's first record or the end record comes first, or when the records
// end before one (`open`: it may yet come).
const TestRecord* nextReading(const std::vector<TestRecord>& records, int from, int count, bool& open);

struct TestSettings;
// Whether a reading stands at another level than the level of load `level`: the multi-cycle lateral
// standards keep the level's load with every reading; a reading of the others stays within the
// re-load band of its level's load, less than half the load increment from it.
bool StandsAtAnotherLevel(float level, const TestRecord& reading, const TestSettings& s);

// Where the levels of a test's first `count` records begin, and at which load: at each level's first
// record ("--:--"), and at a damaged record where one stood: the reading after it stands at another
// level than the readings before it (a level so begun takes the load of that reading, or the level's
// load it keeps). The first level of a list that begins with readings begins at its first record.
struct LevelStart {
  int index;
  float load;
};
std::vector<LevelStart> LevelStarts(const std::vector<TestRecord>& records, int count, const TestSettings& s);
// The levels a test has counted by its level starts: every level of the multi-cycle lateral standards;
// of the others each loading level (the first, and each whose load is higher than the one before it),
// not the unloading ones.
int LevelsCounted(const std::vector<LevelStart>& starts, int standard);

// The settings of the test a record list belongs to: the channel's own while its test runs, else
// those kept in the header records of the list (a test opened from its file). Values that the header
// of a short list does not hold come from the channel.
struct TestSettings {
  int standard = 0;
  int testType = 1;
  float maxLoad = 0.0f;         // item 27
  float loadIncrement = 0.0f;   // item 26
  std::array<int, 7> loadMinutes{};    // loading intervals 1..7
  std::array<int, 7> unloadMinutes{};  // unloading intervals 1..7
  int recordCount = 0;          // records of the test (readings from record 0 on)
  std::array<int, 8> gaugeOn{};  // displacement channels 1..8 on (1) or off (0)
};
TestSettings SettingsOf(const Parameter& parameter, const std::vector<TestRecord>& records);

}  // namespace record_values
