/*
 * Shared base of the login fakes: one server shows the dialog pages and a second one, over TLS,
 * takes the API calls that derived classes route. A dialog opening is checked and answered with a
 * form; submitting it issues a token and redirects with the result. Derived handlers then use
 * readCall, record and checkPicture on what the client sends with that token. Mismatches are
 * collected as faults rather than stopping the exchange, so one run can show several.
 */
#include "SnsFake.h"

#include "MultipartReader.h"

#include <QBuffer>
#include <QImageReader>

namespace fakes {

namespace {
// Also escapes double quotes, which keeps a state or redirect address from ending the attribute it
// is placed in.
QByteArray esc(const QString& s)
{
    return s.toHtmlEscaped().toUtf8();
}
HttpResponse html(const QByteArray& body)
{
    return HttpResponse{200, "text/html; charset=utf-8", body, {}, true};
}
} // namespace

// Splits at the first '=' only, so "k=a=b" gives the value "a=b"; a name without '=' gets an empty
// value. Order and repeated names are kept.
QList<QPair<QString, QString>> readForm(const QByteArray& body)
{
    QList<QPair<QString, QString>> out;
    for (const QByteArray& pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const int eq = pair.indexOf('=');
        QByteArray k = eq < 0 ? pair : pair.left(eq);
        QByteArray v = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Plus signs must become spaces before percent decoding: "1+2%2B3" reads as "1 2+3",
        // whereas the other order would lose the real plus.
        k.replace('+', ' ');
        v.replace('+', ' ');
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(k)), QString::fromUtf8(QByteArray::fromPercentEncoding(v))});
    }
    return out;
}

// The first of repeated fields wins. A missing field and an empty one both compare equal to an
// empty string; has() tells them apart.
QString ReceivedCall::field(const QString& n) const
{
    for (const auto& [k, v] : fields)
        if (k == n)
            return v;
    return {};
}

bool ReceivedCall::has(const QString& n) const
{
    return std::any_of(fields.begin(), fields.end(), [&](const auto& f) { return f.first == n; });
}

SnsFake::SnsFake(QString dialogPath, QString redirectPath, QObject* parent)
    : QObject(parent), m_dialogPath(std::move(dialogPath)), m_redirectPath(std::move(redirectPath))
{
    m_pages.route(m_dialogPath, [this](const HttpRequest& r) { return dialogPage(r); });
    m_pages.route(m_dialogPath + QStringLiteral("/submit"), [this](const HttpRequest& r) { return submit(r); });
    // A client is expected to take the result from the redirect's address without requesting it,
    // so arriving here counts as a fault.
    m_pages.route(m_redirectPath, [this](const HttpRequest&) {
        ++m_redirectLoads;
        fault(QStringLiteral("the redirect address was loaded"));
        return html("<html><body>Success</body></html>");
    });
    m_pages.route(QStringLiteral("/bait"), [this](const HttpRequest&) {
        ++m_baitLoads;
        return html("<html><head><title>Bait</title></head><body>Not the redirect</body></html>");
    });
}

bool SnsFake::start()
{
    // The API server is not started when the page server fails to listen.
    return m_pages.listen() && m_api.listenTls();
}

QStringList SnsFake::faults() const
{
    return m_faults + m_pages.protocolFaults() + m_api.protocolFaults();
}

// The class name keeps tokens of different fakes apart: serial 1 in FacebookFake gives
// "tok-FacebookFake-1".
QString SnsFake::newToken()
{
    return QStringLiteral("tok-%1-%2").arg(metaObject()->className()).arg(++m_serial).remove(QLatin1String("fakes::"));
}

QString SnsFake::issueToken()
{
    m_token = newToken();
    m_tokens << m_token;
    return m_token;
}

// Looks for every token issued so far, not just the latest. The query is decoded first, so percent
// encoding does not hide one.
void SnsFake::checkTarget(const HttpRequest& r)
{
    const QString target = r.path + QLatin1Char('?') + r.query.toString(QUrl::FullyDecoded);
    for (const QString& t : m_tokens)
        if (target.contains(t))
            fault(QStringLiteral("an access token in the address of ") + r.path);
}

// A call that is not a POST, or has another body type, comes back with no fields, so callers can
// go on with their own checks. Problems are noted as faults and never thrown or returned.
ReceivedCall SnsFake::readCall(const QString& name, const HttpRequest& r)
{
    checkTarget(r);
    ReceivedCall call;
    call.name = name;
    call.httpMethod = r.method;
    if (r.method != "POST") {
        fault(QStringLiteral("%1 sent as %2").arg(name, QString::fromLatin1(r.method)));
        return call;
    }
    const QByteArray type = r.header("content-type");
    if (type.startsWith("multipart/form-data")) {
        const MultipartMessage m = MultipartMessage::parse(r.body, type);
        if (!m.ok)
            fault(name + QStringLiteral(": ") + m.error);
        if (!m.closed || !m.preamble.isEmpty())
            fault(name + QStringLiteral(": a multipart body not framed as standard"));
        call.fields = m.fields();
        // With several file parts the last one is kept.
        for (const MultipartPart& p : m.parts)
            if (p.hasFileName)
                call.file = FormPart{p.name, p.fileName, true, p.header("content-type"), p.content};
    } else if (type.startsWith("application/x-www-form-urlencoded")) {
        call.fields = readForm(r.body);
    } else {
        fault(name + QStringLiteral(": a body of type ") + QString::fromLatin1(type));
    }
    return call;
}

