#pragma once
// The scripted run of the whole road, for `panorama --scripted` and the end-to-end test: from the
// home screen's Start, the scripted hand takes a series on the simulated phone, the panorama is
// stitched and shown in the preview, and the preview saves it to the photo album. It ends with
// the saved file's path, or with what went wrong (no camera, a failed merge, a failed save, a
// time-out).
#include "foundation/Clock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class HomeViewController;
class RVCaptureViewController;
class PreviewViewController;
namespace sensors {
class ScriptedHand;
}

class ScriptedRun : public QObject {
    Q_OBJECT
public:
    struct Options {
        int photos = 15;          // photos the hand takes; fewer than 15 ends the series with Stop
        bool save = true;         // save the panorama to the album from the preview
        double timeout = 600;     // seconds of clock time
    };
    ScriptedRun(HomeViewController* home, Options options);
    ~ScriptedRun() override;

    void start();
    bool isFinished() const { return m_finished; }
    int exitCode() const { return m_exitCode; }
    QString message() const { return m_message; }   // the saved path, or what went wrong
    RVCaptureViewController* capture() const;
    PreviewViewController* preview() const;

signals:
    void finished(int exitCode, const QString& message);
    void stage(const QString& what); // progress for the console

private:
    enum class Step { PressStart, WaitCamera, Capturing, WaitPreview, OpenExport, Saving, Done };
    void poll();
    void finish(int code, const QString& message);
    QString alertText() const;

    QPointer<HomeViewController> m_home;
    Options m_opt;
    Step m_step = Step::PressStart;
    std::unique_ptr<sensors::ScriptedHand> m_hand;
    double m_started = 0, m_stepStarted = 0;
    QString m_savedPath; // what the album reported for the save of this run
    QElapsedTimer m_saveWall;
    bool m_finished = false;
    int m_exitCode = 0;
    QString m_message;
    fnd::Clock::TimerId m_timer = 0;
};
