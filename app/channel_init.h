// Start-up of one test channel: fixed settings and start values of its run-time state, its standards
// list, its parameter file (written with the defaults when there is none), the names of its queue files
// and SD-card copy, and the test that was running when the program stopped, taken up again.
#pragma once

#include <string>

#include "model/parameter.h"

// What the main window shows of a channel right after its initialisation.
struct ChannelFirstDisplay {
  std::string nextReading;  // 1030
  std::string level;        // 1026
  std::string controlLoad;  // 1012
  std::string serial;       // 1034
  std::string pile;         // 1036
};

// The software version text and the option value of this build.
inline constexpr const char* kVersionText = "3.3.8";
inline constexpr int kOptionValue = 9;

// Brings a just-constructed channel record to its working state. `name` is "1", "2" or "3";
// `channel1` is the record of channel 1 (initialised first; it may be `p` itself), whose upload route
// names the queue files. Nothing is reported to the operator: a missing or damaged parameter file gives
// the default list (written at once), a test file that cannot be taken up header records built from
// the settings.
ChannelFirstDisplay InitChannelRecord(Parameter& p, const std::string& name, const Parameter& channel1);

// A running test whose file does not load (too short, too long, no file at all) is taken up from its
// own "Backup\" copy: a file that is there is mended from it, one gone or unreadable is made again from
// it and mended, and where no file can be made the copy is taken up on its own; true then. A file made
// again whole lost nothing: the restored text says so, with the alarm (`alarmDue`); a test that goes
// on in its copy alone has a take-up text name the file, with the alarm. Otherwise, when the file or
// its copy is there at all, a take-up text names the file, with the alarm; a test whose file was never
// made is no loss and says nothing. Nothing at start-up asks for an answer.
bool TakeUpFromBackup(Parameter& p, const std::string& path);

// A running test that waits for the SD card its files are on (`awaitedTestPath`: the card was not there
// at the start) is taken up where its file is once the card is there, as at a start and with nothing
// asked: what the take-up finds is said on the status line with the alarm. True when it was taken up
// (it runs again, or what keeps it from running is said); false while the card is not there, or when no
// test waits. A test the operator set up or began on the channel meanwhile ends the wait.
bool TakeUpAwaitedTest(Parameter& p, const Parameter& channel1);

// Before a queue file's name changes: the records of `from` not yet sent are appended to `to` (and
// marked sent in `from`), so that none is left behind; a damaged slot stays in `from` as it is. False
// when they could not be carried over (the caller then keeps using `from`). Nothing to carry over (no
// file, or no record to send) is true.
bool CarryOverPendingSlots(const std::string& from, const std::string& to);

// The level text of the first display: "第%d级" while a level runs (for the cyclic standards in every
// phase above 0, for the others in phases 1 to 5), else "— —".
std::string FirstDisplayLevelText(const Parameter& p);

