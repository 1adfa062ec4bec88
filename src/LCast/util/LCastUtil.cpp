/*
 * Supplies the promotion library with its launch count, query values, display records, server time
 * and address checks. The launch count ties the parts together: a display record belongs to the
 * launch in which it was made, and it is stamped with the server time reckoned from the last saved
 * reference. That reference lives in LCastSharedManager, while counters and flags live in the user
 * defaults and records in a state file. The random source, the clock and the documents folder can
 * each be replaced through a function-local static, which is consulted on each use.
 */
#include "LCast/util/LCastUtil.h"

#include "LCast/LCastAPI.h"
#include "foundation/Bundle.h"
#include "foundation/Defaults.h"
#include "foundation/Paths.h"
#include "foundation/StateFile.h"
#include "LCast/service/LCastSharedManager.h"
#include "LCast/view/LCPubLoadingView.h"
#include "ui/Device.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QLocale>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUrl>
#include <climits>

namespace {
// An empty function means that no replacement is set. As a function-local static it is built on
// first use, so it does not depend on the initialization order of other files.
std::function<quint32()>& randomSource()
{
    static std::function<quint32()> s;
    return s;
}
std::function<QDateTime()>& dateSource()
{
    static std::function<QDateTime()> s;
    return s;
}
QString& documentsOverride()
{
    static QString s;
    return s;
}

fnd::Defaults& defaults() { return fnd::Defaults::standard(); }

// A date pattern as a list of tokens: a field ("yyyy", "MM", "dd", "HH", "hh", "mm", "ss") or a
// literal character.
struct Token {
    QString field; // empty for a literal
    QChar literal;
};
// Splits a pattern from left to right. "yyyy-MM" becomes the field yyyy, the literal '-' and the
// field MM. Matching is case-sensitive, which keeps months (MM) apart from minutes (mm), and a
// single "M" is a literal. Both writing and reading dates go through here, so they agree on what a
// pattern means.
QList<Token> tokens(const QString& pattern)
{
    static const char* const fields[] = {"yyyy", "MM", "dd", "HH", "hh", "mm", "ss"};
    QList<Token> out;
    for (int i = 0; i < pattern.size();) {
        bool matched = false;
        for (const char* f : fields) {
            const QString fs = QString::fromLatin1(f);
            // Near the end mid() returns a shorter string, which simply fails to match.
            if (pattern.mid(i, fs.size()) == fs) {
                out.append({fs, {}});
                i += int(fs.size());
                matched = true;
                break;
            }
        }
        if (!matched)
            out.append({{}, pattern[i++]});
    }
    return out;
}
} // namespace

// ---- launch counter and first-start flag ----

void LCastUtil::countAndSaveStartTimes()
{
    // Runs at the same time count one each.
    const qint64 count = defaults().incrementInteger(QString::fromLatin1(kLoftcastAppStartTimes));
    // A later launch leaves the flag as it stands; it is cleared by calling
    // setAPPFirstStarted(false).
    if (count <= 1)
        setAPPFirstStarted(true);
}

// Given as text because the display records keep the launch number as text and are compared with
// it.
QString LCastUtil::getStartTimes()
{
    return QString::number(defaults().integerForKey(QString::fromLatin1(kLoftcastAppStartTimes)));
}

void LCastUtil::setAPPFirstStarted(bool started)
{
    defaults().setValue(QString::fromLatin1(kLoftcastAppDownloadMessageSent), started);
    defaults().synchronize();
}

bool LCastUtil::isAppFirstStarted() { return defaults().boolForKey(QString::fromLatin1(kLoftcastAppDownloadMessageSent)); }

// ---- request values ----

QString LCastUtil::getAppID() { return fnd::Bundle::mainBundle().infoValue(QStringLiteral("CFBundleIdentifier")).toString(); }

QString LCastUtil::getAppVersion() { return fnd::Bundle::mainBundle().infoValue(QStringLiteral("CFBundleVersion")).toString(); }

QString LCastUtil::getWiFiMac() { return LCastSharedManager::sharedManager()->deviceMac(); }

// The same hashed identifier the notice server gets: the machine's own id never leaves it as it is.
QString LCastUtil::getDeviceID() { return ui::Device::currentDevice().uniqueIdentifier(); }

QString LCastUtil::getDeviceType() { return QStringLiteral("1"); }

