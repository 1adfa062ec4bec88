// The motion layer: the phone platform's conventions as the capture screen reads them, the
// simulator's readings, the location manager's headings and the scripted hand.
#include "sensors/LocationManager.h"
#include "sensors/MotionController.h"
#include "sensors/MotionManager.h"
#include "sensors/ScriptedHand.h"

#include "foundation/Clock.h"
#include "foundation/Defaults.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

using namespace sensors;

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;

// Manual time and a fresh simulator for every test.
class MotionTest : public ::testing::Test {
protected:
    // Defaults and the shared simulator belong to the whole process, so a back end, noise level or
    // pose left by an earlier test would carry over without this. The clock is switched to manual
    // last; from then on time moves only through Clock::advance().
    void SetUp() override
    {
        fnd::Defaults::standard().remove(kMotionBackendKey);
        fnd::Defaults::standard().remove(QStringLiteral("MotionSimulatorNoise"));
        MotionSimulator::resetShared();
        fnd::Clock::setManual(true);
    }
    // Gives the process back a fresh simulator and a running clock, so tests outside this fixture
    // are not left with a clock that stands still.
    void TearDown() override
    {
        MotionSimulator::resetShared();
        fnd::Clock::setManual(false);
    }
    // Bound when the fixture is constructed, which is before SetUp() calls resetShared(). The
    // tests therefore rely on a reset restoring this same object and not putting another in its
    // place.
    MotionSimulator& sim = MotionSimulator::shared();
};

// Moves the clock 20 ms so that a new sample falls due, then reads it. If there is none the test
// is marked failed, and a default DeviceMotion is returned so the caller can go on without
// touching an empty optional.
DeviceMotion pull(MotionManager& m)
{
    fnd::Clock::advance(0.02);
    const auto dm = m.deviceMotion();
    EXPECT_TRUE(dm.has_value());
    return dm.value_or(DeviceMotion{});
}
} // namespace

TEST(Attitude, EulerAnglesRoundTripInTheirOrder)
{
    // The pitches stay within a quarter turn and the yaws within a half turn either way. Outside
    // those ranges different angles describe the same attitude, and the comparison with the input
    // would fail.
    struct Case {
        double roll, pitch, yaw;
    } cases[] = {{0, 0, 0}, {0.3, 0, 0}, {0, -0.4, 0}, {0, 0, 1.2}, {0.2, 0.5, -2.0}, {-1.0, -0.7, 3.0}};
    for (const auto& c : cases) {
        const Attitude a = Attitude::fromEuler(c.roll, c.pitch, c.yaw);
        EXPECT_NEAR(a.roll(), c.roll, 1e-12);
        EXPECT_NEAR(a.pitch(), c.pitch, 1e-12);
        EXPECT_NEAR(a.yaw(), c.yaw, 1e-12);
        // The way through the matrix gets a looser tolerance, 1e-9 against 1e-12, because it adds
        // rounding of its own.
        const Attitude back = Attitude::fromRotationMatrix(a.rotationMatrix());
        EXPECT_NEAR(back.roll(), c.roll, 1e-9);
        EXPECT_NEAR(back.yaw(), c.yaw, 1e-9);
    }
    // Roll turns about the device y axis: right-handed, so +roll swings the screen's right edge back.
    const auto v = Attitude::fromEuler(kPi / 2, 0, 0).apply({1, 0, 0});
    // A right-handed quarter turn about y takes x to minus z: (1, 0, 0) becomes (0, 0, -1). A
    // left-handed roll would give +1 here.
    EXPECT_NEAR(v[2], -1, 1e-12);
}

TEST_F(MotionTest, UprightPhoneReadsGravityDownItsLength)
{
    MotionManager m;
    EXPECT_TRUE(m.isDeviceMotionAvailable());
    m.setDeviceMotionUpdateInterval(0.01);
    EXPECT_FALSE(m.deviceMotion()) << "nothing before the start";
    m.startDeviceMotionUpdates();
    // The clock has not moved since the start, so no interval has passed and there is no sample
    // yet.
    EXPECT_FALSE(m.deviceMotion()) << "nothing before the first interval";
    const DeviceMotion dm = pull(m);
    // The device y axis runs up the length of the phone, so gravity on an upright phone is (0, -1,
    // 0), in units of g.
    EXPECT_NEAR(dm.gravity.x, 0, 1e-12);
    EXPECT_NEAR(dm.gravity.y, -1, 1e-12);
    EXPECT_NEAR(dm.gravity.z, 0, 1e-12);
    EXPECT_EQ(sim.orientation(), DeviceOrientationPortrait);
    m.stopDeviceMotionUpdates();
    // Stopping also withdraws the last sample; a stale reading must not stay available.
    EXPECT_FALSE(m.deviceMotion());
}