QList<ReceivedCall> SnsFake::callsTo(const QString& name) const
{
    QList<ReceivedCall> out;
    for (const ReceivedCall& c : m_calls)
        if (c.name == name)
            out << c;
    return out;
}

// Without the named part it stops early and the picture kept from an earlier call stays. Otherwise
// the content is kept even when its name, type or leading bytes are wrong. A null fileName skips
// the name comparison, which FacebookFake uses.
void SnsFake::checkPicture(const ReceivedCall& call, const QString& part, const QString& fileName,
                           const QByteArray& contentType, const QByteArray& magic)
{
    if (!call.file || call.file->name != part) {
        fault(call.name + QStringLiteral(" without a picture part ") + part);
        return;
    }
    if ((!fileName.isNull() && call.file->fileName != fileName) || call.file->contentType != contentType)
        fault(QStringLiteral("%1: picture part named %2 declared %3")
                  .arg(call.name, call.file->fileName, QString::fromLatin1(call.file->contentType)));
    if (!call.file->content.startsWith(magic))
        fault(call.name + QStringLiteral(": the picture part is not of the expected encoding"));
    m_picture = call.file->content;
    QBuffer buffer(&m_picture);
    buffer.open(QIODevice::ReadOnly);
    // The reader is given no format name, so the bytes themselves decide, independent of the
    // declared content type.
    QImageReader reader(&buffer);
    if (!reader.canRead() || reader.size().isEmpty())
        fault(call.name + QStringLiteral(": the picture part does not read as a picture"));
}

HttpResponse SnsFake::dialogPage(const HttpRequest& r)
{
    // Stored before the checks, so a faulty opening is counted as well; the count also numbers the
    // session cookie below.
    m_openings.append(r.query);
    const auto q = [&](const char* k) { return r.query.queryItemValue(QLatin1String(k), QUrl::FullyDecoded); };
    if (!expectedClientId.isEmpty() && q("client_id") != expectedClientId)
        fault(QStringLiteral("dialog opened for client ") + q("client_id"));
    if (QUrl(q("redirect_uri")) != redirectUrl())
        fault(QStringLiteral("dialog opened with redirect ") + q("redirect_uri"));
    if (q("response_type") != QLatin1String("token"))
        fault(QStringLiteral("dialog opened without response_type=token"));
    // A null scope turns the check off, while an empty but non-null one demands that no scope be
    // sent.
    if (!expectedScope.isNull() && q("scope") != expectedScope)
        fault(QStringLiteral("dialog opened with scope ") + q("scope"));
    if (q("state").isEmpty())
        fault(QStringLiteral("dialog opened without state"));
    // The redirect address appears here only as an encoded query value, so a client that searches
    // addresses for it, rather than comparing them, can mistake this page for the redirect.
    const QByteArray bait = "/bait?next=" + QUrl::toPercentEncoding(redirectUrl().toString());
    HttpResponse page = html("<!DOCTYPE html><html><head><title>Log In</title></head><body>"
                "<form id=\"login\" method=\"post\" action=\"" + esc(m_dialogPath) + "/submit\">"
                "<input id=\"email\" name=\"email\" type=\"text\">"
                "<input id=\"pass\" name=\"pass\" type=\"password\">"
                "<input type=\"hidden\" name=\"state\" value=\"" + esc(q("state")) + "\">"
                "<input type=\"hidden\" name=\"redirect_uri\" value=\"" + esc(q("redirect_uri")) + "\">"
                "<input id=\"submit\" type=\"submit\" value=\"Log In\"></form>"
                "<a id=\"bait\" href=\"" + bait + "\">Help</a>"
                "</body></html>");
    page.headers.append({"Set-Cookie", "dialog_session=" + QByteArray::number(m_openings.size()) + "; Path=/"});
    return page;
}

HttpResponse SnsFake::submit(const HttpRequest& r)
{
    ++m_submitted;
    QHash<QString, QString> form;
    for (const auto& [k, v] : readForm(r.body))
        form.insert(k, v);
    // Any non-empty pair logs in. An empty one gets a page instead of a redirect, and no token is
    // issued.
    if (form.value(QStringLiteral("email")).isEmpty() || form.value(QStringLiteral("pass")).isEmpty())
        return html("<html><head><title>Log In</title></head><body>Wrong password</body></html>");
    QUrlQuery answer;
    // An error answer issues no token, so isIssued has nothing new to accept after a refused
    // login.
    if (!next.error.isEmpty()) {
        answer.addQueryItem(QStringLiteral("error"), next.error);
        if (!next.errorReason.isEmpty())
            answer.addQueryItem(QStringLiteral("error_reason"), next.errorReason);
    } else {
        answer.addQueryItem(QStringLiteral("access_token"), issueToken());
        if (!next.expiresIn.isNull())
            answer.addQueryItem(QStringLiteral("expires_in"), next.expiresIn);
    }
    // Echoes the state carried through the hidden form field unless the test sets another, even an
    // empty one.
    answer.addQueryItem(QStringLiteral("state"), next.state.value_or(form.value(QStringLiteral("state"))));
    QUrl to = next.redirectInstead.isEmpty() ? QUrl(form.value(QStringLiteral("redirect_uri"))) : next.redirectInstead;
    // The fragment is the usual place for a token response; it is set already encoded so that
    // escaped characters in the values survive.
    if (next.inQuery)
        to.setQuery(answer);
    else
        to.setFragment(answer.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    return HttpResponse{302, "text/plain", "moved", {{"Location", to.toEncoded()}}, true};
}

} // namespace fakes
