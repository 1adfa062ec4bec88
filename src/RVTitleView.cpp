/*
 * Draws a fixed 320 x 44 bar and creates its title label and its two buttons only when something
 * first needs them. Setters go through titleLabel(), leftButton() or rightButton() and so create
 * the part, while the const getters look at the stored pointer and give an empty value when it is
 * null. Setting a button's picture also sizes and places the button. A press runs from the
 * button's target lambda to leftButtonPressed() or rightButtonPressed() and from there to the
 * delegate.
 */
#include "RVTitleView.h"

#include "getUIImageByName.h"

#include <cmath>

using ui::ControlState;

namespace {
const QRectF kBarFrame(0, 0, 320, 44);
}

RVTitleView::RVTitleView(QWidget* parent) : ui::View(kBarFrame, parent)
{
    setBackgroundColor(Qt::transparent);
    // Added during construction, before a label or button can exist, so that the parts created
    // later lie above the picture.
    m_bgView = new ui::ImageView(kBarFrame, this);
    m_bgView->setImage(getUIImageByName(QStringLiteral("st_bg")));
}

// Delegates to the other constructor, so a bar asked for at 200 x 60 still comes out as 320 x 44.
RVTitleView::RVTitleView(const QRectF&, QWidget* parent) : RVTitleView(parent) {}

ui::Label* RVTitleView::titleLabel()
{
    if (!m_titleLabel) {
        // Centred in the bar: 20 points remain on either side (20 + 280 + 20 = 320) and 10 above
        // and below (10 + 24 + 10 = 44).
        m_titleLabel = new ui::Label(QRectF(20, 10, 280, 24));
        m_titleLabel->setBackgroundColor(Qt::transparent);
        m_titleLabel->setTextAlignment(Qt::AlignCenter);
        m_titleLabel->setTextColor(Qt::white);
        m_titleLabel->setFont(ui::boldSystemFont(20));
        addSubview(m_titleLabel);
    }
    return m_titleLabel;
}

QString RVTitleView::title() const { return m_titleLabel ? m_titleLabel->text() : QString(); }
void RVTitleView::setTitle(const QString& t) { titleLabel()->setText(t); }

// Does not store the button: leftButton() and rightButton() keep the result, and their null checks
// make sure each side is built and wired only once.
ui::Button* RVTitleView::makeButton(bool left)
{
    auto* b = ui::Button::buttonWithType(ui::ButtonType::Custom);
    // The button has no area until placeButton() gives it the size of a picture.
    b->setFrame(QRectF(0, 0, 0, 0));
    b->setTitleColor(Qt::white, ControlState::Normal);
    b->setTitleShadowColor(Qt::black, ControlState::Normal);
    b->titleLabel()->setShadowOffset(QSizeF(2, 3));
    b->titleLabel()->setFont(ui::boldSystemFont(14));
    // The side is settled here for the button's lifetime, since each lambda calls the handler of
    // one side only.
    if (left)
        b->addTarget(this, [this](ui::Control* s) { leftButtonPressed(s); }, ui::ControlEvent::TouchUpInside);
    else
        b->addTarget(this, [this](ui::Control* s) { rightButtonPressed(s); }, ui::ControlEvent::TouchUpInside);
    addSubview(b);
    return b;
}

ui::Button* RVTitleView::leftButton()
{
    if (!m_leftButton)
        m_leftButton = makeButton(true);
    return m_leftButton;
}

ui::Button* RVTitleView::rightButton()
{
    if (!m_rightButton)
        m_rightButton = makeButton(false);
    return m_rightButton;
}

// Sizes the button to the picture, centres it vertically and keeps 10 points to the bar's edge. A
// 50 x 30 picture gives y = 7 and x = 10 on the left, or x = 320 - 50 - 10 = 260 on the right. A
// null picture shrinks the button to nothing.
void RVTitleView::placeButton(ui::Button* b, const fnd::Image& image, bool left)
{
    const QSizeF s = image.isNull() ? QSizeF(0, 0) : image.size();
    // Rounded down to stay on a whole coordinate: a height of 31 gives 6.5 and so 6.
    const double y = std::floor((44 - s.height()) / 2);
    const double x = left ? 10 : 320 - s.width() - 10;
    b->setFrame(QRectF(x, y, s.width(), s.height()));
}

