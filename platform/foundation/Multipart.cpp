/*
 * Collects form parts in the order they are added and joins them into one byte array on request.
 * The add methods only store header lines and content; body() writes the delimiters between them,
 * so it can be called again after more parts are added. The framing decides the bytes around the
 * parts and the wording of the disposition lines.
 */
#include "Multipart.h"

#include <QUuid>

namespace fnd {

MultipartBody::MultipartBody(QByteArray boundary) : MultipartBody(std::move(boundary), Framing{}) {}

MultipartBody::MultipartBody(QByteArray boundary, Framing framing)
    : m_boundary(std::move(boundary)), m_framing(std::move(framing))
{
}

QByteArray MultipartBody::uuidBoundary(const QByteArray& prefix)
{
    // Only the UUID is upper-cased; the prefix keeps its case.
    return prefix + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
}

QByteArray MultipartBody::contentType() const { return "multipart/form-data; boundary=" + m_boundary; }

QByteArray MultipartBody::disposition(const QString& name) const
{
    return m_framing.dispositionWord + ": form-data; name=\"" + name.toUtf8() + '"';
}

void MultipartBody::addField(const QString& name, const QString& value) { addField(name, value.toUtf8()); }

void MultipartBody::addField(const QString& name, const QByteArray& value)
{
    m_parts.append(Part{{disposition(name)}, value});
}

void MultipartBody::addFile(const QString& name, const QString& fileName, const QList<QByteArray>& headerLines,
                            const QByteArray& data)
{
    Part part;
    part.headerLines.append(disposition(name) + m_framing.filenameSeparator + "filename=\"" + fileName.toUtf8() + '"');
    part.headerLines += headerLines;
    part.content = data;
    m_parts.append(part);
}

QByteArray MultipartBody::body() const
{
    static const QByteArray crlf = "\r\n";
    const QByteArray delimiter = "--" + m_boundary;
    qsizetype size = 64;
    for (const Part& p : m_parts) {
        // The 8 covers the line breaks around a part: before the delimiter, after it and after the
        // headers, 6 bytes at most. The total is only a reservation, and the array still grows if
        // the ending needs more.
        size += p.content.size() + delimiter.size() + 8;
        for (const QByteArray& h : p.headerLines)
            size += h.size() + 2;
    }
    QByteArray out;
    out.reserve(size);
    if (m_framing.leadingCrlf)
        out += crlf;
    // With no parts the closing delimiter is written whatever ending is chosen.
    if (m_parts.isEmpty())
        return out + delimiter + "--" + crlf;
    bool first = true;
    for (const Part& p : m_parts) {
        // The CRLF before a delimiter is written here, not after the content, so the content is
        // not seen as ending in a line break of its own.
        if (!first)
            out += crlf;
        first = false;
        out += delimiter + crlf;
        for (const QByteArray& h : p.headerLines)
            out += h + crlf;
        out += crlf;
        out += p.content;
    }
    switch (m_framing.ending) {
    case Ending::Close: out += crlf + delimiter + "--" + crlf; break;
    case Ending::OpenDelimiter: out += crlf + delimiter + crlf; break;
    case Ending::TwoDelimiters: out += crlf + delimiter + crlf + crlf + delimiter + crlf; break;
    }
    return out;
}

} // namespace fnd