// Prefers the defaults' list, then the system's interface languages, then the locale name. The
// last two differ in form: "en-US" from the list, "en_US" from the name.
QString LCastUtil::getSystemLanguage()
{
    const QVariant langs = defaults().value(QStringLiteral("AppleLanguages"));
    const QStringList list = langs.toStringList();
    if (!list.isEmpty() && !list.first().isEmpty())
        return list.first();
    const QStringList ui = QLocale::system().uiLanguages();
    return ui.isEmpty() ? QLocale::system().name() : ui.first();
}

QString LCastUtil::getSystemCountry() { return QLocale::territoryToCode(QLocale::system().territory()); }

// ---- display-record file ----

QString LCastUtil::documentsDirectory()
{
    // The folder set by code wins over the environment variable, which wins over the application's
    // data folder. Nothing is cached, so a change takes effect on the next call.
    if (!documentsOverride().isEmpty())
        return documentsOverride();
    const QString env = qEnvironmentVariable("PANO_DOCUMENTS_DIR");
    if (!env.isEmpty())
        return env;
    return fnd::appFolder(QStandardPaths::AppDataLocation, QStringLiteral("Documents"));
}

// An empty path removes the override.
void LCastUtil::setDocumentsDirectory(const QString& path) { documentsOverride() = path; }

QString LCastUtil::dataFilePath(const QString& fileName) { return QDir(documentsDirectory()).filePath(fileName); }

// Without a documents folder (no home) the records are kept for the run only.
fnd::StateFile LCastUtil::localAppInfoFile()
{
    return fnd::StateFile(documentsDirectory(), QString::fromLatin1(kLCLocalAppInfoFileName));
}

// An unreadable file and an undecodable one both give an empty list, so the caller cannot tell
// them from a first run.
QList<LCLocalDisplayAppDO> LCastUtil::getLocalAppInfoList()
{
    const std::optional<QByteArray> bytes = localAppInfoFile().read(8 * 1024 * 1024);
    if (!bytes)
        return {};
    // A foreign or damaged file is ignored: the records start again from nothing.
    return LCDisplayArchive::decode(*bytes).value_or(QList<LCLocalDisplayAppDO>{});
}

// Writes the whole list in place of the former one, so pass every record that is to be kept.
bool LCastUtil::saveLocalAppInfoList(const QList<LCLocalDisplayAppDO>& list)
{
    return localAppInfoFile().write(LCDisplayArchive::encode(list));
}

// Reads all records, changes or adds one and writes them all back. A record is identified by
// launch, app and alert type together: showing the same app twice in one launch gives one record
// with showTimes "2", while the next launch starts a new record at "1".
void LCastUtil::saveDisplayInfoWithAppID(const QString& appId, const QString& alertType)
{
    QList<LCLocalDisplayAppDO> list = getLocalAppInfoList();
    const QString launch = getStartTimes();
    bool matched = false;
    for (LCLocalDisplayAppDO& r : list)
        if (r.appStartTimes == launch && r.appId == appId && r.alertType == alertType) {
            // A count that is not a number reads as 0 and so becomes "1". beginTime is left alone
            // and keeps the time of the first display.
            r.showTimes = QString::number(r.showTimes.toInt() + 1);
            matched = true;
        }
    if (!matched) {
        LCLocalDisplayAppDO r;
        r.appId = appId;
        r.appStartTimes = launch;
        r.showTimes = QStringLiteral("1");
        r.beginTime = calculateCurrentServerTime();
        r.alertType = alertType;
        list.append(r);
    }
    saveLocalAppInfoList(list);
}

// ---- server clock ----

void LCastUtil::saveServerTime(const QString& serverTime)
{
    // Taken once, so that the fallback below and the stored local time are the same instant.
    const QDateTime now = currentDate();
    QDateTime server = getNSDateByString(serverTime, QString::fromLatin1(kLCServerTimePattern));
    // With the device's time on both sides the offset is zero, and the server clock runs as the
    // device's clock.
    if (!server.isValid())
        server = now;
    LCastSharedManager::sharedManager()->setServerTime(server);
    LCastSharedManager::sharedManager()->setLocalTime(now);
}

