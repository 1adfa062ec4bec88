#pragma once
// Layer animations: basic animations (from/to/by on one key path) and groups of them, with
// begin time, timing function, fill mode, removal on completion, auto-reverse and repeat count,
// a value dictionary ("name") and a delegate told when an animation stops and whether it finished.
//
// Key paths: "opacity" (double), "transform" (QTransform; 3-D scale of x and y as a 2-D scale),
// "position" (QPointF, an offset of the layer's position). Times are seconds.
#include "ui/DelegateRef.h"

#include <QHash>
#include <QString>
#include <QTransform>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class Animation;

class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(Animation*) {}
    virtual void animationDidStopFinished(Animation* anim, bool finished) = 0;
};

enum class TimingFunction { Default, Linear, EaseIn, EaseOut, EaseInEaseOut };
enum class FillMode { Removed, Forwards, Backwards, Both };

class Animation {
public:
    virtual ~Animation() = default;
    virtual std::shared_ptr<Animation> clone() const = 0;

    double duration = 0.25;          // 0 means the default, 0.25 s
    double beginTime = 0;            // inside a group: relative to the group's start
    TimingFunction timingFunction = TimingFunction::Default;
    FillMode fillMode = FillMode::Removed;
    bool removedOnCompletion = true;
    bool autoreverses = false;
    double repeatCount = 0;          // 0 = once

    // Key-value store of the animation ("name" -> "flash").
    void setValue(const QString& key, const QVariant& v) { m_values.insert(key, v); }
    QVariant valueForKey(const QString& key) const { return m_values.value(key); }

    void setDelegate(AnimationDelegate* d);
    AnimationDelegate* delegate() const;

    // Length of one pass, of the whole active span (repeats and reversals included).
    double simpleDuration() const { return duration > 0 ? duration : 0.25; }
    double activeDuration() const;
    bool fillsForwards() const { return fillMode == FillMode::Forwards || fillMode == FillMode::Both; }
    bool fillsBackwards() const { return fillMode == FillMode::Backwards || fillMode == FillMode::Both; }

    // Maps a time since this animation's begin to its eased progress in [0, 1] within the current
    // pass, or nothing when the animation has no effect at that time.
    std::optional<double> progressAt(double localTime) const;

    // The value this animation gives `keyPath` at `localTime` (since its own begin), given the
    // layer's value underneath; nothing when it has no effect then or animates another key path.
    virtual std::optional<QVariant> valueAt(const QString& keyPath, double localTime,
                                            const QVariant& underlying) const = 0;
    virtual bool animatesKeyPath(const QString& keyPath) const = 0;

protected:
    Animation() = default;
    Animation(const Animation&) = default;
    QHash<QString, QVariant> m_values;
    DelegateRef<AnimationDelegate> m_delegate;
};

class BasicAnimation : public Animation {
public:
    explicit BasicAnimation(QString keyPath = QString()) : keyPath(std::move(keyPath)) {}
    static std::shared_ptr<BasicAnimation> withKeyPath(const QString& keyPath)
    {
        return std::make_shared<BasicAnimation>(keyPath);
    }
    std::shared_ptr<Animation> clone() const override { return std::make_shared<BasicAnimation>(*this); }

    QString keyPath;
    QVariant fromValue, toValue, byValue;

    std::optional<QVariant> valueAt(const QString& keyPath, double localTime,
                                    const QVariant& underlying) const override;
    bool animatesKeyPath(const QString& kp) const override { return kp == keyPath; }
};

class AnimationGroup : public Animation {
public:
    static std::shared_ptr<AnimationGroup> create() { return std::make_shared<AnimationGroup>(); }
    std::shared_ptr<Animation> clone() const override;

    std::vector<std::shared_ptr<Animation>> animations;

    std::optional<QVariant> valueAt(const QString& keyPath, double localTime,
                                    const QVariant& underlying) const override;
    bool animatesKeyPath(const QString& kp) const override;
};

// Interpolation of the supported value types (double, QTransform by components, QPointF).
QVariant interpolate(const QVariant& from, const QVariant& to, double t);
QVariant addValues(const QVariant& a, const QVariant& b);
double applyTiming(TimingFunction f, double t);

// 3-D transform helpers in the 2-D form the layers use.
QTransform scaleTransform(double s);
QTransform rotationTransform(double radians);
QTransform translationTransform(double dx, double dy = 0);

} // namespace ui
