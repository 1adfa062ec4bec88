/*
 * Lists the sharing services with their login state and opens a configuration page for the tapped
 * one. viewDidLoad makes the list of sharers, and a row number is an index into it for the row
 * count, the cells and the selection alike. Login texts are not stored: each appearance reloads
 * the table, so a login changed on the pushed page shows on return.
 */
#include "RVSettingViewController.h"

#include "SharedConfigureTableViewController.h"
#include "SharedElementsCell.h"
#include "SharersContainerService.h"
#include "Value1StylePlusTableViewCell.h"
#include "foundation/Bundle.h"
#include "getUIImageByName.h"
#include "ui/NavigationController.h"
#include "ui_RVSettingViewController.h"

RVSettingViewController::RVSettingViewController(QObject* parent) : ui::ViewController(parent) {}

RVSettingViewController::~RVSettingViewController() = default;

void RVSettingViewController::presentFrom(ui::ViewController* presenter)
{
    // Without a presenter nothing is created, so there is no page to clean up.
    if (!presenter)
        return;
    // The page is wrapped in a navigation controller because selecting a row pushes the
    // configuration page onto it.
    auto* nav = new ui::NavigationController(new RVSettingViewController);
    nav->setNavigationBarHidden(true);
    presenter->presentModalViewController(nav, true);
}

// Null until setupInterface has created the form.
ui::TableView* RVSettingViewController::tableView() const { return m_ui ? m_ui->m_tableView : nullptr; }

void RVSettingViewController::setupInterface(ui::View* root)
{
    m_ui = std::make_unique<Ui::RVSettingViewController>();
    m_ui->setupUi(root);
}

void RVSettingViewController::viewDidLoad()
{
    m_ui->m_tableView->setBackgroundColor(Qt::transparent);
    m_ui->m_bgImageView->setImage(getUIImageByName(QStringLiteral("kj_bk")));
    // Filled before the table gets its data source below, so the first row count already matches
    // the list.
    m_allSharers = SharersContainerService::makeSharers();
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(true);
    m_titleView = new RVTitleView;
    m_titleView->setTitle(fnd::localized(QStringLiteral("Setting")));
    m_titleView->setLeftButtonBgImage(getUIImageByName(QStringLiteral("san_btn")));
    m_titleView->setLeftButtonHighlightedBgImage(getUIImageByName(QStringLiteral("san_btn1")));
    m_titleView->setLeftButtonTitle(fnd::localized(QStringLiteral("Home")));
    m_titleView->setDelegate(this);
    view()->addSubview(m_titleView);
    m_ui->m_tableView->setDataSource(this);
    m_ui->m_tableView->setDelegate(this);
}

void RVSettingViewController::viewWillAppear(bool)
{
    if (!m_ui)
        return;
    m_ui->m_tableView->reloadData();
    // Despite its name the flag decides only the scrolling; the reload above happens regardless.
    // Selecting a row clears it, so coming back from the configuration page keeps the scroll
    // position, and it is then set again for the next appearance. The empty check is needed
    // because row 0 must exist to be scrolled to.
    if (m_bNeedReload && !m_allSharers.isEmpty())
        m_ui->m_tableView->scrollToRowAtIndexPath({0, 0}, ui::TableViewScrollPosition::Top, true);
    m_bNeedReload = true;
}

// Falls through from the most specific answer: not authorized gives the "Config" text, a known
// user name gives that name, and any other login gives "Logged".
QString RVSettingViewController::loginStateText(PLVSharer* sharer)
{
    if (!sharer->isAuthorized())
        return fnd::localized(QStringLiteral("Config"));
    // Only services whose class declares user info are asked for a user, and the record may still
    // be null.
    if (sharer->sharerClass().haveUserInfo) {
        // A record without a name is a login without a known user name.
        if (const PLVUser* user = sharer->getUser(); user && !user->userName().isEmpty())
            return user->userName();
    }
    return fnd::localized(QStringLiteral("Logged"));
}

void RVSettingViewController::titleViewLeftButtonPressed(RVTitleView*) { dismissModalViewControllerAnimated(true); }
void RVSettingViewController::titleViewRightButtonPressed(RVTitleView*) {}

int RVSettingViewController::numberOfSectionsInTableView(ui::TableView*) { return 1; }
int RVSettingViewController::tableViewNumberOfRowsInSection(ui::TableView*, int) { return int(m_allSharers.size()); }

ui::TableViewCell* RVSettingViewController::tableViewCellForRowAtIndexPath(ui::TableView* tableView,
                                                                            const ui::IndexPath& path)
{
    const QString identifier = QStringLiteral("Cell4");
    ui::TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new Value1StylePlusTableViewCell(identifier);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    if (path.row < m_allSharers.size()) {
        PLVSharer* s = m_allSharers.at(path.row).get();
        cell->imageView()->setImage(sharerIcon(s->sharerClass()));
        cell->textLabel()->setText(s->sharerClass().sharerTitle());
        cell->detailTextLabel()->setText(loginStateText(s));
    }
    // Laid out at once because the image and texts have just changed, and a reused cell may still
    // be arranged for another row.
    cell->layoutSubviews();
    return cell;
}

std::optional<double> RVSettingViewController::tableViewHeightForRowAtIndexPath(ui::TableView*, const ui::IndexPath&)
{
    return 44.0;
}

QWidget* RVSettingViewController::tableViewViewForHeaderInSection(ui::TableView*, int)
{
    // The leading spaces are part of the key passed to localized, so trimming them here would
    // change the lookup.
    return makeSettingsHeaderLabel(fnd::localized(QStringLiteral("    SNS Setting")));
}

std::optional<double> RVSettingViewController::tableViewHeightForHeaderInSection(ui::TableView*, int)
{
    // Shares the configuration page's constant, which keeps the headers of both pages equally
    // high.
    return SharedConfigureTableViewController::kHeaderHeight;
}

void RVSettingViewController::tableViewDidSelectRowAtIndexPath(ui::TableView*, const ui::IndexPath& path)
{
    if (path.row >= m_allSharers.size())
        return;
    auto* page = new SharedConfigureTableViewController;
    // Hands over the list's own pointer, so the page works on the same sharer that loginStateText
    // asks after the return.
    page->setSharer(m_allSharers.at(path.row));
    if (auto* nav = navigationController()) {
        nav->pushViewController(page, true);
        // Cleared only once a page was really pushed, so the next viewWillAppear skips the scroll
        // to the top.
        m_bNeedReload = false;
    } else {
        // With no navigation controller to take the page, it has to be freed here or it would
        // leak.
        delete page;
    }
}
