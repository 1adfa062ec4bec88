/*
 * Asks the promotion server what to promote at launch and keeps the result in one shared instance
 * for the views. Requests leave through replaceService, and answers come back to the two delegate
 * methods, which tell them apart by comparing the service with the three slots. The start answer
 * leads to the follow-up requests, then is read into the update notice, the weighted picks and the
 * icon list, and prepareToShowAlerts announces them. A failed start request switches the shared
 * backup flag on and runs the start again.
 */
#include "LCast/LCastAPI.h"

#include "LCast/ViewController/LCMoreViewController.h"
#include "foundation/NotificationCenter.h"
#include "LCast/service/LCRateService.h"
#include "LCast/service/LCastSharedManager.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "LCast/util/LCastUtil.h"
#include "LCast/view/LCPubLoadingView.h"

#include <QUrl>
#include <limits>
#include <mutex>

LCastAPI::LCastAPI() = default;

// The lock covers only the creation of the instance; the members are read and written without it.
// The instance is not deleted here, so no static destructor tears it down at exit.
LCastAPI* LCastAPI::sharedManager()
{
    static std::mutex lock;
    static LCastAPI* instance = nullptr;
    std::lock_guard guard(lock);
    if (!instance)
        instance = new LCastAPI;
    return instance;
}

LCPubLoadingView* LCastAPI::lcPubLoadingView()
{
    // The QPointer turns null when the view is deleted elsewhere, so the next call makes a new one
    // instead of returning a dangling pointer.
    if (!m_loadingView)
        m_loadingView = new LCPubLoadingView(QRectF());
    return m_loadingView;
}

// The loading view, the saved launch count and the backup flag in LCastSharedManager are left as
// they are.
void LCastAPI::resetForTesting()
{
    for (QPointer<LCNetService>* s : {&m_commonService, &m_dlSuccessService, &m_localInfoService})
        if (*s) {
            (*s)->cancel();
            (*s)->deleteLater();
            *s = nullptr;
        }
    m_preparedToShowAlert = false;
    m_normalAppDO.reset();
    m_imageAppDO.reset();
    m_iconAppList.clear();
    m_totalIconAppWeight = 0;
    m_iconAppTimeInterval = 15;
    m_updateDO.reset();
    m_rateService.reset();
}

// ---- class operations ----

void LCastAPI::startLoftcast()
{
    // The backup flag also marks a retry: downloadServiceRequestDidFailLoad sets it before calling
    // here again, so one launch is counted once.
    if (!LCastSharedManager::sharedManager()->shoudlUseBackUpUrl())
        LCastUtil::countAndSaveStartTimes();
    sharedManager()->sendEveryTimeStartRequest();
}

void LCastAPI::sendAddtionalRequest()
{
    LCastAPI* api = sharedManager();
    // The flag is cleared only when the server confirms "startApp", so an unanswered request is
    // sent again after the next start answer.
    if (LCastUtil::isAppFirstStarted())
        api->sendDownloadSuccessRequest();
    const QList<LCLocalDisplayAppDO> records = LCastUtil::getLocalAppInfoList();
    if (!records.isEmpty())
        api->sendLocalDisplayInfoRequest(records);
}

void LCastAPI::startGameRateWithAppID(const QString& appID)
{
    LCastAPI* api = sharedManager();
    // Assigning drops a rate service from an earlier call. When the check does not start,
    // rateService() returns null.
    api->m_rateService = std::make_unique<LCRateService>();
    if (!api->m_rateService->startToCheckRateWithAppID(appID))
        api->m_rateService.reset();
}

LCMoreViewController* LCastAPI::showMoreApp(ui::ViewController* presenter, int showType,
                                            LCMoreViewControllerDataSource* dataSource)
{
    auto* screen = new LCMoreViewController;
    screen->setPresentType(showType);
    screen->setDataSource(dataSource);
    if (!presenter)
        return screen;
    if (showType == 1) {
        presenter->presentModalViewController(screen, true);
    } else if (showType == 0) {
        if (ui::NavigationController* nav = presenter->navigationController())
            nav->pushViewController(screen, true);
    }
    return screen;
}

