/*
 * Runs one counted check and shows its answer as an alert or a web page, for both the update and
 * the other notice. setUp has to come before checkForUpdate, since it supplies the app identifier
 * and the address. The answer goes through answerReceived to one of the two show methods, and the
 * button press or the closed page comes back to the same object. Subclasses supply the command,
 * the counter key and next().
 */
#include "UpdateUtility.h"

#include "PushUtility.h"
#include "foundation/Bundle.h"
#include "foundation/Defaults.h"

UpdateNoticeBase::UpdateNoticeBase(const QString& counterKey, const QString& command)
    : NoticeService(counterKey), m_command(command)
{
}

void UpdateNoticeBase::setUp(const QString& url, ui::ViewController* root)
{
    setRootViewController(root);
    setAppid(fnd::Bundle::mainBundle().infoValue(QStringLiteral("CFBundleIdentifier")).toString());
    setUpdateURL(url);
}

void UpdateNoticeBase::checkForUpdate()
{
    if (m_appid.isEmpty())
        return;
    doCheck();
}

void UpdateNoticeBase::doCheck()
{
    if (m_updateURL.isEmpty())
        m_updateURL = defaultURL(m_command);
    countAndRequest(m_updateURL, m_appid);
}

// Reads the stored count without raising it, so for the same identifier this is the address the
// next check would request.
QString UpdateNoticeBase::getAppUpdateURL(const QString& appid)
{
    if (m_updateURL.isEmpty())
        m_updateURL = defaultURL(m_command);
    return requestURL(m_updateURL, appid, fnd::Defaults::standard().integerForKey(counterKey()));
}

bool UpdateNoticeBase::isOptional(const QJsonObject& info)
{
    // toInt gives 0 for a missing or non-numeric value, so such an answer counts as optional.
    return info.value(QStringLiteral("update_type")).toInt() == 0;
}

void UpdateNoticeBase::answerReceived(const QJsonObject* answer)
{
    // Stored before a notice is shown, because the button callback reads the update type and
    // address from it. A failed request leaves an empty object.
    m_jsonInfo = answer ? *answer : QJsonObject();
    if (!answer || !isTrue(answer->value(QStringLiteral("status")))) {
        next();
        return;
    }
    if (answer->value(QStringLiteral("show_type")).toInt() == 0)
        showUpdateInfo(*answer);
    else
        showUpdateInfoinWeb(*answer);
}

void UpdateNoticeBase::showUpdateInfo(const QJsonObject& info)
{
    // A forced notice passes an empty cancel text, which moves "Update" from index 1 to index 0.
    const bool optional = isOptional(info);
    auto* alert = new ui::AlertView(formatted(localizedString(QStringLiteral("Version Update %@")),
                                              info.value(QStringLiteral("title")).toString()),
                                    info.value(QStringLiteral("update_description")).toString(), this,
                                    optional ? localizedString(QStringLiteral("Skip")) : QString(),
                                    {localizedString(QStringLiteral("Update"))});
    beginNotice();
    alert->show();
}

void UpdateNoticeBase::alertViewClickedButtonAtIndex(ui::AlertView*, int index)
{
    if (!endNotice())
        return;
    // "Update" is the one button after "Skip" on an optional notice, the only one on a forced one.
    const int updateIndex = isOptional(m_jsonInfo) ? 1 : 0;
    // A refused address counts like "Skip", so the chain goes on even from a forced notice.
    if (index == updateIndex && openAddress(m_jsonInfo.value(QStringLiteral("update_url")).toString()))
        return; // the chain ends with the update
    next();
}

void UpdateNoticeBase::showUpdateInfoinWeb(const QJsonObject& info)
{
    const QString title = formatted(localizedString(QStringLiteral("Version Update %@")),
                                    info.value(QStringLiteral("title")).toString());
    beginNotice();
    if (!presentPage(info.value(QStringLiteral("show_url")).toString(), title, isOptional(info), this)) {
        // The page never came up, so nothing else would end this notice.
        endNotice();
        next();
    }
}

void UpdateNoticeBase::didClickCancel(UtilityInfoViewController* page)
{
    // Only the page of this notice, only once it has itself gone (not when a screen covers it).
    if (endPageNotice(page))
        next();
}

UpdateUtility::UpdateUtility() : UpdateNoticeBase(QString::fromLatin1(kCheckTimesKey), QStringLiteral("update")) {}

UpdateUtility* UpdateUtility::shareUpdateUtility()
{
    static UpdateUtility* instance = new UpdateUtility;
    return instance;
}

void UpdateUtility::initAndCheckUpdateWithUpdateURL(const QString& url, ui::ViewController* root)
{
    UpdateUtility* u = shareUpdateUtility();
    u->setUp(url, root);
    u->checkForUpdate();
}

void UpdateUtility::next()
{
    PushUtility::initAndCheckPushURL(QString(), rootViewController());
}
