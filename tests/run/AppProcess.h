#pragma once
// The app as a process of its own: the environment it runs in for a test, with its own settings
// file, defaults store and home in `dir`, on the offscreen platform.
#include <QByteArray>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

namespace runtest {

// Writes `settings` to dir/settings.ini; false when it cannot.
inline bool writeSettings(const QString& dir, const QByteArray& settings)
{
    QFile f(dir + QStringLiteral("/settings.ini"));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(settings) == settings.size();
}

inline QProcessEnvironment appEnvironment(const QString& dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("PANO_SETTINGS_FILE", dir + QStringLiteral("/settings.ini"));
    env.insert("PANO_DEFAULTS_FILE", dir + QStringLiteral("/defaults.ini"));
    env.insert("HOME", dir);
    env.insert("XDG_CONFIG_HOME", dir + QStringLiteral("/config"));
    env.insert("XDG_DATA_HOME", dir + QStringLiteral("/data"));
    env.insert("QT_SENSORS_LOAD_PLUGINS", "0");
    return env;
}

} // namespace runtest
