#pragma once
// A picture button whose title sinks two points while a finger holds it.
#include "ui/Button.h"

class RVButton : public ui::Button {
    Q_OBJECT
public:
    explicit RVButton(QWidget* parent = nullptr);

    void touchDown();
    void touchDragInside();
    void touchDragOutside();
    void touchUpInside();
    void touchUpOutside();
    void touchCancel();

private:
    void placeTitle(double dy);
};
