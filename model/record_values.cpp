/*
 * Reads and writes the time text of records, finds where a test's levels begin, and gathers the
 * settings the rebuild judges by. SettingsOf takes the channel's settings, or those of the list's
 * header records, and the other routines read them. LevelStarts walks the records and, at a
 * damaged record, asks nextReading for the reading after it and StandsAtAnotherLevel whether that
 * reading opens a new level. setTimeMinutes returns the minutes as its text reads back, so a
 * caller can chain the next reading's minutes without reading the text again.
 */
#include "model/record_values.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/header_fields.h"
#include "model/standard_codes.h"

namespace record_values {

namespace {

// The time field need not end with a zero byte, so strnlen caps the copy at its five characters.
std::string timeText(const TestRecord& r) { return std::string(r.time, strnlen(r.time, sizeof r.time)); }

}  // namespace

// A time text of plain digits (the rebuild writes nothing else) read without the C library; false for
// any other text.
bool plainDigits(const TestRecord& r, int& value) {
  int v = 0;
  std::size_t i = 0;
  for (; i < sizeof r.time && r.time[i] != '\0'; ++i) {
    const char c = r.time[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  // An empty text is not plain digits; the library path then reads it as 0.
  if (i == 0) return false;
  value = v;
  return true;
}

int timeMinutes(const TestRecord& r) {
  int v = 0;
  if (plainDigits(r, v)) return v;
  return static_cast<int>(std::strtol(timeText(r).c_str(), nullptr, 10));  // five characters: no overflow
}

double timeNumber(const TestRecord& r) {
  int v = 0;
  // Digits are the rebuild's only output, so the strtod path serves other texts, e.g. "-12" reads
  // as -12.
  if (plainDigits(r, v)) return v;
  return std::strtod(timeText(r).c_str(), nullptr);
}

bool timeIs(const TestRecord& r, const char* text) { return timeText(r) == text; }

double setTimeMinutes(TestRecord& r, double minutes) {
  // NaN becomes 0, and the bounds keep 99999 free for a record without a reading.
  if (std::isnan(minutes)) minutes = 0.0;
  if (minutes > 99998.0) minutes = 99998.0;
  if (minutes < -9999.0) minutes = -9999.0;
  static_assert(sizeof r.time == 5, "five characters hold every whole number of minutes up to 99998");
  if (minutes >= 0.0 && minutes == std::floor(minutes)) {
    // A whole number of minutes, as "%.0f" writes it, zero-filled to the field (the rebuild writes one
    // for every record, so no formatting routine is called).
    const int whole = static_cast<int>(minutes);
    int v = whole;
    char field[5] = {};
    // k is the digit count, e.g. 125 gives k = 3, and the field becomes "125" followed by two zero
    // bytes.
    int k = v >= 10000 ? 5 : v >= 1000 ? 4 : v >= 100 ? 3 : v >= 10 ? 2 : 1;
    while (k > 0) {
      field[--k] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    // Written only where it differs: a rebuild leaves the records it does not change untouched.
    if (std::memcmp(r.time, field, sizeof r.time) != 0) std::memcpy(r.time, field, sizeof r.time);
    return whole;  // plain digits: read back as they are
  }
  // Negative or fractional minutes take the "%.0f" path, truncated to the five characters and
  // zero-filled.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.0f", minutes);
  const std::size_t n = std::strlen(buf);
  std::memset(r.time, 0, sizeof r.time);
  std::memcpy(r.time, buf, n < sizeof r.time ? n : sizeof r.time);
  // The text is read back, so the caller holds exactly what the record shows.
  return timeNumber(r);
}

const TestRecord* nextReading(const std::vector<TestRecord>& records, int from, int count, bool& open) {
  open = false;
  for (int j = from; j < count; ++j) {
    const TestRecord& r = records[static_cast<std::size_t>(j)];
    // A step record or the end record closes the search with open left false: the damaged record
    // then begins nothing.
    if (isEndRecord(r) || isStepRecord(r)) return nullptr;
    if (!isDamaged(r) && !leftOut(r)) return &r;
  }
  // open is true only when the records run out first.
  open = true;
  return nullptr;
}

bool StandsAtAnotherLevel(float level, const TestRecord& reading, const TestSettings& s) {
  if (IsCyclicLateralStandard(s.standard)) return R(reading.valuesA[kLevel]) != R(level);
  // With an increment of 100 at level 400, a reading of load 460 is 60 away, more than 50, so it
  // stands at another level; an increment of 0 never does.
  return s.loadIncrement > 0.0f && std::fabs(static_cast<double>(reading.valuesA[kLoad]) - static_cast<double>(level)) >
                                       0.5 * static_cast<double>(s.loadIncrement);
}

std::vector<LevelStart> LevelStarts(const std::vector<TestRecord>& records, int count, const TestSettings& s) {
  std::vector<LevelStart> starts;
  count = std::min(count, static_cast<int>(records.size()));
  const bool cyclic = IsCyclicLateralStandard(s.standard);
  float level = 0.0f;
  for (int i = 0; i < count; ++i) {
    const TestRecord& r = records[static_cast<std::size_t>(i)];
    if (isEndRecord(r)) break;
    if (isStepRecord(r)) {
      level = cyclic ? r.valuesA[kLevel] : r.valuesA[kLoad];
      starts.push_back({i, level});
      continue;
    }
    if (!isDamaged(r)) {
      // A list that does not begin with a step record opens its first level at its first reading
      // that is not left out.
      if (starts.empty() && !leftOut(r)) starts.push_back({i, level = cyclic ? r.valuesA[kLevel] : r.valuesA[kLoad]});
      continue;
    }
    bool open = false;
    const TestRecord* next = nextReading(records, i + 1, count, open);
    // A damaged record opens a level at its own index when the reading after it stands elsewhere;
    // while that reading has yet to come, no level is added.
    if (next != nullptr && StandsAtAnotherLevel(level, *next, s)) {
      level = cyclic ? next->valuesA[kLevel] : next->valuesA[kLoad];
      starts.push_back({i, level});
    }
  }
  return starts;
}

int LevelsCounted(const std::vector<LevelStart>& starts, int standard) {
  if (IsCyclicLateralStandard(standard)) return static_cast<int>(starts.size());
  int n = 0;
  for (std::size_t i = 0; i < starts.size(); ++i)
    if (i == 0 || R(starts[i].load) > R(starts[i - 1].load)) ++n;
  return n;
}

TestSettings SettingsOf(const Parameter& p, const std::vector<TestRecord>& records) {
  using namespace header_fields;
  TestSettings s;
  s.standard = p.standardCode;
  s.testType = p.testType;
  s.maxLoad = p.stepLoad3;
  s.loadIncrement = p.stepLoad2;
  for (int k = 0; k < 6; ++k) {
    // levelMinutes holds the seven loading intervals at 0..6 and the seven unloading ones at
    // 7..13.
    s.loadMinutes[k] = p.levelMinutes[k];
    s.unloadMinutes[k] = p.levelMinutes[7 + k];
  }
  s.loadMinutes[6] = p.levelMinutes[6];
  s.unloadMinutes[6] = p.levelMinutes[13];
  s.recordCount = p.readingCount;
  for (int k = 0; k < 8; ++k) s.gaugeOn[k] = p.displacementOn[k];
  if (p.testRunning) return s;

  // A test opened from its file: its own header records.
  const int n = static_cast<int>(records.size());
  auto rec = [&](int i) -> const TestRecord* { return i < n ? &records[i] : nullptr; };
  if (const TestRecord* r = rec(69)) s.standard = toInt(r->text3);
  if (const TestRecord* r = rec(36)) {
    const char c = first(r->text1);
    // Any other first character leaves the channel's test type in place.
    if (c == '0' || c == '1' || c == '2' || c == '4' || c == '5') s.testType = c - '0';
  }
  if (const TestRecord* r = rec(7)) s.maxLoad = toFloat(r->text2);
  if (const TestRecord* r = rec(6)) s.loadIncrement = toFloat(r->text2);
  for (int k = 0; k < 6; ++k) {
    if (const TestRecord* r = rec(16 + k)) s.loadMinutes[k] = intPart(toFloat(r->text1));
    if (const TestRecord* r = rec(22 + k)) s.unloadMinutes[k] = intPart(toFloat(r->text1));
  }
  if (const TestRecord* r = rec(57)) s.loadMinutes[6] = intPart(toFloat(r->text1));
  if (const TestRecord* r = rec(58)) s.unloadMinutes[6] = intPart(toFloat(r->text1));
  for (int k = 0; k < 8; ++k) {
    // Gauges 1-4 come from text1 of records 31-34, gauges 5-8 from text2 of records 21-24.
    const TestRecord* r = rec(k < 4 ? 31 + k : 17 + k);
    if (r) s.gaugeOn[k] = (k < 4 ? first(r->text1) : first(r->text2)) == '1' ? 1 : 0;
  }
  // The count ends at the first end record, or is the whole list without one.
  s.recordCount = n;
  for (int i = 0; i < n; ++i) {
    if (isEndRecord(records[i])) {
      s.recordCount = i;
      break;
    }
  }
  return s;
}

}  // namespace record_values
