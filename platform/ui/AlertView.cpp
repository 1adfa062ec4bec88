/*
 * Builds and runs a centred alert box on top of ModalPanel. The constructor registers the button
 * titles, which fixes their indices; show() settles the delegate and presents the panel.
 * buildContents() stacks title, message and buttons while adding up the height, then centres the
 * finished box in the root view. User and panel events reach the delegate through the notify
 * overrides, while cancel() calls it directly before dismissing.
 */
#include "ui/AlertView.h"

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Window.h"

#include <QPainter>

namespace ui {

namespace {

constexpr double kAlertWidth = 284;
constexpr double kPadding = 12;
constexpr double kButtonHeight = 44;
constexpr double kButtonGap = 8;

class AlertPanelView : public View {
public:
    using View::View;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room inside the widget for the rim, whose pen extends past the
        // rectangle, and for part of the shadow.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        // A soft shadow, then the dark rounded panel with a light rim.
        for (int i = 3; i >= 1; --i) {
            // The translucent layers overlap, so the shadow is darkest near the panel. Each
            // reaches further down than up: for i = 3 it grows by 1 at the top and 3 at the
            // bottom, which makes the light seem to come from above.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 22));
            p.drawRoundedRect(r.adjusted(-i + 1, -i + 2, i - 1, i), 12 + i, 12 + i);
        }
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor(38, 50, 74, 246));
        g.setColorAt(1, QColor(22, 30, 48, 246));
        p.setBrush(g);
        p.setPen(QPen(QColor(255, 255, 255, 70), 1.2));
        p.drawRoundedRect(r, 12, 12);
    }
};

} // namespace

AlertView::AlertView(const QString& title, const QString& message, AlertViewDelegate* delegate,
                     const QString& cancelButtonTitle, const QStringList& otherButtonTitles)
    : ModalPanel(title), m_message(message)
{
    m_delegate.setDeferred(delegate);
    // The cancel button goes first, so it has index 0 and the others start at 1; without a cancel
    // title the others start at 0. Delegates that switch on the index depend on this order, which
    // differs from the action sheet's.
    if (!cancelButtonTitle.isEmpty())
        setCancelButtonIndex(addButtonWithTitle(cancelButtonTitle));
    for (const QString& t : otherButtonTitles) {
        const int i = addButtonWithTitle(t);
        if (firstOtherButtonIndex() < 0)
            setFirstOtherButtonIndex(i);
    }
}

AlertView::~AlertView() = default;

void AlertView::show()
{
    // The delegate must be settled before present(), since the notify methods look it up through
    // m_delegate.
    m_delegate.resolve();
    present(nullptr);
}

void AlertView::cancel()
{
    if (!isVisible())
        return;
    // alertViewCancel() may delete the alert, so the guarded pointer decides whether it can still
    // be dismissed.
    QPointer<AlertView> self(this);
    if (auto* d = m_delegate.get())
        d->alertViewCancel(this);
    if (self)
        dismissWithClickedButtonIndex(cancelButtonIndex(), false);
}

QList<AlertView*> AlertView::visibleAlerts()
{
    QList<AlertView*> out;
    // Action sheets are ModalPanels too, so the cast filters them out.
    for (ModalPanel* p : visiblePanels())
        if (auto* a = qobject_cast<AlertView*>(p))
            out << a;
    return out;
}