// ---- requests ----

LCNetService* LCastAPI::replaceService(QPointer<LCNetService>& slot, const LCParams& params)
{
    if (slot) {
        // The old service may be the one whose answer is being handled: it goes once that is done.
        slot->setDelegate(nullptr);
        slot->cancel();
        slot->deleteLater();
    }
    // Slot and delegate are both set before the start: the delegate so that no report is lost, the
    // slot because the handlers recognise a service only by its slot.
    slot = new LCNetService(this);
    slot->setDelegate(this);
    slot->startWithUrl(LCNetService::url(LCNetService::getCommonRequestStringComponent(), params));
    return slot;
}

void LCastAPI::sendEveryTimeStartRequest()
{
    replaceService(m_commonService, {{QStringLiteral("action"), QStringLiteral("start")},
                                     {QStringLiteral("startTimes"), LCastUtil::getStartTimes()}});
}

void LCastAPI::sendDownloadSuccessRequest()
{
    replaceService(m_dlSuccessService, {{QStringLiteral("action"), QStringLiteral("startApp")}});
}

void LCastAPI::sendLocalDisplayInfoRequest(const QList<LCLocalDisplayAppDO>& records)
{
    // Four parallel lists: position n in each belongs to record n. Records for apps 7 and 9, shown
    // 2 and 5 times, go out as "7,9" and "2,5".
    QStringList ids, begins, shows, types;
    for (const LCLocalDisplayAppDO& r : records) {
        ids << r.appId;
        begins << r.beginTime;
        shows << r.showTimes;
        types << r.alertType;
    }
    replaceService(m_localInfoService, {{QStringLiteral("action"), QStringLiteral("adsView")},
                                        {QStringLiteral("viewAppId"), ids.join(QLatin1Char(','))},
                                        {QStringLiteral("viewBeginTime"), begins.join(QLatin1Char(','))},
                                        {QStringLiteral("viewShowTimes"), shows.join(QLatin1Char(','))},
                                        {QStringLiteral("viewShowTypes"), types.join(QLatin1Char(','))}});
}

void LCastAPI::downloadServiceRequestDidFinishLoad(LCNetService* service, const QByteArray& data)
{
    // An answer that cannot be parsed or has no true status is dropped here. It does not lead to
    // the backup address, which is tried only after a failed load.
    const auto answer = parseAnswer(data);
    if (!answer || !answerStatusIsTrue(*answer))
        return;
    if (service == m_commonService) {
        // The display records are read before handleCommonService announces the alerts, so
        // displays recorded in response to that announcement are not in this request.
        sendAddtionalRequest();
        handleCommonService(service, *answer);
    } else if (service == m_dlSuccessService) {
        handleDlSuccessService(service, *answer);
    } else if (service == m_localInfoService) {
        handleLocalInfoService(service, *answer);
    }
}

void LCastAPI::downloadServiceRequestDidFailLoad(LCNetService* service, const QByteArray&, const QString&)
{
    LCastSharedManager* shared = LCastSharedManager::sharedManager();
    // Only the start request is retried. Since the flag is set first, a failure on the backup
    // address ends the flow instead of looping.
    if (service == m_commonService && !shared->shoudlUseBackUpUrl()) {
        shared->setShoudlUseBackUpUrl(true);
        startLoftcast();
    }
}

void LCastAPI::handleDlSuccessService(LCNetService*, const QJsonObject&) { LCastUtil::setAPPFirstStarted(false); }

void LCastAPI::handleLocalInfoService(LCNetService*, const QJsonObject&) { removePreviousAppInfo(); }

// Runs once the server has confirmed the display records. With a launch count of 5, records
// stamped 4 are dropped and those stamped 5 stay for a later request.
void LCastAPI::removePreviousAppInfo()
{
    const int launch = LCastUtil::getStartTimes().toInt();
    QList<LCLocalDisplayAppDO> kept;
    for (const LCLocalDisplayAppDO& r : LCastUtil::getLocalAppInfoList())
        if (lcIntValue(r.appStartTimes) == launch)
            kept << r;
    LCastUtil::saveLocalAppInfoList(kept);
}

