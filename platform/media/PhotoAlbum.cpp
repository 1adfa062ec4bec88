#include "media/PhotoAlbum.h"

#include "foundation/Defaults.h"
#include "foundation/Settings.h"
#include "foundation/DispatchQueue.h"
#include "foundation/MainThread.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace media {

namespace {
constexpr double kQuality = 0.92;
constexpr int kMaxNameTries = 100000;
constexpr qint64 kLargestNumber = std::numeric_limits<qint64>::max();

fnd::DispatchQueue& albumQueue()
{
    static auto* q = new fnd::DispatchQueue(QStringLiteral("photoAlbum")); // lives for the process
    return *q;
}

fnd::Error albumError(int code, const QString& text) { return fnd::Error(kPhotoAlbumErrorDomain, code, text); }
QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }
fnd::Error saveError(const QString& folder, const QString& why)
{
    return albumError(3, QStringLiteral("The picture cannot be saved in %1: %2.").arg(fnd::pathForMessage(folder), why));
}

// The number of an album name IMG_<digits>.JPG, or -1 for any other name.
qint64 numberOf(const QString& name)
{
    const QStringView digits = QStringView(name).mid(4, name.size() - 8);
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
        return -1;
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    return ok ? n : -1;
}

qint64 highestNumber(const QDir& dir)
{
    qint64 highest = 0;
    for (const QString& name : dir.entryList({QStringLiteral("IMG_*.JPG")}, QDir::Files))
        highest = std::max(highest, numberOf(name));
    return highest;
}

QString pictureName(qint64 n) { return QStringLiteral("IMG_%1.JPG").arg(n, 4, 10, QLatin1Char('0')); }

// Makes the folder and the folders above it: 0, or the errno of what failed.
int makeFolders(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0777) == 0)
        return 0;
    const int err = errno;
    struct stat st {};
    if (err == EEXIST)
        return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (err != ENOENT)
        return err;
    const qsizetype slash = path.lastIndexOf('/', path.endsWith('/') ? path.size() - 2 : -1);
    if (slash <= 0)
        return err;
    if (const int above = makeFolders(path.left(slash)))
        return above;
    return ::mkdir(path.constData(), 0777) == 0 || errno == EEXIST ? 0 : errno;
}

// Writes all of `data` and waits until it is on the disk: 0, or the errno (the cause of a short
// write: ENOSPC, EDQUOT, EFBIG).
int writeAll(int fd, const QByteArray& data)
{
    const char* at = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        at += n;
        left -= n;
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

// The picture being written: an unnamed file in the folder (O_TMPFILE), which a killed process
// leaves nowhere, or, where the file system has none, a hidden temporary name. Either is made with
// mode 0666 under the umask, the mode the picture keeps.
class PendingPicture {
public:
    explicit PendingPicture(const QString& folder) : m_folder(QFile::encodeName(folder))
    {
        m_fd = ::open(m_folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (m_fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
            m_error = m_fd < 0 ? errno : 0;
            return;
        }
        for (int tries = 0; tries < 100 && m_fd < 0; ++tries) {
            m_name = m_folder + "/.IMG_" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
            m_fd = ::open(m_name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        }
        m_error = m_fd < 0 ? errno : 0;
        if (m_fd < 0)
            m_name.clear();
    }
    ~PendingPicture()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_name.isEmpty())
            ::unlink(m_name.constData());
    }
    PendingPicture(const PendingPicture&) = delete;
    PendingPicture& operator=(const PendingPicture&) = delete;

    int error() const { return m_error; }
    int write(const QByteArray& data) { return writeAll(m_fd, data); }

    // Gives the complete file the name `to` unless a file has it: 0, or the errno (EEXIST: taken).
    int claim(const QByteArray& to)
    {
        if (m_name.isEmpty()) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0)
                return 0;
            if (errno != ENOENT)
                return errno;
            // No /proc: the file's own descriptor, which needs the right to open files by handle.
            return ::linkat(m_fd, "", AT_FDCWD, to.constData(), AT_EMPTY_PATH) == 0 ? 0 : errno;
        }
        if (::renameat2(AT_FDCWD, m_name.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
            m_name.clear();
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return errno;
        // A file system without the no-replace rename: a hard link never replaces either.
        return ::link(m_name.constData(), to.constData()) == 0 ? 0 : errno;
    }

private:
    QByteArray m_folder, m_name;
    int m_fd = -1;
    int m_error = 0;
};

// The album folder, made when missing, or why it cannot be used.
fnd::Error prepareFolder(const QString& folder)
{
    if (folder.isEmpty())
        return albumError(1, QStringLiteral("There is no album folder: HOME is not set and the setting %1 names no absolute folder.")
                                 .arg(kPhotoAlbumFolderKey));
    const auto cannot = [&](const QString& why) {
        return albumError(1, QStringLiteral("The album folder %1 cannot be created: %2.").arg(fnd::pathForMessage(folder), why));
    };
    if (folder.contains(QChar(0)))
        return cannot(QStringLiteral("a file name cannot hold a NUL byte"));
    if (const int err = makeFolders(QFile::encodeName(folder))) {
        const QString inTheWay = err == ENOTDIR ? fnd::folderProblem(folder) : QString();
        return cannot(inTheWay.isEmpty() ? errnoText(err) : inTheWay);
    }
    return {};
}

// On the album queue.
fnd::Error write(const fnd::Image& image, QString& path)
{
    const QString folder = photoAlbumFolder();
    if (fnd::Error e = prepareFolder(folder); !e.isNull())
        return e;
    const QByteArray jpeg = image.jpegData(kQuality);
    if (jpeg.isEmpty())
        return albumError(2, QStringLiteral("The picture cannot be encoded for the album folder %1.").arg(fnd::pathForMessage(folder)));
    return addJpegToFolder(jpeg, folder, &path);
}
} // namespace