// Adds the device time elapsed since the last answer to the server time of that answer. With
// server 03:00:00 saved at local 10:00:00, a call at 10:00:42.900 gives 42 seconds and a text
// ending in "03-00-42".
QString LCastUtil::calculateCurrentServerTime()
{
    LCastSharedManager* m = LCastSharedManager::sharedManager();
    const QDateTime now = currentDate();
    // Before the first start answer there is no reference: the device's clock stands in.
    const QDateTime server = m->serverTime().isValid() ? m->serverTime() : now;
    const QDateTime local = m->localTime().isValid() ? m->localTime() : now;
    // If the device's clock was put back, the difference is negative and the result moves back
    // with it; -1500 ms gives -1 second.
    const qint64 seconds = local.msecsTo(now) / 1000; // whole seconds, truncated
    return getDateStringByFormateString(QString::fromLatin1(kLCServerTimePattern), server.addSecs(seconds));
}

// An invalid date gives an empty text. Numbers are padded with zeros to the width of their field,
// as getNSDateByString reads a fixed number of digits.
QString LCastUtil::getDateStringByFormateString(const QString& pattern, const QDateTime& date)
{
    if (!date.isValid())
        return {};
    // Converted first, so a date in another time zone is written as the same instant in UTC.
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    QString out;
    // Literals are copied as they are. For hh, hours 0 and 12 are both written "12" and hour 13 is
    // written "01".
    for (const Token& tok : tokens(pattern)) {
        if (tok.field.isEmpty())
            out += tok.literal;
        else if (tok.field == QLatin1String("yyyy"))
            out += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
        else if (tok.field == QLatin1String("MM"))
            out += QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'));
        else if (tok.field == QLatin1String("dd"))
            out += QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
        else if (tok.field == QLatin1String("HH"))
            out += QStringLiteral("%1").arg(t.hour(), 2, 10, QLatin1Char('0'));
        else if (tok.field == QLatin1String("hh"))
            out += QStringLiteral("%1").arg(t.hour() % 12 == 0 ? 12 : t.hour() % 12, 2, 10, QLatin1Char('0'));
        else if (tok.field == QLatin1String("mm"))
            out += QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0'));
        else if (tok.field == QLatin1String("ss"))
            out += QStringLiteral("%1").arg(t.second(), 2, 10, QLatin1Char('0'));
    }
    return out;
}

// Walks the text and the pattern side by side; the first mismatch gives a null date.
QDateTime LCastUtil::getNSDateByString(const QString& text, const QString& pattern)
{
    // Fields the pattern lacks keep these values: "14" read with "HH" is 2000-01-01 14:00:00 UTC.
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int i = 0;
    for (const Token& tok : tokens(pattern)) {
        if (tok.field.isEmpty()) {
            if (i >= text.size() || text[i] != tok.literal)
                return {};
            ++i;
            continue;
        }
        const int width = int(tok.field.size());
        int value = 0;
        // Takes exactly as many digits as the field has letters. "2024-3-05" fails for yyyy-MM-dd,
        // because '-' stands where the month's second digit is due.
        for (int k = 0; k < width; ++k, ++i) {
            // isDigit() also accepts digits of other scripts, for which subtracting '0' would give
            // a wrong value, hence the ASCII limit.
            if (i >= text.size() || !text[i].isDigit() || text[i].unicode() >= 128)
                return {};
            value = value * 10 + (text[i].unicode() - '0');
        }
        if (tok.field == QLatin1String("yyyy"))
            year = value;
        else if (tok.field == QLatin1String("MM"))
            month = value;
        else if (tok.field == QLatin1String("dd"))
            day = value;
        else if (tok.field == QLatin1String("HH")) {
            if (value > 23)
                return {};
            hour = value;
        } else if (tok.field == QLatin1String("hh")) {
            // Must come before the modulo: 13 % 12 is 1 and would pass for one o'clock. The text
            // "12" becomes hour 0, which the writer turns back into "12".
            if (value > 12)
                return {};
            hour = value % 12; // no AM/PM field: the morning's hours
        } else if (tok.field == QLatin1String("mm"))
            minute = value;
        else if (tok.field == QLatin1String("ss"))
            second = value;
    }
    // Text left over after the last token is a mismatch too.
    if (i != text.size())
        return {};
    const QDate d(year, month, day);
    const QTime t(hour, minute, second);
    // Catches what the digit checks let through, such as month 13, 30 February or minute 60.
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t, QTimeZone::utc());
}