// Each relative angle is the current attitude with a reference attitude divided out. Turning right
// is a negative rotation about the upright phone's y axis, so a turn of +15 degrees reads as a
// roll of -15 degrees.
TEST_F(MotionTest, TurningRightGivesNegativeRelativeRoll)
{
    MotionManager m;
    m.startDeviceMotionUpdates();
    const Attitude reference = pull(m).attitude;
    struct Case {
        double turnDegrees, elevation;
    } cases[] = {{15, 0}, {-15, 0}, {30, 0}, {15, 0.05}, {15, -0.05}};
    for (const auto& c : cases) {
        Pose p;
        p.heading = c.turnDegrees * kDeg;
        p.elevation = c.elevation;
        // The reference is taken facing front at the same elevation as the turned pose, so the two
        // differ by the turn alone and the tilt does not enter as pitch.
        sim.setPose({0, c.elevation, 0});
        Attitude ref = pull(m).attitude;
        sim.setPose(p);
        Attitude now = pull(m).attitude;
        now.multiplyByInverseOfAttitude(ref);
        // With the phone tilted by 0.05 rad the vertical is no longer exactly its y axis, so the
        // roll falls slightly short of the turn. That is why 2e-3 is allowed here and 1e-9 for the
        // level case below.
        EXPECT_NEAR(now.roll(), -c.turnDegrees * kDeg, 2e-3) << c.turnDegrees << " deg, elevation " << c.elevation;
    }
    // The step the capture screen waits for: 15 degrees to the right is -pi/12.
    sim.setPose({kPi / 12, 0, 0});
    // This uses the reference taken before the loop, which still holds because it was read in the
    // untouched starting pose, with heading and elevation zero.
    Attitude now = pull(m).attitude;
    now.multiplyByInverseOfAttitude(reference);
    EXPECT_NEAR(now.roll(), -kPi / 12, 1e-9);
    EXPECT_NEAR(now.pitch(), 0, 1e-9);
}

// Poses are written as heading, elevation, twist. A phone at rest reads gravity as a vector of
// length 1, so each tilt shares it between two axes: a twist of -10 degrees gives x = sin 10 =
// 0.174 and y = -cos 10 = -0.985.
TEST_F(MotionTest, TiltsShowInGravity)
{
    MotionManager m;
    m.startAccelerometerUpdates();
    struct Case {
        Pose pose;
        double gx, gy, gz;
    } cases[] = {
        {{0, 0, -10 * kDeg}, std::sin(10 * kDeg), -std::cos(10 * kDeg), 0}, // top of the phone turned right: +gx
        {{0, 0, 10 * kDeg}, -std::sin(10 * kDeg), -std::cos(10 * kDeg), 0},
        {{0, 20 * kDeg, 0}, 0, -std::cos(20 * kDeg), std::sin(20 * kDeg)}, // camera up: screen faces down a bit
        {{0, -kPi / 2, 0}, 0, 0, -1},                                        // camera straight down: face up
        {{1.0, 0, 0}, 0, -1, 0},                                             // turning alone changes nothing
    };
    for (const auto& c : cases) {
        sim.setPose(c.pose);
        fnd::Clock::advance(0.02);
        const auto a = m.accelerometerData();
        ASSERT_TRUE(a);
        EXPECT_NEAR(a->acceleration.x, c.gx, 1e-9);
        EXPECT_NEAR(a->acceleration.y, c.gy, 1e-9);
        EXPECT_NEAR(a->acceleration.z, c.gz, 1e-9);
    }
    sim.setPose({0, -kPi / 2, 0});
    EXPECT_EQ(sim.orientation(), DeviceOrientationFaceUp);
    // A twist of -90 degrees puts gravity wholly on +x (sin 90 = 1, cos 90 = 0), and that is the
    // landscape-right orientation.
    sim.setPose({0, 0, -kPi / 2});
    EXPECT_EQ(sim.orientation(), DeviceOrientationLandscapeRight);
}

