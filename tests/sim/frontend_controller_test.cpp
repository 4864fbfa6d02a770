#include <gtest/gtest.h>

#include "calib/load_coefficient.h"
#include "calib/zeroing.h"
#include "frontend/command.h"
#include "frontend/reply.h"
#include "sim/controller.h"

using frontend::decodeValue16;

namespace {

struct ControllerFixture : ::testing::Test {
  Parameter p;
  sim::Controller c{"123456"};
  std::uint64_t now = 0;
  void SetUp() override {
    p.controllerNumber = "123456";
    p.testRunning = 1;
    p.loadingMode = 0;
    p.loadingPhase = 1;
    p.controlLoad = 500.0f;
    p.previousLoad = 500.0f;
    p.stepLoad1 = 20.0f;
    p.stepLoad2 = 100.0f;
    p.stepLoad3 = 1000.0f;
    p.link.jackK = 2.0f;
    p.link.replyAlive = 1;
    p.link.pumpState = 85;
    p.link.measuredLoad = 0.0f;
  }
  // Sends this channel's next command after ms of instrument time.
  std::string poll(std::uint64_t ms = 1000) {
    now += ms;
    auto f = frontend::buildCommand(p).frame;
    return c.handle(f, now);
  }
  static std::uint8_t at(const std::string& r, size_t i) { return static_cast<std::uint8_t>(r[i]); }
};

}  // namespace

TEST_F(ControllerFixture, AnswersItsOwnNumberWithAGoodReply) {
  std::string r = poll();
  ASSERT_EQ(r.size(), 32u);
  const auto* b = reinterpret_cast<const std::uint8_t*>(r.data());
  EXPECT_EQ(b[0], 0xAA);
  EXPECT_EQ(b[31], frontend::byteSum(b, 31));
  EXPECT_EQ(frontend::unpackControllerNumber(&b[23]), "123456");
  EXPECT_NE(b[30], 0xAA);
  p.controllerNumber = "654321";
  EXPECT_TRUE(poll().empty());
  // A garbled command gets no answer either.
  p.controllerNumber = "123456";
  auto f = frontend::buildCommand(p).frame;
  f[21] ^= 1;
  EXPECT_TRUE(c.handle(f, now).empty());
}

TEST_F(ControllerFixture, PumpsToTheCommandedCountInTheInstrumentsRawUnits) {
  // k arrives with every frame; the instrument asks for 500 x 2 counts and one more.
  auto raw = [](const std::string& r) { return decodeValue16(reinterpret_cast<const std::uint8_t*>(&r[1])); };
  std::string r;
  for (int i = 0; i < 100 && (r.empty() || raw(r) < 1001); ++i) {
    r = poll();
    p.link.measuredLoad = static_cast<float>(raw(r) / 2.0);
  }
  EXPECT_EQ(raw(r), 1001);
  EXPECT_NEAR(c.forceKn(), 500.5, 1e-6);
  EXPECT_EQ(raw(poll(10)), 1001) << "the pump stops at the count";
  EXPECT_EQ(c.rawForForce(250.0), 500);
}

TEST_F(ControllerFixture, HoldReloadsOnlyBelowTheReloadThreshold) {
  c.setForceKn(495.0);
  p.loadingPhase = 2;  // T = C - 0.5 L = 490, R = C - L = 480: counts 981 and 961
  std::string r = poll();
  EXPECT_EQ(at(r, 21), 85);  // not pumping
  c.setForceKn(470.0);
  poll(10);
  r = poll(1000);
  EXPECT_EQ(at(r, 21), 255);
  poll(3000);
  EXPECT_NEAR(c.forceKn(), 490.5, 0.01);
}

