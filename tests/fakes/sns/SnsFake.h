#pragma once
// The ground of the Facebook, Renren and QZone fakes: a plain loopback server for the login dialog
// pages (the web view trusts no test authority) and a TLS loopback server for the service's API.
//
// The dialog page is a real login form. Submitting it answers with a redirect to the redirect
// address, carrying "access_token", "expires_in" and the "state" the dialog was opened with in the
// fragment (or what `next` scripts instead). The redirect address itself is a page on the same
// server that a client must never load; loading it is a fault. The page also links to a bait page
// whose query mentions the redirect address ("/bait?next=<redirect>").
//
// Every check a fake makes of what it received is a line in faults(); a test expects none. Among
// them: an issued token in any request target (path or query).
#include "LoopbackHttpServer.h"

#include <QImage>
#include <QStringList>
#include <QUrlQuery>

namespace fakes {

// The file part of a multipart body, as received.
struct FormPart {
    QString name;
    QString fileName;
    bool isFile = false;
    QByteArray contentType;
    QByteArray content;
};
// A form-encoded body's fields, decoded.
QList<QPair<QString, QString>> readForm(const QByteArray& body);

// What a service received in one call: its fields (form or multipart) and its file part, if any.
struct ReceivedCall {
    QString name; // REST method, graph path
    QByteArray httpMethod;
    QList<QPair<QString, QString>> fields;
    std::optional<FormPart> file;
    QString field(const QString& name) const;
    bool has(const QString& name) const;
};

class SnsFake : public QObject {
    Q_OBJECT
public:
    struct DialogAnswer {
        QString expiresIn = QStringLiteral("86400");
        QString error;            // non-empty: the redirect carries error (and error_reason)
        QString errorReason;
        std::optional<QString> state; // a state other than the dialog's
        bool inQuery = false;     // the answer in the redirect's query instead of its fragment
        QUrl redirectInstead;     // non-empty: redirect here instead of the redirect address
    };

    SnsFake(QString dialogPath, QString redirectPath, QObject* parent = nullptr);

    bool start();
    LoopbackHttpServer& pages() { return m_pages; }
    const LoopbackHttpServer& pages() const { return m_pages; }
    LoopbackHttpServer& api() { return m_api; }
    const LoopbackHttpServer& api() const { return m_api; }
    QUrl dialogUrl() const { return m_pages.baseUrl().resolved(QUrl(m_dialogPath)); }
    QUrl redirectUrl() const { return m_pages.baseUrl().resolved(QUrl(m_redirectPath)); }
    QUrl apiUrl(const QString& path) const { return m_api.baseUrl().resolved(QUrl(path)); }

    // The client id the dialog must be opened with, and the scope it must ask for.
    QString expectedClientId;
    QString expectedScope;
    DialogAnswer next;

    // What the dialog was opened with, one entry per opening.
    const QList<QUrlQuery>& dialogOpenings() const { return m_openings; }
    int loginsSubmitted() const { return m_submitted; }
    // The token the last login issued (each login issues a new one).
    QString issuedToken() const { return m_token; }
    // A token issued without the dialog, as one stored from an earlier login.
    QString issueToken();
    bool isIssued(const QString& token) const { return !token.isEmpty() && m_tokens.contains(token); }
    int redirectPageLoads() const { return m_redirectLoads; }
    int baitLoads() const { return m_baitLoads; }

    QStringList faults() const;
    void fault(const QString& what) { m_faults << what; }
    // Notes a fault when an issued token is in the request's target.
    void checkTarget(const HttpRequest& r);
    // Reads a POST's fields (form or multipart) into a call; a fault when it is not a POST.
    ReceivedCall readCall(const QString& name, const HttpRequest& r);
    // Every call received (readCall), and those of one name.
    const QList<ReceivedCall>& calls() const { return m_calls; }
    QList<ReceivedCall> callsTo(const QString& name) const;
    void record(const ReceivedCall& call) { m_calls.append(call); }
    // Checks the call's picture part: its name, file name (when given), declared type and the
    // first bytes of its encoding, and that its header reads as a picture. The picture becomes
    // lastPicture(), decoded when asked for (a whole decode here would hold up the thread that
    // the app under test shares with the fake).
    void checkPicture(const ReceivedCall& call, const QString& part, const QString& fileName,
                      const QByteArray& contentType, const QByteArray& magic);
    QImage lastPicture() const { return QImage::fromData(m_picture); }

protected:
    virtual QString newToken();

private:
    HttpResponse dialogPage(const HttpRequest& r);
    HttpResponse submit(const HttpRequest& r);

    LoopbackHttpServer m_pages;
    LoopbackHttpServer m_api;
    QString m_dialogPath;
    QString m_redirectPath;
    QList<QUrlQuery> m_openings;
    int m_submitted = 0;
    int m_redirectLoads = 0;
    int m_baitLoads = 0;
    QString m_token;
    QStringList m_tokens;
    QStringList m_faults;
    QList<ReceivedCall> m_calls;
    QByteArray m_picture;
    int m_serial = 0;
};

} // namespace fakes
