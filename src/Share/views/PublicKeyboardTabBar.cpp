/*
 * Keeps a small bar level with the top of the on-screen keyboard. The constructor subscribes to
 * the will-show and will-hide notifications, which lead to show() and dismiss(); each works out a
 * target y, tells the delegate, emits its signal and hands over to slideTo(). The button works the
 * other way round: cancel() asks the responder to give up focus, and the bar itself moves when the
 * hide notification arrives.
 */
#include "PublicKeyboardTabBar.h"

#include "foundation/NotificationCenter.h"
#include "ui/Application.h"
#include "ui/ImageCache.h"

PublicKeyboardTabBar::PublicKeyboardTabBar(const QRectF& frame, QWidget* parent) : ui::View(frame, parent)
{
    m_strip = new ui::ImageView(QRectF(0, 33, 320, 7), this);
    m_strip->setImage(ui::imageNamed(QStringLiteral("fa_ct_bg.png")));
    m_button = new ui::Button(ui::ButtonType::Custom);
    m_button->setFrame(QRectF(10, 0, 53, 40));
    m_button->setBackgroundImage(ui::imageNamed(QStringLiteral("fa_ct_btn.png")));
    m_button->setImage(ui::imageNamed(QStringLiteral("fa_wx.png")));
    m_button->addTarget(this, [this] { cancel(); }, ui::ControlEvent::TouchUpInside);
    addSubview(m_button);

    auto& center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(this, QString::fromLatin1(ui::kKeyboardWillShow), [this](const QVariantMap& info) { show(info); });
    center.addObserver(this, QString::fromLatin1(ui::kKeyboardWillHide), [this](const QVariantMap&) { dismiss(); });
}

// The handlers capture this, so none may stay registered once the bar is gone.
PublicKeyboardTabBar::~PublicKeyboardTabBar() { fnd::NotificationCenter::defaultCenter().removeObserver(this); }

ui::TextResponder* PublicKeyboardTabBar::responder() const
{
    // A responder that was a QObject and has been destroyed is forgotten.
    return (m_responderIsObject && !m_responderObject) ? nullptr : m_responder;
}

void PublicKeyboardTabBar::setResponder(ui::TextResponder* r)
{
    m_responder = r;
    m_responderObject = r ? dynamic_cast<QObject*>(r) : nullptr;
    // The QPointer is null both for a destroyed object and for a responder that never was a
    // QObject; this flag tells the two apart.
    m_responderIsObject = m_responderObject != nullptr;
}

void PublicKeyboardTabBar::cancel()
{
    if (ui::TextResponder* r = responder())
        r->resignFirstResponder();
}

bool PublicKeyboardTabBar::landscape()
{
    const ui::InterfaceOrientation o = ui::Application::shared()->statusBarOrientation();
    return o == ui::InterfaceOrientation::LandscapeLeft || o == ui::InterfaceOrientation::LandscapeRight;
}

void PublicKeyboardTabBar::show(const QVariantMap& info)
{
    double base = kLandscapeBase;
    // The delegate is asked for a base in portrait only; in landscape 320 stands.
    if (!landscape()) {
        base = kPortraitBase;
        if (auto* d = delegate())
            base = d->showPoistionY().value_or(base);
    }
    // The keyboard says how tall it is and how long it takes.
    const double keyboardHeight = info.value(QString::fromLatin1(ui::kKeyboardFrameEndKey)).toRectF().height();
    const QVariant duration = info.value(QString::fromLatin1(ui::kKeyboardAnimationDurationKey));
    const double seconds = duration.isValid() ? duration.toDouble() : kSlideDuration;
    if (auto* d = delegate())
        d->keyboardTabbarWillShow();
    // The y of the bar's top edge: for a 40-high bar in portrait with a 216-high keyboard, 480 -
    // 216 - 40 = 224.
    const double y = base - keyboardHeight - frame().height();
    // Screens presented since the bar was made lie above it: it rides on top of them all.
    if (ui::View* s = superview())
        s->bringSubviewToFront(this);
    else if (parentWidget())
        raise();
    ++m_shows;
    emit willShow(y);
    slideTo(y, seconds);
}

void PublicKeyboardTabBar::dismiss()
{
    if (auto* d = delegate())
        d->keyboardTabbarWillDismiss();
    // The bar's top goes to the base itself, without asking the delegate for another one.
    const double y = landscape() ? kLandscapeBase : kPortraitBase;
    ++m_dismissals;
    emit willDismiss(y);
    slideTo(y, kSlideDuration);
}

void PublicKeyboardTabBar::slideTo(double y, double duration)
{
    const QRectF f = frame();
    ui::View::animate(duration, [this, f, y] { setFrame(QRectF(f.x(), y, f.width(), f.height())); });
}
