#pragma once
// The Facebook fake: the dialog at /dialog/oauth, graph "me" and the REST methods photos.upload,
// stream.publish, friends.getAppUsers and auth.expireSession under /method/ on the API server.
// It checks the token (graph: "Authorization: OAuth <token>"; REST: access_token in the body),
// format=json, the POST method, and for photos.upload the picture part (name "picture", declared
// image/png, JPEG bytes that decode).
// Its page server also serves /cached, a page the service lets a browser keep for an hour
// ("Cache-Control: private, max-age=3600"), and counts the requests that reach it.
#include "SnsFake.h"

#include <QJsonDocument>

namespace fakes {

class FacebookFake : public SnsFake {
    Q_OBJECT
public:
    explicit FacebookFake(QObject* parent = nullptr);

    QUrl dialogBase() const { return pages().baseUrl().resolved(QUrl(QStringLiteral("/dialog/"))); }
    QUrl graphBase() const { return apiUrl(QStringLiteral("/")); }
    QUrl restBase() const { return apiUrl(QStringLiteral("/method/")); }

    // Answers, replaceable by a test.
    HttpResponse meAnswer = scripted::json(200, R"({"id":"100001","name":"Fake User"})");
    std::optional<HttpResponse> methodAnswer; // none: each method's own success answer
    QStringList friends = {QStringLiteral("200001"), QStringLiteral("200002")};

    int meRequests() const { return m_me; }
    QUrl cachedPageUrl() const { return pages().baseUrl().resolved(QUrl(QStringLiteral("/cached"))); }
    int cachedPageRequests() const { return m_cachedPage; }

private:
    HttpResponse method(const QString& name, const HttpRequest& r);

    int m_me = 0;
    int m_cachedPage = 0;
};

} // namespace fakes
