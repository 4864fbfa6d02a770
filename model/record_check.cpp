// What a stored record of a test file is: a reading or an empty record only where every field holds
// what the writers of a test file leave in it. A card that loses a block of its storage seldom loses it
// from a record's first byte, so a whole marker says little of what follows it.
#include <cmath>
#include <cstring>
#include <string_view>

#include "model/datafiles.h"
#include "model/header_table.h"
#include "model/record_values.h"
#include "model/testfile_parts.h"

namespace testfile_parts {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// "hh:mm" of a clock (the recording writes "%02d:%02d"), a level's first "--:--", or "11111".
bool markerText(std::string_view m) {
  if (m == "--:--" || m == "11111") return true;
  return record_values::markerHoldsReading(m.data()) && (m[0] - '0') * 10 + (m[1] - '0') <= 23 && m[3] <= '5';
}

// A whole number of minutes as the recording and the rebuild write it ("%d" / "%.0f", zero-filled to
// the five characters), or "99999" of a record without a reading.
bool timeText(std::string_view t, bool empty) {
  if (empty) return t == "99999";
  std::size_t i = t[0] == '-' ? 1 : 0;
  const std::size_t from = i;
  while (i < t.size() && digit(t[i])) ++i;
  if (i == from) return false;
  for (; i < t.size(); ++i)
    if (t[i] != '\0') return false;
  return true;
}

// A text as every writer leaves one: it ends inside its field and zero bytes fill the rest. (The jack
// list of record 12 may fill its field and run on into record 19.)
bool textField(std::string_view f, bool mayFill) {
  const std::size_t end = f.find('\0');
  if (end == std::string_view::npos) return mayFill;
  return f.find_first_not_of('\0', end) == std::string_view::npos;
}

std::string_view textOf(std::string_view f) { return f.substr(0, f.find('\0')); }

// A number as "%.Nf", "%d" or "%.0d" write one: a sign, digits, a point and digits.
bool plainNumber(std::string_view t) {
  std::size_t i = !t.empty() && t[0] == '-' ? 1 : 0;
  const std::size_t from = i;
  while (i < t.size() && digit(t[i])) ++i;
  if (i == from) return false;
  if (i == t.size()) return true;
  if (t[i] != '.') return false;
  const std::size_t decimals = ++i;
  while (i < t.size() && digit(t[i])) ++i;
  return i > decimals && i == t.size();
}

// "%04d-%02d-%02d".
bool dateText(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!digit(t[i])) return false;
  return true;
}

// Every value a record holds is a finite number; with `plausible`, far inside what a load, a pressure,
// a displacement or a minute can be.
bool values(std::string_view block, std::size_t count, bool plausible) {
  for (std::size_t i = 0; i < count; ++i) {
    float v;
    std::memcpy(&v, block.data() + 4 * i, sizeof v);
    if (!std::isfinite(v) || (plausible && std::fabs(v) > 1e9f)) return false;
  }
  return true;
}

// The status bytes of a reading (its event bytes, the upload route, the schedule marks and the mark
// of a reading that keeps its minute) holding only the bits their writers set; zero bytes after them.
bool statusBytes(std::string_view s) {
  using namespace record_values;
  const auto b = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto only = [&b](std::size_t i, unsigned bits) { return (b(i) & ~bits) == 0; };
  if (!only(0, kEventBitsA | kLeftOut) || !only(1, kEventBitsA)) return false;
  if (b(3) != b(4) || !only(3, kEventBitsB)) return false;
  if (!only(kScheduleMarksByte, kScheduleMarks)) return false;
  if (b(kMinuteMarkByte) != 0 && b(kMinuteMarkByte) != static_cast<unsigned char>(kMinuteKept)) return false;
  for (std::size_t i = kStatusBytes; i < s.size(); ++i)
    if (b(i) != 0) return false;
  return true;
}

}  // namespace

JDQFile::RecordKind markedKind(std::string_view record) {
  if (record.size() < kRec) return JDQFile::RecordKind::Missing;
  if (holdsReading(record)) return JDQFile::RecordKind::Reading;
  return record.substr(0, 5) == "11111" ? JDQFile::RecordKind::Empty : JDQFile::RecordKind::Damaged;
}

JDQFile::RecordKind kindOfRecordBothHold(std::string_view record, int k) {
  const JDQFile::RecordKind marked = markedKind(record);
  if (marked == JDQFile::RecordKind::Missing || marked == JDQFile::RecordKind::Damaged) return marked;
  return writtenByLayout(record, k, false) ? marked : JDQFile::RecordKind::Damaged;
}

bool writtenByLayout(std::string_view r, int k, bool plausible) {
  if (r.size() < kRec) return false;
  const std::string_view marker = r.substr(0, 5);
  if (!markerText(marker) || r.substr(202, 5) != marker) return false;
  if (!timeText(r.substr(77, 5), marker == "11111")) return false;
  if (!values(r.substr(5, 72), 18, plausible) || !values(r.substr(207, 64), 16, plausible)) return false;
  if (!statusBytes(r.substr(291, 20))) return false;
  return textsWritten(r, k, plausible);
}

bool textWritten(std::string_view r, int k, int field, bool plausible) {
  if (r.size() < kRec || field < 1 || field > static_cast<int>(std::size(kTextFields))) return false;
  const auto [at, size] = kTextFields[field - 1];
  if (!textField(r.substr(at, size), k == 12 && field == 1)) return false;
  // The settings of a header record in the form their writers give them.
  if (!plausible || k < 0 || static_cast<std::size_t>(k) >= kHeader || field > kSettingTexts) return true;
  const std::string_view text = textOf(r.substr(at, size));
  switch (header_table::FormOf(k, field)) {
    case header_table::Form::Number:
      return text.empty() || plainNumber(text);
    case header_table::Form::Date:
      return text.empty() || dateText(text);
    case header_table::Form::Text:
      break;
  }
  return true;
}

bool textsWritten(std::string_view r, int k, bool plausible) {
  for (int field = 1; field <= static_cast<int>(std::size(kTextFields)); ++field)
    if (!textWritten(r, k, field, plausible)) return false;
  return true;
}

}  // namespace testfile_parts
