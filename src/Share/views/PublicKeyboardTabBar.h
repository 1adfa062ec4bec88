#pragma once
// A thin bar on the key window that rides on top of the on-screen keyboard: it slides up to sit
// just above the keyboard when one comes up and slides back below the screen's bottom edge when it
// goes down. Its one button hides the keyboard by making its responder resign.
//
// Contract: main thread only. The bar answers every keyboard that comes up or goes down while it
// exists (the platform's will-show and will-hide notifications), whichever responder owns it. Each
// slide is a block animation of the bar's frame; keyboardWillShowSeen / keyboardWillDismissSeen
// count the slides started, for whoever watches the bar. The responder is only referred to (a
// destroyed one is forgotten); the delegate is not retained.
#include "ui/Button.h"
#include "ui/DelegateRef.h"
#include "ui/ImageView.h"
#include "ui/TextResponder.h"
#include "ui/View.h"

#include <QPointer>
#include <QVariantMap>
#include <optional>

// All optional: a delegate that does not answer showPoistionY leaves the base at 480.
class PublicKeyboardTabBarDelegate {
public:
    virtual ~PublicKeyboardTabBarDelegate() = default;
    virtual void keyboardTabbarWillShow() {}
    virtual void keyboardTabbarWillDismiss() {}
    virtual std::optional<double> showPoistionY() { return std::nullopt; }
};

class PublicKeyboardTabBar : public ui::View {
    Q_OBJECT
public:
    static constexpr double kSlideDuration = 0.3;
    static constexpr double kPortraitBase = 480, kLandscapeBase = 320;
    static constexpr double kPortraitKeyboard = 216, kLandscapeKeyboard = 140;

    explicit PublicKeyboardTabBar(const QRectF& frame, QWidget* parent = nullptr);
    ~PublicKeyboardTabBar() override;

    // Hides the keyboard: the responder, when there is one, resigns.
    void cancel();
    // Slides up (the keyboard-will-show notification's user info) / down.
    void show(const QVariantMap& keyboardInfo);
    void dismiss();

    ui::TextResponder* responder() const;
    void setResponder(ui::TextResponder* r);
    PublicKeyboardTabBarDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(PublicKeyboardTabBarDelegate* d) { m_delegate = d; }

    ui::Button* hideButton() const { return m_button; }
    int showsStarted() const { return m_shows; }
    int dismissalsStarted() const { return m_dismissals; }

signals:
    void willShow(double targetY);
    void willDismiss(double targetY);

private:
    static bool landscape();
    void slideTo(double y, double duration);

    ui::ImageView* m_strip = nullptr;
    ui::Button* m_button = nullptr;
    ui::TextResponder* m_responder = nullptr;
    QPointer<QObject> m_responderObject;
    bool m_responderIsObject = false;
    ui::DelegateRef<PublicKeyboardTabBarDelegate> m_delegate;
    int m_shows = 0, m_dismissals = 0;
};