// ---- the start answer ----

void LCastAPI::handleCommonService(LCNetService*, const QJsonObject& answer)
{
    const QJsonValue update = answer.value(QStringLiteral("updateStatus"));
    // The value is wrapped as a "status" field so that it is judged by the same rule as the
    // answer's own status. If it is absent or not true, an earlier m_updateDO stays.
    if (!update.isUndefined() && answerStatusIsTrue(QJsonObject{{QStringLiteral("status"), update}})) {
        LCastUpdateAppDO u;
        u.updateVersion = answer.value(QStringLiteral("updateVersion")).toString();
        u.updateDesc = answer.value(QStringLiteral("updateVerDesc")).toString();
        u.updateAddress = answer.value(QStringLiteral("updateAppUrl")).toString();
        m_updateDO = u;
    }
    // toString() gives an empty string when serverTime is missing or is not a JSON string.
    LCastUtil::saveServerTime(answer.value(QStringLiteral("serverTime")).toString());
    for (const QJsonValue& v : answer.value(QStringLiteral("alertList")).toArray()) {
        const QJsonObject entry = v.toObject();
        if (!entry.contains(QStringLiteral("alertType")))
            continue;
        // A missing appList reads as an empty array, which clears the earlier pick or icon list of
        // that type. If a type occurs twice, the later entry wins.
        const QJsonArray apps = entry.value(QStringLiteral("appList")).toArray();
        switch (lcIntValue(entry.value(QStringLiteral("alertType")))) {
        case 3:
            m_iconAppTimeInterval = entry.contains(QStringLiteral("timeInterval"))
                                        ? lcIntValue(entry.value(QStringLiteral("timeInterval")))
                                        : 15;
            generateIconAppsAlert(apps);
            break;
        case 2: generateImageAppAlert(apps); break;
        case 1: generateNormaAppAlert(apps); break;
        default: break;
        }
    }
    prepareToShowAlerts();
}

void LCastAPI::prepareToShowAlerts()
{
    // Set before the post, so an observer that checks isReadyToShowAlert() in its handler already
    // sees true.
    m_preparedToShowAlert = true;
    fnd::NotificationCenter::defaultCenter().post(QString::fromLatin1(kNotificationAllAlertPrepared));
}

// Lays the weights end to end as ranges that exclude minNumber and include maxNumber. From a total
// of 0, weights 3, 0 and 5 give 0-3, 3-3 and 3-8, and total becomes 8. `objects` receives the
// source entry of each candidate at the same index.
QList<LCastAppAdDO> LCastAPI::candidates(const QJsonArray& apps, int& total, bool colonTest, QList<QJsonObject>* objects)
{
    QList<LCastAppAdDO> out;
    const QString self = LCastUtil::getAppID();
    for (const QJsonValue& v : apps) {
        const QJsonObject o = v.toObject();
        LCastAppAdDO app;
        app.appLocalUrl = o.value(QStringLiteral("appLocalUrl")).toString();
        app.appID = o.value(QStringLiteral("appID")).toString();
        // An app without a local URL is accepted at once, without the installed test or the
        // comparison with this app's own ID.
        bool candidate = app.appLocalUrl.isEmpty();
        if (!candidate) {
            // With the colon, "demo" becomes "demo:", which QUrl reads as a scheme; without it,
            // "demo" is a relative path.
            const QString test = colonTest ? app.appLocalUrl + QLatin1Char(':') : app.appLocalUrl;
            const QUrl url(test);
            const bool installed = url.isValid() && ui::Application::shared()->canOpenURL(url);
            candidate = !installed && app.appID != self;
        }
        // Skipped before the weight is added, so rejected apps leave no gap in the ranges.
        if (!candidate)
            continue;
        app.appName = o.value(QStringLiteral("appName")).toString();
        app.appDesc = o.value(QStringLiteral("appDesc")).toString();
        app.appAddress = o.value(QStringLiteral("appAddress")).toString();
        app.appVersion = o.value(QStringLiteral("appVersion")).toString();
        const QJsonValue w = o.value(QStringLiteral("appWeight"));
        app.appWeight = w.isString() ? w.toString() : QString::number(lcIntValue(w));
        // A negative weight counts as 0, giving an empty range that is never picked; appWeight
        // still keeps the server's value.
        const int weight = std::max(0, lcIntValue(w));
        // Summed wide and held at the largest int: the server's weights may add up past it, and
        // the ranges must never invert (an app past the top gets an empty range).
        app.minNumber = total;
        total = int(std::min<qint64>(qint64(total) + weight, std::numeric_limits<int>::max()));
        app.maxNumber = total;
        out << app;
        if (objects)
            *objects << o;
    }
    return out;
}

