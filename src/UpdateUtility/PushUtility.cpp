/*
 * Asks the notice server for a recommended app, offers it in an alert or on a web page, and then
 * hands over to the other check. An answer enters at answerReceived, which picks the form of the
 * notice. Each notice is opened with beginNotice and closed through endNotice or endPageNotice,
 * and next() runs after such a close or when there is nothing to show.
 */
#include "PushUtility.h"

#include "OtherService.h"
#include "foundation/Bundle.h"
#include "foundation/Defaults.h"
#include "ui/Application.h"

#include <QJsonArray>
#include <QRandomGenerator>

PushUtility::PushUtility() : NoticeService(QString::fromLatin1(kCheckTimesKey)) {}

PushUtility* PushUtility::sharePushUtility()
{
    static PushUtility* instance = new PushUtility;
    return instance;
}

void PushUtility::initAndCheckPushURL(const QString& url, ui::ViewController* root)
{
    PushUtility* p = sharePushUtility();
    p->setPushURL(url);
    p->setRootViewController(root);
    p->checkForPush();
}

void PushUtility::checkForPush() { doCheck(); }

void PushUtility::doCheck()
{
    // An empty address is the normal case, because the update check passes one on.
    if (m_pushURL.isEmpty())
        m_pushURL = defaultURL(QStringLiteral("push"));
    countAndRequest(m_pushURL, fnd::Bundle::mainBundle().infoValue(QStringLiteral("CFBundleIdentifier")).toString());
}

QString PushUtility::getAppPushURL()
{
    if (m_pushURL.isEmpty())
        m_pushURL = defaultURL(QStringLiteral("push"));
    return requestURL(m_pushURL, fnd::Bundle::mainBundle().infoValue(QStringLiteral("CFBundleIdentifier")).toString(),
                      fnd::Defaults::standard().integerForKey(counterKey()));
}

void PushUtility::next()
{
    OtherService::initAndCheckUpdateWithUpdateURL(QString(), rootViewController());
}

void PushUtility::answerReceived(const QJsonObject* answer)
{
    if (!answer || !isTrue(answer->value(QStringLiteral("status")))) {
        next();
        return;
    }
    const QJsonObject info = *answer;
    QList<QJsonObject> apps;
    for (const QJsonValue& v : info.value(QStringLiteral("apps")).toArray())
        if (v.isObject())
            apps.append(v.toObject());

    if (info.value(QStringLiteral("show_type")).toInt() != 0) {
        showPushInfoInWeb(info);
    } else {
        // Each round either ends the loop or removes one app, so the loop must finish. Testing for
        // an empty list first also keeps the modulo below from dividing by zero.
        for (;;) {
            if (apps.isEmpty()) {
                next();
                break;
            }
            const qsizetype i = qsizetype(QRandomGenerator::global()->generate() % quint32(apps.size()));
            const QUrl launch(apps[i].value(QStringLiteral("app_launch_type")).toString());
            // An app without a usable launch address cannot be recognised as installed, so it is
            // offered.
            if (launch.isValid() && !launch.isEmpty() && ui::Application::shared()->canOpenURL(launch)) {
                apps.removeAt(i); // installed already
                continue;
            }
            showPushInfo(apps[i]);
            break;
        }
    }
    // Reached only when the status was true, so other answers leave the stored interval alone. A
    // missing "push_interval" is stored as 0.
    fnd::Defaults& d = fnd::Defaults::standard();
    d.setValue(QString::fromLatin1(kCheckTimeIntervalKey), info.value(QStringLiteral("push_interval")).toInt());
    d.synchronize();
}

void PushUtility::showPushInfo(const QJsonObject& app)
{
    // The button callback gets only an index, so the app it belongs to is kept here.
    m_appInfo = app;
    auto* alert = new ui::AlertView(app.value(QStringLiteral("app_name")).toString(),
                                    app.value(QStringLiteral("app_description")).toString(), this,
                                    localizedString(QStringLiteral("cancel_button")),
                                    {localizedString(QStringLiteral("confirm_button"))});
    beginNotice();
    alert->show();
}

void PushUtility::alertViewClickedButtonAtIndex(ui::AlertView*, int index)
{
    if (!endNotice())
        return;
    // A refused store address falls through to next(), as if the offer had been cancelled.
    if (index == ConfirmButtonIndex && openAddress(m_appInfo.value(QStringLiteral("app_store_url")).toString()))
        return; // the chain ends with the store page
    next();
}

void PushUtility::showPushInfoInWeb(const QJsonObject& info)
{
    beginNotice();
    if (!presentPage(info.value(QStringLiteral("show_url")).toString(), localizedString(QStringLiteral("Recommended APP")),
                     true, this)) {
        // No page will disappear to end this notice, so it is ended by hand.
        endNotice();
        next();
    }
}

void PushUtility::didClickCancel(UtilityInfoViewController* page)
{
    if (endPageNotice(page))
        next();
}
