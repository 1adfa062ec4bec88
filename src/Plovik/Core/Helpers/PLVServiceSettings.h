#pragma once
// The settings of one service sharer: its hosts, consumer key and secret or application id, callback
// address and the maker's account on that service. They are settings of the build, never compiled-in
// secrets: each sharer keeps one table of names with placeholder built-in values, and every value can
// be overridden under the key "<sharerId>/<name>" (tests point the hosts at loopback fakes that way).
//
//     static const PLVServiceSettings::Table kSettings = {
//         {"ApiBase", "https://api.service.example"},
//         {"ConsumerKey", "placeholder-key"},
//     };
//     const QString base = PLVServiceSettings(QStringLiteral("PLVQQ"), kSettings).value("ApiBase");
//
// Values are read each time they are asked for, so a test that changes one sees it at the next use.
// No value is ever logged.
#include "AppSettings.h"

#include <QHash>
#include <QString>
#include <QUrl>

class PLVServiceSettings {
public:
    using Table = QHash<QString, QString>;

    PLVServiceSettings(QString sharerId, const Table& builtIn)
        : m_sharerId(std::move(sharerId)), m_builtIn(&builtIn) {}

    static QString key(const QString& sharerId, const QString& name) { return sharerId + QLatin1Char('/') + name; }

    QString value(const QString& name) const
    {
        return AppSettings::value(key(m_sharerId, name), m_builtIn->value(name));
    }
    QUrl url(const QString& name) const { return QUrl(value(name)); }
    const QString& sharerId() const { return m_sharerId; }

private:
    QString m_sharerId;
    const Table* m_builtIn;
};
