/*
 * Plays a photo series as a state machine that moves the simulator's pose. start() levels the
 * phone and schedules tick(), which handles the current phase and then schedules itself again
 * until the phase is Idle or Done. After steadying, the cycle is wait for the photo, settle, turn,
 * and wait again. enter() stamps the start time from which each phase measures its elapsed time.
 */
#include "sensors/ScriptedHand.h"

#include "foundation/Clock.h"

#include <algorithm>
#include <cmath>

namespace sensors {

ScriptedHand::ScriptedHand(MotionSimulator& sim, QObject* parent) : QObject(parent), m_sim(sim) {}

ScriptedHand::~ScriptedHand() { fnd::Clock::cancel(m_timer); }

void ScriptedHand::start()
{
    Pose p = m_sim.pose();
    // The heading is kept, so the series begins wherever the phone already points.
    p.elevation = p.twist = 0;
    m_sim.setPose(p);
    m_expected = 0;
    enter(Phase::Steadying);
    // Cancelling the old timer first keeps a repeated start() from running two tick chains at
    // once.
    fnd::Clock::cancel(m_timer);
    m_timer = fnd::Clock::schedule(fnd::Clock::kFrameInterval, this, [this] { tick(); });
}

void ScriptedHand::stop()
{
    fnd::Clock::cancel(m_timer);
    m_phase = Phase::Idle;
}

void ScriptedHand::enter(Phase p)
{
    m_phase = p;
    m_phaseStart = fnd::Clock::now();
}

void ScriptedHand::tick()
{
    const double elapsed = fnd::Clock::now() - m_phaseStart;
    // Without a photo-count hook this stays 0, and the hand waits for the first photo until stop()
    // is called.
    const int taken = m_photoCount ? m_photoCount() : 0;
    switch (m_phase) {
    case Phase::Idle:
    case Phase::Done: return;
    case Phase::Steadying:
        if (elapsed >= m_steadyTime) {
            m_expected = 1; // Start takes the first photo at once
            enter(Phase::WaitingForPhoto);
            if (m_pressStart)
                m_pressStart();
        }
        break;
    case Phase::WaitingForPhoto:
        if (taken >= m_expected) {
            if (m_expected >= m_photos) {
                enter(Phase::Done);
                if (m_pressStop)
                    m_pressStop();
                emit finished();
                return;
            }
            enter(Phase::Settling);
        }
        break;
    case Phase::Settling:
        if (elapsed >= m_settleTime) {
            m_turnFrom = m_sim.pose().heading;
            enter(Phase::Turning);
        }
        break;
    case Phase::Turning: {
        // Smooth start and stop, like an arm: an eased curve over step / speed seconds.
        const double duration = m_speed > 0 ? m_step / m_speed : 0;
        const double s = duration > 0 ? std::clamp(elapsed / duration, 0.0, 1.0) : 1.0;
        // With the default step and speed a turn lasts 0.5 s. A quarter of the way through, s =
        // 0.25 gives 0.156 of the step; halfway gives exactly half.
        const double eased = s * s * (3 - 2 * s);
        Pose p = m_sim.pose();
        // Computed from the heading at the start of the turn, so late or uneven ticks add no
        // error.
        p.heading = m_turnFrom + m_step * eased;
        m_sim.setPose(p);
        if (s >= 1) {
            ++m_expected;
            enter(Phase::WaitingForPhoto);
        }
        break;
    }
    }
    // Checked again after the switch because a hook may have called stop(), and rescheduling would
    // then keep a stopped hand ticking.
    if (m_phase != Phase::Idle && m_phase != Phase::Done)
        m_timer = fnd::Clock::schedule(fnd::Clock::kFrameInterval, this, [this] { tick(); });
}

} // namespace sensors
