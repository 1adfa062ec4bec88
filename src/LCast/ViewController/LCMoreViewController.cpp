#include "LCast/ViewController/LCMoreViewController.h"

#include "LCast/LCastAPI.h"
#include "foundation/AnswerReader.h"
#include "foundation/Bundle.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui_LCMoreViewController.h"
#include "LCast/util/LCastUtil.h"
#include "LCast/view/LCMoreCell.h"
#include "LCast/view/LCPubLoadingView.h"
#include "LCast/view/LCTableView.h"

#include <QDebug>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using ui::ControlState;

namespace {
QPointer<clients::WebImageLoader>& loaderOverride()
{
    // A QPointer, so an override that has been destroyed reads as null and imageLoader() falls
    // back to the shared loader.
    static QPointer<clients::WebImageLoader> l;
    return l;
}
} // namespace

LCMoreViewController::LCMoreViewController(QObject* parent) : ui::ViewController(parent) {}

LCMoreViewController::~LCMoreViewController()
{
    // Worked out before the members below are cleared. The overlay is shared with other code, so
    // it is dismissed only while this screen still waits for its list or for a page to open.
    const bool overlayIsOurs = m_listReply || !m_pending.isEmpty();
    // No report or list answer calls back into a screen that has gone.
    delete m_netService.data();
    for (const PendingOpen& p : std::as_const(m_pending))
        fnd::Clock::cancel(p.timer);
    m_pending.clear();
    LCDownloader::dropReply(m_listReply.data(), this);
    if (m_listTimer)
        fnd::Clock::cancel(m_listTimer);
    if (overlayIsOurs)
        LCastUtil::dismissLoadingIndicator();
}

void LCMoreViewController::setImageLoader(clients::WebImageLoader* loader) { loaderOverride() = loader; }

clients::WebImageLoader& LCMoreViewController::imageLoader()
{
    return loaderOverride() ? *loaderOverride() : clients::WebImageLoader::shared();
}

void LCMoreViewController::setupInterface(ui::View* root)
{
    m_ui = std::make_unique<Ui::LCMoreViewController>();
    m_ui->setupUi(root);
    // The widgets are copied from the form into members that viewDidLoad uses without a null test,
    // so this has to run first.
    tableView = m_ui->tableView;
    titleLabel = m_ui->titleLabel;
    closeButton = m_ui->closeButton;
    topbarBG = m_ui->topbarBG;
    mainBGImageView = m_ui->mainBGImageView;
}

void LCMoreViewController::viewDidLoad()
{
    // Only a pushed screen sits under a navigation bar that has to be hidden; a modal one leaves
    // the bar alone.
    if (m_presentType == 0)
        if (ui::NavigationController* nav = navigationController())
            nav->setNavigationBarHidden(true, false);

    titleLabel->setText(LCastUtil::localizedString(QStringLiteral("more_app")));
    titleLabel->setFont(ui::boldSystemFont(20));
    titleLabel->setTextColor(Qt::white);
    titleLabel->setTextAlignment(Qt::AlignCenter);
    closeButton->setTitle(LCastUtil::localizedString(QStringLiteral("back")), ControlState::Normal);
    const QColor titleColor(140, 69, 114);
    closeButton->setTitleColor(titleColor, ControlState::Normal);
    closeButton->setTitleColor(titleColor, ControlState::Highlighted);
    closeButton->setTitleEdgeInsets(QMarginsF(11, 0, 0, 0)); // top 0, left 11, bottom 0, right 0
    closeButton->addTarget(this, [this](ui::Control* sender) { closeButtonClick(sender); }, ui::ControlEvent::TouchUpInside);

    // The data source is optional. Its style calls come after the defaults above, so the host can
    // override fonts and colours. The cell and button images are only stored here and are used
    // when cells are made.
    if (LCMoreViewControllerDataSource* ds = m_dataSource.get()) {
        topbarBG->setImage(ds->topbarImage());
        closeButton->setBackgroundImage(ds->closeButtonImage(), ControlState::Normal);
        m_cellImage = ds->cellImage1();
        m_cellImage2 = ds->cellImage2();
        m_getitButtonImage = ds->getButtonImage();
        mainBGImageView->setImage(ds->mainBGImage());
        ds->setBackButtonStyle(closeButton);
        ds->setTitleLabelStyle(titleLabel);
    }

    const QString photo = fnd::Bundle::mainBundle().pathForResource(QStringLiteral("LCastBundle.bundle/photoDefault.png"));
    if (!photo.isEmpty())
        m_defaultPhoto = fnd::Image(QImage(photo));

    tableView->setBackgroundColor(Qt::transparent);
    tableView->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView->setRowHeight(kRowHeight);
    // The table is connected while the list is still empty and shows no rows until listFinished()
    // reloads it.
    tableView->setDataSource(this);
    tableView->setDelegate(this);

    // Shown before the request starts, because each way the request can end goes through
    // endListRequest(), which dismisses it.
    LCastAPI::sharedManager()->lcPubLoadingView()->showIndicator();
    startListRequest();
}

