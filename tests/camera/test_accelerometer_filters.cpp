// The accelerometer filters' numbers.
#include "AccelerometerFilter.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>

namespace {
sensors::Acceleration g(double x, double y, double z) { return {x, y, z}; }
} // namespace

TEST(AccelerometerFilter, NamesByClassAndAdaptivity)
{
    struct Case {
        std::shared_ptr<AccelerometerFilter> filter;
        const char* plain;
        const char* adaptive;
    } cases[] = {
        {std::make_shared<AccelerometerFilter>(), "You should not see this", "You should not see this"},
        {std::make_shared<LowpassFilter>(5.0), "Lowpass Filter", "Adaptive Lowpass Filter"},
        {std::make_shared<HighpassFilter>(5.0), "Highpass Filter", "Adaptive Highpass Filter"},
    };
    for (auto& c : cases) {
        EXPECT_FALSE(c.filter->isAdaptive());
        EXPECT_EQ(c.filter->name(), QString::fromLatin1(c.plain));
        c.filter->setAdaptive(true);
        EXPECT_EQ(c.filter->name(), QString::fromLatin1(c.adaptive));
    }
}

TEST(AccelerometerFilter, BaseCopiesTheSample)
{
    AccelerometerFilter f;
    f.addAccelerationWithTimestamp(g(0.1, -0.9, 0.2), 3.5);
    EXPECT_EQ(f.x(), 0.1);
    EXPECT_EQ(f.y(), -0.9);
    EXPECT_EQ(f.z(), 0.2);
    EXPECT_EQ(f.lastTimestamp(), 3.5);
}

TEST(LowpassFilter, FirstSampleOnlySetsTheTimeThenAlphaWeighs)
{
    LowpassFilter f(5.0);
    EXPECT_EQ(f.lastTimestamp(), -1);
    f.addAccelerationWithTimestamp(g(0, -1, 0), 10.0);
    EXPECT_EQ(f.lastTimestamp(), 10.0);
    EXPECT_EQ(f.y(), 0) << "the first sample moves nothing";
    // The step is 10.01 - 10.0 = 0.01 s, so alpha = dt / (dt + RC) = 0.01 / 0.21. The outputs
    // still stand at 0, so the old value adds nothing to alpha times the sample.
    f.addAccelerationWithTimestamp(g(0.5, -1, 0.25), 10.01);
    const double alpha = 0.01 / 0.21; // RC = 0.2 s at 5 Hz
    EXPECT_NEAR(alpha, 0.0476, 1e-4);
    EXPECT_NEAR(f.x(), 0.5 * alpha, 1e-12);
    EXPECT_NEAR(f.y(), -alpha, 1e-12);
    EXPECT_NEAR(f.z(), 0.25 * alpha, 1e-12);
    EXPECT_EQ(f.lastTimestamp(), 10.01);
}

TEST(LowpassFilter, ConvergesToAConstantSample)
{
    LowpassFilter f(5.0);
    double t = 0;
    // The first sample sets the time, which leaves 399 steps. The error shrinks by the factor 1 -
    // 0.0476 a step, to about 3.5e-9 of the input, well inside 1e-7.
    for (int i = 0; i < 400; ++i, t += 0.01)
        f.addAccelerationWithTimestamp(g(0.1, -0.98, 0.05), t);
    EXPECT_NEAR(f.x(), 0.1, 1e-7);
    EXPECT_NEAR(f.y(), -0.98, 1e-7);
    EXPECT_NEAR(f.z(), 0.05, 1e-7);
    // Half a second in (2.5 time constants) it is about 92% of the way there.
    LowpassFilter h(5.0);
    t = 0;
    // The <= feeds 51 samples; the first sets the time, so 50 weighted steps remain, which is the
    // exponent in the expected value.
    for (int i = 0; i <= 50; ++i, t += 0.01)
        h.addAccelerationWithTimestamp(g(0, -1, 0), t);
    EXPECT_NEAR(h.y(), -(1 - std::pow(1 - 0.01 / 0.21, 50)), 1e-12);
}

