/*
 * Shows a modal busy overlay by arranging a small set of reusable parts. Each show method first
 * has an add method hide the parts its form does not use and place the others around the measured
 * text, then calls present, which puts the backdrop underneath and shows the window. Touches are
 * blocked by an event filter on the whole application, which setBlocking installs or removes
 * according to visibility and m_alpha. The progress form also listens for a notification and reads
 * its values from the user defaults. Parts are made on first use and afterwards only hidden or
 * shown.
 */
#include "LCast/view/LCPubLoadingView.h"

#include "foundation/Bundle.h"
#include "foundation/Defaults.h"
#include "foundation/MainThread.h"
#include "foundation/NotificationCenter.h"
#include "ui/Application.h"
#include "ui/LiveBackdrop.h"
#include "LCast/util/LCastUtil.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// The done button: the platform's glow when touched, a white rounded border.
class LCDoneButton : public ui::Button {
public:
    LCDoneButton() : ui::Button(ui::ButtonType::Custom) { setShowsTouchWhenHighlighted(true); }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        // The base class paints first, so the border lies on top of the button's own drawing.
        ui::Button::paintEvent(e);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so an inset of half its 1.5 width keeps the whole stroke
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    }
};

// Lists the event types the overlay withholds from other windows. Types left out, key presses
// among them, pass through the filter.
bool isPointerEvent(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}
} // namespace

// ---- panel and progress bar ----

LCRoundRectView::LCRoundRectView(double cornerRadius, QWidget* parent) : ui::View(parent), m_radius(cornerRadius) {}

void LCRoundRectView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c(0, 0, 0, int(0.8 * 255));
    p.setPen(QPen(c, 1));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

LCProgressView::LCProgressView(QWidget* parent) : ui::View(parent) {}

void LCProgressView::setProgress(float p)
{
    // Out-of-range values are pulled to the nearest end: 1.5 is stored as 1, and -0.2 as 0.
    m_progress = std::clamp(p, 0.f, 1.f);
    update();
}

void LCProgressView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = r.height() / 2;
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(QColor(230, 230, 230));
    p.drawRoundedRect(r, radius, radius);
    if (m_progress > 0) {
        QRectF f = r;
        // The fill is never narrower than the bar is high, so its ends stay round. In a 220 x 10
        // widget r is 219 x 9: progress 0.5 gives 109.5, while 0.01 would give 2.19 and is drawn 9
        // wide. At exactly 0 no fill is drawn.
        f.setWidth(std::max(r.height(), r.width() * double(m_progress)));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 120, 220));
        p.drawRoundedRect(f, radius, radius);
    }
}

// ---- the overlay ----

LCPubLoadingView::LCPubLoadingView(const QRectF&) : ui::Window(ui::Screen::bounds())
{
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowLevel(ui::kWindowLevelAlert);
    setWindowTitle(QString());
    setBackgroundColor(QColor(0, 0, 0, 0));
    // The transparent window: the app below drawn by the overlay itself, as the alerts do, so it
    // shows through whether or not the window system composes translucent windows.
    m_backdrop = new ui::LiveBackdrop(nullptr, QColor(), QColor(), this);
    m_backdrop->setFrame(bounds());
    m_backdrop->lower();
    hide();
}

