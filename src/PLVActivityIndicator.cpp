/*
 * Keeps one shared overlay that is attached to the key window, faded in, and deleted after it has
 * faded out. displayActivity() leaves it up with a spinner, while displayCompleted() shows a check
 * mark and schedules hide(). Both use persist() if the overlay is already in a window and
 * otherwise attach it first. Every route to showing cancels a waiting hide, and hidden() checks
 * the opacity before it drops the overlay, so one shown again during its fade-out survives.
 */
#include "PLVActivityIndicator.h"

#include "foundation/NotificationCenter.h"
#include "ui/Application.h"
#include "ui/Window.h"

#include <QMouseEvent>
#include <cmath>
#include <mutex>

namespace {
// The guarded pointer empties itself if the overlay is deleted by other means, and
// currentIndicator() then makes a new one.
QPointer<PLVActivityIndicator>& current()
{
    static QPointer<PLVActivityIndicator> c;
    return c;
}
std::mutex& classLock()
{
    static std::mutex m;
    return m;
}

// A transparent view that swallows every touch that falls on it.
class TouchBlocker : public ui::View {
public:
    TouchBlocker() : ui::View(QRectF(0, 0, 1024, 1024)) {}

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
};
} // namespace

PLVActivityIndicator* PLVActivityIndicator::currentIndicator()
{
    // Held over both the test and the creation, so two callers cannot each make an overlay.
    std::lock_guard lock(classLock());
    if (!current())
        current() = new PLVActivityIndicator;
    return current();
}

PLVActivityIndicator* PLVActivityIndicator::existingIndicator() { return current(); }

PLVActivityIndicator::PLVActivityIndicator()
{
    ui::Window* key = ui::Application::shared()->keyWindow();
    const double W = key ? key->width() : 0, H = key ? key->height() : 0;
    // Centres the box on whole points: a 320 x 480 key window gives (80, 160).
    setFrame(QRectF(std::round(W / 2 - 80), std::round(H / 2 - 80), 160, 160));
    setBackgroundColor(QColor(0, 0, 0, 128));
    layer()->setCornerRadius(10);
    setTag(kTag);
    setUserInteractionEnabled(false);
    // Starts fully transparent, so the first display has something to fade in from.
    setAlpha(0);
    fnd::NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(ui::kStatusBarOrientationDidChange), [this](const QVariantMap&) { setProperRotation(); });
}

PLVActivityIndicator::~PLVActivityIndicator()
{
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_pendingHide)
        fnd::Clock::cancel(m_pendingHide);
    // The blocker is a subview of the key window, not of this view, so it has to be deleted here.
    if (m_modalView)
        delete m_modalView.data();
}

ui::Label* PLVActivityIndicator::makeLabel(const QRectF& frame, double fontSize)
{
    auto* l = new ui::Label(frame);
    l->setBackgroundColor(Qt::transparent);
    l->setTextColor(Qt::white);
    l->setFont(ui::boldSystemFont(fontSize));
    l->setTextAlignment(Qt::AlignCenter);
    l->setShadowColor(Qt::darkGray);
    l->setShadowOffset(QSizeF(1, 1));
    l->setAdjustsFontSizeToFitWidth(true);
    addSubview(l);
    return l;
}

// A null string removes the label. Deleting it also clears the guarded pointer, so the next text
// makes a new label.
void PLVActivityIndicator::setCenterMessage(const QString& text)
{
    if (text.isNull()) {
        if (m_centerMessageLabel)
            delete m_centerMessageLabel.data();
        return;
    }
    if (!m_centerMessageLabel)
        m_centerMessageLabel = makeLabel(QRectF(12, std::round(height() / 2.0 - 25), width() - 24, 50), 40);
    m_centerMessageLabel->setText(text);
}

void PLVActivityIndicator::setSubMessage(const QString& text)
{
    if (text.isNull()) {
        if (m_subMessageLabel)
            delete m_subMessageLabel.data();
        return;
    }
    if (!m_subMessageLabel)
        m_subMessageLabel = makeLabel(QRectF(12, height() - 45, width() - 24, 30), 17);
    m_subMessageLabel->setText(text);
}

void PLVActivityIndicator::showSpinner()
{
    if (!m_spinner) {
        m_spinner = new ui::ActivityIndicatorView(ui::ActivityIndicatorViewStyle::WhiteLarge);
        const QSizeF s = m_spinner->frame().size();
        m_spinner->setFrame(QRectF(std::round(width() / 2.0 - s.width() / 2), std::round(height() / 2.0 - s.height() / 2),
                                   s.width(), s.height()));
    }
    addSubview(m_spinner);
    m_spinner->startAnimating();
}