void RVTitleView::setLeftButtonBgImage(const fnd::Image& image)
{
    leftButton()->setBackgroundImage(image, ControlState::Normal);
    placeButton(m_leftButton, image, true);
}

// Both picture setters of a side set the frame, so the picture set last decides the button's size,
// whichever state it belongs to.
void RVTitleView::setLeftButtonHighlightedBgImage(const fnd::Image& image)
{
    leftButton()->setBackgroundImage(image, ControlState::Highlighted);
    placeButton(m_leftButton, image, true);
}

void RVTitleView::setRightButtonBgImage(const fnd::Image& image)
{
    rightButton()->setBackgroundImage(image, ControlState::Normal);
    placeButton(m_rightButton, image, false);
}

void RVTitleView::setRightButtonHighlightedBgImage(const fnd::Image& image)
{
    rightButton()->setBackgroundImage(image, ControlState::Highlighted);
    placeButton(m_rightButton, image, false);
}

fnd::Image RVTitleView::leftButtonBgImage() const
{
    return m_leftButton ? m_leftButton->backgroundImageForState(ControlState::Normal) : fnd::Image();
}
fnd::Image RVTitleView::leftButtonHighlightedBgImage() const
{
    return m_leftButton ? m_leftButton->backgroundImageForState(ControlState::Highlighted) : fnd::Image();
}
fnd::Image RVTitleView::rightButtonBgImage() const
{
    return m_rightButton ? m_rightButton->backgroundImageForState(ControlState::Normal) : fnd::Image();
}
fnd::Image RVTitleView::rightButtonHighlightedBgImage() const
{
    return m_rightButton ? m_rightButton->backgroundImageForState(ControlState::Highlighted) : fnd::Image();
}

void RVTitleView::setLeftButtonTitle(const QString& t) { leftButton()->setTitle(t, ControlState::Normal); }
void RVTitleView::setRightButtonTitle(const QString& t) { rightButton()->setTitle(t, ControlState::Normal); }
QString RVTitleView::leftButtonTitle() const { return m_leftButton ? m_leftButton->titleForState(ControlState::Normal) : QString(); }
QString RVTitleView::rightButtonTitle() const { return m_rightButton ? m_rightButton->titleForState(ControlState::Normal) : QString(); }

void RVTitleView::setLeftButtonTitleColor(const QColor& c) { leftButton()->setTitleColor(c, ControlState::Normal); }
void RVTitleView::setRightButtonTitleColor(const QColor& c) { rightButton()->setTitleColor(c, ControlState::Normal); }
// Colours are read back from the title label rather than per control state; without a button the
// result is an invalid QColor.
QColor RVTitleView::leftButtonTitleColor() const { return m_leftButton ? m_leftButton->titleLabel()->textColor() : QColor(); }
QColor RVTitleView::rightButtonTitleColor() const { return m_rightButton ? m_rightButton->titleLabel()->textColor() : QColor(); }

void RVTitleView::setLeftButtonTitleShadowColor(const QColor& c) { leftButton()->setTitleShadowColor(c, ControlState::Normal); }
void RVTitleView::setRightButtonTitleShadowColor(const QColor& c) { rightButton()->setTitleShadowColor(c, ControlState::Normal); }
QColor RVTitleView::leftButtonTitleShadowColor() const { return m_leftButton ? m_leftButton->titleLabel()->shadowColor() : QColor(); }
QColor RVTitleView::rightButtonTitleShadowColor() const { return m_rightButton ? m_rightButton->titleLabel()->shadowColor() : QColor(); }

void RVTitleView::setLeftButtonEnable(bool on) { leftButton()->setUserInteractionEnabled(on); }
void RVTitleView::setRightButtonEnable(bool on) { rightButton()->setUserInteractionEnabled(on); }
// A button that was never created counts as disabled, and asking does not create it.
bool RVTitleView::leftButtonEnable() const { return m_leftButton && m_leftButton->isUserInteractionEnabled(); }
bool RVTitleView::rightButtonEnable() const { return m_rightButton && m_rightButton->isUserInteractionEnabled(); }

void RVTitleView::leftButtonPressed(ui::Control*)
{
    // A press without a delegate is dropped.
    if (auto* d = m_delegate.get())
        d->titleViewLeftButtonPressed(this);
}

void RVTitleView::rightButtonPressed(ui::Control*)
{
    if (auto* d = m_delegate.get())
        d->titleViewRightButtonPressed(this);
}
