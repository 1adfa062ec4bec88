#pragma once
// A Flickr-shaped service on the loopback HTTP server, for the sharer's tests: the REST interface,
// the web authorisation page and the upload, all under baseUrl() (the sharer's web and API
// addresses both point there).
//
//   GET  /services/rest/    method=flickr.auth.getFrob        -> {"frob":{"_content":..},"stat":"ok"}
//                           method=flickr.auth.getToken frob=  -> {"auth":{"token":{"_content":..},
//                                                                 "perms":..,"user":{"nsid":..,"username":..}},"stat":"ok"}
//                           method=flickr.contacts.getList     -> {"contacts":{"contact":[{"nsid":..},..]},"stat":"ok"}
//   GET  /services/auth/    api_key, frob, perms, api_sig      -> an HTML page that sends the browser on to the
//                                                                 callback with ?frob=<the frob> (meta refresh)
//   POST /services/upload/  multipart: api_key, auth_token, description, api_sig, then the file "photo"
//                                                              -> <rsp stat="ok"><photoid>..</photoid></rsp>
//
// Every call's api_sig is checked with the fake's own code: MD5 in lower-case hex over the secret
// followed by every other parameter's name and value in ascending byte order of the names (the
// upload's file part excluded), over UTF-8. Failures come the way Flickr sends them, in a 200
// answer: {"stat":"fail","code":96,"message":"Invalid signature"} (REST) or
// <rsp stat="fail"><err code="96" msg="Invalid signature"/></rsp> (upload). A frob is good for one
// token, and only after the page has authorised it. Any path can be told to answer something else
// next, and the page can be told to send the browser back with another frob.
#include "LoopbackHttpServer.h"
#include "MultipartReader.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

namespace fakes {

class FlickrFake : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kRestPath = "/services/rest/";
    static constexpr const char* kAuthPath = "/services/auth/";
    static constexpr const char* kUploadPath = "/services/upload/";

    struct Received {
        QString path;
        HttpRequest request;
        QList<QPair<QString, QString>> params; // the query's pairs, or the multipart text parts, in order
        MultipartMessage multipart;            // uploads
        QString signatureInput;                // what the fake signed to check api_sig
        QString refusal;                       // why it was refused; empty when accepted
        QString value(const QString& name) const;
        QStringList names() const;
    };
    struct Upload {
        QString description;
        QString fileName;
        QByteArray contentType; // of the file part
        QByteArray data;
    };

    FlickrFake(const QString& apiKey, const QString& secret, const QString& callback, QObject* parent = nullptr);

    bool listen();
    QUrl baseUrl() const { return m_server.baseUrl(); }
    LoopbackHttpServer& server() { return m_server; }

    void answerNext(const QString& path, const HttpResponse& response) { m_next[path].append(response); }
    // The page sends the browser back with this frob instead of the one it authorised.
    void setCallbackFrob(const QString& frob) { m_callbackFrob = frob; }
    void setContacts(const QStringList& nsids) { m_contacts = nsids; }
    // Where the page sends the browser once it has authorised a frob.
    void setCallback(const QString& callback) { m_callback = callback; }

    const QList<Received>& received() const { return m_received; }
    QList<Received> receivedAt(const QString& path) const;
    const QList<Upload>& uploads() const { return m_uploads; }
    QStringList issuedTokens() const { return m_tokens.values(); }
    // A token as if a login had ended, for tests that start logged in.
    QString grantToken();
    static constexpr const char* kUserNsid = "12037949754@N01";
    static constexpr const char* kUserName = "panorama fan";

    // The fake's own signature rule.
    static QString signatureOf(const QString& secret, const QList<QPair<QString, QString>>& params, QString* input = nullptr);

private:
    HttpResponse handle(const QString& path, const HttpRequest& request);
    HttpResponse rest(Received& r);
    HttpResponse authPage(Received& r);
    HttpResponse upload(Received& r);
    bool checkSignature(Received& r, const QList<QPair<QString, QString>>& signedParams);

    QString m_apiKey, m_secret, m_callback;
    LoopbackHttpServer m_server;
    QHash<QString, QList<HttpResponse>> m_next;
    QList<Received> m_received;
    QList<Upload> m_uploads;
    QSet<QString> m_frobs;           // issued, not yet exchanged
    QSet<QString> m_authorisedFrobs; // authorised on the page
    QHash<QString, QString> m_tokens; // frob -> token
    QString m_callbackFrob;
    QStringList m_contacts{"35468159852@N01", "51035611243@N01"};
    int m_counter = 0;
};

} // namespace fakes
