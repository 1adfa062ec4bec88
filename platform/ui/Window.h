#pragma once
// Windows: phone-sized top-level views (320 x 480 points, portrait) with a level; one of them is
// the key window. The application keeps the list in creation order.
#include "ui/View.h"

namespace ui {

constexpr double kWindowLevelNormal = 0;
constexpr double kWindowLevelAlert = 2000;
constexpr double kWindowLevelStatusBar = 1000;

class Window : public View {
    Q_OBJECT
public:
    explicit Window(const QRectF& frame = QRectF());
    ~Window() override;

    double windowLevel() const { return m_level; }
    void setWindowLevel(double l) { m_level = l; }
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;

    // The view controllers whose root views sit directly in this window, bottom first.
    QList<ViewController*> rootControllers() const;

signals:
    void keyPressed(int key, Qt::KeyboardModifiers mods);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    double m_level = kWindowLevelNormal;
};

// The main screen: 320 x 480 points.
struct Screen {
    static QRectF bounds() { return QRectF(0, 0, 320, 480); }
};

} // namespace ui
