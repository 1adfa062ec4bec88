/*
 * Builds percent-encoded request addresses for the promotion server, runs one through a downloader
 * and reads the JSON answers. An address grows in steps: baseAddress() picks the primary or backup
 * host, getCommonRequestStringComponent() adds the app and device values, and url() appends the
 * action's own parameters. startWithUrl() hands the result to the downloader, whose callbacks
 * arrive here and go on to this object's delegate with the service as sender. The free functions
 * turn received bytes into an object and read its fields leniently, as booleans, numbers or texts.
 */
#include "LCast/service/LCNetService.h"

#include "AppSettings.h"
#include "LCast/service/LCastSharedManager.h"
#include "LCast/util/LCastUtil.h"

#include <QHash>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QUrl>

namespace LCServerSettings {
QString value(const char* key)
{
    // Placeholders until the deployment names the maker's hosts.
    static const QHash<QString, QString> builtIn = {
        {QString::fromLatin1(kServerURL), QStringLiteral("http://lcast.panorama-app.example")},
        {QString::fromLatin1(kBackupServerURL), QStringLiteral("http://lcast-lb.panorama-app.example")},
        {QString::fromLatin1(kReviewStoreHost), QStringLiteral("apps.store.example")},
    };
    // A key missing from the table has an empty string as the fallback handed to AppSettings.
    const QString k = QString::fromLatin1(key);
    return AppSettings::value(k, builtIn.value(k));
}
} // namespace LCServerSettings

LCNetService::LCNetService(QObject* parent) : QObject(parent), m_downloader(new LCDownloader(this))
{
    m_downloader->setDelegate(this);
}

LCNetService::~LCNetService() { m_downloader->cancel(); }

QString LCNetService::encode(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

QString LCNetService::baseAddress()
{
    const bool backup = LCastSharedManager::sharedManager()->shoudlUseBackUpUrl();
    QString base = LCServerSettings::value(backup ? LCServerSettings::kBackupServerURL : LCServerSettings::kServerURL);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/Loftboard/mobile.shtml?");
}

QString LCNetService::getCommonRequestStringComponent()
{
    // One arg() call with all seven values fills the markers in a single pass. Chained calls would
    // rescan values already inserted, and the "%2" of an encoded "%2F" would then be taken for a
    // marker.
    return baseAddress() + QStringLiteral("appId=%1&appVersion=%2&deviceMAC=%3&deviceID=%4&deviceType=%5&language=%6&country=%7")
                               .arg(encode(LCastUtil::getAppID()), encode(LCastUtil::getAppVersion()),
                                    encode(LCastUtil::getWiFiMac()), encode(LCastUtil::getDeviceID()),
                                    encode(LCastUtil::getDeviceType()), encode(LCastUtil::getSystemLanguage()),
                                    encode(LCastUtil::getSystemCountry()));
}

QString LCNetService::url(const QString& address, const LCParams& params)
{
    QString out = address;
    // Each pair starts with "&", so the address must already carry a first query item, as the
    // common query does.
    for (const auto& [key, value] : params)
        out += QLatin1Char('&') + encode(key) + QLatin1Char('=') + encode(value);
    return out;
}

QString LCNetService::getMoreAppRequestUrl() { return getCommonRequestStringComponent() + QStringLiteral("&action=startMore"); }

void LCNetService::startWithUrl(const QString& url, double timeout)
{
    // Set before the request goes out, so a failure reported during the call leaves the flag
    // false.
    m_downloadStarted = true;
    m_downloader->requestWithUrl(url, timeout);
}

void LCNetService::cancel()
{
    m_downloadStarted = false;
    m_downloader->cancel();
}

void LCNetService::requestDidReceiveData(LCDownloader*, const QByteArray& chunk, float progress)
{
    if (auto* d = m_delegate.get())
        d->downloadServiceRequestDidReceiveData(this, chunk, progress);
}

void LCNetService::requestDidFinishLoad(LCDownloader*, const QByteArray& data)
{
    if (auto* d = m_delegate.get())
        d->downloadServiceRequestDidFinishLoad(this, data);
}

void LCNetService::requestDidFailLoad(LCDownloader*, const QByteArray& data, const QString& reason)
{
    // Cleared before the delegate is told, so a delegate that starts a new request from this
    // callback keeps the flag that start sets.
    m_downloadStarted = false;
    if (auto* d = m_delegate.get())
        d->downloadServiceRequestDidFailLoad(this, data, reason);
}

namespace {
// A text reads as true the way the platform's text-to-boolean reading does: after blanks and an
// optional sign and zeros, a "Y", "y", "T", "t" or a digit 1 to 9.
bool textReadsAsTrue(const QString& s)
{
    // For " +007" the blank, the sign and the zeros are skipped and the 7 makes it true; "0.5"
    // stops at the point and "-0" runs out of characters, so both are false.
    int i = 0;
    while (i < s.size() && s[i].isSpace())
        ++i;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        ++i;
    while (i < s.size() && s[i] == QLatin1Char('0'))
        ++i;
    if (i >= s.size())
        return false;
    const QChar c = s[i];
    return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t') ||
           (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}
} // namespace

bool answerStatusIsTrue(const QJsonObject& answer)
{
    const QJsonValue s = answer.value(QStringLiteral("status"));
    // A missing status has the type Undefined and reads as false through the default, like null,
    // arrays and objects.
    switch (s.type()) {
    case QJsonValue::Bool: return s.toBool();
    case QJsonValue::Double: return s.toDouble() != 0;
    case QJsonValue::String: return textReadsAsTrue(s.toString());
    default: return false;
    }
}

int lcIntValue(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Bool: return v.toBool() ? 1 : 0;
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Clamped before the cast, because converting an out-of-range double to int is undefined.
        // 3e9 gives 2147483647, and -2.9 is cut to -2.
        if (d >= 2147483647.0)
            return 2147483647;
        if (d <= -2147483648.0)
            return -2147483647 - 1;
        return int(d);
    }
    case QJsonValue::String: {
        const QString s = v.toString().trimmed();
        int i = 0;
        bool negative = false;
        if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
            negative = s[i++] == QLatin1Char('-');
        qint64 n = 0;
        for (; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i) {
            n = n * 10 + (s[i].unicode() - '0');
            // Checked after each digit, so n stays far inside 64 bits however long the text is.
            // "-12ab" gives -12 and "abc" gives 0.
            if (n > 2147483647)
                return negative ? -2147483647 - 1 : 2147483647;
        }
        return int(negative ? -n : n);
    }
    default: return 0;
    }
}

std::optional<QJsonObject> parseAnswer(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    // The decoder works only when its result is converted to QString, so hasError() has to be
    // asked after that. Stateless makes a sequence cut off at the end an error instead of a wait
    // for more bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}
