#pragma once
// The analytics client: one call at launch opens a session with the app's analytics key.
//
// With an analytics address set (defaults key "AnalyticsURL"), the session start is posted there
// as JSON  {"event":"session_start","session":<n>,"version":"...","time":"<ISO 8601 UTC>"}  with
// the key in the "X-Analytics-Key" header. With none set (the default) the start is recorded
// locally, one JSON line per session in <app data>/analytics/sessions.jsonl (without the key).
// Nothing is shown to the user and nothing waits for the network.
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace clients {

class Analytics : public QObject {
    Q_OBJECT
public:
    static Analytics& shared();
    static constexpr const char* kURLSetting = "AnalyticsURL";

    void startSession(const QString& key);
    bool sessionStarted() const { return m_started; }
    QString localLogPath() const; // empty without a home and without XDG_DATA_HOME: nothing is logged

signals:
    void sessionPosted(bool ok); // after a post completes (tests)

private:
    Analytics() = default;
    bool m_started = false;
    QNetworkAccessManager* m_net = nullptr;
};

} // namespace clients
