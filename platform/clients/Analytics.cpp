/*
 * Builds one session-start event and hands it to exactly one of two outlets: a network post when
 * an address is set, otherwise a line appended to a local file. The session counter is raised
 * before the outlet is chosen, so a start counts even if nothing gets recorded. A post that fails
 * is not written to the file instead. Only the post path ends in the sessionPosted signal; the
 * local path finishes silently before startSession() returns.
 */
#include "Analytics.h"

#include "foundation/AnswerReader.h"
#include "foundation/Bundle.h"
#include "foundation/Defaults.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>

namespace clients {

Analytics& Analytics::shared()
{
    static Analytics* a = new Analytics;
    return *a;
}

QString Analytics::localLogPath() const
{
    const QString dir = fnd::writableLocation(QStandardPaths::AppDataLocation);
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/analytics/sessions.jsonl"); // no home: no log
}

void Analytics::startSession(const QString& key)
{
    // Set before anything is sent or written, so sessionStarted() tells that a start was asked
    // for, not that it was recorded.
    m_started = true;
    // Runs at the same time count one each.
    const qint64 session = fnd::Defaults::standard().incrementInteger(QStringLiteral("AnalyticsSessionCount"));
    QJsonObject event{{"event", "session_start"},
                      {"session", session},
                      {"version", fnd::Bundle::mainBundle().infoValue(QStringLiteral("CFBundleVersion")).toString()},
                      {"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    const QByteArray body = QJsonDocument(event).toJson(QJsonDocument::Compact);

    const QUrl url(fnd::Settings::value(QString::fromLatin1(kURLSetting)));
    if (url.isValid() && !url.isEmpty()) {
        // Made at the first post and then reused; a run with no address set never creates one.
        if (!m_net)
            m_net = new QNetworkAccessManager(this);
        QNetworkRequest req(url);
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        req.setRawHeader("X-Analytics-Key", key.toUtf8());
        req.setTransferTimeout(15000);
        QNetworkReply* reply = m_net->post(req, body);
        // The answer is not needed: read and dropped, and stopped once it is larger than a
        // service's answer can be.
        auto* reader = fnd::AnswerReader::watch(reply, fnd::answer_limit::kServiceAnswer, fnd::AnswerReader::Keep::Nothing);
        // An answer over the limit counts as a failure whatever error the reply itself carries.
        connect(reply, &QNetworkReply::finished, this, [this, reply, reader] {
            const bool ok = reply->error() == QNetworkReply::NoError && !reader->tooLarge();
            if (reader->tooLarge())
                qWarning().noquote() << "Analytics: the session post failed:" << reader->errorText();
            reply->deleteLater();
            emit sessionPosted(ok);
        });
        return;
    }
    const QString path = localLogPath();
    if (path.isEmpty())
        return;
    // Opening for append creates a missing file but not its folder, so the folder has to exist
    // first.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::Append))
        f.write(body + '\n');
}

} // namespace clients
