/*
 * Drives the app from the home screen to a finished panorama, and on request to a saved one, by
 * calling the screens' own actions from a polled state machine. start resets the simulated phone's
 * pose and schedules the first poll; a poll looks up the screens and alerts afresh, does what the
 * current step allows and schedules the next poll. While photos are taken, a ScriptedHand works
 * the capture screen through callbacks. finish ends the run and gives its exit code: 0 for
 * success, 1 for a failed step, 2 for no home screen, 3 for the overall time limit.
 */
#include "ScriptedRun.h"

#include "HomeViewController.h"
#include "PLVActivityIndicator.h"
#include "PreviewViewController.h"
#include "RVCaptureViewController.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "media/CaptureDevice.h"
#include "media/PhotoAlbum.h"
#include "sensors/MotionSimulator.h"
#include "sensors/ScriptedHand.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"

#include <QFileInfo>

namespace {
constexpr double kPollInterval = 1.0 / 30.0;
constexpr qint64 kSaveLimitMs = 60000;
} // namespace

ScriptedRun::ScriptedRun(HomeViewController* home, Options options) : m_home(home), m_opt(options)
{
    // The album says where each picture of this process went; other apps saving into the same
    // folder meanwhile do not matter.
    fnd::NotificationCenter::defaultCenter().addObserver(this, media::kPhotoAlbumDidSaveNotification,
                                                         [this](const QVariantMap& info) {
                                                             // Only the first picture reported during the Saving
                                                             // step counts; later reports leave the path as it
                                                             // is.
                                                             if (m_step == Step::Saving && m_savedPath.isEmpty())
                                                                 m_savedPath = info.value(QStringLiteral("path")).toString();
                                                         });
}

// Both the observer and the scheduled poll hold a bare this, so they must be gone before the
// object is.
ScriptedRun::~ScriptedRun()
{
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_timer)
        fnd::Clock::cancel(m_timer);
}

// The capture screen is the first controller of the presented stack, so it is still found while
// the preview lies on top of it.
RVCaptureViewController* ScriptedRun::capture() const
{
    if (!m_home)
        return nullptr;
    auto* nav = qobject_cast<ui::NavigationController*>(m_home->presentedViewController());
    if (!nav || nav->viewControllers().isEmpty())
        return nullptr;
    return qobject_cast<RVCaptureViewController*>(nav->viewControllers().first());
}

// Looks at the top of the stack, so the result is null until the preview has been pushed over the
// capture screen.
PreviewViewController* ScriptedRun::preview() const
{
    if (!m_home)
        return nullptr;
    auto* nav = qobject_cast<ui::NavigationController*>(m_home->presentedViewController());
    return nav ? qobject_cast<PreviewViewController*>(nav->topViewController()) : nullptr;
}

// The last alert in the list speaks for all; title "Camera" with message "Not found" gives
// "Camera: Not found". The steps of poll take an empty result as no alert.
QString ScriptedRun::alertText() const
{
    const auto alerts = ui::AlertView::visibleAlerts();
    if (alerts.isEmpty())
        return {};
    ui::AlertView* a = alerts.last();
    return a->message().isEmpty() ? a->title() : a->title() + QStringLiteral(": ") + a->message();
}

void ScriptedRun::start()
{
    m_started = m_stepStarted = fnd::Clock::now();
    sensors::MotionSimulator::shared().setPose({});
    m_timer = fnd::Clock::schedule(0, this, [this] { poll(); });
}

void ScriptedRun::finish(int code, const QString& message)
{
    // The first result stands. The flag is set before the signal goes out, so a listener that
    // causes another finish changes nothing.
    if (m_finished)
        return;
    m_finished = true;
    m_exitCode = code;
    m_message = message;
    if (m_hand)
        m_hand->stop();
    m_step = Step::Done;
    emit finished(code, message);
}

