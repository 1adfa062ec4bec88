#include "IniFile.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QStringList>
#include <optional>

namespace fnd::inifile {

namespace {

int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// ---- Reading -------------------------------------------------------------------------------

// One entry or section line of the file, [begin, end) of its bytes, with its first '=' outside quotes.
struct Line {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype equals = -1;
};

// The file's lines as IniFormat reads them: a quoted part and a backslash carry a line on over its
// line break; a ';' outside quotes starts a comment that runs to the end of the line.
QList<Line> linesOf(const QByteArray& data, qsizetype pos)
{
    QList<Line> lines;
    const qsizetype n = data.size();
    while (pos < n) {
        while (pos < n && (isBlank(data[pos]) || data[pos] == '\n' || data[pos] == '\r'))
            ++pos;
        if (pos >= n)
            break;
        if (data[pos] == ';') {
            while (pos < n && data[pos] != '\n' && data[pos] != '\r')
                ++pos;
            continue;
        }
        Line line;
        line.begin = pos;
        bool quoted = false;
        qsizetype i = pos;
        for (; i < n; ++i) {
            const char c = data[i];
            if (c == '\\') {
                ++i; // the escaped byte, a line break (\r\n and \n\r as one) included
                if (i + 1 < n && ((data[i] == '\n' && data[i + 1] == '\r') || (data[i] == '\r' && data[i + 1] == '\n')))
                    ++i;
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == '=' && !quoted && line.equals < 0) {
                line.equals = i;
            } else if ((c == '\n' || c == '\r' || c == ';') && !quoted) {
                break;
            }
        }
        line.end = std::min(i, n);
        lines.append(line);
        pos = line.end;
    }
    return lines;
}

// A key or section name: UTF-8 with '\' for '/' and %XX / %UXXXX for other characters.
QString unescapeKey(QByteArrayView bytes)
{
    const QString s = QString::fromUtf8(bytes);
    QString key;
    key.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s.at(i);
        if (c == u'\\') {
            key += u'/';
            ++i;
            continue;
        }
        if (c == u'%' && i + 1 < s.size()) {
            const bool wide = s.at(i + 1) == u'U';
            const qsizetype first = i + (wide ? 2 : 1);
            const qsizetype digits = wide ? 4 : 2;
            bool ok = false;
            const ushort code = first + digits <= s.size() ? QStringView(s).mid(first, digits).toUShort(&ok, 16) : 0;
            if (ok) {
                key += QChar(code);
                i = first + digits;
                continue;
            }
        }
        key += c;
        ++i;
    }
    return key;
}

// "a//b/" as "a/b", the way QSettings names the key.
QString normalisedKey(const QString& key) { return key.split(u'/', Qt::SkipEmptyParts).join(u'/'); }

// An entry's value text: quotes, backslash escapes (\n, \x41, \101...) and, outside quotes, commas
// between the items of a list. True when it is a list (then in `list`, else in `text`).
bool unescapeValue(QByteArrayView s, QString& text, QStringList& list)
{
    static constexpr char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                           {'r', '\r'}, {'t', '\t'}, {'v', '\v'}, {'"', '"'},
                                           {'?', '?'}, {'\'', '\''}, {'\\', '\\'}};
    const qsizetype n = s.size();
    qsizetype i = 0;
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;   // the current item had quotes: its blanks are its own
    qsizetype kept = 0;    // the text up to here is never chopped as trailing blanks
    auto skipBlanks = [&] {
        while (i < n && isBlank(s[i]))
            ++i;
    };
    auto chopBlanks = [&] {
        qsizetype k = text.size();
        while (k > kept && (text[k - 1] == u' ' || text[k - 1] == u'\t'))
            --k;
        text.truncate(k);
    };
    skipBlanks();
    while (i < n) {
        const char c = s[i];
        if (c == '\\') {
            if (++i >= n)
                break;
            const char e = s[i++];
            bool simple = false;
            for (const auto& esc : kEscapes)
                if (esc[0] == e) {
                    text += QLatin1Char(esc[1]);
                    simple = true;
                }
            if (simple) {
            } else if (e == 'x' && i < n && hexValue(s[i]) >= 0) {
                char16_t code = 0;
                for (; i < n && hexValue(s[i]) >= 0; ++i)
                    code = char16_t(code * 16 + hexValue(s[i]));
                text += QChar(code);
            } else if (e >= '0' && e <= '7') {
                char16_t code = char16_t(e - '0');
                for (; i < n && s[i] >= '0' && s[i] <= '7'; ++i)
                    code = char16_t(code * 8 + (s[i] - '0'));
                text += QChar(code);
            } else if ((e == '\n' || e == '\r') && i < n && (s[i] == '\n' || s[i] == '\r') && s[i] != e) {
                ++i; // a continued line
            }
            kept = text.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                kept = text.size();
            }
        } else if (c == ',' && !inQuotes) {
            if (!quoted)
                chopBlanks();
            isList = true;
            list.append(text);
            text.clear();
            quoted = false;
            kept = 0;
            ++i;
            skipBlanks();
        } else {
            qsizetype j = i + 1;
            while (j < n && s[j] != '\\' && s[j] != '"' && s[j] != ',')
                ++j;
            text += QString::fromUtf8(s.sliced(i, j - i));
            i = j;
        }
    }
    if (!quoted)
        chopBlanks();
    if (isList)
        list.append(text);
    return isList;
}

