/*
 * Shows one sharer's login state in a table and passes the user's taps on to it. Selecting the
 * first row calls logout() or authorize(); the answers come back through the PLVSharerDelegate
 * callbacks, which show a message. The rows hold no state of their own: their number, texts and
 * switch are read from m_sharer at each reload, so a change of login needs reloadData() to show.
 * setSharer() belongs before the view loads, because viewDidLoad() reads the title once.
 */
#include "SharedConfigureTableViewController.h"

#include "PLVActivityIndicator.h"
#include "foundation/Bundle.h"
#include "getUIImageByName.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui_SharedConfigureTableViewController.h"

QWidget* makeSettingsHeaderLabel(const QString& text)
{
    // Made without a parent, so whoever receives the label takes ownership.
    auto* label = new ui::Label(QRectF(0, 0, 320, SharedConfigureTableViewController::kHeaderHeight));
    label->setBackgroundColor(Qt::transparent);
    label->setTextColor(Qt::white);
    label->setFont(ui::boldSystemFont(18));
    label->setText(text);
    return label;
}

SharedConfigureTableViewController::SharedConfigureTableViewController(QObject* parent) : ui::ViewController(parent) {}

SharedConfigureTableViewController::~SharedConfigureTableViewController()
{
    // The sharer is shared and can outlive the page, so it must not keep a pointer to it; a
    // delegate set by someone else since is left alone.
    if (m_sharer && m_sharer->shareDelegate() == this)
        m_sharer->setShareDelegate(nullptr);
}

void SharedConfigureTableViewController::setSharer(const PLVSharerRef& sharer)
{
    // The old sharer is released first, or its later reports would still reach this page, which by
    // then shows another service.
    if (m_sharer && m_sharer->shareDelegate() == this)
        m_sharer->setShareDelegate(nullptr);
    m_sharer = sharer;
    if (m_sharer)
        m_sharer->setShareDelegate(this);
}

ui::TableView* SharedConfigureTableViewController::tableView() const { return m_ui ? m_ui->tableView : nullptr; }

void SharedConfigureTableViewController::setupInterface(ui::View* root)
{
    m_ui = std::make_unique<Ui::SharedConfigureTableViewController>();
    m_ui->setupUi(root);
}

void SharedConfigureTableViewController::viewDidLoad()
{
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(true);
    m_ui->m_bgImageView->setImage(getUIImageByName(QStringLiteral("kj_bk")));
    m_ui->tableView->setBackgroundColor(Qt::transparent);
    m_ui->tableView->setDataSource(this);
    m_ui->tableView->setDelegate(this);

    m_titleView = new RVTitleView;
    m_titleView->setTitle(m_sharer ? m_sharer->sharerClass().sharerTitle() : QString());
    m_titleView->setLeftButtonBgImage(getUIImageByName(QStringLiteral("san_btn")));
    m_titleView->setLeftButtonHighlightedBgImage(getUIImageByName(QStringLiteral("san_btn1")));
    m_titleView->setLeftButtonTitle(fnd::localized(QStringLiteral("Back")));
    m_titleView->setDelegate(this);
    view()->addSubview(m_titleView);
}

ui::Switch* SharedConfigureTableViewController::followSwitch()
{
    ui::TableViewCell* cell = m_ui ? m_ui->tableView->cellForRowAtIndexPath({1, 0}) : nullptr;
    return cell ? qobject_cast<ui::Switch*>(cell->accessoryView()) : nullptr;
}

void SharedConfigureTableViewController::titleViewLeftButtonPressed(RVTitleView*)
{
    if (auto* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void SharedConfigureTableViewController::titleViewRightButtonPressed(RVTitleView*) {}

void SharedConfigureTableViewController::switchValueChange(ui::Control* sender)
{
    auto* s = qobject_cast<ui::Switch*>(sender);
    if (!s || !m_sharer)
        return;
    if (s->isOn())
        m_sharer->follow();
    else
        m_sharer->unfollow();
}

bool SharedConfigureTableViewController::sharerFinishedAuthorizing(PLVSharer* sharer)
{
    // canShareSharersArray() takes a sharer only when it is logged in and this flag is on, so the
    // login alone would not be enough.
    sharer->sharerClass().setCanShare(true);
    PLVActivityIndicator::currentIndicator()->displayCompleted(fnd::localized(QStringLiteral("Logged!")));
    // Redraws the first row as Logout and may add the follow section.
    if (m_ui)
        m_ui->tableView->reloadData();
    return true;
}

bool SharedConfigureTableViewController::sharerDidLogout(PLVSharer*)
{
    PLVActivityIndicator::currentIndicator()->displayCompleted(fnd::localized(QStringLiteral("Logout!")));
    return true;
}

int SharedConfigureTableViewController::numberOfSectionsInTableView(ui::TableView*)
{
    // The follow section needs a login as well as canFollow, so the count can move between 1 and 2
    // from one reload to the next.
    return (m_sharer && m_sharer->sharerClass().canFollow && m_sharer->isAuthorized()) ? 2 : 1;
}

int SharedConfigureTableViewController::tableViewNumberOfRowsInSection(ui::TableView*, int) { return 1; }

ui::TableViewCell* SharedConfigureTableViewController::tableViewCellForRowAtIndexPath(ui::TableView* tableView,
                                                                                       const ui::IndexPath& path)
{
    const QString identifier = QStringLiteral("Cell");
    ui::TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new ui::TableViewCell(ui::TableViewCellStyle::Default, identifier);
    // A reused cell may come from the follow row; without this its switch would show up on the
    // login row.
    cell->setAccessoryView(nullptr);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    if (path.section == 0) {
        const bool in = m_sharer && m_sharer->isAuthorized();
        cell->textLabel()->setText(fnd::localized(in ? QStringLiteral("Logout") : QStringLiteral("Login")));
    } else {
        cell->textLabel()->setText(QStringLiteral("Bremix"));
        auto* s = new ui::Switch;
        // The state is set before the target is attached, so filling in the row cannot itself call
        // follow() or unfollow().
        s->setOn(m_sharer && m_sharer->sharerClass().isFollow());
        s->addTarget(this, [this](ui::Control* sender) { switchValueChange(sender); }, ui::ControlEvent::ValueChanged);
        cell->setAccessoryView(s);
    }
    cell->layoutSubviews();
    return cell;
}

QWidget* SharedConfigureTableViewController::tableViewViewForHeaderInSection(ui::TableView*, int section)
{
    if (section != 0 || !m_sharer || !m_sharer->isAuthorized())
        return nullptr;
    const PLVUser* user = m_sharer->getUser();
    // Being logged in does not guarantee a user here; without one the header has no label.
    return user ? makeSettingsHeaderLabel(QStringLiteral("    %1").arg(user->userName())) : nullptr;
}

std::optional<double> SharedConfigureTableViewController::tableViewHeightForHeaderInSection(ui::TableView*, int)
{
    // The same 50 for each section, whether or not there is a label for it.
    return kHeaderHeight;
}

void SharedConfigureTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView* tableView,
                                                                           const ui::IndexPath& path)
{
    tableView->deselectRowAtIndexPath(path, true);
    if (path.section != 0 || !m_sharer)
        return;
    // A logout is followed by a reload here, while after authorize() the table waits for
    // sharerFinishedAuthorizing(), as the login may yet fail or be cancelled.
    if (m_sharer->isAuthorized()) {
        m_sharer->logout();
        tableView->reloadData();
    } else {
        m_sharer->authorize();
    }
}
