#pragma once
// A Tumblr-shaped e-mail-and-password interface on the loopback HTTPS server (the tests' own
// authority; clients trust it with testsupport::trustTestCa), for the sharer's tests.
//
//   POST /api/authenticate  form body email, password        -> 200 for a known account, else 403
//   POST /api/write         form body (regular and link posts) or a multipart body (photo posts)
//                           with email and password          -> 201 "<post id>" for a known account,
//                                                               403 for a wrong one, 400 for a post
//                                                               it cannot read
//
// Form bodies are decoded the way a web server decodes application/x-www-form-urlencoded ("+" is
// a blank, "%XX" a byte, "&" and "=" separate), so a value the client did not encode arrives
// changed. Multipart bodies are read byte by byte (fakes::MultipartMessage) and must be framed the
// way the service's own clients frame them: a CR LF before the first delimiter, the closing
// delimiter with its CR LF last, text parts before the file part "data". Whatever a path received
// is recorded with the reason it was refused, if it was. Any path can be told to answer something
// else next.
#include "LoopbackHttpServer.h"
#include "MultipartReader.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QStringList>

namespace fakes {

class TumblrFake : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kAuthenticatePath = "/api/authenticate";
    static constexpr const char* kWritePath = "/api/write";

    using Fields = QList<QPair<QString, QString>>;

    struct Received {
        QString path;
        HttpRequest request;
        Fields fields;               // the form body's pairs, or the multipart text parts, in order
        bool isMultipart = false;
        MultipartMessage multipart;  // for multipart bodies
        QString refusal;             // why the service refused it; empty when accepted
        QString value(const QString& name) const;
        QStringList names() const;
    };

    struct Post {
        QString type;      // regular, link, photo
        Fields fields;
        QByteArray data;   // the photo's bytes
        QString fileName;
        QByteArray transferEncoding; // the file part's Content-Transfer-Encoding line
    };

    explicit TumblrFake(QObject* parent = nullptr);

    bool listen(); // over TLS
    QUrl baseUrl() const { return m_server.baseUrl(); }
    LoopbackHttpServer& server() { return m_server; }

    void addAccount(const QString& email, const QString& password) { m_accounts.insert(email, password); }
    void answerNext(const QString& path, const HttpResponse& response) { m_next[path].append(response); }

    const QList<Received>& received() const { return m_received; }
    QList<Received> receivedAt(const QString& path) const;
    const QList<Post>& posts() const { return m_posts; }

    // application/x-www-form-urlencoded, as a web server reads it.
    static Fields decodeForm(const QByteArray& body);

private:
    HttpResponse handle(const QString& path, const HttpRequest& request);
    HttpResponse authenticate(Received& r);
    HttpResponse write(Received& r);
    bool knownAccount(const Received& r) const;

    LoopbackHttpServer m_server;
    QHash<QString, QString> m_accounts;
    QHash<QString, QList<HttpResponse>> m_next;
    QList<Received> m_received;
    QList<Post> m_posts;
};

} // namespace fakes
