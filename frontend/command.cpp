/*
 * Builds a channel's 22-byte command frame from its Parameter record and moves a running test's
 * loading phase on from the control load and the measured load. buildCommand holds loadLock from
 * reading the phase to storing the new one. It works out three loads (T, R and W) from the mode
 * and phase and turns them into raw counts through the jack coefficient and, for one sensor setup,
 * the rating table. It then packs the pump, valve, state-code, controller-number, flag and
 * rotating-value bytes and ends with the check byte. A phase change sets link.levelChange, which
 * takeLevelChange later takes once, using LevelTableIndex to set the level index and hold timing.
 */
#include "frontend/command.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "model/level_table.h"
#include "model/standard_codes.h"

namespace frontend {

namespace {

// int(x * 100 + 0.5) computed in single precision, saturated.
int hundredths(float x) { return toIntSaturated(static_cast<float>(x * 100.0f + 0.5f)); }

}  // namespace

// Thresholds are inclusive: a maximum of 5000 gives 0.2, 5000.5 gives 0.1, and 12000 gives 0.05.
float lowerLimitFactor(float maxLoad) {
  if (maxLoad <= 5000.0f) return 0.2f;
  if (maxLoad <= 10000.0f) return 0.1f;
  return 0.05f;
}

float reloadLimit(const Parameter& p) {
  float limit = p.stepLoad1.load();
  // With reloadPercent set, stepLoad1 is a percentage of stepLoad2 (for example 10 of 200 gives
  // 20); otherwise stepLoad1 is itself the load.
  if (p.link.reloadPercent.load() != 0) return p.stepLoad2.load() * limit * 0.01f;
  return limit;
}

float mapThroughRatingTable(const Parameter& p, float value) {
  // Block: entry 0 = 0, entries 1..10 the standard forces of points 1..10, entry 11 the reading of
  // point 0, entries 12..21 the readings of points 1..10.
  int points = std::clamp(p.link.ratingPoints.load(), 2, 11);
  // points is clamped to at most 11, so these arrays cannot overflow.
  float force[11], reading[11];
  int n = 0;
  for (int i = 0; i < points; ++i) {
    float f = i == 0 ? 0.0f : p.jackCalibration[static_cast<size_t>(i)].load();
    float r = p.jackCalibration[static_cast<size_t>(11 + i)].load();
    // Only the strictly rising prefix is kept, so span below is never zero.
    if (n > 0 && !(f > force[n - 1])) break;  // points must rise
    force[n] = f;
    reading[n] = r;
    ++n;
  }
  // With fewer than two usable points the load passes through unmapped.
  if (n < 2) return value;
  int seg = 0;
  while (seg < n - 2 && value > force[seg + 1]) ++seg;
  // Loads outside the table extend the first or last segment. For forces 0, 100, 200 and readings
  // 5, 105, 210, a load of 150 falls in segment 1: 105 + 50*105/100 = 157.5.
  float span = force[seg + 1] - force[seg];
  return reading[seg] + (value - force[seg]) * (reading[seg + 1] - reading[seg]) / span;
}

int loadToCounts(const Parameter& p, float value) {
  int type = p.forceSensorType.load();
  // The rating table applies only to sensor type 0 with pressure method 2.
  if (type == 0 && p.pressureMethod.load() == 2) value = mapThroughRatingTable(p, value);
  float k = p.link.jackK.load();
  // Single precision, as the settings are kept: a coefficient entered as 0.29 times 1000 gives 290,
  // not the 289.99999 of the widened product.
  float v = value * k;
  // Sensor type 2 adds an offset of 800 before the conversion to an integer.
  if (type == 2) v += 800.0f;
  double zero = p.sensorTableA[0].load();
  // The integer count is widened and offset by the zero (sensorTableA[0]) plus one, then saturated
  // to int.
  double n = static_cast<double>(static_cast<float>(toIntSaturated(v))) + zero + 1.0;
  return toIntSaturated(n);
}

CommandOutcome buildCommand(Parameter& p) {
  CommandOutcome out;
  CommandFrame& f = out.frame;
  LinkState& s = p.link;

  // 1. A reply is awaited from now on; the first-level bit starts clear.
  p.replyTaken.store(1);
  bool firstLevel = false;

  // The lock stays held until the phase update at the end, so the phase and control load read here
  // are the ones the update starts from.
  std::unique_lock<std::mutex> lock(p.loadLock);
  const bool running = p.testRunning.load() == 1;
  const bool preload = p.preloadRunning.load() != 0;
  const int mode = p.loadingMode.load();
  const int phase = p.loadingPhase.load();
  const int code = p.standardCode.load();
  const bool cyclic = IsCyclicLateralStandard(code);
  const float C = p.controlLoad.load();
  const float S = p.stepLoad2.load();
  const float maxLoad = p.stepLoad3.load();
  const float L = reloadLimit(p);
  const float measured = s.measuredLoad.load();
  const float pressure = s.measuredPressure.load();
  const int type = p.forceSensorType.load();

  // 2. Loads.
  float T = 0, R = 0, W = 0;
  // When the channel is neither running nor preloading, all three loads stay 0.
  if (running || preload) {
    float fr = lowerLimitFactor(maxLoad);
    if (mode == 0 || mode == 1) {
      if (phase == 1) {
        // For example, C=1000, S=200 and a maximum of 4000 give a factor of 0.2, so W = 960.
        T = C; R = C; W = C - S * fr;
        firstLevel = s.levelNumber.load() == 1;
      } else if (phase >= 2 && phase <= 4) {
        T = C - 0.5f * L; R = C - L; W = C - S * fr;
      } else if (phase >= 5 && mode == 1) {
        if (cyclic) { T = R = W = L; } else { T = R = W = C + L; }
      } else if (phase == 5) {
        if (cyclic) { T = 0; R = 0; W = -0.4f * S; } else { T = C; R = C; W = C - 0.4f * S; }
      } else if (phase >= 6) {
        if (cyclic) { T = -L; R = -L; W = -0.4f * S; } else { T = C - L; R = C - L; W = C - 0.4f * S; }
      } else {
        T = 0; W = 0; R = L;
      }
    } else {
      // Modes 2 and 3 hold the control load, except on cyclic standards past phase 4.
      T = (cyclic && phase > 4) ? 0.0f : C;
      R = L;
      W = 0;
      firstLevel = s.levelNumber.load() == 1;
    }
    // Preload overrides the phase loads; mode 3 keeps R as the reload limit.
    if (preload) {
      float v = p.preloadValue.load();
      T = v; W = v;
      if (mode != 3) R = v;
    }
    // For test type 0 the loads are per area and are scaled by the plate area; an area of zero or
    // less counts as 1.
    if (p.testType.load() == 0) {
      float area = s.plateArea.load();
      if (area <= 0) area = 1.0f;
      T *= area; R *= area; W *= area;
    }
  }

  // 4. Frame head.
  f[0] = kFrameStart;
  std::uint8_t mask = static_cast<std::uint8_t>(p.channelMask.load() & 0xFF);
  // Parameter item 98 equal to 1 swaps the two nibbles of the channel mask.
  if (p.ParameterList.item(98) == 1.0f) mask = swapNibbles(mask);
  f[1] = mask;

  int pump = p.pumpCommand.load();
  const bool forcedStop = p.pumpForcedStop.load() == 64;
  const bool noReply = s.replyAlive.load() == 0;
  const bool blocked = s.pumpBlock.load() != 0;
  // The manual keys and the automatic dual-circuit valve drive the pump at full output unless the
  // pump is forced to stop; otherwise the valve byte falls to 0 with the pump.
  auto applyManualKeys = [&] {
    if (s.manualOverride.load() && !forcedStop) {
      f[2] = 255;
      pump = 255;
    } else if ((mode == 2 || mode == 3) && s.autoLoading.load() && !forcedStop) {
      f[2] = 102;
      pump = 255;
    } else {
      // The valve byte is cleared only when the pump is off; otherwise f[2] keeps what was set
      // before the call (valveByte, or 0 in an idle frame).
      if (pump <= 0) f[2] = 0;
      pump = std::clamp(pump, 0, 255);
    }
  };
  if (running || preload) {
    // 3. Raw counts.
    encodeValue16(loadToCounts(p, T), &f[4]);
    encodeValue16(loadToCounts(p, R), &f[6]);
    encodeValue16(loadToCounts(p, W), &f[8]);
    // In modes 2 and 3 bytes 8 and 9 carry flags instead of W: 1 when T is nonzero in hundredths,
    // plus 16, 32 or 48 by maximum-load range.
    if (mode == 2 || mode == 3) {
      std::uint8_t b8 = hundredths(T) != 0 ? 1 : 0;
      if (mode == 3) b8 += maxLoad <= 5000.0f ? 16 : maxLoad <= 10000.0f ? 32 : 48;
      f[8] = b8;
      f[9] = 0;
    }

    // 5. Pump command.
    if (running && !preload) {
      // The base output is 10. In phases 1 and 3, and in mode-0 unloading while short of C by more
      // than L, the output is the shortfall plus 10: C=1000 with 950 measured gives 60.
      pump = 10;
      if (phase == 1 || phase == 3 || (phase >= 5 && mode == 0 && C - measured > L))
        pump = toIntSaturated(C - measured + 10.0f);
      if (phase >= 5 && mode == 1 && measured - C > 2.0f * L) pump = 10;
      // Any stop condition, a pause, pressure at or below -10, phase 0, or the phase-4 stable
      // level of modes 0 and 1 shuts the pump.
      if (forcedStop || noReply || blocked || p.paused.load() != 0 || pressure <= -10.0f || phase == 0 ||
          (phase == 4 && (mode == 0 || mode == 1)))
        pump = 0;
    } else {
      pump = 255;
      if (forcedStop || noReply || blocked || pressure <= -10.0f) pump = 0;
    }
    // The controller's own valve byte is sent unless the manual keys or automatic loading override
    // it.
    f[2] = s.valveByte.load();
    applyManualKeys();
    int aux = s.auxOutput.load();
    int countdown = s.auxCountdown.load();
    // While the countdown runs, the auxiliary output is forced on and counts down once per frame.
    if (countdown > 0) {
      aux = 255;
      s.auxCountdown.store(countdown - 1);
    }
    f[3] = static_cast<std::uint8_t>(aux != 0 ? 255 : 0);

    // Reaching the preload value ends the preload, clears the stop and key states, and resets the
    // filters. filterLock is taken while loadLock is held.
    if (preload && measured >= p.preloadValue.load()) {
      out.alarm = true;
      p.preloadRunning.store(0);
      p.preloadEnded.store(1);
      pump = 0;
      p.pumpForcedStop.store(0);
      s.manualOverride.store(0);
      s.autoLoading.store(0);
      s.pumpBlock.store(0);
      s.stopState.store(0);
      s.pauseRequested.store(0);
      std::lock_guard<std::mutex> fl(s.filterLock);
      for (auto& flt : s.filters) flt = LinkState::Filter{};
    }

  } else {
    // Idle: bytes 2..9 stay 0; only the manual keys reach the controller.
    applyManualKeys();
  }

  // 6. Protection value.
  encodeValue16(p.protectionSetting.load(), &f[10]);

  // 7. State code. An idle channel's frame was cleared, so a phase that gives no code sends 0.
  int b12 = (running || preload) ? s.stateCode.load() : 0;
  // keep leaves the previous state code (0 for an idle channel).
  bool keep = false;
  int high = 0;
  if (mode == 2 || mode == 3) {
    if (phase == 5) high = 0x00;
    else if (phase == 1) high = 0xF0;
    else if (phase >= 2 && phase <= 4) high = 0x50;
    else if (phase > 5) high = 0xA0;
    else if (phase == 0 && preload) high = 0xF0;
    else keep = true;
  } else {
    if (phase > 4) high = 0x00;
    else if (phase < 4) high = 0xF0;
    else keep = true;
  }
  if (!keep) {
    // The low nibble comes from the mode: 15, 0, 5 or 6 for modes 0 to 3. Mode 2 in phase 3 gives
    // 0x50+5 = 0x55.
    int low = mode == 0 ? 15 : mode == 2 ? 5 : mode == 3 ? 6 : 0;
    b12 = high + low;
  }
  f[12] = static_cast<std::uint8_t>(b12);
  s.stateCode.store(static_cast<std::uint8_t>(b12));

  // 8. Controller number.
  auto number = normalizeControllerNumber(p.controllerNumber.get());
  // When normalization yields nothing, "000000" is packed.
  packControllerNumber(number.value_or("000000"), &f[13]);

  // 9. Jack coefficient.
  float k = s.jackK.load();
  // The jack coefficient is sent in thousandths, rounded by the added 0.5.
  encodeValue16(toIntSaturated(static_cast<double>(k) * 1000.0 + 0.5), &f[16]);

  // 10. Flags and the rotating value.
  std::uint8_t b18 = 0;
  // Bit 1 marks the first level, 2 marks item 85 equal to 2, 4 a thousandths standard, and 8
  // sensor type 2.
  if (firstLevel) b18 += 1;
  if (p.ParameterList.item(85) == 2.0f) b18 += 2;
  if (IsThousandthsStandard(code)) b18 += 4;
  if (type == 2) b18 += 8;
  int counter = s.rotatingCounter.load();
  int kind;
  if (mode == 2 || mode == 3) {
    // The kind follows the counter as it stands (0 or 4: 16, 1: 32, 2: 48, 3: 64), then the counter
    // moves on, 5 going back to 1: a fresh channel sends 16, 32, 48, 64, 16, ...
    if (counter < 0 || counter > 4) counter = 0;
    kind = (counter == 1) ? 32 : (counter == 2) ? 48 : (counter == 3) ? 64 : 16;
    if (++counter == 5) counter = 1;
  } else {
    // Modes 0 and 1 alternate 32 and 16. At the wrap, 1000 gives 16 and then 0 gives 16 again.
    ++counter;
    if (counter > 1000) counter = 0;
    kind = (counter % 2 != 0) ? 32 : 16;
  }
  s.rotatingCounter.store(counter);
  b18 += static_cast<std::uint8_t>(kind);
  f[18] = b18;
  long long rotating = 0;
  float coef = p.sensorCoefficient.load();
  // Kind 16 carries the sensor coefficient in thousandths, only for sensor types other than 0, and
  // is rounded only in modes 2 and 3.
  switch (kind) {
    case 16:
      if (type != 0)
        rotating = (mode == 2 || mode == 3) ? toIntSaturated(coef * 1000.0f + 0.5f) : toIntSaturated(coef * 1000.0f);
      break;
    case 32: rotating = toIntSaturated(p.sensorTableA[0].load()); break;
    case 48: rotating = toIntSaturated(p.ParameterList.item(100)); break;
    case 64: rotating = toIntSaturated(p.ParameterList.item(101)); break;
  }
  encodeValue16(rotating, &f[19]);

  // 11. Check byte.
  f[21] = byteSum(f.data(), 21);

  // 12. The pump command stays only while the controller reports its pump running or ready.
  int ps = s.pumpState.load();
  // This runs after the frame is complete, so it affects only the pump command stored for the next
  // poll.
  if (ps != 255 && ps != 85) pump = 0;
  p.pumpCommand.store(pump);

  // 13. Phase changes of a running test.
  if (running && s.goodCount.load() > 3) {
    int P = hundredths(p.previousLoad.load());
    int Q = hundredths(C);
    int ph = phase;
    // Comparing in hundredths keeps float noise from counting as a new level. A raised load starts
    // loading (phase 1, change 1); a lowered one starts unloading (phase 5, change 2).
    if (Q > P) {
      ph = 1;
      p.previousLoad.store(C);
      s.reached.store(0);
      s.levelChange.store(1);
    } else if (Q < P) {
      ph = 5;
      p.previousLoad.store(C);
      s.reached.store(0);
      s.levelChange.store(2);
    }
    if (ph == 1 && measured >= C) {
      ph = 2;
      s.reached.store(1);
    }
    // Phases 2 and 3 switch with hysteresis. With C=1000 and L=20, phase 3 starts once the load
    // falls below 980 and ends back in phase 2 above 990; the pump state decides within the band.
    if (ph == 2 && (C - measured > L || (pump > 0 && C - L < measured && measured < C))) ph = 3;
    if (ph == 3 && (C - measured < 0.5f * L || (pump == 0 && C - L < measured && measured < C))) ph = 2;
    if (ph == 5) {
      float twoL = 2.0f * L;
      // Unloading ends when the load is at or below 2L on cyclic standards. Otherwise it ends
      // within 2L above a nonzero C, or when C is zero and the unload step counter has passed 119.
      bool done = cyclic ? measured <= twoL
                          : ((measured <= C + twoL && C > 0) || (s.unloadStepCounter.load() > 119 && C == 0));
      if (done) {
        ph = 6;
        s.reached.store(1);
        s.unloadStepCounter.store(0);
      }
    }
    p.loadingPhase.store(ph);
  }
  lock.unlock();
  return out;
}

// A loading level searches entries 0 to 4 for C in [lv[i], lv[i+1]), and C at or past the last
// level maps to that level. An unloading level searches entries 5 to 7 for C in (lv[i+1], lv[i]].
int LevelTableIndex(const Parameter& p, int change, float C) {
  const int code = p.standardCode.load();
  if (!IsOneCycleTableStandard(code)) return -1;
  const auto& lv = p.levelLoads;
  if (change == 1) {
    const int last = MaximumLevel(code);
    for (int i = 0; i <= 4 && i < last; ++i)
      if (lv[static_cast<size_t>(i)] <= C && C < lv[static_cast<size_t>(i + 1)]) return i;
    return C >= lv[static_cast<size_t>(last)] ? last : -1;
  }
  for (int i = 5; i <= 7; ++i)
    if (lv[static_cast<size_t>(i + 1)] < C && C <= lv[static_cast<size_t>(i)]) return i;
  return -1;
}

int takeLevelChange(Parameter& p, int* levelIndex) {
  // exchange clears the flag in the same step, so each change is handled once even while
  // buildCommand runs on another thread.
  int change = p.link.levelChange.exchange(0);
  if (change == 0) return 0;
  std::lock_guard<std::mutex> lock(p.loadLock);
  const int code = p.standardCode.load();
  const float C = p.controlLoad.load();
  if (change == 1) {
    if (IsOneCycleTableStandard(code)) {
      const int idx = LevelTableIndex(p, change, C);
      // The maximum level holds 120 minutes and the others 60; a load outside the table leaves the
      // hold and index unchanged.
      if (idx >= 0) p.holdMinutes.store(IsMaximumLevel(code, idx) ? 120 : 60);
      if (idx >= 0 && levelIndex) *levelIndex = idx;
    } else if (code == 4 && (p.uploadOption.load() == 1 || p.secondOption.load() == 1)) {
      p.judgeIntervalMinutes.store(60);
      p.stableSettlement.store(0.1f);
      p.criterionMode3.store(1);  // the judgement's comparison mode (item 58 is the refill-unit mode)
      // At the maximum load (within 1e-5) the hold is 120 minutes with two judgements.
      if (std::fabs(p.stepLoad3.load() - C) < 0.00001f) {
        p.holdMinutes.store(120);
        p.judgeCount.store(2);
      } else {
        p.holdMinutes.store(60);
        p.judgeCount.store(1);
      }
    } else if (code == 53) {
      p.stableSettlement.store(0.1f);
      p.criterionMode3.store(0);
      p.judgeIntervalMinutes.store(60);
      p.holdMinutes.store(60);
      p.judgeCount.store(1);
    }
  } else if (IsOneCycleTableStandard(code)) {
    const int idx = LevelTableIndex(p, change, C);
    if (idx >= 0 && levelIndex) *levelIndex = idx;
  }
  return change;
}

}  // namespace frontend
