#include "Defaults.h"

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
} // namespace

Defaults::Defaults(const QString& file) : m_settings(std::make_unique<QSettings>(file, QSettings::IniFormat)) {}
Defaults::~Defaults() = default;

Defaults& Defaults::standard()
{
    if (!slot())
        slot() = std::make_unique<Defaults>(defaultFile());
    return *slot();
}

void Defaults::setStoragePath(const QString& file) { slot() = std::make_unique<Defaults>(file); }

QVariant Defaults::value(const QString& key, const QVariant& def) const { return m_settings->value(key, def); }
void Defaults::setValue(const QString& key, const QVariant& v) { m_settings->setValue(key, v); }
bool Defaults::contains(const QString& key) const { return m_settings->contains(key); }
void Defaults::remove(const QString& key) { m_settings->remove(key); }
void Defaults::synchronize() { m_settings->sync(); }
QString Defaults::storagePath() const { return m_settings->fileName(); }

} // namespace fnd
