/*
 * Builds the page in two steps. setupInterface creates the view tree from the generated form and
 * copies its widgets into the outlet pointers; viewDidLoad then dresses those outlets, connects
 * the table and adds the title bar. The order matters, because viewDidLoad uses the outlets
 * without a null check. The table has no model behind it: its row count is a constant and its
 * texts come from the localized strings and the bundle.
 */
#include "RVPubSettingVersionsController.h"

#include "AppSettings.h"
#include "foundation/Bundle.h"
#include "getUIImageByName.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/TableViewCell.h"
#include "ui_RVPubSettingVersionsController.h"

RVPubSettingVersionsController::RVPubSettingVersionsController(QObject* parent) : ui::ViewController(parent)
{
    // Set at construction so that it is in place before a presenter shows the page.
    setModalTransitionStyle(ui::ModalTransitionStyle::FlipHorizontal);
}

// Defined here, where the generated form header is included, because the unique_ptr can delete the
// form only when its type is complete.
RVPubSettingVersionsController::~RVPubSettingVersionsController() = default;

void RVPubSettingVersionsController::setupInterface(ui::View* root)
{
    m_ui = std::make_unique<Ui::RVPubSettingVersionsController>();
    m_ui->setupUi(root);
    m_tableView = m_ui->m_tableView;
    m_bgImageView = m_ui->m_bgImageView;
    tableHeaderView = m_ui->tableHeaderView;
    tableFooterView = m_ui->tableFooterView;
    appNameLabel = m_ui->appNameLabel;
    m_ui->logoImageView->setImage(getUIImageByName(QStringLiteral("mz_ic")));
    m_ui->logoImageView->setContentMode(ui::ContentMode::AspectFit);
    appNameLabel->setTextAlignment(Qt::AlignCenter);
    appNameLabel->setTextColor(Qt::white);
    appNameLabel->setFont(ui::boldSystemFont(20));
    ui::Button* link = m_ui->httpButton;
    link->setBackgroundImage(getUIImageByName(QStringLiteral("xan_btn")), ui::ControlState::Normal);
    link->setBackgroundImage(getUIImageByName(QStringLiteral("xan_btn1")), ui::ControlState::Highlighted);
    // The caption is just the host of the address, without scheme or path. QUrl finds a host only
    // when the setting includes a scheme; a bare domain parses as a path and would leave the
    // caption blank.
    link->setTitle(QUrl(AppSettings::value(AppSettings::kMakerWebSite)).host(), ui::ControlState::Normal);
    link->setTitleColor(Qt::white, ui::ControlState::Normal);
    link->titleLabel()->setFont(ui::systemFont(12));
    link->setFrame(QRectF(60, 14, 200, 36));
    link->addTarget(this, [this] { httpButtonClick(); }, ui::ControlEvent::TouchUpInside);
}

void RVPubSettingVersionsController::viewDidLoad()
{
    m_tableView->setTableHeaderView(tableHeaderView);
    m_tableView->setTableFooterView(tableFooterView);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_bgImageView->setImage(getUIImageByName(QStringLiteral("kj_bk")));
    // Null when the page is shown without a navigation controller. Otherwise its bar is hidden,
    // since the page adds its own title bar below.
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(true);
    appNameLabel->setText(fnd::localized(QStringLiteral("app_name")));
    m_tableView->setBackgroundColor(Qt::transparent);

    m_titleView = new RVTitleView;
    m_titleView->setTitle(fnd::localized(QStringLiteral("app_version")));
    m_titleView->setLeftButtonBgImage(getUIImageByName(QStringLiteral("san_btn")));
    m_titleView->setLeftButtonHighlightedBgImage(getUIImageByName(QStringLiteral("san_btn1")));
    m_titleView->setLeftButtonTitle(fnd::localized(QStringLiteral("Home")));
    m_titleView->setDelegate(this);
    view()->addSubview(m_titleView);
    // Comes after the data source, header and footer are set, so the table is filled from their
    // final state.
    m_tableView->reloadData();
}

int RVPubSettingVersionsController::numberOfSectionsInTableView(ui::TableView*) { return 1; }
int RVPubSettingVersionsController::tableViewNumberOfRowsInSection(ui::TableView*, int) { return 1; }

ui::TableViewCell* RVPubSettingVersionsController::tableViewCellForRowAtIndexPath(ui::TableView* tableView,
                                                                                  const ui::IndexPath&)
{
    const QString identifier = QStringLiteral("Cell");
    ui::TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    // The style is fixed when a cell is made, while both texts are set on every call, so a reused
    // cell ends up the same as a new one.
    if (!cell)
        cell = new ui::TableViewCell(ui::TableViewCellStyle::Value1, identifier);
    cell->textLabel()->setText(fnd::localized(QStringLiteral("app_version_str")));
    cell->detailTextLabel()->setText(fnd::Bundle::mainBundle().infoValue(QStringLiteral("CFBundleVersion")).toString());
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
}

void RVPubSettingVersionsController::httpButtonClick()
{
    // Opens the whole configured address, not the shortened host shown on the button.
    ui::Application::shared()->openURL(QUrl(AppSettings::value(AppSettings::kMakerWebSite)));
}

// Relies on the page having been presented modally; it is not popped from a navigation stack.
void RVPubSettingVersionsController::titleViewLeftButtonPressed(RVTitleView*) { dismissModalViewControllerAnimated(true); }
// Nothing to do, as viewDidLoad sets up only the left button.
void RVPubSettingVersionsController::titleViewRightButtonPressed(RVTitleView*) {}
