#pragma once
// What a window over the app (an alert, a busy overlay) shows behind its own content: the window
// below as it is now, with an optional colour laid over it (an alert's dimming). The backdrop
// draws that window's widgets itself and draws them again whenever that window repaints (a screen
// sliding in, a list filling), so the picture is live and needs no compositor from the window
// system; between those it paints the picture it has (its own content repainting over it costs no
// drawing of the window below). Without a window below it shows `empty` (default: nothing).
#include "ui/View.h"

#include <QPointer>

namespace ui {

class LiveBackdrop : public View {
    Q_OBJECT
public:
    explicit LiveBackdrop(QWidget* below, const QColor& dim = QColor(), const QColor& empty = QColor(),
                          QWidget* parent = nullptr);
    ~LiveBackdrop() override;

    QWidget* below() const { return m_below; }
    void setBelow(QWidget* below);
    // The picture drawn now: the window below at the backdrop's size, dimmed.
    QImage picture();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stale();

    QPointer<QWidget> m_below;
    QColor m_dim, m_empty;
    QImage m_picture; // null: to be drawn again
};

} // namespace ui