void AlertView::buildContents(View* root, QList<Button*>& buttons)
{
    auto* panel = new AlertPanelView(root);
    // 284 - 2 * 12 leaves 260 for the labels and the buttons.
    const double inner = kAlertWidth - 2 * kPadding;
    double y = 16;
    if (!title().isEmpty()) {
        auto* t = new Label(panel);
        t->setObjectName(QStringLiteral("alertTitle"));
        t->setFont(boldSystemFont(17));
        t->setTextColor(Qt::white);
        t->setShadowColor(QColor(0, 0, 0, 120));
        t->setShadowOffset(QSizeF(0, -1));
        t->setTextAlignment(Qt::AlignCenter);
        t->setNumberOfLines(0);
        t->setText(title());
        const double h = t->sizeThatFits(QSizeF(inner, 0)).height();
        t->setFrame(QRectF(kPadding, y, inner, h));
        y += h + 6;
    }
    if (!m_message.isEmpty()) {
        auto* m = new Label(panel);
        m->setObjectName(QStringLiteral("alertMessage"));
        m->setFont(systemFont(15));
        m->setTextColor(QColor(236, 240, 248));
        m->setTextAlignment(Qt::AlignCenter);
        m->setNumberOfLines(0);
        m->setText(m_message);
        // The cap keeps a long message from pushing the buttons ever further down; the label gets
        // at most 260 in height, whatever its text needs.
        const double h = std::min(260.0, m->sizeThatFits(QSizeF(inner, 0)).height());
        m->setFrame(QRectF(kPadding, y, inner, h));
        y += h + 6;
    }
    y += 8;
    const int n = numberOfButtons();
    // Exactly two buttons share one row; any other number is stacked. In a row each is (260 - 8) /
    // 2 = 126 wide, and the second starts at x = 12 + 126 + 8 = 146.
    const bool sideBySide = n == 2;
    const double bw = sideBySide ? (inner - kButtonGap) / 2 : inner;
    // The pictures are drawn once at the common button size and reused for each button in the
    // loop.
    const QImage normalPic = buttonPicture(QSizeF(bw, kButtonHeight), QColor(255, 255, 255, 38), 8);
    const QImage cancelPic = buttonPicture(QSizeF(bw, kButtonHeight), QColor(0, 0, 0, 70), 8);
    const QImage pressedPic = buttonPicture(QSizeF(bw, kButtonHeight), QColor(110, 160, 255, 150), 8);
    for (int i = 0; i < n; ++i) {
        auto* b = new Button(ButtonType::Custom, panel);
        b->setTitle(buttonTitleAtIndex(i));
        b->titleLabel()->setFont(i == cancelButtonIndex() ? boldSystemFont(17) : systemFont(17));
        b->setTitleColor(Qt::white);
        b->setTitleShadowColor(QColor(0, 0, 0, 110));
        b->titleLabel()->setShadowOffset(QSizeF(0, -1));
        b->setBackgroundImage(fnd::Image(i == cancelButtonIndex() ? cancelPic : normalPic));
        b->setBackgroundImage(fnd::Image(pressedPic), ControlState::Highlighted);
        if (sideBySide)
            b->setFrame(QRectF(kPadding + i * (bw + kButtonGap), y, bw, kButtonHeight));
        else
            b->setFrame(QRectF(kPadding, y + i * (kButtonHeight + kButtonGap), bw, kButtonHeight));
        // The list must follow index order, since a button's position in it stands for its index.
        buttons << b;
    }
    // Three stacked buttons add 3 * 44 + 2 * 8 = 148. The test for zero matters because the
    // stacked formula would give -8 with no buttons.
    if (n > 0)
        y += sideBySide ? kButtonHeight : n * kButtonHeight + (n - 1) * kButtonGap;
    y += 14;
    const QRectF area = root->bounds();
    // Rounding down keeps the box on whole pixels, so edges and text stay sharp. In a root 320
    // wide the box starts at x = 18.
    panel->setFrame(QRectF(std::floor((area.width() - kAlertWidth) / 2), std::floor((area.height() - y) / 2),
                           kAlertWidth, y));
    panel->setObjectName(QStringLiteral("alertPanel"));
}

// This and the notify methods below do nothing without a delegate. The delegate is fetched anew on
// each call, so a change made between two events takes effect at the next one.
void AlertView::notifyWillPresent()
{
    if (auto* d = m_delegate.get())
        d->willPresentAlertView(this);
}

void AlertView::notifyDidPresent()
{
    if (auto* d = m_delegate.get())
        d->didPresentAlertView(this);
}

void AlertView::notifyClicked(int index)
{
    if (auto* d = m_delegate.get())
        d->alertViewClickedButtonAtIndex(this, index);
}

void AlertView::notifyWillDismiss(int index)
{
    if (auto* d = m_delegate.get())
        d->alertViewWillDismissWithButtonIndex(this, index);
}

void AlertView::notifyDidDismiss(int index)
{
    if (auto* d = m_delegate.get())
        d->alertViewDidDismissWithButtonIndex(this, index);
}

} // namespace ui