TEST_F(MotionTest, AccelerometerSamplesCarryTheirTimesAndSteadyNoise)
{
    MotionManager m;
    m.setAccelerometerUpdateInterval(0.01);
    m.startAccelerometerUpdates();
    const double t0 = fnd::Clock::now();
    // At 10 ms per sample, 35 ms hold samples at 10, 20 and 30 ms. The timestamp must be that of
    // the last one, 30 ms, and not the 35 ms at which it is read.
    fnd::Clock::advance(0.035);
    const auto a = m.accelerometerData();
    ASSERT_TRUE(a);
    EXPECT_NEAR(a->timestamp - t0, 0.03, 1e-9) << "the latest sample on the 10 ms grid";

    sim.setNoise(0.01);
    const auto first = m.accelerometerData();
    const auto again = m.accelerometerData();
    // Compared exactly on purpose: reading twice without moving the clock must not draw new noise.
    EXPECT_EQ(first->acceleration.y, again->acceleration.y) << "the same sample until the next one";
    EXPECT_NE(first->acceleration.y, -1.0);
    double sum = 0, sq = 0;
    const int n = 400;
    // Each step is exactly one update interval, so every pass reads a new sample.
    for (int i = 0; i < n; ++i) {
        fnd::Clock::advance(0.01);
        // An upright phone reads -1 on y, so adding 1 leaves only the noise.
        const double v = m.accelerometerData()->acceleration.y + 1.0;
        sum += v;
        sq += v * v;
    }
    // The mean of 400 samples with deviation 0.01 strays by about 0.01 / 20 = 0.0005, so 0.003
    // leaves ample room while a constant bias would still show.
    EXPECT_NEAR(sum / n, 0, 0.003);
    EXPECT_NEAR(std::sqrt(sq / n), 0.01, 0.002);
}

TEST_F(MotionTest, NoisyRelativeRollStaysNearTheTurn)
{
    sim.setNoise(0.002);
    MotionManager m;
    m.startDeviceMotionUpdates();
    const Attitude ref = pull(m).attitude;
    sim.turnRight(kPi / 12);
    Attitude now = pull(m).attitude;
    now.multiplyByInverseOfAttitude(ref);
    // Both the reference and the current attitude carry noise, so the limit is ten times the noise
    // setting of 0.002.
    EXPECT_NEAR(now.roll(), -kPi / 12, 0.02);
    EXPECT_LT(std::abs(pull(m).gravity.y + 1), 0.03) << "still counts as vertical";
}

TEST_F(MotionTest, WithoutDeviceMotionOnlyTheAccelerometerAnswers)
{
    // Set before the manager is created. Starting device motion is then allowed but yields
    // nothing, while the accelerometer goes on working by itself.
    sim.setDeviceMotionAvailable(false);
    MotionManager m;
    EXPECT_FALSE(m.isDeviceMotionAvailable());
    m.startDeviceMotionUpdates();
    m.startAccelerometerUpdates();
    fnd::Clock::advance(0.05);
    EXPECT_FALSE(m.deviceMotion());
    EXPECT_TRUE(m.accelerometerData());
}

namespace {
// Keeps a copy of every report in order, so a test can check how many came as well as what they
// said. The previous location passed along with an update is ignored.
struct HeadingLog : LocationManagerDelegate {
    std::vector<Heading> headings;
    std::vector<Location> locations;
    int calibrationAsks = 0;
    void locationManagerDidUpdateHeading(LocationManager*, const Heading& h) override { headings.push_back(h); }
    void locationManagerDidUpdateToLocationFromLocation(LocationManager*, const Location& l,
                                                        const std::optional<Location>&) override
    {
        locations.push_back(l);
    }
    bool answersShouldDisplayHeadingCalibration() const override { return true; }
    bool locationManagerShouldDisplayHeadingCalibration(LocationManager*) override
    {
        ++calibrationAsks;
        return true;
    }
};
} // namespace