// A date with its time, or a map of text to text, from the QDataStream form IniFormat writes for
// them. The stream is read field by field as those two types; it never names the type to make.
std::optional<QVariant> decodeStored(const QByteArray& bytes, QDataStream::Version version)
{
    QDataStream in(bytes);
    in.setVersion(version);
    // A variant is its type's number, from Qt 4.2's streams on a null flag, then the value.
    const auto header = [&in, version] {
        quint32 type = 0;
        quint8 isNull = 0;
        in >> type;
        if (version >= QDataStream::Qt_4_2)
            in >> isNull;
        return type;
    };
    const quint32 type = header();
    QVariant value;
    if (type == QMetaType::QDateTime) {
        QDateTime when;
        in >> when;
        value = when;
    } else if (type == QMetaType::QVariantMap) {
        quint32 count = 0;
        in >> count;
        QVariantMap map;
        for (quint32 k = 0; k < count && in.status() == QDataStream::Ok; ++k) {
            QString key;
            in >> key;
            if (header() != QMetaType::QString)
                return std::nullopt;
            QString item;
            in >> item;
            map.insert(key, item);
        }
        value = map;
    } else {
        return std::nullopt;
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return value;
}

// The value one stored text stands for; none for a stored form this store does not read.
std::optional<QVariant> storedValue(const QString& s)
{
    if (!s.startsWith(u'@'))
        return QVariant(s);
    if (s.startsWith(QLatin1String("@@")))
        return QVariant(s.mid(1));
    if (!s.endsWith(u')'))
        return QVariant(s);
    if (s == QLatin1String("@Invalid()"))
        return QVariant();
    const auto payload = [&s](qsizetype prefix) { return s.mid(prefix, s.size() - prefix - 1); };
    if (s.startsWith(QLatin1String("@String(")))
        return QVariant(payload(8));
    if (s.startsWith(QLatin1String("@DateTime(")))
        return decodeStored(payload(10).toLatin1(), QDataStream::Qt_5_6);
    if (s.startsWith(QLatin1String("@Variant(")))
        return decodeStored(payload(9).toLatin1(), QDataStream::Qt_4_0);
    return std::nullopt;
}

// ---- Writing -------------------------------------------------------------------------------

void appendHexEscape(QByteArray& out, uchar u)
{
    out += "\\x";
    out += QByteArray::number(u, 16);
}

// Bytes as an entry's value text; `binary` for the Latin-1 payload of a stored form, whose bytes
// from 0x7f up are escaped too.
void appendEscaped(QByteArray& out, const QByteArray& bytes, bool binary)
{
    const qsizetype start = out.size();
    bool needsQuotes = false;
    bool escapeHexDigit = false; // after a \x or \0 escape, a digit would be read as part of it
    for (const char c : bytes) {
        const uchar u = uchar(c);
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        if (escapeHexDigit && hexValue(char16_t(u)) >= 0) {
            appendHexEscape(out, u);
            continue;
        }
        escapeHexDigit = false;
        switch (c) {
        case '\0': out += "\\0"; escapeHexDigit = true; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (u <= 0x1f || (binary && u >= 0x7f)) {
                appendHexEscape(out, u);
                escapeHexDigit = true;
            } else {
                out += c;
            }
        }
    }
    if (needsQuotes || (out.size() > start && (out[start] == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

void appendText(QByteArray& out, QString s)
{
    if (s.contains(QChar(u'\0')))
        s = QStringLiteral("@String(") + s + u')';
    else if (s.startsWith(u'@'))
        s.prepend(u'@');
    appendEscaped(out, s.toUtf8(), false);
}

void appendStored(QByteArray& out, const char* form, const QVariant& v, QDataStream::Version version)
{
    QByteArray bytes(form);
    {
        QDataStream s(&bytes, QIODevice::WriteOnly | QIODevice::Append);
        s.setVersion(version);
        s << v;
    }
    bytes += ')';
    appendEscaped(out, bytes, true);
}

void appendValue(QByteArray& out, const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        out += "@Invalid()";
        break;
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double:
        appendText(out, v.toString());
        break;
    case QMetaType::QStringList: {
        const QStringList items = v.toStringList();
        if (items.isEmpty())
            out += "@Invalid()";
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i > 0)
                out += ", ";
            appendText(out, items[i]);
        }
        break;
    }
    case QMetaType::QDateTime:
        appendStored(out, "@DateTime(", v, QDataStream::Qt_5_6);
        break;
    default:
        appendStored(out, "@Variant(", v, QDataStream::Qt_4_0);
    }
}

void appendKey(QByteArray& out, const QString& key)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == '/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                   c == '.') {
            out += char(c);
        } else if (c <= 0xff) {
            out += '%';
            out += kHex[c / 16];
            out += kHex[c % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(c >> shift) & 0xf];
        }
    }
}

} // namespace

