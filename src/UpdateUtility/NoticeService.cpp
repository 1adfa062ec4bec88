/*
 * Asks the notice server for one answer per service at a time and passes the parsed JSON object,
 * or null, to answerReceived. countAndRequest counts the check, stops the open one and starts both
 * the request and a time-out; whichever comes first leads to finishRequest. m_reply names the
 * request that still counts, so clearing or replacing it silences the old callbacks. A separate
 * flag, m_noticeUp, lets the end of a notice be acted on once. The services are kept in a shared
 * list through which stopAll reaches them.
 */
#include "NoticeService.h"

#include "AppSettings.h"
#include "UtilityInfoViewController.h"
#include "foundation/AnswerReader.h"
#include "foundation/Bundle.h"
#include "foundation/Clock.h"
#include "foundation/Defaults.h"
#include "ui/Application.h"
#include "ui/Device.h"

#include <QDebug>
#include <QJsonDocument>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
const QString kServerBaseBuiltIn = QStringLiteral("https://notice.panorama-app.example/");

QNetworkAccessManager* network()
{
    // One manager on the main thread for the process; never destroyed.
    static QNetworkAccessManager* nam = new QNetworkAccessManager;
    return nam;
}

// Holds bare pointers: the constructor adds and the destructor removes, so an entry lasts as long
// as its object.
QList<NoticeService*>& services()
{
    static QList<NoticeService*> all;
    return all;
}
} // namespace

NoticeService::NoticeService(const QString& counterKey) : m_counterKey(counterKey) { services().append(this); }

NoticeService::~NoticeService()
{
    services().removeAll(this);
    stop();
}

QString NoticeService::serverBaseURL()
{
    return AppSettings::value(QString::fromLatin1(kServerBaseSetting), kServerBaseBuiltIn);
}

// The slash is added only when missing: a base of "x" or "x/" with the command "ver" gives
// "x/sys/appush/?c=ver" either way.
QString NoticeService::defaultURL(const QString& command)
{
    QString base = serverBaseURL();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + QStringLiteral("sys/appush/?c=") + command;
}

QString NoticeService::localizedString(const QString& key)
{
    return fnd::Bundle::mainBundle().subBundle(QStringLiteral("UpdateUtilityBundle.bundle")).localizedString(key);
}

// Fills in the first "%@" only: "%@ of %@" with "2" becomes "2 of %@". A format without the mark
// comes back unchanged.
QString NoticeService::formatted(const QString& format, const QString& value)
{
    QString out = format;
    const qsizetype at = out.indexOf(QLatin1String("%@"));
    if (at >= 0)
        out.replace(at, 2, value);
    return out;
}

int NoticeService::GET_CURRENT_DEVICE_TYPE()
{
    return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad ? 2 : 1;
}

QString NoticeService::requestURL(const QString& url, const QString& appid, qint64 checkTimes)
{
    const QString lang = localizedString(QStringLiteral("lang"));
    const QString version = fnd::Bundle::mainBundle().infoValue(QStringLiteral("CFBundleVersion")).toString();
    QString out = url;
    // An address that already has a query, such as one from defaultURL, is extended with "&";
    // otherwise "?" opens the query.
    out += url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    out += QStringLiteral("appid=") + appid;
    out += QStringLiteral("&dt=") + QString::number(GET_CURRENT_DEVICE_TYPE());
    out += QStringLiteral("&did=") + ui::Device::currentDevice().uniqueIdentifier();
    out += QStringLiteral("&lang=") + lang;
    out += QStringLiteral("&ver=") + version;
    out += QStringLiteral("&ct=") + QString::number(checkTimes);
    return out;
}

bool NoticeService::isWebAddress(const QUrl& url)
{
    const QString s = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (s == QLatin1String("http") || s == QLatin1String("https"));
}

// Wider than isWebAddress by the App Store scheme, which can be handed to the system but is
// refused by presentPage.
bool NoticeService::isOpenableAddress(const QUrl& url)
{
    return isWebAddress(url) ||
           (url.isValid() && !url.host().isEmpty() && url.scheme().toLower() == QLatin1String("itms-apps"));
}

bool NoticeService::openAddress(const QString& address)
{
    const QUrl url(address);
    if (!isOpenableAddress(url))
        return false;
    ui::Application::shared()->openURL(url);
    return true;
}