void LCastAPI::generateNormaAppAlert(const QJsonArray& apps)
{
    int total = 0;
    const QList<LCastAppAdDO> list = candidates(apps, total, false);
    // An empty result also overwrites the member, so a pick from an earlier answer does not
    // linger.
    m_normalAppDO = getNormalAppAlertByPercentFromList(list, total);
}

void LCastAPI::generateImageAppAlert(const QJsonArray& apps)
{
    int total = 0;
    QList<QJsonObject> objects;
    const QList<LCastAppAdDO> list = candidates(apps, total, true, &objects);
    QList<LCastAppImageAdDO> images;
    // candidates() fills both lists in step, so index i names the same app in each.
    for (qsizetype i = 0; i < list.size(); ++i)
        images << LCastAppImageAdDO{list[i], objects[i].value(QStringLiteral("bigIconUrl")).toString()};
    m_imageAppDO = getImageAppAlertByPercentFromList(images, total);
}

void LCastAPI::generateIconAppsAlert(const QJsonArray& apps)
{
    // Each icon entry makes its own list, its ranges starting at 0, so that the total is always
    // the upper end of the last range of the list the icon switch picks from.
    int total = 0;
    QList<QJsonObject> objects;
    const QList<LCastAppAdDO> list = candidates(apps, total, false, &objects);
    m_iconAppList.clear();
    for (qsizetype i = 0; i < list.size(); ++i)
        m_iconAppList << LCastAPPIconAdDO{list[i], objects[i].value(QStringLiteral("smallIconUrl")).toString()};
    // List and total must change together: a total above the last maxNumber would allow draws that
    // match no icon.
    m_totalIconAppWeight = total;
}

namespace {
// Draws r from 0 to totalWeight - 1 and returns the item whose range holds r + 1. With weights 3
// and 5, r = 2 gives 3 and picks the first, r = 3 gives 4 and picks the second, so the chances are
// 3/8 and 5/8.
template <class T, class Get>
std::optional<T> pick(const QList<T>& list, int totalWeight, Get app)
{
    // Also keeps the remainder below from dividing by zero when the list is empty or all weights
    // are 0.
    if (totalWeight <= 0)
        return std::nullopt;
    const int r = int(LCastUtil::random() % quint32(totalWeight));
    for (const T& item : list) {
        const LCastAppAdDO& a = app(item);
        if (a.minNumber < r + 1 && r + 1 <= a.maxNumber)
            return item;
    }
    // Reached when the ranges do not cover the number drawn, as when totalWeight is larger than
    // the last maxNumber.
    return std::nullopt;
}
} // namespace

std::optional<LCastAppAdDO> LCastAPI::getNormalAppAlertByPercentFromList(const QList<LCastAppAdDO>& list, int totalWeight)
{
    return pick(list, totalWeight, [](const LCastAppAdDO& a) -> const LCastAppAdDO& { return a; });
}

std::optional<LCastAppImageAdDO> LCastAPI::getImageAppAlertByPercentFromList(const QList<LCastAppImageAdDO>& list,
                                                                             int totalWeight)
{
    // The ranges sit in the nested normaAppDO, so the lambda hands that part to pick, while the
    // whole image item is returned.
    return pick(list, totalWeight, [](const LCastAppImageAdDO& a) -> const LCastAppAdDO& { return a.normaAppDO; });
}