bool read(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray data = device.readAll();
    QString section; // with its trailing '/'; empty for the top level ([General])
    for (const Line& line : linesOf(data, data.startsWith("\xEF\xBB\xBF") ? 3 : 0)) {
        const QByteArrayView text(data.constData() + line.begin, line.end - line.begin);
        if (text.startsWith('[')) {
            qsizetype close = text.indexOf(']');
            if (close < 0)
                close = text.size();
            const QByteArray name = text.sliced(1, close - 1).trimmed().toByteArray();
            const QByteArray lower = name.toLower();
            if (lower == "general")
                section.clear();
            else
                section = (lower == "%general" ? QString::fromLatin1(name.mid(1)) : unescapeKey(name)) + u'/';
            continue;
        }
        if (line.equals < 0)
            continue;
        const QString key =
            normalisedKey(section + unescapeKey(QByteArrayView(data.constData() + line.begin, line.equals - line.begin).trimmed()));
        if (key.isEmpty())
            continue;
        QString scalar;
        QStringList items;
        const QByteArrayView value(data.constData() + line.equals + 1, line.end - line.equals - 1);
        std::optional<QVariant> v;
        if (unescapeValue(value, scalar, items)) {
            QStringList texts;
            for (const QString& item : items) {
                const std::optional<QVariant> one = storedValue(item);
                if (!one || one->typeId() != QMetaType::QString)
                    break;
                texts.append(one->toString());
            }
            if (texts.size() == items.size())
                v = QVariant(texts);
        } else {
            v = storedValue(scalar);
        }
        if (v)
            map.insert(key, *v);
    }
    return true;
}

bool write(QIODevice& device, const QSettings::SettingsMap& map)
{
    // The top-level keys under [General] first, then a section for each first part of a key.
    QMap<QString, QList<std::pair<QString, QVariant>>> sections;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        if (slash < 0)
            sections[QString()].append({it.key(), it.value()});
        else
            sections[it.key().left(slash)].append({it.key().mid(slash + 1), it.value()});
    }
    QByteArray out;
    for (auto s = sections.cbegin(); s != sections.cend(); ++s) {
        if (!out.isEmpty())
            out += '\n';
        out += '[';
        if (s.key().isEmpty())
            out += "General";
        else if (s.key().compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
            out += '%' + s.key().toLatin1();
        else
            appendKey(out, s.key());
        out += "]\n";
        for (const auto& [key, value] : s.value()) {
            appendKey(out, key);
            out += '=';
            appendValue(out, value);
            out += '\n';
        }
    }
    return device.write(out) == out.size();
}

QSettings::Format format()
{
    static const QSettings::Format f = QSettings::registerFormat(QStringLiteral("ini"), read, write, Qt::CaseSensitive);
    return f;
}

} // namespace fnd::inifile
