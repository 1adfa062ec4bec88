/*
 * Checks the animations made by RVAnimation in two ways. One test compares every listed factory's
 * settings with a Spec, going down into groups part by part. The others play an animation on a
 * view's layer under a manual clock and read the presented values at chosen times, which shows how
 * timing, fill and removal work together. The clock is shared and moves only when advanced, so
 * sample times have to ascend.
 */
#include "RVAnimation.h"
#include "foundation/Clock.h"
#include "ui/View.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace ui;

namespace {
// Switches to the manual clock before each test, so results do not depend on how fast the test
// runs. TearDown moves the time on while the view still exists.
struct Factory : ::testing::Test {
    void SetUp() override { fnd::Clock::setManual(true); }
    void TearDown() override { fnd::Clock::advance(10); }
    View layer{QRectF(0, 0, 100, 100)};
    // Plays the animation on a view and samples a key path at the given times since it was added.
    std::vector<QVariant> sample(const RVAnimation::Ptr& a, const QString& key, std::vector<double> times)
    {
        // Tests look the animation up or remove it under this same key, so it has to stay in step
        // with them.
        layer.layer()->addAnimation(a, "probe");
        std::vector<QVariant> out;
        double t0 = 0;
        for (double t : times) {
            // The times count from the start of the animation, while the clock takes steps. For
            // 0.075, 0.16 and 5.0 it advances by 0.075, 0.085 and 4.84.
            fnd::Clock::advance(t - t0);
            t0 = t;
            out.push_back(layer.layer()->presentationValue(key));
        }
        return out;
    }
};
// Reads the horizontal factor alone, which is the scale only while the transform has no rotation.
double scaleOf(const QVariant& v) { return v.value<QTransform>().m11(); }
double angleOf(const QVariant& v)
{
    const QTransform t = v.value<QTransform>();
    // A rotation holds its cosine in m11 and its sine in m12, so the angle comes back in radians
    // with its sign, and a left tilt differs from a right one.
    return std::atan2(t.m12(), t.m11());
}
} // namespace

