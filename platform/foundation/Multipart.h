#pragma once
// A multipart/form-data body, written byte for byte in the framing a service expects.
//
// The body is a list of parts, each some header lines and its content. With the boundary B and
// CRLF for carriage return and line feed, it is written as
//
//     [CRLF when leadingCrlf] "--" B CRLF part1 CRLF "--" B CRLF part2 ... <ending>
//
// where a part is its header lines, each followed by CRLF, then CRLF and the content, and
// <ending> after the last part is one of
//     Close            CRLF "--" B "--" CRLF     (the standard closing delimiter)
//     OpenDelimiter    CRLF "--" B CRLF          (a delimiter line and no closing delimiter)
//     TwoDelimiters    CRLF "--" B CRLF CRLF "--" B CRLF
//
// The header line of a field is  <dispositionWord>: form-data; name="<name>"  and that of a file
// adds  <filenameSeparator>filename="<file name>"  and then the file's own header lines
// (Content-Type: image/jpeg, ...), written as given.
#include <QByteArray>
#include <QList>
#include <QString>

namespace fnd {

class MultipartBody {
public:
    enum class Ending { Close, OpenDelimiter, TwoDelimiters };
    struct Framing {
        bool leadingCrlf = false;
        Ending ending = Ending::Close;
        QByteArray dispositionWord = "Content-Disposition";
        QByteArray filenameSeparator = "; ";
    };
    struct Part {
        QList<QByteArray> headerLines;
        QByteArray content;
    };

    explicit MultipartBody(QByteArray boundary);
    MultipartBody(QByteArray boundary, Framing framing);

    // "Boundary-" followed by a new UUID in upper-case hex digits and hyphens (36 characters).
    static QByteArray uuidBoundary(const QByteArray& prefix = "Boundary-");

    const QByteArray& boundary() const { return m_boundary; }
    const Framing& framing() const { return m_framing; }
    // "multipart/form-data; boundary=<B>"
    QByteArray contentType() const;

    // A text field; the value is written in UTF-8, unencoded.
    void addField(const QString& name, const QString& value);
    void addField(const QString& name, const QByteArray& value);
    // A file part: the disposition line with the file name, then `headerLines`, then the data.
    void addFile(const QString& name, const QString& fileName, const QList<QByteArray>& headerLines,
                 const QByteArray& data);
    // Any other part, written as given.
    void addPart(const Part& part) { m_parts.append(part); }
    const QList<Part>& parts() const { return m_parts; }

    QByteArray body() const;

private:
    QByteArray disposition(const QString& name) const;

    QByteArray m_boundary;
    Framing m_framing;
    QList<Part> m_parts;
};

} // namespace fnd
