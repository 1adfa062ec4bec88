#pragma once
// The promotion library's utilities: launch counter and first-start flag (user defaults), the
// display-record file, the server clock, the values of the common request query, a text measure,
// the switch of the library's loading overlay and its string table.
#include "LCast/data/LCLocalDisplayAppDO.h"
#include "foundation/StateFile.h"

#include <QDateTime>
#include <QFont>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <functional>

inline constexpr const char* kLoftcastAppStartTimes = "kLoftcastAppStartTimes";
inline constexpr const char* kLoftcastAppDownloadMessageSent = "kLoftcastAppDownloadMessageSent";
inline constexpr const char* kLCLocalAppInfoFileName = "LCLocalAppInfoFileName";
// The pattern of every server time: "hh" is the 12-hour clock (01 to 12) with no AM/PM field.
inline constexpr const char* kLCServerTimePattern = "yyyy-MM-dd-hh-mm-ss";

class LCastUtil {
public:
    // Launch counter and first-start flag.
    static void countAndSaveStartTimes();
    static QString getStartTimes();
    static void setAPPFirstStarted(bool started);
    static bool isAppFirstStarted();

    // Values of the common request query.
    static QString getAppID();          // "CFBundleIdentifier" of the main bundle
    static QString getAppVersion();     // "CFBundleVersion"
    static QString getWiFiMac();        // the device's hardware address, or ""
    static QString getDeviceID();       // the device's hashed identifier (ui::Device)
    static QString getDeviceType();     // "1"
    static QString getSystemLanguage(); // first of the defaults' "AppleLanguages", else the system's
    static QString getSystemCountry();  // the current locale's country code

    // The display-record file (in memory for the run when there is no documents folder).
    static QString dataFilePath(const QString& fileName);
    static fnd::StateFile localAppInfoFile();
    static QList<LCLocalDisplayAppDO> getLocalAppInfoList();
    static bool saveLocalAppInfoList(const QList<LCLocalDisplayAppDO>& list);
    static void saveDisplayInfoWithAppID(const QString& appId, const QString& alertType);

    // The server clock.
    static void saveServerTime(const QString& serverTime);
    static QString calculateCurrentServerTime();
    // Dates written and read with a pattern of the tokens yyyy, MM, dd, HH (24-hour), hh (12-hour,
    // no AM/PM), mm and ss, in UTC. Reading answers a null date when the text does not fit.
    static QString getDateStringByFormateString(const QString& pattern, const QDateTime& date);
    static QDateTime getNSDateByString(const QString& text, const QString& pattern);

    static QSizeF calculateSizeOfString(const QString& text, const QFont& font, double labelWidth);

    // The facade's loading overlay in its indicator form.
    static void showLoadingIndicator();
    static void dismissLoadingIndicator();

    // The library's texts: "Localizable" of the resource bundle "LCastBundle"; a missing text
    // shows its key.
    static QString localizedString(const QString& key);
    // Whether an address from the server may be opened or fetched: http or https with a host.
    static bool isWebAddress(const QString& address);
    // Whether a promoted app's local address names that app: its scheme is one of its own, not
    // a general-purpose scheme the desktop hands to a handler of every kind (web, mail, files,
    // telephone, messages, scripts, inline data, the store...).
    static bool isAppOwnAddress(const QUrl& address);

    // The platform's random source (a 32-bit value); tests replace it.
    static quint32 random();
    static void setRandomSource(std::function<quint32()> source);
    // The device's clock; tests replace it.
    static QDateTime currentDate();
    static void setCurrentDateSource(std::function<QDateTime()> source);
    // The documents folder: $PANO_DOCUMENTS_DIR, else "Documents" in the application's data
    // folder, none (empty) without a home; tests set their own.
    static QString documentsDirectory();
    static void setDocumentsDirectory(const QString& path);
};
