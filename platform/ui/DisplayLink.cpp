/*
 * Drives a callback from either the manual clock's frame listener or a 16 ms timer, chosen when
 * the link is added to the run loop. Both sources go through onFrame(), which applies pausing and
 * the frame interval before step() stamps the time and calls the target.
 */
#include "ui/DisplayLink.h"

#include "foundation/Clock.h"

#include <QTimer>

namespace ui {

namespace {
QList<DisplayLink*>& allLinks()
{
    static QList<DisplayLink*> l;
    return l;
}
} // namespace

DisplayLink* DisplayLink::create(std::function<void(DisplayLink*)> target, QObject* parent)
{
    return new DisplayLink(std::move(target), parent);
}

DisplayLink::DisplayLink(std::function<void(DisplayLink*)> target, QObject* parent)
    : QObject(parent), m_target(std::move(target))
{
}

DisplayLink::~DisplayLink() { invalidate(); }

void DisplayLink::addToRunLoop()
{
    if (!m_valid || m_added)
        return;
    m_added = true;
    allLinks().append(this);
    if (fnd::Clock::isManual()) {
        m_listener = fnd::Clock::addFrameListener([this] { onFrame(); });
    } else {
        m_timer = new QTimer(this);
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setInterval(16);
        connect(m_timer, &QTimer::timeout, this, &DisplayLink::onFrame);
        m_timer->start();
    }
}

void DisplayLink::invalidate()
{
    m_valid = false;
    allLinks().removeAll(this);
    if (m_listener) {
        fnd::Clock::removeFrameListener(m_listener);
        m_listener = 0;
    }
    if (m_timer) {
        m_timer->stop();
        // Deleted later because the target may invalidate the link while this timer's timeout
        // signal is still being delivered.
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

void DisplayLink::onFrame()
{
    if (!m_valid || m_paused)
        return;
    // With an interval of 3 the target runs on frames 3, 6 and 9; paused frames are not counted.
    if (++m_frameCount % m_frameInterval != 0)
        return;
    step();
}

void DisplayLink::step()
{
    if (!m_valid)
        return;
    m_timestamp = fnd::Clock::now();
    if (m_target)
        m_target(this);
}

QList<DisplayLink*> DisplayLink::runningLinks() { return allLinks(); }

} // namespace ui
