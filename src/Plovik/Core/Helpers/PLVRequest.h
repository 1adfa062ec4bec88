#pragma once
// A plain asynchronous HTTP request with one completion hook, for calls that need no OAuth signing
// (the Tumblr sharer, URL shortening, place search).
//
// Contract:
// - Main thread only; the connection's events arrive on the main event loop.
// - The request does not own its delegate: the completion is tied to the delegate object and is
//   not run once that object is gone. Its owner keeps the request alive while it runs (a sharer
//   keeps it in its `request` field); deleting a running request, or cancel(), stops it silently.
// - Each start() ends in exactly one completion (unless cancelled): after the whole body arrived,
//   after a failure of the connection, or when nothing arrived for timeout() seconds (90 by
//   default). The hook then reads success(), statusCode(), headers(), data() and getResult().
// - success() is true only for a status of 200 or 201 whose body arrived whole: a connection that
//   breaks after such a status is a failure (the data received so far stays readable).
// - An answer over fnd::answer_limit::kServiceAnswer is stopped there: a failure whose
//   connectionError() says so, with no data.
// - The method applies whether or not there is a body: "POST" with no params goes out as a POST
//   with an empty body. An empty method means GET.
// - TLS certificates are verified; there is no way to turn that off.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

#include <QNetworkReply>
class QNetworkAccessManager;

class PLVRequest : public QObject {
    Q_OBJECT
public:
    using FinishedSelector = std::function<void(PLVRequest*)>;
    static constexpr double kDefaultTimeout = 90.0;

    // params: the body, already encoded by the caller (form-encoded with PLVEncode); a null string
    // for no body. delegate: the object the completion belongs to (not retained; may be null, then
    // the completion runs as long as the request lives).
    PLVRequest(const QUrl& url, const QString& params, QObject* delegate, FinishedSelector isFinishedSelector,
               const QString& method, bool autostart, QObject* parent = nullptr);
    ~PLVRequest() override;

    // Sends the request (again, when called after a completion: a new response replaces the old).
    void start();
    // Stops the connection and forgets the delegate: no completion is delivered.
    void cancel();
    bool isRunning() const { return m_reply != nullptr; }

    // The response body as UTF-8, made on first call and kept; a null string when it is not UTF-8.
    QString getResult();

    QUrl url() const { return m_url; }
    void setUrl(const QUrl& u) { m_url = u; }
    QString params() const { return m_params; }
    void setParams(const QString& p) { m_params = p; }
    // Raw bytes sent as the body in place of params (a multipart body with a picture); the caller
    // sets the Content-Type header field. A null array goes back to params.
    QByteArray bodyData() const { return m_bodyData; }
    void setBodyData(const QByteArray& body) { m_bodyData = body; }
    QString method() const { return m_method; }
    void setMethod(const QString& m) { m_method = m; }
    // When set, these are the request's header fields.
    const QHash<QByteArray, QByteArray>& headerFields() const { return m_headerFields; }
    void setHeaderFields(const QHash<QByteArray, QByteArray>& h) { m_headerFields = h; }
    QObject* delegate() const { return m_delegate; }
    void setDelegate(QObject* d, FinishedSelector s) { m_delegate = d; m_hasDelegate = d != nullptr; m_selector = std::move(s); }

    // The inactivity time-out of this request, in seconds.
    double timeout() const { return m_timeout; }
    void setTimeout(double seconds) { m_timeout = seconds; }
    // The time-out new requests start with (tests shorten it); <= 0 goes back to 90 s.
    static void setDefaultTimeout(double seconds);
    static double defaultTimeout();

    // After completion.
    bool success() const { return m_success; }
    bool hasResponse() const { return m_statusCode != 0; }
    int statusCode() const { return m_statusCode; } // 0 when no response arrived
    // The response header fields, names as sent.
    const QHash<QString, QString>& headers() const { return m_headers; }
    const QByteArray& data() const { return m_data; }
    // What went wrong with the connection (empty when it completed).
    QString connectionError() const { return m_connectionError; }

    // The manager every request uses (tests may add their CA to its TLS configuration).
    static QNetworkAccessManager* networkAccessManager();

private:
    void finish();
    QUrl m_url;
    QString m_params;
    QByteArray m_bodyData;
    QString m_method;
    QHash<QByteArray, QByteArray> m_headerFields;
    QPointer<QObject> m_delegate;
    bool m_hasDelegate = false;
    FinishedSelector m_selector;
    double m_timeout;
    QPointer<QNetworkReply> m_reply;
    QHash<QString, QString> m_headers;
    QByteArray m_data;
    QString m_result;
    bool m_resultMade = false;
    bool m_success = false;
    int m_statusCode = 0;
    QString m_connectionError;
};
