/*
 * Turns paths into message text and works out which folders the app may write to. Folder look-ups
 * pass through one gate that answers empty when neither a home nor a suitable XDG variable gives a
 * place, and callers must check for that. The folder check walks up the path and reports with the
 * same shortened form that messages use.
 */
#include "foundation/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace fnd {

QString pathForMessage(const QString& path)
{
    QString shown;
    shown.reserve(std::min<qsizetype>(path.size(), kMessagePathLength + 8));
    const auto append = [&shown](QStringView part) {
        for (const QChar c : part) {
            if (c == QChar(0))
                shown += QStringLiteral("\\0");
            else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                shown += c;
        }
    };
    if (path.size() <= kMessagePathLength) {
        append(path);
        return shown;
    }
    // With the limit at 160, head is 80 and tail 79, so the ellipsis makes up the 160th character.
    // Cutting happens before escaping, so the result can still be longer than the limit.
    const qsizetype head = kMessagePathLength / 2, tail = kMessagePathLength - head - 1;
    append(QStringView(path).left(head));
    shown += QChar(0x2026); // …
    append(QStringView(path).right(tail));
    return shown;
}

bool hasHome() { return !qEnvironmentVariableIsEmpty("HOME"); }

QString writableLocation(QStandardPaths::StandardLocation type)
{
    if (hasHome())
        return QStandardPaths::writableLocation(type);
    const char* variable = nullptr;
    switch (type) {
    case QStandardPaths::ConfigLocation:
    case QStandardPaths::GenericConfigLocation:
    case QStandardPaths::AppConfigLocation: variable = "XDG_CONFIG_HOME"; break;
    case QStandardPaths::AppDataLocation:
    case QStandardPaths::AppLocalDataLocation:
    case QStandardPaths::GenericDataLocation: variable = "XDG_DATA_HOME"; break;
    case QStandardPaths::CacheLocation:
    case QStandardPaths::GenericCacheLocation: variable = "XDG_CACHE_HOME"; break;
    default: return {};
    }
    // A relative value counts as unset, since it would depend on the current directory.
    const QString named = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(named) ? QStandardPaths::writableLocation(type) : QString();
}

QString appFolder(QStandardPaths::StandardLocation type, const QString& name)
{
    const QString base = writableLocation(type);
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + name;
}

QString folderProblem(const QString& folder)
{
    // The nearest part of the path that exists decides.
    for (QString at = QDir::cleanPath(QDir(folder).absolutePath());; at = QFileInfo(at).path()) {
        // exists() follows links, so the separate link test makes a dangling link stop the climb
        // too. With /a a plain file, /a/b/c climbs to /a and reports that.
        const QFileInfo info(at);
        if (info.exists() || info.isSymLink()) {
            if (!info.isDir())
                return QStringLiteral("%1 is a file, not a folder").arg(pathForMessage(at));
            return {};
        }
        if (info.isRoot() || QFileInfo(at).path() == at)
            return {};
    }
}

} // namespace fnd
