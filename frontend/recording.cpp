// Recording a reading: the record at the channel's current record index, written to the test data
// file and its backup, the rebuild of the readings and the stability judgement, and the upload records.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

#include "frontend/procedure.h"
#include "model/computations.h"
#include "model/datafiles.h"
#include "model/helpers.h"
#include "model/record_values.h"
#include "model/standard_codes.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "upload/queue_record.h"

namespace frontend {

namespace clk = platform::clock;
using platform::text::format;

namespace {

template <std::size_t N>
void putText(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(N, text.size()));
}

constexpr std::size_t kSize = kTestRecordDiskSize;

std::string encoded(const TestRecord& r) {
  std::string bytes(kSize, '\0');
  JDQFile::EncodeTestRecord(r, reinterpret_cast<byte*>(bytes.data()));
  return bytes;
}

// Reading `index` into the test file and its copy where one is kept. A file that does not take it owes
// it (with what it owed before), and takes it with its next write. True when it stands in the test file.
bool storeReading(Parameter& p, int index, bool extraTexts) {
  // A new test: nothing of another test's waits (an ended test's went with it).
  if (index == 0) p.procedure.heldUploads.clear();
  return JDQFile::WriteReading(p.testFilePath, index, extraTexts, p.testRecords, p, JDQFile::Copies::Both) == 1;
}

// The part of a path after its last backslash.
std::string fileNameOf(const std::string& path) {
  const std::size_t cut = path.rfind('\\');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Says on the status line that a test file did not take readings (the running test's, or that of a
// test that ended before it took them all), from the first it did not take until they stand in it.
// True when newly said (the caller sounds the alarm).
bool tellStorage(Parameter& p) {
  const ProcedureState& s = p.procedure;
  const bool lacking = !s.fileBacklog.empty() || std::any_of(s.endedTests.begin(), s.endedTests.end(), [](const auto& e) {
                         return !e.fileBacklog.empty();
                       });
  if (!lacking) {
    p.link.storageText.clear();
    return false;
  }
  if (!p.link.storageText.empty()) return false;
  p.link.storageText = p.channelName + "#试验仪器存储出现故障，请将试验数据导出，及时送修！";
  return true;
}

// Says on the status line that the copy of a test that ended lacks readings, until they stand in it.
// True when newly said.
bool tellEndedCopies(Parameter& p) {
  std::string names;
  for (const ProcedureState::EndedTest& e : p.procedure.endedTests)
    if (!e.copyBacklog.empty()) names += (names.empty() ? "" : "、") + fileNameOf(e.path);
  std::string text =
      names.empty() ? std::string() : p.channelName + "#备份文件" + names + "无法写入，请将试验数据导出，及时送修！";
  const bool told = !text.empty() && text != p.link.endedCopyText;
  p.link.endedCopyText = std::move(text);
  return told;
}

// Brings into each queue file the records it refused before (those of the channel's queues, and those
// kept when the queues were emptied), and says on the status line which files still lack records,
// until they hold them (or they were sent). True when newly said.
bool tellQueueFiles(Parameter& p) {
  std::vector<std::string> lacking;
  auto note = [&](const std::string& path) {
    const std::string name = fileNameOf(path);
    if (std::find(lacking.begin(), lacking.end(), name) == lacking.end()) lacking.push_back(name);
  };
  for (const int which : {0, 1}) {
    std::string path;
    if (JDQFile::CatchUpQueueFile(p, which, &path) != 0) note(path);
  }
  // The records kept when the queues were emptied, each file's in their order and in one write.
  auto& refused = p.procedure.refusedRecords;
  std::vector<std::string> files;
  for (const auto& r : refused)
    if (std::none_of(files.begin(), files.end(), [&](const std::string& f) { return platform::fs::samePath(f, r.first); }))
      files.push_back(r.first);
  for (const std::string& file : files) {
    auto ofFile = [&](const auto& r) { return platform::fs::samePath(r.first, file); };
    std::vector<QueueBytes> records;
    for (const auto& r : refused)
      if (ofFile(r)) records.push_back(r.second);
    if (JDQFile::AppendToQueueFile(p, file, records) == 1)
      refused.erase(std::remove_if(refused.begin(), refused.end(), ofFile), refused.end());
    else
      note(file);
  }
  std::string names;
  for (const std::string& name : lacking) names += (names.empty() ? "" : "、") + name;
  std::string text = names.empty() ? std::string()
                                   : p.channelName + "#待发数据文件" + names + "无法写入，请将试验数据导出，及时送修！";
  const bool told = !text.empty() && text != p.link.queueText;
  p.link.queueText = std::move(text);
  return told;
}

// Whether every reading recorded so far stands in the test file or in its copy.
bool storedSomewhere(const Parameter& p) {
  const ProcedureState& s = p.procedure;
  return !s.fileBacklog.lacksRecords() || (p.backupCopy.lastWrite != 0 && !s.copyBacklog.lacksRecords());
}

// Queues the held upload records of readings in the order of the readings: every one once the readings
// stand in the test file or its copy; while they stand in neither, each that its queue file takes (the
// reading then stands there at least), up to the first it does not. Into the queue files of the
// channel, or those of `paths` (a test that ended).
void releaseHeldUploads(Parameter& p, const std::array<std::string, 2>* paths = nullptr) {
  ProcedureState& s = p.procedure;
  if (s.heldUploads.empty()) return;
  auto pathOf = [&](int which) { return paths ? &(*paths)[static_cast<std::size_t>(which)] : nullptr; };
  if (storedSomewhere(p)) {
    // Each queue's records in one write.
    for (const int which : {0, 1}) {
      std::vector<QueueBytes> records;
      for (const auto& [w, bytes] : s.heldUploads)
        if (w == which) records.push_back(bytes);
      if (!records.empty()) JDQFile::EnqueueRecords(p, which, pathOf(which), records);
    }
    s.heldUploads.clear();
    return;
  }
  std::size_t queued = 0;
  for (; queued < s.heldUploads.size(); ++queued) {
    const auto& [which, bytes] = s.heldUploads[queued];
    if (JDQFile::EnqueueRecords(p, which, pathOf(which), {bytes}, true) != 1) break;
  }
  s.heldUploads.erase(s.heldUploads.begin(), s.heldUploads.begin() + static_cast<std::ptrdiff_t>(queued));
}

// Puts the backlogs of an ended test in place of the running test's (and back again): the writes of a
// backlog find what its files owe there.
void swapBacklogs(Parameter& p, ProcedureState::EndedTest& e) {
  ProcedureState& s = p.procedure;
  std::swap(s.fileBacklog, e.fileBacklog);
  std::swap(s.copyBacklog, e.copyBacklog);
  std::swap(s.heldUploads, e.heldUploads);
  std::swap(p.backupCopy.lastWrite, e.copyLastWrite);
}

// Writes what the files of the test at `path` (`records` its records) owe, then the upload records held
// for its readings (into the queue files of `queuePaths` where given, as releaseHeldUploads).
void catchUpBacklogs(Parameter& p, const std::string& path, const std::vector<TestRecord>& records,
                     const std::array<std::string, 2>* queuePaths = nullptr) {
  JDQFile::WriteBacklogs(path, records, p);
  releaseHeldUploads(p, queuePaths);
}

// Writes on what the storage had not taken of an ended test. True when nothing of it is left.
bool catchUpEnded(Parameter& p, ProcedureState::EndedTest& e) {
  std::vector<TestRecord> records(e.records.size() / kSize);
  for (std::size_t k = 0; k < records.size(); ++k)
    JDQFile::DecodeTestRecord(reinterpret_cast<const byte*>(&e.records[k * kSize]), false, records[k]);
  ProcedureState& s = p.procedure;
  const bool faultTold = p.backupCopy.faultTold;
  swapBacklogs(p, e);
  catchUpBacklogs(p, e.path, records, &e.queuePaths);
  const bool done = s.fileBacklog.empty() && s.copyBacklog.empty() && s.heldUploads.empty();
  swapBacklogs(p, e);
  p.backupCopy.faultTold = faultTold;
  return done;
}

// The upload record just built goes to queue `which`; a reading's record goes after those held before
// it, as releaseHeldUploads lets it, so the queues never hold a reading that is stored nowhere.
void enqueueBuilt(Parameter& p, int which, bool reading) {
  if (!reading) {
    JDQFile::EnqueueRecord(p, which);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(p.queueLock);
    p.procedure.heldUploads.emplace_back(which, p.queueBuild);
  }
  releaseHeldUploads(p);
}

}  // namespace

bool TellBackupCopy(Parameter& p) {
  BackupCopyState& c = p.backupCopy;
  const std::string channel = p.channelName + "#";
  bool told = false;
  // A copy set aside is kept whole under its new name: nothing failed, nothing needs an answer.
  for (const BackupCopyState::SetAside& s : c.setAside) {
    p.link.asideText = channel + "备份文件" + s.name + (s.unreadable ? "无法读取" : "属于另一试验") + "，已改名为" + s.aside;
    told = true;
  }
  c.setAside.clear();
  if (c.lastWrite == -1 && !c.faultTold) {
    p.link.backupText = channel + "备份文件" + fileNameOf(p.testFilePath) + "无法写入，请将试验数据导出，及时送修！";
    c.faultTold = true;
    told = true;
  } else if (c.lastWrite == 1 && c.faultTold) {
    p.link.backupText.clear();  // the copy takes writes again
    c.faultTold = false;
  }
  return told;
}

bool CatchUpStorage(Parameter& p) {
  ProcedureState& s = p.procedure;
  bool told = false;
  // The tests that ended first, each in its own files, in the order they ended.
  for (auto e = s.endedTests.begin(); e != s.endedTests.end();)
    e = catchUpEnded(p, *e) ? s.endedTests.erase(e) : e + 1;
  if (p.testRunning.load() == 1 && !p.testFilePath.empty() && (!s.fileBacklog.empty() || !s.copyBacklog.empty())) {
    catchUpBacklogs(p, p.testFilePath, p.testRecords);
    if (TellBackupCopy(p)) told = true;
  }
  if (tellStorage(p)) told = true;
  if (tellEndedCopies(p)) told = true;
  if (tellQueueFiles(p)) told = true;
  return told;
}

void KeepUnwrittenOfEndedTest(Parameter& p) {
  ProcedureState& s = p.procedure;
  if (!s.fileBacklog.empty() || !s.copyBacklog.empty() || !s.heldUploads.empty()) {
    ProcedureState::EndedTest e;
    e.path = p.testFilePath;
    for (const TestRecord& r : p.testRecords) e.records += encoded(r);
    {
      std::lock_guard<std::mutex> lock(p.queueLock);
      e.queuePaths = {p.moduleQueuePath, p.boxQueuePath};
    }
    e.copyLastWrite = p.backupCopy.lastWrite;
    swapBacklogs(p, e);  // the test's backlogs go with it; the channel keeps none
    s.endedTests.push_back(std::move(e));
  }
  tellStorage(p);
  tellEndedCopies(p);
}

float TargetPressure(const Parameter& p, float target) {
  const int type = p.forceSensorType.load();
  if (type == 0) return 0.0f;
  const float k = p.link.jackK.load();
  const int setting = p.sensorSetting.load();
  float pressure = 0.0f;
  if (type == 2) {
    if (setting < 1 || setting > 3200) return 0.0f;
    const float f = static_cast<float>(3200 / setting);
    pressure = k * target / f;
  } else {
    const float coefficient = p.sensorCoefficient.load();
    if (setting < 1 || setting > 1200 || !(coefficient > 0.0f)) return 0.0f;
    const float f = static_cast<float>(1200 / setting);
    pressure = k * target / (f * coefficient);
  }
  if (p.testType.load() == 0) pressure *= p.setupValue;
  if (p.pressureMethod.load() == 3) pressure += p.jackCoefficientC.load();
  return std::isfinite(pressure) ? pressure : 0.0f;
}

int ChannelProcedure::RecordReading(Parameter& p, const std::string& name) {
  (void)name;
  ProcedureState& s = p.procedure;
  if (p.loadingPhase.load() == 0) return 0;
  Parameter& c1 = channel1();
  if (p.ParameterList.item(88) == 0.0f && c1.alarmOn.load() == 0) {
    p.link.auxCountdown.store(3);
    alarmOn();
  }

  const clk::DateTime now = p.localTime;
  const int code = p.standardCode.load();
  const float target = p.controlLoad.load();
  std::vector<TestRecord>& records = p.testRecords;
  // The reading goes to the current record index; an index beyond the records in memory (a damaged
  // count) takes the place after the last record instead of filling a gap.
  const int index = std::clamp(p.readingCount, 0, static_cast<int>(records.size()));
  if (records.size() <= static_cast<std::size_t>(index)) records.push_back(JDQFile::BlankTestRecord());
  TestRecord& r = records[static_cast<std::size_t>(index)];

  // 3. Load and pressure, marker.
  std::string marker;
  float load;
  float pressure;
  if (s.levelStart != 0) {
    s.levelStartMark = 1;
    load = target;
    pressure = TargetPressure(p, target);
    marker = "--:--";
    s.settingsChanged = 0;
    s.levelStart = 0;
    s.levelReadings = 0;
  } else {
    s.readingClock = 0;
    marker = format("%02d:%02d", now.hour, now.minute);
    load = p.link.measuredLoad.load();
    pressure = p.link.measuredPressure.load();
    if (s.useTarget != 0) {
      s.useTargetMark = 1;
      s.useTarget = 0;
      load = target;
      pressure = TargetPressure(p, target);
    }
    ++s.levelReadings;
  }
  std::memcpy(r.marker, marker.data(), std::min(marker.size(), sizeof r.marker));
  // Minutes since the level's schedule started (in the list the rebuild writes the derived times over
  // them). A reading of the schedule keeps the minute at which it stands in its level in value 15 as
  // well, where the rebuild finds it: its slot, or the minute at which it was taken off its slot.
  const bool ownMinute = s.ownMinutes >= 0 && marker != "--:--";
  const std::int64_t elapsed = marker == "--:--" ? 0
                               : ownMinute       ? s.ownMinutes
                                                 : (clk::toSeconds(now) - s.levelClockAt + 30) / 60;
  const int kept = marker == "--:--" ? -1 : ownMinute ? s.ownMinutes : s.slotMinutes;
  putText(r.time, format("%d", static_cast<int>(std::clamp<std::int64_t>(elapsed, 0, 99998))));
  r.valuesA[0] = load;
  r.valuesA[1] = pressure;
  r.valuesA[record_values::kTakenMinutes] = kept >= 0 ? static_cast<float>(kept) : 0.0f;

  // 4, 5. Header texts.
  JDQFile::SetHeaderText(records, 62, 3, "");
  // (They reach the file with the reading: JDQFile::WriteReading.)
  if (index == 1) JDQFile::FillHeaderExtraTexts(records, p.testType.load(), p.versionText);

  // 6. Displacements and the copies.
  PutDisplacements(p, r);
  r.valuesB[0] = r.valuesA[0];
  r.valuesB[1] = r.valuesA[1];

  // 7. Status bytes.
  const EventBytes events = TakeEventBytes(p, true);
  const int routeCode = toIntSaturated(route() + 0.5f);
  std::memset(r.tail2, 0, sizeof r.tail2);
  PutStatusBytes(p, r, events, routeCode);
  // A reading of the schedule is never left out of the rebuild: the procedure-changed mark stays in
  // status byte 1 (and the upload record), not in byte 0, whose bit 64 would leave it out.
  r.tail2[record_values::kLeftOutByte] =
      static_cast<char>(static_cast<unsigned char>(r.tail2[record_values::kLeftOutByte]) & ~record_values::kLeftOut);
  r.tail2[record_values::kScheduleMarksByte] = static_cast<char>(
      ownMinute ? record_values::kAtItsOwnMinute : s.lateReading != 0 ? record_values::kLateInItsPlace : 0);
  if (kept >= 0) r.tail2[record_values::kMinuteMarkByte] = record_values::kMinuteKept;
  s.lateReading = 0;
  s.ownMinutes = -1;
  s.slotMinutes = -1;

  // 8. Running state into the header texts.
  keepRunningState(p);

  // 9, 10. Last values, the record to the file.
  s.lastRecorded[0] = load;
  s.lastRecorded[1] = pressure;
  if (IsCyclicLateralStandard(code)) {
    r.valuesA[13] = static_cast<float>(s.reloadCounter);
    r.valuesA[17] = target;
  }
  // 10, 14. The end record after the reading is marked in the list first, so the reading, the end
  // record past the header and the header texts of steps 5 and 8 reach the file (and its copy) as one
  // set of writes, all or none across a power loss.
  const int next = index + 1;
  while (records.size() <= static_cast<std::size_t>(next)) records.push_back(JDQFile::BlankTestRecord());
  JDQFile::SetEmptyMarks(records[static_cast<std::size_t>(next)]);
  const bool stored = storeReading(p, index, index == 1);
  // Readings held back go to the queues once they stand somewhere, before this one.
  releaseHeldUploads(p);
  // The storage alarm with every reading the test file does not take. No prompt waits for an answer:
  // it would hold every channel's test and its readings until someone came. The status line says so
  // until the readings stand in the file.
  if (!stored && channel1().alarmOn.load() == 0) alarmOn();
  if (tellStorage(p) && channel1().alarmOn.load() == 0) alarmOn();
  if (TellBackupCopy(p) && channel1().alarmOn.load() == 0) alarmOn();

  // 11, 12. Upload.
  s.lastReadingTime = format("%02d:%02d", now.hour, now.minute);
  p.minuteUpload.store(0);
  queueUpload(p, false);
  if (tellQueueFiles(p) && channel1().alarmOn.load() == 0) alarmOn();

  // 13, 14. Marks, the next record.
  s.levelStartMark = 0;
  s.useTargetMark = 0;
  p.readingCount = next;
  ++p.readingCount2;

  // 15. Derived values and the stability judgement.
  if (!IsCyclicLateralStandard(code)) {
    JDQFile::RebuildReadings(p, records);
    const int phase = p.loadingPhase.load();
    if (phase == 2 || phase == 3) {
      std::lock_guard<std::mutex> lock(p.loadLock);
      if (p.loadingPhase.load() == phase) JDQFile::JudgeStable(p);
    }
  }

  // 16. The per-second sampling starts again from this reading.
  s.previousSample = now;
  s.thisTick = now;
  s.clockJump = 0;
  s.sampleCounter = 0;
  p.exportRecords.clear();

  // 17. The report page on screen redraws.
  p.pageRedraw.store(window_.shownReportPage());
  return 1;
}

void ChannelProcedure::queueUpload(Parameter& p, bool minuteRecord) {
  const int routeCode = toIntSaturated(route() + 0.5f);
  if (routeCode != 0 && routeCode != 2 && routeCode != 3) return;
  const ProcedureState& s = p.procedure;
  UploadRecordInput in = UploadInputFromChannel(p);
  in.timeText = s.lastReadingTime;
  in.readingMark = s.levelStartMark != 0;
  in.liveValues = minuteRecord;
  in.recorded.load = s.lastRecorded[0];
  in.recorded.oilPressure = s.lastRecorded[1];
  for (std::size_t g = 0; g < 8; ++g) in.recorded.gauges[g] = s.lastRecorded[2 + g];
  // The load the reply parser derives from the force reading with the sensor coefficients.
  in.derivedValue = p.link.measuredLoad.load();
  in.cycleCounter = s.reloadCounter;
  const std::size_t last = static_cast<std::size_t>(std::max(0, p.readingCount - (minuteRecord ? 1 : 0)));
  if (last < p.testRecords.size()) {
    const TestRecord& r = p.testRecords[last];
    in.status1 = static_cast<std::uint8_t>(r.tail2[1]);
    in.status2 = static_cast<std::uint8_t>(r.tail2[3]);
    in.status3 = static_cast<std::uint8_t>(r.tail2[4]);
  }
  // Alarm flags of the record: the load that cannot be built up (item 30), the uneven-settlement
  // alarm (item 29), the settlement (item 28 is compared with it) and the gauges near the end of their
  // range.
  in.pressureAlarm = !p.link.alarmText[LinkState::NoPressure].empty();
  in.protectionAlarm = !p.link.alarmText[LinkState::Uneven].empty();
  in.protectedValue = p.link.meanDisplacement.load();
  for (std::size_t g = 0; g < 4; ++g) in.gaugeAlarm[g] = p.link.nearRange[g].load() != 0;
  in.commandOption = p.link.levelNumber.load() == 1 ? 1 : 0;
  in.controllerLongitude = p.link.controllerLongitude.load();
  in.controllerLatitude = p.link.controllerLatitude.load();

  if (routeCode == 0 || routeCode == 3) {
    p.boxFlag.store(0);
    in.identifierFromRecord8 = false;
    BuildIntoChannel(p, in, UploadRecordKind::Reading);
    enqueueBuilt(p, 0, !minuteRecord);
  }
  if ((routeCode == 2 || routeCode == 3) && !minuteRecord && s.levelStartMark == 0 &&
      p.platformTextSwitch.load() == 1) {
    // The external box gets the platform's text frame of the reading instead of the binary record.
    PlatformReading& r = p.platformReading;
    r.counter1 = p.link.levelNumber.load();
    r.counter2 = s.levelReadings;
    r.valueL = s.lastRecorded[0];
    r.valueP = s.lastRecorded[1];
    r.time = p.localTime;
    for (std::size_t g = 0; g < 8; ++g) r.displacements[g] = s.lastRecorded[2 + g];
    std::string text;
    JDQFile::BuildPlatformText(p, text, p.platformTextNumber);
    p.platformTextNumber = p.readingCount + 1;
    std::lock_guard<std::mutex> lock(p.queueLock);
    p.platformTexts.push_back(std::move(text));
    return;
  }
  if (routeCode == 2 || routeCode == 3) {
    const bool box = !p.externalSerialNumber.empty() && routeCode == 3;
    p.boxFlag.store(box ? 1 : 0);
    in.identifierFromRecord8 = box;
    BuildIntoChannel(p, in, UploadRecordKind::Reading);
    enqueueBuilt(p, 1, !minuteRecord);
  }
}

EventBytes TakeEventBytes(Parameter& p, bool countPaused) {
  ProcedureState& s = p.procedure;
  EventBytes e;
  if (p.uploadEventMark.load() == 1) {
    e.b = record_values::kUploadEvent;
    p.uploadEventMark.store(0);
  } else {
    // Bit z for zeroing mark z: the status bytes keep a bit for each.
    static_assert((1u << std::tuple_size_v<decltype(s.zeroingMarks)>) - 1 == record_values::kGaugesZeroed);
    for (std::size_t z = 0; z < s.zeroingMarks.size(); ++z)
      if (s.zeroingMarks[z] != 0) e.a |= 1 << z;
  }
  s.zeroingMarks.fill(0);
  if (s.settingsChanged != 0) e.a |= record_values::kSettingsChanged;
  if (s.scheduleBreak != 0) e.a |= record_values::kScheduleBroken;
  if (p.procedureChanged.load() != 0) e.a |= record_values::kProcedureChanged;
  if (s.pumpStopMark != 0) e.b |= record_values::kPumpStopped;
  if (s.alarmMarks[0] != 0) e.b |= record_values::kFirstAlarm;
  if (s.alarmMarks[1] != 0) e.b |= record_values::kSecondAlarm;
  if (countPaused && s.pausedMark != 0) e.b |= record_values::kPaused;
  s.settingsChanged = 0;
  s.scheduleBreak = 0;
  p.procedureChanged.store(0);
  s.alarmMarks.fill(0);
  if (countPaused) s.pausedMark = 0;
  return e;
}

void PutDisplacements(Parameter& p, TestRecord& r) {
  for (std::size_t g = 0; g < 8; ++g) {
    r.valuesA[2 + g] = p.link.displacement[g].load();
    p.procedure.lastRecorded[2 + g] = r.valuesA[2 + g];
  }
  std::memcpy(r.stepMark, r.marker, sizeof r.stepMark);
  for (std::size_t v = 2; v < 10; ++v) r.valuesB[v] = r.valuesA[v];
}

void PutStatusBytes(const Parameter& p, TestRecord& r, EventBytes e, int routeCode) {
  r.tail2[0] = static_cast<char>(p.testType.load() == 2 ? 0 : e.a);
  r.tail2[1] = static_cast<char>(e.a);
  r.tail2[2] = static_cast<char>(routeCode);
  r.tail2[3] = static_cast<char>(e.b);
  r.tail2[4] = static_cast<char>(e.b);
}

}  // namespace frontend