fnd::Error addJpegToFolder(const QByteArray& jpeg, const QString& folder, QString* path)
{
    path->clear();
    const QDir dir(folder);
    PendingPicture file(folder);
    if (const int err = file.error() ? file.error() : file.write(jpeg))
        return saveError(folder, errnoText(err));
    // Another app may take the same name at the same moment; whoever comes second takes the next.
    // Past the largest number the album takes the lowest free one.
    const qint64 highest = highestNumber(dir);
    qint64 n = highest < kLargestNumber ? highest + 1 : 1;
    for (int tries = 0; tries < kMaxNameTries; ++tries, n = n < kLargestNumber ? n + 1 : 1) {
        const QString target = dir.filePath(pictureName(n));
        const int err = file.claim(QFile::encodeName(target));
        if (err == 0) {
            *path = target;
            return {};
        }
        if (err != EEXIST)
            return saveError(folder, errnoText(err));
    }
    return saveError(folder, QStringLiteral("no free name"));
}

QString photoAlbumFolder()
{
    const QString pictures = fnd::writableLocation(QStandardPaths::PicturesLocation);
    const QString setting = fnd::Settings::value(kPhotoAlbumFolderKey);
    if (!QDir::isAbsolutePath(setting) && pictures.isEmpty())
        return {}; // no home, so no pictures folder
    if (setting.isEmpty())
        return QDir(pictures).filePath(QStringLiteral("Panorama"));
    return QDir::isAbsolutePath(setting) ? setting : QDir(pictures).filePath(setting);
}

void saveImageToPhotoAlbum(const fnd::Image& image, QObject* context,
                           std::function<void(const fnd::Error& error, const QString& path)> completion)
{
    QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    albumQueue().async([image, guard, hadContext, completion = std::move(completion)] {
        QString path;
        fnd::Error error = image.isNull()
                               ? albumError(2, QStringLiteral("There is no picture to save in %1.").arg(fnd::pathForMessage(photoAlbumFolder())))
                               : write(image, path);
        fnd::runOnMain([guard, hadContext, completion, error, path] {
            if (error.isNull())
                fnd::NotificationCenter::defaultCenter().post(kPhotoAlbumDidSaveNotification, {{QStringLiteral("path"), path}});
            if ((hadContext && !guard) || !completion)
                return;
            completion(error, path);
        });
    });
}

} // namespace media
