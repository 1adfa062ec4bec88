/*
 * Parses the user's settings text and answers look-ups from a cached copy, falling back to the
 * defaults store and then to the caller's value. One process-wide state holds the chosen path, the
 * parsed file and the reason it could not be read, all guarded by one mutex. The file is loaded by
 * the first look-up that needs it; changing the path or asking for a reload just drops the cache,
 * so the next look-up does the reading. Functions ending in Locked expect the caller to hold the
 * mutex, which is not recursive.
 */
#include "foundation/Settings.h"

#include "foundation/Defaults.h"
#include "foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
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
        const auto problem = [&](const QString& what) {
            out.problems << QStringLiteral("line %1: %2").arg(n + 1).arg(what);
        };
        // A fresh decoder for each line keeps one bad line from affecting the next. The trim after
        // decoding also removes the carriage return of files with Windows line ends.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless); // a cut sequence at the end counts too
        const QString line = QString(utf8.decode(lines[n])).trimmed();
        if (utf8.hasError()) {
            // Replacing the bytes would read another value than the one written (another folder).
            problem(QStringLiteral("not UTF-8 text"));
            continue;
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // The shortest accepted header has one character between the brackets, so "[]" is
            // reported. A rejected header leaves the previous group in force for the lines after
            // it.
            if (!line.endsWith(QLatin1Char(']')) || line.size() < 3) {
                problem(QStringLiteral("a group name goes between [ and ]"));
                continue;
            }
            group = line.mid(1, line.size() - 2).trimmed();
            if (group.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
                group.clear();
            continue;
        }
        // The first = splits the line, so a value may contain more of them: "Url = a?b=c" gives
        // key "Url" and value "a?b=c".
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
        if (value.startsWith(QLatin1Char('"'))) {
            // The size test catches a lone quote, which both starts and ends with the same
            // character. Trimming came earlier, so spaces inside the quotes survive.
            if (value.size() < 2 || !value.endsWith(QLatin1Char('"'))) {
                problem(QStringLiteral("the value's closing \" is missing"));
                continue;
            }
            value = value.mid(1, value.size() - 2);
        }
        // A repeated key replaces the earlier value, so the last line wins. Text after a # within
        // a line is part of the value, because comments are recognised at the start of a line.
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
    QString unreadable; // why the file cannot be read, when that is a problem
};

State& state()
{
    static State s;
    return s;
}

QString namedPath() { return qEnvironmentVariable("PANO_SETTINGS_FILE"); }

QString standardPath()
{
    if (const QString named = namedPath(); !named.isEmpty())
        return named;
    const QString dir = writableLocation(QStandardPaths::GenericConfigLocation);
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/Panorama/settings.ini"); // no home: no settings file
}

// A path set through setStoragePath wins over the environment variable, which in turn wins over
// the standard place.
QString pathLocked(const State& s) { return s.path.isEmpty() ? standardPath() : s.path; }

const SettingsFile& fileLocked(State& s)
{
    // Storing an empty file before trying to read caches failures as well: a missing or unreadable
    // file is not tried again, nor its warnings repeated, until the cache is dropped.
    if (!s.file) {
        s.file = SettingsFile();
        s.unreadable.clear();
        const QString path = pathLocked(s);
        QFile f(path);
        const QFileInfo info(path);
        // A file the user named must be there; the standard one may be absent (no settings).
        const bool named = s.path.isEmpty() && !namedPath().isEmpty();
        if (path.isEmpty())
            return *s.file;
        // The folder test comes first, because a folder exists too and would otherwise reach
        // open(). An absent file is a problem only when the environment variable names it, not
        // when setStoragePath does.
        if (info.isDir())
            s.unreadable = QStringLiteral("it is a folder");
        else if (!info.exists())
            s.unreadable = named ? QStringLiteral("there is no such file") : QString();
        else if (!f.open(QIODevice::ReadOnly))
            s.unreadable = f.errorString();
        if (f.isOpen()) {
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
    // An empty value counts as not set, so "Key =" in the file lets the defaults store or the
    // built-in value through.
    if (it == f.values.constEnd() || it->isEmpty())
        return std::nullopt;
    // Returns a copy made under the lock, since another thread may drop the cached file as soon as
    // it is released.
    return *it;
}

std::optional<QString> fromDefaults(const QString& key)
{
    const QVariant v = Defaults::standard().value(key);
    // A value with commas comes back from the INI store as a list.
    const QString text = v.typeId() == QMetaType::QStringList ? v.toStringList().join(QStringLiteral(", ")) : v.toString();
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

std::optional<QString> problem()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Called for its side effect: it loads the file if needed, which fills in `unreadable`.
    // Without it, a problem would go unnoticed until some setting had been looked up.
    fileLocked(s);
    if (s.unreadable.isEmpty())
        return std::nullopt;
    return QStringLiteral("the settings file %1 cannot be read (%2)").arg(pathForMessage(pathLocked(s)), s.unreadable);
}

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
    // The cached file came from the old path, so it has to go in the same locked step as the path
    // change.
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