TEST_F(MotionTest, CompassFollowsTheTurnAndWrapsAtNorth)
{
    EXPECT_TRUE(LocationManager::headingAvailable());
    LocationManager lm;
    HeadingLog log;
    lm.setDelegate(&log);
    lm.setHeadingFilter(kHeadingFilterNone);
    sim.setCompassOffset(350); // magnetic north lies 10 degrees right of the scene's front
    lm.startUpdatingHeading();
    fnd::Clock::advance(0.05);
    ASSERT_EQ(log.headings.size(), 1u);
    EXPECT_NEAR(log.headings.back().magneticHeading, 350, 1e-9);
    EXPECT_GE(log.headings.back().headingAccuracy, 0);

    // Time alone must not cause reports: several update periods pass with the phone still, and the
    // count stays at one.
    fnd::Clock::advance(0.2);
    EXPECT_EQ(log.headings.size(), 1u) << "no change, no report";

    // 350 + 15 = 365, which must be reported as 5, within the 0 to 360 range.
    sim.turnRight(15 * kDeg);
    fnd::Clock::advance(0.05);
    ASSERT_EQ(log.headings.size(), 2u);
    EXPECT_NEAR(log.headings.back().magneticHeading, 5, 1e-9) << "across north";

    sim.turnRight(0.1 * kDeg);
    fnd::Clock::advance(0.05);
    EXPECT_EQ(log.headings.size(), 3u) << "no filter: every change";

    // Losing the compass counts as a change: one more heading arrives, marked invalid by its
    // negative accuracy, and the delegate is asked once about showing the calibration.
    sim.setCompassValid(false);
    fnd::Clock::advance(0.05);
    ASSERT_EQ(log.headings.size(), 4u);
    EXPECT_LT(log.headings.back().headingAccuracy, 0);
    EXPECT_EQ(log.calibrationAsks, 1);

    lm.stopUpdatingHeading();
    // The phone still turns after the stop, so the unchanged count shows that the reports have
    // ended and not just that there was nothing to report.
    sim.turnRight(kDeg);
    fnd::Clock::advance(0.2);
    EXPECT_EQ(log.headings.size(), 4u);
}

TEST_F(MotionTest, HeadingFilterAndLocation)
{
    LocationManager lm;
    HeadingLog log;
    lm.setDelegate(&log);
    lm.setHeadingFilter(5);
    lm.startUpdatingHeading();
    lm.startUpdatingLocation();
    fnd::Clock::advance(0.05);
    sim.turnRight(3 * kDeg);
    fnd::Clock::advance(0.05);
    EXPECT_EQ(log.headings.size(), 1u) << "3 degrees is under the filter";
    // The filter measures from the last reported heading, not from the last sample: 3 + 3 = 6
    // degrees passes the limit of 5. Measured step by step, two turns of 3 degrees would never be
    // reported.
    sim.turnRight(3 * kDeg);
    fnd::Clock::advance(0.05);
    EXPECT_EQ(log.headings.size(), 2u);
    // Three clock steps went by but the place did not change, so there is a single location
    // report.
    ASSERT_EQ(log.locations.size(), 1u);
    EXPECT_GT(log.locations[0].horizontalAccuracy, 0);
    ASSERT_TRUE(lm.location());
    EXPECT_EQ(lm.location()->latitude, log.locations[0].latitude);
}

TEST_F(MotionTest, ScriptedHandTakesASeriesInManualTime)
{
    // A stand-in for the capture screen: a photo when the phone has been held still on the next
    // 15-degree mark for 40 refreshes, the first at once on Start.
    int photos = 0, starts = 0, held = 0;
    bool running = false;
    double lastShot = 0;
    std::vector<double> shots;
    ScriptedHand hand(sim);
    hand.setPressStart([&] {
        ++starts;
        running = true;
        photos = 1;
        // The first photo sets the heading from which the next mark is measured.
        lastShot = sim.pose().heading;
        shots.push_back(lastShot);
        EXPECT_NEAR(sim.gravity().y, -1, 1e-9) << "upright when pressing Start";
    });
    hand.setPhotoCount([&] { return photos; });
    bool finished = false;
    QObject::connect(&hand, &ScriptedHand::finished, [&] { finished = true; });
    // The listener refers to this test's local variables, so it has to be removed before they go
    // out of scope. It plays the capture screen, once per clock step.
    const int frames = fnd::Clock::addFrameListener([&] {
        if (!running || photos >= 15)
            return;
        // The angle still to turn: pi/12 right after a photo, zero on the mark, negative once past
        // it.
        const double a = kPi / 12 - (sim.pose().heading - lastShot);
        // Within 0.08 rad, about 4.6 degrees, the refresh counts as held. A single refresh outside
        // sets the count back to zero, so the 40 must follow one another, about two thirds of a
        // second at 60 per second.
        held = std::abs(a) < 0.08 ? held + 1 : 0;
        if (held == 40) {
            held = 0;
            ++photos;
            // The next mark counts from where this photo was really taken, not from an ideal grid,
            // so the spacing of two neighbours is what the 0.08 tolerance below applies to.
            lastShot = sim.pose().heading;
            shots.push_back(lastShot);
        }
    });
    hand.start();
    // At most 3600 steps of 1/60 s, one minute of manual time; a hand that never finishes ends in
    // a failed check and not in an endless loop.
    for (int i = 0; i < 60 * 60 && !finished; ++i)
        fnd::Clock::advance(1.0 / 60);
    fnd::Clock::removeFrameListener(frames);
    EXPECT_TRUE(finished);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(photos, 15);
    ASSERT_EQ(shots.size(), 15u);
    for (size_t i = 1; i < shots.size(); ++i)
        EXPECT_NEAR(shots[i] - shots[i - 1], kPi / 12, 0.08) << "photo " << i;
    // The first photo needs no turn, so 15 photos take 14 turns of 15 degrees, 210 degrees in all.
    // The heading lands on the exact sum even though single photos may be taken a little off their
    // mark.
    EXPECT_NEAR(sim.pose().heading, 14 * kPi / 12, 1e-9) << "the hand ends one step past the 14th turn";
}

