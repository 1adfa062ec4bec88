#include "Defaults.h"
#include "IniFile.h"

#include "foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fnd {

namespace {
std::unique_ptr<Defaults>& slot()
{
    static std::unique_ptr<Defaults> d;
    return d;
}
// Empty (kept for this run only) without a home and without a folder named for it.
QString defaultFile()
{
    const QByteArray env = qgetenv("PANO_DEFAULTS_FILE");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    const QString dir = writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty())
        return {};
    // Said once, as the store is made: a store that cannot be written keeps nothing silently.
    if (const QString problem = folderProblem(dir); !problem.isEmpty())
        qWarning("Defaults: %s, so the app's defaults (session counters, prompts shown) are not kept after this run",
                 qPrintable(problem));
    return dir + QStringLiteral("/defaults.ini");
}
std::mutex& slotMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

Defaults::Defaults(const QString& file) : m_settings(std::make_unique<QSettings>(file, inifile::format())) {}
Defaults::~Defaults() = default;

Defaults& Defaults::standard()
{
    std::lock_guard lock(slotMutex());
    if (!slot())
        slot() = std::make_unique<Defaults>(defaultFile());
    return *slot();
}

void Defaults::setStoragePath(const QString& file)
{
    std::lock_guard lock(slotMutex());
    // The old store dies here, so references from an earlier standard() call must no longer be in
    // use.
    slot() = std::make_unique<Defaults>(file);
}

// One QSettings object is not safe to use from two threads at once; settings are read on worker
// threads too (the camera's scene), so every use takes the store's lock.
QVariant Defaults::value(const QString& key, const QVariant& def) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->value(key, def);
}
void Defaults::setValue(const QString& key, const QVariant& v)
{
    std::lock_guard lock(m_mutex);
    m_settings->setValue(key, v);
}
bool Defaults::contains(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->contains(key);
}
void Defaults::remove(const QString& key)
{
    std::lock_guard lock(m_mutex);
    m_settings->remove(key);
}
void Defaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    m_settings->sync();
}
qint64 Defaults::incrementInteger(const QString& key, qint64 by)
{
    std::lock_guard lock(m_mutex);
    const QString file = m_settings->fileName();
    // Other processes count in the same file: the read, the sum and the write happen under a
    // lock on the file beside the store, which ends with the process that holds it.
    int fd = -1;
    if (!file.isEmpty()) {
        QDir().mkpath(QFileInfo(file).absolutePath()); // the first run too (the store makes it later)
        fd = ::open(QFile::encodeName(file + QStringLiteral(".counters.lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        while (fd >= 0 && ::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    m_settings->sync(); // what this store still holds goes out, what the others wrote comes in
    const qint64 n = m_settings->value(key, 0).toLongLong() + by;
    m_settings->setValue(key, n);
    m_settings->sync();
    if (fd >= 0)
        ::close(fd); // and the lock with it
    return n;
}

QString Defaults::storagePath() const
{
    std::lock_guard lock(m_mutex);
    return m_settings->fileName();
}

} // namespace fnd
