/*
 * Accepts form and multipart posts over TLS, checks the account named in the fields, and keeps the
 * posts that pass. Both routes lead to handle(), which turns either body format into one list of
 * fields, so that authenticate() and write() look values up in the same way. Those two set the
 * refusal in the record and build the answer, and the record is stored after them. There is no
 * session: email and password are checked anew on each call.
 */
#include "TumblrFake.h"

#include <QUrl>

namespace fakes {

namespace {
HttpResponse text(int status, const QByteArray& body)
{
    HttpResponse r;
    r.status = status;
    r.contentType = "text/plain";
    r.body = body;
    return r;
}

// "+" is replaced before percent-decoding, so that an encoded plus survives: "a+b%2Bc" becomes "a
// b+c". The other order would turn both into spaces.
QByteArray formDecode(QByteArray v)
{
    v.replace('+', ' ');
    return QByteArray::fromPercentEncoding(v);
}
} // namespace

// The first field of that name wins, and a missing field gives an empty string. Use names() to
// tell a missing field from an empty one.
QString TumblrFake::Received::value(const QString& name) const
{
    for (const auto& f : fields)
        if (f.first == name)
            return f.second;
    return QString();
}

QStringList TumblrFake::Received::names() const
{
    QStringList out;
    for (const auto& f : fields)
        out << f.first;
    return out;
}

// Routes are set up here, so listen() just has to open the port. The lambda copies p, which does
// not outlive the loop turn.
TumblrFake::TumblrFake(QObject* parent) : QObject(parent)
{
    for (const char* path : {kAuthenticatePath, kWritePath}) {
        const QString p = QString::fromLatin1(path);
        m_server.route(p, [this, p](const HttpRequest& request) { return handle(p, request); });
    }
}

bool TumblrFake::listen() { return m_server.listenTls(); }

QList<TumblrFake::Received> TumblrFake::receivedAt(const QString& path) const
{
    QList<Received> out;
    for (const Received& r : m_received)
        if (r.path == path)
            out << r;
    return out;
}

// Keeps the order of the fields and any repeated names. "a=b=c" is split at the first "=" into "a"
// and "b=c", and a pair without "=" gets an empty value.
TumblrFake::Fields TumblrFake::decodeForm(const QByteArray& body)
{
    Fields out;
    // Splitting an empty body would still give one empty piece, and so a field without a name.
    if (body.isEmpty())
        return out;
    for (const QByteArray& pair : body.split('&')) {
        const int eq = pair.indexOf('=');
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        out.append({QString::fromUtf8(formDecode(name)), QString::fromUtf8(formDecode(value))});
    }
    return out;
}

HttpResponse TumblrFake::handle(const QString& path, const HttpRequest& request)
{
    Received r;
    r.path = path;
    r.request = request;
    const QByteArray type = request.header("content-type");
    if (type.startsWith("multipart/form-data")) {
        r.isMultipart = true;
        r.multipart = MultipartMessage::parse(request.body, type);
        // Copied into the common list so that knownAccount() and write() need not know which
        // format was sent.
        for (const auto& f : r.multipart.fields())
            r.fields.append(f);
    } else {
        r.fields = decodeForm(request.body);
    }
    HttpResponse answer;
    if (request.method != "POST")
        r.refusal = QStringLiteral("not a POST");
    if (r.refusal.isEmpty())
        answer = path == QLatin1String(kAuthenticatePath) ? authenticate(r) : write(r);
    else
        answer = text(400, r.refusal.toUtf8());
    // The scripted answer is put in after the handler has run, so it changes what the client sees
    // but not what was stored. A valid post answered with a scripted error is still in m_posts.
    if (!m_next.value(path).isEmpty())
        answer = m_next[path].takeFirst();
    m_received.append(r);
    return answer;
}

// The contains() test matters for unknown emails: value() would give an empty password for them,
// which a request without a password would match.
bool TumblrFake::knownAccount(const Received& r) const
{
    const QString email = r.value(QStringLiteral("email"));
    return m_accounts.contains(email) && m_accounts.value(email) == r.value(QStringLiteral("password"));
}

HttpResponse TumblrFake::authenticate(Received& r)
{
    // Login is taken as a plain form; a multipart login is refused even when the credentials are
    // right.
    if (r.isMultipart || !knownAccount(r)) {
        r.refusal = QStringLiteral("invalid credentials");
        return text(403, "Invalid credentials.");
    }
    return text(200, "<tumblr><user/></tumblr>");
}

HttpResponse TumblrFake::write(Received& r)
{
    if (!knownAccount(r)) {
        r.refusal = QStringLiteral("invalid credentials");
        return text(403, "Invalid credentials.");
    }
    Post post;
    post.fields = r.fields;
    post.type = r.value(QStringLiteral("type"));
    if (r.isMultipart) {
        const MultipartMessage& m = r.multipart;
        const MultipartPart* data = m.part(QStringLiteral("data"));
        // The order matters: the layout checks mean something only once the body could be parsed.
        // The first failure is the one reported.
        if (!m.ok)
            r.refusal = QStringLiteral("unreadable multipart body: ") + m.error;
        else if (m.preamble != "\r\n")
            r.refusal = QStringLiteral("the body does not begin with CR LF and the delimiter");
        else if (!m.closed || m.epilogue != "\r\n")
            r.refusal = QStringLiteral("the body does not end with the closing delimiter and CR LF");
        else if (post.type != QLatin1String("photo"))
            r.refusal = QStringLiteral("a multipart post that is not a photo");
        else if (!data || !data->hasFileName || &m.parts.last() != data)
            r.refusal = QStringLiteral("no file part \"data\" at the end");
        if (r.refusal.isEmpty()) {
            post.data = data->content;
            post.fileName = data->fileName;
            post.transferEncoding = data->header("Content-Transfer-Encoding");
        }
    } else if (post.type == QLatin1String("regular")) {
        // Looks for the field's name and not its value, so a post with an empty body passes.
        if (!r.names().contains(QStringLiteral("body")))
            r.refusal = QStringLiteral("a regular post without body");
    } else if (post.type == QLatin1String("link")) {
        if (!QUrl(r.value(QStringLiteral("url")), QUrl::StrictMode).isValid())
            r.refusal = QStringLiteral("a link post without a valid url");
    } else {
        // A photo sent as a plain form also ends here, since photos are handled in the multipart
        // branch.
        r.refusal = QStringLiteral("unknown post type");
    }
    if (!r.refusal.isEmpty())
        return text(400, r.refusal.toUtf8());
    // Reached with no refusal, so m_posts holds accepted posts alone. The answer is the bare id,
    // counted after the append: 1001 for the first post.
    m_posts.append(post);
    return text(201, QByteArray::number(1000 + m_posts.size()));
}

} // namespace fakes
