/*
 * Turns the settings text into a table of keys and answers look-ups from it. A look-up tries the
 * parsed file first, then the defaults store, then the caller's fallback. The file is parsed at
 * the first look-up and kept in one process-wide state behind a mutex, until a reload or a new
 * path drops it. Functions ending in Locked rely on their caller holding that mutex.
 */
#include "foundation/Settings.h"

#include "foundation/Defaults.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <mutex>
#include <optional>

namespace fnd {

SettingsFile SettingsFile::parse(const QByteArray& text)
{
    SettingsFile out;
    QString group;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = QString::fromUtf8(lines[n]).trimmed();
        const auto problem = [&](const QString& what) {
            out.problems << QStringLiteral("line %1: %2").arg(n + 1).arg(what);
        };
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')) || line.size() < 3) {
                problem(QStringLiteral("a group name goes between [ and ]"));
                continue;
            }
            group = line.mid(1, line.size() - 2).trimmed();
            // With the group empty, the keys that follow are stored without a prefix, like those
            // before the first header.
            if (group.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
                group.clear();
            continue;
        }
        // The first = splits the line, so a value may hold more of them: "a = b=c" gives key a and
        // value b=c.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            problem(QStringLiteral("expected Key = value"));
            continue;
        }
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        if (key.isEmpty()) {
            problem(QStringLiteral("the key before = is missing"));
            continue;
        }
        // The quotes come off after the trimming, so spaces inside them stay. A lone quote is too
        // short to be a pair.
        if (value.startsWith(QLatin1Char('"'))) {
            if (value.size() < 2 || !value.endsWith(QLatin1Char('"'))) {
                problem(QStringLiteral("the value's closing \" is missing"));
                continue;
            }
            value = value.mid(1, value.size() - 2);
        }
        // A key given twice keeps its last value.
        out.values.insert(group.isEmpty() ? key : group + QLatin1Char('/') + key, value);
    }
    return out;
}

namespace Settings {

namespace {
struct State {
    std::mutex mutex;
    QString path; // empty: the standard file
    std::optional<SettingsFile> file;
};

State& state()
{
    static State s;
    return s;
}

QString standardPath()
{
    const QByteArray env = qgetenv("PANO_SETTINGS_FILE");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config");
    return dir + QStringLiteral("/Panorama/settings.ini");
}

QString pathLocked(const State& s) { return s.path.isEmpty() ? standardPath() : s.path; }

// The reference holds only until the state is reset, so a caller copies what it needs before
// releasing the mutex.
const SettingsFile& fileLocked(State& s)
{
    if (!s.file) {
        // Stored before the file is opened, so a missing file counts as read and is not tried
        // again at each look-up.
        s.file = SettingsFile();
        QFile f(pathLocked(s));
        if (f.open(QIODevice::ReadOnly)) {
            s.file = SettingsFile::parse(f.readAll());
            for (const QString& p : s.file->problems)
                qWarning("Settings: %s, %s: skipped", qPrintable(f.fileName()), qPrintable(p));
        }
    }
    return *s.file;
}

std::optional<QString> fromFile(const QString& key)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    const SettingsFile& f = fileLocked(s);
    const auto it = f.values.constFind(key);
    // An empty value in the file counts as not set, and the look-up goes on to the defaults store.
    if (it == f.values.constEnd() || it->isEmpty())
        return std::nullopt;
    return *it;
}

std::optional<QString> fromDefaults(const QString& key)
{
    const QVariant v = Defaults::standard().value(key);
    // A value with commas comes back from the INI store as a list.
    const QString text = v.typeId() == QMetaType::QStringList ? v.toStringList().join(QStringLiteral(", ")) : v.toString();
    // A missing key gives an empty text as well, so missing and empty are treated alike.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}
} // namespace

QString value(const QString& key, const QString& builtIn)
{
    if (auto v = fromFile(key))
        return *v;
    if (auto v = fromDefaults(key))
        return *v;
    return builtIn;
}

bool isSet(const QString& key) { return fromFile(key) || fromDefaults(key); }

QString storagePath()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return pathLocked(s);
}

void setStoragePath(const QString& file)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.path = file;
    s.file.reset();
}

void reload()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.file.reset();
}

} // namespace Settings

} // namespace fnd
