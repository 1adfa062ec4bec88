/*
 * Runs the screen on which the user previews a picture with its message, sets up services and
 * posts. Section 0 is the message cell; section 1 has a row per sharer of SharersContainerService,
 * and selecting one opens that sharer's page. The Share button leads to sharerCommit(), which
 * gathers message and image, has the container detach a run, dismisses the screen and gives the
 * run to the delegate. The container is process-wide, so its list outlives this screen.
 */
#include "SharedContainerTableViewController.h"

#include "SharedConfigureTableViewController.h"
#include "SharersContainerService.h"
#include "foundation/Bundle.h"
#include "getUIImageByName.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui_SharedContainerTableViewController.h"

#include <algorithm>

SharedContainerTableViewController::SharedContainerTableViewController(QObject* parent) : ui::ViewController(parent) {}

SharedContainerTableViewController::~SharedContainerTableViewController() = default;

ui::TableView* SharedContainerTableViewController::tableView() const { return m_ui ? m_ui->_tableview : nullptr; }

void SharedContainerTableViewController::setupInterface(ui::View* root)
{
    // viewDidLoad() uses m_ui and its widgets unchecked, so this has to have run before it.
    m_ui = std::make_unique<Ui::SharedContainerTableViewController>();
    m_ui->setupUi(root);
    m_ui->m_followingLabel->setTextColor(Qt::white);
    m_ui->m_followingLabel->setFont(ui::boldSystemFont(14));
    m_ui->m_followingLabel->setText(fnd::localized(QStringLiteral("Mention @Bremix in the posts")));
    m_ui->m_followingLabel->setNumberOfLines(2);
}

void SharedContainerTableViewController::viewDidLoad()
{
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(true);
    m_ui->m_bgImageView->setImage(getUIImageByName(QStringLiteral("kj_bk")));
    m_ui->_tableview->setBackgroundColor(Qt::transparent);
    m_ui->_tableview->setDataSource(this);
    m_ui->_tableview->setDelegate(this);

    m_titleView = new RVTitleView;
    m_titleView->setTitle(fnd::localized(QStringLiteral("Share to SNS")));
    const fnd::Image button = getUIImageByName(QStringLiteral("san_btn"));
    const fnd::Image pressed = getUIImageByName(QStringLiteral("san_btn1"));
    m_titleView->setLeftButtonBgImage(button);
    m_titleView->setLeftButtonHighlightedBgImage(pressed);
    m_titleView->setRightButtonBgImage(button);
    m_titleView->setRightButtonHighlightedBgImage(pressed);
    m_titleView->setLeftButtonTitle(fnd::localized(QStringLiteral("Close")));
    m_titleView->setRightButtonTitle(fnd::localized(QStringLiteral("Share")));
    m_titleView->setDelegate(this);
    view()->addSubview(m_titleView);

    // Each new screen starts with the mention on; the user's choice is read in sharerCommit() and
    // is not stored here.
    m_ui->m_followingSwitch->setOn(true);
}

void SharedContainerTableViewController::viewWillAppear(bool)
{
    // After a visit to a service's page the rows show its new login and switch state.
    if (m_ui)
        m_ui->_tableview->reloadData();
}

void SharedContainerTableViewController::close() { dismissModalViewControllerAnimated(true); }

int SharedContainerTableViewController::longestFollowingUserName(const QList<PLVSharerRef>& sharers)
{
    // Stays 0 when no sharer can follow. The others are passed over because titleWithMention()
    // adds no name for them; names of 6 and 12 units give 12.
    int longest = 0;
    for (const PLVSharerRef& s : sharers) {
        if (s->sharerClass().canFollow)
            longest = std::max(longest, int(s->sharerClass().FollowingUserName().size()));
    }
    return longest;
}

