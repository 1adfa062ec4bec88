/*
 * Holds the process-wide application state: the delegate, the list of windows, the key window, the
 * URL opener and the status bar orientation. Launching installs the delegate and then calls it;
 * the event loop runs only if that call returns true.
 */
#include "ui/Application.h"

#include "foundation/NotificationCenter.h"
#include "ui/Window.h"

#include <QApplication>
#include <QDesktopServices>

namespace ui {

const char* const kStatusBarOrientationDidChange = "UIApplicationDidChangeStatusBarOrientationNotification";

Application::Application()
{
    m_opener = [](const QUrl& url) {
        const QString s = url.scheme().toLower();
        if (s != QLatin1String("http") && s != QLatin1String("https") && s != QLatin1String("mailto"))
            return false;
        return QDesktopServices::openUrl(url);
    };
}

Application* Application::shared()
{
    // Created on first use and not deleted here, so it outlives static destruction.
    static Application* app = new Application;
    return app;
}

QList<Window*> Application::windows() const { return m_windows; }

Window* Application::keyWindow() const { return m_key; }

void Application::registerWindow(Window* w)
{
    if (!m_windows.contains(w))
        m_windows.append(w);
}

void Application::unregisterWindow(Window* w)
{
    m_windows.removeAll(w);
    // No other window is made key in its place.
    if (m_key == w)
        m_key = nullptr;
}

void Application::setKeyWindow(Window* w) { m_key = w; }

bool Application::openURL(const QUrl& url)
{
    if (!url.isValid() || !m_opener)
        return false;
    return m_opener(url);
}

// Does not ask m_opener, so an opener for other schemes needs a matching setCanOpenURL test.
bool Application::canOpenURL(const QUrl& url) const
{
    if (m_canOpen)
        return m_canOpen(url);
    const QString s = url.scheme().toLower();
    return s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("mailto");
}

Application::UrlOpener Application::setURLOpener(UrlOpener opener)
{
    UrlOpener old = std::move(m_opener);
    m_opener = std::move(opener);
    return old;
}

void Application::setStatusBarOrientation(InterfaceOrientation o)
{
    if (o == m_orientation)
        return;
    // Stored before posting, so observers that read statusBarOrientation() see the new value.
    m_orientation = o;
    fnd::NotificationCenter::defaultCenter().post(QString::fromLatin1(kStatusBarOrientationDidChange),
                                                  {{QStringLiteral("orientation"), int(o)}});
}

bool ApplicationLaunch(std::function<std::unique_ptr<ApplicationDelegate>()> makeDelegate,
                       const QVariantMap& launchOptions)
{
    Application* app = Application::shared();
    // Installed first so that launch code can reach it through shared(); makeDelegate must not
    // return null.
    app->setDelegate(makeDelegate());
    return app->delegate()->applicationDidFinishLaunchingWithOptions(launchOptions);
}

int ApplicationMain(std::function<std::unique_ptr<ApplicationDelegate>()> makeDelegate,
                    const QVariantMap& launchOptions)
{
    if (!ApplicationLaunch(std::move(makeDelegate), launchOptions))
        return 1;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        // Looked up at quit time, so a delegate set later gets the call.
        if (auto* d = Application::shared()->delegate())
            d->applicationWillTerminate();
    });
    return QApplication::exec();
}

} // namespace ui
