/*
 * Declares a bar whose parts come into being on demand, together with the interface that receives
 * its presses. An owner sets itself as delegate, then sets pictures and titles; each of those
 * setters creates the label or button it needs.
 */
#pragma once
// The 320 x 44 title bar of the settings, about and share screens: a background picture, a
// centred title and up to two picture buttons whose presses go to the delegate.
#include "foundation/Image.h"
#include "ui/Button.h"
#include "ui/DelegateRef.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class RVTitleView;

// Both methods are pure virtual, so a screen with only one button still has to implement the
// other. The bar passes itself, which lets one delegate tell several bars apart.
class RVTitleViewDelegate {
public:
    virtual ~RVTitleViewDelegate() = default;
    virtual void titleViewLeftButtonPressed(RVTitleView* titleView) = 0;
    virtual void titleViewRightButtonPressed(RVTitleView* titleView) = 0;
};

class RVTitleView : public ui::View {
    Q_OBJECT
public:
    explicit RVTitleView(QWidget* parent = nullptr);
    explicit RVTitleView(const QRectF& frame, QWidget* parent = nullptr); // the frame is ignored

    QString title() const;
    void setTitle(const QString& title);

    // Each picture setter also moves and resizes its button to fit the picture it is given.
    void setLeftButtonBgImage(const fnd::Image& image);
    void setLeftButtonHighlightedBgImage(const fnd::Image& image);
    void setRightButtonBgImage(const fnd::Image& image);
    void setRightButtonHighlightedBgImage(const fnd::Image& image);
    fnd::Image leftButtonBgImage() const;
    fnd::Image leftButtonHighlightedBgImage() const;
    fnd::Image rightButtonBgImage() const;
    fnd::Image rightButtonHighlightedBgImage() const;

    void setLeftButtonTitle(const QString& t);
    void setRightButtonTitle(const QString& t);
    QString leftButtonTitle() const;
    QString rightButtonTitle() const;
    void setLeftButtonTitleColor(const QColor& c);
    void setRightButtonTitleColor(const QColor& c);
    QColor leftButtonTitleColor() const;
    QColor rightButtonTitleColor() const;
    void setLeftButtonTitleShadowColor(const QColor& c);
    void setRightButtonTitleShadowColor(const QColor& c);
    QColor leftButtonTitleShadowColor() const;
    QColor rightButtonTitleShadowColor() const;
    // Switches user interaction, not the button's control state, and creates the button if there
    // is none yet.
    void setLeftButtonEnable(bool on);
    void setRightButtonEnable(bool on);
    bool leftButtonEnable() const;
    bool rightButtonEnable() const;

    // These three are not const because they create the part on first call; use the const getters
    // to look without creating.
    ui::Button* leftButton();
    ui::Button* rightButton();
    ui::Label* titleLabel();

    RVTitleViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(RVTitleViewDelegate* d) { m_delegate = d; }

    // Target of the button's touch-up event; the sender is not used.
    void leftButtonPressed(ui::Control* sender);
    void rightButtonPressed(ui::Control* sender);

private:
    ui::Button* makeButton(bool left);
    void placeButton(ui::Button* b, const fnd::Image& image, bool left);

    ui::ImageView* m_bgView = nullptr;
    // Null until first use, which the const getters rely on to tell that a part does not exist.
    ui::Label* m_titleLabel = nullptr;
    ui::Button* m_leftButton = nullptr;
    ui::Button* m_rightButton = nullptr;
    ui::DelegateRef<RVTitleViewDelegate> m_delegate;
};
