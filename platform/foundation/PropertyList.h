#pragma once
// Property lists (XML and binary) read into and written from Qt values, over libplist.
//
// Types: dictionary <-> QVariantMap, array <-> QVariantList, string <-> QString, integer <-> qint64,
// real <-> double, boolean <-> bool, data <-> QByteArray, date <-> QDateTime (UTC). Writing a value
// of another type (a null QVariant, a JSON null, an object) fails with an error naming the key path
// instead of dropping it silently. Reading accepts either format (told apart by the content).
//
// Files are written atomically (QSaveFile): a reader sees the old file or the new one, never half.
// Everything is synchronous and may run on any thread.
#include "foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

namespace fnd {

class PropertyList {
public:
    enum class Format { XML, Binary };

    static QString errorDomain() { return QStringLiteral("PropertyList"); }

    // The encoding of a value (usually a QVariantMap); nullopt with *error set when a value inside
    // cannot be stored in a property list.
    static std::optional<QByteArray> data(const QVariant& value, Format format = Format::XML,
                                          Error* error = nullptr);
    // The value of an encoded property list; an invalid QVariant with *error set when unreadable.
    static QVariant fromData(const QByteArray& data, Error* error = nullptr);

    static bool writeFile(const QString& path, const QVariant& value, Format format = Format::XML,
                          Error* error = nullptr);
    static QVariant readFile(const QString& path, Error* error = nullptr);
    // The dictionary in a file; nullopt when the file is missing, unreadable or not a dictionary.
    static std::optional<QVariantMap> readDictionary(const QString& path, Error* error = nullptr);
};

} // namespace fnd
