#pragma once
// A spinning activity wheel: twelve spokes turning one step per twelfth of a second while animating.
// Styles: WhiteLarge (37 x 37), White (20 x 20), Gray (20 x 20). Hidden when stopped unless
// hidesWhenStopped is off. Ticks with a display link, so a manual clock drives it in tests and
// it never keeps the event loop busy when stopped.
#include "ui/View.h"

namespace ui {

class DisplayLink;

enum class ActivityIndicatorViewStyle { WhiteLarge, White, Gray };

class ActivityIndicatorView : public View {
    Q_OBJECT
public:
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White,
                                   QWidget* parent = nullptr);
    ~ActivityIndicatorView() override;

    ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return m_style; }
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle s); // resizes to the style's size
    QColor color() const { return m_color; }
    void setColor(const QColor& c) { m_color = c; update(); }

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool h);

    int step() const { return m_step; } // the spoke drawn brightest, 0..11

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    ActivityIndicatorViewStyle m_style;
    QColor m_color;
    bool m_animating = false, m_hidesWhenStopped = true;
    int m_step = 0;
    double m_lastStep = 0;
    DisplayLink* m_link = nullptr;
};

} // namespace ui