// ---- text measure, overlay, texts ----

QSizeF LCastUtil::calculateSizeOfString(const QString& text, const QFont& font, double labelWidth)
{
    if (text.isEmpty())
        return QSizeF(0, 0);
    const QFontMetricsF fm(font);
    // The width limits the lines and the text wraps at words; the height is practically unbounded,
    // so long text is measured in full.
    return fm.boundingRect(QRectF(0, 0, labelWidth, double(INT_MAX)), Qt::TextWordWrap, text).size();
}

void LCastUtil::showLoadingIndicator() { LCastAPI::sharedManager()->lcPubLoadingView()->showIndicator(); }

void LCastUtil::dismissLoadingIndicator() { LCastAPI::sharedManager()->lcPubLoadingView()->dismissLoadingViewWithMessage(); }

QString LCastUtil::localizedString(const QString& key)
{
    return fnd::Bundle::mainBundle().subBundle(QStringLiteral("LCastBundle.bundle")).localizedString(key, QString(), QStringLiteral("Localizable"));
}

bool LCastUtil::isWebAddress(const QString& address)
{
    const QUrl u(address, QUrl::StrictMode);
    const QString s = u.scheme().toLower();
    return u.isValid() && !u.host().isEmpty() && (s == QLatin1String("http") || s == QLatin1String("https"));
}

bool LCastUtil::isAppOwnAddress(const QUrl& address)
{
    // Entries must be in lower case, since the scheme is lowered before the lookup. A further
    // general-purpose scheme has to be added here to be refused.
    static const QStringList general = {
        // web and transfers
        QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ws"), QStringLiteral("wss"),
        QStringLiteral("ftp"), QStringLiteral("ftps"), QStringLiteral("sftp"), QStringLiteral("ssh"),
        QStringLiteral("smb"), QStringLiteral("nfs"), QStringLiteral("dav"), QStringLiteral("davs"),
        QStringLiteral("magnet"), QStringLiteral("torrent"),
        // the page itself: local files, inline data, scripts, the engine's own pages
        QStringLiteral("file"), QStringLiteral("data"), QStringLiteral("blob"), QStringLiteral("javascript"),
        QStringLiteral("vbscript"), QStringLiteral("about"), QStringLiteral("view-source"), QStringLiteral("resource"),
        QStringLiteral("chrome"), QStringLiteral("qrc"), QStringLiteral("help"), QStringLiteral("ghelp"),
        QStringLiteral("man"), QStringLiteral("info"),
        // mail, news, chat, calls and messages
        QStringLiteral("mailto"), QStringLiteral("news"), QStringLiteral("nntp"), QStringLiteral("snews"),
        QStringLiteral("irc"), QStringLiteral("ircs"), QStringLiteral("xmpp"), QStringLiteral("tel"),
        QStringLiteral("telprompt"), QStringLiteral("callto"), QStringLiteral("sip"), QStringLiteral("sips"),
        QStringLiteral("sms"), QStringLiteral("smsto"), QStringLiteral("mms"), QStringLiteral("facetime"),
        QStringLiteral("facetime-audio"),
        // places, calendars, contacts, settings
        QStringLiteral("geo"), QStringLiteral("maps"), QStringLiteral("webcal"), QStringLiteral("calshow"),
        QStringLiteral("addressbook"), QStringLiteral("settings"), QStringLiteral("prefs"),
        // the store and installs from it
        QStringLiteral("itms"), QStringLiteral("itms-apps"), QStringLiteral("itms-services"), QStringLiteral("market"),
        QStringLiteral("intent"),
    };
    const QString scheme = address.scheme().toLower();
    return address.isValid() && !scheme.isEmpty() && !general.contains(scheme);
}

// ---- sources ----

quint32 LCastUtil::random() { return randomSource() ? randomSource()() : QRandomGenerator::global()->generate(); }

// An empty function brings back the platform's generator.
void LCastUtil::setRandomSource(std::function<quint32()> source) { randomSource() = std::move(source); }

QDateTime LCastUtil::currentDate() { return dateSource() ? dateSource()() : QDateTime::currentDateTimeUtc(); }

// An empty function brings back the system clock. The source may answer in another time zone, as
// dates are converted to UTC when written.
void LCastUtil::setCurrentDateSource(std::function<QDateTime()> source) { dateSource() = std::move(source); }