void NoticeService::countAndRequest(const QString& url, const QString& appid)
{
    // The check this one is, counted at once (several runs at the same time count one each).
    const qint64 checkTimes = fnd::Defaults::standard().incrementInteger(m_counterKey) - 1;

    // A check that starts while the previous one of this service is still open replaces it.
    stop();
    QNetworkRequest request{QUrl(requestURL(url, appid, checkTimes))};
    QNetworkReply* reply = network()->get(request);
    m_reply = reply;
    // Has to be attached here, because finishRequest gets the reader back from the reply and uses
    // it unchecked.
    fnd::AnswerReader::watch(reply, fnd::answer_limit::kServiceAnswer);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply == m_reply)
            finishRequest(false);
    });
    m_timeout = fnd::Clock::schedule(kRequestTimeout, this, [this, reply] {
        if (reply == m_reply)
            finishRequest(true);
    });
}

void NoticeService::finishRequest(bool timedOut)
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    fnd::Clock::cancel(m_timeout);
    m_timeout = 0;
    if (!reply)
        return;
    // Must precede abort(), which emits finished at once and would call back into this service.
    reply->disconnect(this);
    // A body counts whatever the HTTP status; only a connection without an answer is a failure.
    const bool answered = !timedOut && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    fnd::AnswerReader* reader = fnd::AnswerReader::of(reply);
    QByteArray body = answered ? reader->takeBody() : QByteArray();
    if (reader->tooLarge()) {
        qWarning().noquote() << "Notice server:" << reader->errorText();
        // An emptied body makes answerObject return nothing, so an oversized answer ends as null,
        // like a time-out.
        body.clear();
    }
    if (timedOut)
        reply->abort();
    reply->deleteLater();

    const std::optional<QJsonObject> object = answered ? answerObject(body) : std::nullopt;
    // The pointer is to a local object and is valid only during the call. The request and timer
    // are already cleared, so a check started from inside finds nothing old to stop.
    answerReceived(object ? &*object : nullptr);
}

// The body is read in place: UTF-8 checked on the bytes, a leading byte order mark skipped.
std::optional<QJsonObject> NoticeService::answerObject(QByteArrayView received)
{
    if (received.isEmpty() || !received.isValidUtf8())
        return std::nullopt;
    if (received.startsWith("\xEF\xBB\xBF"))
        received = received.sliced(3);
    // fromRawData copies nothing, so the received bytes must stay alive and unchanged during the
    // parse.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(received.data(), received.size()));
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

// True only for the first call after a notice went up; repeated endings get false.
bool NoticeService::endNotice()
{
    if (!m_noticeUp)
        return false;
    m_noticeUp = false;
    return true;
}

// A page that is not the current one, or that has another controller presented over it, does not
// end the notice.
bool NoticeService::endPageNotice(UtilityInfoViewController* page)
{
    if (!page || page != m_infoController || page->presentedViewController())
        return false;
    return endNotice();
}

// Accepts true and any non-zero number; strings such as "1", null and a missing value count as
// false.
bool NoticeService::isTrue(const QJsonValue& v)
{
    return v.isBool() ? v.toBool() : (v.isDouble() && v.toDouble() != 0);
}

// Returns false, with no page made, for a non-web address or when the root is gone, already
// presenting or in transition. It leaves m_noticeUp to the caller.
bool NoticeService::presentPage(const QString& address, const QString& title, bool shouldCancel,
                                UtilityInfoViewControllerDelegate* delegate)
{
    const QUrl url(address);
    ui::ViewController* root = m_root;
    if (!isWebAddress(url) || !root || root->presentedViewController() || root->isBeingPresentedOrDismissed())
        return false;
    auto* page = new UtilityInfoViewController;
    m_infoController = page;
    page->setDelegate(delegate);
    root->presentModalViewController(page, true);
    page->loadUrl(url.toString(), title, shouldCancel);
    return true;
}

// Ends the open check without calling answerReceived. A page already on screen stays, but its
// ending no longer counts since m_noticeUp is dropped.
void NoticeService::stop()
{
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    fnd::Clock::cancel(m_timeout);
    m_timeout = 0;
    m_noticeUp = false;
}

void NoticeService::stopAll()
{
    for (NoticeService* s : services()) {
        s->stop();
        // Without a root, presentPage refuses, so no page can come up until one is set again.
        s->m_root = nullptr;
    }
}
