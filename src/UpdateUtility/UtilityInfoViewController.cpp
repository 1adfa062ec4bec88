/*
 * Builds the notice page from its form and fills it with a title, a Cancel state and a web
 * address. The outlets exist only after setupInterface has run. Cancelling reports nothing itself:
 * the dismissal leads to viewDidDisappear, which tells the delegate.
 */
#include "UtilityInfoViewController.h"

#include "NoticeService.h"
#include "ui_UtilityInfoViewController.h"

UtilityInfoViewController::UtilityInfoViewController(QObject* parent) : ui::ViewController(parent) {}

UtilityInfoViewController::~UtilityInfoViewController() = default;

void UtilityInfoViewController::setupInterface(ui::View* root)
{
    root->setBackgroundColor(Qt::white);
    m_ui = std::make_unique<Ui::UtilityInfoViewController>();
    m_ui->setupUi(root);
    webView = m_ui->webView;
    navBar = m_ui->navBar;
    // The bar's first item, with its left bar button wired to cancel.
    auto* item = new ui::NavigationItem;
    auto* cancelItem = new ui::BarButtonItem;
    cancelItem->setAction(this, [this] { cancel(); });
    item->setLeftBarButtonItem(cancelItem);
    navBar->pushNavigationItem(item);
}

void UtilityInfoViewController::loadUrl(const QString& url, const QString& title, bool shouldCancel)
{
    // Without this the outlets could still be null, and item 0 exists only because setupInterface
    // pushed it.
    view(); // the outlets
    ui::NavigationItem* item = navBar->items().value(0);
    item->setTitle(title);
    ui::BarButtonItem* cancelItem = item->leftBarButtonItem();
    cancelItem->setTitle(NoticeService::localizedString(QStringLiteral("Cancel")));
    cancelItem->setEnabled(shouldCancel);
    webView->load(QUrl(url));
}

void UtilityInfoViewController::cancel() { dismissModalViewControllerAnimated(true); }

void UtilityInfoViewController::viewDidDisappear(bool animated)
{
    ui::ViewController::viewDidDisappear(animated);
    // A covering screen leads here too, so the delegate has to decide whether the page is gone.
    if (UtilityInfoViewControllerDelegate* d = m_delegate.get(); d && d->answersDidClickCancel())
        d->didClickCancel(this);
}
