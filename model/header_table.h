// Which header record of a test carries which setting: one table that the header builder writes the
// settings by, the restore reads them back by, and the take-up of a damaged header record consults to
// know what the channel's parameter file can give again and what only the header records kept.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/parameter.h"

namespace header_table {

// How the builder writes a parameter-list item into its header text.
enum class Write {
  None,          // the builder does not write the text from an item (the field's own code does)
  Number,        // the item with `format`
  NumberOrZero,  // the item with `format`, or a field of zero bytes when the item is 0
  Exact,         // the item with `decimals` decimals, or as many more as the typed value had
  ExactOrZero,   // as Exact, or a field of zero bytes when the item is 0
  Flag,          // "1" when the item is exactly 1.0, else "0"
};

// How the restore reads the text into the channel.
enum class Read {
  Special,  // by the restore's own code (texts, characters, flags), or by nothing
  Float,    // "%f"
  Whole,    // the integer part of "%f"
  Int,      // atoi
};

// Where a setting lives besides the header records.
enum class Keeper {
  Item,      // a parameter-list item, which the parameter file keeps
  Identity,  // a text the parameter file keeps (serial number, pile number, pile label)
  Nothing,   // no setting: nothing but the builder writes the text, and it writes a fixed text
  Header,    // the header records alone (the running state, the test's date and clock, the sensors'
             // zero points, ...)
};

struct Field {
  int record;
  int field;  // 1 text1, 2 text2, 3 text3
  int item;   // the parameter-list item behind the text, or -1
  Write write;
  const char* format;  // Number, NumberOrZero: the printf format; Exact, ExactOrZero: nullptr
  int decimals;        // Exact, ExactOrZero: the fewest decimals
  Read read;
  // The member the restore sets from the text (Float, Whole, Int).
  void (*apply)(Parameter&, double);
  Keeper keeper;
  // The setting as the operator is told it is in doubt (those the header records alone keep, and those
  // the running test may change past what the parameter file keeps).
  const char* setting;
};

// Every header text that carries a setting or the running state, in the order the restore reads the
// plain numbers.
std::span<const Field> Fields();

// Whether the value of `f` is in doubt for a test of `standard` (whose parameter list is `list`) when
// its header record is lost: the parameter file gives neither it (an item or a text it keeps, and not
// one the running test changes past what the parameter file keeps: the control load of the level, the
// criteria that the standards of IsLevelCriteriaStandard set level by level, the maximum load that a
// cyclic lateral test raises, the jack list of jacks in parallel that item 12 cannot hold), and the
// test uses it (the zero point of a gauge that is off is none).
bool InDoubtWithoutItsRecord(const Field& f, int standard, const ::ParameterList& list);

// The settings that can be in doubt after a take-up, as the operator is told them ("试验设置" for all
// of them, where the parameter file keeps another test's mark), and a whole number with a bit for each
// (bit i for the i-th), which the test's header records keep until the operator has looked.
inline constexpr const char* kAllSettings = "试验设置";
// The running state of the procedure (its level, phase, counters, reading clock and the question it
// waits on), as the operator is told it is in doubt.
extern const char* const kRunningStateSetting;
int DoubtMask(const std::vector<std::string>& settings);
std::vector<std::string> DoubtNames(int mask);
// Where the header keeps that number: record 45, text3.
inline constexpr int kDoubtRecord = 45;
inline constexpr int kDoubtField = 3;

// The header texts that hold the running state, which each reading writes anew (UpdateStateRecords):
// the reading count, the control and maximum loads, the criteria of the level, the phase, counters,
// switches, the next reading's and the level's times, the test's date; as record and text (1 to 3).
inline constexpr std::pair<int, int> kRunningStateTexts[] = {
    {4, 2},  {7, 2},  {13, 2}, {14, 2}, {15, 2}, {16, 2}, {18, 2}, {31, 2}, {41, 1}, {41, 3}, {42, 1},
    {42, 3}, {43, 1}, {43, 3}, {44, 1}, {44, 3}, {45, 1}, {46, 1}, {46, 3}, {47, 1}, {56, 1}, {56, 3}};

// The form in which every writer of a header text leaves it: a number as "%.Nf", "%d" or "%.0d" write
// one (or an empty text), a date "YYYY-MM-DD" (or none), or any text (the identity texts, the sensor's
// and the jacks' numbers, and the texts that carry no setting).
enum class Form { Number, Date, Text };
Form FormOf(int record, int field);

// The header records a channel's parameter list and identity texts give: the 74 records with the
// marks of records without a reading, the builder's texts in them and nothing else.
std::vector<TestRecord> BuildFromSettings(const ::ParameterList& list, const std::string& serialNumber,
                                          const std::string& externalSerialNumber, const std::string& pileLabel);

}  // namespace header_table
