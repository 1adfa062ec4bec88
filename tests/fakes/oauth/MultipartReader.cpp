/*
 * Cuts a form body into parts in one forward pass, from delimiter to delimiter, then splits each
 * part into header lines and content and reads its name and file name from the headers. The first
 * error ends the pass with `ok` still false, but parts read before it stay in the list, so `ok`
 * has to be checked before they are used. `ok` and `closed` are separate: a body that stops right
 * after a delimiter line is readable but not closed. The lookups by name work on the finished
 * message and pass over empty parts.
 */
#include "MultipartReader.h"

#include <QStringList>

namespace fakes {

namespace {

// name="value" or name=value from a Content-Disposition value; `found` tells whether it was there.
QString dispositionParameter(const QByteArray& value, const QByteArray& key, bool* found)
{
    *found = false;
    for (QByteArray item : value.split(';')) {
        item = item.trimmed();
        const qsizetype eq = item.indexOf('=');
        // Items without "=", such as the leading "form-data", drop out here. The whole key is
        // compared, so "filename" does not match "name"; `key` must be given in lower case.
        if (eq <= 0 || item.left(eq).trimmed().toLower() != key)
            continue;
        QByteArray v = item.mid(eq + 1).trimmed();
        // A lone quote both starts and ends with a quote, so the length test leaves it as it is.
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
            v = v.mid(1, v.size() - 2);
        *found = true;
        return QString::fromUtf8(v);
    }
    return {};
}

QByteArray boundaryOf(const QByteArray& contentType)
{
    // The search is done on a lower-cased copy, but the value is cut from the received bytes
    // because a boundary is case-sensitive. The 9 skips "boundary=".
    const qsizetype at = contentType.toLower().indexOf("boundary=");
    if (at < 0)
        return {};
    QByteArray b = contentType.mid(at + 9);
    const qsizetype semi = b.indexOf(';');
    if (semi >= 0)
        b = b.left(semi);
    b = b.trimmed();
    if (b.size() >= 2 && b.startsWith('"') && b.endsWith('"'))
        b = b.mid(1, b.size() - 2);
    return b;
}

} // namespace

QByteArray MultipartPart::header(const QByteArray& name) const
{
    for (const QByteArray& line : headerLines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// The pointer refers into `parts`, so it is good only while this message lives and its list is
// unchanged.
const MultipartPart* MultipartMessage::part(const QString& name) const
{
    for (const MultipartPart& p : parts)
        if (!p.isEmpty() && p.name == name)
            return &p;
    return nullptr;
}

QStringList MultipartMessage::names() const
{
    QStringList out;
    for (const MultipartPart& p : parts)
        if (!p.isEmpty())
            out.append(p.name);
    return out;
}

// The test is on hasFileName, not on the name's text, so a part with filename="" counts as a file
// and is left out.
QList<QPair<QString, QString>> MultipartMessage::fields() const
{
    QList<QPair<QString, QString>> out;
    for (const MultipartPart& p : parts)
        if (!p.isEmpty() && !p.hasFileName)
            out.append({p.name, QString::fromUtf8(p.content)});
    return out;
}

MultipartMessage MultipartMessage::parse(const QByteArray& body, const QByteArray& contentType)
{
    MultipartMessage m;
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data")) {
        m.error = QStringLiteral("Content-Type is not multipart/form-data: ") + QString::fromLatin1(contentType);
        return m;
    }
    m.boundary = boundaryOf(contentType);
    if (m.boundary.isEmpty()) {
        m.error = QStringLiteral("no boundary in the Content-Type");
        return m;
    }
    const QByteArray dashB = "--" + m.boundary;
    // Searching for later delimiters with their CR LF keeps those two bytes out of the content of
    // the part before.
    const QByteArray lineB = "\r\n" + dashB;

    qsizetype first = -1;
    for (qsizetype from = 0;;) {
        const qsizetype at = body.indexOf(dashB, from);
        if (at < 0)
            break;
        // A match in the middle of a line is still preamble. With boundary "x", the body "a--x",
        // CR LF, "--x" is refused at byte 1 and accepted at byte 6.
        if (at == 0 || (at >= 2 && body[at - 2] == '\r' && body[at - 1] == '\n')) {
            first = at;
            break;
        }
        from = at + 1;
    }
    if (first < 0) {
        m.error = QStringLiteral("no delimiter in the body");
        return m;
    }
    m.preamble = body.left(first);

    qsizetype pos = first + dashB.size();
    for (;;) {
        // Past the end mid() gives fewer than two bytes, so a body cut off right after the
        // boundary fails both tests and is reported as an error.
        if (body.mid(pos, 2) == "--") {
            m.closed = true;
            m.epilogue = body.mid(pos + 2);
            break;
        }
        if (body.mid(pos, 2) != "\r\n") {
            m.error = QStringLiteral("a delimiter at byte %1 is followed by neither CR LF nor \"--\"").arg(pos);
            return m;
        }
        pos += 2;
        const qsizetype next = body.indexOf(lineB, pos);
        if (next < 0) {
            if (pos != body.size()) {
                m.error = QStringLiteral("%1 bytes after the last delimiter are not ended by a delimiter")
                              .arg(body.size() - pos);
                return m;
            }
            break; // the body ends right after a delimiter line: no closing delimiter
        }
        const QByteArray raw = body.mid(pos, next - pos);
        MultipartPart part;
        // An empty part arises when CR LF and the next delimiter directly follow a delimiter line:
        // `next` equals `pos`, and the part is kept without headers or content.
        if (!raw.isEmpty()) {
            qsizetype headersEnd;
            qsizetype contentStart;
            // A part without headers begins with its blank line, which the search for a double CR
            // LF would miss.
            if (raw.startsWith("\r\n")) {
                headersEnd = 0;
                contentStart = 2;
            } else {
                // When nothing is found contentStart becomes 3, but the check below returns before
                // it is used.
                headersEnd = raw.indexOf("\r\n\r\n");
                contentStart = headersEnd + 4;
            }
            if (headersEnd < 0) {
                m.error = QStringLiteral("part %1 has no blank line after its headers").arg(m.parts.size() + 1);
                return m;
            }
            // Splitting an empty array gives one empty line, which would then be refused as
            // malformed, so a part without headers skips this.
            if (headersEnd > 0)
                part.headerLines = raw.left(headersEnd).split('\n');
            for (qsizetype i = 0; i < part.headerLines.size(); ++i) {
                QByteArray& line = part.headerLines[i];
                const bool last = i + 1 == part.headerLines.size();
                // Splitting at LF leaves a CR on each line but the last, whose CR LF was already
                // cut off with the blank line.
                if (!last && !line.endsWith('\r')) {
                    m.error = QStringLiteral("part %1 has a header line ended by a bare LF").arg(m.parts.size() + 1);
                    return m;
                }
                if (!last)
                    line.chop(1);
                if (line.indexOf(':') <= 0) {
                    m.error = QStringLiteral("part %1 has a malformed header line: ").arg(m.parts.size() + 1)
                        + QString::fromLatin1(line);
                    return m;
                }
            }
            part.content = raw.mid(contentStart);
            const QByteArray disposition = part.header("content-disposition");
            bool found = false;
            part.name = dispositionParameter(disposition, "name", &found);
            part.fileName = dispositionParameter(disposition, "filename", &part.hasFileName);
        }
        m.parts.append(part);
        // The 2 is the CR LF in front of the delimiter; `pos` lands just behind the boundary,
        // where the loop expects "--" or CR LF.
        pos = next + 2 + dashB.size();
    }
    m.ok = true;
    return m;
}

} // namespace fakes
