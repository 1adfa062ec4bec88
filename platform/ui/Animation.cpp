/*
 * Turns a time within an animation into a value for one key path. The time goes through
 * progressAt, which folds repeats and reversals into a single pass and eases the result;
 * interpolate then blends two end values by that progress. A basic animation derives its end
 * values from from, to, by and the layer's underlying value, while a group uses its own progress
 * as the clock for its children. An empty optional means no effect at that time or on that key
 * path.
 */
#include "ui/Animation.h"

#include <QPointF>
#include <cmath>

namespace ui {

void Animation::setDelegate(AnimationDelegate* d) { m_delegate = d; }

AnimationDelegate* Animation::delegate() const { return m_delegate.get(); }

// A repeat count of zero or less means one pass. With a duration of 0.25 s, autoreverses on and a
// count of 3, the span is 0.25 * 2 * 3 = 1.5 s.
double Animation::activeDuration() const
{
    const double pass = simpleDuration() * (autoreverses ? 2.0 : 1.0);
    return pass * (repeatCount > 0 ? repeatCount : 1.0);
}

double applyTiming(TimingFunction f, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    // Cubic Bezier timing curves with the usual control points.
    auto bezier = [t](double x1, double y1, double x2, double y2) {
        // Solve x(s) = t for s by Newton then bisection, return y(s).
        auto bx = [&](double s) { return 3 * (1 - s) * (1 - s) * s * x1 + 3 * (1 - s) * s * s * x2 + s * s * s; };
        auto by = [&](double s) { return 3 * (1 - s) * (1 - s) * s * y1 + 3 * (1 - s) * s * s * y2 + s * s * s; };
        // Halves the bracket [lo, hi] with t itself as the first guess. This needs x(s) to rise
        // from 0 to 1, which holds while both control x values lie in [0, 1]; 40 rounds bound the
        // loop.
        double lo = 0, hi = 1, s = t;
        for (int i = 0; i < 40; ++i) {
            const double x = bx(s);
            if (std::abs(x - t) < 1e-7) break;
            if (x < t) lo = s; else hi = s;
            s = (lo + hi) / 2;
        }
        return by(s);
    };
    switch (f) {
    case TimingFunction::Default:
    case TimingFunction::Linear: return t;
    case TimingFunction::EaseIn: return bezier(0.42, 0, 1, 1);
    case TimingFunction::EaseOut: return bezier(0, 0, 0.58, 1);
    case TimingFunction::EaseInEaseOut: return bezier(0.42, 0, 0.58, 1);
    }
    return t;
}

// Time 0 belongs to the active span and the end time does not. Outside the span only a matching
// fill mode gives a value.
std::optional<double> Animation::progressAt(double local) const
{
    const double d = simpleDuration();
    const double total = activeDuration();
    double t;
    if (local < 0) {
        if (!fillsBackwards()) return std::nullopt;
        t = 0;
    } else if (local >= total) {
        if (!fillsForwards()) return std::nullopt;
        // A reversing animation comes to rest where it began, so its forward fill holds progress
        // 0.
        t = autoreverses ? 0.0 : 1.0;
        return applyTiming(timingFunction, t);
    } else {
        const double pass = d * (autoreverses ? 2.0 : 1.0);
        double in = std::fmod(local, pass);
        // Folds the way back onto the way out: with d = 0.25 and local = 0.4, in becomes 0.5 - 0.4
        // = 0.1 and t is 0.4.
        if (autoreverses && in > d) in = pass - in;
        t = in / d;
    }
    return applyTiming(timingFunction, t);
}

namespace {
struct Decomposed {
    double tx, ty, sx, sy, angle;
};
// Splits the matrix into parts that can be blended one by one. The sign of the determinant goes
// into sy, so a mirror in x comes out as angle pi with sy = -1. Shear has no field here and is
// lost. When sx is 0 the division is avoided and sy is the length of the second row.
Decomposed decompose(const QTransform& m)
{
    Decomposed d;
    d.tx = m.dx();
    d.ty = m.dy();
    d.sx = std::hypot(m.m11(), m.m12());
    d.angle = std::atan2(m.m12(), m.m11());
    const double det = m.m11() * m.m22() - m.m12() * m.m21();
    d.sy = d.sx != 0 ? det / d.sx : std::hypot(m.m21(), m.m22());
    return d;
}
QTransform compose(const Decomposed& d)
{
    // Scale, then rotate, then translate (row-vector convention of QTransform).
    QTransform s = QTransform::fromScale(d.sx, d.sy);
    QTransform r(std::cos(d.angle), std::sin(d.angle), -std::sin(d.angle), std::cos(d.angle), 0, 0);
    QTransform t = QTransform::fromTranslate(d.tx, d.ty);
    return s * r * t;
}
} // namespace

// One side of the type is enough to choose the branch; an invalid QVariant on the other side then
// reads as the identity transform, the point (0, 0) or the number 0.
QVariant interpolate(const QVariant& from, const QVariant& to, double t)
{
    if (from.typeId() == QMetaType::QTransform || to.typeId() == QMetaType::QTransform) {
        const Decomposed a = decompose(from.value<QTransform>());
        const Decomposed b = decompose(to.value<QTransform>());
        double da = b.angle - a.angle;
        Decomposed r{a.tx + (b.tx - a.tx) * t, a.ty + (b.ty - a.ty) * t, a.sx + (b.sx - a.sx) * t,
                     a.sy + (b.sy - a.sy) * t, a.angle + da * t};
        return QVariant::fromValue(compose(r));
    }
    if (from.typeId() == QMetaType::QPointF || to.typeId() == QMetaType::QPointF) {
        const QPointF a = from.toPointF(), b = to.toPointF();
        return QVariant::fromValue(a + (b - a) * t);
    }
    const double a = from.toDouble(), b = to.toDouble();
    return QVariant(a + (b - a) * t);
}

// Transforms are added by multiplying: a applies first, then b.
QVariant addValues(const QVariant& a, const QVariant& b)
{
    if (a.typeId() == QMetaType::QTransform || b.typeId() == QMetaType::QTransform)
        return QVariant::fromValue(a.value<QTransform>() * b.value<QTransform>());
    if (a.typeId() == QMetaType::QPointF || b.typeId() == QMetaType::QPointF)
        return QVariant::fromValue(a.toPointF() + b.toPointF());
    return QVariant(a.toDouble() + b.toDouble());
}

// Undoes addValues, so that the result plus b gives a again. For transforms this needs an
// invertible b, since Qt's inverted() returns the identity for a singular matrix.
static QVariant subtractValues(const QVariant& a, const QVariant& b)
{
    if (a.typeId() == QMetaType::QTransform || b.typeId() == QMetaType::QTransform)
        return QVariant::fromValue(a.value<QTransform>() * b.value<QTransform>().inverted());
    if (a.typeId() == QMetaType::QPointF || b.typeId() == QMetaType::QPointF)
        return QVariant::fromValue(a.toPointF() - b.toPointF());
    return QVariant(a.toDouble() - b.toDouble());
}

std::optional<QVariant> BasicAnimation::valueAt(const QString& kp, double localTime,
                                                const QVariant& underlying) const
{
    if (kp != keyPath)
        return std::nullopt;
    const auto p = progressAt(localTime);
    if (!p)
        return std::nullopt;
    QVariant from, to;
    const bool hasFrom = fromValue.isValid(), hasTo = toValue.isValid(), hasBy = byValue.isValid();
    // The order of these tests matters: from and to together win and by is then ignored. From 0.2
    // with by 0.5 runs to 0.7; a single value takes its other end from underlying.
    if (hasFrom && hasTo) { from = fromValue; to = toValue; }
    else if (hasFrom && hasBy) { from = fromValue; to = addValues(fromValue, byValue); }
    else if (hasBy && hasTo) { from = subtractValues(toValue, byValue); to = toValue; }
    else if (hasFrom) { from = fromValue; to = underlying; }
    else if (hasTo) { from = underlying; to = toValue; }
    else if (hasBy) { from = underlying; to = addValues(underlying, byValue); }
    else return std::nullopt;
    return interpolate(from, to, *p);
}

std::shared_ptr<Animation> AnimationGroup::clone() const
{
    // The copy still shares its children with this group, so each one is replaced by its own
    // clone; nested groups do the same in turn.
    auto g = std::make_shared<AnimationGroup>(*this);
    for (auto& a : g->animations)
        a = a->clone();
    return g;
}

bool AnimationGroup::animatesKeyPath(const QString& kp) const
{
    for (const auto& a : animations)
        if (a->animatesKeyPath(kp))
            return true;
    return false;
}

std::optional<QVariant> AnimationGroup::valueAt(const QString& kp, double localTime,
                                                const QVariant& underlying) const
{
    if (!animatesKeyPath(kp))
        return std::nullopt;
    const auto p = progressAt(localTime);
    if (!p)
        return std::nullopt;
    // The group's easing bends the children's clock too. At group time 0.6 a child with beginTime
    // 0.5 is asked for its local time 0.1.
    const double groupTime = *p * simpleDuration();
    std::optional<QVariant> result;
    QVariant current = underlying;
    for (const auto& a : animations) {
        // The last child with a value wins. A child that has ended gives nothing unless it fills
        // forwards, so it does not replace an earlier result.
        if (auto v = a->valueAt(kp, groupTime - a->beginTime, underlying)) {
            result = v;
            current = *v;
        }
    }
    return result;
}

QTransform scaleTransform(double s) { return QTransform::fromScale(s, s); }
QTransform rotationTransform(double radians)
{
    return QTransform(std::cos(radians), std::sin(radians), -std::sin(radians), std::cos(radians), 0, 0);
}
QTransform translationTransform(double dx, double dy) { return QTransform::fromTranslate(dx, dy); }

} // namespace ui