TEST_F(MotionTest, KeyboardAndMouseTurnTheSimulatedPhone)
{
    QWidget w;
    MotionController::install(&w, sim);
    w.show();
    QTest::keyClick(&w, Qt::Key_Right);
    EXPECT_NEAR(sim.pose().heading, kDeg, 1e-12);
    // Shift makes the step 5 degrees where the plain key gives 1, so the heading is now 1 + 5 = 6.
    QTest::keyClick(&w, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_NEAR(sim.pose().heading, 6 * kDeg, 1e-12);
    QTest::keyClick(&w, Qt::Key_Up);
    EXPECT_NEAR(sim.pose().elevation, kDeg, 1e-12);
    QTest::keyClick(&w, Qt::Key_E);
    EXPECT_NEAR(sim.pose().twist, -kDeg, 1e-12);
    // This key clears elevation and twist only. Zero is compared exactly because the values are
    // set, not stepped back.
    QTest::keyClick(&w, Qt::Key_V);
    EXPECT_EQ(sim.pose().elevation, 0);
    EXPECT_EQ(sim.pose().twist, 0);
    EXPECT_NEAR(sim.pose().heading, 6 * kDeg, 1e-12) << "upright again, facing the same way";

    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(100, 100));
    // Built by hand so that the move carries the left button as held, which is what makes it a
    // drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 100), w.mapToGlobal(QPointF(50, 100)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&w, &move);
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(50, 100));
    // A drag turns 0.1 degree per pixel, against the direction of the pointer: 50 px left adds 5
    // to the 6 degrees from the keys.
    EXPECT_NEAR(sim.pose().heading, 11 * kDeg, 1e-9) << "dragging the picture 50 px left turns 5 degrees right";

    // Drags on the window's children count too (the screens cover the whole window); another
    // window's events do not move the phone.
    auto* child = new QWidget(&w);
    child->setGeometry(0, 0, 200, 200);
    child->show();
    QTest::mousePress(child, Qt::LeftButton, {}, QPoint(100, 100));
    QMouseEvent childMove(QEvent::MouseMove, QPointF(80, 100), child->mapToGlobal(QPointF(80, 100)), Qt::NoButton,
                          Qt::LeftButton, {});
    QApplication::sendEvent(child, &childMove);
    QTest::mouseRelease(child, Qt::LeftButton, {}, QPoint(80, 100));
    // 20 px left adds 2 degrees to the 11 from before.
    EXPECT_NEAR(sim.pose().heading, 13 * kDeg, 1e-9);
    QWidget other;
    other.show();
    QTest::keyClick(&other, Qt::Key_Right);
    EXPECT_NEAR(sim.pose().heading, 13 * kDeg, 1e-9);
}

// The machine's sensors through a stand-in back end: the first reading, a back end that never
// reads, one with no sensors at all.
class ScriptedBackend final : public MotionBackend {
public:
    bool motion = true, accel = true;
    // Compared with the clock itself, so a test has to add its delay to the current time.
    double firstReadingAt = -1; // clock time of the first reading; negative: never
    bool deviceMotionAvailable() const override { return motion; }
    bool accelerometerAvailable() const override { return accel; }
    // Starting and stopping do nothing; whether there is a reading depends on the clock and the
    // fields above alone.
    void startDeviceMotion(double) override {}
    void stopDeviceMotion() override {}
    void startAccelerometer(double) override {}
    void stopAccelerometer() override {}
    // The reading is an empty DeviceMotion, since the watcher under test is checked only for when
    // an answer comes, not for its values.
    std::optional<DeviceMotion> deviceMotion() const override
    {
        if (motion && firstReadingAt >= 0 && fnd::Clock::now() >= firstReadingAt)
            return DeviceMotion{};
        return std::nullopt;
    }
    // No accelerometer sample ever comes, even while the accelerometer counts as available, so
    // only device motion can satisfy the wait.
    std::optional<AccelerometerData> accelerometerData() const override { return std::nullopt; }
};