void LCMoreViewController::closeButtonClick(ui::Control*)
{
    // Any type other than 0 is closed as a modal screen; type 0 goes back on its navigation
    // controller.
    if (m_presentType != 0) {
        dismissModalViewControllerAnimated(true);
    } else if (ui::NavigationController* nav = navigationController()) {
        nav->popViewControllerAnimated(true);
    }
}

// ---- the list ----

void LCMoreViewController::startListRequest()
{
    const QUrl url = QUrl::fromEncoded(LCNetService::getMoreAppRequestUrl().toUtf8(), QUrl::StrictMode);
    if (!LCastUtil::isWebAddress(url.toString(QUrl::FullyEncoded))) {
        QMetaObject::invokeMethod(this, [this] { listFailed(); }, Qt::QueuedConnection);
        return;
    }
    m_listReply = LCDownloader::networkManager()->get(QNetworkRequest(url));
    fnd::AnswerReader::watch(m_listReply, fnd::answer_limit::kServiceAnswer);
    connect(m_listReply, &QNetworkReply::finished, this, [this] { listFinished(); });
    m_listTimer = fnd::Clock::schedule(kListTimeout, this, [this] {
        m_listTimer = 0;
        if (m_listReply)
            listFailed();
    });
}

// The common end of the list request for success, failure and timeout. It stops the timer and
// empties the reply, so a late signal finds no reply and does nothing.
void LCMoreViewController::endListRequest()
{
    if (m_listTimer) {
        fnd::Clock::cancel(m_listTimer);
        m_listTimer = 0;
    }
    LCDownloader::dropReply(m_listReply.data(), this);
    m_listReply = nullptr;
    LCastAPI::sharedManager()->lcPubLoadingView()->dismissLoadingViewWithMessage();
}

void LCMoreViewController::listFinished()
{
    QNetworkReply* r = m_listReply.data();
    if (!r)
        return;
    // The list's status is not tested (an error page reads as no list); a transfer that failed
    // (refused, broken off mid-answer, ...) is a connection failure.
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    fnd::AnswerReader* reader = fnd::AnswerReader::of(r);
    const QByteArray body = reader->takeBody();
    if (reader->tooLarge()) {
        qWarning().noquote() << "More apps: the list failed:" << reader->errorText();
        listFailed();
        return;
    }
    if (status < 400 && r->error() != QNetworkReply::NoError) {
        listFailed();
        return;
    }
    endListRequest();
    const auto answer = parseAnswer(body);
    if (answer && lcIntValue(answer->value(QStringLiteral("status"))) == 1) {
        m_applist = resortAndPickApp(answer->value(QStringLiteral("appList")).toArray());
        tableView->reloadData();
    }
}

void LCMoreViewController::listFailed()
{
    endListRequest();
    auto* alert = new ui::AlertView(LCastUtil::localizedString(QStringLiteral("Error")),
                                    LCastUtil::localizedString(QStringLiteral("connection_error")), nullptr,
                                    LCastUtil::localizedString(QStringLiteral("AlertOK")));
    alert->show();
}

QList<QJsonObject> LCMoreViewController::shuffled(const QList<QJsonObject>& run)
{
    QList<QJsonObject> out;
    for (const QJsonObject& app : run)
        out.insert(qsizetype(LCastUtil::random() % quint32(out.size() + 1)), app);
    return out;
}

// Keeps the server's order between runs of equal weight and shuffles only inside a run. Weights 5,
// 5, 3, 5 make three runs, and the last 5 does not join the first two. Installed apps are skipped
// before the weights are compared, so one between two equal weights does not split their run.
QList<QJsonObject> LCMoreViewController::resortAndPickApp(const QJsonArray& apps)
{
    QList<QJsonObject> rows, run;
    int runWeight = 0;
    for (const QJsonValue& v : apps) {
        const QJsonObject app = v.toObject();
        const QString local = app.value(QStringLiteral("appLocalUrl")).toString();
        if (!local.isEmpty()) {
            const QUrl url(local);
            if (url.isValid() && ui::Application::shared()->canOpenURL(url))
                continue; // installed
        }
        const int weight = lcIntValue(app.value(QStringLiteral("appWeight")));
        if (!run.isEmpty() && weight != runWeight) {
            rows += shuffled(run);
            run.clear();
        }
        run << app;
        runWeight = weight;
    }
    // The loop writes out a run only when the weight changes, so the last one is still waiting
    // here. An empty run adds nothing.
    rows += shuffled(run);
    return rows;
}

