/*
 * Finds files inside a bundle folder and turns string keys into display text. The main bundle is
 * made on first use and lives in one static slot that the path setter refills. Lookups for text go
 * from the free function through the main bundle to a table, which is read and parsed once and
 * then served from a cache. Copies of a bundle share that cache, while a sub-bundle starts with
 * its own.
 */
#include "Bundle.h"
#include "IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

namespace fnd {

namespace {
QString defaultMainBundlePath()
{
    // Taken as it stands, with no check that the folder exists. The candidates further down count
    // only if they hold an Info.ini.
    const QByteArray env = qgetenv("PANO_BUNDLE_DIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    // The executable's folder is known only once the application object exists. A first call
    // before that settles on the build-time folder, and the slot keeps it.
    if (QCoreApplication::instance()) {
        const QString exeDir = QCoreApplication::applicationDirPath();
        for (const QString& c : {exeDir + "/bundle", exeDir + "/../bundle", exeDir + "/../../bundle"})
            if (QFileInfo(c + "/Info.ini").exists())
                return QDir::cleanPath(c);
    }
    return QStringLiteral(PANO_DEFAULT_BUNDLE_DIR);
}

std::unique_ptr<Bundle>& mainBundleSlot()
{
    static std::unique_ptr<Bundle> b;
    return b;
}
} // namespace

Bundle::Bundle(QString path)
    : m_path(std::move(path)), m_tables(std::make_shared<QHash<QString, QHash<QString, QString>>>())
{
}

Bundle& Bundle::mainBundle()
{
    auto& slot = mainBundleSlot();
    if (!slot)
        slot = std::make_unique<Bundle>(defaultMainBundlePath());
    return *slot;
}

void Bundle::setMainBundlePath(const QString& path)
{
    // Destroys the previous bundle, so a reference obtained earlier from mainBundle() must not be
    // used after this.
    mainBundleSlot() = std::make_unique<Bundle>(path);
}

QString Bundle::pathForResource(const QString& relativePath) const
{
    const QString p = m_path + QLatin1Char('/') + relativePath;
    return QFileInfo(p).isFile() ? p : QString();
}

bool Bundle::fileExists(const QString& relativePath) const
{
    return QFileInfo(m_path + QLatin1Char('/') + relativePath).isFile();
}

Bundle Bundle::subBundle(const QString& name) const
{
    return Bundle(m_path + QLatin1Char('/') + name);
}

QVariant Bundle::infoValue(const QString& key) const
{
    QSettings info(m_path + QStringLiteral("/Info.ini"), inifile::format());
    return info.value(QStringLiteral("Info/") + key);
}

QHash<QString, QString> parseStringsTable(const QString& text)
{
    // Lines of the form  "key" = "value";  with \" \\ \n escapes; // and /* */ comments are skipped.
    QHash<QString, QString> out;
    const QChar* p = text.constData();
    const QChar* end = p + text.size();
    auto skipSpace = [&] {
        for (;;) {
            while (p < end && p->isSpace()) ++p;
            if (p + 1 < end && *p == '/' && p[1] == '/') {
                while (p < end && *p != '\n') ++p;
            } else if (p + 1 < end && *p == '/' && p[1] == '*') {
                p += 2;
                while (p + 1 < end && !(*p == '*' && p[1] == '/')) ++p;
                // An unclosed comment stops the loop one character before the end, where p + 2
                // would overshoot; the clamp keeps p in range.
                p = std::min(p + 2, end);
            } else {
                return;
            }
        }
    };
    auto readQuoted = [&](QString& s) -> bool {
        if (p >= end || *p != '"') return false;
        ++p;
        while (p < end && *p != '"') {
            if (*p == '\\' && p + 1 < end) {
                ++p;
                if (*p == 'n') s += '\n';
                else if (*p == 't') s += '\t';
                else s += *p;
            } else {
                s += *p;
            }
            ++p;
        }
        if (p >= end) return false;
        ++p;
        return true;
    };
    while (p < end) {
        skipSpace();
        if (p >= end) break;
        QString key, value;
        // The skip stops at the newline, which the next skipSpace() consumes, so a malformed line
        // costs only itself.
        if (!readQuoted(key)) { while (p < end && *p != '\n') ++p; continue; }
        skipSpace();
        if (p < end && *p == '=') {
            ++p;
            skipSpace();
            if (!readQuoted(value)) { while (p < end && *p != '\n') ++p; continue; }
        } else {
            // A key without "=" stands for itself: "OK"; yields OK -> OK.
            value = key;
        }
        skipSpace();
        if (p < end && *p == ';') ++p;
        // A repeated key keeps its last value.
        out.insert(key, value);
    }
    return out;
}

const QHash<QString, QString>& Bundle::table(const QString& name) const
{
    auto it = m_tables->find(name);
    if (it == m_tables->end()) {
        QHash<QString, QString> t;
        QFile f(m_path + QLatin1Char('/') + name + QStringLiteral(".strings"));
        if (f.open(QIODevice::ReadOnly)) {
            QTextStream in(&f);
            in.setEncoding(QStringConverter::Utf8);
            t = parseStringsTable(in.readAll());
        }
        // A missing file is cached as an empty table too, so it is not looked for again. Inserting
        // may move the other tables, so use a returned reference before loading another one.
        it = m_tables->insert(name, t);
    }
    return *it;
}

QString Bundle::localizedString(const QString& key, const QString& value, const QString& tableName) const
{
    const auto& t = table(tableName.isEmpty() ? QStringLiteral("Localizable") : tableName);
    auto it = t.find(key);
    // An entry whose text is empty still counts as found and is returned empty.
    if (it != t.end())
        return *it;
    return value.isEmpty() ? key : value;
}

QString localized(const QString& key)
{
    return Bundle::mainBundle().localizedString(key);
}

} // namespace fnd
