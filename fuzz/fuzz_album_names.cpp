// The album folder's file names, as the album reads them to number a new picture: one name a
// line; the picture is saved under a new name and nothing already there is replaced.
#include "FuzzSupport.h"
#include "media/PhotoAlbum.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::ensureApplication();
    fuzzsupport::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("album"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    int made = 0;
    for (const QByteArray& line : fuzzsupport::bytes(data, size).split('\n')) {
        if (made >= 64 || line.isEmpty() || line.size() > 200 || line.contains('/') || line.contains('\0') ||
            line == "." || line == "..")
            continue;
        QFile f(folder + u'/' + QFile::decodeName(line));
        if (f.open(QIODevice::NewOnly))
            ++made;
    }
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    QString path;
    const fnd::Error error = media::addJpegToFolder(QByteArrayLiteral("picture"), folder, &path);
    if (error.isNull()) {
        static const QRegularExpression name(QStringLiteral("^IMG_\\d{4,}\\.JPG$"));
        if (!name.match(QFileInfo(path).fileName()).hasMatch() || before.contains(QFileInfo(path).fileName()))
            __builtin_trap(); // a new name of the album's own form
        QFile saved(path);
        if (!saved.open(QIODevice::ReadOnly) || saved.readAll() != "picture")
            __builtin_trap();
    }
    return 0;
}
