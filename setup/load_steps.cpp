/*
 * Turns the control load typed in the standard dialog into proposed single-step and maximum load
 * texts. The standard code picks a single-step multiple, a maximum multiple, the least maximum
 * kept as computed, and a fallback text. Results below their floors are replaced by fixed texts.
 * Standard 10 also gets a characteristic load.
 */
#include "setup/load_steps.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "model/helpers.h"
#include "setup/timing.h"

namespace {

// A typed number; nothing for a text that is not one (or too large for a float).
std::optional<float> ReadNumber(std::string_view text) {
  const std::string s(text);
  if (!IsValidNumber(s)) return std::nullopt;
  const float v = StrToFloat(s);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

bool OneOf(int code, std::initializer_list<int> set) {
  for (int c : set) {
    if (c == code) return true;
  }
  return false;
}

}  // namespace

std::string LoadText(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
  return TrimNumberText(buf);
}

ProposedLoads DeriveLoadSteps(int code, std::string_view controlLoadText, bool testRunning) {
  ProposedLoads out;
  // Returning here leaves all three fields std::nullopt, so no field is proposed.
  if (testRunning || code == 14) return out;
  const std::optional<float> typed = ReadNumber(controlLoadText);
  if (!typed) return out;
  const float x = *typed;

  float s;         // single-step load
  float m;         // maximum load
  // When m falls below mMin, the maximum shown is mFallback instead. For code 58 with x = 1, m =
  // 7.5 < 15, so "15" is shown.
  float mMin;      // the least maximum shown as computed
  const char* mFallback;
  if (code == 0) {
    s = x * 0.33333334f;
    m = x * 3.3333333f;
    mMin = 5.0f;
    mFallback = "5";
  } else if (OneOf(code, {1, 2, 6, 32, 33, 53, 65, 68, 69, 70, 71, 89, 90})) {
    s = x;
    m = 8.0f * x;
    mMin = 8.0f;
    mFallback = "8";
  } else if (OneOf(code, {57, 59})) {
    s = 0.5f * x;
    m = 4.0f * x;
    mMin = 4.0f;
    mFallback = "4";
  } else if (code == 58) {
    s = 0.5f * x;
    m = 7.5f * x;
    mMin = 15.0f;
    mFallback = "15";
  } else if (OneOf(code, {62, 63, 76, 87, 88, 91, 92, 144})) {
    s = x;
    m = 10.0f * x;
    mMin = 10.0f;
    mFallback = "10";
  } else if (code == 73) {
    s = x;
    m = 4.0f * x;
    mMin = 4.0f;
    mFallback = "10";  // the standard's own least maximum, although its threshold is 4
  } else if (code == 119) {
    s = 0.5f * x;
    m = 4.5f * x;
    mMin = 9.0f;
    mFallback = "9";
  } else {
    s = 0.5f * x;
    m = 5.0f * x;
    mMin = 5.0f;
    mFallback = "5";
  }

  // For code 0 with x = 30, s = 10 shows "10" and m = 100 shows "100". With x = 1, s ≈ 0.33 shows
  // "1" and m ≈ 3.3 shows "5".
  out.singleStep = s >= 1.0f ? LoadText(s) : std::string("1");
  out.maxLoad = m >= mMin ? LoadText(m) : std::string(mFallback);
  // Code 10 takes the last branch (s = 0.5x, m = 5x). With x = 4, the characteristic is 2.5 × 4,
  // shown as "10".
  if (code == 10) {
    if (0.5f * x >= 1.0f) {
      out.characteristic = LoadText(2.5f * x);
    } else {
      out.singleStep = "1";
    }
  }
  return out;
}
