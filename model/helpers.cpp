/*
 * Self-contained helpers for number texts, paths and the buzzer. They share no state, apart from
 * GetRandom's generator, which sits behind its own mutex. Some helpers lean on others:
 * ExactDecimalText checks its round trip with StrToFloat, GetDataRoot probes GetSdCardDir with
 * FileExists, and IsOnSdCard compares against GetSdCardDir.
 */
#include "model/helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <random>

#include "platform/clock/clock.h"
#include "platform/device/device.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

float RoundHalfEven(float value, int mode) {
  // Non-finite values, and values too large to carry decimals in single precision, stay as they are.
  if (!(std::fabs(value) < 1.0e9f)) return value;
  float sign = 1.0f;
  if (value < 0.0f) {
    value = -value;
    sign = -1.0f;
  }
  // Only mode 2 selects hundredths; every other value rounds to thousandths.
  const std::int64_t c = (mode == 2) ? 100 : 1000;
  const std::int64_t e0 = static_cast<std::int64_t>(value * static_cast<float>(c));
  const float hs = value * static_cast<float>(10 * c);  // single precision, as the digits are seen
  // Adding 0.5 and truncating rounds the magnitude, which is never negative here, to the nearest
  // whole number.
  const std::int64_t h = static_cast<std::int64_t>(static_cast<double>(hs) + 0.5);
  const float rs = value * static_cast<float>(100 * c);
  const std::int64_t r = static_cast<std::int64_t>(static_cast<double>(rs) + 0.5);
  const std::int64_t o = h - 10 * e0;
  std::int64_t e = e0;
  // o is the next digit after e0, rounded from the rest; r greater than 10*h means something lies
  // beyond an exact half. For 0.125 in mode 2: e0=12, h=125, o=5, e0 is even and r=1250 is not
  // above 1250, so the result is 0.12. For 0.375: e0=37 is odd, so the result is 0.38.
  if (o > 5 || (o == 5 && (e0 % 2) == 1) || (o == 5 && r > 10 * h)) ++e;
  return sign * static_cast<float>(static_cast<double>(e) / static_cast<double>(c));
}

bool IsValidNumber(const std::string& text) {
  std::string_view t(text);
  // Only a minus sign is stripped; a leading '+' fails the digit test. A lone "-", "-.5" and
  // "1.2.3" are all rejected.
  if (!t.empty() && t.front() == '-') t.remove_prefix(1);
  if (t.empty() || t.front() == '.' || t.back() == '.') return false;
  int points = 0;
  for (char ch : t) {
    if (ch == '.') {
      if (++points > 1) return false;
    } else if (ch < '0' || ch > '9') {
      return false;
    }
  }
  return true;
}

// For "a,b," split at ",": "a" and "b" are pushed, then the empty tail. That gives three pieces
// and count 2.
void SplitString(const std::string& text, std::vector<std::string>& pieces, int& count,
                 const std::string& delimiter) {
  count = -1;
  if (delimiter.empty()) return;
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t n = text.find(delimiter); n != std::string::npos; n = text.find(delimiter, start)) {
    out.push_back(text.substr(start, n - start));
    start = n + delimiter.size();
  }
  if (out.empty()) return;
  out.push_back(text.substr(start));
  count = static_cast<int>(out.size()) - 1;
  pieces = std::move(out);
}

std::string ExactDecimalText(float value, int minDecimals) {
  int decimals = std::clamp(minDecimals, 0, 9);
  std::string text = platform::text::format("%.*f", decimals, static_cast<double>(value));
  // For inf or nan the first text is returned, since StrToFloat reads such texts as 0 and the loop
  // could never match them.
  if (!std::isfinite(value)) return text;
  // For a value typed as 0.785 with 2 decimals, "0.79" does not read back equal, so a third
  // decimal is tried. "0.785" then matches and is returned. The loop stops at 9 decimals in any
  // case.
  while (decimals < 9 && StrToFloat(text) != value)
    text = platform::text::format("%.*f", ++decimals, static_cast<double>(value));
  return text;
}