TEST_F(ControllerFixture, ProportionalModesReloadBelowTheTargetLessTheMargin) {
  p.forceSensorType = 2;  // an oil-pressure sensor: its raw counts carry 800 more
  p.loadingMode = 2;
  p.loadingPhase = 2;  // T = C = 500 and the margin R = L = 20: re-load below 480
  // Zeroed with 50 kN on the jack (100 counts): the instrument's loads stand 50 kN under the jack's
  // force, and the count of the margin carries the zero.
  p.sensorTableA[0] = 100.0f;
  c.setForceKn(540.0);
  for (int i = 0; i < 4; ++i) poll(10);  // the zero comes with the rotating value
  EXPECT_EQ(at(poll(10), 21), 85);
  c.setForceKn(520.0);
  EXPECT_EQ(at(poll(10), 21), 255);
}

TEST_F(ControllerFixture, UnloadingReleasesToTheLowerLevel) {
  c.setForceKn(500.0);
  p.controlLoad = 300.0f;
  p.previousLoad = 300.0f;
  p.loadingPhase = 5;
  p.link.measuredLoad = 500.0f;
  poll();
  poll(20000);
  EXPECT_NEAR(c.forceKn(), 300.0, 1.0);
}

TEST_F(ControllerFixture, GaugesFollowTheScaleTheCommandAnnounces) {
  c.setForceKn(2000.0);
  poll();
  poll(60000);
  std::string r = poll(10);
  double mm = c.gaugeMm(0);
  ASSERT_GT(mm, 1.0);
  EXPECT_NEAR(decodeValue16(reinterpret_cast<const std::uint8_t*>(&r[5])) * 0.009921875, mm, 0.01);
  p.ParameterList.set(85, 2.0f);
  r = poll(10);
  EXPECT_NEAR(decodeValue16(reinterpret_cast<const std::uint8_t*>(&r[5])) * 0.01, c.gaugeMm(0), 0.01);
}

TEST_F(ControllerFixture, FaultsOnDemand) {
  c.editFaults([](sim::ControllerFaults& f) { f.noReply = 1; });
  EXPECT_TRUE(poll().empty());
  EXPECT_EQ(poll().size(), 32u);

  c.editFaults([](sim::ControllerFaults& f) { f.badChecksum = 1; });
  std::string r = poll();
  EXPECT_NE(at(r, 31), frontend::byteSum(reinterpret_cast<const std::uint8_t*>(r.data()), 31));

  c.editFaults([](sim::ControllerFaults& f) { f.shortFrame = 1; });
  EXPECT_EQ(poll().size(), 20u);

  c.editFaults([](sim::ControllerFaults& f) { f.strayBytes = 1; });
  r = poll();
  EXPECT_GT(r.size(), 32u);
  EXPECT_NE(at(r, 32), 0xAA);

  c.editFaults([](sim::ControllerFaults& f) { f.wrongNumber = 1; });
  r = poll();
  EXPECT_NE(frontend::unpackControllerNumber(reinterpret_cast<const std::uint8_t*>(&r[23])), "123456");

  c.editFaults([](sim::ControllerFaults& f) {
    f.batteryLevel = 1;
    f.lostGauges = 0x05;
    f.sensorStatus = 2;
    f.pumpStop = true;
  });
  r = poll();
  EXPECT_EQ(at(r, 30), 0x51);  // information valid, on battery, level 1
  EXPECT_EQ(at(r, 26), 0x05);
  EXPECT_EQ(decodeValue16(reinterpret_cast<const std::uint8_t*>(&r[5])), 0);
  EXPECT_EQ(at(r, 27), 2);
  EXPECT_EQ(at(r, 22), 1);
  // No battery report ever looks like the text-reply mark.
  for (int level = 0; level < 16; ++level)
    for (bool charging : {false, true}) {
      c.editFaults([&](sim::ControllerFaults& f) {
        f.batteryLevel = level;
        f.charging = charging;
      });
      EXPECT_NE(at(poll(10), 30), 0xAA);
    }
}

