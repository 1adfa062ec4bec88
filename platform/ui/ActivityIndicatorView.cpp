/*
 * Draws a wheel of fading spokes and turns it while animating. startAnimating() creates a display
 * link whose callback turns elapsed clock time into whole steps and asks for a repaint;
 * paintEvent() derives each spoke's brightness from the current step. stopAnimating() drops the
 * link, so the link exists only between the two calls.
 */
#include "ui/ActivityIndicatorView.h"

#include "foundation/Clock.h"
#include "ui/DisplayLink.h"

#include <QPainter>
#include <cmath>

namespace ui {

namespace {
constexpr int kSpokes = 12;
constexpr double kStepInterval = 1.0 / 12.0;

QSize sizeFor(ActivityIndicatorViewStyle s)
{
    return s == ActivityIndicatorViewStyle::WhiteLarge ? QSize(37, 37) : QSize(20, 20);
}
} // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style, QWidget* parent)
    : View(parent), m_style(style)
{
    setUserInteractionEnabled(false);
    // Sized before the style is applied, so the style setter finds the right size and leaves the
    // frame alone.
    resize(sizeFor(style));
    setActivityIndicatorViewStyle(style);
    hide();
}

ActivityIndicatorView::~ActivityIndicatorView()
{
    // The link's callback captures this object, so it must not fire after destruction.
    if (m_link)
        m_link->invalidate();
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle s)
{
    m_style = s;
    // Applying a style replaces any colour set earlier with setColor().
    m_color = s == ActivityIndicatorViewStyle::Gray ? QColor(128, 128, 128) : QColor(Qt::white);
    // Resized about its centre.
    const QRectF old = frame();
    const QSize sz = sizeFor(s);
    if (old.size() != QSizeF(sz))
        setFrame(QRectF(std::floor(old.center().x() - sz.width() / 2.0), std::floor(old.center().y() - sz.height() / 2.0),
                        sz.width(), sz.height()));
    update();
}

void ActivityIndicatorView::startAnimating()
{
    if (m_animating)
        return;
    m_animating = true;
    show();
    m_lastStep = fnd::Clock::now();
    m_link = DisplayLink::create([this](DisplayLink*) {
        const double now = fnd::Clock::now();
        // The small tolerance keeps rounding in the clock from delaying a step by a whole tick.
        if (now - m_lastStep >= kStepInterval - 1e-9) {
            // A late tick catches up: 0.25 s after the last step gives 3 steps.
            const int steps = int(std::floor((now - m_lastStep) / kStepInterval + 1e-9));
            m_step = (m_step + steps) % kSpokes;
            // Advances by whole steps rather than to now, so the leftover time counts towards the
            // next step and the speed does not drift.
            m_lastStep += steps * kStepInterval;
            update();
        }
    }, this);
    m_link->addToRunLoop();
}

void ActivityIndicatorView::stopAnimating()
{
    if (!m_animating)
        return;
    m_animating = false;
    if (m_link) {
        m_link->invalidate();
        m_link->deleteLater();
        m_link = nullptr;
    }
    if (m_hidesWhenStopped)
        hide();
    update();
}

void ActivityIndicatorView::setHidesWhenStopped(bool h)
{
    m_hidesWhenStopped = h;
    // While animating, the new setting waits for stopAnimating() to apply it.
    if (!m_animating)
        setVisible(!h);
}

void ActivityIndicatorView::paintEvent(QPaintEvent* e)
{
    View::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(width(), height());
    const QPointF c(width() / 2.0, height() / 2.0);
    const double outer = s / 2 - 1, inner = outer * 0.48;
    const double w = std::max(2.0, s * 0.09);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at m_step is the brightest; the ones behind it fade.
        const int age = (m_step - i + kSpokes) % kSpokes;
        QColor col = m_color;
        // With m_step at 0, spoke 11 has age 1 and alpha 0.92, and ages 10 and 11 are held at 0.2.
        // When stopped, spoke 0 is opaque and the others have 0.25.
        col.setAlphaF(float(m_animating ? std::max(0.2, 1.0 - age / double(kSpokes)) : 0.25 + 0.75 * (i == 0)));
        p.setPen(QPen(col, w, Qt::SolidLine, Qt::RoundCap));
        // Subtracting 90 degrees puts spoke 0 at twelve o'clock; as y grows downwards, higher
        // spokes follow clockwise.
        const double a = (i * 360.0 / kSpokes - 90) * M_PI / 180.0;
        p.drawLine(c + QPointF(std::cos(a) * inner, std::sin(a) * inner),
                   c + QPointF(std::cos(a) * outer, std::sin(a) * outer));
    }
}

} // namespace ui