std::string TrimmedLoad(float value) {
  std::string s = platform::text::format("%.2f", static_cast<double>(value));
  // Trimming only happens when a point is present, so texts without one, such as "inf", keep every
  // character. For example, -0.001 becomes "-0.00", then "-0".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

std::string FormatSeconds(int seconds) {
  // Only one day is taken off: 90000 becomes 3600, which gives "01 : 00 : 00".
  if (seconds > 86399) seconds -= 86400;
  return platform::text::format("%02d : %02d : %02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

std::string TestClockTimeText(int secondsOfDay, std::int64_t shift) {
  const std::int64_t day = 86400;
  // The double modulo keeps negative sums inside the day. Seconds 100 with shift -200 gives -100,
  // then 86300, shown as "23 : 58 : 20".
  return FormatSeconds(static_cast<int>(((secondsOfDay + shift) % day + day) % day));
}

float StrToFloat(const std::string& text) {
  // Leading blanks, then the longest decimal number: [sign] digits [. digits] [e [sign] digits]. Only
  // decimal forms count ("inf", "nan" and hexadecimal texts are no numbers here).
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto digit = [&](std::size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
  while (i < n && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  const std::size_t start = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = 0;
  while (digit(i)) ++i, ++mantissa;
  if (i < n && text[i] == '.') {
    ++i;
    while (digit(i)) ++i, ++mantissa;
  }
  if (mantissa == 0) return 0.0f;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    // An 'e' counts only when digits follow it: "1e" and "1e+" both read as 1.
    if (digit(j)) {
      while (digit(j)) ++j;
      i = j;
    }
  }
  // Only the span matched above is handed to strtof, so it never sees the hex, inf or nan forms
  // that this scan rejects.
  const std::string number = text.substr(start, i - start);
  return std::strtof(number.c_str(), nullptr);
}

bool FileExists(const std::string& path) { return platform::fs::exists(path); }

bool IsAllDigits(const std::string& text) {
  // The text is converted to GBK first, so any non-ASCII character gives bytes outside '0'..'9'
  // and the result is false.
  for (char ch : platform::text::utf8ToGbk(text)) {
    if (ch < '0' || ch > '9') return false;
  }
  return true;
}

bool StorageTakesWrites(const std::string& folder) {
  // The probe name is appended directly to the folder, which is why the folder must end with a
  // backslash.
  const std::string probe = folder + "~storage-check.tmp";
  const bool written = platform::fs::writeFile(probe, "storage check");
  platform::fs::deleteFile(probe);
  // The result is true only when the write succeeded and the delete really removed the probe.
  return written && !platform::fs::exists(probe);
}

int GetRandom() {
  static std::mutex m;
  static std::minstd_rand gen(static_cast<unsigned>(platform::clock::localMillis()));
  static std::uniform_int_distribution<int> dist(0, RAND_MAX);
  std::lock_guard<std::mutex> g(m);
  return dist(gen);
}

void CombineParallelJacks(const float* a, const float* b, int n, float& outA, float& outB) {
  // The result is a weighted combination by 1/b: outB = 1/Σ(1/b) and outA = Σ(a/b)·outB. With
  // a={1,3} and b={2,2}: s=1 and sa=2, so outA=2 and outB=1. A null array skips the loop entirely,
  // giving 0 and 0.
  double s = 0.0;
  double sa = 0.0;
  for (int i = 0; a && b && i < n; ++i) {
    if (b[i] == 0.0f) continue;
    s += 1.0 / b[i];
    sa += a[i] / b[i];
  }
  if (s != 0.0) {
    outA = static_cast<float>(sa / s);
    outB = static_cast<float>(1.0 / s);
  } else {
    outA = 0.0f;
    outB = 0.0f;
  }
}

std::string GetSdCardDir(int boardFlag) { return boardFlag == 1 ? "\\Storage Card\\" : "\\Storage_Card\\"; }

bool IsOnSdCard(const std::string& path, int boardFlag) {
  const std::string sd = GetSdCardDir(boardFlag);
  // substr clamps to the path's length, so a path shorter than the folder name never matches. The
  // comparison ignores case.
  return platform::text::equalsIgnoreCase(std::string_view(path).substr(0, sd.size()), sd);
}

std::string GetProgramRoot(int boardFlag) { return boardFlag == 1 ? "\\nandflash\\" : "\\DISK\\"; }

std::string GetDataRoot(int boardFlag) {
  const std::string sd = GetSdCardDir(boardFlag);
  // The SD card folder is probed on every call, so the result follows the card being inserted or
  // removed.
  return FileExists(sd) ? sd : GetProgramRoot(boardFlag);
}

std::string GetUsbDiskRoot(int boardFlag) { return boardFlag == 1 ? "\\Hard Disk\\" : "\\硬盘\\"; }

std::string FileNameFromText(const std::string& text) {
  std::string out = text;
  // The work is done byte by byte. Every byte of a multibyte UTF-8 character is 0x80 or above, so
  // only ASCII characters are replaced.
  for (char& ch : out) {
    switch (ch) {
      case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        ch = '_';
        break;
      default:
        break;
    }
  }
  return out;
}

int ShortBeep(int boardFlag) {
  namespace dev = platform::device;
  // The buzzer is switched on, held for 50 ms, then switched off. Board 1 sends two control codes
  // for each switch; the other board sends one code with a value of 1 or 0.
  if (boardFlag == 1) {
    const dev::Handle h = dev::open("UDC1:");
    dev::control(h, dev::kUdcBuzzerOn);
    dev::control(h, dev::kUdcBuzzerOnEnd);
    platform::clock::sleepMs(50);
    dev::control(h, dev::kUdcBuzzerOff);
    dev::control(h, dev::kUdcBuzzerOffEnd);
    if (h != dev::kInvalidHandle) dev::close(h);
  } else {
    const dev::Handle h = dev::open("MSC1:");
    dev::control(h, dev::kMscBuzzer, std::uint32_t{1});
    platform::clock::sleepMs(50);
    dev::control(h, dev::kMscBuzzer, std::uint32_t{0});
    if (h != dev::kInvalidHandle) dev::close(h);
  }
  return 1;
}