void SharedContainerTableViewController::sharerCommit()
{
    if (m_committed)
        return;
    SharersContainerService* list = SharersContainerService::getInstance();
    // Tested before m_committed is set, so after the alert the user can switch a service on and
    // press Share again.
    if (list->canShareSharersArray().isEmpty()) {
        auto* alert = new ui::AlertView(QString(), fnd::localized(QStringLiteral("config_the_sns_first")), nullptr,
                                        fnd::localized(QStringLiteral("OK")));
        alert->show();
        return;
    }
    m_committed = true; // a second press while the screen goes must not post twice
    // The cell holds the message; until the table has asked for section 0 there is no cell and the
    // default text is posted.
    const QString message = m_previewCell ? m_previewCell->communityInfo() : SharedItemPreviewCell::defaultMessage();
    const PLVItem item = PLVItem::image(m_image, message);
    // The run is made but not started: calling share() is left to the delegate. With no delegate
    // the unique_ptr destroys it and nothing is posted.
    std::unique_ptr<ShortcutSharerService> service =
        list->detachNewServiceWithItem(item, m_ui->m_followingSwitch->isOn());
    QPointer<SharedContainerTableViewController> self(this);
    dismissModalViewControllerAnimated(true);
    if (auto* d = delegate(); d && self)
        d->sharedContainerTableViewControllerDidDetachedTheNewService(this, std::move(service));
}

void SharedContainerTableViewController::titleViewLeftButtonPressed(RVTitleView*) { close(); }
void SharedContainerTableViewController::titleViewRightButtonPressed(RVTitleView*) { sharerCommit(); }

int SharedContainerTableViewController::numberOfSectionsInTableView(ui::TableView*) { return 2; }

int SharedContainerTableViewController::tableViewNumberOfRowsInSection(ui::TableView*, int section)
{
    if (section == 0)
        return 1;
    // Counts the whole list whatever the login or switch state, so services not yet set up can be
    // reached too.
    return int(SharersContainerService::getInstance()->allSharersArray().size());
}

ui::TableViewCell* SharedContainerTableViewController::tableViewCellForRowAtIndexPath(ui::TableView* tableView,
                                                                                       const ui::IndexPath& path)
{
    const QList<PLVSharerRef>& all = SharersContainerService::getInstance()->allSharersArray();
    if (path.section == 0) {
        // The cast is unchecked, so Cell1 and Cell2 must each stay tied to one cell class.
        auto* cell = static_cast<SharedItemPreviewCell*>(tableView->dequeueReusableCellWithIdentifier(QStringLiteral("Cell1")));
        if (!cell)
            cell = new SharedItemPreviewCell(QStringLiteral("Cell1"));
        cell->setPreviewImage(m_image);
        cell->setNMaxWordsAllow(ShortcutSharerService::kMaxTitleLength - longestFollowingUserName(all));
        // Kept for sharerCommit(), so it has to point at the cell now standing in section 0,
        // reused or new.
        m_previewCell = cell;
        return cell;
    }
    auto* cell = static_cast<SharedElementsCell*>(tableView->dequeueReusableCellWithIdentifier(QStringLiteral("Cell2")));
    if (!cell)
        cell = new SharedElementsCell(QStringLiteral("Cell2"));
    // at() needs an index inside the list; for a row past the end the cell is returned without a
    // sharer being set.
    if (path.row < all.size())
        cell->setSharer(all.at(path.row));
    return cell;
}

std::optional<double> SharedContainerTableViewController::tableViewHeightForRowAtIndexPath(ui::TableView*,
                                                                                           const ui::IndexPath& path)
{
    return path.section == 0 ? SharedItemPreviewCell::kRowHeight : 44.0;
}

QWidget* SharedContainerTableViewController::tableViewViewForFooterInSection(ui::TableView*, int section)
{
    return section == 0 ? m_ui->m_footView : nullptr;
}

std::optional<double> SharedContainerTableViewController::tableViewHeightForFooterInSection(ui::TableView*, int)
{
    // Taken from the foot view itself, so a change of its height carries over; 0 without one.
    return m_ui->m_footView ? m_ui->m_footView->frame().height() : 0.0;
}

void SharedContainerTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView* tableView,
                                                                           const ui::IndexPath& path)
{
    if (path.section != 1)
        return;
    tableView->deselectRowAtIndexPath(path, true);
    const QList<PLVSharerRef>& all = SharersContainerService::getInstance()->allSharersArray();
    if (path.row >= all.size())
        return;
    // The sharer is set before the push because the page reads its title when its view loads.
    auto* page = new SharedConfigureTableViewController;
    page->setSharer(all.at(path.row));
    // The page has no parent, so with no navigation controller to take it, it is deleted here; its
    // destructor also withdraws it as the sharer's delegate.
    if (auto* nav = navigationController())
        nav->pushViewController(page, true);
    else
        delete page;
}