namespace {

// A force sensor and its jacks as the sensor and jack dialog takes them.
struct SensorCase {
  const char* name;
  int type;  // 0 load cell, 1 10S and 2 20S oil-pressure sensor
  SensorJackEntry entry;
};

// The sensor's full range and sensitivity (a load cell's: its calibration coefficient) on `jacks` jacks
// of 1000 kN at 65 MPa, a fresh instrument's offer (a load cell's load leaves the jacks' ratings aside).
SensorJackEntry Sensor(const char* range, const char* sensitivity, const char* jacks) {
  SensorJackEntry e;
  e.fullRange = range;
  e.sensitivity = sensitivity;
  e.jackCount = jacks;
  e.ratedOutput = "1000";
  e.ratedPressure = "65";
  return e;
}

// One poll every 300 ms: the channel's command to the controller and its reply parsed into the channel.
void Exchange(Parameter& p, sim::Controller& c, std::uint64_t& now) {
  now += 300;
  const std::string r = c.handle(frontend::buildCommand(p).frame, now);
  if (r.size() == 32) frontend::parseReply(p, reinterpret_cast<const std::uint8_t*>(r.data()));
}

}  // namespace

// The first level of a test (100 kN) with each kind of force sensor, set up as the sensor and jack
// dialog and the zeroing leave the channel: the program's own commands and reply parsing against the
// controller, until the command step sees the level's load reached. The program asks for the first count
// above the load (whole counts plus one); the controller pumps to that count, so the level ends within
// a count above its load. Zeroed, the jack still held a few kN when the zero was taken.
TEST(ControllerWithTheProgramsSensors, EveryKindOfSensorReachesTheFirstLevel) {
  const SensorCase cases[] = {
      {"load cell 2.345, one jack", 0, Sensor("2000", "2.345", "1")},
      {"load cell 10, three jacks", 0, Sensor("2000", "10", "3")},
      {"10S 1.5 mV/V", 1, Sensor("80", "1.5", "1")},
      {"10S 1.8 mV/V", 1, Sensor("80", "1.8", "1")},
      {"20S", 2, Sensor("80", "", "1")},
      {"20S, three jacks", 2, Sensor("80", "", "3")},
  };
  for (const SensorCase& s : cases) {
    for (bool zeroed : {false, true}) {
      SCOPED_TRACE(testing::Message() << s.name << (zeroed ? ", zeroed" : ""));
      Parameter p;
      p.controllerNumber = "000001";
      p.testType = 1;
      p.forceSensorType = s.type;
      const CoefficientResult k = ApplyLoadCoefficient(p, s.entry);
      ASSERT_TRUE(k.stored) << k.message;
      frontend::refreshLinkInputs(p);
      sim::Controller c("000001");
      c.setForceKn(zeroed ? 4.2 : 0.0);
      std::uint64_t now = 0;
      for (int i = 0; i < 10; ++i) Exchange(p, c, now);
      ASSERT_NEAR(p.link.measuredLoad.load(), zeroed ? 4.2 : 0.0, 1.0 / k.coefficient);
      if (zeroed) {
        ZeroingEntry z;
        z.zeroForce = true;
        ApplyZeroing(p, z);
        ASSERT_NE(p.sensorTableA[0].load(), 0.0f);
        for (int i = 0; i < 4; ++i) Exchange(p, c, now);
        EXPECT_NEAR(p.link.measuredLoad.load(), 0.0, 1e-3) << "the zero taken reads 0";
      }

      // The start: a dual oil circuit, 100 kN the first level, 50 kN a level, re-load limit 10 kN.
      p.loadingMode = 1;
      p.stepLoad1 = 10.0f;
      p.stepLoad2 = 50.0f;
      p.stepLoad3 = 500.0f;
      p.controlLoad = 100.0f;
      p.previousLoad = 0.0f;
      p.loadingPhase = 0;
      p.testRunning = 1;
      for (int i = 0; i < 600 && p.loadingPhase.load() < 2; ++i) Exchange(p, c, now);
      const float measured = p.link.measuredLoad.load();
      EXPECT_EQ(p.loadingPhase.load(), 2) << "the load stands at " << measured << " kN against 100";
      EXPECT_GE(measured, 100.0f);
      EXPECT_LE(measured, 100.0f + 1.0f / k.coefficient + 1e-3f);
    }
  }
}
