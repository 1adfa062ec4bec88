#include "ui/NavigationBar.h"

#include <QFontMetricsF>
#include <QPainter>

namespace ui {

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

void NavigationItem::setLeftBarButtonItem(BarButtonItem* item)
{
    if (item == m_left)
        return;
    delete m_left;
    m_left = item;
    if (m_left) {
        m_left->setParent(this);
        connect(m_left, &BarButtonItem::changed, this, &NavigationItem::changed);
    }
    emit changed();
}

NavigationBar::NavigationBar(QWidget* parent) : View(parent) { setUp(); }

NavigationBar::NavigationBar(const QRectF& frame, QWidget* parent) : View(frame, parent) { setUp(); }

void NavigationBar::setUp()
{
    setBackgroundColor(QColor(72, 92, 120));
    m_titleLabel = new Label(this);
    m_titleLabel->setTextAlignment(Qt::AlignCenter);
    m_titleLabel->setTextColor(Qt::white);
    m_titleLabel->setFont(boldSystemFont(16));
    m_leftButton = new Button(this);
    m_leftButton->setBackgroundColor(QColor(52, 70, 96));
    m_leftButton->layer()->setCornerRadius(5);
    m_leftButton->setTitleColor(Qt::white, ControlState::Normal);
    m_leftButton->setTitleColor(QColor(150, 158, 170), ControlState::Disabled);
    m_leftButton->titleLabel()->setFont(boldSystemFont(12));
    m_leftButton->addTarget(this, [this] {
        if (NavigationItem* top = topItem(); top && top->leftBarButtonItem())
            top->leftBarButtonItem()->trigger();
    }, ControlEvent::TouchUpInside);
    refresh();
}

void NavigationBar::pushNavigationItem(NavigationItem* item)
{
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
    BarButtonItem* left = top ? top->leftBarButtonItem() : nullptr;
    const double h = height();
    double leftWidth = 0;
    if (left) {
        m_leftButton->setTitle(left->title(), ControlState::Normal);
        m_leftButton->setEnabled(left->isEnabled());
        leftWidth = std::max(50.0, QFontMetricsF(m_leftButton->titleLabel()->font()).horizontalAdvance(left->title()) + 20);
        m_leftButton->setFrame(QRectF(5, (h - 30) / 2, leftWidth, 30));
        m_leftButton->show();
    } else {
        m_leftButton->hide();
    }
    const double side = leftWidth + 10;
    m_titleLabel->setText(top ? top->title() : QString());
    m_titleLabel->setFrame(QRectF(side, 0, std::max(0.0, width() - 2 * side), h));
}

} // namespace ui
