#pragma once
// A hand that takes a panorama by itself: it holds the phone upright, presses Start, and for each
// further photo turns the phone one step (15 degrees) to the right at a human pace, then holds it
// still until the photo has been taken. It works through two hooks: "press Start" (and,
// optionally, "press Stop" once it has all the photos it wants) and "photo count", the number of
// photos taken so far in the series.
//
// It is driven by fnd::Clock (a delayed call every 1/60 s), so in manual time a test plays the
// whole series with Clock::advance.
#include "sensors/MotionSimulator.h"

#include <QObject>
#include <functional>
#include <numbers>

namespace sensors {

class ScriptedHand : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Steadying, WaitingForPhoto, Settling, Turning, Done };

    explicit ScriptedHand(MotionSimulator& sim = MotionSimulator::shared(), QObject* parent = nullptr);
    ~ScriptedHand() override;

    void setPressStart(std::function<void()> fn) { m_pressStart = std::move(fn); }
    void setPressStop(std::function<void()> fn) { m_pressStop = std::move(fn); }
    void setPhotoCount(std::function<int()> fn) { m_photoCount = std::move(fn); }

    void setStep(double radians) { m_step = radians; }                // pi/12
    void setTurnSpeed(double radiansPerSecond) { m_speed = radiansPerSecond; } // 30 degrees/s on average
    void setSteadyTime(double seconds) { m_steadyTime = seconds; }    // upright before Start: 1 s
    void setSettleTime(double seconds) { m_settleTime = seconds; }    // pause after a photo: 0.3 s
    void setPhotos(int n) { m_photos = n; }                           // 15

    void start();
    void stop();
    Phase phase() const { return m_phase; }
    bool isRunning() const { return m_phase != Phase::Idle && m_phase != Phase::Done; }

signals:
    void finished();

private:
    void tick();
    void enter(Phase p);

    MotionSimulator& m_sim;
    std::function<void()> m_pressStart, m_pressStop;
    std::function<int()> m_photoCount;
    double m_step = std::numbers::pi / 12;
    double m_speed = std::numbers::pi / 6;
    double m_steadyTime = 1.0, m_settleTime = 0.3;
    int m_photos = 15;

    Phase m_phase = Phase::Idle;
    double m_phaseStart = 0;
    double m_turnFrom = 0;
    int m_expected = 0;
    quint64 m_timer = 0;
};

} // namespace sensors
