#pragma once
// A row of the more-apps screen: background image, icon with a spinner until its first outcome,
// title, an empty detail line and the "free" badge. The icon comes from the web image loader;
// an icon that arrives for an address the cell no longer shows is not applied.
#include "clients/WebImageLoader.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/TableViewCell.h"

class LCMoreCell : public ui::TableViewCell {
    Q_OBJECT
public:
    explicit LCMoreCell(const QString& reuseIdentifier, QWidget* parent = nullptr);
    ~LCMoreCell() override;

    ui::ImageView* bgImageview() const { return m_bgImageview; }
    ui::ImageView* iconImageView() const { return m_iconImageView; }
    ui::ActivityIndicatorView* spinner() const { return m_spinner; }
    ui::Label* titleLabel() const { return m_titleLabel; }
    ui::Label* detailLabel() const { return m_detailLabel; }
    ui::Button* getitButton() const { return m_getitButton; }

    // Shows the placeholder and asks the loader for the icon at `url`.
    void loadIcon(clients::WebImageLoader& loader, const QUrl& url, const fnd::Image& placeholder);
    QUrl iconUrl() const { return m_iconUrl; }

    // Outcomes of the loader.
    void imageDidLoad(const QUrl& url, const fnd::Image& image);
    void imageDidFail(const QUrl& url);

    void layoutSubviews() override;

private:
    void stopSpinner();

    ui::ImageView* m_bgImageview;
    ui::ImageView* m_iconImageView;
    ui::ActivityIndicatorView* m_spinner;
    ui::Label* m_titleLabel;
    ui::Label* m_detailLabel;
    ui::Button* m_getitButton;
    QUrl m_iconUrl;
    QPointer<clients::WebImageLoader> m_loader;
    clients::WebImageLoader::Ticket m_ticket = 0;
};