void PLVActivityIndicator::displayActivity(const QString& text)
{
    setSubMessage(text);
    showSpinner();
    if (m_centerMessageLabel)
        delete m_centerMessageLabel.data();
    // An overlay already in a window may be fading out or waiting to hide; persist() calls that
    // off without attaching it again.
    if (window())
        persist();
    else
        showModalView();
}

void PLVActivityIndicator::displayCompleted(const QString& text)
{
    setCenterMessage(QString::fromUtf8("\u2713"));
    setSubMessage(text);
    if (m_spinner)
        delete m_spinner.data();
    // A first display through show() adds no touch blocker, whereas persist() adds one if there is
    // none.
    if (window())
        persist();
    else
        show();
    // Has to come last, since persist() and show() both cancel a pending hide.
    hideAfterDelay();
}

void PLVActivityIndicator::fadeTo(double alpha, double duration, std::function<void()> done)
{
    ui::View::animate(duration, 0, ui::TimingFunction::EaseInEaseOut, [&] { setAlpha(alpha); },
                      [done](bool) {
                          if (done)
                              done();
                      });
}

void PLVActivityIndicator::cancelPendingHide()
{
    if (m_pendingHide) {
        fnd::Clock::cancel(m_pendingHide);
        m_pendingHide = 0;
    }
}

void PLVActivityIndicator::show()
{
    ui::Window* key = ui::Application::shared()->keyWindow();
    // Attached only if it is not already in the key window. The rotation is set without animation,
    // so the box does not turn while it fades in.
    if (key && parentWidget() != key) {
        key->addSubview(this);
        setProperRotation(false);
    }
    cancelPendingHide();
    fadeTo(1, 0.3);
}

void PLVActivityIndicator::showModalView()
{
    ui::Window* key = ui::Application::shared()->keyWindow();
    if (key && parentWidget() != key) {
        if (!m_modalView)
            m_modalView = new TouchBlocker;
        // The blocker goes in before the overlay, so that the box lies above it.
        key->addSubview(m_modalView);
        key->addSubview(this);
        setProperRotation(false);
    }
    cancelPendingHide();
    fadeTo(1, 0.3);
}

void PLVActivityIndicator::persist()
{
    cancelPendingHide();
    if (!m_modalView) {
        if (ui::Window* key = ui::Application::shared()->keyWindow()) {
            m_modalView = new TouchBlocker;
            key->addSubview(m_modalView);
        }
    }
    fadeTo(1, 0.1);
}

void PLVActivityIndicator::hideAfterDelay()
{
    // Restarts the wait, so that at most one hide is scheduled.
    cancelPendingHide();
    m_pendingHide = fnd::Clock::schedule(0.6, this, [this] {
        // Cleared before hide(), since the timer has fired and there is nothing left to cancel.
        m_pendingHide = 0;
        hide();
    });
}

bool PLVActivityIndicator::hideIsPending() const { return m_pendingHide != 0 && fnd::Clock::isPending(m_pendingHide); }

void PLVActivityIndicator::hide()
{
    // The blocker goes at the start of the fade, so the screen below can be used during those 0.4
    // seconds. The pointer is cleared at once because deleteLater() leaves the object alive for
    // now, and a new display in between must make its own blocker.
    if (m_modalView) {
        m_modalView->removeFromSuperview();
        m_modalView->deleteLater();
        m_modalView = nullptr;
    }
    QPointer<PLVActivityIndicator> self(this);
    fadeTo(0, 0.4, [self] {
        if (self)
            self->hidden();
    });
}

void PLVActivityIndicator::hidden()
{
    // An opacity above 0 means the overlay was shown again while it faded, so it stays.
    if (current() && current()->alpha() > 0)
        return;
    {
        std::lock_guard lock(classLock());
        // The shared pointer is cleared only if it still refers to this overlay, so a newer one is
        // not lost.
        if (current() == this)
            current() = nullptr;
    }
    removeFromSuperview();
    // Deferred because this runs inside the completion of the view's own animation.
    deleteLater();
}

void PLVActivityIndicator::setProperRotation() { setProperRotation(true); }

// Called with animation when the orientation changes and without it when the overlay is attached.
void PLVActivityIndicator::setProperRotation(bool animated)
{
    using O = ui::InterfaceOrientation;
    double angle = 0;
    switch (ui::Application::shared()->statusBarOrientation()) {
    case O::Portrait: return; // transform unchanged
    case O::PortraitUpsideDown: angle = M_PI; break;
    case O::LandscapeLeft: angle = -M_PI / 2; break;
    case O::LandscapeRight: angle = M_PI / 2; break;
    }
    const QTransform t = ui::rotationTransform(angle);
    if (animated)
        ui::View::animate(0.3, [&] { setTransform(t); });
    else
        setTransform(t);
}
