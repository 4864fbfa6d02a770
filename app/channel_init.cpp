#include "app/channel_init.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "frontend/procedure.h"
#include "model/datafiles.h"
#include "model/header_fields.h"
#include "model/helpers.h"
#include "model/standard_codes.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "setup/catalogue.h"

namespace {

// The part of a path after its last backslash (the whole path when it has none).
std::string fileNamePart(const std::string& path) {
  const std::size_t slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A path without its last four characters (the extension with its point).
std::string withoutExtension(const std::string& path) {
  return path.size() >= 4 ? path.substr(0, path.size() - 4) : std::string();
}

void resetRunTimeState(Parameter& p) {
  p.selectedChannelText = "0";
  p.pollPeriodMs = 1000;
  p.tickLimit = 5;
  p.channelMask = 15;
  p.link.valveByte = 18;
  p.testType = 1;
  p.testRunning = 0;
  p.paused = 0;
  p.pumpCommand = 0;
  p.pumpForcedStop = 0;
  p.clockChanged = 1;
  p.rotatingValue1 = 100;
  p.rotatingValue2 = 200;
  {
    std::lock_guard<std::mutex> g(p.queueLock);
    p.queueBuild.fill(0xFF);
    p.moduleQueue.clear();
    p.boxQueue.clear();
    p.platformTexts.clear();
    p.platformTexts2.clear();
  }
  const platform::clock::DateTime now = platform::clock::localTime();
  p.stampTime = now;
  p.localTime = now;
  p.testClock = now;
  p.procedure.previousSample = now;
  p.procedure.thisTick = now;
  for (auto& c : p.sensorTableC) c = 1;
  p.sdCheckRequest = 1;
  p.sdCheckTicks = 0;
  p.silenceTicks = 0;
  p.previousReplyCount = 0;
  p.gauge8Marker = 0;
  p.holdWordHold = 1;
  p.procedure.scheduleBreak = 1;
  p.procedure.reloadCounter = 1;
  p.procedure.skipTick = 1;
  p.replyTaken = 1;
  p.link.refreshCounter = 67;
  p.openedTestRecords.clear();
  p.exportRecords.clear();
  p.curvePoints1.clear();
  p.curvePoints2.clear();
  p.curvePoints3.clear();
  p.curvePoints4.clear();
}

// What the status line says after a file of the channel's test at fault.
constexpr const char* kExportAndRepair = "，请将试验数据导出，及时送修！";

// What the status line says of a file of the channel's test at fault (`fault`: what, of which file).
std::string storageFaultText(const Parameter& p, const std::string& fault) {
  return p.channelName + "#" + fault + kExportAndRepair;
}

// Says at start-up that a file of the channel's test is at fault (`text`, as the status line says it):
// on the status line, each text once, with the alarm. The instrument starts again by itself after a
// power cut with nobody there: no prompt waits for an answer, which would hold every channel's test
// (and its readings) until someone came.
void sayStorageFault(Parameter& p, const std::string& text) {
  std::vector<std::string>& told = p.link.takeUpTexts;
  if (std::find(told.begin(), told.end(), text) == told.end()) told.push_back(text);
  p.backupCopy.alarmDue = true;
}

void nameStorageFault(Parameter& p, const std::string& fault) { sayStorageFault(p, storageFaultText(p, fault)); }

// Says at start-up which records of the channel's test file `name` are at fault (`what`: what is wrong
// with them), each as the record table numbers it (its index + 1; three or more in a row by the first
// and the last, "61-80"), on as many lines as the status line needs, shown in turns.
void nameRecords(Parameter& p, const std::string& name, const std::vector<int>& records, const std::string& what) {
  std::vector<std::string> numbers;
  for (std::size_t i = 0; i < records.size();) {
    std::size_t run = 1;
    while (i + run < records.size() && records[i + run] == records[i] + static_cast<int>(run)) ++run;
    if (run < 3) run = 1;
    numbers.push_back(std::to_string(records[i] + 1) + (run > 1 ? "-" + std::to_string(records[i + run - 1] + 1) : ""));
    i += run;
  }
  for (const std::string& line :
       frontend::StatusLines(p.channelName + "#试验数据文件" + name, "第", numbers, "条" + what + kExportAndRepair))
    sayStorageFault(p, line);
}

// Says at start-up that a file of the channel's test was brought whole again from its copy: nothing was
// lost, so the status line says it with the alarm, and no prompt holds the loop (and with it the
// readings of every channel) for an answer.
void sayRestored(Parameter& p, const std::string& fault) {
  p.link.restoredText = p.channelName + "#" + fault + "，已由备份文件恢复！";
  p.backupCopy.alarmDue = true;
}

// Says at start-up that a file of the channel's test cannot be read: its kind and name.
void nameUnreadable(Parameter& p, const std::string& kind, const std::string& name) {
  nameStorageFault(p, kind + name + "无法读取");
}

// The files a test taken up again goes on with besides its own: the jack rating data the test was set
// up to work its load out from (without it the load is worked out from the jack coefficients), and
// its queue files where they exist.
void checkTakenUpFiles(Parameter& p) {
  const std::vector<TestRecord>& r = p.testRecords;
  if (r.size() > 13 && header_fields::toInt(r[13].text3) == 2 && p.pressureMethod.load() != 2)
    nameUnreadable(p, "千斤顶率定数据文件", "QJDdat.dat");
  std::string queues[2];
  {
    std::lock_guard<std::mutex> g(p.queueLock);
    queues[0] = p.moduleQueuePath;
    queues[1] = p.boxQueuePath;
  }
  for (const std::string& path : queues) {
    platform::fs::File f;
    if (!path.empty() && platform::fs::exists(path) && !f.open(path, platform::fs::File::Read))
      nameUnreadable(p, "待发数据文件", fileNamePart(path));
  }
}

// Takes up the test the channel's parameter file names (the steps of a start after the parameter file:
// the test file with its copy, the box queue's name, the settings from the header records, the settings
// in doubt), or builds header records from the settings where there is no test to take up.
void takeUpRunningTest(Parameter& p, const Parameter& channel1) {
  const int board = p.boardFlag.load();
  const std::string path = p.testFilePath;
  // 10. The test file of the running test, or header records from the settings.
  bool loaded = false;
  if (!path.empty()) {
    p.fileLoaded = 0;
    p.testRecords.clear();
    loaded = JDQFile::LoadTestFile(path, p.testRecords) == 1;
    // A power cut between the two writes of a reading leaves the file and its copy a reading apart; a
    // damaged record of one is whole in the other.
    if (loaded) loaded = JDQFile::MendTestCopies(path, p.testRecords, p);
    if (!loaded) loaded = TakeUpFromBackup(p, path);
    // The file was left as it was loaded: the readings it lacks stand in its copy and go into it with
    // the next reading. Said as the recording says readings the storage did not take, until they
    // stand in the file.
    if (loaded && p.backupCopy.mendNotWritten) {
      p.link.storageText = storageFaultText(p, "试验数据文件" + fileNamePart(path) + "无法写入");
      p.backupCopy.alarmDue = true;
    }
    // Something in the copy's place that cannot be read: the test went on without it.
    if (loaded && p.backupCopy.copyUnreadable) nameStorageFault(p, "备份文件" + fileNamePart(path) + "无法读取");
    // Records whole in neither the file nor its copy: the test goes on with them as the file holds them.
    // Records the file and its copy both hold whole and differently, where nothing tells which is
    // right: each keeps its own, the test goes on with the file's. Each is named.
    if (loaded) nameRecords(p, fileNamePart(path), p.backupCopy.damagedRecords, "记录损坏");
    if (loaded) nameRecords(p, fileNamePart(path), p.backupCopy.differingRecords, "与备份不一致");
    // A copy of another test found in the copy's place was set aside, or the copy takes no writes.
    if (frontend::TellBackupCopy(p)) p.backupCopy.alarmDue = true;
  }
  if (!loaded) JDQFile::BuildHeaderRecords(p);

  // 12. Under upload route 3 the box queue file is named by the serial and pile numbers. This comes
  // before the restore, so that the restore reloads the queue from the file the test writes. Records
  // still unsent in the file named at set-up are carried over first, so none is left behind.
  if (!path.empty() && !p.externalSerialNumber.empty() && channel1.ParameterList.item(56) == 3.0f) {
    const std::string named = GetDataRoot(board) + FileNameFromText(p.externalSerialNumber) + "-" +
                              FileNameFromText(p.pileLabel) + ".gpsw";
    std::string setUp;
    {
      std::lock_guard<std::mutex> g(p.queueLock);
      setUp = p.boxQueuePath;
    }
    if (CarryOverPendingSlots(setUp, named)) {
      std::lock_guard<std::mutex> g(p.queueLock);
      p.boxQueuePath = named;
    }
  }

  // 11. Settings from the header records; a test whose file was read is taken up again.
  p.resumeMarker = loaded ? 1 : 0;
  JDQFile::RestoreFromHeader(p, p.testRecords);
  p.resumeMarker = 0;
  if (loaded) checkTakenUpFiles(p);

  // 14. A test that was paused stays paused; one whose settings are in doubt (kept by a header record
  // whole in neither its file nor its copy, and by nothing else) waits paused for the operator, its
  // pump still, and stays paused over a further restart.
  p.paused = p.ParameterList.item(66) == 1.0f ? 1 : 0;
  if (loaded && p.testRunning.load() == 1 && !p.backupCopy.settingsInDoubt.empty()) {
    p.link.settingsTexts = frontend::SettingsInDoubtTexts(p);
    if (p.paused.load() == 0) {
      p.procedure.pausedMark = 1;
      p.paused = 1;
      p.ParameterList.set(66, 1.0f);
      JDQFile::SaveParameterFile(p.testFilePath, p.channelName, p);
    }
  }
}

}  // namespace

bool TakeUpFromBackup(Parameter& p, const std::string& path) {
  const int board = p.boardFlag.load();
  const std::string name = fileNamePart(path);
  const std::string backup = JDQFile::BackupPathFor(path, board);
  // Nothing at all at the path and no test's mark kept: the parameter file names a test set up and
  // not started yet (a start makes the file before anything else). A copy of that name belongs to an
  // older test, never to it. With a mark kept the test had started and its file has gone since.
  const bool gone = !platform::fs::exists(path);
  if (gone && p.savedTestMark.empty()) return false;
  const std::string fault = "试验数据文件" + name + (gone ? "丢失" : "无法读取");
  std::vector<TestRecord> records;
  // Only the test's own copy: it carries the mark the parameter file keeps for the running test, or
  // (a test without a kept mark) it tells the test that what is left of the file still tells.
  if (!FileExists(GetSdCardDir(board)) || JDQFile::LoadTestFile(backup, records) != 1 ||
      !(p.savedTestMark.empty() ? JDQFile::FileTellsTest(path, records)
                                : JDQFile::TestMarkOf(records) == p.savedTestMark)) {
    nameStorageFault(p, fault);
    return false;
  }
  // A file that is there (cut short, say) is brought to its copy record by record, so that no reading
  // either holds whole is given up and a damaged record costs nothing else; the operator is told, as
  // for a file made again from its copy.
  std::vector<TestRecord> mended;
  if (platform::fs::isFile(path) && JDQFile::MendTestCopies(path, mended, p)) {
    sayRestored(p, fault);
    p.testRecords = std::move(mended);
    return true;
  }
  // A file gone, or one that cannot be read, is made again from its copy in one whole write and taken
  // up with it.
  std::string bytes;
  if (!platform::fs::isFolder(path) && platform::fs::readFile(backup, bytes) &&
      platform::fs::replaceFile(path, bytes) && JDQFile::MendTestCopies(path, mended, p)) {
    sayRestored(p, fault);
    p.testRecords = std::move(mended);
    return true;
  }
  // Where it cannot be made (a folder in its place is left alone, the card takes no writes), the test
  // goes on in its copy, taken up on its own, and the operator is told.
  nameStorageFault(p, fault);
  if (!JDQFile::MendTestCopies(backup, mended, p)) return false;
  p.testRecords = std::move(mended);
  return true;
}

bool TakeUpAwaitedTest(Parameter& p, const Parameter& channel1) {
  if (p.awaitedTestPath.empty()) return false;
  if (p.testRunning.load() == 1 || p.preloadRunning.load() != 0 ||
      !platform::fs::samePath(p.testFilePath, p.awaitedTestPath)) {
    // The operator set up or began another test meanwhile: that one is the channel's now.
    p.awaitedTestPath.clear();
    p.link.awaitCardText.clear();
    return false;
  }
  if (!FileExists(GetSdCardDir(p.boardFlag.load()))) return false;
  p.awaitedTestPath.clear();
  p.link.awaitCardText.clear();
  takeUpRunningTest(p, channel1);
  return true;
}

bool CarryOverPendingSlots(const std::string& from, const std::string& to) {
  if (from.empty() || platform::fs::samePath(from, to)) return true;  // one file on the storage
  std::string old;
  if (!platform::fs::isFile(from) || !platform::fs::readFile(from, old)) return true;
  // The records still to send go after the slots of the file the test goes on with (a slot already
  // there, from a carry-over that a power loss cut short, is not added twice); the old file keeps its
  // slots, each carried one marked sent once it stands in the new one. A damaged slot is no record: it
  // is not carried and stays in the old file as it is.
  std::string target;
  if (platform::fs::isFile(to) && !platform::fs::readFile(to, target)) return false;
  target.resize(target.size() / kQueueRecordSize * kQueueRecordSize);
  std::set<std::string> there;
  for (std::size_t at = 0; at < target.size(); at += kQueueRecordSize) there.insert(target.substr(at, kQueueRecordSize));
  std::string pending;
  bool any = false;
  auto record = [&](std::size_t at) {
    return JDQFile::IsUploadRecord(reinterpret_cast<const byte*>(old.data() + at));
  };
  for (std::size_t at = 0; at + kQueueRecordSize <= old.size(); at += kQueueRecordSize) {
    if (!record(at)) continue;
    any = true;
    if (there.insert(old.substr(at, kQueueRecordSize)).second) pending.append(old, at, kQueueRecordSize);
  }
  if (!any) return true;
  if (!pending.empty() && !platform::fs::replaceFile(to, target + pending)) return false;
  for (std::size_t at = 0; at + kQueueRecordSize <= old.size(); at += kQueueRecordSize)
    if (record(at)) std::memcpy(&old[at], "OVER", 4);
  platform::fs::replaceFile(from, old);
  return true;
}

std::string FirstDisplayLevelText(const Parameter& p) {
  const int phase = p.loadingPhase.load();
  const bool shown = IsCyclicLateralStandard(p.standardCode.load()) ? phase > 0 : phase >= 1 && phase <= 5;
  if (!shown) return frontend::kNoValueText;
  char text[32];
  std::snprintf(text, sizeof text, "第%d级", p.link.levelNumber.load());
  return text;
}


ChannelFirstDisplay InitChannelRecord(Parameter& p, const std::string& name, const Parameter& channel1) {
  // 1. Fixed settings of this build; the board.
  p.fullFrameOnModule = 1;
  p.fullFrameOnBox = 1;
  p.uploadOption = 0;
  p.secondOption = 0;
  p.platformTextSwitch = 0;
  p.versionText = kVersionText;
  p.boardFlag = FileExists("\\nandflash\\") ? 1 : 0;
  const int board = p.boardFlag.load();
  p.channelName = name;
  const int number = static_cast<int>(StrToFloat(name));
  p.ParameterList.setChannelNumber(number);

  // 2. Run-time state.
  resetRunTimeState(p);

  // 3. Standards list (the catalogue also offers every standard; the items are set again below).
  BuildStandardCatalogue(p);
  p.ParameterList.clear();

  // 4. Parameter file; it names the test that was running.
  p.testFilePath.clear();
  JDQFile::LoadParameterFile(p.testFilePath, name, p);
  const std::string path = p.testFilePath;

  // 5. Names derived from the test file path.
  {
    std::lock_guard<std::mutex> g(p.queueLock);
    p.moduleQueuePath = withoutExtension(path) + ".gps";
    p.boxQueuePath = withoutExtension(path) + ".gpsw";
  }
  p.sdCopyPath = GetSdCardDir(board) + fileNamePart(path);
  p.procedure.lastTestFileName = fileNamePart(path);

  // 6. Defaults when nothing usable was loaded.
  if (p.ParameterList.empty()) p.ParameterList.extendWithDefaults();

  // 7. The parameter file exists from the first start on.
  const std::string fileName = "krv718" + name + ".ini";
  const std::string sd = GetSdCardDir(board);
  std::vector<std::string> places = {GetDataRoot(board) + fileName};
  if (FileExists(sd)) places.push_back(sd + fileName);
  // (The test it names is taken up only below: the mark it was loaded with stays in it.)
  for (const std::string& place : places)
    if (!FileExists(place)) JDQFile::SaveParameterFile(p.testFilePath, name, p, p.savedTestMark);

  // 8. Every standard of the list is offered.
  for (int k = 0; k < static_cast<int>(p.standards.size()); ++k) p.ParameterList.set(130 + k, 1.0f);

  // 9. Rotating frame values.
  p.rotatingValue1 = frontend::toIntSaturated(p.ParameterList.item(100) + 0.5f);
  p.rotatingValue2 = frontend::toIntSaturated(p.ParameterList.item(101) + 0.5f);

  // 10-12, 14. The running test taken up again; header records from the settings when there is none.
  // A running test whose files are on an SD card that is not there (a card that lost contact at
  // power-up) waits for it, its parameter file and files untouched: nothing can be read of it now, and
  // taken as gone it would be idle for good.
  p.awaitedTestPath.clear();
  if (!path.empty() && !p.savedTestMark.empty() && !FileExists(sd) && IsOnSdCard(path, board)) {
    p.awaitedTestPath = path;
    p.link.awaitCardText = p.channelName + "#未检测到SD卡，试验" + fileNamePart(path) + "待插入SD卡后自动继续！";
    p.backupCopy.alarmDue = true;
    JDQFile::BuildHeaderRecords(p);
    p.resumeMarker = 0;
    JDQFile::RestoreFromHeader(p, p.testRecords);
    p.paused = 0;
  } else {
    takeUpRunningTest(p, channel1);
  }

  // 13. First display.
  ChannelFirstDisplay shown;
  shown.nextReading = p.timeText;
  shown.level = FirstDisplayLevelText(p);
  shown.controlLoad = TrimmedLoad(p.controlLoad.load());
  shown.serial = JDQFile::HeaderText(p.testRecords, 7, 3);
  shown.pile = JDQFile::HeaderText(p.testRecords, 8, 1);

  p.linkReopenRequest = 1;
  return shown;
}
