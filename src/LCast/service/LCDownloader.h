#pragma once
// One HTTP GET at a time for the promotion library, with its bytes, progress and outcome told to
// a delegate on the main thread. Only http and https addresses are fetched. A status of 400 or
// above is a failure ("Network status error!"), never a finished load, and so is an answer over
// fnd::answer_limit::kServiceAnswer (stopped there, with its text); the time-out counts on
// fnd::Clock, so tests can drive it.
#include "ui/DelegateRef.h"

#include <QNetworkReply>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;


class LCDownloader;

// All required.
class LCDownLoaderDelegate {
public:
    virtual ~LCDownLoaderDelegate() = default;
    virtual void requestDidReceiveData(LCDownloader* d, const QByteArray& chunk, float progress) = 0;
    virtual void requestDidFinishLoad(LCDownloader* d, const QByteArray& data) = 0;
    virtual void requestDidFailLoad(LCDownloader* d, const QByteArray& data, const QString& reason) = 0;
};

class LCDownloader : public QObject {
    Q_OBJECT
public:
    static constexpr double kDefaultTimeout = 20;
    // Reason texts of the failures the downloader finds itself.
    static const char* const kEmptyUrlReason;      // "--Requst url is empty--"
    static const char* const kNoConnectionReason;  // "--Create connection failed!--"
    static const char* const kStatusErrorReason;   // "Network status error!"
    static const char* const kTimedOutReason;      // "The request timed out."

    explicit LCDownloader(QObject* parent = nullptr);
    ~LCDownloader() override;

    LCDownLoaderDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(LCDownLoaderDelegate* d) { m_delegate = d; }

    void requestWithUrl(const QString& url, double timeout);
    void requestWithUrl(const QString& url) { requestWithUrl(url, kDefaultTimeout); }
    void downloadWithUrl(const QString& url) { requestWithUrl(url, kDefaultTimeout); }
    // Asks for the next page ("&page=%d&size=%d") when `more`, else for the first.
    void requestPaginationWithUrl(const QString& url, bool more);
    // Stops the running request; no callback follows.
    void cancel();
    void clean();

    bool isLoading() const { return m_isLoading; }
    float dowloadProgress() const { return m_progress; }
    QByteArray receivedData() const;
    int pageIndex() const { return m_pageIndex; }
    int pageSize() const { return m_pageSize; }
    int totalPageNumber() const { return m_totalPageNumber; }
    // The status of the running request's answer (0 before it arrives).
    int responseStatus() const { return m_status; }

    // The promotion library's network access, shared by its requests on the main thread.
    static QNetworkAccessManager* networkManager();
    // Lets a reply go: no more signals to `receiver`, stopped when still running, deleted later.
    static void dropReply(QNetworkReply* reply, QObject* receiver);

private:
    void fail(const QString& reason);
    void onMetaData();
    void onChunk(const QByteArray& chunk);
    void onFinished();
    void detach();

    ui::DelegateRef<LCDownLoaderDelegate> m_delegate;
    QPointer<QNetworkReply> m_reply;
    qint64 m_expectedLength = -1;
    int m_status = 0;
    bool m_isLoading = false;
    float m_progress = 0;
    int m_pageIndex = 0, m_pageSize = 0, m_totalPageNumber = 0;
    quint64 m_timer = 0;
};