TEST_F(MotionTest, TheMachinesSensorsMustAnswerWithinTheirTime)
{
    struct Case {
        const char* what;
        bool motion, accel;
        double firstReadingAt;
        double heardAt; // clock time of the answer
        const char* problem;
    } cases[] = {
        {"a reading after 2 s", true, true, 2.0, 2.0, ""},
        {"no reading at all", true, true, -1, 5.0, "the motion sensors gave no reading within 5 seconds"},
        {"a reading too late", true, false, 7.0, 5.0, "the motion sensors gave no reading within 5 seconds"},
        {"no sensors", false, false, -1, 0.0, "this machine has no motion sensors (no rotation sensor, no accelerometer)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto backend = std::make_unique<ScriptedBackend>();
        backend->motion = c.motion;
        backend->accel = c.accel;
        // The clock runs on from case to case, so the delay is made absolute. The "never" mark of
        // -1 must then be put back, because now - 1 could be a valid time already past and would
        // give a reading at once.
        backend->firstReadingAt = fnd::Clock::now() + c.firstReadingAt;
        if (c.firstReadingAt < 0)
            backend->firstReadingAt = -1;
        const double start = fnd::Clock::now();
        std::optional<QString> heard;
        double heardAt = -1;
        // The callback gets an empty text on success and the problem otherwise. The check inside
        // catches a second call, such as one for the reading at 7 s after the wait was given up at
        // 5 s.
        FirstMotionReading watch(std::make_unique<MotionManager>(std::move(backend)), 5, [&](const QString& p) {
            EXPECT_FALSE(heard.has_value()) << "told once";
            heard = p;
            heardAt = fnd::Clock::now() - start;
        });
        watch.start();
        // 100 steps of 0.1 s make 10 s, past both the 5 s limit and the late reading at 7 s.
        for (int i = 0; i < 100; ++i)
            fnd::Clock::advance(0.1);
        ASSERT_TRUE(heard.has_value());
        EXPECT_EQ(*heard, QString::fromLatin1(c.problem));
        // Time moves in steps of 0.1 s, so an answer may be heard up to one step late; 0.11 allows
        // that step and its rounding.
        EXPECT_NEAR(heardAt, c.heardAt, 0.11);
    }
}

TEST_F(MotionTest, BackendNamesAndTheLastKnownPlace)
{
    // The empty name is accepted as well. Names must match exactly: other capitals, a shortened
    // form or a trailing space are refused.
    for (const char* name : {"", "simulated", "qt"})
        EXPECT_TRUE(isKnownMotionBackend(QString::fromLatin1(name))) << name;
    for (const char* name : {"Qt", "sim", "simulated "})
        EXPECT_FALSE(isKnownMotionBackend(QString::fromLatin1(name))) << name;
    fnd::Defaults::standard().setValue(kMotionBackendKey, "qt");
    EXPECT_EQ(motionBackendName(), "qt");
    fnd::Defaults::standard().remove(kMotionBackendKey);
    EXPECT_EQ(motionBackendName(), "simulated");

    // None by default; a new manager answers the place the setting names, before any update.
    EXPECT_FALSE(LocationManager().location().has_value());
    fnd::Defaults::standard().setValue(kLastKnownLocationKey, "48.1374, 11.5755");
    {
        LocationManager m;
        ASSERT_TRUE(m.location().has_value());
        EXPECT_DOUBLE_EQ(m.location()->latitude, 48.1374);
        EXPECT_DOUBLE_EQ(m.location()->longitude, 11.5755);
        EXPECT_GE(m.location()->horizontalAccuracy, 0) << "a valid place";
    }
    // In turn: one number only, no numbers, latitude past 90, longitude past 180, one number too
    // many, and a NaN, which a check of the form "greater than the limit" alone would let through.
    // Each must give no place at all, not a partly read one.
    for (const char* bad : {"48.1", "north, east", "91, 0", "0, 181", "1, 2, 3", "nan, 0"}) {
        fnd::Defaults::standard().setValue(kLastKnownLocationKey, bad);
        EXPECT_FALSE(LocationManager().location().has_value()) << bad;
    }
    // SetUp() does not clear this key, so leaving it set would give later tests a location they do
    // not expect.
    fnd::Defaults::standard().remove(kLastKnownLocationKey);
}
