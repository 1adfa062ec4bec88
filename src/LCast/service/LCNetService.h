#pragma once
// One request to the promotion server with a caller's tag, and the request side of the server
// protocol: the base address (primary or backup, both settings), the common query and the
// action parameters. Every key and value of a query is percent-encoded.
//
//   <base>/Loftboard/mobile.shtml?appId=..&appVersion=..&deviceMAC=..&deviceID=..&deviceType=1
//                                &language=..&country=..[&<key>=<value>...]
//
// Answers are UTF-8 JSON objects whose "status" tells success (see answerStatusIsTrue).
#include "LCast/service/LCDownloader.h"
#include "ui/DelegateRef.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QVariant>
#include <optional>

class LCNetService;

// All optional.
class LCNetServiceDelegate {
public:
    virtual ~LCNetServiceDelegate() = default;
    virtual void downloadServiceRequestDidReceiveData(LCNetService*, const QByteArray&, float) {}
    virtual void downloadServiceRequestDidFinishLoad(LCNetService*, const QByteArray&) {}
    virtual void downloadServiceRequestDidFailLoad(LCNetService*, const QByteArray&, const QString&) {}
};

// Parameters in the order they are appended.
using LCParams = QList<QPair<QString, QString>>;

namespace LCServerSettings {
// Settings (AppSettings) of the promotion server's base addresses; only http and https count.
inline constexpr const char* kServerURL = "LCastServerURL";
inline constexpr const char* kBackupServerURL = "LCastBackupServerURL";
// The store host of the library's review page.
inline constexpr const char* kReviewStoreHost = "LCastReviewStoreHost";
QString value(const char* key);
} // namespace LCServerSettings

class LCNetService : public QObject, public LCDownLoaderDelegate {
    Q_OBJECT
public:
    explicit LCNetService(QObject* parent = nullptr);
    ~LCNetService() override; // cancels a request still running

    // The base address (backup or primary) followed by the common query.
    static QString getCommonRequestStringComponent();
    // The address followed by "&key=value" for each parameter, in order.
    static QString url(const QString& address, const LCParams& params);
    // The common query followed by "&action=startMore".
    static QString getMoreAppRequestUrl();
    // The base address in use: the setting's address and "/Loftboard/mobile.shtml?".
    static QString baseAddress();
    static QString encode(const QString& value);

    void startWithUrl(const QString& url) { startWithUrl(url, LCDownloader::kDefaultTimeout); }
    void startWithUrl(const QString& url, double timeout);
    void cancel();

    LCDownloader* downloader() const { return m_downloader; }
    QVariant userInfo() const { return m_userInfo; }
    void setUserInfo(const QVariant& v) { m_userInfo = v; }
    LCNetServiceDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(LCNetServiceDelegate* d) { m_delegate = d; }
    bool downloadStarted() const { return m_downloadStarted; }

    // LCDownLoaderDelegate
    void requestDidReceiveData(LCDownloader*, const QByteArray& chunk, float progress) override;
    void requestDidFinishLoad(LCDownloader*, const QByteArray& data) override;
    void requestDidFailLoad(LCDownloader*, const QByteArray& data, const QString& reason) override;

private:
    LCDownloader* m_downloader;
    QVariant m_userInfo;
    ui::DelegateRef<LCNetServiceDelegate> m_delegate;
    bool m_downloadStarted = false;
};

// Answer rules. A request of the facade counts when "status" is present and reads as true (true,
// a non-zero number, or a text that reads as true); the more-apps list when its integer value is 1.
bool answerStatusIsTrue(const QJsonObject& answer);
// The integer reading of a JSON value: numbers truncated, texts by their leading digits, else 0.
int lcIntValue(const QJsonValue& v);
// The answer's JSON object; nothing when the bytes are not UTF-8 JSON text of an object.
std::optional<QJsonObject> parseAnswer(const QByteArray& bytes);
