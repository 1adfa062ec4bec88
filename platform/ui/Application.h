#pragma once
// The application object and its delegate; the launch call; opening URLs through one
// replaceable opener (tests capture the URLs; the app hands http(s) to the desktop).
#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace ui {

class Window;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool applicationDidFinishLaunchingWithOptions(const QVariantMap& options) = 0;
    virtual void applicationWillResignActive() {}
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    virtual void applicationDidBecomeActive() {}
    virtual void applicationWillTerminate() {}
};

enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

// Posted when the status bar turns ("UIApplicationDidChangeStatusBarOrientationNotification").
extern const char* const kStatusBarOrientationDidChange;

class Application : public QObject {
    Q_OBJECT
public:
    static Application* shared();

    ApplicationDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(std::unique_ptr<ApplicationDelegate> d) { m_delegate = std::move(d); }

    QList<Window*> windows() const;
    Window* keyWindow() const;

    using UrlOpener = std::function<bool(const QUrl&)>;
    bool openURL(const QUrl& url);
    bool canOpenURL(const QUrl& url) const;
    // Replaces the opener; returns the previous one. The default hands http(s) and mailto to the
    // desktop and refuses other schemes.
    UrlOpener setURLOpener(UrlOpener opener);
    void setCanOpenURL(std::function<bool(const QUrl&)> test) { m_canOpen = std::move(test); }

    InterfaceOrientation statusBarOrientation() const { return m_orientation; }
    void setStatusBarOrientation(InterfaceOrientation o); // posts the notification

    // Internal: window bookkeeping.
    void registerWindow(Window* w);
    void unregisterWindow(Window* w);
    void setKeyWindow(Window* w);

private:
    Application();
    std::unique_ptr<ApplicationDelegate> m_delegate;
    QList<Window*> m_windows;
    Window* m_key = nullptr;
    UrlOpener m_opener;
    std::function<bool(const QUrl&)> m_canOpen;
    InterfaceOrientation m_orientation = InterfaceOrientation::Portrait;
};

// Runs the application: makes the delegate, sends it the launch call and runs the event loop.
// Needs a QApplication to exist. Answers the event loop's exit code.
int ApplicationMain(std::function<std::unique_ptr<ApplicationDelegate>()> makeDelegate,
                    const QVariantMap& launchOptions = {});
// The launch without an event loop (tests): makes the delegate and sends the launch call.
bool ApplicationLaunch(std::function<std::unique_ptr<ApplicationDelegate>()> makeDelegate,
                       const QVariantMap& launchOptions = {});

} // namespace ui
