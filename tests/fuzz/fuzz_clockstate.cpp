// The clock's state file "clock.state": whatever it holds, every kind of clock starts on a time in the
// years it can be set to, and the file it leaves is taken back as it was written.
//
// The clock runs while it is read (a real or scaled one with the host's wall clock), and a loaded
// machine may hold the process for a long while between two reads. So the checks bound what a read
// may give by the host time measured around the reads, at the rate the kind of clock runs: they hold
// however long the process is held, and a clock that gives more than it could have run is at fault.
#include <chrono>

#include "tests/fuzz/fuzz_root.h"

namespace clk = platform::clock;

namespace {

// The host's wall clock in ms, the clock the instrument's time follows (its zone taken to stay).
std::int64_t hostMs() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

struct Kind {
  clk::Mode mode;
  double scale;
  std::int64_t rate;  // instrument ms per host ms; whole, so a line's run is exact (a manual clock stands)
};
constexpr Kind kKinds[] = {
    {clk::Mode::Real, 1.0, 1}, {clk::Mode::Scaled, 60.0, 60}, {clk::Mode::Manual, 1.0, 0}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::int64_t lastMs = clk::toSeconds({9999, 12, 31, 23, 59, 59, 0}) * 1000 + 999;
  fuzz::freshRoot();
  const std::filesystem::path file = platform::fs::root() / "clock.state";
  for (const Kind& kind : kKinds) {
    fuzz::put("\\clock.state", std::string(reinterpret_cast<const char*>(data), size));
    clk::configure(kind.mode, kind.scale);
    const std::int64_t taking = hostMs();
    clk::attachStateFile(file);
    const clk::DateTime now = clk::localTime();
    const std::int64_t read = hostMs();
    // A time past its years is read only when the clock has run there since it took the file up (a
    // state at their very end).
    const std::int64_t nowMs = clk::toSeconds(now) * 1000 + now.millisecond;
    fuzz::check(clk::isValid(now) || (now.year > 9999 && nowMs - kind.rate * (read - taking) <= lastMs),
                "the clock starts outside its years");
    // What it wrote (or kept) gives the same time to the next program: taken again, the clock goes on
    // along the same line, by what it runs between the two reads.
    const std::int64_t ms = clk::localMillis();
    clk::attachStateFile(file);
    const std::int64_t again = clk::localMillis();
    const std::int64_t done = hostMs();
    fuzz::check(again >= ms && again - ms <= kind.rate * (done - read),
                "the clock jumps when its file is taken again");
  }
  clk::attachStateFile({});
  clk::configure(clk::Mode::Manual);
  return 0;
}
