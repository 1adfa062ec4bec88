/*
 * Builds a fixed-layout table cell once, in the constructor, and afterwards changes only its icon
 * and spinner. Each loadIcon call cancels the request before it, shows the placeholder and starts
 * a new request, whose callback ends in imageDidLoad or imageDidFail. Both outcomes compare their
 * address with m_iconUrl, so a late answer cannot change a cell that has moved on to another row.
 * A nonzero m_ticket marks a request that is still open.
 */
#include "LCast/view/LCMoreCell.h"

#include "LCast/util/LCastUtil.h"

LCMoreCell::LCMoreCell(const QString& reuseIdentifier, QWidget* parent)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier, parent)
{
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    contentView()->setBackgroundColor(Qt::transparent);
    textLabel()->hide();
    imageView()->hide();

    m_bgImageview = new ui::ImageView(QRectF(0, 0, 320, 70));
    contentView()->addSubview(m_bgImageview);

    m_iconImageView = new ui::ImageView(QRectF(10, 10, 50, 50));
    m_iconImageView->setContentMode(ui::ContentMode::ScaleToFill);
    contentView()->addSubview(m_iconImageView);

    m_spinner = new ui::ActivityIndicatorView(ui::ActivityIndicatorViewStyle::White);
    m_spinner->setFrame(QRectF(25, 25, 20, 20)); // centred on the icon
    contentView()->addSubview(m_spinner);
    m_spinner->startAnimating();

    m_titleLabel = new ui::Label(QRectF(70, 10, 175, 50));
    m_titleLabel->setFont(ui::boldSystemFont(16));
    m_titleLabel->setTextColor(QColor(97, 8, 56));
    m_titleLabel->setShadowOffset(QSizeF(1, 1));
    m_titleLabel->setBackgroundColor(Qt::transparent);
    m_titleLabel->setNumberOfLines(2);
    // Words wrap onto the second line; a name longer than two lines ends in an ellipsis.
    m_titleLabel->setLineBreakMode(ui::LineBreakMode::TailTruncation);
    contentView()->addSubview(m_titleLabel);

    m_detailLabel = new ui::Label(QRectF(70, 30, 175, 35));
    m_detailLabel->setTextColor(Qt::lightGray);
    m_detailLabel->setFont(ui::systemFont(12));
    m_detailLabel->setBackgroundColor(Qt::transparent);
    m_detailLabel->setNumberOfLines(2);
    contentView()->addSubview(m_detailLabel);

    m_getitButton = new ui::Button(ui::ButtonType::Custom);
    m_getitButton->setFrame(QRectF(255, 21, 56, 31));
    // The button serves as a badge: with interaction off it does not answer taps.
    m_getitButton->setUserInteractionEnabled(false);
    m_getitButton->setTitle(LCastUtil::localizedString(QStringLiteral("free")));
    m_getitButton->titleLabel()->setFont(ui::boldSystemFont(14));
    m_getitButton->setTitleShadowColor(QColor(255, 59, 179));
    m_getitButton->titleLabel()->setShadowOffset(QSizeF(1, 1));
    m_getitButton->setTitleEdgeInsets(QMarginsF(0, 0, 0, 3)); // top 0, left 0, bottom 3, right 0
    contentView()->addSubview(m_getitButton);
}

LCMoreCell::~LCMoreCell()
{
    // The callback captures this cell, so an open request is cancelled before the cell goes.
    // m_loader is a QPointer and reads null if the loader was destroyed first.
    if (m_loader && m_ticket)
        m_loader->cancel(m_ticket);
}

void LCMoreCell::layoutSubviews()
{
    // Hiding follows the base layout, so the stock label and image end up hidden whatever that
    // layout did to them.
    ui::TableViewCell::layoutSubviews();
    textLabel()->hide();
    imageView()->hide();
}

void LCMoreCell::loadIcon(clients::WebImageLoader& loader, const QUrl& url, const fnd::Image& placeholder)
{
    // This must run before m_ticket is overwritten below, or the earlier request could no longer
    // be cancelled.
    if (m_loader && m_ticket)
        m_loader->cancel(m_ticket);
    m_iconImageView->setImage(placeholder);
    // Stored before the request starts, because both outcomes are checked against it. The spinner
    // is not restarted here: after its first outcome, a reused cell shows the placeholder alone
    // while loading.
    m_iconUrl = url;
    m_loader = &loader;
    m_ticket = loader.load(url, this, [this](const QUrl& u, const fnd::Image& image) {
        // A null image is how a failed load arrives.
        if (image.isNull())
            imageDidFail(u);
        else
            imageDidLoad(u, image);
    });
}

void LCMoreCell::stopSpinner()
{
    m_spinner->stopAnimating();
    m_spinner->hide();
}

void LCMoreCell::imageDidLoad(const QUrl& url, const fnd::Image& image)
{
    if (url != m_iconUrl)
        return; // the icon of the row this cell showed before
    m_ticket = 0;
    m_iconImageView->setImage(image);
    stopSpinner();
}

void LCMoreCell::imageDidFail(const QUrl& url)
{
    // A stale failure must not clear the ticket of the newer request. For the current address the
    // placeholder simply stays.
    if (url != m_iconUrl)
        return;
    m_ticket = 0;
    stopSpinner();
}
