/*
 * Builds the signed request for Tencent Weibo and decides where its OAuth fields go. The
 * constructor fixes timestamp and nonce, and setMethod() and setBUpload() both recompute the
 * placement through place(), so they may be called in either order before prepare().
 */
#include "QQMutableURLRequest.h"

#include <QRandomGenerator>

QQMutableURLRequest::QQMutableURLRequest(const QUrl& url, const oauth::Consumer& consumer,
                                         const std::optional<oauth::Token>& token,
                                         oauth::SignatureMethod signatureMethod, const QByteArray& method)
    : oauth::Request(url, consumer, token.value_or(oauth::Token{}))
{
    setSignatureMethod(signatureMethod);
    // The signer's clock (tests may set it), cut to the service's width; the service's own nonce.
    setTimestamp(timestampFor(timestamp().toLongLong()));
    setNonce(nonceFor(QRandomGenerator::global()->generate()));
    setMethod(method);
}

void QQMutableURLRequest::setMethod(const QByteArray& method)
{
    oauth::Request::setMethod(method);
    place();
}

void QQMutableURLRequest::setBUpload(bool upload)
{
    m_bUpload = upload;
    place();
}

void QQMutableURLRequest::place()
{
    if (method() == "GET")
        setPlacement(Placement::Query);
    else if (method() == "POST" && !m_bUpload)
        setPlacement(Placement::FormBody);
    else
        setPlacement(Placement::None);
}

// For example, 10000000 leaves 123401 after the modulo and gives "246801".
QString QQMutableURLRequest::nonceFor(quint32 r) { return QString::number(r % 9876599u + 123400u); }

QString QQMutableURLRequest::timestampFor(qint64 secondsSince1970)
{
    return QString::number(static_cast<qint32>(secondsSince1970));
}
