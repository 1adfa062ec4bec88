#pragma once
// The Facebook fake: the dialog at /dialog/oauth, graph "me" and the REST methods photos.upload,
// stream.publish, friends.getAppUsers and auth.expireSession under /method/ on the API server.
// It checks the token (graph: "Authorization: OAuth <token>"; REST: access_token in the body),
// format=json, the POST method, and for photos.upload the picture part (name "picture", declared
// image/png, JPEG bytes that decode).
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

private:
    HttpResponse method(const QString& name, const HttpRequest& r);

    int m_me = 0;
};

} // namespace fakes