LCPubLoadingView::~LCPubLoadingView()
{
    // Both registrations refer to this object, so the application filter and the observers are
    // taken off before it goes.
    setBlocking(false);
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

// isHidden tells whether the part itself was hidden, so a placed part still counts while the
// overlay as a whole is not showing.
bool LCPubLoadingView::isInWindow(QWidget* part) const { return part && part->parentWidget() == this && !part->isHidden(); }

void LCPubLoadingView::place(QWidget* part, const QRectF& frame)
{
    if (auto* v = qobject_cast<ui::View*>(part))
        v->setFrame(frame);
    part->show();
}

void LCPubLoadingView::takeOff(QWidget* part)
{
    // Null is accepted because a form may take off a part that was not made yet. The part is
    // hidden, not deleted, so the next form can reuse it.
    if (part)
        part->hide();
}

// The radius counts only on the call that makes the panel. If the indicator form comes first, the
// panel gets 6 and keeps it when a message form later asks for 10.
LCRoundRectView* LCPubLoadingView::panel(double radiusWhenMade)
{
    if (!m_roundRectView) {
        m_roundRectView = new LCRoundRectView(radiusWhenMade, this);
        m_roundRectView->lower(); // behind all other content
    }
    return m_roundRectView;
}

ui::ActivityIndicatorView* LCPubLoadingView::spinner()
{
    if (!m_actView) {
        m_actView = new ui::ActivityIndicatorView(ui::ActivityIndicatorViewStyle::White, this);
        m_actView->setHidesWhenStopped(false);
        m_actView->startAnimating();
    }
    return m_actView;
}

ui::Label* LCPubLoadingView::label()
{
    if (!m_loadingLabel) {
        m_loadingLabel = new ui::Label(this);
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(17);
        m_loadingLabel->setFont(f);
        m_loadingLabel->setTextColor(Qt::white);
        m_loadingLabel->setShadowColor(QColor(0, 0, 0, int(0.3 * 255)));
        m_loadingLabel->setShadowOffset(QSizeF(1, 1));
        m_loadingLabel->setBackgroundColor(Qt::transparent);
        m_loadingLabel->setNumberOfLines(0);
        m_loadingLabel->setLineBreakMode(ui::LineBreakMode::WordWrap);
    }
    return m_loadingLabel;
}

QSizeF LCPubLoadingView::measure(const QString& text) const
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(17);
    // Text is measured against a width of 200, then padded by 20 and 10: text of 100 x 20 gives
    // 120 x 30. The spare font matches the one label() sets, so the result does not depend on
    // whether the label exists.
    const QSizeF s = LCastUtil::calculateSizeOfString(text, m_loadingLabel ? m_loadingLabel->font() : f, 200);
    return QSizeF(s.width() + 20, s.height() + 10);
}

void LCPubLoadingView::addIndicator()
{
    takeOff(m_playProgressView);
    takeOff(m_doneButton);
    takeOff(m_loadingLabel);
    const double W = width(), H = height();
    // Panel and spinner share the window's centre: in a 320 x 480 window the panel starts at (135,
    // 215) and the spinner at (150, 230).
    place(panel(6), QRectF(W / 2 - 25, H / 2 - 25, 50, 50));
    m_roundRectView->lower();
    place(spinner(), QRectF(W / 2 - 10, H / 2 - 10, 20, 20));
}

QRectF LCPubLoadingView::placeLabel(const QString& text, Qt::Alignment alignment, double dx, double below)
{
    ui::Label* l = label();
    l->setText(text);
    l->setTextAlignment(alignment);
    const QSizeF s = measure(text);
    // `below` is reserved under the label, so label and reserve are centred together. With a 320 x
    // 480 window and a 120 x 30 label, dx 25 and below 0 give (125, 225); dx 0 and below 47 give
    // (100, 201.5).
    const QRectF frame((width() - s.width()) / 2 + dx, (height() - s.height() - below) / 2, s.width(), s.height());
    place(l, frame);
    return frame;
}

void LCPubLoadingView::placePanel(const QRectF& frame)
{
    place(panel(10), frame);
    m_roundRectView->lower();
}

void LCPubLoadingView::addLoadingLable(const QString& text)
{
    takeOff(m_playProgressView);
    takeOff(m_doneButton);
    // The shift of 25 is half of the 50 the panel adds on the left for the spinner, so the panel
    // stays centred. A 120 wide label at x 125 gives a panel from 75 to 245, around 160 in a 320
    // wide window.
    const QRectF r = placeLabel(text, Qt::AlignLeft | Qt::AlignVCenter, 25, 0);
    const double x = r.x(), y = r.y(), a = r.width(), b = r.height();
    placePanel(QRectF(x - 50, y - 10, a + 50, b + 20));
    place(spinner(), QRectF(x - 30, y + b / 2 - 10, 20, 20));
}

