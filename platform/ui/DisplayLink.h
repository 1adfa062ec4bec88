#pragma once
// A display link: calls its target once per screen refresh (60 Hz) while it is added to the run
// loop and not paused. Under a manual clock it ticks as the clock advances; step() fires one tick.
#include <QObject>
#include <functional>

class QTimer;

namespace ui {

class DisplayLink : public QObject {
    Q_OBJECT
public:
    static DisplayLink* create(std::function<void(DisplayLink*)> target, QObject* parent = nullptr);
    ~DisplayLink() override;

    void addToRunLoop();      // starts ticking
    void invalidate();        // stops for good
    bool isValid() const { return m_valid; }
    bool isPaused() const { return m_paused; }
    void setPaused(bool p) { m_paused = p; }
    int frameInterval() const { return m_frameInterval; }
    void setFrameInterval(int n) { m_frameInterval = n < 1 ? 1 : n; }
    double timestamp() const { return m_timestamp; }
    double duration() const { return 1.0 / 60.0; }
    bool isRunning() const { return m_added && m_valid; }

    void step(); // one tick, now

    // Every link currently running (tests).
    static QList<DisplayLink*> runningLinks();

private:
    explicit DisplayLink(std::function<void(DisplayLink*)> target, QObject* parent);
    void onFrame();
    std::function<void(DisplayLink*)> m_target;
    QTimer* m_timer = nullptr;
    int m_listener = 0;
    bool m_added = false, m_valid = true, m_paused = false;
    int m_frameInterval = 1, m_frameCount = 0;
    double m_timestamp = 0;
};

} // namespace ui
