#include "RVAnimation.h"
#include "foundation/Clock.h"
#include "ui/View.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace ui;

namespace {
struct Factory : ::testing::Test {
    void SetUp() override { fnd::Clock::setManual(true); }
    void TearDown() override { fnd::Clock::advance(10); }
    View layer{QRectF(0, 0, 100, 100)};
    // Plays the animation on a view and samples a key path at the given times since it was added.
    std::vector<QVariant> sample(const RVAnimation::Ptr& a, const QString& key, std::vector<double> times)
    {
        layer.layer()->addAnimation(a, "probe");
        std::vector<QVariant> out;
        double t0 = 0;
        for (double t : times) {
            fnd::Clock::advance(t - t0);
            t0 = t;
            out.push_back(layer.layer()->presentationValue(key));
        }
        return out;
    }
};
double scaleOf(const QVariant& v) { return v.value<QTransform>().m11(); }
double angleOf(const QVariant& v)
{
    const QTransform t = v.value<QTransform>();
    return std::atan2(t.m12(), t.m11());
}
} // namespace

TEST_F(Factory, TimingAndFillOfEveryFactory)
{
    struct Row {
        const char* name;
        RVAnimation::Ptr anim;
        const char* keyPath;
        double duration;
        bool kept;
    };
    const std::vector<Row> rows = {
        {"shake", RVAnimation::shakeAnimation(), "transform", double(0.2f), false},
        {"push", RVAnimation::pushAnimation(), "position", double(0.2f), false},
        {"zoomOut", RVAnimation::zoomOutAnimation(), "transform", double(0.15f), true},
        {"zoomIn", RVAnimation::zoomInAnimation(), "transform", double(0.15f), false},
        {"popover", RVAnimation::popoverAnimation(), "transform", double(0.6f), false},
        {"pushIn", RVAnimation::pushInAnimation(), "transform", 0.35, false},
        {"pushOut", RVAnimation::pushOutAnimation(), "transform", 0.35, true},
        {"fadeIn", RVAnimation::fadeInAnimation(), "opacity", 0.35, true},
        {"fadeOut", RVAnimation::fadeOutAnimation(), "opacity", 0.35, true},
        {"fadeInShort", RVAnimation::fadeInShortAnimation(), "opacity", double(0.15f), true},
        {"fadeOutShort", RVAnimation::fadeOutShortAnimation(), "opacity", 0.25, true},
        {"fadeInFadeOut", RVAnimation::fadeInFadeOutAnimation(), "opacity", double(2.2f), true},
        {"pushInOffset", RVAnimation::pushInAnimationWithOffset(40), "transform", 0.25, false},
        {"pushOutOffset", RVAnimation::pushOutAnimationWithOffset(40), "transform", 0.25, true},
        {"flash", RVAnimation::flashAnimationWithDuration(0.3f), "opacity", double(0.3f), true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_DOUBLE_EQ(r.anim->duration, r.duration);
        EXPECT_TRUE(r.anim->animatesKeyPath(r.keyPath));
        EXPECT_EQ(!r.anim->removedOnCompletion && r.anim->fillsForwards(), r.kept);
    }
    EXPECT_DOUBLE_EQ(RVAnimation::shakeAnimation()->repeatCount, 4294967296.0);
    EXPECT_EQ(RVAnimation::fadeInShortAnimation()->timingFunction, TimingFunction::EaseOut);
    EXPECT_EQ(RVAnimation::pushAnimation()->timingFunction, TimingFunction::EaseInEaseOut);
    EXPECT_TRUE(RVAnimation::pushAnimation()->autoreverses);
}

TEST_F(Factory, PopoverOvershootsUndershootsAndRests)
{
    // The group's ease-in-out bends the time line of its steps, so the extremes are found by sampling.
    std::vector<double> times;
    for (int i = 0; i <= 600; ++i)
        times.push_back(i * 0.001);
    times.push_back(0.7);
    const auto v = sample(RVAnimation::popoverAnimation(), "transform", times);
    EXPECT_NEAR(scaleOf(v[0]), 0.001, 1e-6);
    size_t peak = 0;
    for (size_t i = 0; i < 600; ++i)
        if (scaleOf(v[i]) > scaleOf(v[peak])) peak = i;
    size_t dip = peak;
    for (size_t i = peak; i < 600; ++i)
        if (scaleOf(v[i]) < scaleOf(v[dip])) dip = i;
    EXPECT_NEAR(scaleOf(v[peak]), 1.2, 0.002);
    EXPECT_NEAR(scaleOf(v[dip]), 0.85, 0.002);
    EXPECT_LT(peak, dip);
    EXPECT_NEAR(scaleOf(v[599]), 1.0, 0.01);
    EXPECT_DOUBLE_EQ(scaleOf(v.back()), 1.0) << "removed after the end";
    EXPECT_FALSE(layer.layer()->animationForKey("probe"));
}

TEST_F(Factory, FlashPeaksThenFadesFromHalfAndStaysClear)
{
    const double half = double(0.3f / 2);
    const auto v = sample(RVAnimation::flashAnimationWithDuration(0.3f), "opacity",
                          {half / 2, half - 1e-4, half + 1e-6, 0.29, 0.31, 2.0});
    EXPECT_NEAR(v[0].toDouble(), 0.4, 1e-6);
    EXPECT_NEAR(v[1].toDouble(), 0.8, 1e-3);
    EXPECT_NEAR(v[2].toDouble(), 0.5, 1e-3);
    EXPECT_NEAR(v[3].toDouble(), 0.5 * (1 - (0.29 - half) / half), 1e-3);
    EXPECT_DOUBLE_EQ(v[4].toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(v[5].toDouble(), 0.0) << "kept until removed";
    layer.layer()->removeAnimationForKey("probe");
    EXPECT_DOUBLE_EQ(layer.layer()->presentationOpacity(), 1.0);
}

TEST_F(Factory, ZoomOutStaysShrunkWhileOnTheLayer)
{
    const auto v = sample(RVAnimation::zoomOutAnimation(), "transform", {0.075, 0.16, 5.0});
    EXPECT_LT(scaleOf(v[0]), 0.9);
    EXPECT_GT(scaleOf(v[0]), 0.001);
    EXPECT_NEAR(scaleOf(v[1]), 0.001, 1e-9);
    EXPECT_NEAR(scaleOf(v[2]), 0.001, 1e-9);
    EXPECT_TRUE(layer.layer()->animationForKey("probe"));
}

TEST_F(Factory, ShakeTiltsRightThenLeftAndRepeats)
{
    const double a = 0.02617994;
    const auto v = sample(RVAnimation::shakeAnimation(), "transform", {0.05, 0.1, 0.15, 0.2 + 0.05, 1000.05});
    EXPECT_NEAR(angleOf(v[0]), a, 1e-4);
    EXPECT_NEAR(angleOf(v[1]), 0, 1e-4);
    EXPECT_NEAR(angleOf(v[2]), -a, 1e-4);
    EXPECT_NEAR(angleOf(v[3]), a, 1e-3) << "second pass";
    EXPECT_NEAR(std::abs(angleOf(v[4])), a, 2e-3) << "still running long after";
}

TEST_F(Factory, PushInWithOffsetStartsAtTheOffset)
{
    const auto v = sample(RVAnimation::pushInAnimationWithOffset(-60), "transform", {0.0, 0.3});
    EXPECT_DOUBLE_EQ(v[0].value<QTransform>().dx(), -60);
    EXPECT_DOUBLE_EQ(v[1].value<QTransform>().dx(), 0);
}