void ScriptedRun::poll()
{
    // The timer fires once and has just done so; zero tells the destructor that nothing is left to
    // cancel.
    m_timer = 0;
    if (m_finished)
        return;
    const double now = fnd::Clock::now();
    // The limit covers the whole run and is checked ahead of the steps, so it also ends Capturing
    // and WaitPreview, which have no limit of their own.
    if (now - m_started > m_opt.timeout) {
        finish(3, QStringLiteral("timed out"));
        return;
    }
    // Restarts the step's time from this poll's reading of the clock; the waits in WaitCamera and
    // OpenExport are measured from it.
    auto next = [&](Step s) {
        m_step = s;
        m_stepStarted = now;
    };
    RVCaptureViewController* cap = capture();
    switch (m_step) {
    case Step::PressStart:
        if (!m_home) {
            finish(2, QStringLiteral("no home screen"));
            return;
        }
        if (!cap) {
            emit stage(QStringLiteral("pressing Start on the home screen"));
            m_home->begin(m_home->m_beginButton);
        }
        next(Step::WaitCamera); // a capture screen already up (after the preview's Back) is used as it is
        break;
    case Step::WaitCamera: {
        const QString alert = alertText();
        if (!alert.isEmpty()) {
            QString why = QStringLiteral("the camera could not be started (%1)").arg(alert);
            if (fnd::Settings::value(media::kCameraBackendKey).trimmed() == QLatin1String("none"))
                why += QStringLiteral(": the setting %1 = none gives the phone no camera; settings file: %2")
                           .arg(media::kCameraBackendKey, fnd::pathForMessage(fnd::Settings::storagePath()));
            finish(1, why);
            return;
        }
        // The screen must have finished appearing and its button must be enabled before the hand
        // may press it; until then the step polls on, for at most 10 s.
        if (cap && cap->isAppeared() && cap->m_barBeginButton && cap->m_barBeginButton->isEnabled()) {
            emit stage(QStringLiteral("taking %1 photos").arg(m_opt.photos));
            m_hand = std::make_unique<sensors::ScriptedHand>();
            // The hand keeps these callbacks beyond this poll, so they hold a QPointer, which
            // turns null if the screen is destroyed.
            QPointer<RVCaptureViewController> c(cap);
            m_hand->setPressStart([c] {
                if (c)
                    c->begin(c->m_barBeginButton);
            });
            // Start and Stop are the same action on the same button. At kMaxPhotos (15) the series
            // ends by itself, so a Stop press is set only for fewer, such as 7.
            if (m_opt.photos < RVCaptureViewController::kMaxPhotos)
                m_hand->setPressStop([c] {
                    if (c)
                        c->begin(c->m_barBeginButton);
                });
            m_hand->setPhotoCount([c] { return c ? c->photoCount() : 0; });
            m_hand->setPhotos(m_opt.photos);
            m_hand->start();
            next(Step::Capturing);
        } else if (now - m_stepStarted > 10) {
            finish(1, QStringLiteral("the capture screen did not become ready"));
            return;
        }
        break;
    }
    case Step::Capturing:
    // The two steps share their code, so a preview that is already up is noticed even if no poll
    // happened to see the Stitching state; only the stage message is then skipped.
    case Step::WaitPreview: {
        const QString alert = alertText();
        if (!alert.isEmpty()) {
            finish(1, QStringLiteral("the panorama could not be made (%1)").arg(alert));
            return;
        }
        if (m_step == Step::Capturing && cap && cap->seriesState() == RVCaptureViewController::SeriesState::Stitching) {
            emit stage(QStringLiteral("stitching %1 photos").arg(cap->photoCount()));
            next(Step::WaitPreview);
        }
        PreviewViewController* pv = preview();
        if (pv && pv->isAppeared()) {
            if (!m_opt.save) {
                finish(0, QString());
                return;
            }
            emit stage(QStringLiteral("saving the panorama to the album"));
            // Cleared before the export begins, so that a path found later belongs to this save.
            m_savedPath.clear();
            pv->save(nullptr);
            next(Step::OpenExport);
        }
        break;
    }
    case Step::OpenExport:
        // The export panel pops up over 0.6 s before its buttons take presses.
        if (now - m_stepStarted > 0.8) {
            if (PreviewViewController* pv = preview())
                pv->album(nullptr);
            m_saveWall.start();
            next(Step::Saving);
        }
        break;
    case Step::Saving: {
        const QString alert = alertText();
        if (!alert.isEmpty()) {
            finish(1, QStringLiteral("the panorama could not be saved (%1)").arg(alert));
            return;
        }
        PLVActivityIndicator* overlay = PLVActivityIndicator::existingIndicator();
        const bool saidSaved = overlay && overlay->centerMessageLabel();
        // The path comes from the album's notification and the message label from the overlay; the
        // run waits for both, in whichever order they arrive.
        if (!m_savedPath.isEmpty() && saidSaved) {
            finish(0, QFileInfo(m_savedPath).absoluteFilePath());
            return;
        }
        // The album writes on a worker thread in real time, so its limit is real time too (under a
        // manual test clock, clock time can run far ahead of a busy machine).
        if (m_saveWall.elapsed() > kSaveLimitMs) {
            finish(1, QStringLiteral("the panorama was not saved: the album did not answer within %1 s (timed out)")
                          .arg(kSaveLimitMs / 1000));
            return;
        }
        break;
    }
    case Step::Done:
        return;
    }
    // Reached only while the run goes on: the branches that call finish return before it, so no
    // further poll is scheduled after the end.
    m_timer = fnd::Clock::schedule(kPollInterval, this, [this] { poll(); });
}
