#pragma once
// A navigation bar: a 44-point strip that shows the top item of its stack of navigation items,
// its title in the middle, its left bar button item as a bordered button on the left and its
// right bar button item on the right.
// A bar button item is a title, an enabled flag and an action; a disabled item shows its title
// in gray and takes no presses.
#include "ui/Button.h"
#include "ui/Label.h"

#include <QObject>
#include <functional>

namespace ui {

class BarButtonItem : public QObject {
    Q_OBJECT
public:
    explicit BarButtonItem(const QString& title = QString(), QObject* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& t);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool e);
    // The action runs when the item's button is pressed while enabled.
    void setAction(QObject* context, std::function<void()> action);
    void trigger();

signals:
    void changed();

private:
    QString m_title;
    bool m_enabled = true;
    QPointer<QObject> m_context;
    bool m_hasContext = false;
    std::function<void()> m_action;
};

class NavigationItem : public QObject {
    Q_OBJECT
public:
    explicit NavigationItem(const QString& title = QString(), QObject* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& t);
    BarButtonItem* leftBarButtonItem() const { return m_left; }
    void setLeftBarButtonItem(BarButtonItem* item); // the navigation item takes it
    BarButtonItem* rightBarButtonItem() const { return m_right; }
    void setRightBarButtonItem(BarButtonItem* item); // the navigation item takes it

signals:
    void changed();

private:
    QString m_title;
    void adopt(BarButtonItem*& slot, BarButtonItem* item);
    BarButtonItem* m_left = nullptr;
    BarButtonItem* m_right = nullptr;
};

// Where a bar's title goes: a bar `barWidth` wide and `height` high whose left buttons end at
// `leftEdge` and whose right buttons begin at `rightEdge` (0 and barWidth without buttons) shows
// a title `titleWidth` wide centred in the bar when it fits there clear of the buttons; else it
// moves towards the side with more room, and it is narrowed (its text cut) only when the whole
// room between the buttons is too small.
QRectF titleFrameInBar(double barWidth, double height, double leftEdge, double rightEdge, double titleWidth);

class NavigationBar : public View {
    Q_OBJECT
public:
    explicit NavigationBar(QWidget* parent = nullptr);
    explicit NavigationBar(const QRectF& frame, QWidget* parent = nullptr);

    // Bottom first; the bar owns its items.
    QList<NavigationItem*> items() const { return m_items; }
    NavigationItem* topItem() const { return m_items.isEmpty() ? nullptr : m_items.last(); }
    void pushNavigationItem(NavigationItem* item);

    // What the bar shows (tests read and press these).
    Label* titleLabel() const { return m_titleLabel; }
    Button* leftButton() const { return m_leftButton; }
    Button* rightButton() const { return m_rightButton; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void setUp();
    void refresh();
    QList<NavigationItem*> m_items;
    Label* m_titleLabel = nullptr;
    Button* m_leftButton = nullptr;
    Button* m_rightButton = nullptr;
};

} // namespace ui
