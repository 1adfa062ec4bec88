/*
 * State and drawing are kept apart: m_on changes at once, while m_pos runs between 0 and 1 and
 * decides where the knob is, which label shows and how the colours mix. Setting the state from
 * code and a finished click both end in slideTo, which either jumps m_pos to its target or lets
 * one DisplayLink move it there over kSlideDuration seconds. Each tick repaints, and the last one
 * removes the link.
 */
#include "ui/Switch.h"

#include "foundation/Clock.h"
#include "ui/DisplayLink.h"
#include "ui/Label.h"

#include <QPainter>
#include <QPaintEvent>

namespace ui {

namespace {
constexpr double kSlideDuration = 0.2;
}

Switch::Switch(QWidget* parent) : Control(parent)
{
    resize(int(kWidth), int(kHeight));
}

Switch::Switch(const QRectF& frame, QWidget* parent) : Switch(parent)
{
    setFrame(QRectF(frame.topLeft(), QSizeF(kWidth, kHeight)));
}

Switch::~Switch()
{
    // The slide's callback captures this, so it must not run once the switch is gone.
    if (m_link)
        m_link->invalidate();
}

void Switch::resizeEvent(QResizeEvent* e)
{
    Control::resizeEvent(e);
    // The switch keeps its size whatever frame it is given.
    if (width() != int(kWidth) || height() != int(kHeight))
        resize(int(kWidth), int(kHeight));
}

void Switch::setOn(bool on, bool animated)
{
    m_on = on;
    slideTo(on ? 1.0 : 0.0, animated);
}

void Switch::slideTo(double target, bool animated)
{
    m_target = target;
    if (!animated || !isVisible()) {
        if (m_link) {
            // A slide still running would overwrite m_pos on its next tick.
            m_link->invalidate();
            m_link->deleteLater();
            m_link = nullptr;
        }
        m_pos = target;
        update();
        return;
    }
    // Starting from the current position lets a slide turn back midway without a jump. A running
    // link is kept and picks up the new m_from, m_start and m_target.
    m_from = m_pos;
    m_start = fnd::Clock::now();
    if (!m_link) {
        m_link = DisplayLink::create([this](DisplayLink* link) {
            const double t = std::clamp((fnd::Clock::now() - m_start) / kSlideDuration, 0.0, 1.0);
            // Smoothstep, slow at both ends: t = 0.25 gives 0.0625 * 2.5 = 0.156, t = 0.5 gives
            // 0.5.
            const double e = t * t * (3 - 2 * t);
            m_pos = m_from + (m_target - m_from) * e;
            update();
            if (t >= 1.0) {
                link->invalidate();
                link->deleteLater();
                if (m_link == link)
                    m_link = nullptr;
            }
        }, this);
        m_link->addToRunLoop();
    }
}

void Switch::endTracking(const QPointF&, bool inside)
{
    if (!inside)
        return;
    // The state changes before the action is sent, so a receiver that asks isOn() gets the new
    // value even while the knob is sliding.
    m_on = !m_on;
    slideTo(m_on ? 1.0 : 0.0, true);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Switch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF track = QRectF(0, 0, kWidth, kHeight).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = track.height() / 2;
    const QColor off(229, 229, 234);
    auto mix = [](const QColor& a, const QColor& b, double t) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                                float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                float(a.blueF() + (b.blueF() - a.blueF()) * t));
    };
    const QColor fill = mix(off, m_onTint, m_pos);
    p.setPen(QPen(mix(QColor(200, 200, 205), m_onTint.darker(115), m_pos), 1));
    p.setBrush(fill);
    p.drawRoundedRect(track, r, r);

    const double knobD = kHeight - 2;
    // The knob is 25 wide, so its left edge runs from 1 (off) to 53 (on), with 27 at the midpoint.
    const double knobX = 1 + m_pos * (kWidth - 2 - knobD);
    // ON / OFF on the side the knob leaves free.
    QFont f = boldSystemFont(13);
    p.setFont(f);
    if (m_pos > 0.05) {
        p.setPen(QColor(255, 255, 255, int(255 * m_pos)));
        p.drawText(QRectF(4, 0, knobX - 4, kHeight), Qt::AlignCenter, QStringLiteral("ON"));
    }
    if (m_pos < 0.95) {
        p.setPen(QColor(128, 128, 134, int(255 * (1 - m_pos))));
        p.drawText(QRectF(knobX + knobD, 0, kWidth - knobX - knobD - 4, kHeight), Qt::AlignCenter,
                   QStringLiteral("OFF"));
    }
    const QRectF knob(knobX, 1, knobD, knobD);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(knob.translated(0, 1));
    p.setBrush(isHighlighted() ? QColor(238, 238, 238) : Qt::white);
    p.setPen(QPen(QColor(0, 0, 0, 30), 0.8));
    p.drawEllipse(knob);
    if (!isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 110));
        p.drawRoundedRect(track, r, r);
    }
}

} // namespace ui