TEST(LowpassFilter, AdaptiveSlowsForSmallChangesOfMagnitude)
{
    // After settling at |a| = 1, a step whose magnitude changes by `delta` uses alpha scaled by
    // the factor of the table.
    struct Case {
        double delta;
        double factor;
    } cases[] = {{0.0, 1.0 / 3}, {0.02, 1.0 / 3}, {0.03, 2.0 / 3}, {0.04, 1.0}, {0.2, 1.0}};
    for (const auto& c : cases) {
        LowpassFilter f(5.0);
        f.setAdaptive(true);
        double t = 0;
        // A long run-in brings the output so close to magnitude 1 that delta is the difference the
        // filter sees. The loop leaves t one step past the last sample, so the step under test
        // also has dt = 0.01.
        for (int i = 0; i < 2000; ++i, t += 0.01)
            f.addAccelerationWithTimestamp(g(0, -1, 0), t);
        const double before = f.y();
        f.addAccelerationWithTimestamp(g(0, -1 - c.delta, 0), t);
        const double alpha = 0.01 / 0.21 * c.factor;
        EXPECT_NEAR(f.y(), (-1 - c.delta) * alpha + before * (1 - alpha), 1e-9) << c.delta;
    }
}

TEST(HighpassFilter, PassesChangesAndForgetsTheSteadyPart)
{
    HighpassFilter f(5.0);
    f.addAccelerationWithTimestamp(g(0, -1, 0), 0.0);
    EXPECT_EQ(f.y(), 0);
    f.addAccelerationWithTimestamp(g(0, -1, 0), 0.01);
    const double alpha = 0.01 / 0.21;
    // The previous raw sample starts at 0, so the second sample reads as a step of -1.
    EXPECT_NEAR(f.y(), alpha * (0 + -1 - 0), 1e-12);
    const double afterStep = f.y();
    // The raw value no longer changes, so alpha * (output + new - previous) reduces to alpha *
    // output, roughly a twentieth of it per sample.
    f.addAccelerationWithTimestamp(g(0, -1, 0), 0.02);
    EXPECT_NEAR(f.y(), alpha * afterStep, 1e-12) << "a steady input decays";
    double t = 0.02;
    for (int i = 0; i < 200; ++i)
        f.addAccelerationWithTimestamp(g(0, -1, 0), t += 0.01);
    EXPECT_NEAR(f.y(), 0, 1e-12);
    // The raw x has been 0 so far, which makes this a step of 0.3 with no earlier output to add.
    f.addAccelerationWithTimestamp(g(0.3, -1, 0), t += 0.01);
    EXPECT_NEAR(f.x(), alpha * 0.3, 1e-12) << "a jolt passes through, scaled by alpha";
}

TEST(HighpassFilter, AdaptiveWeighsTheOtherWay)
{
    struct Case {
        double delta, factor;
    } cases[] = {{0.0, 1.0}, {0.02, 1.0}, {0.04, 1.0 / 3}, {0.5, 1.0 / 3}};
    for (const auto& c : cases) {
        HighpassFilter f(5.0);
        f.setAdaptive(true);
        // Output 0 (steady), so the magnitude compared is that of the new sample.
        f.addAccelerationWithTimestamp(g(0, 0, 0), 0.0);
        f.addAccelerationWithTimestamp(g(0, 0, 0), 0.01);
        // For 0.04 the change is measured against an output of 0, so the weight is 0.01 / 0.21 /
        // 3, about 0.0159. Small changes keep the whole alpha, the reverse of the low-pass table.
        f.addAccelerationWithTimestamp(g(c.delta, 0, 0), 0.02);
        const double alpha = 0.01 / 0.21 * c.factor;
        EXPECT_NEAR(f.x(), alpha * c.delta, 1e-12) << c.delta;
    }
}

TEST(AccelerometerFilter, CutoffCanChange)
{
    LowpassFilter f(5.0);
    f.setCutoffFrequency(1.0); // RC = 1 s
    f.addAccelerationWithTimestamp(g(1, 0, 0), 0);
    // With dt = 1 s and RC = 1 s, alpha is 1 / 2. Had the constructor's 5 Hz stayed in force, it
    // would be 1 / 1.2, about 0.83.
    f.addAccelerationWithTimestamp(g(1, 0, 0), 1);
    EXPECT_NEAR(f.x(), 0.5, 1e-12);
}
