#pragma once
// The Renren fake: the dialog at /oauth/authorize, the session key exchange at
// /renren_api/session_key and the REST server at /restserver.do (users.getInfo, photos.upload,
// friends.getAppFriends). It checks every REST call's signature on its own (MD5 of the sorted
// key=value pairs and the session secret), the session key, the API key, v=1.0 and format=JSON, and
// for photos.upload the "upload" part (no.jpg, image/jpeg, PNG bytes that decode).
#include "SnsFake.h"

namespace fakes {

class RenrenFake : public SnsFake {
    Q_OBJECT
public:
    explicit RenrenFake(QObject* parent = nullptr);

    QUrl authorizeUrl() const { return dialogUrl(); }
    QUrl sessionKeyUrl() const { return apiUrl(QStringLiteral("/renren_api/session_key")); }
    QUrl restServer() const { return apiUrl(QStringLiteral("/restserver.do")); }

    QString apiKey = QStringLiteral("0123456789abcdef0123456789abcdef");
    HttpResponse userInfoAnswer = scripted::json(200, R"([{"uid":300001,"name":"Renren User"}])");
    std::optional<HttpResponse> methodAnswer; // none: the method's own success answer
    bool answerSessionKey = true;

    int sessionKeyRequests() const { return m_keyRequests; }
    // MD5 of the sorted "key=value" pairs (sig left out) followed by the secret, written apart from
    // the client's.
    static QString expectedSignature(const QList<QPair<QString, QString>>& fields, const QString& secret);

private:
    HttpResponse rest(const HttpRequest& r);

    QHash<QString, QString> m_secrets; // session key -> secret
    int m_keyRequests = 0;
};

} // namespace fakes
