#include "SnsFake.h"

namespace fakes {

namespace {
QByteArray esc(const QString& s)
{
    return s.toHtmlEscaped().toUtf8();
}
HttpResponse html(const QByteArray& body)
{
    return HttpResponse{200, "text/html; charset=utf-8", body, {}, true};
}
} // namespace

QList<QPair<QString, QString>> readForm(const QByteArray& body)
{
    QList<QPair<QString, QString>> out;
    for (const QByteArray& pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const int eq = pair.indexOf('=');
        QByteArray k = eq < 0 ? pair : pair.left(eq);
        QByteArray v = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        k.replace('+', ' ');
        v.replace('+', ' ');
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(k)), QString::fromUtf8(QByteArray::fromPercentEncoding(v))});
    }
    return out;
}

QList<FormPart> readMultipart(const QByteArray& body, const QByteArray& contentType, QString* error)
{
    const auto failed = [&](const QString& why) {
        *error = why;
        return QList<FormPart>();
    };
    const int b = contentType.indexOf("boundary=");
    if (!contentType.startsWith("multipart/form-data") || b < 0)
        return failed(QStringLiteral("not multipart/form-data: ") + QString::fromLatin1(contentType));
    QByteArray boundary = contentType.mid(b + 9);
    if (boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delim = "--" + boundary;
    if (!body.startsWith(delim))
        return failed(QStringLiteral("the body does not start with its boundary"));
    QList<FormPart> parts;
    qsizetype pos = delim.size();
    while (true) {
        if (body.mid(pos, 2) == "--")
            break; // the closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return failed(QStringLiteral("a delimiter not followed by CR LF"));
        pos += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        const qsizetype next = body.indexOf("\r\n" + delim, pos);
        if (headEnd < 0 || next < 0 || headEnd > next)
            return failed(QStringLiteral("a part without its headers or its end"));
        FormPart part;
        for (const QByteArray& line : body.mid(pos, headEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            const QByteArray lower = l.toLower();
            if (lower.startsWith("content-disposition:")) {
                const auto quoted = [&](const QByteArray& key) -> std::optional<QString> {
                    const qsizetype at = l.indexOf("; " + key + "=\"");
                    if (at < 0)
                        return std::nullopt;
                    const qsizetype start = at + key.size() + 4;
                    return QString::fromUtf8(l.mid(start, l.indexOf('"', start) - start));
                };
                part.name = quoted("name").value_or(QString());
                if (auto f = quoted("filename")) {
                    part.isFile = true;
                    part.fileName = *f;
                }
            } else if (lower.startsWith("content-type:")) {
                part.contentType = l.mid(13).trimmed();
            }
        }
        part.content = body.mid(headEnd + 4, next - headEnd - 4);
        parts.append(part);
        pos = next + 2 + delim.size();
    }
    return parts;
}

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
    return m_pages.listen() && m_api.listenTls();
}

QStringList SnsFake::faults() const
{
    return m_faults + m_pages.protocolFaults() + m_api.protocolFaults();
}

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

void SnsFake::checkTarget(const HttpRequest& r)
{
    const QString target = r.path + QLatin1Char('?') + r.query.toString(QUrl::FullyDecoded);
    for (const QString& t : m_tokens)
        if (target.contains(t))
            fault(QStringLiteral("an access token in the address of ") + r.path);
}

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
        QString error;
        const QList<FormPart> parts = readMultipart(r.body, type, &error);
        if (!error.isEmpty())
            fault(name + QStringLiteral(": ") + error);
        for (const FormPart& p : parts) {
            if (p.isFile)
                call.file = p;
            else
                call.fields.append({p.name, QString::fromUtf8(p.content)});
        }
    } else if (type.startsWith("application/x-www-form-urlencoded")) {
        call.fields = readForm(r.body);
    } else {
        fault(name + QStringLiteral(": a body of type ") + QString::fromLatin1(type));
    }
    return call;
}

HttpResponse SnsFake::dialogPage(const HttpRequest& r)
{
    m_openings.append(r.query);
    const auto q = [&](const char* k) { return r.query.queryItemValue(QLatin1String(k), QUrl::FullyDecoded); };
    if (!expectedClientId.isEmpty() && q("client_id") != expectedClientId)
        fault(QStringLiteral("dialog opened for client ") + q("client_id"));
    if (QUrl(q("redirect_uri")) != redirectUrl())
        fault(QStringLiteral("dialog opened with redirect ") + q("redirect_uri"));
    if (q("response_type") != QLatin1String("token"))
        fault(QStringLiteral("dialog opened without response_type=token"));
    if (!expectedScope.isNull() && q("scope") != expectedScope)
        fault(QStringLiteral("dialog opened with scope ") + q("scope"));
    if (q("state").isEmpty())
        fault(QStringLiteral("dialog opened without state"));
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
    if (form.value(QStringLiteral("email")).isEmpty() || form.value(QStringLiteral("pass")).isEmpty())
        return html("<html><head><title>Log In</title></head><body>Wrong password</body></html>");
    QUrlQuery answer;
    if (!next.error.isEmpty()) {
        answer.addQueryItem(QStringLiteral("error"), next.error);
        if (!next.errorReason.isEmpty())
            answer.addQueryItem(QStringLiteral("error_reason"), next.errorReason);
    } else {
        answer.addQueryItem(QStringLiteral("access_token"), issueToken());
        if (!next.expiresIn.isNull())
            answer.addQueryItem(QStringLiteral("expires_in"), next.expiresIn);
    }
    answer.addQueryItem(QStringLiteral("state"), next.state.value_or(form.value(QStringLiteral("state"))));
    QUrl to = next.redirectInstead.isEmpty() ? QUrl(form.value(QStringLiteral("redirect_uri"))) : next.redirectInstead;
    if (next.inQuery)
        to.setQuery(answer);
    else
        to.setFragment(answer.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    return HttpResponse{302, "text/plain", "moved", {{"Location", to.toEncoded()}}, true};
}

} // namespace fakes
