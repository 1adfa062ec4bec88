/*
 * Keeps one small blob of bytes under a file name, either on disk or, when there is no folder for
 * it, in a process-wide table that lasts for the run. Reading, writing and removing each choose
 * between the two places in the same way, so callers need not know which is in use. The table's
 * mutex covers the memory side alone.
 */
#include "foundation/StateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <mutex>

namespace fnd {

namespace {
struct MemoryFiles {
    std::mutex lock;
    QHash<QString, QByteArray> files;
};
MemoryFiles& memoryFiles()
{
    static MemoryFiles store;
    return store;
}
} // namespace

// An empty folder leaves the path empty. The key is the bare file name, so objects without a
// folder that share a name share their bytes.
StateFile::StateFile(const QString& folder, const QString& fileName)
    : m_key(fileName), m_path(folder.isEmpty() ? QString() : QDir(folder).filePath(fileName))
{
}

std::optional<QByteArray> StateFile::read(qint64 limit) const
{
    if (inMemory()) {
        MemoryFiles& m = memoryFiles();
        const std::lock_guard hold(m.lock);
        const auto it = m.files.constFind(m_key);
        if (it == m.files.cend())
            return std::nullopt;
        return *it;
    }
    QFile file(m_path);
    // A file larger than the limit reads as absent, like one that cannot be opened. The limit is
    // not applied to bytes kept in memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit)
        return std::nullopt;
    return file.readAll();
}

bool StateFile::write(const QByteArray& bytes, Error* error) const
{
    if (inMemory()) {
        MemoryFiles& m = memoryFiles();
        const std::lock_guard hold(m.lock);
        m.files.insert(m_key, bytes);
        return true;
    }
    // QSaveFile does not create missing folders. The result is not checked here because a failure
    // shows up as a failed open below.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    // The old contents stay in place until commit() succeeds, so a failed write does not damage
    // them.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = Error(QStringLiteral("StateFile"), 1,
                           QStringLiteral("%1 could not be written: %2").arg(m_path, file.errorString()));
        file.cancelWriting();
        return false;
    }
    return true;
}

void StateFile::remove() const
{
    if (inMemory()) {
        MemoryFiles& m = memoryFiles();
        const std::lock_guard hold(m.lock);
        m.files.remove(m_key);
        return;
    }
    QFile::remove(m_path);
}

} // namespace fnd
