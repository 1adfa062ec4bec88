#pragma once
// What the periphery's tests share: the framework's screen ground (key window, home controller,
// manual clock, in-memory keychain, connected network), a wait that bounds a hang, and a catcher
// of the log lines written meanwhile.
#include "../plovik/PlovikFixture.h"
#include "PLVSharer.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>
#include <functional>

// Runs the event loop until `done` answers true; false after `seconds` (a hang, not a timing).
inline bool waitUntil(const std::function<bool()>& done, int seconds = 30)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > seconds * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Collects the warnings logged while it lives (they still reach the console).
class LogCatcher {
public:
    LogCatcher() { s_current = this; m_previous = qInstallMessageHandler(&LogCatcher::handle); }
    ~LogCatcher() { qInstallMessageHandler(m_previous); s_current = nullptr; }
    QStringList lines() const { QMutexLocker l(&m_mutex); return m_lines; }
    bool contains(const QString& part) const
    {
        for (const QString& line : lines())
            if (line.contains(part))
                return true;
        return false;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (LogCatcher* c = s_current) {
            QMutexLocker l(&c->m_mutex);
            c->m_lines << text;
        }
        if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, text);
    }
    static inline LogCatcher* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

// Records the outcome reports a sharer sends to its delegate (answering none of them, so the
// sharer's own feedback still runs).
struct OutcomeRecorder : PLVSharerDelegate {
    QStringList calls;
    bool sharerStartedSending(PLVSharer*) override { calls << "started"; return false; }
    bool sharerFinishedSending(PLVSharer*) override { calls << "finished"; return false; }
    bool sharerFailedWithError(PLVSharer*, const fnd::Error& e, bool, bool) override
    {
        calls << "failed:" + e.localizedDescription;
        return false;
    }
    bool sharerCancelledSending(PLVSharer*) override { calls << "cancelled"; return false; }
};

// The progress overlay's line of text, or "(none)" without an overlay.
inline QString overlayText()
{
    PLVActivityIndicator* o = PLVActivityIndicator::existingIndicator();
    return o && o->subMessageLabel() ? o->subMessageLabel()->text() : QStringLiteral("(none)");
}

inline fnd::Image testPicture(int w = 64, int h = 48)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(200, 40, 40));
    for (int x = 0; x < w / 2; ++x)
        for (int y = 0; y < h; ++y)
            img.setPixelColor(x, y, QColor(20, 60, 220));
    return fnd::Image(img);
}

#include <QTest>
// A real click in the middle of a widget.
inline void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2)); }

#include "PLVCopy.h"
#include "PLVMail.h"
#include "PLVPhotoAlbum.h"

// The screen ground with the three device actions registered and a mail program that is there
// while deviceCanMail says so.
struct ActionScreens : PlovikScreens {
    bool deviceCanMail = true;
    void SetUp() override
    {
        PlovikScreens::SetUp();
        PLVSharerRegistry::add<PLVCopy>();
        PLVSharerRegistry::add<PLVMail>();
        PLVSharerRegistry::add<PLVPhotoAlbum>();
        ui::MailComposeViewController::setCanSendMailTest([this] { return deviceCanMail; });
    }
    void TearDown() override
    {
        ui::MailComposeViewController::setCanSendMailTest(nullptr);
        PlovikScreens::TearDown();
    }
};