namespace {

// What one animation of a factory is: a basic animation (key path and values) or a group of them.
struct Spec {
    QString keyPath; // of a basic animation; empty for a group
    QVariant from, to, by;
    double duration = 0;
    double begin = 0;
    TimingFunction timing = TimingFunction::Default;
    // Stands for two settings together: not removed on completion, and filling forwards.
    bool kept = false;
    bool autoreverses = false;
    double repeatCount = 0;
    // Also decides the kind: an empty list means a basic animation, so a group with no parts
    // cannot be described.
    std::vector<Spec> parts; // of a group
};

QVariant tf(const QTransform& t) { return QVariant::fromValue(t); }
// Keeps the rounding of a float. 0.2f widened to double is about 0.200000003, which the exact
// comparison of durations would not accept as equal to 0.2.
double f(float v) { return double(v); }

Spec basicSpec(const char* keyPath, QVariant from, QVariant to, double duration, TimingFunction timing, bool kept)
{
    Spec s;
    s.keyPath = QString::fromLatin1(keyPath);
    s.from = std::move(from);
    s.to = std::move(to);
    s.duration = duration;
    s.timing = timing;
    s.kept = kept;
    return s;
}
// Builds a step of a group. Its begin time counts from the start of the group, and its own timing
// is Default.
Spec part(const char* keyPath, QVariant from, QVariant to, double duration, double begin, bool kept)
{
    Spec s = basicSpec(keyPath, std::move(from), std::move(to), duration, TimingFunction::Default, kept);
    s.begin = begin;
    return s;
}
Spec groupSpec(double duration, TimingFunction timing, bool kept, std::vector<Spec> parts)
{
    Spec s;
    s.duration = duration;
    s.timing = timing;
    s.kept = kept;
    s.parts = std::move(parts);
    return s;
}

void expectSameValue(const QVariant& actual, const QVariant& expected, const char* what)
{
    SCOPED_TRACE(what);
    // An invalid variant means the value is not set. An animation without a from value has to
    // match a Spec without one, and not one that holds zero or identity.
    ASSERT_EQ(actual.isValid(), expected.isValid());
    if (!expected.isValid())
        return;
    if (expected.metaType() == QMetaType::fromType<QTransform>()) {
        ASSERT_EQ(actual.metaType(), expected.metaType());
        const QTransform a = actual.value<QTransform>(), e = expected.value<QTransform>();
        // Three points that are not on one line fix an affine transform, so comparing where they
        // land compares the whole matrix, with a small allowance for rounding.
        for (QPointF p : {QPointF(0, 0), QPointF(100, 0), QPointF(0, 100)}) {
            EXPECT_NEAR(a.map(p).x(), e.map(p).x(), 1e-9);
            EXPECT_NEAR(a.map(p).y(), e.map(p).y(), 1e-9);
        }
    } else if (expected.metaType() == QMetaType::fromType<QPointF>()) {
        EXPECT_EQ(actual.toPointF(), expected.toPointF());
    } else {
        EXPECT_DOUBLE_EQ(actual.toDouble(), expected.toDouble());
    }
}

// Checks the shared timing first, then either the values of a basic animation or, by calling
// itself, each part of a group in order.
void expectMatches(const Animation& a, const Spec& s)
{
    EXPECT_DOUBLE_EQ(a.duration, s.duration);
    // Begin times get a tolerance, which absorbs small rounding differences in the offsets between
    // the steps.
    EXPECT_NEAR(a.beginTime, s.begin, 1e-7);
    EXPECT_EQ(a.timingFunction, s.timing);
    EXPECT_EQ(!a.removedOnCompletion && a.fillsForwards(), s.kept) << "kept";
    // The line above would accept an unkept animation that stays on the layer without filling.
    // This one rules that out.
    EXPECT_EQ(a.removedOnCompletion, !s.kept);
    EXPECT_EQ(a.autoreverses, s.autoreverses);
    EXPECT_DOUBLE_EQ(a.repeatCount, s.repeatCount);
    if (s.parts.empty()) {
        const auto* b = dynamic_cast<const BasicAnimation*>(&a);
        ASSERT_NE(b, nullptr) << "a basic animation";
        EXPECT_EQ(b->keyPath, s.keyPath);
        expectSameValue(b->fromValue, s.from, "from");
        expectSameValue(b->toValue, s.to, "to");
        expectSameValue(b->byValue, s.by, "by");
        return;
    }
    const auto* g = dynamic_cast<const AnimationGroup*>(&a);
    ASSERT_NE(g, nullptr) << "a group";
    // Must be fatal, because the loop below indexes the animations by the number of expected
    // parts.
    ASSERT_EQ(g->animations.size(), s.parts.size());
    for (size_t i = 0; i < s.parts.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "part " << i);
        expectMatches(*g->animations[i], s.parts[i]);
    }
}

} // namespace

