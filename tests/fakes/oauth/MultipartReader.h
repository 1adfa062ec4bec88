#pragma once
// Reads a multipart/form-data body byte by byte, the way the fakes check what they received: it
// keeps what comes before the first delimiter, every part between two delimiters (also an empty
// one), whether the body ends with the closing delimiter, and what follows it. It never guesses:
// a delimiter not followed by CR LF or "--", a part without the blank line after its headers, or
// bytes after the last delimiter that no delimiter ends, make the body unreadable, with the reason.
//
// With B the boundary, a delimiter is "--" B at the very start of the body or after CR LF; the
// CR LF before a delimiter belongs to it, not to the part before.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace fakes {

struct MultipartPart {
    QList<QByteArray> headerLines; // as received, without CR LF
    QByteArray content;
    QString name;     // from Content-Disposition (any case), empty when absent
    QString fileName; // likewise; a part with a file name is a file, not a field
    bool hasFileName = false;

    // The value of the first header line with that name (any case), trimmed; empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool isEmpty() const { return headerLines.isEmpty() && content.isEmpty(); }
};

struct MultipartMessage {
    bool ok = false;
    QString error;
    QByteArray boundary;
    QByteArray preamble; // bytes before the first "--" B (CR LF included)
    QList<MultipartPart> parts;
    bool closed = false; // ended with "--" B "--"
    QByteArray epilogue; // bytes after the closing delimiter

    // The first part with that name, or nullptr.
    const MultipartPart* part(const QString& name) const;
    // Names of the non-empty parts, in order.
    QStringList names() const;
    // Every part without a file name, as (name, UTF-8 value), in order.
    QList<QPair<QString, QString>> fields() const;

    // `contentType` is the request's Content-Type header (multipart/form-data; boundary=...).
    static MultipartMessage parse(const QByteArray& body, const QByteArray& contentType);
};

} // namespace fakes