// ---- the table ----

int LCMoreViewController::tableViewNumberOfRowsInSection(ui::TableView*, int) { return int(m_applist.size()); }

std::optional<double> LCMoreViewController::tableViewHeightForRowAtIndexPath(ui::TableView*, const ui::IndexPath&)
{
    return kRowHeight;
}

ui::TableViewCell* LCMoreViewController::tableViewCellForRowAtIndexPath(ui::TableView* table, const ui::IndexPath& path)
{
    const QString identifier = QStringLiteral("Cell");
    auto* cell = qobject_cast<LCMoreCell*>(table->dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = new LCMoreCell(identifier);
        // The same for each row, so it is set once when the cell is made. What follows is set on
        // each call, because a reused cell still holds the content of another row.
        cell->getitButton()->setBackgroundImage(m_getitButtonImage, ControlState::Normal);
    }
    // Rows 0, 2, 4 get the first image and rows 1, 3, 5 the second.
    cell->bgImageview()->setImage(path.row % 2 ? m_cellImage2 : m_cellImage);
    // value() gives an empty object for a row outside the list, which leaves the title blank.
    const QJsonObject app = m_applist.value(path.row);
    cell->titleLabel()->setText(app.value(QStringLiteral("appName")).toString());
    cell->loadIcon(imageLoader(), QUrl(app.value(QStringLiteral("moreIconUrl")).toString()), m_defaultPhoto);
    if (LCMoreViewControllerDataSource* ds = m_dataSource.get()) {
        ds->setCellTitleLabelStyle(cell->titleLabel());
        ds->setCellFreeButtonStyle(cell->getitButton());
    }
    return cell;
}

void LCMoreViewController::tableViewDidSelectRowAtIndexPath(ui::TableView* table, const ui::IndexPath& path)
{
    table->deselectRowAtIndexPath(path);
    if (path.row < 0 || path.row >= m_applist.size())
        return;
    const QJsonObject app = m_applist[path.row];

    // A report still running for an earlier tap is dropped; its store page still opens once.
    delete m_netService.data();
    m_netService = new LCNetService(this);
    m_netService->setDelegate(this);
    const QString url = LCNetService::url(LCNetService::getCommonRequestStringComponent(),
                                          {{QStringLiteral("alertType"), QStringLiteral("4")},
                                           {QStringLiteral("clickAppId"), app.value(QStringLiteral("appID")).toString()},
                                           {QStringLiteral("action"), QStringLiteral("adsClick")}});
    // Each tap gets its own number, which the report carries as user info. An answer or a timer
    // therefore finds the app of its own tap, even after further taps.
    const int click = ++m_clicks;
    m_netService->setUserInfo(click);
    // Entered before the report starts, with 0 meaning no timer yet. If the answer comes during
    // the start call, openAppUrl() has already removed the entry, and the test below then starts
    // no timer.
    m_pending.insert(click, {app, 0});
    m_netService->startWithUrl(url);
    if (m_pending.contains(click))
        m_pending[click].timer = fnd::Clock::schedule(kOpenDelay, this, [this, click] { openAppUrl(click); });
    LCastUtil::showLoadingIndicator();
}

void LCMoreViewController::downloadServiceRequestDidFinishLoad(LCNetService* service, const QByteArray&)
{
    // The content of the answer does not matter, only that it came; without one, the timer opens
    // the page.
    openAppUrl(service->userInfo().toInt());
}

void LCMoreViewController::openAppUrl(int click)
{
    // The report's answer and the timer both come here; the first one opens the page.
    auto it = m_pending.find(click);
    if (it == m_pending.end())
        return;
    // Copied because erase() makes the iterator unusable. The entry is removed before the page
    // opens, so a second call for the same tap stops at the test above.
    const PendingOpen p = *it;
    m_pending.erase(it);
    if (p.timer)
        fnd::Clock::cancel(p.timer);
    LCastUtil::dismissLoadingIndicator();
    const QString address = p.app.value(QStringLiteral("appAddress")).toString();
    // An address that is not a web address opens nothing, but the tap is still finished and the
    // overlay dismissed.
    if (LCastUtil::isWebAddress(address))
        ui::Application::shared()->openURL(QUrl(address));
}
