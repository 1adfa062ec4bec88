#include "RVButton.h"

using ui::ControlEvent;

RVButton::RVButton(QWidget* parent) : ui::Button(ui::ButtonType::Custom, parent)
{
    // Extra targets: the screen's own actions still get the same events.
    addTarget(this, [this] { touchDown(); }, ControlEvent::TouchDown);
    addTarget(this, [this] { touchDragInside(); }, ControlEvent::TouchDragInside);
    addTarget(this, [this] { touchDragOutside(); }, ControlEvent::TouchDragOutside);
    addTarget(this, [this] { touchUpInside(); }, ControlEvent::TouchUpInside);
    addTarget(this, [this] { touchUpOutside(); }, ControlEvent::TouchUpOutside);
    // A press taken away (the button hidden or disabled while held) must not leave the title down.
    addTarget(this, [this] { touchCancel(); }, ControlEvent::TouchCancel);
}

void RVButton::placeTitle(double dy)
{
    titleLabel()->setCenter(QPointF(width() / 2.0, height() / 2.0 + dy));
}

void RVButton::touchDown() { placeTitle(2); }
void RVButton::touchDragInside() { placeTitle(2); }
void RVButton::touchDragOutside() { placeTitle(0); }
void RVButton::touchUpInside() { placeTitle(0); }
void RVButton::touchUpOutside() { placeTitle(0); }
void RVButton::touchCancel() { placeTitle(0); }
