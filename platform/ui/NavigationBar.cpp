/*
 * Lays out a bar with a centred title and up to two buttons taken from the top navigation item.
 * Changes travel upwards by signal: a button item's change is passed on by its navigation item,
 * and the bar answers it with refresh(), which sets titles, enabled states and frames anew. Clicks
 * travel the other way, from the bar's button to the top item's matching button item, whose
 * trigger() runs the stored action.
 */
#include "ui/NavigationBar.h"

#include <QFontMetricsF>
#include <QPainter>

namespace ui {

// Centres the title in the whole bar and shifts it only when a button is in the way. In a bar 320
// wide with edges at 55 and 235, the title may use 63 to 227. A title 140 wide would be centred at
// 90 and end at 230, so it moves to 87; one 200 wide is cut to 164 and starts at 63.
QRectF titleFrameInBar(double barWidth, double height, double leftEdge, double rightEdge, double titleWidth)
{
    constexpr double kGap = 8; // between the title and a button or the bar's edge
    const double lo = leftEdge + kGap, hi = rightEdge - kGap;
    const double w = std::clamp(std::ceil(titleWidth), 0.0, std::max(0.0, hi - lo));
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires, when the buttons leave no room.
    const double x = std::clamp((barWidth - w) / 2, lo, std::max(lo, hi - w));
    return QRectF(x, 0, w, height);
}

BarButtonItem::BarButtonItem(const QString& title, QObject* parent) : QObject(parent), m_title(title) {}

void BarButtonItem::setTitle(const QString& t)
{
    if (t == m_title)
        return;
    m_title = t;
    emit changed();
}

void BarButtonItem::setEnabled(bool e)
{
    if (e == m_enabled)
        return;
    m_enabled = e;
    emit changed();
}

void BarButtonItem::setAction(QObject* context, std::function<void()> action)
{
    m_context = context;
    // Tells an action that was given no context, which may run at any time, from one whose context
    // has since been destroyed, which must not.
    m_hasContext = context != nullptr;
    m_action = std::move(action);
}

void BarButtonItem::trigger()
{
    if (!m_enabled || !m_action || (m_hasContext && !m_context))
        return;
    auto action = m_action; // the action may replace itself
    action();
}

NavigationItem::NavigationItem(const QString& title, QObject* parent) : QObject(parent), m_title(title) {}

void NavigationItem::setTitle(const QString& t)
{
    if (t == m_title)
        return;
    m_title = t;
    emit changed();
}

void NavigationItem::adopt(BarButtonItem*& slot, BarButtonItem* item)
{
    if (item == slot)
        return;
    // The item owns its buttons, so replacing one deletes it; passing null just clears the slot.
    delete slot;
    slot = item;
    if (slot) {
        slot->setParent(this);
        // Passing the signal on lets the bar connect to the navigation item alone, whichever
        // buttons it holds later.
        connect(slot, &BarButtonItem::changed, this, &NavigationItem::changed);
    }
    emit changed();
}

void NavigationItem::setLeftBarButtonItem(BarButtonItem* item) { adopt(m_left, item); }

void NavigationItem::setRightBarButtonItem(BarButtonItem* item) { adopt(m_right, item); }

NavigationBar::NavigationBar(QWidget* parent) : View(parent) { setUp(); }

NavigationBar::NavigationBar(const QRectF& frame, QWidget* parent) : View(frame, parent) { setUp(); }

void NavigationBar::setUp()
{
    setBackgroundColor(QColor(72, 92, 120));
    m_titleLabel = new Label(this);
    m_titleLabel->setTextAlignment(Qt::AlignCenter);
    m_titleLabel->setTextColor(Qt::white);
    m_titleLabel->setFont(boldSystemFont(16));
    // Takes the getter rather than a button item, so each click looks up the item on top at that
    // moment and the same two buttons serve every pushed item.
    auto makeButton = [this](BarButtonItem* (NavigationItem::*item)() const) {
        auto* b = new Button(this);
        b->setBackgroundColor(QColor(52, 70, 96));
        b->layer()->setCornerRadius(5);
        b->setTitleColor(Qt::white, ControlState::Normal);
        b->setTitleColor(QColor(150, 158, 170), ControlState::Disabled);
        b->titleLabel()->setFont(boldSystemFont(12));
        b->addTarget(this, [this, item] {
            if (NavigationItem* top = topItem(); top && (top->*item)())
                (top->*item)()->trigger();
        }, ControlEvent::TouchUpInside);
        return b;
    };
    m_leftButton = makeButton(&NavigationItem::leftBarButtonItem);
    m_rightButton = makeButton(&NavigationItem::rightBarButtonItem);
    // Comes last because it uses the label and both buttons. Without an item it hides the buttons
    // and empties the title.
    refresh();
}

void NavigationBar::pushNavigationItem(NavigationItem* item)
{
    // Pushing an item twice would connect its signal twice and list it twice.
    if (!item || m_items.contains(item))
        return;
    item->setParent(this);
    m_items.append(item);
    connect(item, &NavigationItem::changed, this, &NavigationBar::refresh);
    refresh();
}

void NavigationBar::resizeEvent(QResizeEvent* e)
{
    View::resizeEvent(e);
    refresh();
}

void NavigationBar::refresh()
{
    NavigationItem* top = topItem();
    const double h = height();
    // Each button is as wide as its title needs (at least 50 points); answers that width.
    auto place = [this, h](Button* b, BarButtonItem* item, bool left) {
        if (!item) {
            b->hide();
            return 0.0;
        }
        b->setTitle(item->title(), ControlState::Normal);
        b->setEnabled(item->isEnabled());
        // The 20 points are room around the text: a title 60 wide gives a button of 80, while one
        // 25 wide gets the minimum of 50.
        const double w = std::max(50.0, QFontMetricsF(b->titleLabel()->font()).horizontalAdvance(item->title()) + 20);
        // Buttons are 30 high, centred vertically, and stay 5 points from the bar's side; in a bar
        // 44 high they start at 7.
        b->setFrame(QRectF(left ? 5 : width() - 5 - w, (h - 30) / 2, w, 30));
        b->show();
        return w;
    };
    const double leftWidth = place(m_leftButton, top ? top->leftBarButtonItem() : nullptr, true);
    const double rightWidth = place(m_rightButton, top ? top->rightBarButtonItem() : nullptr, false);
    m_titleLabel->setText(top ? top->title() : QString());
    // A width of 0 means the button is hidden, so the title may reach towards the bar's own edge.
    const double leftEdge = leftWidth > 0 ? 5 + leftWidth : 0;
    const double rightEdge = rightWidth > 0 ? width() - 5 - rightWidth : width();
    m_titleLabel->setFrame(titleFrameInBar(width(), h, leftEdge, rightEdge, m_titleLabel->sizeThatFits(QSizeF()).width()));
}

} // namespace ui
