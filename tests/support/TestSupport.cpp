/*
 * Supplies what the tests share within one process: a throw-away folder, event handling with a
 * time limit, and probes of files, TLS trust, the keyring and memory. The folder is held by a
 * single function-level static that its maker and its remover both reach, so a request after a
 * removal starts afresh. The TLS trust is process-wide state too, and it stays changed until it is
 * switched back.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <memory>

namespace testsupport {

QString saveArtifact(const QImage& image, const QString& name)
{
    QString dir = qEnvironmentVariable("PANO_TEST_ARTIFACTS");
    if (dir.isEmpty())
        dir = QDir::currentPath() + QStringLiteral("/test-artifacts");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    image.save(path);
    return path;
}

bool waitUntil(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is tested before the clock, so one that already holds succeeds even with ms =
    // 0, and without handling an event.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void drain(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

namespace {
// Made on first use; removed by removeTempDir(), at the latest when the process exits.
std::unique_ptr<QTemporaryDir>& tempDirInstance()
{
    static std::unique_ptr<QTemporaryDir> d;
    return d;
}
} // namespace

QString tempDir()
{
    std::unique_ptr<QTemporaryDir>& d = tempDirInstance();
    if (!d)
        d = std::make_unique<QTemporaryDir>();
    return d->path();
}

bool removeTempDir()
{
    std::unique_ptr<QTemporaryDir>& d = tempDirInstance();
    if (!d)
        return true;
    // Removed by hand because the destructor would do it without reporting failure; the reset then
    // lets the next tempDir() make a new folder.
    const bool removed = d->remove();
    d.reset();
    return removed;
}

QStringList appFolders()
{
    return {QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
            QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation)};
}

QStringList filesContaining(const QString& dir, const QByteArray& needle)
{
    QStringList out;
    // A byte array contains the empty one, so without this every readable file would match.
    if (needle.isEmpty())
        return out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
            out.append(QFileInfo(path).absoluteFilePath());
    }
    // Directory order is not fixed; sorting makes the result comparable.
    out.sort();
    return out;
}

void trustTestCa(bool trusted)
{
    static const QList<QSslCertificate> ca = QSslCertificate::fromPath(QStringLiteral(PANO_TEST_CA_FILE));
    if (ca.isEmpty())
        qFatal("the test certificate authority %s cannot be read", PANO_TEST_CA_FILE);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> cas = config.caCertificates();
    for (const QSslCertificate& c : ca) {
        // Taking the certificate out first keeps repeated calls from adding it twice, and is all
        // that trusted = false needs.
        cas.removeAll(c);
        if (trusted)
            cas.append(c);
    }
    config.setCaCertificates(cas);
    QSslConfiguration::setDefaultConfiguration(config);
}

bool hasPrivateKeyring(QString* why)
{
    const QString state = qEnvironmentVariable("PANO_TEST_KEYRING");
    if (state == QLatin1String("1"))
        return true;
    // A value other than "1" is itself the reason and is passed on as it stands.
    if (why)
        *why = state.isEmpty() ? QStringLiteral("not run inside tests/support/keyring-session") : state;
    return false;
}

namespace {
qint64 statusField(qint64 pid, const QByteArray& field)
{
    QFile f(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The colon keeps a longer field name from matching. For "VmRSS:   200 kB" the rest trims to
    // "200 kB", its first word is 200, and the result is 204800 bytes.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024; // kB
    return -1;
}
} // namespace

qint64 residentMemory(qint64 pid) { return statusField(pid, "VmRSS"); }
qint64 peakMemory(qint64 pid) { return statusField(pid, "VmHWM"); }

void resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // If the file cannot be opened, the peak stays as it was.
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace testsupport
