#pragma once
// An on/off switch, 79 x 27 points whatever frame it is given. A click (press and release inside)
// flips it and sends ValueChanged; setOn does not send it. The knob slides when animated.
#include "ui/Control.h"

namespace ui {

class DisplayLink;

class Switch : public Control {
    Q_OBJECT
public:
    static constexpr double kWidth = 79, kHeight = 27;
    explicit Switch(QWidget* parent = nullptr);
    explicit Switch(const QRectF& frame, QWidget* parent = nullptr); // only the origin is used
    ~Switch() override;

    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);
    QColor onTintColor() const { return m_onTint; }
    void setOnTintColor(const QColor& c) { m_onTint = c; update(); }

    // The knob's position now, 0 = off .. 1 = on (follows the slide while it runs).
    double knobPosition() const { return m_pos; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void endTracking(const QPointF& pos, bool inside) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void slideTo(double target, bool animated);
    bool m_on = false;
    double m_pos = 0, m_from = 0, m_target = 0, m_start = 0;
    QColor m_onTint{0, 122, 255};
    DisplayLink* m_link = nullptr;
};

} // namespace ui
