/*
 * Converts between Qt values and libplist's node trees, and between those trees and XML or binary
 * bytes or files. Writing builds a whole tree first, encodes it, and touches the disk only once
 * the bytes exist; reading picks the parser from the leading bytes and then copies the tree into
 * Qt values. Binary input passes a scan for keys with a NUL before libplist sees it. The root node
 * is held by a smart pointer, which frees its children with it, so the recursive converters deal
 * in plain pointers. Errors travel through an optional pointer that callers may leave null.
 */
#include "foundation/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QTimeZone>

#include <cstdlib>
#include <vector>
#include <plist/plist.h>

namespace fnd {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the property lists' epoch.
constexpr qint64 kPlistEpochOffset = 978307200;

struct PlistFree {
    void operator()(plist_t p) const { if (p) plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

void setError(Error* error, const QString& text)
{
    if (error)
        *error = Error(PropertyList::errorDomain(), 1, text);
}

// Builds the node for v and, by recursion, for what it contains. The caller owns the result; null
// means failure, with the reason in *fault, which must not be null. The path in `where` grows on
// the way down: the third item of list "a" in the root dictionary, at its key "b", is named
// "/a[2]/b".
plist_t toNode(const QVariant& v, const QString& where, QString* fault)
{
    switch (v.typeId()) {
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it) {
            plist_t child = toNode(it.value(), where + QLatin1Char('/') + it.key(), fault);
            // A failed child fails the whole tree. Freeing the container also frees the children
            // already added, so nothing half built is left behind.
            if (!child) {
                plist_free(dict);
                return nullptr;
            }
            // The dictionary takes ownership of the child here, so the child must not be freed
            // separately from now on.
            plist_dict_set_item(dict, it.key().toUtf8().constData(), child);
        }
        return dict;
    }
    case QMetaType::QVariantHash: {
        QVariantMap m;
        const QVariantHash h = v.toHash();
        for (auto it = h.cbegin(); it != h.cend(); ++it)
            m.insert(it.key(), it.value());
        // Going through a sorted map lets the dictionary branch do the work and gives hashes a
        // stable key order in the output.
        return toNode(m, where, fault);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t arr = plist_new_array();
        const QVariantList l = v.toList();
        for (int i = 0; i < l.size(); ++i) {
            plist_t child = toNode(l.at(i), where + QStringLiteral("[%1]").arg(i), fault);
            if (!child) {
                plist_free(arr);
                return nullptr;
            }
            plist_array_append_item(arr, child);
        }
        return arr;
    }
    case QMetaType::QString:
        return plist_new_string(v.toString().toUtf8().constData());
    case QMetaType::Bool:
        return plist_new_bool(v.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        // Negative numbers pass through as their 64-bit two's complement pattern: -1 becomes
        // 0xFFFFFFFFFFFFFFFF, and fromNode's cast to qint64 turns that pattern back into -1.
        return plist_new_uint(static_cast<uint64_t>(v.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return plist_new_uint(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return plist_new_data(b.constData(), static_cast<uint64_t>(b.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = v.toDateTime().toMSecsSinceEpoch() - kPlistEpochOffset * 1000;
        // Rounds down rather than towards zero, so the microseconds left over are not negative.
        // For 1500 ms before the epoch, ms is -1500, sec is -((1500 + 999) / 1000) = -2, and the
        // rest is 500 ms, passed as 500000 microseconds.
        const qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        return plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>((ms - sec * 1000) * 1000));
    }
    default:
        *fault = QStringLiteral("a value of type %1 at \"%2\" cannot be stored in a property list")
                     .arg(QString::fromLatin1(v.isValid() ? v.typeName() : "null"),
                          where.isEmpty() ? QStringLiteral("/") : where);
        return nullptr;
    }
}

// Whether a binary list has a dictionary key with a NUL in it: libplist reads keys only by their
// C string and refuses such a key with an assertion, so the list is refused before it is read.
// Each dictionary and each key is looked at once, however often the list refers to it, so the
// check stays linear in the list's size; a list whose dictionaries claim more references than
// its bytes could hold is refused as well.
bool hasKeyWithNul(const QByteArray& data)
{
    const qsizetype n = data.size();
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    // Eight bytes of magic and 32 of trailer are the least a binary list can have; the check also
    // keeps the fixed trailer reads below inside the buffer.
    if (n < 8 + 32)
        return false; // too short for its trailer: libplist refuses it
    // Reads an unsigned big-endian number of 1 to 8 bytes, or returns false when it would leave
    // the buffer. Comparing with n - size instead of adding to `at` keeps the test itself from
    // overflowing.
    const auto bigEndian = [&](qsizetype at, int size, quint64* out) {
        if (size < 1 || size > 8 || at < 0 || at > n - size)
            return false;
        quint64 v = 0;
        for (int i = 0; i < size; ++i)
            v = v << 8 | p[at + i];
        *out = v;
        return true;
    };
    // The trailer: offset size, reference size, object count, top object, offset table.
    const int offsetSize = p[n - 26];
    const int refSize = p[n - 25];
    quint64 count = 0, table = 0;
    // An object takes at least one byte, so a count above n cannot be true. Bounding count and
    // table by n also keeps the offset arithmetic in objectAt far from 64-bit overflow.
    if (!bigEndian(n - 24, 8, &count) || !bigEndian(n - 8, 8, &table) || count > quint64(n) || table > quint64(n) ||
        refSize < 1 || refSize > 8)
        return false;
    // Finds where object `index` starts by way of the offset table. A success guarantees that *at
    // lies inside the data, which is why callers read p[at] without another check.
    const auto objectAt = [&](quint64 index, qsizetype* at) {
        quint64 offset = 0;
        if (index >= count || !bigEndian(qsizetype(table + index * quint64(offsetSize)), offsetSize, &offset) ||
            offset >= quint64(n))
            return false;
        *at = qsizetype(offset);
        return true;
    };
    // An object's count (in its marker, or in the integer after it) and where its content starts.
    const auto countOf = [&](qsizetype at, quint64* length, qsizetype* content) {
        // The low four bits hold counts up to 14; 15 says that an integer object with the real
        // count follows. For bytes DF 10 14, the size is 1 << 0 = 1, the count 0x14 = 20, and the
        // content starts three bytes after the marker.
        if ((p[at] & 0xf) != 0xf) {
            *length = p[at] & 0xf;
            *content = at + 1;
            return true;
        }
        if (at + 1 >= n || (p[at + 1] & 0xf0) != 0x10)
            return false;
        const int size = 1 << (p[at + 1] & 0xf);
        *content = at + 2 + size;
        return bigEndian(at + 2, size, length) && *length <= quint64(n);
    };
    std::vector<bool> seen(size_t(n), false); // objects looked at, by where they start
    qsizetype budget = n;                      // references that bytes of this size can hold
    for (quint64 i = 0; i < count; ++i) {
        qsizetype at = 0, refs = 0;
        quint64 entries = 0;
        // The order of these tests matters: objectAt must succeed before `at` is used as an index,
        // and the high four bits must be 0xd, a dictionary, before its count is read.
        if (!objectAt(i, &at) || seen[size_t(at)] || (p[at] >> 4) != 0xd || !countOf(at, &entries, &refs))
            continue;
        seen[size_t(at)] = true;
        for (quint64 k = 0; k < entries; ++k) {
            quint64 keyIndex = 0;
            qsizetype keyAt = 0, text = 0;
            quint64 length = 0;
            // The budget is shared by all dictionaries, not renewed for each, so many overlapping
            // ones cannot multiply the work. Running out returns true, which makes the caller
            // refuse the list.
            if (--budget < 0)
                return true;
            // A dictionary stores its key references first and its value references after them, so
            // counting k up to `entries` visits keys alone. A reference that leads outside the
            // data ends this dictionary's scan; the parser judges such damage.
            if (!bigEndian(refs + qsizetype(k) * refSize, refSize, &keyIndex) || !objectAt(keyIndex, &keyAt))
                break;
            if (seen[size_t(keyAt)])
                continue;
            seen[size_t(keyAt)] = true;
            const int type = p[keyAt] >> 4; // 5: ASCII, 6: UTF-16
            if ((type != 0x5 && type != 0x6) || !countOf(keyAt, &length, &text))
                continue;
            // The length counts characters, not bytes, so UTF-16 text advances by two. A NUL there
            // needs both bytes zero: the letter A, stored as 00 41, does not count.
            const int unit = type == 0x5 ? 1 : 2;
            for (quint64 c = 0; c < length; ++c) {
                const qsizetype u = text + qsizetype(c) * unit;
                // Stops at the end of the data, which also makes the read of p[u + 1] below valid
                // for two-byte units.
                if (u > n - unit)
                    break;
                if (p[u] == 0 && (unit == 1 || p[u + 1] == 0))
                    return true;
            }
        }
    }
    return false;
}

// Copies a string that libplist allocated and frees the original, so the caller must not use s
// afterwards. Null gives a null QString.
QString takeString(char* s)
{
    const QString out = s ? QString::fromUtf8(s) : QString();
    std::free(s);
    return out;
}

// Copies a node and everything under it into Qt values. The node stays owned by the tree it
// belongs to; only the buffers libplist allocates for the caller, such as keys, data and the
// iterator, are freed here.
QVariant fromNode(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        QVariantMap m;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t val = nullptr;
            plist_dict_next_item(node, it, &key, &val);
            // A null value marks the end of the dictionary. The key is freed on this path too,
            // since takeString is not reached.
            if (!val) {
                std::free(key);
                break;
            }
            m.insert(takeString(key), fromNode(val));
        }
        std::free(it);
        return m;
    }
    case PLIST_ARRAY: {
        QVariantList l;
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i)
            l.append(fromNode(plist_array_get_item(node, i)));
        return l;
    }
    case PLIST_STRING: {
        // Read by length: a binary list may hold a string with a NUL in it, which libplist's
        // copying reader refuses with an assertion.
        uint64_t length = 0;
        // This pointer belongs to the node, unlike the buffers from the copying getters, so it is
        // not freed; the return below copies the text while the node is still alive.
        const char* s = plist_get_string_ptr(node, &length);
        if (!s)
            return QString();
        return QString::fromUtf8(s, qsizetype(length));
    }
    case PLIST_KEY:
        // A key where a value belongs: not a property list we wrote; nothing to read.
        return QVariant();
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return bool(b);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return static_cast<qint64>(u);
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return d;
    }
    case PLIST_DATA: {
        char* d = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &d, &len);
        // The length is passed explicitly because data may contain zero bytes. The copy has to be
        // made before libplist's buffer is freed.
        const QByteArray out(d, static_cast<qsizetype>(len));
        std::free(d);
        return out;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // The 64-bit offset widens the sum before the multiplication by 1000. Seconds -2 with
        // 500000 microseconds give 978307198500 ms, which is 1500 ms before the 2001 epoch;
        // anything finer than a millisecond is dropped.
        return QDateTime::fromMSecsSinceEpoch((kPlistEpochOffset + sec) * 1000 + usec / 1000, QTimeZone::utc());
    }
    default:
        return {};
    }
}

} // namespace