void LCPubLoadingView::addLoadingLableWithProgressBar(const QString& text)
{
    takeOff(m_doneButton);
    const QRectF r = placeLabel(text, Qt::AlignLeft | Qt::AlignVCenter, 25, 0);
    const double x = r.x(), y = r.y(), a = r.width(), b = r.height();
    if (!m_playProgressView)
        m_playProgressView = new LCProgressView(this);
    place(m_playProgressView, QRectF(x - 35, y + b + 5, a + 20, 10));
    m_playProgressView->setProgress(0);
    fnd::Defaults& d = fnd::Defaults::standard();
    // The stored values are reset along with the bar, so a refresh posted before the caller writes
    // its own values draws an empty bar and not the state of an earlier run.
    d.setValue(QString::fromLatin1(kLCProgressMaxValue), 1.0);
    d.setValue(QString::fromLatin1(kLCProgressCurValue), 0.0);
    d.synchronize();
    // The panel is 15 higher than in the plain text form to hold the bar: with a label 30 high,
    // the bar ends 45 below the label's top and the panel 55 below it.
    placePanel(QRectF(x - 50, y - 10, a + 50, b + 35));
    place(spinner(), QRectF(x - 30, y + b / 2 - 10, 20, 20));
    // The flag keeps repeated calls from adding a second observer. Changing to another form leaves
    // the observer in place; dismissLoadingViewWithMessage removes it and clears the flag.
    if (!m_observing) {
        m_observing = true;
        fnd::NotificationCenter::defaultCenter().addObserver(this, QString::fromLatin1(kLCPubLoadingRefreshProgress),
                                                             [this](const QVariantMap&) { freshFrame(); });
    }
}

void LCPubLoadingView::addLoadingLableWithButton(const QString& text)
{
    takeOff(m_playProgressView);
    takeOff(m_actView);
    // The 47 left under the label makes room for the button, which starts 5 below the text and is
    // 37 high.
    const QRectF r = placeLabel(text, Qt::AlignCenter, 0, 47);
    const double x = r.x(), y = r.y(), a = r.width(), b = r.height();
    placePanel(QRectF(x - 10, y - 10, a + 20, b + 67));
    if (!m_doneButton) {
        m_doneButton = new LCDoneButton;
        m_doneButton->setParent(this);
        m_doneButton->setTitle(fnd::Bundle::mainBundle().localizedString(QStringLiteral("MODAL_ALERT_OK_BTN"), QString()));
        m_doneButton->setTitleColor(Qt::white);
        // The handler reads m_done when pressed, so a button made once serves the completion of
        // whichever call came last.
        m_doneButton->addTarget(this, [this](ui::Control*) { doneButtonAction(); }, ui::ControlEvent::TouchUpInside);
    }
    place(m_doneButton, QRectF(x, y + b + 5, a, 37));
}

void LCPubLoadingView::setWindowAlpha(double a)
{
    m_alpha = a;
    // The offscreen platform skips the real opacity, but m_alpha is kept either way and is what
    // isBlockingInput reads.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        setWindowOpacity(a);
    setBlocking(isBlockingInput());
}

ui::Window* LCPubLoadingView::appWindow() const
{
    ui::Application* app = ui::Application::shared();
    // The overlay may itself be the key window, so it is excluded here and in the search below.
    // The search runs from the end of the list, and the result is null when no visible normal
    // window exists.
    if (ui::Window* key = app->keyWindow(); key && key != this && key->isVisible())
        return key;
    const QList<ui::Window*> ws = app->windows();
    for (auto it = ws.rbegin(); it != ws.rend(); ++it)
        if (*it != this && (*it)->isVisible() && (*it)->windowLevel() == ui::kWindowLevelNormal)
            return *it;
    return nullptr;
}

