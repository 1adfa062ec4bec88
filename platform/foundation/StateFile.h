#pragma once
// One file of the app's own state (a user record, the promotion records): on disk in its folder,
// or, when the folder is none (no home, see fnd::appFolder), kept in memory for this run only, so
// the app writes nothing outside the folders it was given.
#include "foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <limits>
#include <optional>

namespace fnd {

class StateFile {
public:
    // `fileName` may name sub-folders ("Documents/UserInfo/x.plist"); it is also the file's key in
    // memory when `folder` is empty.
    StateFile(const QString& folder, const QString& fileName);

    bool inMemory() const { return m_path.isEmpty(); }
    // The file's path on disk, or empty in memory.
    QString path() const { return m_path; }

    // The bytes, or nullopt when there is no such file (or it cannot be read, or it is larger
    // than `limit`).
    std::optional<QByteArray> read(qint64 limit = std::numeric_limits<qint64>::max()) const;
    // Replaces the bytes at once (atomically on disk; the folder is made when missing).
    bool write(const QByteArray& bytes, Error* error = nullptr) const;
    void remove() const;

private:
    QString m_key;
    QString m_path;
};

} // namespace fnd
