#pragma once
// The promotion library's busy overlay: a transparent window at alert level over the application
// (the application drawn live behind its content, so no compositor is needed)
// with a small dark panel and a spinner, in one of four forms (indicator; text with a spinner;
// text with a progress bar; text with a done button). While it shows, it takes every touch, so
// the screens below cannot be used; once hidden (or faded to nothing) it takes none.
//
// The done-button form does not hold up its caller: it returns at once and runs the caller's
// completion when the button is pressed. The progress form redraws its bar when
// "LC_PUB_LOADING_REFRESH_PROGRESS" is posted, from the values of "LC_PROGRESS_MAX_VALUE" and
// "LC_PROGRESS_CUR_VALUE" in the user defaults.
#include "ui/ActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Window.h"

namespace ui {
class LiveBackdrop;
}

#include <QPointer>
#include <functional>

inline constexpr const char* kLCProgressMaxValue = "LC_PROGRESS_MAX_VALUE";
inline constexpr const char* kLCProgressCurValue = "LC_PROGRESS_CUR_VALUE";
inline constexpr const char* kLCPubLoadingRefreshProgress = "LC_PUB_LOADING_REFRESH_PROGRESS";

// The dark panel: black at 0.8 with a border of width 1; its corner radius is fixed when made.
class LCRoundRectView : public ui::View {
    Q_OBJECT
public:
    explicit LCRoundRectView(double cornerRadius, QWidget* parent = nullptr);
    double cornerRadius() const { return m_radius; }
    double borderWidth() const { return 1; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    double m_radius;
};

// The platform's bar-style progress view.
class LCProgressView : public ui::View {
    Q_OBJECT
public:
    explicit LCProgressView(QWidget* parent = nullptr);
    float progress() const { return m_progress; }
    void setProgress(float p);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    float m_progress = 0;
};

class LCPubLoadingView : public ui::Window {
    Q_OBJECT
public:
    // The frame is ignored: the overlay covers the main screen's application frame.
    explicit LCPubLoadingView(const QRectF& frame = QRectF());
    ~LCPubLoadingView() override;

    void showIndicator();
    void showMessageWithIndicator(const QString& text);
    void showMessageWithProgressBar(const QString& text);
    // Shows the form and returns; `done` runs once the user has pressed the button.
    void showMessageWithDoneButton(const QString& text, std::function<void()> done = {});
    void dismissLoadingViewWithMessage();

    // Inner steps.
    void addIndicator();
    void addLoadingLable(const QString& text);
    void addLoadingLableWithProgressBar(const QString& text);
    void addLoadingLableWithButton(const QString& text);
    void doneButtonAction();
    void freshFrame();
    void resetProgress();

    // The parts (null until made).
    ui::Label* loadingLabel() const { return m_loadingLabel; }
    LCRoundRectView* roundRectView() const { return m_roundRectView; }
    ui::ActivityIndicatorView* actView() const { return m_actView; }
    ui::Button* doneButton() const { return m_doneButton; }
    LCProgressView* playProgressView() const { return m_playProgressView; }
    // Whether a part is in the window now.
    bool isInWindow(QWidget* part) const;

    double windowAlpha() const { return m_alpha; }
    // Whether the overlay takes the application's touches now.
    bool isBlockingInput() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void setWindowAlpha(double a);
    void present();
    void place(QWidget* part, const QRectF& frame);
    void takeOff(QWidget* part);
    LCRoundRectView* panel(double radiusWhenMade);
    ui::ActivityIndicatorView* spinner();
    ui::Label* label();
    QSizeF measure(const QString& text) const;
    // The label with the text, a x b centred in the window moved right by dx, with `below` points
    // left under it; answers its frame.
    QRectF placeLabel(const QString& text, Qt::Alignment alignment, double dx, double below);
    void placePanel(const QRectF& frame); // the message forms' panel, behind the rest
    void setBlocking(bool on);
    // The app's window the overlay lies over: the key window, else the topmost normal one.
    ui::Window* appWindow() const;

    QPointer<ui::Label> m_loadingLabel;
    QPointer<LCRoundRectView> m_roundRectView;
    QPointer<ui::ActivityIndicatorView> m_actView;
    QPointer<ui::Button> m_doneButton;
    QPointer<LCProgressView> m_playProgressView;
    ui::LiveBackdrop* m_backdrop = nullptr; // the app below, behind everything
    std::function<void()> m_done;
    double m_alpha = 1;
    bool m_filtering = false;
    bool m_observing = false;
};
