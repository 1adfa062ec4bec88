#include "Defaults.h"
#include "IniFile.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace fnd {

namespace {
std::unique_ptr<Defaults>& slot()
{
    static std::unique_ptr<Defaults> d;
    return d;
}
QString defaultFile()
{
    const QByteArray env = qgetenv("PANO_DEFAULTS_FILE");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config/panorama");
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
QString Defaults::storagePath() const
{
    std::lock_guard lock(m_mutex);
    return m_settings->fileName();
}

} // namespace fnd