TEST_F(Factory, KeyPathValuesTimingAndFillOfEveryFactory)
{
    const auto none = QVariant();
    const auto identity = tf(QTransform());
    const auto scale = [](double v) { return tf(scaleTransform(v)); };
    const auto turn = [](double v) { return tf(rotationTransform(v)); };
    const auto shift = [](double v) { return tf(translationTransform(v)); };
    // In radians, about 1.5 degrees.
    const double tilt = 0.02617994;
    const TimingFunction byDefault = TimingFunction::Default, easeInOut = TimingFunction::EaseInEaseOut;

    // Each tilt takes 0.05 out and, reversing, 0.05 back. The second starts at 0.1, when the first
    // is level again, so one pass lasts 0.2.
    Spec shake = groupSpec(f(0.2f), byDefault, false,
                           {part("transform", identity, turn(tilt), f(0.05f), 0, false),
                            part("transform", identity, turn(-tilt), f(0.05f), f(0.1f), false)});
    // At 0.2 seconds a pass this lasts for decades, so the shake goes on until it is removed.
    shake.repeatCount = 4294967296.0;
    for (Spec& p : shake.parts)
        p.autoreverses = true;
    // Only the by value is set, so the move is relative to wherever the layer stands: 100 to the
    // left and back again.
    Spec push = basicSpec("position", none, none, f(0.2f), easeInOut, false);
    push.by = QVariant::fromValue(QPointF(-100, 0));
    push.autoreverses = true;
    const double flashHalf = double(0.3f / 2);

    const struct Row {
        const char* name;
        RVAnimation::Ptr anim;
        Spec spec;
    } rows[] = {
        {"shake", RVAnimation::shakeAnimation(), shake},
        {"push", RVAnimation::pushAnimation(), push},
        {"zoomOut", RVAnimation::zoomOutAnimation(), basicSpec("transform", none, scale(0.001), f(0.15f), byDefault, true)},
        {"zoomIn", RVAnimation::zoomInAnimation(), basicSpec("transform", scale(0.001), identity, f(0.15f), byDefault, false)},
        {"popover", RVAnimation::popoverAnimation(),
         groupSpec(f(0.6f), easeInOut, false,
                   {part("transform", scale(0.001), scale(1.2), f(0.2f), 0, true),
                    part("transform", scale(1.2), scale(0.85), f(0.2f), f(0.2f), true),
                    part("transform", scale(0.85), identity, f(0.2f), f(0.4f), true)})},
        {"pushIn", RVAnimation::pushInAnimation(), basicSpec("transform", shift(-320), identity, 0.35, easeInOut, false)},
        {"pushOut", RVAnimation::pushOutAnimation(), basicSpec("transform", none, shift(320), 0.35, easeInOut, true)},
        {"fadeIn", RVAnimation::fadeInAnimation(), basicSpec("opacity", 0.0, 1.0, 0.35, easeInOut, true)},
        {"fadeOut", RVAnimation::fadeOutAnimation(), basicSpec("opacity", 1.0, 0.0, 0.35, easeInOut, true)},
        {"fadeInShort", RVAnimation::fadeInShortAnimation(),
         basicSpec("opacity", 0.0, 1.0, f(0.15f), TimingFunction::EaseOut, true)},
        {"fadeOutShort", RVAnimation::fadeOutShortAnimation(), basicSpec("opacity", 1.0, 0.0, 0.25, easeInOut, true)},
        {"fadeInFadeOut", RVAnimation::fadeInFadeOutAnimation(),
         groupSpec(f(2.2f), easeInOut, true,
                   {part("opacity", 0.0, 0.0, f(0.1f), 0, true), part("opacity", 0.0, 1.0, f(0.2f), f(0.1f), true),
                    part("opacity", 1.0, 0.0, f(0.2f), 2.0, true)})},
        {"pushInOffset", RVAnimation::pushInAnimationWithOffset(40),
         basicSpec("transform", shift(40), identity, 0.25, easeInOut, false)},
        {"pushOutOffset", RVAnimation::pushOutAnimationWithOffset(-25),
         basicSpec("transform", none, shift(-25), 0.25, easeInOut, true)},
        {"flash", RVAnimation::flashAnimationWithDuration(0.3f),
         groupSpec(f(0.3f), byDefault, true,
                   {part("opacity", 0.0, 0.8, flashHalf, 0, true), part("opacity", 0.5, 0.0, flashHalf, flashHalf, true)})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NE(r.anim, nullptr);
        expectMatches(*r.anim, r.spec);
    }
    // Sharing one object would let a change made by one caller show up in another's animation.
    EXPECT_NE(RVAnimation::fadeInAnimation(), RVAnimation::fadeInAnimation()) << "a new animation on every call";
}

TEST_F(Factory, PopoverOvershootsUndershootsAndRests)
{
    // The group's ease-in-out bends the time line of its steps, so the extremes are found by sampling.
    std::vector<double> times;
    // Sample i is taken i milliseconds after the start, and the extra one at 0.7 lies past the end
    // at 0.6.
    for (int i = 0; i <= 600; ++i)
        times.push_back(i * 0.001);
    times.push_back(0.7);
    const auto v = sample(RVAnimation::popoverAnimation(), "transform", times);
    EXPECT_NEAR(scaleOf(v[0]), 0.001, 1e-6);
    size_t peak = 0;
    for (size_t i = 0; i < 600; ++i)
        if (scaleOf(v[i]) > scaleOf(v[peak])) peak = i;
    // Searching from the peak onwards is essential: the smallest scale of all is the 0.001 at the
    // start, not the undershoot.
    size_t dip = peak;
    for (size_t i = peak; i < 600; ++i)
        if (scaleOf(v[i]) < scaleOf(v[dip])) dip = i;
    EXPECT_NEAR(scaleOf(v[peak]), 1.2, 0.002);
    EXPECT_NEAR(scaleOf(v[dip]), 0.85, 0.002);
    EXPECT_LT(peak, dip);
    EXPECT_NEAR(scaleOf(v[599]), 1.0, 0.01);
    // The steps are kept but the group is not, so by now the layer shows its own scale again.
    EXPECT_DOUBLE_EQ(scaleOf(v.back()), 1.0) << "removed after the end";
    EXPECT_FALSE(layer.layer()->animationForKey("probe"));
}

TEST_F(Factory, FlashPeaksThenFadesFromHalfAndStaysClear)
{
    // The samples lie on both sides of the midpoint, where the second part takes over and opacity
    // jumps from 0.8 down to 0.5.
    const double half = double(0.3f / 2);
    const auto v = sample(RVAnimation::flashAnimationWithDuration(0.3f), "opacity",
                          {half / 2, half - 1e-4, half + 1e-6, 0.29, 0.31, 2.0});
    EXPECT_NEAR(v[0].toDouble(), 0.4, 1e-6);
    EXPECT_NEAR(v[1].toDouble(), 0.8, 1e-3);
    EXPECT_NEAR(v[2].toDouble(), 0.5, 1e-3);
    // At 0.29 the second part is 0.14 of 0.15 through its fade from 0.5, leaving about 0.033.
    EXPECT_NEAR(v[3].toDouble(), 0.5 * (1 - (0.29 - half) / half), 1e-3);
    EXPECT_DOUBLE_EQ(v[4].toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(v[5].toDouble(), 0.0) << "kept until removed";
    layer.layer()->removeAnimationForKey("probe");
    // With the kept animation gone, the layer's own opacity shows, which the flash did not change.
    EXPECT_DOUBLE_EQ(layer.layer()->presentationOpacity(), 1.0);
}

TEST_F(Factory, ZoomOutStaysShrunkWhileOnTheLayer)
{
    // One sample midway, one just after the end at 0.15 and one long after. The last two must
    // agree, since this animation is kept.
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
    // The tilt peaks at 0.05 and 0.15 and is level at 0.1. The sample at 0.25 is 0.05 into the
    // second pass, and 1000.05 is the same point after 5000 passes.
    const auto v = sample(RVAnimation::shakeAnimation(), "transform", {0.05, 0.1, 0.15, 0.2 + 0.05, 1000.05});
    EXPECT_NEAR(angleOf(v[0]), a, 1e-4);
    EXPECT_NEAR(angleOf(v[1]), 0, 1e-4);
    EXPECT_NEAR(angleOf(v[2]), -a, 1e-4);
    EXPECT_NEAR(angleOf(v[3]), a, 1e-3) << "second pass";
    EXPECT_NEAR(std::abs(angleOf(v[4])), a, 2e-3) << "still running long after";
}

TEST_F(Factory, PushInWithOffsetStartsAtTheOffset)
{
    // The slide lasts 0.25, so the sample at 0.3 falls after its removal and shows the layer's own
    // place.
    const auto v = sample(RVAnimation::pushInAnimationWithOffset(-60), "transform", {0.0, 0.3});
    EXPECT_DOUBLE_EQ(v[0].value<QTransform>().dx(), -60);
    EXPECT_DOUBLE_EQ(v[1].value<QTransform>().dx(), 0);
}