std::optional<QByteArray> PropertyList::data(const QVariant& value, Format format, Error* error)
{
    QString fault;
    PlistPtr root(toNode(value, QString(), &fault));
    if (!root) {
        setError(error, fault);
        return std::nullopt;
    }
    char* out = nullptr;
    uint32_t len = 0;
    QByteArray bytes;
    if (format == Format::XML) {
        plist_to_xml(root.get(), &out, &len);
        bytes = QByteArray(out, static_cast<qsizetype>(len));
        // Each encoder's buffer goes back through its own libplist release function, after
        // QByteArray has taken a copy.
        plist_to_xml_free(out);
    } else {
        plist_to_bin(root.get(), &out, &len);
        bytes = QByteArray(out, static_cast<qsizetype>(len));
        plist_to_bin_free(out);
    }
    // An encoder that produced nothing counts as a failure, so a successful result is never empty.
    if (bytes.isEmpty()) {
        setError(error, QStringLiteral("the property list could not be encoded"));
        return std::nullopt;
    }
    return bytes;
}

QVariant PropertyList::fromData(const QByteArray& data, Error* error)
{
    if (data.isEmpty()) {
        setError(error, QStringLiteral("an empty file is not a property list"));
        return {};
    }
    plist_t raw = nullptr;
    if (data.startsWith("bplist00")) {
        // This must come before plist_from_bin, because an assertion inside the library would end
        // the process instead of returning an error.
        if (hasKeyWithNul(data)) {
            setError(error, QStringLiteral("the property list has a key with a NUL character"));
            return {};
        }
        plist_from_bin(data.constData(), static_cast<uint32_t>(data.size()), &raw);
    } else {
        plist_from_xml(data.constData(), static_cast<uint32_t>(data.size()), &raw);
    }
    PlistPtr root(raw);
    // Both parsers report failure by leaving raw null, so one check serves the two formats.
    if (!root) {
        setError(error, QStringLiteral("the data is not a property list"));
        return {};
    }
    return fromNode(root.get());
}

bool PropertyList::writeFile(const QString& path, const QVariant& value, Format format, Error* error)
{
    // Encoding comes first, so a value that cannot be stored leaves an existing file untouched.
    const std::optional<QByteArray> bytes = data(value, format, error);
    if (!bytes)
        return false;
    QSaveFile file(path);
    // A short write counts as a failure like a failed open. The target is replaced in commit();
    // without it, QSaveFile discards its temporary file when destroyed.
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit()) {
        setError(error, QStringLiteral("%1 could not be written: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

QVariant PropertyList::readFile(const QString& path, Error* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("%1 could not be read: %2").arg(path, file.errorString()));
        return {};
    }
    return fromData(file.readAll(), error);
}

std::optional<QVariantMap> PropertyList::readDictionary(const QString& path, Error* error)
{
    const QVariant v = readFile(path, error);
    if (v.typeId() != QMetaType::QVariantMap) {
        // An invalid value comes with whatever error readFile set, which is more precise and must
        // not be overwritten. A new error is needed when the file was readable but holds, say, an
        // array.
        if (v.isValid())
            setError(error, QStringLiteral("%1 does not hold a dictionary").arg(path));
        return std::nullopt;
    }
    return v.toMap();
}

} // namespace fnd
