#pragma once
// What the three notice services (update, push, other) share: the notice server's request with its
// per-service check counter, the answer as a JSON object, the notice bundle's texts, and the
// presenting of a notice page.
//
// Request: GET <url>?appid=..&dt=..&did=..&lang=..&ver=..&ct=.. ("&" instead of "?" when the url
// already has a query), put together piece by piece, so a "%" anywhere in it is plain data. The
// answer is read when the connection ends, whatever its HTTP status; a connection that fails or
// stays silent for kRequestTimeout seconds, a body over fnd::answer_limit::kServiceAnswer (stopped
// there), or a body that is not UTF-8 JSON holding an object, counts as no notice. Everything runs on the main thread and nothing waits for the server.
#include "UtilityInfoViewController.h"
#include "ui/AlertView.h"
#include "ui/ViewController.h"

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <optional>



class NoticeService : public QObject, public ui::AlertViewDelegate {
    Q_OBJECT
public:
    // Settings of this library.
    static constexpr const char* kServerBaseSetting = "NoticeServerBaseURL"; // the notice server's base address
    static QString serverBaseURL();
    // The service's default request address: base, "sys/appush/", "?c=" + command.
    static QString defaultURL(const QString& command);
    static constexpr double kRequestTimeout = 30; // seconds without an answer before it counts as failed

    // A text of the table "Localizable" in the notice bundle "UpdateUtilityBundle.bundle"; a missing
    // text is its key.
    static QString localizedString(const QString& key);
    // A text with its "%@" replaced by `value` (the value is never read as a format).
    static QString formatted(const QString& format, const QString& value);
    // 2 on a pad, else 1.
    static int GET_CURRENT_DEVICE_TYPE();
    // The request address for a base address, an app identifier and a check count.
    static QString requestURL(const QString& url, const QString& appid, qint64 checkTimes);
    // Addresses from an answer are opened or loaded only when they are web addresses (http, https),
    // or, for opening, on the store's own scheme ("itms-apps").
    static bool isWebAddress(const QUrl& url);
    // The answer's JSON object; none when the bytes are not UTF-8 JSON text of an object.
    static std::optional<QJsonObject> answerObject(QByteArrayView received);
    static bool isOpenableAddress(const QUrl& url);

    ui::ViewController* rootViewController() const { return m_root; }
    void setRootViewController(ui::ViewController* root) { m_root = root; }
    UtilityInfoViewController* infoController() const { return m_infoController; }
    QString counterKey() const { return m_counterKey; }
    bool isRequesting() const { return m_reply != nullptr; }

    // Stops what the service is doing (an open request, a notice waiting for its answer) and
    // forgets its presenter; the chain does not go on from it. Tests start each case clean with it.
    void stop();
    static void stopAll();

protected:
    explicit NoticeService(const QString& counterKey);
    ~NoticeService() override;

    // Reads the counter, starts the request with the count from before, stores the count + 1.
    void countAndRequest(const QString& url, const QString& appid);
    // The answer: the object, or null for a failed request or an answer without an object.
    virtual void answerReceived(const QJsonObject* answer) = 0;

    // A notice is up (an alert or a page) until its first end: endNotice answers true only once
    // per notice, so a second press or a second disappearance does not move the chain twice.
    void beginNotice() { m_noticeUp = true; }
    bool endNotice();
    // The end of a page notice: answers true once, when this notice's own page has itself gone
    // (not when another screen only covers it).
    bool endPageNotice(UtilityInfoViewController* page);
    // An answer's "status": true, or a number other than 0.
    static bool isTrue(const QJsonValue& v);

    // Presents the notice page on the presenter and loads `address` in it. False when the address
    // is not a web address, the presenter is gone or already shows another screen: the caller goes
    // on as if the page had been closed.
    bool presentPage(const QString& address, const QString& title, bool shouldCancel,
                     UtilityInfoViewControllerDelegate* delegate);
    // Opens an address from an answer through the application; false when it is refused.
    static bool openAddress(const QString& address);

private:
    void finishRequest(bool timedOut);
    QString m_counterKey;
    QPointer<ui::ViewController> m_root;
    QPointer<UtilityInfoViewController> m_infoController;
    QPointer<QNetworkReply> m_reply;
    quint64 m_timeout = 0;
    bool m_noticeUp = false;
};
