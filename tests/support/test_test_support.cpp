// The test helpers other tests lean on: the throw-away application folders and the search for a
// value in files (the check that no credential is left anywhere on disk).
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Creates the parent folders as needed. A failed ASSERT_TRUE ends only this helper, not the test
// that called it. The file is closed on return, so its bytes can be found by a search straight
// afterwards.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}
} // namespace

TEST(TestSupport, ApplicationFoldersAreThrowAwayOnes)
{
    const QString temp = QDir(testsupport::tempDir()).canonicalPath();
    const QStringList folders = testsupport::appFolders();
    ASSERT_EQ(folders.size(), 3);
    for (const QString& f : folders) {
        EXPECT_FALSE(f.isEmpty());
        // cleanPath folds any "..", so a path that climbs out of the folder cannot pass on its
        // prefix alone.
        EXPECT_TRUE(QDir::cleanPath(f).startsWith(temp)) << f.toStdString();
    }
    EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).startsWith(temp));
    EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).startsWith(temp));
}

TEST(TestSupport, FilesContainingFindsAValueAnywhereBelowAFolder)
{
    QTemporaryDir dir;
    const QByteArray secret = "s3cr3t-token+/=";
    write(dir.filePath("plain.txt"), "nothing here");
    write(dir.filePath("a/b/c/deep.json"), R"({"token":")" + secret + R"("})");
    write(dir.filePath(".hidden/.state"), "x" + secret);
    // The explicit lengths keep the zero bytes, which would otherwise end the literals; the search
    // has to look past them.
    write(dir.filePath("binary.dat"), QByteArray("\0\1", 2) + secret + QByteArray("\0", 1));
    // 14 of the 15 characters: a partial match must not be listed.
    write(dir.filePath("almost.txt"), secret.left(secret.size() - 1));

    const QStringList hits = testsupport::filesContaining(dir.path(), secret);
    const QString root = QFileInfo(dir.path()).absoluteFilePath();
    // In sorted order "." comes before "a", and "a" before "b".
    EXPECT_EQ(hits, QStringList({root + "/.hidden/.state", root + "/a/b/c/deep.json", root + "/binary.dat"}));
    EXPECT_TRUE(testsupport::filesContaining(dir.path(), "absent").isEmpty());
    EXPECT_TRUE(testsupport::filesContaining(dir.path(), {}).isEmpty());
    EXPECT_TRUE(testsupport::filesContaining(dir.filePath("no-such-folder"), secret).isEmpty());
}
