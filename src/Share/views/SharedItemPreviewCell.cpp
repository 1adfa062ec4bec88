/*
 * Builds the message row and runs the text box through its editing cycle. The placeholder is real
 * text in the box, so m_placeholderShown, not the content, tells it from a message. Beginning an
 * edit removes it, ending one with blank text restores it, and detailInfo and communityInfo read
 * the box through that flag.
 */
#include "SharedItemPreviewCell.h"

#include "CheckIsEmpty.h"
#include "foundation/Bundle.h"
#include "ui/Application.h"
#include "ui/Window.h"

SharedItemPreviewCell::SharedItemPreviewCell(const QString& reuseIdentifier, QWidget* parent)
    : ui::TableViewCell(ui::TableViewCellStyle::Value1, reuseIdentifier, parent)
{
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    m_previewImageView = new ui::ImageView(QRectF(10, 10, 80, 80));
    m_previewImageView->setContentMode(ui::ContentMode::AspectFill);
    m_previewImageView->setClipsToBounds(true);
    contentView()->addSubview(m_previewImageView);

    const double w = contentView()->frame().width();
    // The thumbnail ends at x = 90; taking off 110 leaves 20 points to spare, so a 320-wide
    // content view gives a 210-wide box.
    m_textView = new ui::TextView(QRectF(0, 10, w - 110, 80));
    m_textView->setBorder(QColor(211, 211, 211), 1);
    m_textView->setDelegate(this);
    showPlaceholder();
    setAccessoryView(m_textView);

    m_keyboardBar = new PublicKeyboardTabBar(QRectF(0, kBarY, 320, 40));
    m_keyboardBar->setBackgroundColor(Qt::transparent);
    m_keyboardBar->setDelegate(this);
    if (ui::Window* key = ui::Application::shared()->keyWindow()) {
        key->addSubview(m_keyboardBar);
        key->bringSubviewToFront(m_keyboardBar);
    }
}

SharedItemPreviewCell::~SharedItemPreviewCell()
{
    if (m_textView && m_textView->isFirstResponder())
        m_textView->resignFirstResponder();
    // The bar sits outside the cell's own views, so the cell deletes it here. The QPointer is null
    // if the bar has already been destroyed.
    delete m_keyboardBar.data();
}

QString SharedItemPreviewCell::defaultMessage() { return fnd::localized(QStringLiteral("Have shared a picture from #Bremix#")); }

void SharedItemPreviewCell::showPlaceholder()
{
    m_placeholderShown = true;
    m_textView->setText(fnd::localized(QStringLiteral("Please write something...")));
    m_textView->setTextColor(Qt::gray);
    m_textView->setFont(ui::systemFont(12));
}

QString SharedItemPreviewCell::detailInfo() const
{
    const QString text = m_textView->text();
    if (m_placeholderShown || CheckIsEmpty(text))
        return QString("");
    return text;
}

QString SharedItemPreviewCell::communityInfo() const
{
    QString message = detailInfo();
    // "Nice view @bob hi" gives "Nice view ", while "@bob hi" leaves nothing and falls back to the
    // default message.
    const qsizetype at = message.indexOf(QLatin1Char('@'));
    if (at >= 0)
        message.truncate(at);
    return CheckIsEmpty(message) ? defaultMessage() : message;
}

void SharedItemPreviewCell::setSelected(bool selected, bool animated)
{
    ui::TableViewCell::setSelected(selected, animated);
    // Only a box that holds the keyboard gives it up, so deselecting does not disturb another
    // field.
    if (selected)
        m_textView->becomeFirstResponder();
    else if (m_textView->isFirstResponder())
        m_textView->resignFirstResponder();
}

bool SharedItemPreviewCell::textViewShouldBeginEditing(ui::TextView* textView)
{
    if (m_keyboardBar)
        m_keyboardBar->setResponder(textView);
    return true;
}

void SharedItemPreviewCell::textViewDidBeginEditing(ui::TextView* textView)
{
    m_bBeginEdit = true;
    textView->setTextColor(Qt::black);
    textView->setFont(ui::systemFont(14));
    if (m_placeholderShown) {
        m_placeholderShown = false;
        textView->setText(QString());
    }
}

// Acts once per edit, on the first selection change after editing begins, and puts the caret at
// the start.
void SharedItemPreviewCell::textViewDidChangeSelection(ui::TextView* textView)
{
    if (!m_bBeginEdit)
        return;
    // Cleared before the range is set, so a selection callback caused by that change returns at
    // once.
    m_bBeginEdit = false;
    textView->setAutocorrectionType(ui::TextAutocorrectionType::No);
    textView->setSelectedRange({0, 0});
}

// Oversized input is refused whole, not cut: with a limit of 140 and 138 units in the box, pasting
// 5 changes nothing.
bool SharedItemPreviewCell::textViewShouldChangeTextInRange(ui::TextView* textView, const ui::TextRange&,
                                                            const QString& text)
{
    // The replaced range is not subtracted: at the limit only deleting gets through.
    return text.isEmpty() || textView->text().size() + text.size() <= m_nMaxWordsAllow;
}

void SharedItemPreviewCell::textViewDidEndEditing(ui::TextView* textView)
{
    m_bBeginEdit = false;
    if (CheckIsEmpty(textView->text())) {
        showPlaceholder();
        return;
    }
    textView->setTextColor(Qt::gray);
    textView->setFont(ui::systemFont(12));
}