void LCPubLoadingView::present()
{
    // doneButtonAction leaves the alpha at 0; without this reset the overlay would come back
    // neither visible nor blocking.
    setWindowAlpha(1);
    ui::Window* below = appWindow();
    m_backdrop->setBelow(below);
    m_backdrop->setFrame(bounds());
    // Each form lowers its panel to the very bottom, which is beneath the backdrop as well.
    // Lowering the backdrop last puts it back under the panel; otherwise it would cover the panel.
    m_backdrop->lower();
    const bool desktop = QGuiApplication::platformName() != QLatin1String("offscreen");
    if (desktop && below)
        move(below->geometry().topLeft());
    show();
    if (desktop)
        raise();
    // Repeated after show because the call inside setWindowAlpha may have run while the window was
    // still hidden, when isBlockingInput is false.
    setBlocking(isBlockingInput());
}

void LCPubLoadingView::showIndicator()
{
    addIndicator();
    present();
}

void LCPubLoadingView::showMessageWithIndicator(const QString& text)
{
    addLoadingLable(text);
    present();
}

void LCPubLoadingView::showMessageWithProgressBar(const QString& text)
{
    addLoadingLableWithProgressBar(text);
    present();
}

void LCPubLoadingView::showMessageWithDoneButton(const QString& text, std::function<void()> done)
{
    // Replaces a completion still waiting from an earlier call, which then does not run.
    m_done = std::move(done);
    addLoadingLableWithButton(text);
    present();
}

void LCPubLoadingView::doneButtonAction()
{
    setWindowAlpha(0);
    hide();
    setBlocking(false);
    // The overlay is hidden and touches are released before the completion runs, and m_done is
    // emptied first. The completion can therefore show another form with its own completion
    // without having it cleared afterwards.
    if (auto done = std::exchange(m_done, {}))
        done();
}

void LCPubLoadingView::dismissLoadingViewWithMessage()
{
    hide();
    setBlocking(false);
    // Flag and observer are cleared together, so that the next progress form registers again.
    m_observing = false;
    fnd::NotificationCenter::defaultCenter().removeObserver(this, QString::fromLatin1(kLCPubLoadingRefreshProgress));
}

void LCPubLoadingView::freshFrame()
{
    // The notification may come from another thread; the bar is drawn on the main thread.
    QPointer<LCPubLoadingView> self(this);
    fnd::runOnMainAndWait([self] {
        // The overlay may be gone by the time the main thread gets here; the QPointer is then null
        // and nothing is drawn.
        if (self)
            self->resetProgress();
    });
}

void LCPubLoadingView::resetProgress()
{
    const fnd::Defaults& d = fnd::Defaults::standard();
    const double full = d.doubleForKey(QString::fromLatin1(kLCProgressMaxValue));
    const double cur = d.doubleForKey(QString::fromLatin1(kLCProgressCurValue));
    if (m_playProgressView)
        m_playProgressView->setProgress(full == 0 ? 0.f : float(cur / full));
}

// The small threshold treats a nearly transparent overlay as gone, so one that can't be seen takes
// no touches.
bool LCPubLoadingView::isBlockingInput() const { return isVisible() && m_alpha > 0.01; }

void LCPubLoadingView::setBlocking(bool on)
{
    // Acts only on a change of state, so callers may repeat it freely. Without an application
    // object there is nothing to filter.
    if (on == m_filtering || !qApp)
        return;
    m_filtering = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool LCPubLoadingView::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false lets the event go on to its receiver. Visibility and alpha are checked again
    // here, so a filter still installed on a hidden overlay blocks nothing.
    if (!isPointerEvent(event->type()) || !isBlockingInput())
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // Receivers that are not widgets are let through, and so is everything in the overlay's own
    // window; otherwise its done button could not be pressed.
    if (!w || w->window() == this)
        return false;
    // The overlay lies over the whole application: the screens below take no touches.
    return true;
}

// Presses and releases that reach the bare overlay are accepted, so they end here.
void LCPubLoadingView::mousePressEvent(QMouseEvent* e) { e->accept(); }
void LCPubLoadingView::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
