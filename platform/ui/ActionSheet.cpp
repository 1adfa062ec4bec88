/*
 * Builds and runs a sheet of stacked buttons on top of ModalPanel. The constructor registers the
 * titles, and that order fixes the indices that the layout, the colours and the delegate calls all
 * use. showInView() settles the delegate and presents the panel; buildContents() then lays out the
 * title and buttons from the top down and anchors the result to the bottom edge. The notify
 * overrides pass the panel's events on to the delegate, if there is one.
 */
#include "ui/ActionSheet.h"

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Window.h"

#include <QPainter>

namespace ui {

namespace {

constexpr double kButtonHeight = 44;
constexpr double kGap = 8;
constexpr double kSide = 10;

class SheetPanelView : public View {
public:
    using View::View;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(24, 30, 42, 240));
        // At y = 0.5 the one-pixel line is centred on the top pixel row instead of straddling two.
        p.setPen(QPen(QColor(255, 255, 255, 60), 1));
        p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    }
};

} // namespace

ActionSheet::ActionSheet(const QString& title, ActionSheetDelegate* delegate, const QString& cancelButtonTitle,
                         const QString& destructiveButtonTitle, const QStringList& otherButtonTitles)
    : ModalPanel(title)
{
    m_delegate.setDeferred(delegate);
    if (!destructiveButtonTitle.isEmpty())
        m_destructiveIndex = addButtonWithTitle(destructiveButtonTitle);
    for (const QString& t : otherButtonTitles) {
        const int i = addButtonWithTitle(t);
        // Only the first of the other titles sets this index; later ones find it already set. With
        // a destructive button present it becomes 1, otherwise 0.
        if (firstOtherButtonIndex() < 0)
            setFirstOtherButtonIndex(i);
    }
    if (!cancelButtonTitle.isEmpty())
        setCancelButtonIndex(addButtonWithTitle(cancelButtonTitle));
}

ActionSheet::~ActionSheet() = default;

void ActionSheet::showInView(View* view)
{
    // Must come before present(), because the notify methods read the delegate through m_delegate.
    m_delegate.resolve();
    present(view ? view->window() : nullptr);
}

void ActionSheet::cancel()
{
    if (!isVisible())
        return;
    // The delegate may delete the sheet inside actionSheetCancel(), so the guarded pointer is
    // tested before this object is touched again.
    QPointer<ActionSheet> self(this);
    if (auto* d = m_delegate.get())
        d->actionSheetCancel(this);
    if (self)
        dismissWithClickedButtonIndex(cancelButtonIndex(), false);
}

QList<ActionSheet*> ActionSheet::visibleSheets()
{
    QList<ActionSheet*> out;
    // The panel list is shared with other kinds of ModalPanel, such as alerts, so the cast keeps
    // just the sheets.
    for (ModalPanel* p : visiblePanels())
        if (auto* s = qobject_cast<ActionSheet*>(p))
            out << s;
    return out;
}

// Buttons are appended in index order, so a button's place in the list equals its index. The
// panel's frame is set last because its height is known only after everything has been stacked.
void ActionSheet::buildContents(View* root, QList<Button*>& buttons)
{
    auto* panel = new SheetPanelView(root);
    panel->setObjectName(QStringLiteral("sheetPanel"));
    const double w = root->bounds().width();
    const double bw = w - 2 * kSide;
    double y = 12;
    if (!title().isEmpty()) {
        auto* t = new Label(panel);
        t->setObjectName(QStringLiteral("sheetTitle"));
        t->setFont(systemFont(14));
        t->setTextColor(QColor(200, 206, 218));
        t->setTextAlignment(Qt::AlignCenter);
        t->setNumberOfLines(0);
        t->setText(title());
        // Measured at the width the label will have, so that a long title wraps and pushes the
        // buttons down.
        const double h = t->sizeThatFits(QSizeF(bw, 0)).height();
        t->setFrame(QRectF(kSide, y, bw, h));
        y += h + 10;
    }
    const QSizeF size(bw, kButtonHeight);
    const QImage plain = buttonPicture(size, QColor(242, 243, 247), 8);
    const QImage plainPressed = buttonPicture(size, QColor(190, 208, 240), 8);
    const QImage destructive = buttonPicture(size, QColor(214, 52, 52), 8);
    const QImage destructivePressed = buttonPicture(size, QColor(170, 32, 32), 8);
    const QImage cancelPic = buttonPicture(size, QColor(70, 76, 90), 8);
    const QImage cancelPressed = buttonPicture(size, QColor(50, 54, 64), 8);
    for (int i = 0; i < numberOfButtons(); ++i) {
        // A cancel button at index 0 gets no extra space, as nothing stands above it.
        if (i == cancelButtonIndex() && i > 0)
            y += 6; // the cancel button stands a little apart
        auto* b = new Button(ButtonType::Custom, panel);
        b->setTitle(buttonTitleAtIndex(i));
        b->titleLabel()->setFont(boldSystemFont(18));
        const bool dark = i == cancelButtonIndex() || i == m_destructiveIndex;
        b->setTitleColor(dark ? QColor(Qt::white) : QColor(30, 36, 48));
        // The destructive look wins if one index is both destructive and cancel.
        const QImage& normal = i == m_destructiveIndex ? destructive : (i == cancelButtonIndex() ? cancelPic : plain);
        const QImage& pressed =
            i == m_destructiveIndex ? destructivePressed : (i == cancelButtonIndex() ? cancelPressed : plainPressed);
        b->setBackgroundImage(fnd::Image(normal));
        b->setBackgroundImage(fnd::Image(pressed), ControlState::Highlighted);
        b->setFrame(QRectF(kSide, y, bw, kButtonHeight));
        y += kButtonHeight + kGap;
        buttons << b;
    }
    y += 6;
    // Here y is the full height. Three buttons without a title, cancel last, give 12 + 3 * 52 + 6
    // + 6 = 180, so the panel starts 180 above the bottom of the root.
    panel->setFrame(QRectF(0, root->bounds().height() - y, w, y));
}

void ActionSheet::notifyWillPresent()
{
    if (auto* d = m_delegate.get())
        d->willPresentActionSheet(this);
}

void ActionSheet::notifyDidPresent()
{
    if (auto* d = m_delegate.get())
        d->didPresentActionSheet(this);
}

void ActionSheet::notifyClicked(int index)
{
    if (auto* d = m_delegate.get())
        d->actionSheetClickedButtonAtIndex(this, index);
}

void ActionSheet::notifyWillDismiss(int index)
{
    if (auto* d = m_delegate.get())
        d->actionSheetWillDismissWithButtonIndex(this, index);
}

void ActionSheet::notifyDidDismiss(int index)
{
    if (auto* d = m_delegate.get())
        d->actionSheetDidDismissWithButtonIndex(this, index);
}

} // namespace ui
