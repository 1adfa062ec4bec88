#pragma once
// The first row of the share screen: a thumbnail of the panorama and the message box, with the
// keyboard bar on the key window while the cell exists.
//
// The box accepts a change only while its length plus the replacement's length stays within
// nMaxWordsAllow (UTF-16 code units; deleting is always allowed). It shows the placeholder in gray
// 12-point text until editing begins and again when editing ends with nothing but blanks. The
// message it gives (communityInfo) is the text before its first "@", or the default text
// "Have shared a picture from #Bremix#" when that is blank.
#include "PublicKeyboardTabBar.h"
#include "ui/ImageView.h"
#include "ui/TableViewCell.h"
#include "ui/TextView.h"

#include <QPointer>

class SharedItemPreviewCell : public ui::TableViewCell,
                              public ui::TextViewDelegate,
                              public PublicKeyboardTabBarDelegate {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 100;
    static constexpr double kBarY = 480;

    explicit SharedItemPreviewCell(const QString& reuseIdentifier = QStringLiteral("Cell1"), QWidget* parent = nullptr);
    ~SharedItemPreviewCell() override;

    fnd::Image previewImage() const { return m_previewImageView->image(); }
    void setPreviewImage(const fnd::Image& image) { m_previewImageView->setImage(image); }
    int nMaxWordsAllow() const { return m_nMaxWordsAllow; }
    void setNMaxWordsAllow(int n) { m_nMaxWordsAllow = n; }

    // The typed text; empty while the placeholder shows or when the text is blank.
    QString detailInfo() const;
    // The message to share.
    QString communityInfo() const;
    static QString defaultMessage();

    ui::ImageView* previewImageView() const { return m_previewImageView; }
    ui::TextView* textView() const { return m_textView; }
    PublicKeyboardTabBar* keyboardBar() const { return m_keyboardBar; }
    bool showsPlaceholder() const { return m_placeholderShown; }

    // Selecting the row gives the box the keyboard; deselecting takes it away.
    void setSelected(bool selected, bool animated = false) override;

    // ui::TextViewDelegate
    bool textViewShouldBeginEditing(ui::TextView* textView) override;
    void textViewDidBeginEditing(ui::TextView* textView) override;
    bool textViewShouldChangeTextInRange(ui::TextView* textView, const ui::TextRange& range, const QString& text) override;
    void textViewDidEndEditing(ui::TextView* textView) override;
    void textViewDidChangeSelection(ui::TextView* textView) override;

    // PublicKeyboardTabBarDelegate
    std::optional<double> showPoistionY() override { return kBarY; }

private:
    void showPlaceholder();

    ui::ImageView* m_previewImageView = nullptr;
    ui::TextView* m_textView = nullptr;
    QPointer<PublicKeyboardTabBar> m_keyboardBar;
    int m_nMaxWordsAllow = 140;
    bool m_bBeginEdit = false;
    bool m_placeholderShown = true;
};
